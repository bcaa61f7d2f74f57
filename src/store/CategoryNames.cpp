/*
 * Converts the nine category names to and from the one text of the categories record, where each
 * entry is a two-digit length followed by that many characters.
 */
#include "store/CategoryNames.h"

namespace {
constexpr qsizetype kMaxNameLength = 99;

int digitValue(QChar c) {
    // Only the ASCII digits 0 to 9 count, and any other character gives -1, which stops decoding.
    return (c >= u'0' && c <= u'9') ? c.unicode() - u'0' : -1;
}
} // namespace

QString EncodeCategoryNames(const CategoryNames& names) {
    QString text;
    for (const QString& name : names) {
        const QString kept = name.left(kMaxNameLength);
        // The length is zero-padded to two digits, so "News" is written as "04News".
        text += QStringLiteral("%1").arg(kept.size(), 2, 10, QLatin1Char('0'));
        text += kept;
    }
    return text;
}

CategoryNames DecodeCategoryNames(const QString& text) {
    CategoryNames names;
    qsizetype at = 0;
    for (QString& name : names) {
        if (text.size() - at < 2)
            break;
        const int tens = digitValue(text.at(at));
        const int ones = digitValue(text.at(at + 1));
        if (tens < 0 || ones < 0)
            break;
        at += 2;
        // A length that claims more than is left is clipped: for "05News", 5 is more than the 4
        // characters left, so the name is "News".
        const qsizetype length = std::min<qsizetype>(tens * 10 + ones, text.size() - at);
        name = text.mid(at, length);
        at += length;
    }
    return names;
}
