// Importing through the window: the import dialog's tree, categories, count and Cancel;
// what the window shows afterwards; links and files dropped on the source list and the
// category buttons.

#include "support/DialogDriver.h"
#include "support/MainFixture.h"

#include "app/Application.h"
#include "import/Import.h"
#include "store/Database.h"
#include "store/SearchIndex.h"

#include <QComboBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

// Declared before the fixtures: moc does not follow the raw string literals among them.
class ImportWindowTest : public QObject {
    Q_OBJECT

private slots:
    void dialogChoosesFoldersAndCategories();
    void cancelDuringTheImportLeavesNothing();
    void importLeavesDerivingToTheBackground();
    void fileDialogShowsHiddenFoldersAndTheBrowsers();
    void oneDroppedLinkStartsANewSource_data();
    void oneDroppedLinkStartsANewSource();
    void severalLinksOrABookmarkFileGoThroughTheDialog();
    void otherDropsAreRefused();
    void importLeavesSearchResults();
};

namespace {

// Seven links in all: one is a javascript bookmarklet, which counts as skipped and not as a
// bookmark. One repeats the first address with a #top fragment, and one has no closing tag. The
// last one, outside every folder, carries a trailing slash and is matched against the stored
// source without it. The dialog test's counts of 6, 3 and 5 follow from this layout.
QByteArray bookmarkHtml() {
    return R"html(<!DOCTYPE NETSCAPE-Bookmark-file-1>
<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">
<DL><p>
    <DT><H3>Bookmarks Toolbar</H3>
    <DL><p>
        <DT><A HREF="https://example.org/a?x=1&amp;y=2">Tom &amp; Jerry&#39;s page</A>
        <DT><H3>Research</H3>
        <DL><p>
            <DT><A HREF="https://example.org/ueber">Straße – Überblick</A>
            <DT><A HREF="javascript:alert(1);">Bookmarklet</A>
            <DT><A HREF="https://example.org/a?x=1&amp;y=2#top">Same page</A>
            <DT><A HREF="https://unclosed.example/">Unclosed link
        </DL><p>
    </DL><p>
    <DT><H3>Reading</H3>
    <DL><p>
        <DT><A HREF="https://reading.example/">Long read</A>
    </DL><p>
    <DT><A HREF="https://held.example/page/">Held already</A>
</DL><p>
)html";
}

// QVERIFY only returns from this void helper on failure, so the caller goes on and the later
// comparisons fail instead; the file is closed and flushed when it goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Stored sources of a category: title, URL; by title.
QList<QStringList> sourcesOf(MainFixture& f, const QString& category) {
    // A second connection to the same file reads only what the import has stored, independently of
    // the window's own connection.
    Database file(f.database->path());
    return file.Rows(QStringLiteral("Select WebSiteTitle, WebSiteURL From WebSites Where Category = ? "
                                    "Order By WebSiteTitle"),
                     {category});
}

QTreeWidgetItem* itemNamed(QWidget* dialog, const QString& text) {
    auto* tree = child<QTreeWidget>(dialog, "treeBookmarks");
    const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    // value(0) gives nullptr when nothing matches, so callers can QVERIFY the result before using
    // it.
    return found.value(0);
}

// The import dialog of a file comes once the file is read, on a thread of its own: it is
// waited for by its name, a few seconds at most.
void whenImportDialog(std::function<void(QWidget*)> action) {
    // The timer is started before the import call blocks in the dialog's event loop; it fires
    // inside that nested loop, which is how the action reaches a modal dialog.
    auto* poll = new QTimer;
    poll->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, action = std::move(action), tries] {
        QWidget* dialog = QApplication::activeModalWidget();
        const bool found = dialog && dialog->objectName() == QLatin1String("frmImport");
        // At 10 ms a tick, 3000 tries let about thirty seconds pass before giving up with a
        // warning.
        if (!found && ++*tries < 3000)
            return;
        poll->stop();
        // The timer is deleted through the event loop, as it is still inside its own timeout
        // signal here.
        poll->deleteLater();
        if (found)
            action(dialog);
        else
            qWarning("whenImportDialog: no import dialog appeared");
    });
    poll->start();
}

QString countText(QWidget* dialog) {
    QCoreApplication::processEvents(); // the count follows the check boxes at once, after them
    return child<QLabel>(dialog, "lblCount")->text();
}

