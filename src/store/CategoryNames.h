#pragma once

#include <QString>

#include <array>

// The nine category names, in the order of the category buttons 0 to 8.
using CategoryNames = std::array<QString, 9>;

// The names a new database starts with.
inline const CategoryNames kInitialCategoryNames = {
    QStringLiteral("Search Engines"), QStringLiteral("News"),      QStringLiteral("Reference"),
    QStringLiteral("Shopping"),       QStringLiteral("Travel"),    QStringLiteral("Sports"),
    QStringLiteral("Health"),         QStringLiteral("Computers"), QStringLiteral("Miscellaneous")};

// The categories record's text: each name as its length in two digits followed
// by the name, nothing between entries ("04News00..."). A name longer than 99
// characters (the dialog allows 30) is cut to 99 so the length keeps two digits.
QString EncodeCategoryNames(const CategoryNames& names);

// Reads a categories record's text. A damaged text (shorter than its lengths
// claim, or a length field that is not two digits) gives the names read up to
// the damage, the one cut short as far as it goes, and empty names after it.
CategoryNames DecodeCategoryNames(const QString& text);
