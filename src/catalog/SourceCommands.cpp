// Cataloguing sources: a new source from the clipboard's address, retitling,
// deleting, and moving between categories through a held copy; visiting.

#include "catalog/Catalog.h"
#include "catalog/frmSiteTitle.h"
#include "common/Prompts.h"
#include "editing/Editing.h"
#include "editor/RichTextBox.h"
#include "editor/rtf/Rtf.h"
#include "handoff/Handoff.h"
#include "window/App.h"
#include "window/Window.h"
#include "window/frmMain.h"

#include <QClipboard>
#include <QDate>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>
#include <functional>
#include <optional>

namespace {
using Table = ResearchDatabase::Table;

const QString kWebSiteTitle = QStringLiteral("WebSiteTitle");
const QString kWebSiteURL = QStringLiteral("WebSiteURL");
const QString kWebSiteInfo = QStringLiteral("WebSiteInfo");
const QString kCategory = QStringLiteral("Category");

// Stores a new source in the current category under a fresh key, lists it at
// its sorted place (also in search-results mode, where it holds no hit) and
// selects it with the editor focused. Nothing is listed when the store fails.
void addSource(App& app, const QString& title, const QString& url, const QString& info) {
    Recordset& sites = app.db.SitesRecordset();
    sites.AddNew();
    sites.SetField(kCategory, app.ws.CurrentCategory);
    sites.SetField(kWebSiteTitle, title);
    sites.SetField(kWebSiteURL, url);
    sites.SetField(kWebSiteInfo, info);
    const auto stored =
        app.db.AddRecordWithNewKey(Table::WebSites, QStringLiteral("New Key generation failure!!"));
    if (!stored.stored)
        return;
    frmMain& w = *app.main;
    const int row = w.Sources.add(title, stored.key);
    app.ws.FocusEditorOnSelect = true;
    w.URLList->setListIndex(row);
}

// Takes the selected source into the held entry; false when nothing was taken.
bool copySelectedSource(App& app) {
    if (app.main->URLList->ListIndex() < 0)
        return false;
    if (!app.db.FindSiteByKey(app.ws.CurrentSiteKey))
        return false;
    const Recordset& site = app.db.SitesRecordset();
    app.heldSource = {site.Fields(kWebSiteTitle), site.Fields(kWebSiteURL), site.Fields(kWebSiteInfo),
                      site.Fields(kCategory)};
    return true;
}
} // namespace

namespace {
// The title dialog for a new source, filled in by `fill`, and the source it asks for.
void newSiteThroughDialog(App& app, const std::function<void(frmSiteTitle&)>& fill) {
    WorkingState& ws = app.ws;
    {
        frmSiteTitle dialog(app, app.main);
        if (fill)
            fill(dialog);
        dialog.exec();
    }
    if (ws.SiteDialogCanceled || ws.DialogSiteTitle.isEmpty())
        return;
    addSource(app, ws.DialogSiteTitle, ws.DialogSiteURL, QString());
}

void beginNewSite(App& app, const QString& proposedURL) {
    WorkingState& ws = app.ws;
    ws.DialogSiteTitle.clear();
    ws.SiteDialogEditing = false;
    ws.ClipboardURL = proposedURL;
}
} // namespace

void NewSite(App& app) {
    beginNewSite(app, QGuiApplication::clipboard()->text(QClipboard::Clipboard));
    newSiteThroughDialog(app, {});
}

void NewSiteFromLink(App& app, const QString& url, const QString& title) {
    beginNewSite(app, url);
    newSiteThroughDialog(app, [&](frmSiteTitle& dialog) {
        dialog.txtSiteTitle->setText(title);
        dialog.txtSiteURL->setText(url);
        // The address came with the link, not from the clipboard.
        dialog.Label2->setText(QStringLiteral("Web Site URL ... From the Dropped Link"));
        dialog.Label4->hide();
    });
}

void EditSiteTitle(App& app) {
    frmMain& w = *app.main;
    WorkingState& ws = app.ws;
    if (w.URLList->ListIndex() < 0)
        return;
    ws.DialogSiteTitle = ws.CurrentSiteTitle;
    ws.SiteDialogEditing = true;
    {
        frmSiteTitle dialog(app, &w);
        // The limit holds for what the user types; a longer title stored by another tool is shown
        // and kept whole.
        dialog.txtSiteTitle->setMaxLength(
            std::max(dialog.txtSiteTitle->maxLength(), int(ws.CurrentSiteTitle.size())));
        dialog.txtSiteTitle->setText(ws.CurrentSiteTitle);
        dialog.txtSiteURL->setText(ws.CurrentURL);
        dialog.exec();
    }
    if (ws.SiteDialogCanceled)
        return;
    // Written to the row of the source selected, found by its key: an earlier query (a search, a
    // refused delete) may have left the result set anywhere. A refused store keeps the row's old
    // values and the list as it is.
    try {
        app.db.WriteFields(Table::WebSites, w.Sources.keyOf(w.URLList->ListIndex()),
                           {{kWebSiteTitle, ws.DialogSiteTitle}, {kWebSiteURL, ws.DialogSiteURL}});
    } catch (const DbError& error) {
        app.prompts.Information(error.description(), ws.AppTitle);
        return;
    }
    LoadSourceList(app, ws.CurrentCategory);
}

