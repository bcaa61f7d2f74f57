// The main window's arrangement: growing with the window, its minimum size,
// and the editor taking the width of the lists.

#include "support/MainFixture.h"

#include "app/Application.h"
#include "editor/RichTextBox.h"
#include "window/CommandBar.h"
#include "window/ImageButton.h"
#include "window/MainMenu.h"
#include "window/Twips.h"
#include "window/Window.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {
// One property of one control, in twips relative to its container.
struct Probe {
    // Label used in failure messages and as the key in measure's map.
    const char* name;
    // Reads the property from the window and returns it in twips.
    std::function<int(frmMain&)> read;
};

// tx and ty convert pixels to twips along the horizontal and vertical axes.
int tx(int px) {
    return pixelsToTwipsX(px);
}
int ty(int px) {
    return pixelsToTwipsY(px);
}

QList<Probe> probes() {
    // Each helper takes a function that picks a widget and returns a reader that converts one of
    // its coordinates to twips.
    auto left = [](auto pick) { return [pick](frmMain& w) { return tx(pick(w)->x()); }; };
    auto top = [](auto pick) { return [pick](frmMain& w) { return ty(pick(w)->y()); }; };
    auto width = [](auto pick) { return [pick](frmMain& w) { return tx(pick(w)->width()); }; };
    auto height = [](auto pick) { return [pick](frmMain& w) { return ty(pick(w)->height()); }; };
    QList<Probe> list{
        {"ToolBar(0) width", width([](frmMain& w) { return w.ToolBar[0]; })},
        {"ToolBar(1) width", width([](frmMain& w) { return w.ToolBar[1]; })},
        {"fmCategories width", width([](frmMain& w) { return w.fmCategories; })},
        {"fmSiteList width", width([](frmMain& w) { return w.fmSiteList; })},
        {"lblTitleBar left", left([](frmMain& w) { return w.lblTitleBar; })},
        {"exit image left", left([](frmMain& w) { return w.commands->image(Command::Exit); })},
        {"txtSiteDesc width", width([](frmMain& w) { return w.txtSiteDesc; })},
        {"cmdVisit left", left([](frmMain& w) { return w.cmdVisit; })},
        {"lblActualURL width", width([](frmMain& w) { return w.lblActualURL; })},
        {"URLList height", height([](frmMain& w) { return w.URLList; })},
        {"lstNotes height", height([](frmMain& w) { return w.lstNotes; })},
        {"lstNotes top", top([](frmMain& w) { return w.lstNotes; })},
        {"Line1 Y1", top([](frmMain& w) { return w.Line1; })},
        {"Line1 Y2", [](frmMain& w) { return ty(w.Line1->y() + w.Line1->height()); }},
        {"Label1 top", top([](frmMain& w) { return w.Label1; })},
        {"fmSiteList height", height([](frmMain& w) { return w.fmSiteList; })},
        {"txtSiteDesc height", height([](frmMain& w) { return w.txtSiteDesc; })},
        {"cmdVisit top", top([](frmMain& w) { return w.cmdVisit; })},
        {"ToolBar(2) top", top([](frmMain& w) { return w.ToolBar[2]; })},
        {"lblActualURL top", top([](frmMain& w) { return w.lblActualURL; })},
        {"lblSiteURL top", top([](frmMain& w) { return w.lblSiteURL; })},
        {"txtSiteDesc left", left([](frmMain& w) { return w.txtSiteDesc; })},
        {"URLList top", top([](frmMain& w) { return w.URLList; })},
        {"fmCategories height", height([](frmMain& w) { return w.fmCategories; })},
    };
    // Probe keeps only a const char*, so the option names come from static arrays rather than
    // built strings.
    for (int i = 0; i < 9; ++i) {
        static const char* const widths[9] = {"opt0 width", "opt1 width", "opt2 width",
                                              "opt3 width", "opt4 width", "opt5 width",
                                              "opt6 width", "opt7 width", "opt8 width"};
        static const char* const lefts[9] = {"opt0 left", "opt1 left", "opt2 left", "opt3 left", "opt4 left",
                                             "opt5 left", "opt6 left", "opt7 left", "opt8 left"};
        list.append({widths[i], [i](frmMain& w) { return tx(w.optCategory[size_t(i)]->width()); }});
        list.append({lefts[i], [i](frmMain& w) { return tx(w.optCategory[size_t(i)]->x()); }});
    }
    return list;
}

