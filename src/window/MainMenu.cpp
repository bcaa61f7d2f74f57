/*
 * Builds the menu bar from one constant table, walked in order: each menu title row opens a new
 * menu on the bar, and the rows after it become that menu's separators and entries until the next
 * title. Each entry is wired once, at construction, to emit either sendCommand with its command or
 * entryTriggered with its objectName. Later lookups find menus and entries again by objectName
 * among the bar's direct child menus and return the first match, so the table's objectNames differ
 * from one another.
 */
#include "MainMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <array>
#include <optional>

namespace {

using namespace Qt::Literals::StringLiterals;

// One line of the menu table. A row with a title and no entry starts a menu;
// a row with neither is a separator; an entry sends its command, or reports
// itself by name when it has none.
struct MenuRow {
    // Empty only for separators, and the constructor tells a separator apart by this alone.
    QLatin1StringView objectName;
    QLatin1StringView caption;
    // Empty (kOwn) for menu titles, separators and entries with a handler of their own.
    std::optional<Command> sends;
    // Key_unknown means the entry gets no shortcut.
    Qt::Key shortcut = Qt::Key_unknown;
    bool menu = false;
};

using C = Command;
// The empty optional: a row holding it sends no command.
constexpr std::optional<Command> kOwn;

// A title row sends nothing and has no shortcut; menu set to true is what makes the constructor
// open a new menu for it.
constexpr MenuRow menuTitle(QLatin1StringView name, QLatin1StringView caption) {
    return {name, caption, kOwn, Qt::Key_unknown, true};
}
// Empty name and caption; sends and shortcut keep their defaults and menu stays false.
constexpr MenuRow separator() {
    return {{}, {}, kOwn};
}

// Order matters: the first row must be a menu title, because the constructor adds every later row
// to the menu of the most recent title.
constexpr std::array kMenu{
    menuTitle("mFile"_L1, "&File"_L1),
    MenuRow{"mFileSearch"_L1, "&Text Search"_L1, C::Search},
    MenuRow{"mFileRestoreNotes"_L1, "&Return From Search Results"_L1, kOwn},
    separator(),
    MenuRow{"mFilePrint"_L1, "&Print Research Information"_L1, kOwn},
    MenuRow{"mFilePrintNoHeader"_L1, "Print Research Information (No &Header)"_L1, kOwn},
    MenuRow{"mFilePrinterSetup"_L1, "Printer Set&up"_L1, kOwn},
    MenuRow{"mFilePageSetup"_L1, "Page Set&up..."_L1, kOwn},
    separator(),
    MenuRow{"mFileCategory"_L1, "Edit &Category Description"_L1, C::EditCategory},
    separator(),
    MenuRow{"mFileSize"_L1, "Check &Size of Research Database"_L1, kOwn},
    MenuRow{"mFileCompact"_L1, "Co&mpact Research Database"_L1, kOwn},
    separator(),
    MenuRow{"mFileExit"_L1, "E&xit"_L1, kOwn},

    menuTitle("mWebSites"_L1, "&Sources"_L1),
    MenuRow{"mWebSitesVisit"_L1, "&Visit Selected Web Site"_L1, C::Visit},
    separator(),
    MenuRow{"mWebSitesNew"_L1, "Catalog A &New Web Site"_L1, C::NewSite},
    MenuRow{"mWebSitesEdit"_L1, "&Edit Selected Web Site Properties"_L1, C::EditSiteTitle},
    separator(),
    MenuRow{"mWebSiteCut"_L1, "Cu&t Selected Web Site Entry"_L1, C::CutSite},
    MenuRow{"mWebSitesCopy"_L1, "&Copy Selected Web Site Entry"_L1, C::CopySite},
    MenuRow{"mWebSitesPaste"_L1, "&Paste Web Site Entry"_L1, C::PasteSite},
    separator(),
    MenuRow{"mWebSitesDelete"_L1, "&Delete Selected Entry"_L1, C::DeleteSite},
    separator(),
    MenuRow{"mWebSitesProperties"_L1, "Research Information Pr&operties"_L1, kOwn},

    menuTitle("mNotes"_L1, "&Notes"_L1),
    MenuRow{"mNotesNew"_L1, "Catalog A &New Note"_L1, C::NewNote},
    MenuRow{"mNotesEdit"_L1, "&Edit Selected Note Title"_L1, C::EditNoteTitle},
    separator(),
    // The note toolbar's cut, copy and paste, so that the menu and the toolbar agree.
    MenuRow{"mNotesCut"_L1, "Cu&t Selected Note Entry"_L1, C::CutNote},
    MenuRow{"mNotesCopy"_L1, "&Copy Selected Note Entry"_L1, C::CopyNote},
    MenuRow{"mNotesPaste"_L1, "&Paste Selected Note Entry"_L1, C::PasteNote},
    separator(),
    MenuRow{"mNotesDelete"_L1, "&Delete Selected Note"_L1, C::DeleteNote},
    separator(),
    MenuRow{"mNotesProperties"_L1, "Research Information Pr&operties"_L1, kOwn},

    menuTitle("mEditor"_L1, "&Editor"_L1),
    MenuRow{"mEditorCut"_L1, "Cu&t"_L1, C::EditorCut},
    MenuRow{"mEditorCopy"_L1, "&Copy"_L1, C::EditorCopy},
    MenuRow{"mEditorPaste"_L1, "&Paste"_L1, C::EditorPaste},
    separator(),
    MenuRow{"mEditorSelectAll"_L1, "Select &All"_L1, C::SelectAll},
    separator(),
    MenuRow{"mEditorFontDown"_L1, "&Decrease Font Size for Selection"_L1, kOwn, Qt::Key_F6},
    MenuRow{"mEditorFontUp"_L1, "&Increase Font Size for Selection"_L1, kOwn, Qt::Key_F7},
    MenuRow{"mEditorColor"_L1, "Set C&olor for Selection"_L1, C::ChooseColor},
    MenuRow{"mEditorFont"_L1, "Set All Font &Properties for Selection"_L1, C::ChooseFont},
    separator(),
    MenuRow{"mEditorDefaultFont"_L1, "&Return To Default Font Properties"_L1, C::DefaultFont},
    separator(),
    MenuRow{"mEditorSetDefaultFont"_L1, "Set De&fault Font Properties"_L1, kOwn},
    separator(),
    MenuRow{"mEditorSave"_L1, "Save Your Information &Immediately"_L1, C::SaveNow},
    MenuRow{"mEditorCancel"_L1, "Cancel Changes Since &Last Save"_L1, C::CancelChanges},
    separator(),
    MenuRow{"mEditorSpellCheck"_L1, "Spell C&heck"_L1, kOwn},
    separator(),
    MenuRow{"mEditorProperties"_L1, "Research Information Pr&operties"_L1, kOwn},
    separator(),
    MenuRow{"mEditorMaximize"_L1, "&Maximize Editor Width"_L1, kOwn},

    menuTitle("mTools"_L1, "&Tools"_L1),
    MenuRow{"mToolsImport"_L1, "&Import Bookmarks..."_L1, kOwn},
    MenuRow{"mToolsCheckLinks"_L1, "Check &Links..."_L1, kOwn},
    MenuRow{"mToolsRestore"_L1, "&Restore From Backup..."_L1, kOwn},
    MenuRow{"mToolsShowBackups"_L1, "Show &Backups Folder"_L1, kOwn},

    menuTitle("mHelp"_L1, "&Help"_L1),
    MenuRow{"mHelpFAQ"_L1, "&Frequently Asked Questions"_L1, kOwn},
    MenuRow{"mHelpAbout"_L1, "&About"_L1, kOwn},
    MenuRow{"mHelpContents"_L1, "&Help File Contents"_L1, kOwn},
};

// Shown only in search-results mode.
constexpr QLatin1StringView kHiddenAtStart = "mFileRestoreNotes"_L1;

} // namespace

