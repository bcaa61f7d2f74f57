/*
 * Paints the program's icons through QIconEngine subclasses, so each picture is drawn afresh at
 * whatever size and device pixel ratio is asked for. A command icon takes the desktop theme's
 * picture when the theme has exactly the row's icon name. Otherwise it uses the bundled drawing
 * found under that same name in kDrawings, and a source or note badge is then painted over the
 * lower right corner. Drawings work in a 16 by 16 grid (the program icon in 64 by 64) scaled onto
 * a centred square, and the disabled look is made afterwards by the style from the finished
 * pixmap.
 */
#include "CommandIcons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>

#include <array>
#include <numbers>

namespace {

using namespace Qt::Literals::StringLiterals;

// Our drawings use a 16 by 16 grid, scaled to the size asked for.
constexpr qreal kGrid = 16.0;

const QColor kInk(40, 40, 40);
const QColor kPaper(255, 255, 255);
const QColor kRuled(150, 150, 150);
const QColor kBlue(40, 100, 210);
const QColor kDarkBlue(20, 50, 130);
const QColor kRed(205, 30, 30);
const QColor kGreen(30, 150, 50);
const QColor kYellow(245, 200, 70);
const QColor kBrown(150, 95, 40);

// Round caps and joins keep the short strokes of the small grid from ending in hard corners;
// widths are in grid units, so the default 0.9 becomes 1.8 pixels in an unbadged 32-pixel icon.
QPen inkPen(qreal width = 0.9, const QColor& color = kInk) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Letters are drawn as outlines fitted into a box, so they fill the box whatever
// the font's metrics; the face is whatever fontconfig gives for the family.
void drawLetters(QPainter& p, const QString& text, const QRectF& box, const QColor& color, bool serif,
                 bool bold, bool italic) {
    QFont font(serif ? u"Liberation Serif"_s : u"Liberation Sans"_s);
    font.setStyleHint(serif ? QFont::Serif : QFont::SansSerif);
    // Only the outline's shape matters, since the fit below scales it to the box; a large pixel
    // size gives that outline detail before it is shrunk.
    font.setPixelSize(64);
    font.setBold(bold);
    font.setItalic(italic);
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF bounds = path.boundingRect();
    // An outline with no area, as from empty text, is skipped; this also keeps the divisions below
    // from a zero width or height.
    if (bounds.isEmpty())
        return;
    // One scale for both axes keeps the letters' proportions, and the tighter ratio wins: an
    // outline 40 by 46 in a 12 by 14 box gets min(0.3, 0.304) = 0.3, filling the width and leaving
    // 0.2 of height.
    const qreal scale = std::min(box.width() / bounds.width(), box.height() / bounds.height());
    // Read the steps from the last: the outline's centre moves to the origin, is scaled, then
    // moves to the box's centre.
    QTransform fit;
    fit.translate(box.center().x(), box.center().y());
    fit.scale(scale, scale);
    fit.translate(-bounds.center().x(), -bounds.center().y());
    p.fillPath(fit.map(path), color);
}

void drawPage(QPainter& p, const QRectF& r, bool ruled = true) {
    constexpr qreal fold = 3.0;
    // The top right corner is cut off fold units each way, and the polyline below draws the crease
    // inside that cut.
    const QPolygonF outline{{r.left(), r.top()},
                            {r.right() - fold, r.top()},
                            {r.right(), r.top() + fold},
                            {r.right(), r.bottom()},
                            {r.left(), r.bottom()}};
    p.setPen(inkPen(0.8));
    p.setBrush(kPaper);
    p.drawPolygon(outline);
    p.drawPolyline(QPolygonF{
        {r.right() - fold, r.top()}, {r.right() - fold, r.top() + fold}, {r.right(), r.top() + fold}});
    if (!ruled)
        return;
    p.setPen(inkPen(0.7, kRuled));
    // Ruled lines start 4.5 units below the top and repeat every 2 units while above bottom minus
    // 1. For example, the page 14.5 tall at y 1 in drawProperties gets five lines, at 5.5 through
    // 13.5.
    for (qreal y = r.top() + 4.5; y < r.bottom() - 1.0; y += 2.0)
        p.drawLine(QPointF(r.left() + 1.5, y), QPointF(r.right() - 1.5, y));
}

void drawArrowHead(QPainter& p, QPointF tip, qreal angleDegrees, qreal size, const QColor& color) {
    // Angles count anticlockwise on screen, as drawArc does. The y part is flipped because screen
    // y grows downwards, so 0 points the tip right and 90 points it up.
    const qreal a = angleDegrees * std::numbers::pi / 180.0;
    // back runs from the tip to the middle of the head's base; side is half the base width, 0.6 of
    // size, across it.
    const QPointF back(-std::cos(a) * size, std::sin(a) * size);
    const QPointF side(std::sin(a) * size * 0.6, std::cos(a) * size * 0.6);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(QPolygonF{tip, tip + back + side, tip + back - side});
}

// A circular arrow turning anticlockwise, as for "back to how it was".
void drawTurnBack(QPainter& p, const QRectF& r, const QColor& color) {
    p.setPen(inkPen(1.5, color));
    p.setBrush(Qt::NoBrush);
    constexpr int start = 300, span = 250; // degrees, anticlockwise from 3 o'clock
    // drawArc takes sixteenths of a degree; the arc runs from 300 to 550 degrees, ending at 190.
    p.drawArc(r, start * 16, span * 16);
    const qreal end = (start + span) * std::numbers::pi / 180.0;
    // The end point on the ellipse, with the sine subtracted because screen y grows downwards.
    const QPointF tip(r.center().x() + std::cos(end) * r.width() / 2,
                      r.center().y() - std::sin(end) * r.height() / 2);
    // The arrow head points along the tangent of the arc at its end.
    drawArrowHead(p, tip, start + span + 90, 2.6, color);
}

void drawPencil(QPainter& p, QPointF tip, QPointF end) {
    // A unit vector from tip to end; tip and end must differ, or the length divided by is zero.
    const QPointF along = (end - tip) / std::hypot(end.x() - tip.x(), end.y() - tip.y());
    // The sharpened point takes the first 2.2 units, and the shaft runs from there to end with a
    // flat cap so it meets the point squarely.
    const QPointF wood = tip + along * 2.2;
    p.setPen(QPen(QColor(235, 160, 40), 2.4, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(wood, end);
    p.setPen(QPen(kInk, 0.5));
    p.setBrush(QColor(240, 210, 160));
    // Perpendicular to along, 1.2 units each way, giving the point a base 2.4 wide, the width of
    // the shaft's pen.
    const QPointF side(-along.y() * 1.2, along.x() * 1.2);
    p.drawPolygon(QPolygonF{tip, wood + side, wood - side});
}

void drawGlobe(QPainter& p, QPointF c, qreal r) {
    p.setPen(inkPen(0.8, kDarkBlue));
    p.setBrush(kBlue);
    p.drawEllipse(c, r, r);
    // The lines on the globe scale with its radius but never go below half a unit, so the badge's
    // globe of radius 3.5 still shows them.
    p.setPen(inkPen(std::max(0.5, r / 9), QColor(220, 235, 255)));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r * 0.42, r);
    p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
    // Latitude lines at half the radius above and below the equator. Their half-length of r times
    // 0.866, the square root of 0.75, puts their ends on the circle.
    const qreal dy = r * 0.5, dx = r * 0.866;
    p.drawLine(QPointF(c.x() - dx, c.y() - dy), QPointF(c.x() + dx, c.y() - dy));
    p.drawLine(QPointF(c.x() - dx, c.y() + dy), QPointF(c.x() + dx, c.y() + dy));
}

void drawJustified(QPainter& p, Qt::Alignment align) {
    p.setPen(inkPen(1.5));
    const std::array<qreal, 5> lengths{13, 8, 13, 8, 11};
    for (int i = 0; i < 5; ++i) {
        const qreal y = 2.5 + i * 2.75;
        const qreal len = lengths[size_t(i)];
        qreal left = 1.5;
        // Right alignment ends each line at 14.5, and centring puts its middle at 8; anything else
        // starts it at 1.5. AlignRight is tested first, so a value holding both flags draws
        // right-aligned.
        if (align & Qt::AlignRight)
            left = 14.5 - len;
        else if (align & Qt::AlignHCenter)
            left = 8.0 - len / 2;
        p.drawLine(QPointF(left, y), QPointF(left + len, y));
    }
}

// --- the drawings, one per icon name ---------------------------------------------

void drawCategory(QPainter& p) {
    p.setPen(inkPen(0.8, QColor(150, 110, 20)));
    p.setBrush(kYellow);
    p.drawPolygon(QPolygonF{{1, 3}, {6, 3}, {7.5, 4.5}, {15, 4.5}, {15, 14}, {1, 14}});
    p.drawLine(QPointF(1, 6.5), QPointF(15, 6.5));
    // Drawn last, so the pencil lies over the folder's outline from lower left to upper right.
    drawPencil(p, QPointF(6, 12.5), QPointF(14, 4.5));
}

void drawExit(QPainter& p) {
    p.setPen(inkPen(0.8));
    p.setBrush(QColor(120, 120, 120));
    p.drawRect(QRectF(2, 1.5, 8, 13));
    p.setBrush(kBrown);
    // The door panel is drawn over the frame, and its right edge reaches past the frame's bottom.
    p.drawPolygon(QPolygonF{{2, 1.5}, {7, 3}, {7, 16}, {2, 14.5}});
    p.setPen(inkPen(1.8, kRed));
    p.drawLine(QPointF(8.5, 8), QPointF(13, 8));
    // The shaft stops at 13 and the head, 3.2 long, ends at 15.5, so the two overlap by 0.7 and
    // leave no gap.
    drawArrowHead(p, QPointF(15.5, 8), 0, 3.2, kRed);
}

void drawBrowser(QPainter& p) {
    drawGlobe(p, QPointF(8, 8), 6.8);
}

void drawNew(QPainter& p) {
    drawPage(p, QRectF(2, 2, 10, 13.5), false);
    QPolygonF star;
    // Ten points 36 degrees apart, starting straight up and alternating between radius 3.8 and
    // 1.5, make a five-pointed star over the page's upper right.
    for (int i = 0; i < 10; ++i) {
        const qreal a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const qreal r = i % 2 ? 1.5 : 3.8;
        star << QPointF(11.5 + r * std::cos(a), 4.5 + r * std::sin(a));
    }
    p.setPen(inkPen(0.6, QColor(170, 120, 0)));
    p.setBrush(QColor(255, 215, 0));
    p.drawPolygon(star);
}

void drawProperties(QPainter& p) {
    drawPage(p, QRectF(1.5, 1, 11, 14.5));
    drawPencil(p, QPointF(4, 14), QPointF(14.5, 3.5));
}

void drawDelete(QPainter& p) {
    p.setPen(inkPen(2.8, kRed));
    p.drawLine(QPointF(3, 3), QPointF(13, 13));
    p.drawLine(QPointF(13, 3), QPointF(3, 13));
}

void drawCopy(QPainter& p) {
    drawPage(p, QRectF(1, 1, 9, 11));
    // The second page is drawn later, so it covers the first where they overlap.
    drawPage(p, QRectF(6, 4.5, 9, 11));
}

void drawPaste(QPainter& p) {
    p.setPen(inkPen(0.8));
    p.setBrush(QColor(175, 115, 55));
    p.drawRoundedRect(QRectF(2, 2, 12, 13.5), 1, 1);
    p.setBrush(kPaper);
    p.drawRect(QRectF(4, 4.5, 8, 9.5));
    p.setBrush(QColor(170, 170, 170));
    // The clip comes after the paper so it lies over both board and sheet.
    p.drawRoundedRect(QRectF(5, 1, 6, 3), 0.8, 0.8);
    p.setPen(inkPen(0.7, kRuled));
    for (qreal y = 7; y < 13.5; y += 2)
        p.drawLine(QPointF(5.2, y), QPointF(10.8, y));
}

void drawCut(QPainter& p) {
    p.setPen(inkPen(1.4, QColor(90, 90, 90)));
    p.drawLine(QPointF(5.5, 10.5), QPointF(11.5, 1));
    p.drawLine(QPointF(10.5, 10.5), QPointF(4.5, 1));
    p.setPen(inkPen(1.3, kRed));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(4.2, 12.6), 2.3, 2.3);
    p.drawEllipse(QPointF(11.8, 12.6), 2.3, 2.3);
}

void drawFont(QPainter& p) {
    drawLetters(p, u"Aa"_s, QRectF(0.5, 2, 15, 12), kInk, true, false, false);
}

void drawBold(QPainter& p) {
    drawLetters(p, u"B"_s, QRectF(2, 1, 12, 14), kInk, false, true, false);
}

void drawItalic(QPainter& p) {
    drawLetters(p, u"I"_s, QRectF(2, 1, 12, 14), kInk, true, false, true);
}

void drawUnderline(QPainter& p) {
    drawLetters(p, u"U"_s, QRectF(3, 0.5, 10, 11.5), kInk, false, false, false);
    // The underline is a filled bar below the box the letter is fitted into.
    p.fillRect(QRectF(2.5, 13.3, 11, 1.6), kInk);
}

void drawDefaultFont(QPainter& p) {
    drawLetters(p, u"A"_s, QRectF(0.5, 0.5, 10, 11), kInk, true, false, false);
    // The turning arrow sits over the letter's lower right.
    drawTurnBack(p, QRectF(9, 8.5, 6, 6), kGreen);
}

void drawLeft(QPainter& p) {
    drawJustified(p, Qt::AlignLeft);
}
void drawRight(QPainter& p) {
    drawJustified(p, Qt::AlignRight);
}
void drawCenter(QPainter& p) {
    drawJustified(p, Qt::AlignHCenter);
}

void drawStamp(QPainter& p) {
    p.setPen(inkPen(1.1));
    p.setBrush(kPaper);
    p.drawEllipse(QPointF(8, 8), 6.8, 6.8);
    // i steps 0, 3, 6 and 9, giving four ticks 90 degrees apart. Here angles run clockwise from
    // the top, with sine for x and minus cosine for y.
    for (int i = 0; i < 12; i += 3) {
        const qreal a = i * std::numbers::pi / 6;
        p.drawLine(QPointF(8 + 5.4 * std::sin(a), 8 - 5.4 * std::cos(a)),
                   QPointF(8 + 6.3 * std::sin(a), 8 - 6.3 * std::cos(a)));
    }
    p.setPen(inkPen(1.2));
    p.drawLine(QPointF(8, 8), QPointF(8, 3.8));
    p.setPen(inkPen(1.2, kRed));
    p.drawLine(QPointF(8, 8), QPointF(11.5, 9.8));
}

void drawPrint(QPainter& p) {
    // The sheet coming out of the top is drawn first, so the printer body covers its lower part.
    drawPage(p, QRectF(4, 1, 8, 6), false);
    p.setPen(inkPen(0.8));
    p.setBrush(QColor(165, 165, 170));
    p.drawRoundedRect(QRectF(1, 6, 14, 6.5), 1.2, 1.2);
    p.setBrush(kPaper);
    p.drawRect(QRectF(4, 10, 8, 5));
    p.setPen(inkPen(0.7, kRuled));
    p.drawLine(QPointF(5.2, 12), QPointF(10.8, 12));
    p.drawLine(QPointF(5.2, 13.6), QPointF(10.8, 13.6));
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawEllipse(QPointF(13, 8), 0.8, 0.8);
}

void drawSave(QPainter& p) {
    p.setPen(inkPen(0.8, kDarkBlue));
    p.setBrush(kBlue);
    p.drawPolygon(QPolygonF{{1.5, 1.5}, {13, 1.5}, {14.5, 3}, {14.5, 14.5}, {1.5, 14.5}});
    p.setBrush(QColor(200, 200, 205));
    p.drawRect(QRectF(4, 1.5, 8, 4.5));
    p.setBrush(kDarkBlue);
    p.drawRect(QRectF(9.3, 2.3, 1.6, 2.9));
    p.setBrush(kPaper);
    p.drawRect(QRectF(3.5, 8.5, 9, 6));
    p.setPen(inkPen(0.7, kRuled));
    p.drawLine(QPointF(4.7, 10.5), QPointF(11.3, 10.5));
    p.drawLine(QPointF(4.7, 12.5), QPointF(11.3, 12.5));
}

void drawFind(QPainter& p) {
    // The handle is drawn before the lens, so the lens covers the handle's inner end.
    p.setPen(QPen(kBrown, 2.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
    p.setPen(inkPen(1.5));
    p.setBrush(QColor(205, 228, 255));
    p.drawEllipse(QPointF(6.5, 6.5), 4.8, 4.8);
}

void drawSpelling(QPainter& p) {
    drawLetters(p, u"abc"_s, QRectF(0.5, 0.5, 15, 7), kInk, false, true, false);
    p.setPen(inkPen(2.0, kGreen));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF{{3, 11.5}, {6.5, 14.8}, {14, 8.5}});
}

void drawSelectAll(QPainter& p) {
    // The fill goes down before the dashed border, so the border stays visible over it.
    p.fillRect(QRectF(1.5, 1.5, 13, 13), QColor(180, 205, 255));
    p.setPen(QPen(kInk, 0.9, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.setPen(inkPen(1.0));
    for (qreal y = 5; y < 13; y += 3)
        p.drawLine(QPointF(4, y), QPointF(12, y));
}

void drawRevert(QPainter& p) {
    drawPage(p, QRectF(1, 1, 10, 14.5));
    drawTurnBack(p, QRectF(8, 7.5, 7, 7), kBlue);
}

void drawTextColor(QPainter& p) {
    drawLetters(p, u"A"_s, QRectF(2.5, 0.5, 11, 10.5), kInk, true, false, false);
    p.fillRect(QRectF(1, 12.3, 14, 3.2), kRed);
}

// Pairs a theme icon name with the drawing used in its place.
struct Drawing {
    QLatin1StringView iconName;
    void (*draw)(QPainter&);
};

// Keyed by the same names the command rows ask of the theme, so a missing theme icon falls back to
// the drawing of the same name. A name not listed draws nothing, leaving the picture clear apart
// from any badge.
constexpr std::array kDrawings{
    Drawing{"folder"_L1, drawCategory},
    Drawing{"application-exit"_L1, drawExit},
    Drawing{"web-browser"_L1, drawBrowser},
    Drawing{"document-new"_L1, drawNew},
    Drawing{"document-properties"_L1, drawProperties},
    Drawing{"edit-delete"_L1, drawDelete},
    Drawing{"edit-copy"_L1, drawCopy},
    Drawing{"edit-paste"_L1, drawPaste},
    Drawing{"edit-cut"_L1, drawCut},
    Drawing{"preferences-desktop-font"_L1, drawFont},
    Drawing{"format-text-bold"_L1, drawBold},
    Drawing{"format-text-italic"_L1, drawItalic},
    Drawing{"format-text-underline"_L1, drawUnderline},
    Drawing{"edit-clear"_L1, drawDefaultFont},
    Drawing{"format-justify-left"_L1, drawLeft},
    Drawing{"format-justify-right"_L1, drawRight},
    Drawing{"format-justify-center"_L1, drawCenter},
    Drawing{"appointment-new"_L1, drawStamp},
    Drawing{"document-print"_L1, drawPrint},
    Drawing{"document-save"_L1, drawSave},
    Drawing{"edit-find"_L1, drawFind},
    Drawing{"tools-check-spelling"_L1, drawSpelling},
    Drawing{"edit-select-all"_L1, drawSelectAll},
    Drawing{"document-revert"_L1, drawRevert},
    Drawing{"format-text-color"_L1, drawTextColor},
};

void drawBundled(QPainter& p, QLatin1StringView iconName) {
    // A linear scan of the table; with a duplicate name the first entry wins.
    for (const Drawing& d : kDrawings) {
        if (d.iconName == iconName) {
            d.draw(p);
            return;
        }
    }
}

// The badge sits in the lower right corner, over a pale halo that keeps it
// apart from the picture beneath.
void drawBadge(QPainter& p, CommandBadge badge) {
    // Badge coordinates are in the full 16-unit grid, centred 3.7 units from the right and bottom
    // edges.
    const QPointF c(12.3, 12.3);
    p.setPen(Qt::NoPen);
    // A nearly opaque white halo: the globe is 0.9 units smaller than its disc, and the note is 1
    // unit inside its square on each side. With neither badge nothing is painted.
    p.setBrush(QColor(255, 255, 255, 220));
    if (badge == CommandBadge::Source) {
        p.drawEllipse(c, 4.4, 4.4);
        drawGlobe(p, c, 3.5);
    } else if (badge == CommandBadge::Note) {
        const QRectF note(c.x() - 3.4, c.y() - 3.4, 6.8, 6.8);
        p.drawRect(note.adjusted(-1, -1, 1, 1));
        p.setPen(inkPen(0.7, QColor(150, 115, 0)));
        p.setBrush(QColor(255, 232, 110));
        p.drawRect(note);
        p.setPen(inkPen(0.6, kInk));
        p.drawLine(QPointF(note.left() + 1.3, c.y() - 1), QPointF(note.right() - 1.3, c.y() - 1));
        p.drawLine(QPointF(note.left() + 1.3, c.y() + 1), QPointF(note.right() - 1.3, c.y() + 1));
    }
}

// Paints the theme's icon, or our drawing, and the badge; the disabled look is
// the style's own greyed version of that picture.
class CommandIconEngine : public QIconEngine {
public:
    // theme may be null, and then the bundled drawing for iconName is painted instead.
    CommandIconEngine(QIcon theme, QLatin1StringView iconName, CommandBadge badge)
        : m_theme(std::move(theme)), m_iconName(iconName), m_badge(badge) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // The pixmap is made at the device's pixel size and marked with its ratio, so it lands on
        // rect at logical size and stays sharp on high-density screens. Without a device the ratio
        // is 1.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pm = pixmap(rect.size() * dpr, mode, state);
        pm.setDevicePixelRatio(dpr);
        painter->drawPixmap(rect.topLeft(), pm);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // On and off states look the same.
        Q_UNUSED(state);
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        // An empty size gets an empty, clear pixmap, since nothing can be painted on it.
        if (size.isEmpty())
            return pm;
        {
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            // Drawings are square: side is the smaller dimension and origin centres the square, so
            // a 48 by 32 pixmap draws in the 32-pixel square starting at x 8.
            const qreal side = std::min(size.width(), size.height());
            const QPointF origin((size.width() - side) / 2, (size.height() - side) / 2);
            if (!m_theme.isNull()) {
                // The theme picture is laid out over the whole pixmap and centred by the icon
                // itself, not in the square.
                m_theme.paint(&p, QRect(QPoint(), size), Qt::AlignCenter);
            } else {
                p.save();
                p.translate(origin);
                // With a badge our drawing shrinks towards the upper left to leave the
                // corner to the badge.
                const qreal room = m_badge == CommandBadge::None ? kGrid : kGrid - 2.5;
                // With a badge the drawing keeps 13.5 of 16 units. In a 32-pixel icon the scale is
                // 2 × 13.5 / 16 = 1.6875, so the drawing spans 27 pixels from the top left and
                // leaves 5 for the badge.
                p.scale(side / kGrid * room / kGrid, side / kGrid * room / kGrid);
                drawBundled(p, m_iconName);
                p.restore();
            }
            // The badge goes over either picture at full grid scale; the restore above has undone
            // the drawing's shrink.
            if (m_badge != CommandBadge::None) {
                p.translate(origin);
                p.scale(side / kGrid, side / kGrid);
                drawBadge(p, m_badge);
            }
        }
        // The disabled look is made from the finished picture, badge included. The inner block has
        // already ended the painter, so the pixmap the style receives is complete.
        if (mode == QIcon::Disabled) {
            QStyleOption option;
            // The application palette is used because the engine has no widget of its own.
            option.palette = QApplication::palette();
            return QApplication::style()->generatedIconPixmap(QIcon::Disabled, pm, &option);
        }
        return pm;
    }

    // Every size is drawn exactly, so the size asked for is the actual size.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    // The theme icon, name and badge are all the engine's state, so the copy paints the same
    // picture.
    QIconEngine* clone() const override { return new CommandIconEngine(m_theme, m_iconName, m_badge); }
    QString key() const override { return u"QuellmarkCommandIcon"_s; }

private:
    QIcon m_theme;
    QLatin1StringView m_iconName;
    CommandBadge m_badge;
};

// An engine that draws with paint() alone: its pixmaps start clear, where the default pixmap()
// leaves the corners uninitialised.
class DrawnIconEngine : public QIconEngine {
public:
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        // paint draws into the whole pixmap, over the transparent fill.
        paint(&p, QRect(QPoint(), size), mode, state);
        return pm;
    }
};

class ProgramIconEngine : public DrawnIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const qreal side = std::min(rect.width(), rect.height());
        painter->translate(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
        // The program icon works in a 64-unit grid on the centred square, so the coordinates below
        // are in those units.
        painter->scale(side / 64.0, side / 64.0);
        // Centred up and left of the middle, leaving the lower right for the magnifying glass.
        drawGlobe(*painter, QPointF(27, 27), 24);
        // Two continents, so the globe reads as the earth.
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(60, 160, 70, 210));
        painter->drawPolygon(QPolygonF{{14, 14}, {24, 10}, {28, 16}, {22, 22}, {24, 30}, {16, 28}, {10, 20}});
        painter->drawPolygon(QPolygonF{{32, 30}, {40, 26}, {46, 32}, {40, 44}, {34, 42}});
        // The magnifying glass over the lower right.
        painter->setPen(QPen(kBrown, 7, Qt::SolidLine, Qt::RoundCap));
        painter->drawLine(QPointF(50, 50), QPointF(60, 60));
        painter->setPen(QPen(kInk, 3.5));
        painter->setBrush(QColor(220, 240, 255, 150));
        // A translucent lens over the globe's lower right, drawn after the handle so it covers the
        // handle's inner end.
        painter->drawEllipse(QPointF(42, 42), 12, 12);
        painter->restore();
    }
    QIconEngine* clone() const override { return new ProgramIconEngine; }
    QString key() const override { return u"QuellmarkProgramIcon"_s; }
};