// How far each property moves when the window grows by dW and dH twips.
int expectedChange(const QString& name, int dW, int dH) {
    if (name.startsWith(QLatin1String("opt"))) {
        // The option index is the digit after "opt", and index divided by 3 gives its column. For
        // dW = 900, every option widens by 300, opt4's left moves 300 and opt7's moves 600. For dW
        // = 1001, column 2 moves 2*1001/3 = 667.
        const int column = (name.at(3).digitValue()) / 3;
        return name.endsWith(QLatin1String("width")) ? dW / 3 : column * dW / 3;
    }
    // byWidth entries follow the whole width change. The two lists and the toolbar under them
    // share the height change, so byHalfHeight entries move by half of it. byHeight entries follow
    // all of it. Any other probe, such as "txtSiteDesc left" or "fmCategories height", must stay
    // put.
    static const QStringList byWidth{"ToolBar(0) width",  "ToolBar(1) width", "fmCategories width",
                                     "fmSiteList width",  "lblTitleBar left", "exit image left",
                                     "txtSiteDesc width", "cmdVisit left",    "lblActualURL width"};
    static const QStringList byHalfHeight{"URLList height", "lstNotes height", "lstNotes top",  "Line1 Y1",
                                          "Line1 Y2",       "Label1 top",      "ToolBar(2) top"};
    static const QStringList byHeight{"fmSiteList height", "txtSiteDesc height", "cmdVisit top",
                                      "lblActualURL top", "lblSiteURL top"};
    if (byWidth.contains(name))
        return dW;
    if (byHalfHeight.contains(name))
        return dH / 2;
    if (byHeight.contains(name))
        return dH;
    return 0;
}

QMap<QString, int> measure(frmMain& w) {
    // QMap equality needs every name and value to match, which is what the QCOMPARE calls on two
    // measurements rely on.
    QMap<QString, int> values;
    for (const Probe& p : probes())
        values.insert(QString::fromLatin1(p.name), p.read(w));
    return values;
}

void resizeBy(frmMain& w, int dWTwips, int dHTwips) {
    // The twip change becomes a pixel change on the current size. Processing events lets the
    // window handle the resize before the caller measures.
    w.resize(w.width() + twipsToPixelsX(dWTwips), w.height() + twipsToPixelsY(dHTwips));
    QCoreApplication::processEvents();
}

// The main controls lie inside their frames and the window, and do not overlap.
// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    // The filter only counts Paint events. It returns false, so the widget still paints.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

void checkArrangement(frmMain& w) {
    const QRect client = w.centralWidget()->rect();
    for (QWidget* frame : {static_cast<QWidget*>(w.fmCategories), static_cast<QWidget*>(w.fmSiteList)}) {
        const QRect r = frame->geometry();
        // Each frame may stick out of the client area by up to 2 pixels at the sides and bottom
        // and 3 at the top.
        QVERIFY2(client.adjusted(-2, -3, 2, 2).contains(r), frame->objectName().toLatin1());
    }
    // The categories frame may overlap the sources frame by up to 2 pixels at its bottom edge.
    QVERIFY(!w.fmCategories->geometry().adjusted(0, 0, 0, -2).intersects(w.fmSiteList->geometry()));
    const QList<QWidget*> inSites{w.URLList,  w.lstNotes,   w.txtSiteDesc, w.lblActualURL,
                                  w.cmdVisit, w.ToolBar[1], w.ToolBar[2]};
    for (QWidget* c : inSites)
        QVERIFY2(w.fmSiteList->rect().contains(c->geometry()), c->objectName().toLatin1());
    for (int i = 0; i < inSites.size(); ++i) {
        for (int j = i + 1; j < inSites.size(); ++j) {
            // Hidden controls are skipped, because the maximised editor covers where the lists
            // were.
            if (inSites[i]->isHidden() || inSites[j]->isHidden())
                continue;
            QVERIFY2(!inSites[i]->geometry().intersects(inSites[j]->geometry()),
                     qPrintable(inSites[i]->objectName() + QLatin1String(" / ") + inSites[j]->objectName()));
        }
    }
    for (int i = 0; i < 9; ++i) {
        QVERIFY(w.fmCategories->rect().contains(w.optCategory[size_t(i)]->geometry()));
        // Options form columns of three. Only the last option of a column (i % 3 == 2) is checked
        // against the next option's left edge. opt8 has no next option, hence i < 8.
        if (i % 3 != 2)
            continue;
        if (i < 8)
            QVERIFY(w.optCategory[size_t(i)]->geometry().right() < w.optCategory[size_t(i + 1)]->x());
    }
}

