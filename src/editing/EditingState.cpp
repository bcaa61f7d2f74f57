// Tracking the user's edits in the shared editor and writing them back.

#include "common/AppInfo.h"
#include "common/Prompts.h"
#include "editing/Editing.h"
#include "editor/RichTextBox.h"
#include "window/App.h"
#include "window/BusyCursor.h"
#include "window/Window.h"
#include "window/frmMain.h"

#include <QTextDocument>
#include <QTimer>

#include <optional>
#include <utility>

namespace {
// A text of more characters than this is written as RTF in steps, with the window painting in
// between; a shorter one is written at once (in a few ten milliseconds at most).
constexpr int kWriteInStepsAbove = 1000000;

// Tells the user why the editor's text was not written into its row, and, when it is still in the
// editor, that it stays there.
void tellSaveFailed(App& app, const DbError& error, bool site, bool inEditor = true) {
    QString text =
        error.description() + (site ? QStringLiteral(" ... The research information could not be saved.")
                                    : QStringLiteral(" ... The note could not be saved."));
    // A row that is gone takes no later save either: the user decides what becomes of the text.
    if (inEditor && error.description() == dbtext::kRowGone)
        text += QStringLiteral("\rYour text stays in the editor: copy it elsewhere, or choose \"Cancel "
                               "Changes Since Last Save\" to let it go.");
    else if (inEditor)
        text += QStringLiteral("\rYour text stays in the editor and will be saved at the next chance.");
    app.prompts.Information(text, app.ws.AppTitle);
}

// Looks every little while whether the row of a text written in the background is written, and
// tells how it went once it is.
void watchStoring(App& app) {
    QTimer::singleShot(20, app.main, [&app] {
        if (app.db.WritingFields())
            watchStoring(app);
        else
            EndStoringText(app);
    });
}

// Writes the editor into one field of the row the editor shows, found by its key just before the
// write. A failed write leaves the text in the editor, still marked changed, so that the next save
// writes it to the same row; the user is told why it was not stored.
// The key is taken at once: a long text is written in steps, and the window closing in between
// moves the current key elsewhere.
bool writeEditor(App& app, ResearchDatabase::Table table, QString key, const QString& field, bool site,
                 StoreWait wait) {
    RichTextBox& editor = *app.main->txtSiteDesc;
    const bool longText = editor.document()->characterCount() > kWriteInStepsAbove;
    if (longText && wait == StoreWait::InBackground && editor.WrittenAndUnchanged()) {
        // Its row is being written with this very text already (the save command saves twice).
        const std::optional<ResearchDatabase::FieldsWrite>& storing = app.db.FieldsBeingWritten();
        if (storing && storing->table == table && storing->key == key && storing->fields.size() == 1 &&
            storing->fields.front().first == field)
            return true;
    }
    if (!EndStoringText(app))
        return false;
    QString text;
    if (longText) {
        // Until the text is stored it is still a pending edit: a save the window runs between
        // two steps (the session ending) stores it at once itself.
        std::optional<QString> written = editor.TextRTFInSteps();
        if (!written)
            return true; // that save stored it, and the window has gone on to another text
        text = std::move(*written);
    } else {
        text = editor.TextRTF();
    }
    const bool siteChanged = app.ws.SiteChanged;
    const bool noteChanged = app.ws.NoteChanged;
    app.ws.SiteChanged = false;
    app.ws.NoteChanged = false;
    if (longText && wait == StoreWait::InBackground) {
        app.db.StartWritingFields(table, key, {{field, text}});
        if (!app.db.WritingFields())
            return EndStoringText(app); // refused at once
        watchStoring(app);
        return true;
    }
    try {
        app.db.WriteFields(table, key, {{field, text}});
        return true;
    } catch (const DbError& error) {
        app.ws.SiteChanged = siteChanged || site;
        app.ws.NoteChanged = noteChanged || !site;
        tellSaveFailed(app, error, site);
        return false;
    }
}

} // namespace

void MarkChanged(App& app) {
    app.ws.SiteChanged = app.ws.EditingSite;
    app.ws.NoteChanged = !app.ws.EditingSite;
}

