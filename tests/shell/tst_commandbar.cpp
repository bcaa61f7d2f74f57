/*
 * Qt Test cases for CommandBar, which places image buttons on three strip widgets inside a window.
 * The tests check where each image sits, its tooltip, visibility and enabled state, how mouse
 * presses and releases become the commandClicked signal, and how the bundled command pictures
 * draw. Tests that need the bar build a fresh Strips fixture, so no widget state carries from one
 * test to the next. Tests that inspect rendering or clicks show the window first, and the click
 * tests also wait for it to be exposed.
 */
#include "shell/CommandBar.h"
#include "shell/CommandIcons.h"
#include "shell/CommandTable.h"
#include "shell/ImageButton.h"
#include "shell/Twips.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Three strips as the main window holds them, with the images made in them.
struct Strips {
    // Declared first so it is destroyed last: members die in reverse order, so bar goes before the
    // window, and the window then deletes the strips as its children.
    QWidget window;
    // Not owned here; each strip is parented to window.
    std::array<QWidget*, 3> strips{};
    std::unique_ptr<CommandBar> bar;

    Strips() {
        // Sizes are given in twips and converted per axis, so horizontal and vertical can scale
        // differently.
        window.resize(twipsToPixelsX(9645), twipsToPixelsY(3000));
        for (int i = 0; i < 3; ++i) {
            strips[size_t(i)] = new QWidget(&window);
            strips[size_t(i)]->setObjectName(QStringLiteral("ToolBar_%1").arg(i));
            // Strip i starts at twips top 210 + 600 * i, giving 210, 810 and 1410, each 9390 wide
            // and 390 high.
            strips[size_t(i)]->setGeometry(twipsRect(120, 210 + 600 * i, 9390, 390));
        }
        // Built only after all three strips exist, since it receives the filled array.
        bar = std::make_unique<CommandBar>(strips);
    }
};

class TestCommandBar : public QObject {
    Q_OBJECT

private:
    // The image as a user sees it, border and all.
    static QImage look(ImageButton* image) { return image->grab().toImage(); }

private slots:
    void everyImageAtItsPlace_data();
    void everyImageAtItsPlace();
    void onlyTheTableHasImages();
    void clicks_data();
    void clicks();
    void disabledImageTakesNoClick();
    void toolTipChanges();
    void picturesShowAndDiffer();
    void disabledPictureIsGreyed();
};

// One row per image, named by its index; left is the twips offset inside the given strip.
void TestCommandBar::everyImageAtItsPlace_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("toolbar");
    QTest::addColumn<int>("left");
    QTest::addColumn<QString>("toolTip");
    const auto row = [](int index, int toolbar, int left, const char* tip) {
        QTest::addRow("%d", index) << index << toolbar << left << QString::fromLatin1(tip);
    };
    row(0, 0, 0, "Edit Selected Category Description");
    row(31, 0, 480, "Text Search");
    row(20, 0, 960, "Print Research Information");
    // Image 1 sits alone at the far right of strip 0, apart from the images packed on the left.
    row(1, 0, 8940, "Exit from Program");
    row(2, 1, 0, "Visit Selected Web Site");
    row(3, 1, 390, "Catalog a New Web Site");
    row(4, 1, 780, "Edit the Title and/or URL for the selected Web Site");
    row(21, 1, 1200, "Cut Selected Catalog Entry");
    row(19, 1, 1560, "Copy Selected Catalog Entry");
    row(18, 1, 1920, "Paste Catalog Entry");
    row(5, 1, 2370, "Remove Selected Web Site From Catalog");
    row(36, 1, 2730, "Select All");
    row(40, 1, 3420, "ReRead Record (Eliminate All Changes Since Last Save)");
    // The trailing space is part of the expected tooltip and is compared exactly.
    row(17, 1, 3800, "Date & Time Stamp ");
    row(33, 1, 4170, "Spellcheck Using MS Word");
    row(8, 1, 4530, "Cut Selected Text");
    row(6, 1, 4890, "Copy Selected Text");
    row(7, 1, 5250, "Paste");
    row(13, 1, 5640, "Return To Default Font Properties");
    row(10, 1, 6015, "Toggle Bold");
    row(11, 1, 6375, "Toggle Italic");
    row(12, 1, 6735, "Toggle Underline");
    row(44, 1, 7110, "Choose Font Color");
    row(9, 1, 7470, "Specify Font Properties");
    row(14, 1, 7860, "Left Justify");
    row(15, 1, 8220, "Right Justify");
    row(16, 1, 8580, "Center");
    row(29, 1, 8970, "Save Research Information Immediately");
    row(30, 2, 0, "Catalog a New Note");
    row(28, 2, 390, "Edit the Title for the Selected Note");
    row(23, 2, 810, "Cut Selected Note Entry");
    row(24, 2, 1170, "Copy Selected Note Entry");
    row(25, 2, 1530, "Paste Note Entry");
    row(27, 2, 1980, "Remove Selected Note From Catalog");
}