// kListEntries are the menu entries, and kListImages the command images, that the maximised editor
// disables or hides.
const QStringList kListEntries{"mWebSitesNew",   "mWebSitesEdit",   "mWebSiteCut",        "mWebSitesCopy",
                               "mWebSitesPaste", "mWebSitesDelete", "mWebSitesProperties"};
const QList<Command> kListImages{Command::NewSite,   Command::EditSiteTitle, Command::DeleteSite,
                                 Command::PasteSite, Command::CopySite,      Command::CutSite};
} // namespace

class LayoutTest : public QObject {
    Q_OBJECT
private slots:
    void growsByTheChange_data();
    void growsByTheChange();
    void staysArrangedAtSeveralSizes_data();
    void staysArrangedAtSeveralSizes();
    void smallerThanAtCreationReturnsToItAndStores_data();
    void smallerThanAtCreationReturnsToItAndStores();
    void sizeChangeAfterMinimizeLaysNothingOut();
    void editorWidthToggle();
    void resizeWhileEditorMaximised();
    void windowPaintsAfterStartUp();
};

void LayoutTest::growsByTheChange_data() {
    QTest::addColumn<int>("dW");
    QTest::addColumn<int>("dH");
    // The zero row shows that laying out without any size change leaves every control where it
    // was.
    QTest::newRow("300 twips wider") << 300 << 0;
    QTest::newRow("600 twips taller") << 0 << 600;
    QTest::newRow("both") << 900 << 1200;
    QTest::newRow("same size") << 0 << 0;
}

void LayoutTest::growsByTheChange() {
    QFETCH(int, dW);
    QFETCH(int, dH);
    MainFixture f;
    f.createDatabase();
    f.start();
    const QMap<QString, int> before = measure(f.w());
    // At creation, the editor's height equals the two lists, the toolbar below them and 90 twips
    // of gaps.
    QCOMPARE(before.value("txtSiteDesc height"), before.value("URLList height") +
                                                     before.value("lstNotes height") +
                                                     ty(f.w().ToolBar[2]->height()) + 90);
    resizeBy(f.w(), dW, dH);
    // A zero change causes no resize, so the layout routine is called directly instead.
    if (dW == 0 && dH == 0)
        LayoutMain(*f.app);
    const QMap<QString, int> after = measure(f.w());
    // A control rounds to whole pixels; one pixel either way is its rounding.
    const int pixel = std::max(tx(1), ty(1));
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const int moved = after.value(it.key()) - it.value();
        const int expected = expectedChange(it.key(), dW, dH);
        QVERIFY2(
            std::abs(moved - expected) <= pixel,
            qPrintable(QStringLiteral("%1 moved %2, expected %3").arg(it.key()).arg(moved).arg(expected)));
    }
    QCOMPARE(f.w().txtSiteDesc->lineWrapColumnOrWidth(),
             twipsToPixelsX(tx(f.w().txtSiteDesc->width()) - 500));
}

void LayoutTest::staysArrangedAtSeveralSizes_data() {
    QTest::addColumn<int>("dW");
    QTest::addColumn<int>("dH");
    QTest::addColumn<bool>("maximised");
    QTest::newRow("as created") << 0 << 0 << false;
    QTest::newRow("wide and short") << 6000 << 15 << false;
    QTest::newRow("narrow and tall") << 15 << 5000 << false;
    // Resizing uses thirds, so 1001 becomes three steps of 333, 999 twips in total. That total is
    // not a multiple of a whole pixel.
    QTest::newRow("odd steps") << 1001 << 757 << false;
    QTest::newRow("editor maximised") << 3000 << 3000 << true;
}