// A drag entering and dropping on a widget as a window system delivers it; false when the
// widget refused it.
bool dropOn(QWidget* target, const QMimeData& data) {
    // The point (5, 5) lies inside any target widget; offering both copy and link lets the widget
    // choose either action.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // A refused enter ends the drag here, as a window system would, so no drop event is sent.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

QByteArray utf16(const QString& text) {
    // Each UTF-16 code unit takes two bytes in host order, so "ab" gives four bytes.
    // text/x-moz-url data is expected in this form.
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

} // namespace

void ImportWindowTest::dialogChoosesFoldersAndCategories() {
    MainFixture f;
    f.createDatabase();
    // Stored without the trailing slash that the file's "Held already" link has, so the import
    // must treat the two addresses as one.
    f.addSource(QStringLiteral("2"), QStringLiteral("Held"), QStringLiteral("https://held.example/page"));
    f.start();
    const QString path = f.database->filePath(QStringLiteral("bookmarks.html"));
    writeFile(path, bookmarkHtml());

    bool seen = false;
    whenImportDialog([&](QWidget* dialog) {
        // If a QCOMPARE below returns early, the guard rejects the dialog; otherwise the modal
        // dialog would stay open and ImportBookmarkFile would never return.
        const auto closeOnFailure = qScopeGuard([dialog] {
            if (dialog->isVisible())
                static_cast<QDialog*>(dialog)->reject();
        });
        seen = true;
        QCOMPARE(dialog->objectName(), QStringLiteral("frmImport"));
        QCOMPARE(
            countText(dialog),
            QStringLiteral("6 of 6 bookmarks chosen. 1 entries skipped (bookmarklets, queries, separators, "
                           "empty addresses)."));
        // A folder's box takes everything below it along.
        QTreeWidgetItem* research = itemNamed(dialog, QStringLiteral("Research"));
        QVERIFY(research);
        // Unchecking Research drops its three bookmarks (Straße, Same page, Unclosed link),
        // leaving 3 of 6, and leaves its parent partly checked.
        research->setCheckState(0, Qt::Unchecked);
        QVERIFY(countText(dialog).startsWith(QLatin1String("3 of 6")));
        QCOMPARE(itemNamed(dialog, QStringLiteral("Bookmarks Toolbar"))->checkState(0), Qt::PartiallyChecked);
        research->setCheckState(0, Qt::Checked);
        // Research is checked again, restoring 6, then one bookmark is unchecked, which leaves 5.
        itemNamed(dialog, QStringLiteral("Unclosed link"))->setCheckState(0, Qt::Unchecked);
        QVERIFY(countText(dialog).startsWith(QLatin1String("5 of 6")));
        // One category per top folder; outside folders, the one for all.
        setChecked(dialog, "optPerFolder", true);
        const QList<QComboBox*> boxes = dialog->findChildren<QComboBox*>();
        QComboBox* toolbar = nullptr;
        QComboBox* reading = nullptr;
        for (QComboBox* box : boxes) {
            if (box->objectName().startsWith(QLatin1String("cboFolderCategory")))
                (toolbar ? reading : toolbar) = box;
        }
        QVERIFY(toolbar && reading && toolbar->isEnabled());
        QCOMPARE(toolbar->currentText(), QStringLiteral("Zero."));
        // Index 6 and index 3 are expected to store into categories "6" and "3", as the
        // comparisons below check.
        toolbar->setCurrentIndex(6);
        reading->setCurrentIndex(3);
        click(dialog, "cmdImport");
    });
    // Answers the summary message box that follows the import, so it does not block.
    f.prompts.nextAnswer(PromptAnswer::Ok);
    ImportBookmarkFile(*f.app, path, 0);
    QVERIFY(seen);

    // Same page is not stored, as it repeats the Tom & Jerry address apart from its fragment. The
    // entities in titles and URLs are decoded, and the result is sorted by title.
    QCOMPARE(sourcesOf(f, QStringLiteral("6")),
             (QList<QStringList>{
                 {QStringLiteral("Straße – Überblick"), QStringLiteral("https://example.org/ueber")},
                 {QStringLiteral("Tom & Jerry's page"), QStringLiteral("https://example.org/a?x=1&y=2")}}));
    QCOMPARE(sourcesOf(f, QStringLiteral("3")),
             (QList<QStringList>{{QStringLiteral("Long read"), QStringLiteral("https://reading.example/")}}));
    QCOMPARE(sourcesOf(f, QStringLiteral("0")).size(), 0); // the one outside folders is held already
    // The first target category is shown with its new sources, the counts on the status line.
    QVERIFY(f.w().optCategory[3]->isChecked());
    QCOMPARE(rowsOf(*f.w().URLList), QStringList{QStringLiteral("Long read")});
    QCOMPARE(f.w().lblActualURL->text(), QStringLiteral("Imported 3 sources. Skipped 3: see the summary."));
    // What was left out, by kind, in plain words.
    QCOMPARE(f.prompts.boxes().size(), 1);
    QCOMPARE(f.prompts.boxes().first().title, QStringLiteral("Import Bookmarks"));
    // The summary's lines are separated by carriage returns; only the first four are compared.
    const QStringList summary = f.prompts.boxes().first().text.split(u'\r');
    QCOMPARE(summary.mid(0, 4), QStringList({"Imported 3 sources.", "Skipped:", "1 already in the catalog.",
                                             "1 repeated in the file (imported once)."}));
}

// An import of many bookmarks leaves their texts to the background build, as the command line's
// does, instead of deriving each as it is written.
void ImportWindowTest::importLeavesDerivingToTheBackground() {
    MainFixture f;
    f.createDatabase();
    f.start();
    // With the background builder gone, the stale count can only grow by what the import itself
    // marks.
    f.app->searchTables.reset(); // nothing derives in the background meanwhile
    Database& database = *f.app->db.database();
    const int staleBefore = SearchIndex::StaleCount(database);
    BookmarkTree tree;
    for (int i = 0; i < 40; ++i)
        tree.addBookmark(QStringLiteral("Page %1").arg(i), QStringLiteral("https://many.example/%1").arg(i),
                         0);
    whenModal([](QWidget* dialog) { click(dialog, "cmdImport"); });
    ImportBookmarkTree(*f.app, tree, 1);
    // Each of the 40 bookmarks is left stale, one apiece, rather than derived during the import.
    QCOMPARE(SearchIndex::StaleCount(database), staleBefore + 40);
}

// The browsers keep their files in hidden folders: the dialog shows them, and offers the folders of
// the browsers that are there, Flatpak ones too.
void ImportWindowTest::fileDialogShowsHiddenFoldersAndTheBrowsers() {
    QTemporaryDir home;
    // Only the folders are created, empty, in a scratch home, so the browser lookup works on
    // nothing but these two.
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral(".mozilla/firefox")));
    QVERIFY(QDir(home.path())
                .mkpath(QStringLiteral(".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser")));
    const QList<std::pair<QString, QString>> found = BrowserBookmarkFolders(home.path());
    // Exactly the two created browsers are found, Firefox before the Flatpak Brave.
    QCOMPARE(found.size(), 2);
    QCOMPARE(found[0].first, QStringLiteral("Firefox"));
    QCOMPARE(found[1].first, QStringLiteral("Brave (Flatpak)"));

    MainFixture f;
    f.createDatabase();
    f.start();
    bool hidden = false;
    whenModal([&hidden](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        hidden = files && files->filter().testFlag(QDir::Hidden);
        // Rejecting the file dialog lets RunMenuEntry return without starting an import.
        if (files)
            files->reject();
    });
    RunMenuEntry(*f.app, QStringLiteral("mToolsImport"));
    QVERIFY(hidden);
}

