// The list pair: the order people expect, the same list however it is filled,
// and one run of the selection handler per selection.

#include "window/ListBox.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
// Each row as "title key"; the key tells equal titles apart.
QStringList shown(const ListPair& pair) {
    QStringList rows;
    for (int row = 0; row < pair.visible->ListCount(); ++row)
        rows << pair.visible->List(row) + u' ' + pair.keyOf(row);
    return rows;
}

// The titles in table order, keyed K0, K1 ...
QList<ListEntry> entriesOf(const QStringList& titles) {
    QList<ListEntry> entries;
    for (int i = 0; i < titles.size(); ++i)
        entries.append({titles.at(i), QStringLiteral("K%1").arg(i)});
    return entries;
}
} // namespace

class ListBoxTest : public QObject {
    Q_OBJECT
private slots:
    void orderIsAlphabeticalForPeople_data();
    void orderIsAlphabeticalForPeople();
    void insertionIntoAFilledListFindsItsPlace();
    void selectionHandlerRunsOncePerSelection();
};

void ListBoxTest::orderIsAlphabeticalForPeople_data() {
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("letter case ignored")
        << QStringList{u"beta"_qs, u"Alpha"_qs, u"GAMMA"_qs, u"delta"_qs}
        << QStringList{u"Alpha K1"_qs, u"beta K0"_qs, u"delta K3"_qs, u"GAMMA K2"_qs};
    QTest::newRow("case variants keep table order")
        << QStringList{u"same"_qs, u"Same"_qs, u"Other"_qs, u"SAME"_qs}
        << QStringList{u"Other K2"_qs, u"same K0"_qs, u"Same K1"_qs, u"SAME K3"_qs};
    QTest::newRow("accented among their letter")
        << QStringList{u"zebra"_qs,  u"Éclair"_qs, u"egg"_qs, u"Eagle"_qs,
                       u"eclair"_qs, u"Ötzi"_qs,   u"Oslo"_qs}
        << QStringList{u"Eagle K3"_qs, u"eclair K4"_qs, u"Éclair K1"_qs, u"egg K2"_qs,
                       u"Oslo K6"_qs,  u"Ötzi K5"_qs,   u"zebra K0"_qs};
    QTest::newRow("digits and punctuation first")
        << QStringList{u"alpha"_qs, u"2nd edition"_qs, u"(draft)"_qs, u"Zulu"_qs, u"10 tips"_qs}
        << QStringList{u"(draft) K2"_qs, u"10 tips K4"_qs, u"2nd edition K1"_qs, u"alpha K0"_qs,
                       u"Zulu K3"_qs};
    QTest::newRow("equal titles with their keys")
        << QStringList{u"News"_qs, u"Archive"_qs, u"News"_qs, u"news"_qs, u"News"_qs}
        << QStringList{u"Archive K1"_qs, u"News K0"_qs, u"News K2"_qs, u"news K3"_qs, u"News K4"_qs};
    QTest::newRow("empty title first")
        << QStringList{u"b"_qs, QString(), u"a"_qs} << QStringList{u" K1"_qs, u"a K2"_qs, u"b K0"_qs};
}

// A bulk fill (one sort) and single insertions (one search each) give the
// same rows, keys and order.
void ListBoxTest::orderIsAlphabeticalForPeople() {
    QFETCH(QStringList, titles);
    QFETCH(QStringList, expected);
    ListBox bulkList;
    ListPair bulk{&bulkList, {}};
    bulk.fill(entriesOf(titles));
    QCOMPARE(shown(bulk), expected);

    ListBox singleList;
    ListPair single{&singleList, {}};
    for (const ListEntry& entry : entriesOf(titles))
        single.add(entry.title, entry.key);
    QCOMPARE(shown(single), expected);
}

void ListBoxTest::insertionIntoAFilledListFindsItsPlace() {
    ListBox list;
    ListPair pair{&list, {}};
    pair.fill(entriesOf({u"Delta"_qs, u"alpha"_qs, u"Charlie"_qs, u"alpha"_qs}));
    QCOMPARE(pair.add(u"bravo"_qs, u"B"_qs), 2);
    QCOMPARE(pair.add(u"Alpha"_qs, u"A"_qs), 2); // after the equal titles already there
    QCOMPARE(pair.add(u"echo"_qs, u"E"_qs), 6);
    QCOMPARE(shown(pair), (QStringList{u"alpha K1"_qs, u"alpha K3"_qs, u"Alpha A"_qs, u"bravo B"_qs,
                                       u"Charlie K2"_qs, u"Delta K0"_qs, u"echo E"_qs}));

    // A new fill replaces both lists: keys of the old fill are gone.
    pair.fill(entriesOf({u"one"_qs}));
    QCOMPARE(shown(pair), QStringList{u"one K0"_qs});
    QCOMPARE(pair.keys, QStringList{u"K0"_qs});
}

void ListBoxTest::selectionHandlerRunsOncePerSelection() {
    ListBox list;
    ListPair pair{&list, {}};
    list.resize(200, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QSignalSpy clicks(&list, &ListBox::Click);

    pair.fill(entriesOf({u"c"_qs, u"a"_qs, u"b"_qs}));
    QCOMPARE(list.ListIndex(), -1); // filling selects nothing
    QCOMPARE(clicks.count(), 0);

    list.setListIndex(1);
    QCOMPARE(clicks.count(), 1);
    list.setListIndex(1); // already selected
    QCOMPARE(clicks.count(), 1);

    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Down);
    QCOMPARE(list.ListIndex(), 2);
    QCOMPARE(clicks.count(), 2);

    const QRect first = list.visualItemRect(list.item(0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, first.center());
    QCOMPARE(list.ListIndex(), 0);
    QCOMPARE(clicks.count(), 3);

    pair.add(u"0"_qs, u"K9"_qs); // lands above the selection without selecting anything new
    QCOMPARE(clicks.count(), 3);
}

QTEST_MAIN(ListBoxTest)
#include "tst_listbox.moc"
