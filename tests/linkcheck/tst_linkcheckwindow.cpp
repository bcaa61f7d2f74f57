// The link check window over the main window: results as they come in, the filters by outcome
// and category, the summary and progress of a run, results held while the catalog is locked, a
// moved source's new address written to its own row with the old one kept, a dead source's
// archived copy and the source selected in the main window, and closing the window cancelling
// its checks.

#include "support/ExclusiveLock.h"
#include "support/LocalHttpServer.h"
#include "support/MainFixture.h"

#include "app/Application.h"
#include "editor/RichTextBox.h"
#include "linkcheck/LinkCheck.h"
#include "linkcheck/frmLinkCheck.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest>

#include <optional>

namespace {
frmLinkCheck* openWindow(MainFixture& f) {
    RunMenuEntry(*f.app, QStringLiteral("mToolsCheckLinks"));
    return qobject_cast<frmLinkCheck*>(linkcheck::LinkCheckWindow(*f.app));
}

// The titles the window shows under a filter, in every category or one ("0" to "8").
QStringList shownTitles(frmLinkCheck& window, frmLinkCheck::Filter filter, const QString& category = {}) {
    window.cboFilter->setCurrentIndex(window.cboFilter->findData(filter));
    window.cboCategoryFilter->setCurrentIndex(window.cboCategoryFilter->findData(category));
    QStringList titles;
    for (int i = 0; i < window.lstResults->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = window.lstResults->topLevelItem(i);
        if (!item->isHidden())
            titles << item->text(frmLinkCheck::TitleColumn);
    }
    titles.sort();
    return titles;
}

void select(frmLinkCheck& window, const QString& key) {
    QTreeWidgetItem* item = window.itemOf(key);
    QVERIFY(item);
    window.lstResults->clearSelection();
    window.lstResults->setCurrentItem(item);
    item->setSelected(true);
}

// Asked of a server twice, after a pause this short.
linkcheck::Options quick() {
    linkcheck::Options options;
    options.timeoutMs = 2000;
    options.retryPauseMs = 50;
    return options;
}

// Results stored before the window opens, checked just now at the source's present address.
void storeChecked(MainFixture& f, const QString& key, const QString& url, linkcheck::Outcome outcome) {
    linkcheck::Result result;
    result.key = key;
    result.url = url;
    result.checkedAt = QDateTime::currentDateTimeUtc();
    result.outcome = outcome;
    result.status = outcome == linkcheck::Outcome::Dead ? 404 : 200;
    Database file(f.database->path());
    linkcheck::Store(file, {result});
}
} // namespace

class LinkCheckWindowTest : public QObject {
    Q_OBJECT
private slots:
    void checksShowsFiltersAndKeeps();
    void finalAddressIsWhereTheChainEnds();
    void summaryCountsThisRunOnly();
    void progressTellsTheTimeLeft_data();
    void progressTellsTheTimeLeft();
    void lockedCatalogKeepsResultsUntilFree();
    void sourcesTheTimeLimitLeftKeepTheirResult();
    void newAddressGoesToItsOwnRowAfterPendingEdits();
    void allNewAddressesAfterAsking();
    void deadSourceIsArchivedAndSelectedInTheMainWindow();
    void closingCancelsTheChecks();
};

// A permanent redirect, then a temporary one: the final address is where the chain ends, as the
// command line prints it, and the new address offered is where the permanent one led.
void LinkCheckWindowTest::finalAddressIsWhereTheChainEnds() {
    LocalHttpServer server;
    MainFixture f;
    f.createDatabase();
    const QString mixed =
        f.addSource(QStringLiteral("0"), QStringLiteral("Mixed"), server.url(QStringLiteral("/mixed-a")));
    f.start();
    frmLinkCheck* window = openWindow(f);
    QVERIFY(window);
    window->options = quick();
    window->startCheck();
    QTRY_VERIFY(!window->isChecking());
    QTreeWidgetItem* item = window->itemOf(mixed);
    QVERIFY(item);
    QCOMPARE(item->text(frmLinkCheck::FinalColumn), server.url(QStringLiteral("/mixed-c")));
    QVERIFY2(item->text(frmLinkCheck::MessageColumn).contains(server.url(QStringLiteral("/mixed-b"))),
             qPrintable(item->text(frmLinkCheck::MessageColumn)));
    window->close();
}

