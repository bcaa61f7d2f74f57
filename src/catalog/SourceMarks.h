#pragma once

// The link checks' marks in the source list: a small picture beside a source whose last check
// found it dead, moved, uncertain or with a bad redirect, its date and message in the tool tip.

#include "store/LinkChecks.h"

#include <QHash>
#include <QString>

class App;
class QListWidgetItem;

using SourceMarks = QHash<QString, linkchecks::SourceMark>;

// The marks of a category's sources, in one query; none when they cannot be read (the list is
// then shown without them: they are a help, and the list itself matters more).
SourceMarks ReadSourceMarks(App& app, const QString& category);
// Dresses a row with its mark, or takes a mark it has away (null); a row that already shows it
// is left alone.
void ShowSourceMark(QListWidgetItem& row, const linkchecks::SourceMark* mark);
// Sizes the list's pictures to its lines, so that a row with a mark is as high as one without.
void FitSourceMarks(App& app);