void ImportWindowTest::cancelDuringTheImportLeavesNothing() {
    MainFixture f;
    f.createDatabase();
    f.start();
    BookmarkTree tree;
    // 3000 bookmarks keep the import running long enough for the queued Cancel to arrive while it
    // is underway.
    for (int i = 0; i < 3000; ++i)
        tree.addBookmark(QStringLiteral("Page %1").arg(i), QStringLiteral("https://many.example/%1").arg(i),
                         0);
    const int before = f.database->count(QStringLiteral("WebSites"));
    bool progressShown = false;
    whenModal([&](QWidget* dialog) {
        // Pressed while the import runs: the import lets the click through as it goes.
        QTimer::singleShot(0, dialog, [dialog, &progressShown] {
            progressShown = child<QWidget>(dialog, "progressBar")->isVisible();
            click(dialog, "cmdCancel");
        });
        click(dialog, "cmdImport");
    });
    ImportBookmarkTree(*f.app, tree, 1);
    QVERIFY(progressShown);
    // The count taken before the import must be unchanged, so a cancel keeps none of the rows
    // written before it.
    QCOMPARE(f.database->count(QStringLiteral("WebSites")), before);
    QCOMPARE(f.w().lblActualURL->text(), QStringLiteral("Import canceled: nothing was imported."));
    // After a cancel, category 0 is the one shown.
    QVERIFY(f.w().optCategory[0]->isChecked());
}

