#pragma once

// Geometry of the windows is designed in twips (1440 to the inch); these convert
// with the screen's logical resolution.

#include <QRect>

int twipsToPixelsX(int twips);
int twipsToPixelsY(int twips);
int pixelsToTwipsX(int pixels);
int pixelsToTwipsY(int pixels);
QRect twipsRect(int left, int top, int width, int height);