void LinkCheckWindowTest::checksShowsFiltersAndKeeps() {
    LocalHttpServer server;
    MainFixture f;
    f.createDatabase();
    const QString ok =
        f.addSource(QStringLiteral("0"), QStringLiteral("Fine"), server.url(QStringLiteral("/ok")));
    const QString moved =
        f.addSource(QStringLiteral("0"), QStringLiteral("Moved"), server.url(QStringLiteral("/moved301")));
    const QString gone =
        f.addSource(QStringLiteral("3"), QStringLiteral("Gone"), server.url(QStringLiteral("/missing")));
    f.addSource(QStringLiteral("3"), QStringLiteral("Local"), QStringLiteral("file:///tmp/page.html"));
    f.addSource(QStringLiteral("3"), QStringLiteral("Busy"), server.url(QStringLiteral("/error")));
    f.addSource(QStringLiteral("0"), QStringLiteral("Looping"), server.url(QStringLiteral("/loop-a")));
    f.start();
    frmLinkCheck* window = openWindow(f);
    QVERIFY(window);
    QVERIFY(window->isVisible());
    // The menu entry shows the one window again rather than a second one.
    QCOMPARE(qobject_cast<frmLinkCheck*>(openWindow(f)), window);
    QCOMPARE(window->lstResults->topLevelItemCount(), 0);

    window->options = quick();
    window->startCheck();
    QVERIFY(window->isChecking());
    QVERIFY(!window->cmdStart->isEnabled());
    QVERIFY(window->cmdCancel->isEnabled());
    QTRY_VERIFY(!window->isChecking());
    QCOMPARE(window->prgCheck->value(), 6);
    QCOMPARE(window->prgCheck->maximum(), 6);
    QCOMPARE(window->lstResults->topLevelItemCount(), 6);

    QCOMPARE(shownTitles(*window, frmLinkCheck::ShowDead), QStringList({"Gone"}));
    QCOMPARE(shownTitles(*window, frmLinkCheck::ShowMoved), QStringList({"Moved"}));
    QCOMPARE(shownTitles(*window, frmLinkCheck::ShowUncertain), QStringList({"Busy"}));
    QCOMPARE(shownTitles(*window, frmLinkCheck::ShowBadRedirect), QStringList({"Looping"}));
    QCOMPARE(shownTitles(*window, frmLinkCheck::ShowAlive), QStringList({"Fine"}));
    QCOMPARE(shownTitles(*window, frmLinkCheck::ShowNotChecked), QStringList({"Local"}));
    QCOMPARE(shownTitles(*window, frmLinkCheck::ShowAll),
             QStringList({"Busy", "Fine", "Gone", "Local", "Looping", "Moved"}));
    // The category filter, by the main window's names, alone and with an outcome.
    QCOMPARE(window->cboCategoryFilter->itemText(window->cboCategoryFilter->findData(QStringLiteral("3"))),
             f.w().optCategory[3]->text());
    QCOMPARE(shownTitles(*window, frmLinkCheck::ShowAll, QStringLiteral("3")),
             QStringList({"Busy", "Gone", "Local"}));
    QCOMPARE(shownTitles(*window, frmLinkCheck::ShowDead, QStringLiteral("0")), QStringList());
    QCOMPARE(shownTitles(*window, frmLinkCheck::ShowMoved, QStringLiteral("0")), QStringList({"Moved"}));
    QCOMPARE(shownTitles(*window, frmLinkCheck::ShowAll, QStringLiteral("8")), QStringList());
    shownTitles(*window, frmLinkCheck::ShowAll);
    QCOMPARE(window->itemOf(moved)->text(frmLinkCheck::FinalColumn), server.url(QStringLiteral("/ok")));
    QCOMPARE(window->itemOf(gone)->text(frmLinkCheck::StatusColumn), QStringLiteral("404"));
    // The main window's list (category 0) marks what the run found wrong.
    auto tipOf = [&f](const QString& key) {
        return f.w().URLList->item(f.w().Sources.rowOf(key))->toolTip();
    };
    QVERIFY(tipOf(moved).startsWith(QStringLiteral("Moved when checked on")));
    QCOMPARE(tipOf(ok), QString());

    // Kept in the database; a new window shows the stored state.
    QCOMPARE(f.stored(QStringLiteral("LinkChecks"), QStringLiteral("NodeKeyValue"), gone,
                      QStringLiteral("Status")),
             QStringLiteral("404"));
    QCOMPARE(
        f.stored(QStringLiteral("LinkChecks"), QStringLiteral("NodeKeyValue"), ok, QStringLiteral("Outcome")),
        QStringLiteral("alive"));
    window->close();
    QTRY_VERIFY(!linkcheck::LinkCheckWindow(*f.app));
    window = openWindow(f);
    QVERIFY(window);
    QCOMPARE(window->lstResults->topLevelItemCount(), 6);
    QCOMPARE(window->itemOf(moved)->text(frmLinkCheck::OutcomeColumn), QStringLiteral("moved"));
    // Stored results are filtered by their source's category too.
    QCOMPARE(shownTitles(*window, frmLinkCheck::ShowDead, QStringLiteral("3")), QStringList({"Gone"}));

    // Skipping those checked within a day: nothing to ask the server.
    const int asked = int(server.requests.size());
    window->spnOlderThan->setValue(1);
    window->startCheck();
    QTRY_VERIFY(!window->isChecking());
    QCOMPARE(int(server.requests.size()), asked);
    window->close();
}