void ImportWindowTest::oneDroppedLinkStartsANewSource_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("category"); // -1: the source list
    // A drop on the source list (category -1) stores into category "0", as the test maps it.
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("linkText");
    QTest::addColumn<QString>("proposed"); // the title the dialog proposes
    QTest::newRow("firefox link on a category") << "moz" << 4 << "https://moz.example/article"
                                                << "An article with a title far too long"
                                                << "An article with a title far too";
    // Without a text, the address's host is proposed.
    QTest::newRow("uri list on the list") << "uris" << -1 << "https://uri.example/"
                                          << ""
                                          << "uri.example";
    QTest::newRow("plain text on a category") << "text" << 7 << "https://text.example/x"
                                              << ""
                                              << "text.example";
    QTest::newRow("windows link file") << "url" << 2 << "https://url-file.example/"
                                       << ""
                                       << "Saved link";
    QTest::newRow("desktop link file") << "desktop" << -1 << "https://desktop.example/"
                                       << "Desktop Name"
                                       << "Desktop Name";
}

void ImportWindowTest::oneDroppedLinkStartsANewSource() {
    QFETCH(QString, kind);
    QFETCH(int, category);
    QFETCH(QString, url);
    QFETCH(QString, linkText);
    QFETCH(QString, proposed);
    MainFixture f;
    f.createDatabase();
    f.start();

    QMimeData data;
    if (kind == QLatin1String("moz")) {
        data.setData(QStringLiteral("text/x-moz-url"), utf16(url + u'\n' + linkText));
        // The moz data holds the address and its text on two lines; the plain URL list is set as
        // well.
        data.setUrls({QUrl(url)});
    } else if (kind == QLatin1String("uris")) {
        data.setUrls({QUrl(url)});
    } else if (kind == QLatin1String("text")) {
        data.setText(url);
    } else {
        const QString file = f.database->filePath(
            kind == QLatin1String("url") ? QStringLiteral("Saved link.url") : QStringLiteral("link.desktop"));
        // Windows shortcuts use CRLF lines under [InternetShortcut]; desktop entries use LF lines
        // with Type=Link and a Name that becomes the title.
        writeFile(file, kind == QLatin1String("url") ? ("[InternetShortcut]\r\nURL=" + url.toUtf8() + "\r\n")
                                                     : ("[Desktop Entry]\nType=Link\nName=" +
                                                        linkText.toUtf8() + "\nURL=" + url.toUtf8() + "\n"));
        data.setUrls({QUrl::fromLocalFile(file)});
    }
    QString shownUrl;
    QString shownTitle;
    whenModal([&](QWidget* dialog) {
        shownUrl = child<QLineEdit>(dialog, "txtSiteURL")->text();
        shownTitle = child<QLineEdit>(dialog, "txtSiteTitle")->text();
        click(dialog, "cmdOK");
    });
    // The list takes drops on its viewport, not on the list widget itself.
    QWidget* target = category < 0 ? f.w().URLList->viewport() : f.w().optCategory[std::size_t(category)];
    QVERIFY(dropOn(target, data));
    const QString digit = QString::number(category < 0 ? 0 : category);
    // QTRY_COMPARE waits, as the drop's dialog and storing may finish only after dropOn returns.
    QTRY_COMPARE(sourcesOf(f, digit).size(), 1);
    QCOMPARE(shownUrl, url);
    QCOMPARE(shownTitle, proposed);
    QCOMPARE(sourcesOf(f, digit).first(), (QStringList{proposed, url}));
    // The category that received the source is the one shown afterwards.
    QVERIFY(f.w().optCategory[std::size_t(digit.toInt())]->isChecked());
}

