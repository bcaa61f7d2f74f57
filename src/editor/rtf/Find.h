#pragma once

// The one Find over plain text, used both to highlight in the editor and to search every
// stored text, so the two always agree.

#include <QString>

namespace rtf {

enum FindOption {
    FindWholeWord = 2, // the characters just before and after are not letters or digits
    FindMatchCase = 4, // otherwise compared by simple case folding
};

// Position of the first match at or after start, or -1. A match never spans a paragraph end
// ('\n', U+2029, U+2028); an empty text to find matches nothing.
int find(const QString& plain, const QString& what, int start, int options);

// The case folding find compares by when case does not matter: one code point for one, so every
// position stays where it was, and a match of what in plain is a match of foldCase(what) in
// foldCase(plain) at the same place.
QString foldCase(QStringView text);

// A stored text as search sees it: the plain text the editor shows, the same case-folded, and
// whether folding keeps every character on its side of a word end (when it does not, the
// folded text cannot place word ends on its own).
struct SearchableText {
    QString plain;
    QString folded;
    bool foldKeepsWords = true;
};
SearchableText searchableText(const QString& storedText);

} // namespace rtf