void LayoutTest::staysArrangedAtSeveralSizes() {
    QFETCH(int, dW);
    QFETCH(int, dH);
    QFETCH(bool, maximised);
    MainFixture f;
    f.createDatabase();
    f.start();
    // The editor is maximised before the resizes, so the layout must keep it that way while the
    // window grows.
    if (maximised)
        cmdFullEditor_Click(*f.app);
    // In several steps, as a drag does.
    for (int step = 0; step < 3; ++step)
        resizeBy(f.w(), dW / 3, dH / 3);
    checkArrangement(f.w());
    if (maximised) {
        // Maximised, the editor is exactly as wide as ToolBar(1).
        QCOMPARE(f.w().txtSiteDesc->width(), f.w().ToolBar[1]->width());
        QVERIFY(f.w().fmSiteList->rect().contains(f.w().txtSiteDesc->geometry()));
    }
}

void LayoutTest::smallerThanAtCreationReturnsToItAndStores_data() {
    QTest::addColumn<int>("dW");
    QTest::addColumn<int>("dH");
    QTest::newRow("narrower") << -600 << 0;
    QTest::newRow("shorter") << 0 << -300;
    // This row first grows 1500 twips taller, then shrinks 900 twips narrower with no height
    // change.
    QTest::newRow("narrower, after growing taller") << -900 << 1500;
}

void LayoutTest::smallerThanAtCreationReturnsToItAndStores() {
    QFETCH(int, dW);
    QFETCH(int, dH);
    MainFixture f;
    f.createDatabase();
    f.start();
    const QSize atCreation = f.w().size();
    const QMap<QString, int> before = measure(f.w());
    if (dH > 0)
        resizeBy(f.w(), 0, dH);
    resizeBy(f.w(), dW, dH > 0 ? 0 : dH);
    // Both dimensions return to the size at creation, and so do the controls.
    QCOMPARE(f.w().size(), atCreation);
    QCOMPARE(measure(f.w()), before);
    // After clamping, the width last laid out is the minimum width.
    QCOMPARE(f.app->layout.LaidOutWidth, f.app->layout.MinWindowWidth);
    const QRect outer = f.w().frameGeometry();
    // The stored size is the outer frame, including borders and title, converted to twips.
    QCOMPARE(f.settings->GetSetting(QStringLiteral("Main"), QStringLiteral("ScreenWidth"), QString()),
             QString::number(tx(outer.width())));
    QCOMPARE(f.settings->GetSetting(QStringLiteral("Main"), QStringLiteral("ScreenHeight"), QString()),
             QString::number(ty(outer.height())));
}

void LayoutTest::sizeChangeAfterMinimizeLaysNothingOut() {
    MainFixture f;
    f.createDatabase();
    f.start();
    const QMap<QString, int> before = measure(f.w());
    // Minimizing counts as a size change; the next one is taken as its restore.
    f.w().setWindowState(Qt::WindowMinimized);
    // Minimising sets WasMinimized, and the restore that follows clears it without moving any
    // control.
    QVERIFY(f.app->layout.WasMinimized);
    f.w().setWindowState(Qt::WindowNoState);
    QVERIFY(!f.app->layout.WasMinimized);
    QCOMPARE(measure(f.w()), before);
    // The following change lays out from the size last laid out.
    resizeBy(f.w(), 300, 0);
    QCOMPARE(measure(f.w()).value("cmdVisit left"), before.value("cmdVisit left") + 300);
}

