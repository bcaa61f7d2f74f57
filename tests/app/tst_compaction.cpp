// Compacting the research database from the File menu, and the size report:
// the user's data is whole at every step, whatever fails.

#include "support/MainFixture.h"

#include "app/Application.h"
#include "catalog/Catalog.h"
#include "editing/Editing.h"
#include "editor/RichTextBox.h"
#include "store/Database.h"
#include "store/Maintenance.h"
#include "store/Schema.h"
#include "window/Window.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <unistd.h>

namespace {
// Compared verbatim against the first prompt, double spaces included.
const QString kQuestion = QStringLiteral("This will take a few moments.  We will have to Close the database, "
                                         "compact it and then Open it again ... CONTINUE?");
// Shown after a failure once the backup copy has been put back; compared verbatim, so the text
// must stay exactly as it is.
const QString kRevert =
    QStringLiteral("An unexpected error occured during database compact! ... Reverting to Backup Copy.");

// The byte copy made before compacting, in the database's folder; every test expects it gone once
// compaction ends.
QString backupOf(const MainFixture& f) {
    return QDir(f.database->folder()).filePath(QStringLiteral("WebSitescompactnow.bak"));
}
// The compacted copy, built beside the database before it replaces the original.
QString copyOf(const MainFixture& f) {
    return QDir(f.database->folder()).filePath(QStringLiteral("WebSitescompactcopy.mdb"));
}

// The titles of the sources in the file, read on a connection of its own; it
// throws when the file is not a complete research database.
QStringList titlesIn(const QString& path) {
    // A connection of its own, read-only, so the check neither uses nor disturbs the application's
    // connection; VerifyResearchSchema throws when a table is missing.
    Database file(path, Database::OpenMode::ReadOnly);
    VerifyResearchSchema(file);
    QStringList titles;
    // Leaves out the row keyed schema::kCategoriesKey and sorts by title, so a full file gives
    // alpha then beta.
    for (const QStringList& row :
         file.Rows(QStringLiteral(
                       "SELECT WebSiteTitle FROM WebSites WHERE NodeKeyValue <> ? ORDER BY WebSiteTitle"),
                   {schema::kCategoriesKey}))
        titles << row.value(0);
    return titles;
}

// Two sources in category 0 and a large one that was deleted, leaving free pages to compact away.
void fillDatabase(MainFixture& f) {
    f.createDatabase();
    const QString alpha =
        f.addSource(QStringLiteral("0"), QStringLiteral("alpha"), QStringLiteral("http://a.example"),
                    rtfOf(QStringLiteral("Alpha text")));
    // A note on alpha, so lstNotes holds one entry whenever alpha is selected.
    f.addNote(alpha, QStringLiteral("alpha note"), rtfOf(QStringLiteral("Note text")));
    f.addSource(QStringLiteral("0"), QStringLiteral("beta"), QStringLiteral("http://b.example"),
                rtfOf(QStringLiteral("Beta text")));
    const QString big =
        f.addSource(QStringLiteral("5"), QStringLiteral("big"), {}, rtfOf(QString(200000, QLatin1Char('x'))));
    f.database->execute(QStringLiteral("DELETE FROM WebSites WHERE NodeKeyValue = ?"), {big});
}

// Keeps texts that start with "** " and drops a text that repeats the one just kept: ["** A", "**
// A", "x", "** B"] gives ["** A", "** B"], while ["** A", "** B", "** A"] stays as three.
QStringList statusTexts(const QStringList& shown) {
    QStringList progress;
    for (const QString& text : shown) {
        if (text.startsWith(QLatin1String("** ")) && (progress.isEmpty() || progress.last() != text))
            progress << text;
    }
    return progress;
}
} // namespace

class CompactionTest : public QObject {
    Q_OBJECT
private slots:
    void noLeavesEverythingAsItWas();
    void compactsReportsAndSelectsFirstSource();
    void keepsSearchResultsMode();
    void revertsAfterAFailureAtEachStep_data();
    void revertsAfterAFailureAtEachStep();
    void failureBeforeCompactingChangesNothing_data();
    void failureBeforeCompactingChangesNothing();
    void fullDiskIsReportedInTheSystemsWords();
    void startUpRemovesLeftoversOfACompactionCutShort_data();
    void startUpRemovesLeftoversOfACompactionCutShort();
    void databaseBehindASymbolicLinkStaysALink();
    void sizeReportAndGrouping();
};