MainMenu::MainMenu(QMenuBar* bar, QObject* parent) : QObject(parent), m_bar(bar) {
    // Null until the first title row; only the table's starting with a title keeps the first
    // separator or entry from using it null.
    QMenu* current = nullptr;
    for (const MenuRow& row : kMenu) {
        if (row.menu) {
            current = bar->addMenu(row.caption);
            current->setObjectName(row.objectName);
            continue;
        }
        // Tested after the title check, so a title is never taken for a separator.
        if (row.objectName.isEmpty()) {
            current->addSeparator();
            continue;
        }
        QAction* action = current->addAction(row.caption);
        action->setObjectName(row.objectName);
        if (row.shortcut != Qt::Key_unknown)
            action->setShortcut(QKeySequence(row.shortcut));
        // Only the entry named by kHiddenAtStart starts hidden; every other entry is left visible.
        if (row.objectName == kHiddenAtStart)
            action->setVisible(false);
        if (row.sends) {
            // The command is copied into the lambda, so each entry keeps its own value after the
            // loop moves on.
            connect(action, &QAction::triggered, this,
                    [this, command = *row.sends] { emit sendCommand(command); });
        } else {
            // The view is copied into an owning QString that the lambda keeps and emits.
            connect(action, &QAction::triggered, this,
                    [this, name = QString(row.objectName)] { emit entryTriggered(name); });
        }
    }
}

// Walks each menu the bar owns directly and returns the first entry with that name; separators are
// unnamed actions, so an empty name can return a separator.
QAction* MainMenu::action(const QString& objectName) const {
    // The QPointer reads null once the bar has been destroyed, and then nothing is found.
    if (!m_bar)
        return nullptr;
    for (QMenu* m : m_bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        for (QAction* a : m->actions()) {
            if (a->objectName() == objectName)
                return a;
        }
    }
    return nullptr;
}

// Finds only menus owned directly by the bar; addMenu made each of them a child of it.
QMenu* MainMenu::menu(const QString& objectName) const {
    if (!m_bar)
        return nullptr;
    return m_bar->findChild<QMenu*>(objectName, Qt::FindDirectChildrenOnly);
}

void popUpMenu(QMenu* menu, const QPoint& globalPos) {
    // popup returns at once; a chosen entry is reported later through its triggered signal.
    menu->popup(globalPos);
}