// A run that skips the sources checked lately tells what it found itself, not what the list
// shows from earlier runs.
void LinkCheckWindowTest::summaryCountsThisRunOnly() {
    LocalHttpServer server;
    MainFixture f;
    f.createDatabase();
    const QString missing = server.url(QStringLiteral("/missing"));
    for (int i = 0; i < 3; ++i) {
        const QString key = f.addSource(QStringLiteral("0"), QStringLiteral("Old dead %1").arg(i), missing);
        storeChecked(f, key, missing, linkcheck::Outcome::Dead);
    }
    f.addSource(QStringLiteral("0"), QStringLiteral("New dead"), missing);
    f.addSource(QStringLiteral("1"), QStringLiteral("New fine"), server.url(QStringLiteral("/ok")));
    f.addSource(QStringLiteral("1"), QStringLiteral("New moved"), server.url(QStringLiteral("/moved301")));
    f.start();
    frmLinkCheck* window = openWindow(f);
    QCOMPARE(window->lstResults->topLevelItemCount(), 3);
    window->options = quick();
    window->spnOlderThan->setValue(1);
    window->startCheck();
    QTRY_VERIFY(!window->isChecking());
    QCOMPARE(window->lstResults->topLevelItemCount(), 6);
    QCOMPARE(window->lblStatus->text(),
             QStringLiteral("Checked 3 source(s): 1 dead, 1 moved, 0 uncertain, 0 bad redirect(s)."));
    window->close();
}

void LinkCheckWindowTest::progressTellsTheTimeLeft_data() {
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing yet") << 0 << 1000 << qint64(5000) << "0 of 1,000 checked";
    QTest::newRow("too soon to tell") << 10 << 1000 << qint64(900) << "10 of 1,000 checked";
    QTest::newRow("minutes, rounded up")
        << 123 << 1000 << qint64(30000) << "123 of 1,000 checked, about 4 min left";
    QTest::newRow("under a minute") << 900 << 1000 << qint64(60000)
                                    << "900 of 1,000 checked, less than a minute left";
    QTest::newRow("hours") << 1000 << 100000 << qint64(60000)
                           << "1,000 of 100,000 checked, about 1 h 39 min left";
    QTest::newRow("whole hours") << 1 << 3 << qint64(3600000) << "1 of 3 checked, about 2 h left";
    QTest::newRow("done") << 1000 << 1000 << qint64(60000) << "1,000 of 1,000 checked";
}

