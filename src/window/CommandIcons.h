#pragma once

// Pictures of the toolbar images, of the source list's link check marks and of the program itself.
//
// A toolbar picture comes from the desktop's icon theme when the theme has the
// row's icon; otherwise it is one of our own drawings, so that every image shows
// on any desktop (and on a bare X server or the offscreen platform). The badge of
// the row is painted over either.

#include "store/LinkChecks.h"
#include "window/Commands.h"

#include <QIcon>

// The picture the toolbar shows for a row: theme icon if there is one, else ours.
QIcon commandIcon(const CommandRow& row);

// Our own drawing for a row, ignoring the icon theme.
QIcon bundledCommandIcon(const CommandRow& row);

// The small mark a source list shows beside a source whose last link check found something
// wrong: a red cross (dead), a blue arrow (moved), an amber question mark (uncertain), an orange
// broken arrow (bad redirect). Drawn at any size; the same icon object for every row.
QIcon linkCheckMarkIcon(linkchecks::Mark mark);

// The program's picture (a globe under a magnifying glass), drawn at any size.
QIcon programIcon();