void ImportWindowTest::severalLinksOrABookmarkFileGoThroughTheDialog() {
    MainFixture f;
    f.createDatabase();
    f.start();
    QMimeData links;
    links.setData(QStringLiteral("text/x-moz-url"),
                  utf16(QStringLiteral("https://one.example/\nOne\nhttps://two.example/\nTwo")));
    int shownBookmarks = 0;
    whenModal([&](QWidget* dialog) {
        shownBookmarks = child<QTreeWidget>(dialog, "treeBookmarks")->topLevelItemCount();
        click(dialog, "cmdImport");
    });
    QVERIFY(dropOn(f.w().optCategory[5], links));
    QTRY_COMPARE(sourcesOf(f, QStringLiteral("5")).size(), 2);
    // Two links and no folders give two top-level items in the tree.
    QCOMPARE(shownBookmarks, 2);
    QVERIFY(f.w().optCategory[5]->isChecked());
    QCOMPARE(rowsOf(*f.w().URLList), (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));

    // A bookmark file from the file manager is read and offered the same way; Cancel before
    // the import stores nothing.
    const QString path = f.database->filePath(QStringLiteral("exported.html"));
    writeFile(path, bookmarkHtml());
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(path)});
    int shownFolders = 0;
    bool closed = false;
    whenImportDialog([&](QWidget* dialog) {
        shownFolders = child<QTreeWidget>(dialog, "treeBookmarks")->topLevelItemCount();
        click(dialog, "cmdCancel");
        closed = true;
    });
    // Counted before the drop, so any row stored by the file import would show in the comparison
    // below.
    const int before = f.database->count(QStringLiteral("WebSites"));
    QVERIFY(dropOn(f.w().URLList->viewport(), file));
    QTRY_VERIFY(closed);
    QCOMPARE(shownFolders, 3); // two folders and the bookmark outside them
    QCOMPARE(f.database->count(QStringLiteral("WebSites")), before);
}

void ImportWindowTest::otherDropsAreRefused() {
    MainFixture f;
    f.createDatabase();
    f.start();
    QMimeData words;
    words.setText(QStringLiteral("not a link at all"));
    // Text that is no address is refused at drag enter.
    QVERIFY(!dropOn(f.w().URLList->viewport(), words));
    QMimeData picture;
    // A local file that is neither a bookmark file nor a link file is refused; the file need not
    // exist for that.
    picture.setUrls({QUrl::fromLocalFile(f.database->filePath(QStringLiteral("photo.png")))});
    QVERIFY(!dropOn(f.w().optCategory[1], picture));
}

void ImportWindowTest::importLeavesSearchResults() {
    MainFixture f;
    f.createDatabase();
    // The stored text holds "okapi", so the search below finds this source.
    f.addSource(QStringLiteral("0"), QStringLiteral("Hit"), {}, rtfOf(QStringLiteral("an okapi")));
    f.start();
    whenModal([](QWidget* dialog) {
        fill(dialog, "Text1", QStringLiteral("okapi"));
        click(dialog, "cmdFind");
    });
    // The search dialog is answered by the handler set just above, leaving the window showing
    // results.
    DispatchCommand(*f.app, Command::Search);
    QVERIFY(f.w().searchResultsMode());

    // The imported sources hold no hit: the list shows them only outside the results.
    QMimeData links;
    links.setData(QStringLiteral("text/x-moz-url"),
                  utf16(QStringLiteral("https://one.example/\nOne\nhttps://two.example/\nTwo")));
    whenModal([](QWidget* dialog) { click(dialog, "cmdImport"); });
    QVERIFY(dropOn(f.w().optCategory[2], links));
    QTRY_COMPARE(sourcesOf(f, QStringLiteral("2")).size(), 2);
    // After the import, the window leaves the results and shows the category with the new sources.
    QVERIFY(!f.w().searchResultsMode());
    QVERIFY(f.w().optCategory[2]->isChecked());
    QCOMPARE(rowsOf(*f.w().URLList), (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
}

// The test class is declared in this .cpp, so the moc output included below has to be compiled
// along with it.
QTEST_MAIN(ImportWindowTest)
#include "tst_importwindow.moc"