void TestCommandBar::everyImageAtItsPlace() {
    QFETCH(int, index);
    QFETCH(int, toolbar);
    QFETCH(int, left);
    QFETCH(QString, toolTip);
    Strips s;
    // isVisible() is false for any child of an unshown window, so the window must be shown for the
    // visibility check to mean anything.
    s.window.show();
    ImageButton* image = s.bar->image(index);
    QVERIFY(image);
    QCOMPARE(image->objectName(), QStringLiteral("Image1_%1").arg(index));
    QCOMPARE(image->parentWidget(), s.strips[size_t(toolbar)]);
    // Every image has top 0 and is 360 by 330 twips, within a strip 390 twips high.
    QCOMPARE(image->geometry(), twipsRect(left, 0, 360, 330));
    QCOMPARE(image->toolTip(), toolTip);
    // Image 36 is made hidden and stays so when its strip shows; all others show.
    QCOMPARE(image->isVisible(), index != 36);
    QVERIFY(image->isEnabled());
}

void TestCommandBar::onlyTheTableHasImages() {
    Strips s;
    // Indexes with no table row, including -1, must give no image and no command row.
    for (int index : {22, 26, 32, 34, 35, 37, 38, 39, 41, 42, 43, -1, 45}) {
        QVERIFY2(!s.bar->image(index), qPrintable(QString::number(index)));
        QVERIFY(!findCommand(index));
        s.bar->setImageEnabled(index, false); // harmless where there is no image
    }
    // 34 matches the number of rows in everyImageAtItsPlace_data, so no extra buttons are made.
    QCOMPARE(s.window.findChildren<ImageButton*>().size(), 34);
}

void TestCommandBar::clicks_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("releaseInside");
    QTest::addColumn<bool>("runs");
    // Only a left press released inside the image emits the command.
    QTest::newRow("left") << Qt::LeftButton << true << true;
    QTest::newRow("left released elsewhere") << Qt::LeftButton << false << false;
    QTest::newRow("right") << Qt::RightButton << true << false;
    QTest::newRow("middle") << Qt::MiddleButton << true << false;
}

void TestCommandBar::clicks() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, releaseInside);
    QFETCH(bool, runs);
    Strips s;
    s.window.show();
    // Waiting for exposure makes grab() show the painted state before the first comparison.
    QVERIFY(QTest::qWaitForWindowExposed(&s.window));
    QSignalSpy clicked(s.bar.get(), &CommandBar::commandClicked);
    ImageButton* image = s.bar->image(10);
    const QImage before = look(image);

    QTest::mousePress(image, button);
    // The pressed border appears on press, before any command runs.
    QVERIFY(image->pressLookShown());
    const QImage pressed = look(image);
    QVERIFY(pressed != before);
    // The single-line border sits along the edge of the image.
    QCOMPARE(pressed.pixelColor(0, 0), image->palette().color(QPalette::WindowText));
    QCOMPARE(pressed.pixelColor(pressed.width() - 1, pressed.height() - 1),
             image->palette().color(QPalette::WindowText));
    QCOMPARE(clicked.size(), 0); // the command waits for the release

    // The outside point is 5 pixels past the right edge.
    const QPoint at = releaseInside ? image->rect().center() : QPoint(image->width() + 5, 2);
    QTest::mouseRelease(image, button, {}, at);
    QVERIFY(!image->pressLookShown());
    // Whether or not the command runs, release restores the exact unpressed look.
    QCOMPARE(look(image), before);
    QCOMPARE(clicked.size(), runs ? 1 : 0);
    if (runs)
        QCOMPARE(clicked.first().first().toInt(), 10);
}