bool SaveRecord(App& app, StoreWait wait) {
    if (app.main->URLList->ListCount() == 0) {
        app.ws.SiteChanged = false;
        return EndStoringText(app);
    }
    return writeEditor(app, ResearchDatabase::Table::WebSites, app.ws.CurrentSiteKey,
                       QStringLiteral("WebSiteInfo"), true, wait);
}

bool SaveNoteRecord(App& app, StoreWait wait) {
    if (app.main->lstNotes->ListCount() == 0) {
        app.ws.NoteChanged = false;
        return EndStoringText(app);
    }
    return writeEditor(app, ResearchDatabase::Table::Notes, app.ws.CurrentNoteKey, QStringLiteral("NoteInfo"),
                       false, wait);
}

bool EndStoringText(App& app) {
    if (!app.db.FieldsBeingWritten())
        return true;
    std::optional<ResearchDatabase::FieldsWrite> ended;
    {
        std::optional<BusyCursor> busy;
        if (app.db.WritingFields())
            busy.emplace();
        ended = app.db.EndWritingFields();
    }
    if (!ended || !ended->failure)
        return true;
    const bool site = ended->table == ResearchDatabase::Table::WebSites;
    // Every save that goes on to another text waits for the row first: the text is still the
    // editor's, and waits there for the next save.
    const bool shown = site ? app.ws.EditingSite && app.ws.CurrentSiteKey == ended->key
                            : !app.ws.EditingSite && app.ws.CurrentNoteKey == ended->key;
    if (shown) {
        (site ? app.ws.SiteChanged : app.ws.NoteChanged) = true;
        tellSaveFailed(app, *ended->failure, site);
        return false;
    }
    // Should the editor show another text all the same, the one written is written once more
    // here, where a failure is told.
    try {
        app.db.WriteFields(ended->table, ended->key, ended->fields);
        return true;
    } catch (const DbError& error) {
        tellSaveFailed(app, error, site, false);
        return false;
    }
}

bool SavePendingEdits(App& app) {
    if (!EndStoringText(app))
        return false;
    if (app.ws.SiteChanged && !SaveRecord(app))
        return false;
    if (app.ws.NoteChanged && !SaveNoteRecord(app))
        return false;
    return true;
}

void txtSiteDesc_Change(App& app, bool byProgram) {
    if (app.ws.IgnoreNextChange) {
        app.ws.IgnoreNextChange = false;
        return;
    }
    if (byProgram)
        return;
    if (app.ws.EditorHasFocus)
        MarkChanged(app);
}

void txtSiteDesc_GotFocus(App& app) {
    frmMain& w = *app.main;
    app.ws.EditorHasFocus = true;
    w.setVisitDefault(false);
    {
        // Adjusting the format on the way in is no edit of the user's.
        const RichTextBox::ProgramChange adjusting(*w.txtSiteDesc);
        // An empty editor starts left-aligned in the default font; a text
        // keeps the format of its paragraphs (a centred title stays centred).
        if (w.txtSiteDesc->isEmpty()) {
            w.txtSiteDesc->setSelAlignment(0);
            ApplyDefaultFont(app);
        }
    }
    w.setTabStops(false);
}

void txtSiteDesc_LostFocus(App& app) {
    app.ws.EditorHasFocus = false;
    app.main->setVisitDefault(true);
    app.main->setTabStops(true);
}

void EditorCopy(App& app) {
    RichTextBox& editor = *app.main->txtSiteDesc;
    if (editor.SelLength() > 0)
        editor.copy();
}

void EditorCut(App& app) {
    RichTextBox& editor = *app.main->txtSiteDesc;
    if (editor.SelLength() > 0) {
        editor.cut();
        MarkChanged(app);
    }
}

void EditorPaste(App& app) {
    RichTextBox& editor = *app.main->txtSiteDesc;
    editor.setFocus();
    editor.paste();
    MarkChanged(app);
}

void SelectAllText(App& app) {
    RichTextBox& editor = *app.main->txtSiteDesc;
    editor.setFocus();
    editor.setSelStart(0);
    editor.setSelLength(int(editor.Text().size()));
}
