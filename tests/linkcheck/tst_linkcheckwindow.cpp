// The link check window over the main window: results as they come in, the filters, a moved
// source's new address written to its own row, a dead source selected in the main window, and
// closing the window cancelling its checks.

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

namespace {
frmLinkCheck* openWindow(MainFixture& f) {
    RunMenuEntry(*f.app, QStringLiteral("mToolsCheckLinks"));
    return qobject_cast<frmLinkCheck*>(linkcheck::LinkCheckWindow(*f.app));
}

// The titles the window shows under a filter.
QStringList shownTitles(frmLinkCheck& window, frmLinkCheck::Filter filter) {
    window.cboFilter->setCurrentIndex(window.cboFilter->findData(filter));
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
} // namespace

class LinkCheckWindowTest : public QObject {
    Q_OBJECT
private slots:
    void checksShowsFiltersAndKeeps();
    void newAddressGoesToItsOwnRowAfterPendingEdits();
    void allNewAddressesAfterAsking();
    void deadSourceIsSelectedInTheMainWindow();
    void closingCancelsTheChecks();
};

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
    f.start();
    frmLinkCheck* window = openWindow(f);
    QVERIFY(window);
    QVERIFY(window->isVisible());
    // The menu entry shows the one window again rather than a second one.
    QCOMPARE(qobject_cast<frmLinkCheck*>(openWindow(f)), window);
    QCOMPARE(window->lstResults->topLevelItemCount(), 0);

    window->options.timeoutMs = 2000;
    window->startCheck();
    QVERIFY(window->isChecking());
    QVERIFY(!window->cmdStart->isEnabled());
    QVERIFY(window->cmdCancel->isEnabled());
    QTRY_VERIFY(!window->isChecking());
    QCOMPARE(window->prgCheck->value(), 4);
    QCOMPARE(window->prgCheck->maximum(), 4);
    QCOMPARE(window->lstResults->topLevelItemCount(), 4);

    QCOMPARE(shownTitles(*window, frmLinkCheck::ShowDead), QStringList({"Gone"}));
    QCOMPARE(shownTitles(*window, frmLinkCheck::ShowMoved), QStringList({"Moved"}));
    QCOMPARE(shownTitles(*window, frmLinkCheck::ShowAlive), QStringList({"Fine"}));
    QCOMPARE(shownTitles(*window, frmLinkCheck::ShowNotChecked), QStringList({"Local"}));
    QCOMPARE(shownTitles(*window, frmLinkCheck::ShowAll), QStringList({"Fine", "Gone", "Local", "Moved"}));
    QCOMPARE(window->itemOf(moved)->text(frmLinkCheck::FinalColumn), server.url(QStringLiteral("/ok")));
    QCOMPARE(window->itemOf(gone)->text(frmLinkCheck::StatusColumn), QStringLiteral("404"));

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
    QCOMPARE(window->lstResults->topLevelItemCount(), 4);
    QCOMPARE(window->itemOf(moved)->text(frmLinkCheck::OutcomeColumn), QStringLiteral("moved"));

    // Skipping those checked within a day: nothing to ask the server.
    const int asked = int(server.requests.size());
    window->spnOlderThan->setValue(1);
    window->startCheck();
    QTRY_VERIFY(!window->isChecking());
    QCOMPARE(int(server.requests.size()), asked);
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
    QVERIFY(plainOf(f.stored(QStringLiteral("WebSites"), QStringLiteral("NodeKeyValue"), moved,
                             QStringLiteral("WebSiteInfo")))
                .contains(QStringLiteral("typed before")));
    QVERIFY(!f.ws().SiteChanged);
    QCOMPARE(f.ws().CurrentURL, newUrl);
    QCOMPARE(f.w().lblActualURL->text(), newUrl);
    // The old result is forgotten; the row now reads as updated and is no longer offered.
    QCOMPARE(f.stored(QStringLiteral("LinkChecks"), QStringLiteral("NodeKeyValue"), moved,
                      QStringLiteral("Outcome")),
             QStringLiteral("<no row>"));
    QCOMPARE(window->itemOf(moved)->text(frmLinkCheck::OutcomeColumn), QStringLiteral("updated"));
    QVERIFY(!window->cmdUseNew->isEnabled());
    window->close();
}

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
    f.start();
    frmLinkCheck* window = openWindow(f);
    window->startCheck();
    QTRY_VERIFY(!window->isChecking());

    auto urlOf = [&f](const QString& key) {
        return f.stored(QStringLiteral("WebSites"), QStringLiteral("NodeKeyValue"), key,
                        QStringLiteral("WebSiteURL"));
    };
    f.prompts.nextAnswer(PromptAnswer::No);
    window->useNewAddress(true);
    QCOMPARE(urlOf(one), server.url(QStringLiteral("/moved301")));
    QVERIFY(f.prompts.texts().last().contains(QStringLiteral("2 moved")));

    f.prompts.nextAnswer(PromptAnswer::Yes);
    window->useNewAddress(true);
    QCOMPARE(urlOf(one), server.url(QStringLiteral("/ok")));
    QCOMPARE(urlOf(two), server.url(QStringLiteral("/ok")));
    QCOMPARE(urlOf(temp), server.url(QStringLiteral("/temp302"))); // a temporary redirect moves nothing
    window->close();
}

void LinkCheckWindowTest::deadSourceIsSelectedInTheMainWindow() {
    LocalHttpServer server;
    MainFixture f;
    f.createDatabase();
    f.addSource(QStringLiteral("0"), QStringLiteral("Alive"), server.url(QStringLiteral("/ok")));
    const QString dead =
        f.addSource(QStringLiteral("6"), QStringLiteral("Zulu dead"), server.url(QStringLiteral("/error")));
    f.addSource(QStringLiteral("6"), QStringLiteral("Alpha"), server.url(QStringLiteral("/ok")));
    f.start();
    QCOMPARE(f.ws().CurrentCategory, QStringLiteral("0"));
    frmLinkCheck* window = openWindow(f);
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

    select(*window, dead);
    QTest::mouseClick(window->cmdShow, Qt::LeftButton);
    QCOMPARE(f.ws().CurrentCategory, QStringLiteral("6"));
    QVERIFY(f.w().optCategory[6]->isChecked());
    QCOMPARE(f.ws().CurrentSiteKey, dead);
    QCOMPARE(f.w().URLList->ListIndex(), f.w().Sources.rowOf(dead));
    QCOMPARE(f.w().lblActualURL->text(), server.url(QStringLiteral("/error")));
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