void DeleteIt(App& app) {
    frmMain& w = *app.main;
    WorkingState& ws = app.ws;
    const int row = w.URLList->ListIndex();
    if (row < 0)
        return;
    SavePendingEdits(app);
    if (!app.prompts.YesNo(QStringLiteral("Delete '") + ws.CurrentSiteTitle +
                               QStringLiteral("' ... Are You Sure?"),
                           ws.AppTitle, PromptIcon::Question)) {
        w.URLList->setFocus();
        return;
    }
    if (app.db.FindNotesBySite(ws.CurrentSiteKey)) {
        app.prompts.Information(
            QStringLiteral("You have Notes stored for this Web Site.\r\rYou must delete them "
                           "before you can delete the Web Site."),
            ws.AppTitle);
        return;
    }
    // A failed look-up for notes is no proof that there are none: deleting
    // then could leave notes without their source.
    if (app.db.lastQueryFailed())
        return;
    // The row goes first, found by the selected entry's key, so that a refused delete leaves the
    // list as it is.
    try {
        app.db.RowForWrite(Table::WebSites, w.Sources.keyOf(row)).Delete();
    } catch (const DbError& error) {
        app.prompts.Information(error.description(), ws.AppTitle);
        return;
    }
    w.URLList->RemoveItem(row);
    ws.IgnoreNextChange = true;
    w.txtSiteDesc->setTextRTF(QString());
    if (w.URLList->ListCount() > 0)
        w.URLList->setListIndex(0);
}

void wscopy(App& app) {
    copySelectedSource(app);
}

void wscut(App& app) {
    // Only a source that is safely held may be deleted.
    if (copySelectedSource(app))
        DeleteIt(app);
}

void wspaste(App& app) {
    const HeldSource& held = app.heldSource;
    const QString& title = app.ws.AppTitle;
    if (held.Title.isEmpty()) {
        app.prompts.Information(QStringLiteral("You must first Copy or Cut a web site before you can Paste."),
                                title);
        return;
    }
    const QString question = QStringLiteral("You are about to paste ... ") + held.Title +
                             QStringLiteral(" ... ") + QStringLiteral("from Category ... ") +
                             CategoryCaption(app, held.Category) + QStringLiteral(" ... ") +
                             QStringLiteral("Continue?");
    if (!app.prompts.YesNo(question, title))
        return;
    // A copy, since the held entry may be pasted again.
    const HeldSource source = held;
    addSource(app, source.Title, source.URL, source.Info);
}

bool SetSourceURL(App& app, const QString& key, const QString& url) {
    WorkingState& ws = app.ws;
    if (!SavePendingEdits(app))
        return false;
    // Read from the row of the key, as it is now, and written back to it in the same write.
    QString info;
    try {
        const Recordset& row = app.db.RowForWrite(Table::WebSites, key);
        const QString old = row.Fields(kWebSiteURL);
        QList<std::pair<QString, QString>> fields{{kWebSiteURL, url}};
        if (!old.isEmpty() && old != url) {
            const QString line =
                QStringLiteral("Address until %1: %2").arg(QDate::currentDate().toString(Qt::ISODate), old);
            const std::optional<QString> kept = rtf::appendParagraph(row.Fields(kWebSiteInfo), line);
            if (!kept) {
                // The text holds what could not be kept through a change: the address stays, so
                // that nothing is lost.
                app.prompts.Information(
                    QStringLiteral("The research information of this source could not take a line "
                                   "with its old address without changing what it holds, so its "
                                   "address stays as it is:\r\r%1")
                        .arg(old),
                    ws.AppTitle);
                return false;
            }
            info = *kept;
            fields.append({kWebSiteInfo, info});
        }
        app.db.WriteFields(Table::WebSites, key, fields);
    } catch (const DbError& error) {
        app.prompts.Information(error.description(), ws.AppTitle);
        return false;
    }
    if (key == ws.CurrentSiteKey) {
        ws.CurrentURL = url;
        app.main->showURL(url);
        if (ws.EditingSite && !info.isNull()) {
            // Saved above, so nothing of the user's is in the editor that is not in the row.
            frmMain& w = *app.main;
            w.txtSiteDesc->setTextRTF(info);
            w.txtSiteDesc->Find(ws.SearchText, 0, ws.SearchFindOptions);
        }
    }
    return true;
}

bool SelectSource(App& app, const QString& key) {
    frmMain& w = *app.main;
    if (!app.db.FindSiteByKey(key))
        return false;
    const QString category = app.db.SitesRecordset().Fields(kCategory);
    const int index = category.toInt();
    if (category.size() != 1 || index < 0 || index > 8)
        return false;
    if (category != app.ws.CurrentCategory) {
        w.optCategory[size_t(index)]->setChecked(true);
        optCategory_Click(app, index);
        if (app.ws.CurrentCategory != category)
            return false;
    }
    const int row = w.Sources.rowOf(key);
    if (row < 0)
        return false;
    if (w.URLList->ListIndex() != row)
        w.URLList->setListIndex(row);
    return app.ws.CurrentSiteKey == key;
}

void VisitSelectedSite(App& app) {
    if (!app.ws.CurrentURL.isEmpty())
        VisitURL(app, app.ws.CurrentURL);
}

void URLList_DblClick(App& app) {
    VisitSelectedSite(app);
}

void cmdVisit_Click(App& app) {
    const QString url = app.main->lblActualURL->text();
    if (!url.isEmpty())
        VisitURL(app, url);
}
