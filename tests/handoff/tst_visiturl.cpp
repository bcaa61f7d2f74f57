// Handing a URL to the user's browser.

#include "support/MainFixture.h"

#include "app/Application.h"
#include "handoff/Handoff.h"
#include "window/Window.h"

#include <QDesktopServices>
#include <QtTest>

class VisitUrlTest : public QObject {
    Q_OBJECT
public slots:
    void handle(const QUrl& url) { m_handled << url; }

private slots:
    void handsOverTextsWithDoubleSlash_data();
    void handsOverTextsWithDoubleSlash();
    void failureIsReported();
    void desktopOpenerPassesTheUrl();

private:
    QList<QUrl> m_handled;
};

void VisitUrlTest::handsOverTextsWithDoubleSlash_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("handed");
    QTest::newRow("web") << "http://www.example.com/a?b=c" << true;
    QTest::newRow("file transfer") << "ftp://files.example.com/" << true;
    QTest::newRow("local file") << "file:///home/user/page.html" << true;
    QTest::newRow("blanks kept") << "  https://example.com/  " << true;
    QTest::newRow("no scheme") << "www.example.com" << false;
    QTest::newRow("mail link") << "mailto:someone@example.com" << false;
    QTest::newRow("single slash") << "http:/example.com" << false;
    QTest::newRow("empty") << "" << false;
}

void VisitUrlTest::handsOverTextsWithDoubleSlash() {
    QFETCH(QString, text);
    QFETCH(bool, handed);
    MainFixture f;
    f.createDatabase();
    f.start();

    VisitURL(*f.app, text);

    QCOMPARE(f.opener->urls, handed ? QStringList{text} : QStringList{});
    QVERIFY(f.prompts.boxes().isEmpty());
}

void VisitUrlTest::failureIsReported() {
    MainFixture f;
    f.createDatabase();
    f.start();
    f.opener->succeeds = false;
    f.prompts.nextAnswer(PromptAnswer::Ok);

    // The command visits the selected source's URL.
    f.ws().CurrentURL = QStringLiteral("http://example.com");
    DispatchCommand(*f.app, Command::Visit);

    QCOMPARE(f.prompts.boxes().size(), 1);
    const ScriptedPrompts::Box box = f.prompts.boxes().first();
    QCOMPARE(box.text, QStringLiteral("Initiation of a Web Browser Failed!  ... "));
    QCOMPARE(box.title, QStringLiteral("Quellmark v1.0 - WWW Support"));
    QCOMPARE(box.icon, PromptIcon::Critical);
    QCOMPARE(box.buttons, PromptButtons::Ok);
}

void VisitUrlTest::desktopOpenerPassesTheUrl() {
    QDesktopServices::setUrlHandler(QStringLiteral("qmtest"), this, "handle");
    DesktopUrlOpener opener;
    QVERIFY(opener.open(QStringLiteral("qmtest://host/some%20page?q=1#top")));
    QDesktopServices::unsetUrlHandler(QStringLiteral("qmtest"));
    QCOMPARE(m_handled.size(), 1);
    QCOMPARE(m_handled.first().toString(QUrl::FullyEncoded),
             QStringLiteral("qmtest://host/some%20page?q=1#top"));
}

QTEST_MAIN(VisitUrlTest)
#include "tst_visiturl.moc"
