// Choosing a category, filling the source list, renaming a category.

#include "catalog/Catalog.h"
#include "catalog/SourceMarks.h"
#include "catalog/frmCatDesc.h"
#include "editing/Editing.h"
#include "editor/RichTextBox.h"
#include "notes/Notes.h"
#include "window/App.h"
#include "window/BusyCursor.h"
#include "window/Window.h"
#include "window/frmMain.h"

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
    // The query reads each source's title and key as it reaches the row; the
    // list is sorted and filled once, after the whole walk.
    QList<ListEntry> rows;
    const FieldWalk walk{{QStringLiteral("WebSiteTitle"), QStringLiteral("NodeKeyValue")},
                         [&rows](const QStringList& fields) {
                             rows.append({fields.at(0), fields.at(1)});
                         }};
    if (!app.db.FindSitesByCategory(category, walk))
        return;
    if (w.searchResultsMode()) {
        const std::optional<QSet<QString>> hitSites = app.db.SitesWithSearchHits(category);
        rows.removeIf(
            [&hitSites](const ListEntry& row) { return !hitSites || !hitSites->contains(row.key); });
    }
    const SourceMarks marks = ReadSourceMarks(app, category);
    if (marks.isEmpty()) {
        w.Sources.fill(rows);
    } else {
        FitSourceMarks(app);
        w.Sources.fill(rows, [&marks](QListWidgetItem& row, const QString& key) {
            const auto found = marks.constFind(key);
            if (found != marks.constEnd())
                ShowSourceMark(row, &*found);
        });
    }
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
