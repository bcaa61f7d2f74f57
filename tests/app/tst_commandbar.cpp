/*
 * Tests the command bar, which builds one ImageButton for each row of the command table inside
 * three toolbar strips. Strips lays out the strips as the main window does, in twips converted to
 * pixels, and passes them with the table to CommandBar; each test then looks up images by Command.
 * Data rows fix each image's strip, left offset and tooltip. The other tests press and release the
 * mouse through QTest, watch commandClicked with a QSignalSpy and compare grabbed images to see
 * the pressed border come and go. The bundled drawings are checked to be non-blank, all different,
 * and greyed when disabled.
 */
#include "app/CommandTable.h"
#include "window/CommandBar.h"
#include "window/CommandIcons.h"
#include "window/ImageButton.h"
#include "window/Twips.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Three strips as the main window holds them, with the images made in them.
struct Strips {
    // Parent of the three strips, which Qt parentage deletes with it; declared before bar, so bar
    // is destroyed first while its images still exist.
    QWidget window;
    // Raw pointers owned by window, null until the constructor fills them.
    std::array<QWidget*, 3> strips{};
    std::unique_ptr<CommandBar> bar;

    Strips() {
        // 9645 by 3000 twips leaves room for the widest strip: 120 + 9390 = 9510 twips.
        window.resize(twipsToPixelsX(9645), twipsToPixelsY(3000));
        for (int i = 0; i < 3; ++i) {
            strips[size_t(i)] = new QWidget(&window);
            // Named ToolBar_0, ToolBar_1 and ToolBar_2, in strip order.
            strips[size_t(i)]->setObjectName(QStringLiteral("ToolBar_%1").arg(i));
            // Strips sit 600 twips apart, at tops of 210, 810 and 1410; each is 390 high, enough
            // for the 330-twip images.
            strips[size_t(i)]->setGeometry(twipsRect(120, 210 + 600 * i, 9390, 390));
        }
        // Built only after the strips exist, because the bar places its images inside them.
        bar = std::make_unique<CommandBar>(strips, commandTable());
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

// One row per image, named by its image index; left is in twips from the left edge of its strip.
void TestCommandBar::everyImageAtItsPlace_data() {
    QTest::addColumn<Command>("command");
    QTest::addColumn<int>("toolbar");
    QTest::addColumn<int>("left");
    QTest::addColumn<QString>("toolTip");
    using C = Command;
    // The "%d" row name makes a failure report give the image number rather than the enum value.
    const auto row = [](Command command, int toolbar, int left, const char* tip) {
        QTest::addRow("%d", imageIndex(command)) << command << toolbar << left << QString::fromLatin1(tip);
    };
    row(C::EditCategory, 0, 0, "Edit Selected Category Description");
    row(C::Search, 0, 480, "Text Search");
    row(C::Print, 0, 960, "Print Research Information");
    // Exit stands alone at the far right of strip 0: 8940 + 360 = 9300 twips, inside the 9390-twip
    // strip.
    row(C::Exit, 0, 8940, "Exit from Program");
    row(C::Visit, 1, 0, "Visit Selected Web Site");
    row(C::NewSite, 1, 390, "Catalog a New Web Site");
    row(C::EditSiteTitle, 1, 780, "Edit the Title and/or URL for the selected Web Site");
    row(C::CutSite, 1, 1200, "Cut Selected Catalog Entry");
    row(C::CopySite, 1, 1560, "Copy Selected Catalog Entry");
    row(C::PasteSite, 1, 1920, "Paste Catalog Entry");
    row(C::DeleteSite, 1, 2370, "Remove Selected Web Site From Catalog");
    row(C::SelectAll, 1, 2730, "Select All");
    row(C::CancelChanges, 1, 3420, "ReRead Record (Eliminate All Changes Since Last Save)");
    // The trailing space is part of the compared tooltip, so the table must keep it.
    row(C::DateTimeStamp, 1, 3800, "Date & Time Stamp ");
    row(C::SpellCheck, 1, 4170, "Spellcheck");
    row(C::EditorCut, 1, 4530, "Cut Selected Text");
    row(C::EditorCopy, 1, 4890, "Copy Selected Text");
    row(C::EditorPaste, 1, 5250, "Paste");
    row(C::DefaultFont, 1, 5640, "Return To Default Font Properties");
    row(C::ToggleBold, 1, 6015, "Toggle Bold");
    row(C::ToggleItalic, 1, 6375, "Toggle Italic");
    row(C::ToggleUnderline, 1, 6735, "Toggle Underline");
    row(C::ChooseColor, 1, 7110, "Choose Font Color");
    row(C::ChooseFont, 1, 7470, "Specify Font Properties");
    row(C::AlignLeft, 1, 7860, "Left Justify");
    row(C::AlignRight, 1, 8220, "Right Justify");
    row(C::AlignCenter, 1, 8580, "Center");
    row(C::SaveNow, 1, 8970, "Save Research Information Immediately");
    row(C::NewNote, 2, 0, "Catalog a New Note");
    row(C::EditNoteTitle, 2, 390, "Edit the Title for the Selected Note");
    row(C::CutNote, 2, 810, "Cut Selected Note Entry");
    row(C::CopyNote, 2, 1170, "Copy Selected Note Entry");
    row(C::PasteNote, 2, 1530, "Paste Note Entry");
    row(C::DeleteNote, 2, 1980, "Remove Selected Note From Catalog");
}

void TestCommandBar::everyImageAtItsPlace() {
    QFETCH(Command, command);
    QFETCH(int, toolbar);
    QFETCH(int, left);
    QFETCH(QString, toolTip);
    Strips s;
    // The window must be shown, or isVisible would be false for every image and the check below
    // would test nothing.
    s.window.show();
    ImageButton* image = s.bar->image(command);
    QVERIFY(image);
    QCOMPARE(image->objectName(), QStringLiteral("Image1_%1").arg(imageIndex(command)));
    // commandRow must find the table row of this very command, not merely some row.
    QCOMPARE(commandRow(command).command, command);
    QCOMPARE(image->parentWidget(), s.strips[size_t(toolbar)]);
    // Every image is 360 by 330 twips at the top of its strip; only the left offset varies.
    QCOMPARE(image->geometry(), twipsRect(left, 0, 360, 330));
    QCOMPARE(image->toolTip(), toolTip);
    // Image 36 is made hidden and stays so when its strip shows; all others show.
    QCOMPARE(image->isVisible(), command != Command::SelectAll);
    QVERIFY(image->isEnabled());
}

// The table has 34 rows and the window holds 34 images, one for each row of
// everyImageAtItsPlace_data, so no image exists outside the table.
void TestCommandBar::onlyTheTableHasImages() {
    Strips s;
    QCOMPARE(commandTable().size(), size_t(34));
    // findChildren searches recursively by default, so this counts the images in all three strips.
    QCOMPARE(s.window.findChildren<ImageButton*>().size(), 34);
    for (const CommandRow& row : commandTable())
        QCOMPARE(s.bar->image(row.command)->objectName(),
                 QStringLiteral("Image1_%1").arg(imageIndex(row.command)));
}

// Only a left press released inside the image runs the command; every case shows the border while
// pressed.
void TestCommandBar::clicks_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("releaseInside");
    QTest::addColumn<bool>("runs");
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
    // Waiting for exposure lets grab render real pixels for the before and after comparisons.
    QVERIFY(QTest::qWaitForWindowExposed(&s.window));
    QSignalSpy clicked(s.bar.get(), &CommandBar::commandClicked);
    ImageButton* image = s.bar->image(Command::ToggleBold);
    const QImage before = look(image);

    QTest::mousePress(image, button);
    QVERIFY(image->pressLookShown());
    const QImage pressed = look(image);
    QVERIFY(pressed != before);
    // The single-line border sits along the edge of the image.
    QCOMPARE(pressed.pixelColor(0, 0), image->palette().color(QPalette::WindowText));
    // The top-left and bottom-right corners both carry the WindowText colour, so the border runs
    // all around the edge.
    QCOMPARE(pressed.pixelColor(pressed.width() - 1, pressed.height() - 1),
             image->palette().color(QPalette::WindowText));
    QCOMPARE(clicked.size(), 0); // the command waits for the release

    // The outside point lies 5 pixels past the right edge; a release there cancels the press
    // instead of running it.
    const QPoint at = releaseInside ? image->rect().center() : QPoint(image->width() + 5, 2);
    QTest::mouseRelease(image, button, {}, at);
    QVERIFY(!image->pressLookShown());
    // After any release the image looks exactly as it did before the press.
    QCOMPARE(look(image), before);
    QCOMPARE(clicked.size(), runs ? 1 : 0);
    if (runs)
        QCOMPARE(clicked.first().first().value<Command>(), Command::ToggleBold);
}

void TestCommandBar::disabledImageTakesNoClick() {
    Strips s;
    s.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s.window));
    QSignalSpy clicked(s.bar.get(), &CommandBar::commandClicked);
    // Disabled through the bar rather than on the widget itself.
    s.bar->setImageEnabled(Command::CutNote, false);
    ImageButton* image = s.bar->image(Command::CutNote);
    const QImage before = look(image);
    // Neither a left nor a right press on a disabled image draws the border or changes its look.
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        QTest::mousePress(image, button);
        QVERIFY(!image->pressLookShown());
        QCOMPARE(look(image), before);
        QTest::mouseRelease(image, button);
    }
    QCOMPARE(clicked.size(), 0);

    s.bar->setImageEnabled(Command::CutNote, true);
    // Re-enabling restores clicks: mouseClick presses and releases at the centre and runs CutNote
    // once.
    QTest::mouseClick(image, Qt::LeftButton);
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.first().first().value<Command>(), Command::CutNote);

    // Disabled while held down (the command of another image can do that): the
    // border goes and the release runs nothing.
    QTest::mousePress(image, Qt::LeftButton);
    // Disabling in the middle of a press drops the pressed look at once.
    s.bar->setImageEnabled(Command::CutNote, false);
    QVERIFY(!image->pressLookShown());
    // Enabling again before the release does not bring the press back, so the count below stays at
    // 1.
    s.bar->setImageEnabled(Command::CutNote, true);
    QTest::mouseRelease(image, Qt::LeftButton);
    QCOMPARE(clicked.size(), 1);
}