// Answering No must leave every byte of the file as it was and make no backup.
void CompactionTest::noLeavesEverythingAsItWas() {
    MainFixture f;
    fillDatabase(f);
    f.start();
    // The raw bytes read before the menu runs, compared byte for byte afterwards.
    const QByteArray before = [&] {
        QFile file(f.database->path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    f.prompts.nextAnswer(PromptAnswer::No);
    f.w().menuEntry(QStringLiteral("mFileCompact"))->trigger();
    // Exactly one prompt appears, the question, with no icon and Yes/No buttons.
    QCOMPARE(f.prompts.texts(), QStringList{kQuestion});
    QCOMPARE(f.prompts.boxes().first().icon, PromptIcon::None);
    QCOMPARE(f.prompts.boxes().first().buttons, PromptButtons::YesNo);
    QFile file(f.database->path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QVERIFY(f.app->db.hasDatabase());
    QVERIFY(!QFile::exists(backupOf(f)));
}

void CompactionTest::compactsReportsAndSelectsFirstSource() {
    MainFixture f;
    fillDatabase(f);
    f.start();
    // A compacted copy left over from an earlier run is not in the way.
    {
        QFile stale(copyOf(f));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("left over");
    }
    // Selecting beta first shows that compaction moves the selection to the first source.
    f.w().URLList->setListIndex(1);
    QCOMPARE(f.ws().CurrentSiteTitle, QStringLiteral("beta"));
    QStringList shown;
    // Every text the URL box takes, progress messages included, is recorded in order.
    connect(f.w().lblActualURL, &QLineEdit::textChanged, this, [&shown](const QString& t) { shown << t; });
    const qint64 before = QFileInfo(f.database->path()).size();

    // Answers are used in order: Yes to the question, then Ok to the report.
    f.prompts.nextAnswer(PromptAnswer::Yes);
    f.prompts.nextAnswer(PromptAnswer::Ok);
    f.w().menuEntry(QStringLiteral("mFileCompact"))->trigger();

    const qint64 after = QFileInfo(f.database->path()).size();
    // The file shrinks because the pages of the deleted source are gone.
    QVERIFY2(after < before, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
    // The report separates lines with \r and gives both sizes grouped by formatByteCount in the
    // default locale.
    QCOMPARE(f.prompts.texts().value(1),
             QStringLiteral("Research Database has been compacted!\r\rThe original size was %1 bytes.\r\r"
                            "The resulting size is %2 bytes.")
                 .arg(maintenance::formatByteCount(before), maintenance::formatByteCount(after)));
    QCOMPARE(f.prompts.boxes().value(1).icon, PromptIcon::Information);
    QCOMPARE(f.prompts.boxes().value(1).title, QStringLiteral("Quellmark v1.0"));
    // The selection of the first source shows texts of its own afterwards.
    QCOMPARE(statusTexts(shown).mid(0, 3), (QStringList{QStringLiteral("** Backing up Database"),
                                                        QStringLiteral("** Compacting the Database"),
                                                        QStringLiteral("** Restoring the Database")}));
    QVERIFY(!QFile::exists(backupOf(f)));
    QVERIFY(!QFile::exists(copyOf(f)));
    // Both sources survive in the compacted file.
    QCOMPARE(titlesIn(f.database->path()), (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));
    // The first source is selected and shown; the reopened database takes edits.
    QCOMPARE(f.w().URLList->ListIndex(), 0);
    QCOMPARE(f.ws().CurrentSiteTitle, QStringLiteral("alpha"));
    QCOMPARE(f.w().lblActualURL->text(), QStringLiteral("http://a.example"));
    QCOMPARE(f.w().lstNotes->ListCount(), 1);
    // The application holds the database by its absolute path.
    QCOMPARE(f.app->db.DatabasePath(), QFileInfo(f.database->path()).absoluteFilePath());
    // Focus and SiteChanged make SavePendingEdits write the text, showing the reopened connection
    // accepts writes.
    f.w().txtSiteDesc->setFocus();
    f.ws().SiteChanged = true;
    f.w().txtSiteDesc->setTextRTF(rtfOf(QStringLiteral("Alpha changed")));
    SavePendingEdits(*f.app);
    QVERIFY(plainOf(f.stored(QStringLiteral("WebSites"), QStringLiteral("NodeKeyValue"),
                             f.app->ws.CurrentSiteKey, QStringLiteral("WebSiteInfo")))
                .contains(QStringLiteral("Alpha changed")));
}

void CompactionTest::keepsSearchResultsMode() {
    MainFixture f;
    fillDatabase(f);
    f.start();
    // Search-results mode with a hit in "beta" only.
    const QString beta = f.w().Sources.keyOf(1);
    f.database->addHit(QStringLiteral("K999999"), beta, QStringLiteral("0"));
    // Hiding Search and showing Restore put the menus as in search-results mode; the category
    // click then lists only the one source with a hit.
    f.w().menuEntry(QStringLiteral("mFileSearch"))->setVisible(false);
    f.w().menuEntry(QStringLiteral("mFileRestoreNotes"))->setVisible(true);
    optCategory_Click(*f.app, 0);
    QCOMPARE(f.w().URLList->ListCount(), 1);

    f.prompts.nextAnswer(PromptAnswer::Yes);
    f.prompts.nextAnswer(PromptAnswer::Ok);
    f.w().menuEntry(QStringLiteral("mFileCompact"))->trigger();
    // After compaction the window is still in search-results mode with beta alone listed, and the
    // hit row is kept.
    QVERIFY(f.w().searchResultsMode());
    QCOMPARE(f.w().URLList->ListCount(), 1);
    QCOMPARE(f.ws().CurrentSiteTitle, QStringLiteral("beta"));
    QCOMPARE(f.database->count(QStringLiteral("SearchNotes")), 1);
}

// Each row names the step at which the probe throws.
void CompactionTest::revertsAfterAFailureAtEachStep_data() {
    QTest::addColumn<CompactStep>("failing");
    QTest::newRow("compact") << CompactStep::Compact;
    QTest::newRow("restore") << CompactStep::Restore;
    QTest::newRow("reopen") << CompactStep::Reopen;
    QTest::newRow("remove temporaries") << CompactStep::RemoveTemporaries;
    QTest::newRow("measure size") << CompactStep::MeasureSize;
    QTest::newRow("clear status") << CompactStep::ClearStatus;
    QTest::newRow("select first source") << CompactStep::SelectFirstSource;
    QTest::newRow("report") << CompactStep::Report;
}

void CompactionTest::revertsAfterAFailureAtEachStep() {
    QFETCH(CompactStep, failing);
    MainFixture f;
    fillDatabase(f);
    f.start();
    f.w().URLList->setListIndex(1);
    const QStringList expected{QStringLiteral("alpha"), QStringLiteral("beta")};

    // At every step the database path holds a complete database with every source.
    QList<CompactStep> seen;
    // Called at each step; the titles are checked before the throw, so even the failing step finds
    // a complete database at the path.
    const CompactionProbe probe = [&](CompactStep step) {
        seen << step;
        QCOMPARE(titlesIn(f.database->path()), expected);
        if (step == failing)
            throw DbError(QStringLiteral("Injected failure."));
    };
    // Three answers: Yes to the question, Ok to the error, Ok to the revert message.
    f.prompts.nextAnswer(PromptAnswer::Yes);
    f.prompts.nextAnswer(PromptAnswer::Ok);
    f.prompts.nextAnswer(PromptAnswer::Ok);
    // Called directly rather than through the menu so that the probe can be passed in.
    CompactResearchDatabase(*f.app, probe);

    // The failing step is the last one reached: nothing runs after the throw.
    QCOMPARE(seen.last(), failing);
    QCOMPARE(f.prompts.texts(), (QStringList{kQuestion, QStringLiteral("Injected failure."), kRevert}));
    // The error box has no icon and an empty title; the revert box shows the information icon.
    QCOMPARE(f.prompts.boxes().value(1).icon, PromptIcon::None);
    QCOMPARE(f.prompts.boxes().value(1).title, QString());
    QCOMPARE(f.prompts.boxes().value(2).icon, PromptIcon::Information);
    QCOMPARE(titlesIn(f.database->path()), expected);
    QVERIFY(!QFile::exists(backupOf(f)));
    QVERIFY(!QFile::exists(copyOf(f)));
    QVERIFY(f.app->db.hasDatabase());
    QCOMPARE(f.w().lblActualURL->text(), QString());
    // The revert selects no source anew (only a failure after the selection
    // finds the first one selected), and the selected one can still be saved.
    QCOMPARE(f.w().URLList->ListIndex(), failing == CompactStep::Report ? 0 : 1);
    // The edit of beta saves, so the connection works after the revert.
    f.ws().SiteChanged = true;
    f.w().txtSiteDesc->setTextRTF(rtfOf(QStringLiteral("Beta changed")));
    SavePendingEdits(*f.app);
    QVERIFY(plainOf(f.stored(QStringLiteral("WebSites"), QStringLiteral("NodeKeyValue"),
                             f.ws().CurrentSiteKey, QStringLiteral("WebSiteInfo")))
                .contains(QStringLiteral("Beta changed")));
}

void CompactionTest::failureBeforeCompactingChangesNothing_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("message");
    // Each row names a failure arranged before compacting and a phrase the error prompt must
    // contain.
    QTest::newRow("read-only folder") << QStringLiteral("read-only") << QStringLiteral("Could not create");
    QTest::newRow("backup cannot be written") << QStringLiteral("blocked") << QStringLiteral("is in the way");
    // A link planted under the byte copy's name must not make compaction write through it.
    QTest::newRow("a link where the byte copy goes")
        << QStringLiteral("planted") << QStringLiteral("is in the way");
    QTest::newRow("database locked by another program")
        << QStringLiteral("locked") << QStringLiteral("database is locked");
}

void CompactionTest::failureBeforeCompactingChangesNothing() {
    QFETCH(QString, failure);
    QFETCH(QString, message);
    // Folder permissions do not hold back the superuser, so this case could not fail as planned.
    if (failure == QLatin1String("read-only") && ::geteuid() == 0)
        QSKIP("the superuser writes into read-only folders");
    MainFixture f;
    fillDatabase(f);
    f.start();
    const QString folder = f.database->folder();
    // The victim file lives outside the database folder, so a write through the planted link would
    // land there and change it.
    const QTemporaryDir victimDir;
    // Holds a second connection only in the locked case; it must outlive the menu trigger so the
    // lock is held throughout.
    std::optional<Database> other;
    if (failure == QLatin1String("read-only")) {
        // Read and execute for the owner but no write, so the backup cannot be created in the
        // folder.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    } else if (failure == QLatin1String("blocked")) {
        // A folder under the backup's name stops the byte copy from being written.
        QVERIFY(QDir(folder).mkdir(QStringLiteral("WebSitescompactnow.bak")));
    } else if (failure == QLatin1String("planted")) {
        QFile victim(victimDir.filePath(QStringLiteral("victim")));
        QVERIFY(victim.open(QIODevice::WriteOnly));
        victim.write("precious");
        victim.close();
        // A symbolic link under the backup's name pointing at the victim.
        QVERIFY(
            QFile::link(victim.fileName(), QDir(folder).filePath(QStringLiteral("WebSitescompactnow.bak"))));
    } else {
        // Another program is in the middle of writing the database.
        other.emplace(f.database->path());
        // BEGIN IMMEDIATE takes the write lock until COMMIT, and the update stays uncommitted
        // meanwhile.
        other->Execute(QStringLiteral("BEGIN IMMEDIATE"));
        other->Execute(
            QStringLiteral("UPDATE WebSites SET WebSiteTitle = 'gamma' WHERE WebSiteTitle = 'beta'"));
    }
    f.prompts.nextAnswer(PromptAnswer::Yes);
    f.prompts.nextAnswer(PromptAnswer::Ok);
    f.w().menuEntry(QStringLiteral("mFileCompact"))->trigger();
    // Write permission comes back whatever happened, before any check below can return early.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Only the question and the error appear; no revert message, as nothing was changed.
    QCOMPARE(f.prompts.boxes().size(), 2);
    QVERIFY2(f.prompts.texts().value(1).contains(message), qPrintable(f.prompts.texts().value(1)));
    QVERIFY(f.prompts.texts().value(1).endsWith(
        QStringLiteral("\r\rThe database has not been compacted; it is as it was.")));
    QVERIFY(f.app->db.hasDatabase());
    QVERIFY(!QFile::exists(copyOf(f)));
    if (failure == QLatin1String("planted")) {
        QFile victim(victimDir.filePath(QStringLiteral("victim")));
        QVERIFY(victim.open(QIODevice::ReadOnly));
        QCOMPARE(victim.readAll(), QByteArray("precious"));
        // The link is still there, neither replaced nor written through.
        QVERIFY(QFileInfo(QDir(folder).filePath(QStringLiteral("WebSitescompactnow.bak"))).isSymLink());
    }
    if (other) {
        // The other program's write goes through and is kept.
        other->Execute(QStringLiteral("COMMIT"));
        other.reset();
        QCOMPARE(titlesIn(f.database->path()),
                 (QStringList{QStringLiteral("alpha"), QStringLiteral("gamma")}));
    } else {
        QCOMPARE(titlesIn(f.database->path()),
                 (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));
    }
    // The lists keep working on the reopened database.
    f.w().URLList->setListIndex(0);
    QCOMPARE(f.ws().CurrentSiteTitle, QStringLiteral("alpha"));
    QCOMPARE(f.w().lstNotes->ListCount(), 1);
}

// A disk that fills up, simulated by a limit on the size of the files this
// process writes: the system's reason reaches the user, and a failed compacted
// copy leaves nothing behind, its journal included.
void CompactionTest::fullDiskIsReportedInTheSystemsWords() {
    // Works on a database file alone, with no application running.
    TempDatabase file;
    file.addSite(QStringLiteral("K500000"), QStringLiteral("0"), QStringLiteral("big"), {},
                 rtfOf(QString(400000, QLatin1Char('x'))));
    const QString database = file.path();
    const QString backup = file.filePath(QStringLiteral("WebSitescompactnow.bak"));
    const QString copy = file.filePath(QStringLiteral("WebSitescompactcopy.mdb"));
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // A 200000-byte limit, below the file that holds a 400000-character text, so neither copy can
    // be written in full.
    small.rlim_cur = 200000;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QString backupError, compactError;
    try {
        maintenance::backupDatabase(database, backup);
    } catch (const DbError& error) {
        backupError = error.description();
    }
    try {
        maintenance::compactInto(database, copy);
    } catch (const DbError& error) {
        compactError = error.description();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The backup error quotes the system's own text for EFBIG after the path.
    QCOMPARE(
        backupError,
        QStringLiteral("Could not write %1: %2").arg(backup, QString::fromLocal8Bit(std::strerror(EFBIG))));
    // Only the compaction error's presence is checked, not its wording.
    QVERIFY(!compactError.isEmpty());
    QVERIFY(!QFile::exists(copy));
    // The copy's journal must be removed as well as the copy.
    QVERIFY(!QFile::exists(copy + QStringLiteral("-journal")));
}

void CompactionTest::startUpRemovesLeftoversOfACompactionCutShort_data() {
    QTest::addColumn<QStringList>("leftovers");
    QTest::newRow("copy and its journal") << QStringList{QStringLiteral("WebSitescompactcopy.mdb"),
                                                         QStringLiteral("WebSitescompactcopy.mdb-journal")};
    QTest::newRow("byte copy, copy and journal")
        << QStringList{QStringLiteral("WebSitescompactnow.bak"), QStringLiteral("WebSitescompactcopy.mdb"),
                       QStringLiteral("WebSitescompactcopy.mdb-journal")};
}

// Each leftover is a full copy of the database; start-up removes every one, shows the real sources
// and asks nothing.
void CompactionTest::startUpRemovesLeftoversOfACompactionCutShort() {
    QFETCH(QStringList, leftovers);
    MainFixture f;
    fillDatabase(f);
    for (const QString& name : leftovers)
        QVERIFY(QFile::copy(f.database->path(), f.database->filePath(name)));
    f.start();
    QCOMPARE(rowsOf(*f.w().URLList), (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));
    for (const QString& name : leftovers)
        QVERIFY2(!QFile::exists(f.database->filePath(name)), qPrintable(name));
    QVERIFY(f.prompts.boxes().isEmpty());
}

void CompactionTest::databaseBehindASymbolicLinkStaysALink() {
    MainFixture f;
    fillDatabase(f);
    // The real database moves into a data subfolder, and a link takes its old name.
    const QString real = f.database->filePath(QStringLiteral("data/WebSites.mdb"));
    QVERIFY(QDir(f.database->folder()).mkdir(QStringLiteral("data")));
    QVERIFY(QFile::rename(f.database->path(), real));
    // The relative target resolves from the link's own folder to the real file.
    QVERIFY(QFile::link(QStringLiteral("data/WebSites.mdb"), f.database->path()));
    const qint64 before = QFileInfo(real).size();
    f.start();
    f.prompts.nextAnswer(PromptAnswer::Yes);
    f.prompts.nextAnswer(PromptAnswer::Ok);
    f.w().menuEntry(QStringLiteral("mFileCompact"))->trigger();
    QVERIFY2(f.prompts.texts().value(1).startsWith(QStringLiteral("Research Database has been compacted!")),
             qPrintable(f.prompts.texts().join(u'|')));
    QVERIFY(QFileInfo(f.database->path()).isSymLink());
    // symLinkTarget gives the absolute path, which must be the real file, so compaction rewrote
    // the target rather than the link.
    QCOMPARE(QFileInfo(f.database->path()).symLinkTarget(), real);
    QVERIFY(QFileInfo(real).size() < before);
    QCOMPARE(titlesIn(real), (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));
    // Beside the link: the link, and the lock the running program holds on the catalog.
    QCOMPARE(QDir(f.database->folder()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("WebSites.mdb"), QStringLiteral("WebSites.mdb.lock")}));
    // The data folder holds only the database: no backup or copy was left beside the real file.
    QCOMPARE(QDir(f.database->filePath(QStringLiteral("data"))).entryList(QDir::Files | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("WebSites.mdb")});
    QVERIFY(f.app->db.hasDatabase());
}

// Groups thousands by locale: the C and English locales use commas, German uses dots.
void CompactionTest::sizeReportAndGrouping() {
    QCOMPARE(maintenance::formatByteCount(999, QLocale::c()), QStringLiteral("999"));
    QCOMPARE(maintenance::formatByteCount(12288, QLocale::c()), QStringLiteral("12,288"));
    // A count past the 32-bit range, written as a long long literal, is grouped whole.
    QCOMPARE(maintenance::formatByteCount(3'221'225'472LL, QLocale(QLocale::English)),
             QStringLiteral("3,221,225,472"));
    QCOMPARE(maintenance::formatByteCount(1234567, QLocale(QLocale::German)), QStringLiteral("1.234.567"));

    MainFixture f;
    fillDatabase(f);
    f.start();
    // The size report needs only one answer, Ok.
    f.prompts.nextAnswer(PromptAnswer::Ok);
    f.w().menuEntry(QStringLiteral("mFileSize"))->trigger();
    // The size given is the file's current size in bytes, grouped in the default locale.
    QCOMPARE(f.prompts.texts(),
             QStringList{QStringLiteral("The Database file size is ") +
                         maintenance::formatByteCount(QFileInfo(f.database->path()).size()) +
                         QStringLiteral(" bytes")});
    QCOMPARE(f.prompts.boxes().first().icon, PromptIcon::Information);
}

QTEST_MAIN(CompactionTest)
#include "tst_compaction.moc"
