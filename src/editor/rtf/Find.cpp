/*
 * Case folding that keeps every character at its position, a find that searches the folded text
 * but judges word ends on the unfolded one, and the derived text that search keeps per stored
 * text. Because foldCase never changes a string's length or moves a character, a position found in
 * the folded text is the same position in the plain text.
 */
#include "editor/rtf/Find.h"

#include "editor/rtf/Rtf.h"

namespace rtf {

// Simple case folding, one code point for one, keeping every position where it was.
QString foldCase(QStringView s) {
    QString out(s.size(), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (c < 0x80) {
            d[i] = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && s[i + 1].isLowSurrogate()) {
            const char32_t cp = QChar::surrogateToUcs4(c, s[i + 1].unicode());
            const char32_t f = QChar::toCaseFolded(cp);
            if (QChar::requiresSurrogates(f)) {
                d[i] = QChar::highSurrogate(f);
                d[i + 1] = QChar::lowSurrogate(f);
            } else {
                d[i] = c;
                d[i + 1] = s[i + 1].unicode();
            }
            ++i;
        } else {
            // A lone surrogate, or a BMP character whose folding would need a pair, also stays as
            // it is.
            const char32_t f = QChar::toCaseFolded(char32_t(c));
            d[i] = QChar::requiresSurrogates(f) ? c : char16_t(f);
        }
    }
    return out;
}

namespace {

char32_t codePointBefore(QStringView s, qsizetype i) {
    const char16_t c = s[i - 1].unicode();
    if (QChar::isLowSurrogate(c) && i >= 2 && QChar::isHighSurrogate(s[i - 2].unicode()))
        return QChar::surrogateToUcs4(s[i - 2].unicode(), c);
    return c;
}

char32_t codePointAt(QStringView s, qsizetype i) {
    const char16_t c = s[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, s[i + 1].unicode());
    return c;
}

bool isWordChar(char32_t c) {
    return QChar::isLetterOrNumber(c);
}

} // namespace

int find(const QString& plain, const QString& what, int start, int options) {
    if (what.isEmpty() || what.size() > plain.size())
        return -1;
    for (QChar c : what) {
        if (c == u'\n' || c.unicode() == 0x2029 || c.unicode() == 0x2028)
            return -1;
    }
    // A negative start searches from 0. A start past the last possible match skips the loop and
    // returns -1.
    qsizetype from = std::max(start, 0);
    const bool matchCase = options & FindMatchCase;
    const bool wholeWord = options & FindWholeWord;
    QString foldedText;
    QString foldedWhat;
    if (!matchCase) {
        foldedText = foldCase(plain);
        foldedWhat = foldCase(what);
    }
    const QStringView text = matchCase ? QStringView(plain) : QStringView(foldedText);
    const QStringView key = matchCase ? QStringView(what) : QStringView(foldedWhat);
    const qsizetype m = key.size();
    // Word ends are tested on plain rather than on the folded text, which works because positions
    // match. A failed word test moves on by one, so overlapping matches are tried. Example:
    // whole-word "aa" in "aaa" fails at 0 on its end and at 1 on its start, then finds nothing
    // from 2, so the result is -1.
    while (from <= text.size() - m) {
        const qsizetype pos = text.indexOf(key, from);
        if (pos < 0)
            return -1;
        if (!wholeWord)
            return int(pos);
        const bool startOk = pos == 0 || !isWordChar(codePointBefore(plain, pos));
        const bool endOk = pos + m >= plain.size() || !isWordChar(codePointAt(plain, pos + m));
        if (startOk && endOk)
            return int(pos);
        from = pos + 1;
    }
    return -1;
}

// Folds the whole text once. foldKeepsWords turns false at the first changed character whose
// letter-or-digit status differs after folding, and the loop stops there.
SearchableText searchableText(const QString& storedText) {
    SearchableText derived;
    derived.plain = plainText(storedText);
    derived.folded = foldCase(derived.plain);
    const QString& plain = derived.plain;
    // Where folding changed a character, it must not change whether it is part of a word, or
    // the folded text would place word ends where the shown text has none.
    for (qsizetype i = 0; i < plain.size() && derived.foldKeepsWords; ++i) {
        if (plain[i] == derived.folded[i])
            continue;
        char32_t from = plain[i].unicode();
        char32_t to = derived.folded[i].unicode();
        if (plain[i].isHighSurrogate() && i + 1 < plain.size() && plain[i + 1].isLowSurrogate()) {
            from = QChar::surrogateToUcs4(plain[i], plain[i + 1]);
            to = QChar::surrogateToUcs4(derived.folded[i], derived.folded[i + 1]);
            ++i;
        }
        derived.foldKeepsWords = QChar::isLetterOrNumber(from) == QChar::isLetterOrNumber(to);
    }
    return derived;
}

} // namespace rtf