void LinkCheckWindowTest::progressTellsTheTimeLeft() {
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(qint64, elapsedMs);
    QFETCH(QString, text);
    QCOMPARE(
        frmLinkCheck::progressText(done, total, elapsedMs, QLocale(QLocale::English, QLocale::UnitedStates)),
        text);
}

// Another program holds the catalog locked: the results stay in the window, the user hears of it
// once, and they are written once the catalog is free. Still locked at closing, the user is asked.
void LinkCheckWindowTest::lockedCatalogKeepsResultsUntilFree() {
    LocalHttpServer server;
    MainFixture f;
    f.createDatabase();
    const QString gone =
        f.addSource(QStringLiteral("0"), QStringLiteral("Gone"), server.url(QStringLiteral("/missing")));
    const QString fine =
        f.addSource(QStringLiteral("0"), QStringLiteral("Fine"), server.url(QStringLiteral("/ok")));
    f.start();
    frmLinkCheck* window = openWindow(f);
    window->options = quick();
    auto outcomeOf = [&f](const QString& key) {
        try {
            return f.stored(QStringLiteral("LinkChecks"), QStringLiteral("NodeKeyValue"), key,
                            QStringLiteral("Outcome"));
        } catch (const DbError& error) {
            return error.description(); // no table yet, or locked
        }
    };

    std::optional<ExclusiveLock> lock;
    window->startCheck();
    lock.emplace(f.database->path());
    f.prompts.nextAnswer(PromptAnswer::Ok);
    QTRY_VERIFY(!window->isChecking());
    QVERIFY(window->lblStatus->text().contains(QStringLiteral("2 result(s) not yet written")));
    // Tried again every second, and told of once.
    QTest::qWait(1500);
    QCOMPARE(f.prompts.boxes().size(), 1);
    QVERIFY(f.prompts.texts().first().contains(QStringLiteral("cannot be written to the catalog for now")));

    lock.reset();
    QTRY_COMPARE(outcomeOf(gone), QStringLiteral("dead"));
    QCOMPARE(outcomeOf(fine), QStringLiteral("alive"));
    // The main window's list shows the new mark.
    const QListWidgetItem* row = f.w().URLList->item(f.w().Sources.rowOf(gone));
    QVERIFY(row->toolTip().startsWith(QStringLiteral("Dead")));

    // Locked again for a second run, and still at closing: told once more, and asked there.
    f.database->execute(QStringLiteral("DELETE FROM LinkChecks"));
    window->startCheck();
    lock.emplace(f.database->path());
    f.prompts.nextAnswer(PromptAnswer::Ok);
    QTRY_VERIFY(!window->isChecking());
    f.prompts.nextAnswer(PromptAnswer::Yes); // tried again, still locked
    f.prompts.nextAnswer(PromptAnswer::No);
    window->close();
    QTRY_VERIFY(!linkcheck::LinkCheckWindow(*f.app));
    const QStringList texts = f.prompts.texts();
    QCOMPARE(texts.size(), 4);
    QVERIFY(texts.at(1).contains(QStringLiteral("cannot be written to the catalog for now")));
    QVERIFY(texts.at(2).contains(QStringLiteral("2 result(s) of the link check are still not written")));
    QCOMPARE(texts.at(3), texts.at(2));
    lock.reset();
    QCOMPARE(outcomeOf(gone), QStringLiteral("<no row>"));
}