void LayoutTest::editorWidthToggle() {
    MainFixture f;
    f.createDatabase();
    f.start();
    frmMain& w = f.w();
    QAction* entry = w.menuEntry(QStringLiteral("mEditorMaximize"));
    // The two labels put the & mnemonic on different letters for the maximise and restore states.
    QCOMPARE(entry->text(), QStringLiteral("&Maximize Editor Width"));
    const QRect normal = w.txtSiteDesc->geometry();
    // The selection left some images disabled; the toggle does not change that.
    w.setImageEnabled(Command::EditSiteTitle, false);

    entry->trigger();
    QCOMPARE(w.cmdFullEditor->toolTip(), QStringLiteral("Restore Normal Editor Width"));
    QCOMPARE(entry->text(), QStringLiteral("Restore Normal Editor &Width"));
    QVERIFY(w.URLList->isHidden() && w.lstNotes->isHidden() && w.ToolBar[2]->isHidden());
    // The maximised editor moves left to the list's edge and keeps its right edge and height.
    QCOMPARE(w.txtSiteDesc->x(), w.URLList->x());
    QCOMPARE(w.txtSiteDesc->geometry().right(), normal.right());
    QCOMPARE(w.txtSiteDesc->height(), normal.height());
    for (Command image : kListImages)
        QVERIFY(w.commands->image(image)->isHidden());
    for (const QString& name : kListEntries)
        QVERIFY2(!w.menuEntry(name)->isEnabled(), qPrintable(name));
    QVERIFY(!w.menus->menu(QStringLiteral("mNotes"))->menuAction()->isEnabled());
    // The rest stays usable.
    QVERIFY(w.menuEntry(QStringLiteral("mWebSitesVisit"))->isEnabled());
    QVERIFY(!w.commands->image(Command::Visit)->isHidden());
    QCOMPARE(w.txtSiteDesc->lineWrapColumnOrWidth(), twipsToPixelsX(tx(w.txtSiteDesc->width()) - 500));

    // The restore goes through the button, so the menu entry and the button are shown to share one
    // toggle.
    QTest::mouseClick(w.cmdFullEditor, Qt::LeftButton);
    QCOMPARE(w.cmdFullEditor->toolTip(), QStringLiteral("Maximize Width of Editor"));
    QCOMPARE(entry->text(), QStringLiteral("Maximize &Width of Editor"));
    QCOMPARE(w.txtSiteDesc->geometry(), normal);
    QVERIFY(!w.URLList->isHidden() && !w.lstNotes->isHidden() && !w.ToolBar[2]->isHidden());
    for (Command image : kListImages)
        QVERIFY(!w.commands->image(image)->isHidden());
    QVERIFY(!w.commands->image(Command::EditSiteTitle)->isEnabled());
    for (const QString& name : kListEntries)
        QVERIFY2(w.menuEntry(name)->isEnabled(), qPrintable(name));
    QVERIFY(w.menus->menu(QStringLiteral("mNotes"))->menuAction()->isEnabled());
}

void LayoutTest::resizeWhileEditorMaximised() {
    MainFixture f;
    f.createDatabase();
    f.start();
    frmMain& w = f.w();
    const QRect normal = w.txtSiteDesc->geometry();
    cmdFullEditor_Click(*f.app);
    // The window grows while the editor is maximised. After the restore, the editor must still
    // have gained 300 twips of width and 600 of height, within one pixel.
    resizeBy(w, 300, 600);
    QCOMPARE(w.txtSiteDesc->width(), w.ToolBar[1]->width());
    cmdFullEditor_Click(*f.app);
    QCOMPARE(w.txtSiteDesc->x(), normal.x());
    QVERIFY(std::abs(tx(w.txtSiteDesc->width()) - tx(normal.width()) - 300) <= tx(1));
    QVERIFY(std::abs(ty(w.txtSiteDesc->height()) - ty(normal.height()) - 600) <= ty(1));
}

void LayoutTest::windowPaintsAfterStartUp() {
    // The window is laid out while its first showing is handled: the list of
    // sources must still be drawn, without anything else asking for it.
    MainFixture f;
    f.createDatabase();
    f.addSource(QStringLiteral("0"), QStringLiteral("A source"));
    // list is declared after f, so the counter is destroyed before the fixture and its window.
    std::unique_ptr<PaintCounter> list;
    // The counter watches the list's viewport, which is where a list view's paints arrive.
    f.start([&list](frmMain& w) { list = std::make_unique<PaintCounter>(w.URLList->viewport()); });
    // Waits up to 3 seconds, processing events, for at least one paint.
    QTRY_VERIFY_WITH_TIMEOUT(list->paints > 0, 3000);
}

// QTEST_MAIN creates a full application object because these tests show widgets.
QTEST_MAIN(LayoutTest)
#include "tst_layout.moc"
