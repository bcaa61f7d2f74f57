// The main window's events, each handed to the procedure of its subsystem.

#include "app/Application.h"
#include "catalog/Catalog.h"
#include "editing/Editing.h"
#include "editor/RichTextBox.h"
#include "import/Import.h"
#include "notes/Notes.h"
#include "window/App.h"
#include "window/CommandBar.h"
#include "window/MainMenu.h"
#include "window/Window.h"
#include "window/frmMain.h"

#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>

#include <type_traits>
#include <utility>

namespace {
// Signals may carry arguments a handler does not take. A function template of its own,
// so that every compiler discards the call that does not fit.
template <typename Handler, typename... Args> void callHandler(const Handler& handler, Args&&... args) {
    if constexpr (std::is_invocable_v<const Handler&, Args...>)
        handler(std::forward<Args>(args)...);
    else
        handler();
}
} // namespace

void connectEvents(App& app, frmMain& w) {
    // Every handler runs guarded: an engine failure that reaches an event
    // handler is reported to the user instead of ending the program.
    auto guarded = [&app](auto handler) {
        return [&app, handler](auto&&... args) { runGuarded(app, [&] { callHandler(handler, args...); }); };
    };
    for (int i = 0; i < 9; ++i)
        QObject::connect(w.optCategory[size_t(i)], &QRadioButton::clicked, &w,
                         guarded([&app, i] { optCategory_Click(app, i); }));

    QObject::connect(w.URLList, &ListBox::Click, &w, guarded([&app] { URLList_Click(app); }));
    // Links and bookmark files dropped on the source list or a category button.
    InstallLinkDrop(
        app, w, [&app] { LeaveResultsForImport(app); }, BeforeImportCopy(app));
    QObject::connect(w.lstNotes, &ListBox::Click, &w, guarded([&app] { lstNotes_Click(app); }));
    QObject::connect(w.URLList, &ListBox::keyDown, &w,
                     guarded([&app](int key) { URLList_KeyDown(app, key); }));
    QObject::connect(w.URLList, &ListBox::doubleClicked, &w, guarded([&app] { URLList_DblClick(app); }));
    // Enter in the URL line reaches "Visit Site" as the default button, which
    // visits the line's text.
    QObject::connect(w.cmdVisit, &QPushButton::clicked, &w, guarded([&app] { cmdVisit_Click(app); }));

    QObject::connect(w.txtSiteDesc, &RichTextBox::Change, &w,
                     guarded([&app](bool byProgram) { txtSiteDesc_Change(app, byProgram); }));
    QObject::connect(w.txtSiteDesc, &RichTextBox::gotFocus, &w,
                     guarded([&app] { txtSiteDesc_GotFocus(app); }));
    QObject::connect(w.txtSiteDesc, &RichTextBox::lostFocus, &w,
                     guarded([&app] { txtSiteDesc_LostFocus(app); }));
    // The usual keys of a rich text editor run the toolbar's toggles, save step included.
    for (const auto& binding : {std::pair{QKeySequence::Bold, Command::ToggleBold},
                                std::pair{QKeySequence::Italic, Command::ToggleItalic},
                                std::pair{QKeySequence::Underline, Command::ToggleUnderline}}) {
        auto* shortcut = new QShortcut(QKeySequence(binding.first), w.txtSiteDesc);
        shortcut->setContext(Qt::WidgetShortcut);
        QObject::connect(shortcut, &QShortcut::activated, &w,
                         guarded([&app, command = binding.second] { DispatchCommand(app, command); }));
    }

    QObject::connect(w.cmdFullEditor, &QPushButton::clicked, &w,
                     guarded([&app] { cmdFullEditor_Click(app); }));
    QObject::connect(w.commands, &CommandBar::commandClicked, &w,
                     guarded([&app](Command command) { DispatchCommand(app, command); }));
    QObject::connect(w.menus, &MainMenu::sendCommand, &w,
                     guarded([&app](Command command) { DispatchCommand(app, command); }));
    QObject::connect(w.menus, &MainMenu::entryTriggered, &w,
                     guarded([&app](const QString& entry) { RunMenuEntry(app, entry); }));

    w.onActivate = [&app] { frmMain_Activate(app); };
    w.onUnload = [&app] { return frmMain_Unload(app); };
}