// A source the run's time limit left unfinished was not learned about: what an earlier check
// found stays, in the list and in the catalog.
void LinkCheckWindowTest::sourcesTheTimeLimitLeftKeepTheirResult() {
    LocalHttpServer server;
    MainFixture f;
    f.createDatabase();
    const QString silentUrl = server.url(QStringLiteral("/silent"));
    const QString silent = f.addSource(QStringLiteral("0"), QStringLiteral("Silent"), silentUrl);
    storeChecked(f, silent, silentUrl, linkcheck::Outcome::Dead);
    f.addSource(QStringLiteral("0"), QStringLiteral("Fine"), server.url(QStringLiteral("/ok")));
    f.start();
    frmLinkCheck* window = openWindow(f);
    window->options = quick();
    window->options.timeoutMs = 60000;
    window->options.runLimitMs = 500;
    window->startCheck();
    QTRY_VERIFY(!window->isChecking());
    QCOMPARE(window->lblStatus->text(),
             QStringLiteral("Checked 1 of 2 source(s): 0 dead, 0 moved, 0 uncertain, 0 "
                            "bad redirect(s). 1 not reached within the time allowed."));
    QCOMPARE(window->itemOf(silent)->text(frmLinkCheck::OutcomeColumn), QStringLiteral("dead"));
    QCOMPARE(f.stored(QStringLiteral("LinkChecks"), QStringLiteral("NodeKeyValue"), silent,
                      QStringLiteral("Status")),
             QStringLiteral("404"));
    window->close();
}

void LinkCheckWindowTest::newAddressGoesToItsOwnRowAfterPendingEdits() {
    LocalHttpServer server;
    MainFixture f;
    f.createDatabase();
    const QString first =
        f.addSource(QStringLiteral("0"), QStringLiteral("A first"), server.url(QStringLiteral("/temp302")));
    const QString moved =
        f.addSource(QStringLiteral("0"), QStringLiteral("B moved"), server.url(QStringLiteral("/moved308")));
    f.start();
    QCOMPARE(f.ws().CurrentSiteKey, first);
    // The moved source is shown in the main window with unsaved text in the editor.
    f.w().URLList->setListIndex(f.w().Sources.rowOf(moved));
    QCOMPARE(f.ws().CurrentSiteKey, moved);
    f.typeInEditor(QStringLiteral("typed before"));
    QVERIFY(f.ws().SiteChanged);

    frmLinkCheck* window = openWindow(f);
    window->startCheck();
    QTRY_VERIFY(!window->isChecking());
    QVERIFY(f.ws().SiteChanged);

    QVERIFY(!f.w().URLList->item(f.w().Sources.rowOf(moved))->icon().isNull());
    select(*window, moved);
    QVERIFY(window->cmdUseNew->isEnabled());
    QTest::mouseClick(window->cmdUseNew, Qt::LeftButton);
    const QString newUrl = server.url(QStringLiteral("/ok"));
    QCOMPARE(f.stored(QStringLiteral("WebSites"), QStringLiteral("NodeKeyValue"), moved,
                      QStringLiteral("WebSiteURL")),
             newUrl);
    QCOMPARE(f.stored(QStringLiteral("WebSites"), QStringLiteral("NodeKeyValue"), first,
                      QStringLiteral("WebSiteURL")),
             server.url(QStringLiteral("/temp302")));
    // The old address is kept as the last paragraph of the research information, after what was
    // typed, and the editor shows the text as stored.
    const QString info = plainOf(f.stored(QStringLiteral("WebSites"), QStringLiteral("NodeKeyValue"), moved,
                                          QStringLiteral("WebSiteInfo")));
    const QString kept =
        QStringLiteral("Address until %1: %2")
            .arg(QDate::currentDate().toString(Qt::ISODate), server.url(QStringLiteral("/moved308")));
    QVERIFY2(info.contains(QStringLiteral("typed before")), qPrintable(info));
    QCOMPARE(info.split(u'\n').last(), kept);
    QCOMPARE(f.w().txtSiteDesc->Text(), info);
    QVERIFY(plainOf(f.stored(QStringLiteral("WebSites"), QStringLiteral("NodeKeyValue"), first,
                             QStringLiteral("WebSiteInfo")))
                .isEmpty());
    QVERIFY(!f.ws().SiteChanged);
    QCOMPARE(f.ws().CurrentURL, newUrl);
    QCOMPARE(f.w().lblActualURL->text(), newUrl);
    // The old result is forgotten; the row now reads as updated and is no longer offered.
    QCOMPARE(f.stored(QStringLiteral("LinkChecks"), QStringLiteral("NodeKeyValue"), moved,
                      QStringLiteral("Outcome")),
             QStringLiteral("<no row>"));
    QCOMPARE(window->itemOf(moved)->text(frmLinkCheck::OutcomeColumn), QStringLiteral("updated"));
    QVERIFY(!window->cmdUseNew->isEnabled());
    // Its mark in the main window's list goes with the result.
    QVERIFY(f.w().URLList->item(f.w().Sources.rowOf(moved))->icon().isNull());
    window->close();
}