void TestCommandBar::toolTipChanges() {
    Strips s;
    s.bar->setImageToolTip(Command::Search, QStringLiteral("Return From Search Results"));
    QCOMPARE(s.bar->image(Command::Search)->toolTip(), QStringLiteral("Return From Search Results"));
    s.bar->setImageVisible(Command::NewSite, false);
    // isHidden is used because the window is never shown, so isVisible would be false for every
    // image.
    QVERIFY(s.bar->image(Command::NewSite)->isHidden());
}

// Our own drawings are what a desktop without the icons shows: each must show
// something, and no two images may look the same.
void TestCommandBar::picturesShowAndDiffer() {
    // The icons are drawn at 18 by 18 pixels, 324 in all.
    const QSize size(18, 18);
    QList<QImage> seen;
    for (const CommandRow& row : commandTable()) {
        const QImage picture = bundledCommandIcon(row).pixmap(size).toImage();
        QCOMPARE(picture.size(), size);
        // Counts pixels that are more than half opaque (alpha above 128); at least 20 of the 324
        // must be inked.
        int inked = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                inked += qAlpha(picture.pixel(x, y)) > 128;
        QVERIFY2(inked >= 20,
                 qPrintable(QStringLiteral("image %1 is nearly blank").arg(imageIndex(row.command))));
        // seen is filled in table order, so seen[i] belongs to row i of commandTable, which names
        // the image it matches.
        for (qsizetype i = 0; i < seen.size(); ++i)
            QVERIFY2(seen[i] != picture, qPrintable(QStringLiteral("image %1 looks like image %2")
                                                        .arg(imageIndex(row.command))
                                                        .arg(imageIndex(commandTable()[size_t(i)].command))));
        seen.append(picture);
        // commandIcon, the icon the bar actually uses, must also give a non-null pixmap at this
        // size.
        QVERIFY(!commandIcon(row).pixmap(size).isNull());
    }
}

void TestCommandBar::disabledPictureIsGreyed() {
    const QIcon icon = bundledCommandIcon(commandRow(Command::DeleteSite)); // a red cross
    const QImage normal = icon.pixmap(QSize(18, 18), QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(QSize(18, 18), QIcon::Disabled).toImage();
    // Pixel (9, 9) is the centre of the 18-pixel picture, on the cross.
    const QColor centre = normal.pixelColor(9, 9);
    const QColor greyed = disabled.pixelColor(9, 9);
    // HSV saturation runs from 0 to 255: the normal centre is above 150, and the disabled one must
    // fall below 60.
    QVERIFY(centre.hsvSaturation() > 150);
    QVERIFY2(greyed.hsvSaturation() < 60, qPrintable(greyed.name()));
}

QTEST_MAIN(TestCommandBar)
#include "tst_commandbar.moc"
