/*
 * Converts between twips and pixels with the primary screen's logical resolution, rounding each
 * result to the nearest pixel or twip; twipsRect converts each of a rectangle's four values on its
 * own axis.
 */
#include "Twips.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace {
constexpr double kTwipsPerInch = 1440.0;

double dpiX() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, 96 dots per inch is assumed.
    return screen ? screen->logicalDotsPerInchX() : 96.0;
}
double dpiY() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}
} // namespace

int twipsToPixelsX(int twips) {
    // At 96 dots per inch, 9645 twips give 9645 × 96 / 1440 = 643 pixels; the product is taken
    // before the division, so precision is lost only at the final rounding.
    return int(std::lround(twips * dpiX() / kTwipsPerInch));
}
int twipsToPixelsY(int twips) {
    return int(std::lround(twips * dpiY() / kTwipsPerInch));
}
int pixelsToTwipsX(int pixels) {
    return int(std::lround(pixels * kTwipsPerInch / dpiX()));
}
int pixelsToTwipsY(int pixels) {
    return int(std::lround(pixels * kTwipsPerInch / dpiY()));
}

QRect twipsRect(int left, int top, int width, int height) {
    return QRect(twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width), twipsToPixelsY(height));
}