void TestCommandBar::disabledImageTakesNoClick() {
    Strips s;
    s.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s.window));
    QSignalSpy clicked(s.bar.get(), &CommandBar::commandClicked);
    // The image is disabled before any press reaches it.
    s.bar->setImageEnabled(23, false);
    ImageButton* image = s.bar->image(23);
    const QImage before = look(image);
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        QTest::mousePress(image, button);
        // Neither the left nor the right button gives a disabled image the pressed look.
        QVERIFY(!image->pressLookShown());
        QCOMPARE(look(image), before);
        QTest::mouseRelease(image, button);
    }
    QCOMPARE(clicked.size(), 0);

    s.bar->setImageEnabled(23, true);
    QTest::mouseClick(image, Qt::LeftButton);
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.first().first().toInt(), 23);

    // Disabled while held down (the command of another image can do that): the
    // border goes and the release runs nothing.
    QTest::mousePress(image, Qt::LeftButton);
    // Disabling drops the held press; enabling again before release does not bring it back, so the
    // count stays at 1.
    s.bar->setImageEnabled(23, false);
    QVERIFY(!image->pressLookShown());
    s.bar->setImageEnabled(23, true);
    QTest::mouseRelease(image, Qt::LeftButton);
    QCOMPARE(clicked.size(), 1);
}

void TestCommandBar::toolTipChanges() {
    Strips s;
    s.bar->setImageToolTip(31, QStringLiteral("Return From Search Results"));
    QCOMPARE(s.bar->image(31)->toolTip(), QStringLiteral("Return From Search Results"));
    // isHidden() reflects the explicit hide even though the window is never shown here.
    s.bar->setImageVisible(3, false);
    QVERIFY(s.bar->image(3)->isHidden());
}

// Our own drawings are what a desktop without the icons shows: each must show
// something, and no two images may look the same.
void TestCommandBar::picturesShowAndDiffer() {
    // Each picture is 18 by 18, which is 324 pixels.
    const QSize size(18, 18);
    QList<QImage> seen;
    for (const CommandRow& row : commandTable()) {
        const QImage picture = bundledCommandIcon(row).pixmap(size).toImage();
        QCOMPARE(picture.size(), size);
        int inked = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                inked += qAlpha(picture.pixel(x, y)) > 128;
        QVERIFY2(inked >= 20, qPrintable(QStringLiteral("image %1 is nearly blank").arg(row.index)));
        // seen[i] came from table row i, because pictures are appended in table order, so the
        // message can name the matching row.
        for (qsizetype i = 0; i < seen.size(); ++i)
            QVERIFY2(seen[i] != picture, qPrintable(QStringLiteral("image %1 looks like image %2")
                                                        .arg(row.index)
                                                        .arg(commandTable()[size_t(i)].index)));
        seen.append(picture);
        // The icon actually used, not just the bundled drawing, must also give a pixmap.
        QVERIFY(!commandIcon(row).pixmap(size).isNull());
    }
}

void TestCommandBar::disabledPictureIsGreyed() {
    const QIcon icon = bundledCommandIcon(*findCommand(5)); // a red cross
    const QImage normal = icon.pixmap(QSize(18, 18), QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(QSize(18, 18), QIcon::Disabled).toImage();
    // (9, 9) is the middle of the 18 by 18 pixmap, where the cross lines meet.
    const QColor centre = normal.pixelColor(9, 9);
    const QColor greyed = disabled.pixelColor(9, 9);
    // QColor saturation runs from 0 to 255; the disabled mode must drop it from above 150 to below
    // 60.
    QVERIFY(centre.hsvSaturation() > 150);
    QVERIFY2(greyed.hsvSaturation() < 60, qPrintable(greyed.name()));
}

// The .moc include is needed because a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestCommandBar)
#include "tst_commandbar.moc"
