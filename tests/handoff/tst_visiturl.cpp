// Handing a URL to the user's browser.

#include "support/MainFixture.h"

#include "app/Application.h"
#include "handoff/Handoff.h"
#include "window/Window.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Each row of the data table is one text passed to VisitURL, so the rows together map out which
// texts reach the opener, which of them must be confirmed first, and which are dropped without a
// word.
class VisitUrlTest : public QObject {
    Q_OBJECT
private slots:
    void handsOverTextsWithDoubleSlash_data();
    void handsOverTextsWithDoubleSlash();
    void failureIsReported();
    void desktopOpenerHandsOverTheTextAsStored_data();
    void desktopOpenerHandsOverTheTextAsStored();
};

// Web addresses open at once; any other scheme (a local file, a launcher, a scheme some program
// registered) only after the user said yes to a question that names it.
void VisitUrlTest::handsOverTextsWithDoubleSlash_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("asked"); // the scheme named in the question, or empty: no question
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("handed");
    // Upper-case and ftp schemes pass with no question. The mail link and the single-slash text
    // are dropped just as quietly, so the slashes after the colon count, not only the scheme name.
    QTest::newRow("web") << "http://www.example.com/a?b=c"
                         << "" << false << true;
    QTest::newRow("secure web, capitals") << "HTTPS://www.example.com/"
                                          << "" << false << true;
    QTest::newRow("file transfer") << "ftp://files.example.com/"
                                   << "" << false << true;
    QTest::newRow("local file, agreed") << "file:///home/user/page.html"
                                        << "file" << true << true;
    QTest::newRow("local file, declined") << "file:///home/user/evil.desktop"
                                          << "file" << false << false;
    QTest::newRow("custom scheme, declined") << "someapp://run?x=1"
                                             << "someapp" << false << false;
    // The fake opener must receive the text with its outer blanks, because the comparison below
    // uses the row's text unchanged.
    QTest::newRow("blanks kept") << "  https://example.com/  "
                                 << "" << false << true;
    QTest::newRow("no scheme") << "www.example.com"
                               << "" << false << false;
    QTest::newRow("mail link") << "mailto:someone@example.com"
                               << "" << false << false;
    QTest::newRow("single slash") << "http:/example.com"
                                  << "" << false << false;
    QTest::newRow("empty") << ""
                           << "" << false << false;
}

void VisitUrlTest::handsOverTextsWithDoubleSlash() {
    QFETCH(QString, text);
    QFETCH(QString, asked);
    QFETCH(bool, answer);
    QFETCH(bool, handed);
    MainFixture f;
    f.createDatabase();
    f.start();
    // An answer is queued only for rows that expect a question. Rows expecting none are then also
    // checked for showing no box at all.
    if (!asked.isEmpty())
        f.prompts.nextAnswer(answer ? PromptAnswer::Yes : PromptAnswer::No);

    VisitURL(*f.app, text);

    // A handed row expects exactly one URL, identical to the input; any other row expects the
    // opener to have received nothing.
    QCOMPARE(f.opener->urls, handed ? QStringList{text} : QStringList{});
    QCOMPARE(f.prompts.boxes().size(), asked.isEmpty() ? 0 : 1);
    if (!asked.isEmpty()) {
        const QString question = f.prompts.boxes().first().text;
        // The question must quote the scheme with its colon, for example "file:" in double quotes
        // for the two local-file rows, and must show the trimmed text.
        QVERIFY2(question.contains("\"" + asked + ":\"") && question.contains(text.trimmed()),
                 qPrintable(question));
        QCOMPARE(f.prompts.boxes().first().buttons, PromptButtons::YesNo);
    }
}

void VisitUrlTest::failureIsReported() {
    MainFixture f;
    f.createDatabase();
    f.start();
    // The fake opener reports failure, and Ok is queued as the answer to the error box this should
    // raise.
    f.opener->succeeds = false;
    f.prompts.nextAnswer(PromptAnswer::Ok);

    // The command visits the selected source's URL.
    f.ws().CurrentURL = QStringLiteral("http://example.com");
    DispatchCommand(*f.app, Command::Visit);

    QCOMPARE(f.prompts.boxes().size(), 1);
    const ScriptedPrompts::Box box = f.prompts.boxes().first();
    // The expected message is compared character for character, including the two blanks and the
    // trailing dots.
    QCOMPARE(box.text, QStringLiteral("Initiation of a Web Browser Failed!  ... "));
    QCOMPARE(box.title, QStringLiteral("Quellmark v1.0 - WWW Support"));
    QCOMPARE(box.icon, PromptIcon::Critical);
    QCOMPARE(box.buttons, PromptButtons::Ok);
}

void VisitUrlTest::desktopOpenerHandsOverTheTextAsStored_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("handed");
    QTest::newRow("plain") << "http://example.com/a?b=c#d"
                           << "http://example.com/a?b=c#d";
    QTest::newRow("encoded stays encoded") << "http://example.com/%41%2Fb?q=%7E"
                                           << "http://example.com/%41%2Fb?q=%7E";
    QTest::newRow("blank stays a blank") << "http://example.com/a b"
                                         << "http://example.com/a b";
    QTest::newRow("host as written") << "http://Ex\u00e4mple.COM/\u00c4"
                                     << "http://Ex\u00e4mple.COM/\u00c4";
    // Unlike the fake opener above, the desktop opener strips the outer blanks and line break. The
    // inner blank of the row before stays, and so do percent escapes and non-ASCII letters.
    QTest::newRow("blanks and line break around") << "  http://example.com/\n"
                                                  << "http://example.com/";
}

// The desktop's opener, xdg-open, replaced by a script that keeps its argument.
void VisitUrlTest::desktopOpenerHandsOverTheTextAsStored() {
    QFETCH(QString, stored);
    QFETCH(QString, handed);
    QTemporaryDir bin;
    const QString script = bin.filePath(QStringLiteral("xdg-open"));
    const QString out = bin.filePath(QStringLiteral("argument"));
    {
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The script writes its first argument with no added newline to a file beside itself, then
        // renames that file. The test therefore only ever sees a complete argument file.
        file.write("#!/bin/sh\nprintf '%s' \"$1\" > \"$0.tmp\" && mv \"$0.tmp\" \"" + QFile::encodeName(out) +
                   "\"\n");
    }
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    // Putting the temporary directory first in PATH makes a lookup of xdg-open find the script
    // before the system's own opener.
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    DesktopUrlOpener opener;
    const bool opened = opener.open(stored);
    // PATH is restored before any check. A failing QVERIFY returns from the function at once and
    // would otherwise leave the changed PATH in place for the rest of the run.
    qputenv("PATH", path);
    QVERIFY(opened);
    // The script may still be running when open returns, so the argument file is polled for rather
    // than expected at once.
    QTRY_VERIFY(QFile::exists(out));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), handed);
}

// QTEST_MAIN creates the application object and runs each private slot in turn, feeding each slot
// the rows of the _data slot that shares its name.
QTEST_MAIN(VisitUrlTest)
#include "tst_visiturl.moc"
