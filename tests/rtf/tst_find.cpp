// The one Find over plain text.

#include "editor/rtf/Find.h"

#include <QtTest>

// Each row calls rtf::find with the text, the text to find, a start index and an option set, and
// compares the index it returns, where -1 means no match; in these rows 4 matches case, 2 matches
// whole words only, and 6 does both.
class TstFind : public QObject {
    Q_OBJECT

private slots:
    void find_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("options");
        QTest::addColumn<int>("expected");

        QTest::newRow("plain") << "a cat sat"
                               << "cat" << 0 << 0 << 2;
        QTest::newRow("other case") << "a CAT sat"
                                    << "cat" << 0 << 0 << 2;
        // With case matched, "CAT" at 2 is skipped and "cat" is found at 6.
        QTest::newRow("match case skips other case") << "a CAT cat"
                                                     << "cat" << 0 << 4 << 6;
        QTest::newRow("match case none") << "a CAT"
                                         << "cat" << 0 << 4 << -1;
        // Case folds beyond ASCII: the six-letter word and a space put the match at 7, so the
        // sharp s counts as one character.
        QTest::newRow("folding beyond ascii")
            << QStringLiteral("Stra\u00dfe \u00c9T\u00c9") << QStringLiteral("\u00e9t\u00e9") << 0 << 0 << 7;
        QTest::newRow("greek final sigma folds")
            << QStringLiteral("\u039f\u03a3") << QStringLiteral("\u03bf\u03c2") << 0 << 0 << 0;
        QTest::newRow("inside a longer word") << "concatenate cat"
                                              << "cat" << 0 << 0 << 3;
        // Whole word skips "cat" inside "concatenate" and finds the separate one at 12.
        QTest::newRow("whole word skips inside") << "concatenate cat"
                                                 << "cat" << 0 << 2 << 12;
        QTest::newRow("whole word at both ends") << "cat"
                                                 << "cat" << 0 << 2 << 0;
        // A digit joins a word, so "cat9" fails and the match is at 5.
        QTest::newRow("whole word digits join") << "cat9 cat"
                                                << "cat" << 0 << 2 << 5;
        QTest::newRow("whole word punctuation") << "(cat)"
                                                << "cat" << 0 << 2 << 1;
        // An underscore separates words here, so the match is at 2.
        QTest::newRow("whole word underscore separates") << "x_cat_y"
                                                         << "cat" << 0 << 2 << 2;
        // A non-Latin letter joins the word, so the candidate at 1 fails and the match is at 5.
        QTest::newRow("whole word non-latin letters")
            << QStringLiteral("\u00e9cat cat") << "cat" << 0 << 2 << 5;
        // The candidate at 0 fails at its third character, and the search resumes at 1, not 3, so
        // it finds "aab" at 1.
        QTest::newRow("overlapping candidates") << "aaab"
                                                << "aab" << 0 << 0 << 1;
        // Both "ab" inside "abab" fail as whole words, leaving 5.
        QTest::newRow("whole word overlapping") << "abab ab"
                                                << "ab" << 0 << 2 << 5;
        // "Cat" at 0 and "cat" at 4 differ in case, so only 8 matches.
        QTest::newRow("both options") << "Cat cat CAT"
                                      << "CAT" << 0 << 6 << 8;
        QTest::newRow("start after match") << "cat cat"
                                           << "cat" << 1 << 0 << 4;
        QTest::newRow("start at match") << "cat cat"
                                        << "cat" << 4 << 0 << 4;
        QTest::newRow("start beyond") << "cat"
                                      << "cat" << 5 << 0 << -1;
        // A negative start searches from the beginning.
        QTest::newRow("negative start") << "cat"
                                        << "cat" << -3 << 0 << 0;
        // An empty text to find never matches, even in empty text.
        QTest::newRow("empty text to find") << "cat"
                                            << "" << 0 << 0 << -1;
        QTest::newRow("empty in empty") << ""
                                        << "" << 0 << 0 << -1;
        // No match may span a line feed, a paragraph separator or a line separator, even when the
        // text to find holds the same character.
        QTest::newRow("not across paragraph end") << "end\nstart"
                                                  << "end\nstart" << 0 << 0 << -1;
        QTest::newRow("not across paragraph separator")
            << QStringLiteral("end\u2029start") << QStringLiteral("end\u2029start") << 0 << 0 << -1;
        QTest::newRow("not across line separator")
            << QStringLiteral("end\u2028start") << QStringLiteral("end\u2028start") << 0 << 0 << -1;
        // A line feed bounds a word, so "cat" at 2 counts as whole.
        QTest::newRow("paragraph end is a word boundary") << "x\ncat\ny"
                                                          << "cat" << 0 << 2 << 2;
        QTest::newRow("longer than text") << "ca"
                                          << "cat" << 0 << 0 << -1;
        // Indexes count UTF-16 units; the astral letter at 2 folds to its lower case.
        QTest::newRow("astral letters fold")
            << QStringLiteral("x \U00010400") << QStringLiteral("\U00010428") << 0 << 0 << 2;
        // The astral letter takes units 0 and 1 and joins the first "cat" into a word, so the
        // match is at 6.
        QTest::newRow("astral letter joins word")
            << QStringLiteral("\U00010400cat cat") << "cat" << 0 << 2 << 6;
    }

    void find() {
        QFETCH(QString, text);
        QFETCH(QString, what);
        QFETCH(int, start);
        QFETCH(int, options);
        QFETCH(int, expected);
        QCOMPARE(rtf::find(text, what, start, options), expected);
    }
};

QTEST_MAIN(TstFind)
#include "tst_find.moc"
