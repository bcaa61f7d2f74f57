#include "support/MainFixture.h"

#include "app/Application.h"
#include "app/Intro.h"
#include "editor/RichTextBox.h"
#include "window/Window.h"

#include <QLabel>
#include <QScreen>
#include <QtTest>

class TestIntro : public QObject {
    Q_OBJECT

private slots:
    void showsCentredWithoutCaption();
    void programStartsClosesTheSplashAndEnds();
};

void TestIntro::showsCentredWithoutCaption() {
    const std::unique_ptr<Intro> intro = showIntro();
    QVERIFY(intro->isVisible());
    QVERIFY(!intro->isModal());
    QVERIFY(!intro->isMinimized());

    // No caption bar, no control box, no task bar button.
    const Qt::WindowFlags flags = intro->windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::SplashScreen);
    QVERIFY(flags & Qt::FramelessWindowHint);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(intro->x(), screen.x() + (screen.width() - intro->width()) / 2);
    QCOMPARE(intro->y(), screen.y() + (screen.height() - intro->height()) / 2);
    QCOMPARE(intro->minimumSize(), intro->maximumSize()); // a fixed border

    QStringList texts;
    for (const QLabel* label : intro->findChildren<QLabel*>())
        texts << label->text();
    QVERIFY(texts.contains(QStringLiteral("Quellmark")));
    QVERIFY(texts.contains(QStringLiteral("Your Internet Research Assistant")));
    const QFont product = intro->findChild<QLabel*>(QStringLiteral("lblProduct"))->font();
    QVERIFY(product.bold() && product.italic());
    QVERIFY(product.pointSizeF() >= 24);
    const QLabel* picture = intro->findChild<QLabel*>(QStringLiteral("imgPicture"));
    QVERIFY(picture && !picture->pixmap().isNull());
    const QImage image = picture->pixmap().toImage();
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0); // the globe is round: the corners stay clear
    QCOMPARE(image.pixelColor(image.width() / 4, image.height() / 2).alpha(), 255);
}

// The program's own entry, as it runs for a user: the splash closes once the
// main window is up, without touching a window Qt is still working on.
void TestIntro::programStartsClosesTheSplashAndEnds() {
    MainFixture f;
    f.createDatabase();
    f.addSource(QStringLiteral("0"), QStringLiteral("First"), QString(), rtfOf(QStringLiteral("first")));
    QDir::setCurrent(f.database->folder());
    bool splashGone = false;
    QString shown;
    const QObject whileRunning; // the timer dies with the test should the program end early
    QTimer::singleShot(1500, &whileRunning, [&] {
        splashGone = f.app->intro && !f.app->intro->isVisible();
        shown = f.app->main->txtSiteDesc->Text();
        f.app->main->close();
    });
    QCOMPARE(Main(*f.app), 0);
    QVERIFY(splashGone);
    QCOMPARE(shown, QStringLiteral("first"));
    QVERIFY(!f.app->main);
}

QTEST_MAIN(TestIntro)
#include "tst_intro.moc"