// The question lists what will change; only the moved sources the filters show change.
void LinkCheckWindowTest::allNewAddressesAfterAsking() {
    LocalHttpServer server;
    MainFixture f;
    f.createDatabase();
    const QString one =
        f.addSource(QStringLiteral("0"), QStringLiteral("One"), server.url(QStringLiteral("/moved301")));
    const QString two =
        f.addSource(QStringLiteral("5"), QStringLiteral("Two"), server.url(QStringLiteral("/chain")));
    const QString temp =
        f.addSource(QStringLiteral("5"), QStringLiteral("Temp"), server.url(QStringLiteral("/temp302")));
    QStringList more;
    for (int i = 0; i < 15; ++i)
        more << f.addSource(QStringLiteral("5"), QStringLiteral("More %1").arg(i),
                            server.url(QStringLiteral("/moved308?%1").arg(i)));
    f.start();
    frmLinkCheck* window = openWindow(f);
    window->options = quick();
    window->startCheck();
    QTRY_VERIFY(!window->isChecking());

    auto urlOf = [&f](const QString& key) {
        return f.stored(QStringLiteral("WebSites"), QStringLiteral("NodeKeyValue"), key,
                        QStringLiteral("WebSiteURL"));
    };
    const QString newUrl = server.url(QStringLiteral("/ok"));
    window->cboCategoryFilter->setCurrentIndex(window->cboCategoryFilter->findData(QStringLiteral("0")));
    f.prompts.nextAnswer(PromptAnswer::No);
    window->useNewAddress(true);
    QCOMPARE(urlOf(one), server.url(QStringLiteral("/moved301")));
    QVERIFY(f.prompts.texts().last().contains(QStringLiteral("Give 1 moved source(s)")));
    QVERIFY(f.prompts.texts().last().endsWith(server.url(QStringLiteral("/moved301")) + " -> " + newUrl));

    // Seventeen moved: fifteen listed, each as it is and as it will be, and the rest counted.
    window->cboCategoryFilter->setCurrentIndex(0);
    f.prompts.nextAnswer(PromptAnswer::Yes);
    window->useNewAddress(true);
    const QString question = f.prompts.texts().last();
    QVERIFY(question.contains(QStringLiteral("Give 17 moved source(s)")));
    const QStringList listed = question.split(u'\r').filter(QStringLiteral(" -> "));
    QCOMPARE(listed.size(), 15);
    for (const QString& line : listed)
        QVERIFY2(line.startsWith(server.url(QString())) && line.endsWith(" -> " + newUrl), qPrintable(line));
    QVERIFY(question.endsWith(QStringLiteral("\rand 2 more")));
    QCOMPARE(urlOf(one), newUrl);
    QCOMPARE(urlOf(two), newUrl);
    for (const QString& key : std::as_const(more))
        QCOMPARE(urlOf(key), newUrl);
    QCOMPARE(urlOf(temp), server.url(QStringLiteral("/temp302"))); // a temporary redirect moves nothing
    window->close();
}

