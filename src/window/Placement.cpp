// The window's place and size on the screen: applied from the settings at
// start-up and stored back at shutdown or when the layout has to grow it.

#include "window/App.h"
#include "window/Settings.h"
#include "window/Twips.h"
#include "window/Window.h"
#include "window/frmMain.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {
const QString kMain = QStringLiteral("Main");
QRect screenRect(const QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// The window's outer edges and size in twips, as stored in the settings.
struct TwipsGeometry {
    double left, top, width, height;
};

TwipsGeometry windowTwips(const QWidget& window) {
    const QRect outer = window.frameGeometry();
    return {double(pixelsToTwipsX(outer.x())), double(pixelsToTwipsY(outer.y())),
            double(pixelsToTwipsX(outer.width())), double(pixelsToTwipsY(outer.height()))};
}

void setOuterLeft(QWidget& w, int px) {
    w.move(px, w.frameGeometry().y());
}
void setOuterTop(QWidget& w, int px) {
    w.move(w.frameGeometry().x(), px);
}
void setOuterWidth(QWidget& w, int px) {
    const int frame = w.frameGeometry().width() - w.width();
    w.resize(std::max(1, px - frame), w.height());
}
void setOuterHeight(QWidget& w, int px) {
    const int frame = w.frameGeometry().height() - w.height();
    w.resize(w.width(), std::max(1, px - frame));
}

// A stored edge or size in twips. Only a hand-edited store holds a value no
// screen has; such values are held to a range that every conversion survives.
int storedTwips(const QString& text) {
    constexpr double kLimit = 10'000'000; // about seven metres
    const double value = leadingNumber(text);
    return std::isfinite(value) ? int(std::clamp(value, -kLimit, kLimit)) : 0;
}

// A stored geometry from another screen arrangement, or edited by hand, must
// still give a usable window: at least its size at creation, no larger than
// the screens' available area, and not wholly off every screen.
void keepOnScreen(frmMain& w) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return;
    const QRect desktop = primary->availableVirtualGeometry();
    const QSize frame = w.frameGeometry().size() - w.size();
    const QSize least(twipsToPixelsX(frmMain::kClientWidth), twipsToPixelsY(frmMain::kClientHeight));
    const QSize most = desktop.size() - frame;
    w.resize(std::clamp(w.width(), std::min(least.width(), most.width()), std::max(most.width(), 1)),
             std::clamp(w.height(), std::min(least.height(), most.height()), std::max(most.height(), 1)));
    // The window belongs to the screen that shows most of it, else to the
    // primary one. Where it fits that screen's available area it lies wholly
    // inside, so that its title bar and menu can be reached.
    const QRect outer = w.frameGeometry();
    QRect area = primary->availableGeometry();
    qint64 shown = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect part = screen->availableGeometry().intersected(outer);
        const qint64 size = part.isEmpty() ? 0 : qint64(part.width()) * part.height();
        if (size > shown) {
            shown = size;
            area = screen->availableGeometry();
        }
    }
    if (outer.width() > area.width() || outer.height() > area.height())
        area = desktop; // larger than one screen: inside the screens together
    if (outer.width() <= area.width() && outer.height() <= area.height()) {
        const int x = std::clamp(outer.x(), area.left(), area.right() + 1 - outer.width());
        const int y = std::clamp(outer.y(), area.top(), area.bottom() + 1 - outer.height());
        if (x != outer.x() || y != outer.y())
            w.move(x, y);
        return;
    }
    if (shown == 0)
        w.move(desktop.topLeft());
}

} // namespace

// Places the window as the settings say: each stored edge or size that is not
// exactly "0" is applied; a left edge of exactly "0" centres the window.
void applyStoredGeometry(App& app) {
    frmMain& w = *app.main;
    const QString left = app.settings.GetSetting(kMain, QStringLiteral("ScreenLeft"), QStringLiteral("0"));
    const QString top = app.settings.GetSetting(kMain, QStringLiteral("ScreenTop"), QStringLiteral("0"));
    const QString width = app.settings.GetSetting(kMain, QStringLiteral("ScreenWidth"), QStringLiteral("0"));
    const QString height =
        app.settings.GetSetting(kMain, QStringLiteral("ScreenHeight"), QStringLiteral("0"));
    const QString zero = QStringLiteral("0");
    if (left != zero)
        setOuterLeft(w, twipsToPixelsX(storedTwips(left)));
    if (top != zero)
        setOuterTop(w, twipsToPixelsY(storedTwips(top)));
    if (width != zero)
        setOuterWidth(w, twipsToPixelsX(storedTwips(width)));
    if (height != zero)
        setOuterHeight(w, twipsToPixelsY(storedTwips(height)));
    keepOnScreen(w);
    if (left == zero) {
        const QRect screen = screenRect(w);
        const QRect outer = w.frameGeometry();
        w.move(screen.x() + (screen.width() - outer.width()) / 2,
               screen.y() + (screen.height() - outer.height()) / 2);
    }
}

void StoreWindowGeometry(App& app) {
    const TwipsGeometry g = windowTwips(*app.main);
    app.settings.SaveSetting(kMain, QStringLiteral("ScreenLeft"), formatHashes(g.left));
    app.settings.SaveSetting(kMain, QStringLiteral("ScreenTop"), formatHashes(g.top));
    app.settings.SaveSetting(kMain, QStringLiteral("ScreenWidth"), formatHashes(g.width));
    app.settings.SaveSetting(kMain, QStringLiteral("ScreenHeight"), formatHashes(g.height));
    app.settings.sync();
}
