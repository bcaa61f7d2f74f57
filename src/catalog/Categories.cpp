// Choosing a category, filling the source list, renaming a category.

#include "catalog/frmCatDesc.h"
#include "editor/RichTextBox.h"
#include "shell/App.h"
#include "shell/BusyCursor.h"
#include "catalog/Catalog.h"
#include "editing/Editing.h"
#include "notes/Notes.h"
#include "shell/Shell.h"
#include "shell/frmMain.h"

#include <QLineEdit>
#include <QRadioButton>

void optCategory_Click(App& app, int index) {
    frmMain& w = *app.main;
    const BusyCursor busy;
    if (!SavePendingEdits(app)) {
        // The text belongs to the category shown until now: stay there.
        const int shown = app.ws.CurrentCategory.toInt();
        if (!app.ws.CurrentCategory.isEmpty() && shown >= 0 && shown < 9)
            w.optCategory[size_t(shown)]->setChecked(true);
        return;
    }
    ShowStatus(app, QStringLiteral("** Saving Information"));
    app.ws.CurrentCategory = QString::number(index);
    w.txtSiteDesc->setTextRTF(QString());
    ShowStatus(app, QStringLiteral("** Loading Sources"));
    {
        // The list's own selection of its first row would show that source
        // only for the note list to be emptied below and the source to be
        // shown again: select it once, at the end.
        const QSignalBlocker deferSelection(w.URLList);
        LoadSourceList(app, app.ws.CurrentCategory);
    }
    w.Notes.clear();
    if (!app.ws.StartingUp && w.URLList->isVisible())
        w.URLList->setFocus();
    ShowStatus(app, QString());
    if (w.URLList->ListCount() > 0) {
        if (w.URLList->ListIndex() == 0)
            URLList_Click(app);
        else
            w.URLList->setListIndex(0);
    }
}

void LoadSourceList(App& app, const QString& category) {
    frmMain& w = *app.main;
    w.Sources.clear();
    if (!app.db.FindSitesByCategory(category))
        return;
    const bool filtered = w.searchResultsMode();
    w.Sources.fillFrom(app.db.SitesRecordset(), QStringLiteral("WebSiteTitle"), QStringLiteral("NodeKeyValue"),
                       [&app, filtered](const QString& key) { return !filtered || app.db.FindSearchNotesBySite(key); });
    w.txtSiteDesc->setTextRTF(QString());
    if (w.URLList->ListCount() > 0)
        w.URLList->setListIndex(0);
}

void EditCategory(App& app) {
    frmMain& w = *app.main;
    const int selected = w.selectedCategory();
    if (selected < 0)
        return;
    frmCatDesc dialog(app, &w);
    dialog.txtDescription->setText(w.optCategory[selected]->text());
    dialog.exec();
    if (dialog.result != QStringLiteral("Canceled"))
        w.optCategory[selected]->setText(dialog.result);
}