void LinkCheckWindowTest::deadSourceIsArchivedAndSelectedInTheMainWindow() {
    LocalHttpServer server;
    MainFixture f;
    f.createDatabase();
    const QString alive =
        f.addSource(QStringLiteral("0"), QStringLiteral("Alive"), server.url(QStringLiteral("/ok")));
    const QString deadUrl = server.url(QStringLiteral("/missing?page=1"));
    const QString dead = f.addSource(QStringLiteral("6"), QStringLiteral("Zulu dead"), deadUrl);
    f.addSource(QStringLiteral("6"), QStringLiteral("Alpha"), server.url(QStringLiteral("/ok")));
    f.start();
    QCOMPARE(f.ws().CurrentCategory, QStringLiteral("0"));
    frmLinkCheck* window = openWindow(f);
    window->options = quick();
    // The current category alone, then every source.
    window->cboScope->setCurrentIndex(window->cboScope->findData(frmLinkCheck::ThisCategory));
    window->startCheck();
    QTRY_VERIFY(!window->isChecking());
    QCOMPARE(window->lstResults->topLevelItemCount(), 1);
    QVERIFY(!window->itemOf(dead));
    window->cboScope->setCurrentIndex(window->cboScope->findData(frmLinkCheck::AllSources));
    window->startCheck();
    QTRY_VERIFY(!window->isChecking());
    QCOMPARE(window->itemOf(dead)->text(frmLinkCheck::OutcomeColumn), QStringLiteral("dead"));

    // An archived copy is offered for a dead source only, and opened as a visit is.
    select(*window, alive);
    QVERIFY(!window->cmdArchive->isEnabled());
    select(*window, dead);
    QVERIFY(window->cmdArchive->isEnabled());
    QTest::mouseClick(window->cmdArchive, Qt::LeftButton);
    QCOMPARE(f.opener->urls, QStringList({"https://web.archive.org/web/2*/" + deadUrl}));

    QTest::mouseClick(window->cmdShow, Qt::LeftButton);
    QCOMPARE(f.ws().CurrentCategory, QStringLiteral("6"));
    QVERIFY(f.w().optCategory[6]->isChecked());
    QCOMPARE(f.ws().CurrentSiteKey, dead);
    QCOMPARE(f.w().URLList->ListIndex(), f.w().Sources.rowOf(dead));
    QCOMPARE(f.w().lblActualURL->text(), deadUrl);
    window->close();
}

void LinkCheckWindowTest::closingCancelsTheChecks() {
    LocalHttpServer server;
    MainFixture f;
    f.createDatabase();
    for (int i = 0; i < 5; ++i)
        f.addSource(QStringLiteral("0"), QStringLiteral("Silent %1").arg(i),
                    server.url(QStringLiteral("/silent")));
    const QString quick =
        f.addSource(QStringLiteral("0"), QStringLiteral("A quick"), server.url(QStringLiteral("/ok")));
    f.start();
    frmLinkCheck* window = openWindow(f);
    window->options.timeoutMs = 60000;
    window->startCheck();
    QTRY_VERIFY(window->itemOf(quick));
    QTRY_COMPARE(server.held, 2);
    // Cancel first: the window stays, the checks stop.
    QTest::mouseClick(window->cmdCancel, Qt::LeftButton);
    QVERIFY(!window->isChecking());
    QTRY_COMPARE(server.openConnections(), 0);
    QVERIFY(window->lblStatus->text().contains(QStringLiteral("Cancelled")));
    // What was found before is kept.
    QCOMPARE(f.stored(QStringLiteral("LinkChecks"), QStringLiteral("NodeKeyValue"), quick,
                      QStringLiteral("Outcome")),
             QStringLiteral("alive"));

    // Closing the window while checking stops them too.
    window->startCheck();
    QTRY_COMPARE(server.held, 2);
    window->close();
    QTRY_VERIFY(!linkcheck::LinkCheckWindow(*f.app));
    QTRY_COMPARE(server.openConnections(), 0);
    QTest::qWait(100);
    QCOMPARE(server.held, 0);
}

QTEST_MAIN(LinkCheckWindowTest)
#include "tst_linkcheckwindow.moc"
