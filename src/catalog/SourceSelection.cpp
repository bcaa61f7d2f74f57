// Making a source of the list the current one.

#include "catalog/Catalog.h"
#include "editing/Editing.h"
#include "editor/RichTextBox.h"
#include "notes/Notes.h"
#include "window/App.h"
#include "window/BusyCursor.h"
#include "window/Window.h"
#include "window/frmMain.h"

#include <QApplication>
#include <QLineEdit>

void URLList_Click(App& app) {
    frmMain& w = *app.main;
    WorkingState& ws = app.ws;
    const int row = w.URLList->ListIndex();
    if (row < 0)
        return;
    const BusyCursor busy;
    ShowStatus(app, QStringLiteral("** Saving Information"));
    if (!SavePendingEdits(app)) {
        // The text in the editor belongs to the source shown until now.
        restoreSelection(w.Sources, ws.CurrentSiteKey);
        ShowStatus(app, QString());
        w.showURL(ws.CurrentURL);
        return;
    }
    const QString key = w.Sources.keyOf(row);
    if (key.isEmpty())
        return;
    ShowStatus(app, QStringLiteral("** Accessing Database"));
    if (!app.db.FindSiteByKey(key)) {
        // The editor still shows the source read before, and its edits belong to that one: the
        // highlight goes back to it.
        restoreSelection(w.Sources, ws.CurrentSiteKey);
        ShowStatus(app, QString());
        w.showURL(ws.CurrentURL);
        return;
    }
    ws.CurrentSiteKey = key;
    ws.CurrentSiteTitle = w.URLList->List(row);
    const Recordset& site = app.db.SitesRecordset();
    const QByteArray info = site.FieldBytes(QStringLiteral("WebSiteInfo"));
    const QString url = site.Fields(QStringLiteral("WebSiteURL"));
    w.txtSiteDesc->setStoredRTF(info);
    ws.CurrentURL = url;
    if (ws.FocusEditorOnSelect) {
        ws.FocusEditorOnSelect = false;
        QApplication::processEvents();
        w.txtSiteDesc->setFocus();
    }
    SetSelectionCommands(app, false);
    w.txtSiteDesc->Find(ws.SearchText, 0, ws.SearchFindOptions);
    ShowStatus(app, QStringLiteral("** Loading Notes"));
    LoadNoteList(app, ws.CurrentSiteKey);
    ws.EditingSite = true;
    ShowStatus(app, QString());
    w.showURL(ws.CurrentURL);
}

void URLList_KeyDown(App& app, int key) {
    if (key == Qt::Key_Delete)
        DeleteIt(app);
}