// A disc in the outcome's colour with a white sign on it, so that it reads on any row colour.
class MarkIconEngine : public DrawnIconEngine {
public:
    explicit MarkIconEngine(linkchecks::Mark mark) : m_mark(mark) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        using linkchecks::Mark;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const qreal side = std::min(rect.width(), rect.height());
        painter->translate(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
        painter->scale(side / kGrid, side / kGrid);
        const QPointF c(8, 8);
        // The disc is red unless the mark is one of the three given other colours; Dead keeps red.
        QColor disc = kRed;
        if (m_mark == Mark::Moved)
            disc = kBlue;
        else if (m_mark == Mark::Uncertain)
            disc = QColor(225, 160, 0);
        else if (m_mark == Mark::BadRedirect)
            disc = QColor(235, 110, 20);
        painter->setPen(Qt::NoPen);
        painter->setBrush(disc);
        painter->drawEllipse(c, 6.5, 6.5);
        const QPen sign(kPaper, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        // Each of the four marks gets its own white sign; a mark with no case here gets the bare
        // disc.
        switch (m_mark) {
        case Mark::Dead:
            painter->setPen(sign);
            painter->drawLine(QPointF(5.3, 5.3), QPointF(10.7, 10.7));
            painter->drawLine(QPointF(10.7, 5.3), QPointF(5.3, 10.7));
            break;
        case Mark::Moved:
            painter->setPen(sign);
            painter->drawLine(QPointF(4.5, 8), QPointF(10.5, 8));
            painter->drawPolyline(QPolygonF{{8.3, 5.3}, {11, 8}, {8.3, 10.7}});
            break;
        case Mark::Uncertain:
            // The question mark is a fitted outline, like the toolbar letters, in the sign's
            // white.
            drawLetters(*painter, u"?"_s, QRectF(5, 3.6, 6, 8.8), kPaper, false, true, false);
            break;
        case Mark::BadRedirect:
            // An arrow that breaks off before its head.
            painter->setPen(sign);
            painter->drawLine(QPointF(4.3, 8), QPointF(7, 8));
            painter->drawPolyline(QPolygonF{{9.3, 5.3}, {12, 8}, {9.3, 10.7}});
            // The line stops at 7 and the head's arms meet at 12; the dot sits in the gap between
            // them.
            painter->drawPoint(QPointF(9.2, 8));
            break;
        }
        painter->restore();
    }
    QIconEngine* clone() const override { return new MarkIconEngine(m_mark); }
    QString key() const override { return u"QuellmarkLinkCheckMark"_s; }

private:
    linkchecks::Mark m_mark;
};

} // namespace

QIcon linkCheckMarkIcon(linkchecks::Mark mark) {
    // QIcon takes ownership of the engine; each call makes a new one.
    return QIcon(new MarkIconEngine(mark));
}

QIcon commandIcon(const CommandRow& row) {
    const QString name = row.iconName;
    // hasThemeIcon, unlike fromTheme alone, refuses the shortened "generic" name
    // that the theme lookup falls back to (edit-cut -> edit), which would be a
    // different picture.
    QIcon theme = QIcon::hasThemeIcon(name) ? QIcon::fromTheme(name) : QIcon();
    // The engine keeps the row's name for the bundled drawing even when the theme supplies the
    // picture.
    return QIcon(new CommandIconEngine(std::move(theme), row.iconName, row.badge));
}

QIcon bundledCommandIcon(const CommandRow& row) {
    // Always the bundled drawing, whatever the theme holds, with the row's badge.
    return QIcon(new CommandIconEngine(QIcon(), row.iconName, row.badge));
}

QIcon programIcon() {
    return QIcon(new ProgramIconEngine);
}
