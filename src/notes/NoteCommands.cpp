// Cataloguing notes: new, retitled and deleted notes, and moving a note to
// another source through a held copy.

#include "common/Prompts.h"
#include "editing/Editing.h"
#include "editor/RichTextBox.h"
#include "notes/Notes.h"
#include "notes/frmNoteTitle.h"
#include "window/App.h"
#include "window/Window.h"
#include "window/frmMain.h"

#include <QLineEdit>

namespace {
using Table = ResearchDatabase::Table;

const QString kNoteTitle = QStringLiteral("NoteTitle");
const QString kNoteInfo = QStringLiteral("NoteInfo");

// Stores a new note of the selected source under a fresh key, lists it and
// selects it with the editor focused (also in search-results mode, where it
// holds no hit). Nothing is listed when the store fails.
void addNote(App& app, const QString& title, const QString& info) {
    Recordset& notes = app.db.NotesRecordset();
    notes.AddNew();
    notes.SetField(kNoteTitle, title);
    notes.SetField(QStringLiteral("Category"), app.ws.CurrentCategory);
    notes.SetField(QStringLiteral("NodeKeyValue"), app.ws.CurrentSiteKey);
    notes.SetField(kNoteInfo, info);
    const auto stored =
        app.db.AddRecordWithNewKey(Table::Notes, QStringLiteral("New Note Key generation failure!!"));
    if (!stored.stored)
        return;
    frmMain& w = *app.main;
    const int row = w.Notes.add(title, stored.key);
    app.ws.FocusEditorOnSelect = true;
    w.lstNotes->setListIndex(row);
}

// Takes the current note into the held note; false when nothing was taken.
bool copyCurrentNote(App& app) {
    WorkingState& ws = app.ws;
    if (!app.db.FindNoteByKey(ws.CurrentNoteKey))
        return false;
    const Recordset& note = app.db.NotesRecordset();
    app.heldNote = {note.Fields(kNoteTitle), note.Fields(kNoteInfo), ws.CurrentCategory, ws.CurrentSiteTitle};
    return true;
}
} // namespace

void NewNote(App& app) {
    frmMain& w = *app.main;
    WorkingState& ws = app.ws;
    if (w.URLList->ListCount() == 0)
        return;
    ws.NoteDialogTitle.clear();
    {
        frmNoteTitle dialog(app, &w);
        dialog.exec();
    }
    if (ws.NoteDialogTitle.isEmpty())
        return;
    addNote(app, ws.NoteDialogTitle, QString());
}

void EditNoteTitle(App& app) {
    frmMain& w = *app.main;
    WorkingState& ws = app.ws;
    if (w.lstNotes->ListIndex() < 0)
        return;
    ws.NoteDialogTitle = ws.CurrentNoteTitle;
    ws.NoteDialogCanceled = false;
    {
        frmNoteTitle dialog(app, &w);
        dialog.txtNoteTitle->setText(ws.CurrentNoteTitle);
        dialog.exec();
    }
    if (ws.NoteDialogCanceled)
        return;
    // Written to the row of the note selected, found by its key. A refused store keeps the row's old
    // title and the list as it is.
    try {
        app.db.WriteFields(Table::Notes, w.Notes.keyOf(w.lstNotes->ListIndex()),
                           {{kNoteTitle, ws.NoteDialogTitle}});
    } catch (const DbError& error) {
        app.prompts.Information(error.description(), ws.AppTitle);
        return;
    }
    LoadNoteList(app, ws.CurrentSiteKey);
    if (w.lstNotes->ListCount() > 0)
        w.lstNotes->setListIndex(0);
}

void DeleteNote(App& app) {
    frmMain& w = *app.main;
    WorkingState& ws = app.ws;
    const int row = w.lstNotes->ListIndex();
    if (row < 0)
        return;
    SavePendingEdits(app);
    if (!app.prompts.YesNo(QStringLiteral("Delete '") + ws.CurrentNoteTitle +
                               QStringLiteral("' ... Are You Sure?"),
                           ws.AppTitle, PromptIcon::Question)) {
        w.lstNotes->setFocus();
        return;
    }
    // The row goes first, found by the selected entry's key, so that a refused delete leaves the
    // list as it is.
    try {
        app.db.RowForWrite(Table::Notes, w.Notes.keyOf(row)).Delete();
    } catch (const DbError& error) {
        app.prompts.Information(error.description(), ws.AppTitle);
        return;
    }
    w.lstNotes->RemoveItem(row);
    ws.IgnoreNextChange = true;
    w.txtSiteDesc->setTextRTF(QString());
    if (w.lstNotes->ListCount() > 0)
        w.lstNotes->setListIndex(0);
}

void notecopy(App& app) {
    copyCurrentNote(app);
}

void notecut(App& app) {
    // Only a note that is safely held may be deleted.
    if (copyCurrentNote(app))
        DeleteNote(app);
}

void notepaste(App& app) {
    const QString& title = app.ws.AppTitle;
    if (app.main->URLList->ListCount() == 0) {
        app.prompts.Information(QStringLiteral("You must have a Source entry before you can Paste a Note."),
                                title);
        return;
    }
    const HeldNote held = app.heldNote;
    if (held.Title.isEmpty()) {
        app.prompts.Information(QStringLiteral("You must first Copy or Cut a note before you can Paste."),
                                title);
        return;
    }
    const QString question = QStringLiteral("You are about to paste ... ") + held.Title +
                             QStringLiteral(" ... ") + QStringLiteral("from ... ") +
                             CategoryCaption(app, held.Category) + QStringLiteral("/") + held.SiteTitle +
                             QStringLiteral(" ... ") + QStringLiteral("Continue?");
    if (!app.prompts.YesNo(question, title))
        return;
    addNote(app, held.Title, held.Info);
}
