// The end of the session: a signal to end (logout, shutdown, `kill`) saves a pending edit as an
// orderly exit does, before the program ends.

#include "support/MainFixture.h"

#include "support/DamagedPages.h"
#include "support/DialogDriver.h"

#include "app/Application.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <QtTest>

#include <csignal>
#include <optional>

class SessionEndTest : public QObject {
    Q_OBJECT
private slots:
    void endSignalSavesThePendingEdit_data();
    void endSignalSavesThePendingEdit();
    void endSignalAnswersAStartUpQuestion();
};

void SessionEndTest::endSignalSavesThePendingEdit_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void SessionEndTest::endSignalSavesThePendingEdit() {
    QFETCH(int, signal);
    // This thread takes the signal; the others of the test keep their default handling, so the
    // signal is raised in this thread only.
    BlockEndSignals();
    MainFixture f;
    f.createDatabase();
    const QString alpha = f.addSource(QStringLiteral("0"), QStringLiteral("Alpha"), QString(),
                                      rtfOf(QStringLiteral("Alpha info")));
    f.start();
    const SessionEnd sessionEnd(*f.app);
    f.typeInEditor(QStringLiteral(" typed before logout"));
    QVERIFY(f.ws().SiteChanged);
    QVERIFY(plainOf(f.stored("WebSites", "NodeKeyValue", alpha, "WebSiteInfo")) == "Alpha info");

    raise(signal);
    QTRY_VERIFY(!f.w().isVisible());
    QCOMPARE(plainOf(f.stored("WebSites", "NodeKeyValue", alpha, "WebSiteInfo")),
             QStringLiteral("Alpha info typed before logout"));
    // The category names are written back as at every orderly exit.
    QVERIFY(f.stored("WebSites", "NodeKeyValue", "Categories", "WebSiteInfo").startsWith("05Zero"));
}

// The signal comes while start-up asks what to do with a damaged catalog: the question goes, the
// program ends without showing its window, and nothing is put in place of the file.
void SessionEndTest::endSignalAnswersAStartUpQuestion() {
    BlockEndSignals();
    MainFixture f;
    f.createDatabase();
    f.addSource(QStringLiteral("0"), QStringLiteral("Alpha"), QString(), rtfOf(QStringLiteral("Alpha info")));
    QVERIFY(zeroIndexRoot(f.database->path()));
    auto hash = [&f] {
        QFile file(f.database->path());
        return file.open(QIODevice::ReadOnly)
                   ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                   : QByteArray();
    };
    const QByteArray damaged = hash();
    bool asked = false;
    whenDialog("frmSalvage", [&asked](QWidget*) {
        asked = true;
        raise(SIGTERM);
    });
    std::optional<SessionEnd> sessionEnd;
    f.start([&](frmMain&) { sessionEnd.emplace(*f.app); });
    QVERIFY(asked);
    QVERIFY(f.app->endProgram);
    QVERIFY(!f.w().isVisible());
    QVERIFY(f.prompts.boxes().isEmpty());
    QCOMPARE(hash(), damaged);
    QVERIFY(QDir(f.database->folder()).entryList({QStringLiteral("WebSites-damaged-*")}).isEmpty());
}

QTEST_MAIN(SessionEndTest)
#include "tst_sessionend.moc"
