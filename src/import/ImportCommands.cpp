// The import with the main window: the menu entry, reading a file off the window's thread,
// the import dialog and what the window shows afterwards; links dropped from a browser.

#include "import/Import.h"
#include "import/frmImport.h"

#include "catalog/Catalog.h"
#include "common/Prompts.h"
#include "editing/Editing.h"
#include "window/App.h"
#include "window/Window.h"
#include "window/frmMain.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QProgressDialog>
#include <QRadioButton>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <optional>
#include <thread>

namespace {

// A file this large is read with the progress dialog on the screen at once; a smaller one
// is read (quickly) with the window's input held back.
constexpr qint64 kLargeFile = qint64(4) << 20;

// Turns the window's current category into a number from 0 to 8; an empty, non-numeric or
// out-of-range value counts as category 0.
int shownCategory(App& app) {
    bool ok = false;
    const int category = app.ws.CurrentCategory.toInt(&ok);
    return ok && category >= 0 && category < 9 ? category : 0;
}

// Reads the file on a thread of its own while the window goes on painting; the progress
// dialog's Cancel stops the read. Empty when the read failed (after a message) or was stopped.
std::optional<BookmarkTree> readWithProgress(App& app, const QString& path) {
    // The scale runs from 0 to 1000, so counts in the reader's own units, which can be larger than
    // an int, become per-mille values: 3 MB done of 12 MB sets 250.
    QProgressDialog progress(QStringLiteral("Reading %1 ...").arg(QFileInfo(path).fileName()),
                             QStringLiteral("Cancel"), 0, 1000, app.main);
    progress.setObjectName(QStringLiteral("frmReadBookmarks"));
    progress.setWindowTitle(QStringLiteral("Import Bookmarks"));
    progress.setWindowModality(Qt::ApplicationModal);
    // The dialog neither closes nor resets when the value reaches the maximum; it is hidden only
    // after the worker has been joined.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    const bool large = QFileInfo(path).size() >= kLargeFile;
    // A small file gets a 1500 ms minimum duration, so the dialog appears through setValue only if
    // the read lasts that long.
    progress.setMinimumDuration(large ? 0 : 1500);

    // These counts are shared across threads: the worker writes done and total, and the timer
    // reads them. Cancel is set on the window's thread and read in the worker's callback.
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    std::atomic<bool> cancel{false};
    // Only the worker writes this, and the window's thread reads it only after the join.
    BookmarkRead read;
    QEventLoop loop;
    QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&cancel] { cancel = true; });
    QTimer tick;
    tick.setInterval(50);
    // Every 50 ms the dialog takes the latest counts. A total of 0 means no total has been
    // reported, and the range 0 to 0 turns the bar into a busy indicator.
    QObject::connect(&tick, &QTimer::timeout, &progress, [&] {
        const qint64 all = total;
        if (all > 0)
            progress.setValue(int(done * 1000 / all));
        else
            progress.setRange(0, 0); // a database: no total known
    });
    // The worker takes every local by reference; the join below keeps them alive until it has
    // returned.
    std::thread worker([&] {
        read = ReadBookmarkFile(path, [&](qint64 d, qint64 t) {
            done = d;
            total = t;
            return !cancel;
        });
        // The quit is queued onto the loop's thread. If the read ends before exec starts, the
        // queued quit waits in the event queue and ends the loop as soon as it runs.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    tick.start();
    if (large) {
        progress.show();
        loop.exec();
    } else {
        progress.hide();
        // A short read runs with user input held back, so nothing in the window can be started
        // while the file is being read.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    worker.join();
    progress.hide();
    // Either the reader saw the cancel, or Cancel was pressed after its last callback. Both count
    // as stopped, and a tree already read is thrown away.
    if (read.canceled || cancel) {
        ShowStatus(app, QStringLiteral("Import canceled: nothing was imported."));
        return std::nullopt;
    }
    if (!read.error.isEmpty()) {
        app.prompts.show(read.error, QStringLiteral("Import Bookmarks"), PromptIcon::Exclamation,
                         PromptButtons::Ok);
        return std::nullopt;
    }
    return std::move(read.tree);
}

// One status line: the summary's first line with the total left out. For 304 imported, 7
// duplicates, 2 repeats and 3 unusable entries, it reads "Imported 304 sources. Skipped 12: see
// the summary."
QString importReport(const ImportResult& result) {
    const int skipped = result.duplicates + result.repeats + result.unusable;
    return skipped == 0 ? ImportSummary(result).first()
                        : QStringLiteral("%1 Skipped %L2: see the summary.")
                              .arg(ImportSummary(result).first())
                              .arg(skipped);
}

// Shows a category as its button does; false when the text being edited could not be saved.
bool showCategory(App& app, int category) {
    // The empty test matters because shownCategory maps an empty category to 0, which would make
    // category 0 look shown when nothing is.
    if (shownCategory(app) == category && !app.ws.CurrentCategory.isEmpty())
        return true;
    // Checks the button and runs its click handler, as a click would. The category is read again
    // afterwards, because the handler can stay put when the edited text is not saved.
    app.main->optCategory[std::size_t(category)]->setChecked(true);
    optCategory_Click(app, category);
    return shownCategory(app) == category;
}

// Takes the drops of the source list and the category buttons. The drop is accepted at once;
// what it starts (a dialog) runs after the drag has ended.
class LinkDropFilter : public QObject {
public:
    LinkDropFilter(App& app, std::function<void()> beforeImport, BeforeImportWrite beforeWrite,
                   QObject* parent)
        : QObject(parent), m_app(app), m_beforeImport(std::move(beforeImport)),
          m_beforeWrite(std::move(beforeWrite)) {}

    // Makes the widget a drop target for the category given; the source list is registered with
    // -1.
    void watch(QWidget* widget, int category) {
        widget->setAcceptDrops(true);
        widget->installEventFilter(this);
        m_targets.append({widget, category});
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        // The data is parsed once on entering, and the answer is kept for the DragMove events that
        // follow, so moving does not read link files again.
        case QEvent::DragEnter: {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            m_acceptable = drag->mimeData() && !LinksFromMimeData(*drag->mimeData()).isEmpty();
            accept(drag, m_acceptable);
            return true;
        }
        case QEvent::DragMove:
            accept(static_cast<QDragMoveEvent*>(event), m_acceptable);
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // A drop reads its own data again rather than trusting the answer given on entering.
            const DroppedLinks links =
                drop->mimeData() ? LinksFromMimeData(*drop->mimeData()) : DroppedLinks{};
            accept(drop, !links.isEmpty());
            if (links.isEmpty())
                return true;
            int category = -1;
            // A widget that is not found leaves -1, the category shown.
            for (const auto& [widget, target] : m_targets) {
                if (widget == watched)
                    category = target;
            }
            // A zero-length timer defers the work until the drop handling has returned, so its
            // dialogs do not run inside the drag. The links and category are captured by value.
            QTimer::singleShot(0, this, [this, links, category] {
                runGuarded(m_app, [&] {
                    // beforeImport runs unless the drop carries exactly one link, which starts a
                    // single source without the import dialog.
                    if (links.links.size() != 1 && m_beforeImport)
                        m_beforeImport();
                    DropLinks(m_app, links, category, m_beforeWrite);
                });
            });
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    // A copy action, so the drag's source keeps its link.
    static void accept(QDropEvent* event, bool yes) {
        if (yes) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
    }

    App& m_app;
    std::function<void()> m_beforeImport;
    BeforeImportWrite m_beforeWrite;
    // QPointer turns a destroyed widget into a null entry instead of a dangling one.
    QList<std::pair<QPointer<QObject>, int>> m_targets;
    // One flag for all watched widgets, set anew by each DragEnter.
    bool m_acceptable = false;
};

} // namespace

void ImportBookmarksCommand(App& app, const BeforeImportWrite& beforeWrite) {
    // If the edited text cannot be saved, the command stops before asking for a file.
    if (!SavePendingEdits(app))
        return;
    // Browsers keep their files in hidden folders: Qt's own dialog shows them and lists the
    // browsers' folders at its side, where a desktop's dialog might not.
    QFileDialog dialog(
        app.main, QStringLiteral("Import Bookmarks"), QDir::homePath(),
        QStringLiteral("Bookmark files (*.html *.htm *.json *.sqlite Bookmarks);;All files (*)"));
    dialog.setObjectName(QStringLiteral("dlgBookmarkFile"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Hidden entries are added to the listing, because browser profiles live in dot-folders.
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    QList<QUrl> side{QUrl::fromLocalFile(QDir::homePath())};
    for (const auto& [name, folder] : BrowserBookmarkFolders(QDir::homePath()))
        side << QUrl::fromLocalFile(folder);
    dialog.setSidebarUrls(side);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The file goes into the category the window shows.
    ImportBookmarkFile(app, dialog.selectedFiles().first(), shownCategory(app), beforeWrite);
}

// Each entry is a path under home that exists as a folder, kept in the table's order. For example,
// a home of /home/u yields /home/u/.config/chromium when that folder exists.
QList<std::pair<QString, QString>> BrowserBookmarkFolders(const QString& home) {
    static constexpr std::pair<const char*, const char*> kPlaces[] = {
        {"Firefox", ".mozilla/firefox"},
        {"Firefox (Flatpak)", ".var/app/org.mozilla.firefox/.mozilla/firefox"},
        {"Firefox (Snap)", "snap/firefox/common/.mozilla/firefox"},
        {"Chromium", ".config/chromium"},
        {"Chromium (Flatpak)", ".var/app/org.chromium.Chromium/config/chromium"},
        {"Chromium (Snap)", "snap/chromium/common/chromium"},
        {"Google Chrome", ".config/google-chrome"},
        {"Google Chrome (Flatpak)", ".var/app/com.google.Chrome/config/google-chrome"},
        {"Brave", ".config/BraveSoftware/Brave-Browser"},
        {"Brave (Flatpak)", ".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser"},
        {"Vivaldi", ".config/vivaldi"},
    };
    QList<std::pair<QString, QString>> found;
    const QDir base(home);
    for (const auto& [name, folder] : kPlaces) {
        const QString path = base.filePath(QLatin1String(folder));
        if (QFileInfo(path).isDir())
            found.append({QLatin1String(name), path});
    }
    return found;
}

void ImportBookmarkFile(App& app, const QString& path, int category, const BeforeImportWrite& beforeWrite) {
    if (!SavePendingEdits(app))
        return;
    // An empty result means the read failed or was stopped, and the user has already been told.
    const std::optional<BookmarkTree> tree = readWithProgress(app, path);
    if (tree)
        ImportBookmarkTree(app, *tree, category, beforeWrite);
}

void ImportBookmarkTree(App& app, const BookmarkTree& tree, int category,
                        const BeforeImportWrite& beforeWrite) {
    // Saves again, because drops call this directly without going through the menu command.
    if (!SavePendingEdits(app))
        return;
    // With nothing importable, only the count of skipped entries is reported.
    if (tree.bookmarks.empty()) {
        app.prompts.show(
            QStringLiteral("No bookmarks to import were found (%1 entries skipped: bookmarklets, "
                           "queries, separators, empty addresses).")
                .arg(tree.unusable),
            QStringLiteral("Import Bookmarks"), PromptIcon::Information, PromptButtons::Ok);
        return;
    }
    ImportResult result;
    bool ran = false;
    {
        // The dialog is destroyed before the window changes its category or status line.
        frmImport dialog(app, tree, category, app.main, beforeWrite);
        dialog.exec();
        result = dialog.result();
        ran = dialog.ran();
    }
    // The dialog closed without starting an import: nothing is reported.
    if (!ran)
        return;
    if (!result.stored) {
        ShowStatus(app, QStringLiteral("Import canceled: nothing was imported."));
        return;
    }
    if (!result.firstCategory.isEmpty()) {
        const int first = result.firstCategory.toInt();
        // If the lowest target category is already shown, clicking it again lists the new sources.
        if (shownCategory(app) == first && !app.ws.CurrentCategory.isEmpty())
            optCategory_Click(app, first); // listed again, with the new sources
        else
            showCategory(app, first);
    }
    ShowStatus(app, importReport(result));
    // What was left out, and why, in full: the status line has room for one line only.
    if (result.duplicates + result.repeats + result.unusable > 0)
        app.prompts.show(ImportSummary(result).join(u'\r'), QStringLiteral("Import Bookmarks"),
                         PromptIcon::Information, PromptButtons::Ok);
}

void DropLinks(App& app, const DroppedLinks& links, int category, const BeforeImportWrite& beforeWrite) {
    // A category of -1, or any value outside 0 to 8, means the category shown.
    const int target = category >= 0 && category < 9 ? category : shownCategory(app);
    // A bookmark file in the drop takes precedence over any links it also carries.
    if (!links.bookmarkFile.isEmpty()) {
        ImportBookmarkFile(app, links.bookmarkFile, target, beforeWrite);
        return;
    }
    if (links.links.size() == 1) {
        // False means the edited text was not saved, so no new source is started.
        if (!showCategory(app, target))
            return;
        const DroppedLinks::Link& link = links.links.first();
        NewSiteFromLink(app, link.url, ShortSourceTitle(link.title, link.url));
        return;
    }
    // Several links become a flat tree in the root folder; addBookmark counts the unusable ones by
    // reason.
    BookmarkTree tree;
    for (const DroppedLinks::Link& link : links.links)
        tree.addBookmark(link.title, link.url, 0);
    ImportBookmarkTree(app, tree, target, beforeWrite);
}

void InstallLinkDrop(App& app, frmMain& w, std::function<void()> beforeImport,
                     BeforeImportWrite beforeWrite) {
    // The filter is parented to the window, which owns it.
    auto* filter = new LinkDropFilter(app, std::move(beforeImport), std::move(beforeWrite), &w);
    // A list takes its drops in its viewport.
    w.URLList->setAcceptDrops(true);
    filter->watch(w.URLList->viewport(), -1);
    // The nine category buttons take drops for categories 0 to 8.
    for (int i = 0; i < 9; ++i)
        filter->watch(w.optCategory[std::size_t(i)], i);
}
