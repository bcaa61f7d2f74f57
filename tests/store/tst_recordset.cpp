// The engine layer: Database and the keyset Recordset over SQLite.

#include "store/Database.h"
#include "support/TempDatabase.h"

#include <QFile>
#include <QtTest>

#include <functional>

namespace {

// OpenRecordset accepts only the "Select * From" form, as misuseRaisesClearErrors shows. This
// query takes exactly one bound value for its placeholder.
const QString kByCategory = QStringLiteral("Select * From WebSites Where Category = ?");

// Rewinds with MoveFirst before walking, so it works from any position, and it leaves the set past
// its last row.
QStringList titles(Recordset& set) {
    QStringList out;
    for (set.MoveFirst(); !set.Eof(); set.MoveNext())
        out << set.Fields(QStringLiteral("WebSiteTitle"));
    return out;
}

// Runs f and returns the DbError's description, or a marker when none was raised.
QString errorOf(const std::function<void()>& f) {
    // Only DbError is caught here. Any other exception leaves the lambda and fails the test.
    try {
        f();
    } catch (const DbError& error) {
        return error.description();
    }
    return QStringLiteral("<no error>");
}

} // namespace

class TestRecordset : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test, so each test gets a new file. It holds three sources in category 1,
    // plus a decoy in category 2 stored between Alpha and Beta that the category queries must
    // skip.
    void init() {
        m_db = std::make_unique<TempDatabase>();
        m_db->addSite(QStringLiteral("K111111"), QStringLiteral("1"), QStringLiteral("Alpha"));
        m_db->addSite(QStringLiteral("K222222"), QStringLiteral("2"), QStringLiteral("Decoy"));
        // Only Beta gets a URL and an info text, so edits to Beta can be checked for leaving those
        // fields alone.
        m_db->addSite(QStringLiteral("K333333"), QStringLiteral("1"), QStringLiteral("Beta"),
                      QStringLiteral("http://beta.example/"), QStringLiteral("{\\rtf1 beta}"));
        m_db->addSite(QStringLiteral("K444444"), QStringLiteral("1"), QStringLiteral("Gamma"));
    }
    void cleanup() { m_db.reset(); }

    void walkVisitsEveryRowOnceInTableOrder() {
        Database database(m_db->path());
        Recordset set = database.OpenRecordset(kByCategory, {QStringLiteral("1")});
        // The count of three is known right after opening, before any walk.
        QCOMPARE(set.RecordCount(), 3);
        QVERIFY(!set.Eof()); // positioned on the first row
        QCOMPARE(set.Fields(QStringLiteral("NodeKeyValue")), QStringLiteral("K111111"));
        QCOMPARE(titles(set), (QStringList{"Alpha", "Beta", "Gamma"}));
        QVERIFY(set.Eof());
        // Past the end, both moving on and reading raise the same DbError instead of returning a
        // value.
        QCOMPARE(errorOf([&] { set.MoveNext(); }), QStringLiteral("No current record."));
        QCOMPARE(errorOf([&] { set.Fields(QStringLiteral("WebSiteTitle")); }),
                 QStringLiteral("No current record."));

        // Field names in any case; an empty text stays empty.
        set.MoveFirst();
        QCOMPARE(set.Fields(QStringLiteral("websitetitle")), QStringLiteral("Alpha"));
        // isEmpty and !isNull together show that a field never set reads back as an empty QString,
        // not a null one.
        QVERIFY(set.Fields(QStringLiteral("WebSiteURL")).isEmpty());
        QVERIFY(!set.Fields(QStringLiteral("WebSiteURL")).isNull());
        // The error for an unknown field names the field that was asked for.
        QVERIFY(errorOf([&] {
                    set.Fields(QStringLiteral("NoSuchField"));
                }).contains(QStringLiteral("NoSuchField")));

        Recordset none = database.OpenRecordset(kByCategory, {QStringLiteral("7")});
        QCOMPARE(none.RecordCount(), 0);
        QVERIFY(none.Eof());
        // MoveFirst on an empty set raises nothing and leaves the set at Eof.
        none.MoveFirst();
        QVERIFY(none.Eof());
    }

    void editWritesTheCurrentRowOnly() {
        Database database(m_db->path());
        Recordset set = database.OpenRecordset(kByCategory, {QStringLiteral("1")});
        // One step from Alpha lands on Beta, because the decoy in category 2 is not part of this
        // set.
        set.MoveNext(); // Beta
        set.Edit();
        // The embedded double quotes check that the value is stored exactly as given.
        set.SetField(QStringLiteral("WebSiteTitle"), QStringLiteral("Beta \"quoted\""));
        // Before Update, Fields already returns the pending value.
        QCOMPARE(set.Fields(QStringLiteral("WebSiteTitle")), QStringLiteral("Beta \"quoted\""));
        set.Update();
        QCOMPARE(set.editMode(), Recordset::EditMode::None);

        // Beta's row must keep its key, URL and info text; only the title changed.
        QCOMPARE(m_db->count(QStringLiteral("WebSites"),
                             QStringLiteral("WebSiteTitle = ? AND NodeKeyValue = ? "
                                            "AND WebSiteURL = ? AND WebSiteInfo = ?"),
                             {"Beta \"quoted\"", "K333333", "http://beta.example/", "{\\rtf1 beta}"}),
                 1);
        QCOMPARE(m_db->count(QStringLiteral("WebSites"),
                             QStringLiteral("WebSiteTitle IN ('Alpha', 'Gamma', 'Decoy')")),
                 3);

        // An edit dropped by a move, or cancelled, is not stored.
        set.MoveFirst();
        set.Edit();
        set.SetField(QStringLiteral("WebSiteTitle"), QStringLiteral("Lost"));
        // Moving while an edit is pending drops the edit without writing it.
        set.MoveNext();
        set.Edit();
        set.SetField(QStringLiteral("WebSiteTitle"), QStringLiteral("Lost too"));
        set.CancelUpdate();
        QCOMPARE(m_db->count(QStringLiteral("WebSites"), QStringLiteral("WebSiteTitle LIKE 'Lost%'")), 0);
    }

    void rowAddedThroughAnyQueryBelongsToTheTable() {
        Database database(m_db->path());
        Recordset set = database.OpenRecordset(kByCategory, {QStringLiteral("1")});
        set.MoveNext(); // on Beta
        set.AddNew();
        set.SetField(QStringLiteral("NodeKeyValue"), QStringLiteral("K555555"));
        // Category 5 does not match this set's query for category 1, yet the row still joins this
        // set as well as the table.
        set.SetField(QStringLiteral("Category"), QStringLiteral("5"));
        set.SetField(QStringLiteral("WebSiteTitle"), QStringLiteral("Elsewhere"));
        set.Update();

        // The row that was current stays current; the new row joins the set's end.
        QCOMPARE(set.Fields(QStringLiteral("WebSiteTitle")), QStringLiteral("Beta"));
        // The 3 rows from the query plus the added one give 4.
        QCOMPARE(set.RecordCount(), 4);
        QCOMPARE(titles(set), (QStringList{"Alpha", "Beta", "Gamma", "Elsewhere"}));

        // Stored in the table, fields not set hold the empty text (never NULL).
        QCOMPARE(m_db->count(QStringLiteral("WebSites"),
                             QStringLiteral("NodeKeyValue = 'K555555' AND Category = '5' AND WebSiteURL = '' "
                                            "AND WebSiteInfo = ''")),
                 1);
        // A new query finds the row under its own category.
        Recordset five = database.OpenRecordset(kByCategory, {QStringLiteral("5")});
        QCOMPARE(titles(five), QStringList{"Elsewhere"});

        // Adding to an empty set leaves it past its end.
        Recordset empty = database.OpenRecordset(kByCategory, {QStringLiteral("8")});
        // On a pending new row, every field reads as empty text until it is set.
        empty.AddNew();
        QVERIFY(empty.Fields(QStringLiteral("WebSiteTitle")).isEmpty());
        empty.SetField(QStringLiteral("NodeKeyValue"), QStringLiteral("K666666"));
        empty.Update();
        // The set stays at Eof after the add, even though it now counts one row.
        QVERIFY(empty.Eof());
        QCOMPARE(empty.RecordCount(), 1);
    }

    void deleteRemovesTheCurrentRowAtOnce() {
        Database database(m_db->path());
        Recordset set = database.OpenRecordset(kByCategory, {QStringLiteral("1")});
        set.MoveNext(); // Beta
        // Delete writes at once; no Update is needed.
        set.Delete();
        QCOMPARE(m_db->count(QStringLiteral("WebSites"), QStringLiteral("NodeKeyValue = 'K333333'")), 0);
        QCOMPARE(set.RecordCount(), 2);
        // The cursor stays on the deleted row's place rather than jumping ahead. Reading, editing
        // or deleting that row again raises "Record is deleted."
        QVERIFY(!set.Eof());
        QCOMPARE(errorOf([&] { set.Fields(QStringLiteral("WebSiteTitle")); }),
                 QStringLiteral("Record is deleted."));
        QCOMPARE(errorOf([&] { set.Edit(); }), QStringLiteral("Record is deleted."));
        QCOMPARE(errorOf([&] { set.Delete(); }), QStringLiteral("Record is deleted."));
        // From the deleted place, MoveNext reaches the row after it.
        set.MoveNext();
        QCOMPARE(set.Fields(QStringLiteral("WebSiteTitle")), QStringLiteral("Gamma"));
        QCOMPARE(titles(set), (QStringList{"Alpha", "Gamma"}));

        // Emptying a table the way the search clears its hits: delete, move on, until the end.
        Recordset all = database.OpenRecordset(QStringLiteral("Select * From WebSites"));
        // Each pass deletes the current row, then moves on from its place, so this loop reaches
        // every row and leaves WebSites with 0 rows.
        for (all.MoveFirst(); !all.Eof(); all.MoveNext())
            all.Delete();
        QCOMPARE(all.RecordCount(), 0);
        QCOMPARE(m_db->count(QStringLiteral("WebSites")), 0);
    }

    void rowDeletedThroughAnotherSetReportsDeleted() {
        Database database(m_db->path());
        Recordset first = database.OpenRecordset(kByCategory, {QStringLiteral("1")});
        Recordset second = database.OpenRecordset(kByCategory, {QStringLiteral("1")});
        // second is also on Alpha, its first row, and deletes it. first, still on that row, must
        // see the deletion when it reads.
        second.Delete();
        QCOMPARE(errorOf([&] { first.Fields(QStringLiteral("WebSiteTitle")); }),
                 QStringLiteral("Record is deleted."));
        QCOMPARE(errorOf([&] { first.Edit(); }), QStringLiteral("Record is deleted."));
    }

    void duplicateKeyIsRefusedAndTheChangeStaysPending() {
        Database database(m_db->path());
        Recordset set = database.OpenRecordset(kByCategory, {QStringLiteral("1")});
        set.AddNew();
        // K222222 is the decoy's key. It is not in this set, but uniqueness holds over the whole
        // table.
        set.SetField(QStringLiteral("NodeKeyValue"), QStringLiteral("K222222"));
        const QString refused = errorOf([&] { set.Update(); });
        QVERIFY2(refused.contains(QStringLiteral("UNIQUE constraint failed: WebSites.NodeKeyValue")),
                 qPrintable(refused));
        // After the refusal, the new row is still pending as AddNew, so the key can be changed and
        // Update tried again.
        QCOMPARE(set.editMode(), Recordset::EditMode::AddNew);
        QCOMPARE(set.RecordCount(), 3);
        set.SetField(QStringLiteral("NodeKeyValue"), QStringLiteral("K777777"));
        set.Update();
        QCOMPARE(set.RecordCount(), 4);

        // Changing an existing row's key to one already present is refused too.
        set.MoveFirst();
        set.Edit();
        set.SetField(QStringLiteral("NodeKeyValue"), QStringLiteral("K444444"));
        QVERIFY(errorOf([&] { set.Update(); }).contains(QStringLiteral("UNIQUE")));
        set.CancelUpdate();
        QCOMPARE(set.Fields(QStringLiteral("NodeKeyValue")), QStringLiteral("K111111"));
        // The four sites from init, the categories record the temporary database holds, and
        // K777777 make six rows. The refused edit changed nothing.
        QCOMPARE(m_db->count(QStringLiteral("WebSites")), 6);
    }

    void misuseRaisesClearErrors() {
        Database database(m_db->path());
        Recordset set = database.OpenRecordset(kByCategory, {QStringLiteral("1")});
        // Update and CancelUpdate both require a pending AddNew or Edit.
        QCOMPARE(errorOf([&] { set.Update(); }),
                 QStringLiteral("No row is open for change: call AddNew or Edit first."));
        QCOMPARE(errorOf([&] { set.CancelUpdate(); }),
                 QStringLiteral("No row is open for change: call AddNew or Edit first."));
        QVERIFY(errorOf([&] {
                    set.SetField(QStringLiteral("WebSiteTitle"), QStringLiteral("x"));
                }).contains(QStringLiteral("AddNew or Edit")));
        set.AddNew();
        // Delete is refused while a new row is pending.
        QVERIFY(errorOf([&] { set.Delete(); }).contains(QStringLiteral("Update or CancelUpdate first")));
        QVERIFY(errorOf([&] {
                    set.SetField(QStringLiteral("Nope"), QStringLiteral("x"));
                }).contains(QStringLiteral("Nope")));
        set.CancelUpdate();

        // Anything but the "Select * From" form is refused, with a message naming the required
        // form.
        QVERIFY(errorOf([&] {
                    database.OpenRecordset(QStringLiteral("Select Count(*) From WebSites"));
                }).contains(QStringLiteral("Select * From")));
        // The engine's own message is passed through unchanged.
        QCOMPARE(errorOf([&] { database.OpenRecordset(QStringLiteral("Select * From Nowhere")); }),
                 QStringLiteral("no such table: Nowhere"));
        // kByCategory has one placeholder, so opening it with no values is refused.
        QVERIFY(
            errorOf([&] { database.OpenRecordset(kByCategory); }).contains(QStringLiteral("takes 1 values")));

        // Closing the database closes every set over it.
        database.Close();
        // After Close, every use of an existing set raises the same message, and so does every new
        // OpenRecordset.
        for (const auto& use : std::initializer_list<std::function<void()>>{
                 [&] { set.Fields(QStringLiteral("WebSiteTitle")); }, [&] { set.MoveNext(); },
                 [&] { set.Edit(); }, [&] { set.AddNew(); }, [&] { set.Delete(); },
                 [&] { database.OpenRecordset(QStringLiteral("Select * From WebSites")); }})
            QCOMPARE(errorOf(use), QStringLiteral("The database has been closed."));
    }

    void openRefusesWhatIsNotADatabase() {
        const QString garbage = m_db->filePath(QStringLiteral("garbage.mdb"));
        QFile file(garbage);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 4096 copies of one byte make a file with no SQLite header.
        file.write(QByteArray(4096, '\x5a'));
        file.close();
        // Both messages are the engine's own. The default open mode does not create a missing
        // file.
        QCOMPARE(errorOf([&] { Database database(garbage); }), QStringLiteral("file is not a database"));
        QCOMPARE(errorOf([&] { Database database(m_db->filePath(QStringLiteral("absent.mdb"))); }),
                 QStringLiteral("unable to open database file"));
        QVERIFY(errorOf([&] {
                    // CreateNew refuses a path that already exists.
                    Database database(m_db->path(), Database::OpenMode::CreateNew);
                }).contains(QStringLiteral("already exists")));
    }

    void compactDatabaseWritesAUsableCopy() {
        // Growing one text to 200000 characters and then emptying it leaves free pages in the
        // file, so the compacted copy must come out smaller.
        m_db->execute(QStringLiteral("UPDATE WebSites SET WebSiteInfo = ? WHERE NodeKeyValue = 'K222222'"),
                      {QString(200000, QLatin1Char('x'))});
        m_db->execute(QStringLiteral("UPDATE WebSites SET WebSiteInfo = '' WHERE NodeKeyValue = 'K222222'"));
        const QString copy = m_db->filePath(QStringLiteral("copy.mdb"));
        Database::CompactDatabase(m_db->path(), copy);
        QVERIFY(QFileInfo(copy).size() < QFileInfo(m_db->path()).size());
        Database compacted(copy);
        Recordset set = compacted.OpenRecordset(kByCategory, {QStringLiteral("1")});
        // The copy holds the same rows in the same order.
        QCOMPARE(titles(set), (QStringList{"Alpha", "Beta", "Gamma"}));
        QVERIFY(errorOf([&] {
                    // Compacting onto a path that already exists is refused.
                    Database::CompactDatabase(m_db->path(), copy);
                }).contains(QStringLiteral("exists")));
    }

private:
    // Made in init and released in cleanup.
    std::unique_ptr<TempDatabase> m_db;
};

QTEST_GUILESS_MAIN(TestRecordset)
#include "tst_recordset.moc"
