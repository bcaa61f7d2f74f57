// The note list of the selected source and the selection of a note.

#include "editing/Editing.h"
#include "editor/RichTextBox.h"
#include "notes/Notes.h"
#include "window/App.h"
#include "window/BusyCursor.h"
#include "window/Window.h"
#include "window/frmMain.h"

#include <QApplication>
#include <QLineEdit>

void LoadNoteList(App& app, const QString& siteKey) {
    frmMain& w = *app.main;
    w.Notes.clear();
    QList<ListEntry> rows;
    const FieldWalk walk{{QStringLiteral("NoteTitle"), QStringLiteral("NoteKeyValue")},
                         [&rows](const QStringList& fields) {
                             rows.append({fields.at(0), fields.at(1)});
                         }};
    if (!app.db.FindNotesBySite(siteKey, walk))
        return;
    if (w.searchResultsMode())
        rows.removeIf([&app](const ListEntry& row) { return !app.db.NoteHasSearchHits(row.key); });
    w.Notes.fill(rows);
}

void lstNotes_Click(App& app) {
    frmMain& w = *app.main;
    WorkingState& ws = app.ws;
    const int row = w.lstNotes->ListIndex();
    if (row < 0)
        return;
    const BusyCursor busy;
    if (!SavePendingEdits(app)) {
        // The text in the editor belongs to the note shown until now, or to the
        // source when no note was shown.
        restoreSelection(w.Notes, ws.EditingSite ? QString() : ws.CurrentNoteKey);
        return;
    }
    ShowStatus(app, QStringLiteral("** Saving Information"));
    const QString key = w.Notes.keyOf(row);
    if (!key.isEmpty()) {
        ShowStatus(app, QStringLiteral("** Accessing Database"));
        if (!app.db.FindNoteByKey(key)) {
            // The editor still shows what it showed, and its edits belong there.
            restoreSelection(w.Notes, ws.EditingSite ? QString() : ws.CurrentNoteKey);
        } else {
            ws.CurrentNoteKey = key;
            ws.CurrentNoteTitle = w.lstNotes->List(row);
            w.txtSiteDesc->setStoredRTF(app.db.NotesRecordset().FieldBytes(QStringLiteral("NoteInfo")));
            if (ws.FocusEditorOnSelect) {
                ws.FocusEditorOnSelect = false;
                QApplication::processEvents();
                w.txtSiteDesc->setFocus();
            }
            ws.EditingSite = false;
            SetSelectionCommands(app, true);
            w.txtSiteDesc->Find(ws.SearchText, 0, ws.SearchFindOptions);
        }
    }
    ShowStatus(app, QString());
    w.showURL(ws.CurrentURL);
}
