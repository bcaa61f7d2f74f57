#pragma once

// Pictures of the toolbar images and of the program itself.
//
// A toolbar picture comes from the desktop's icon theme when the theme has the
// row's icon; otherwise it is one of our own drawings, so that every image shows
// on any desktop (and on a bare X server or the offscreen platform). The badge of
// the row is painted over either.

#include "window/Commands.h"

#include <QIcon>

// The picture the toolbar shows for a row: theme icon if there is one, else ours.
QIcon commandIcon(const CommandRow& row);

// Our own drawing for a row, ignoring the icon theme.
QIcon bundledCommandIcon(const CommandRow& row);

// The program's picture (a globe under a magnifying glass), drawn at any size.
QIcon programIcon();
