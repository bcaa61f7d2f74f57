// The categories record's text: nine names, each behind its length in two digits.

#include "store/CategoryNames.h"

#include <QtTest>

// This declaration lets CategoryNames be used as a data column and with QFETCH.
Q_DECLARE_METATYPE(CategoryNames)

namespace {
// Names are copied into the first slots, and every slot after them stays an empty string.
CategoryNames names(std::initializer_list<QString> given) {
    CategoryNames out;
    std::copy(given.begin(), given.end(), out.begin());
    return out;
}
} // namespace

class TestCategoryNames : public QObject {
    Q_OBJECT

private slots:
    void encodeAndDecode_data() {
        QTest::addColumn<CategoryNames>("names");
        QTest::addColumn<QString>("text");

        // Each name is preceded by its length in two digits, so "Search Engines" is 14 and the
        // empty third name is just 00.
        QTest::newRow("the 80-character example")
            << names({"Search Engines", "News", "", "Reference", "Shopping", "Travel", "Sports", "Health",
                      "Computers"})
            << "14Search Engines04News0009Reference08Shopping06Travel06Sports06Health09Computers";
        // The 10 of "Ten chars." is split across two string literals, and the four empty names at
        // the end add 00 each, which gives 00000000.
        QTest::newRow("lengths 0, 1, 9, 10, 30")
            << names({"", "X", "123456789", "Ten chars.", QString(30, QLatin1Char('w')), "", "", "", ""})
            << "0001X091234567891"
               "0Ten chars.30" +
                   QString(30, QLatin1Char('w')) + "00000000";
        // The length is read before the name, so names that start with digits ("07", "2") are not
        // taken as lengths.
        QTest::newRow("names beginning with digits")
            << names({"1998 Elections", "07", "99 Luftballons", "", "", "", "", "", "2"})
            << "141998 Elections020714"
               "99 Luftballons0000000000012";
        // Nine empty names give nine 00 pairs, 18 zeros.
        QTest::newRow("all empty") << CategoryNames{} << "000000000000000000";
        // Lengths count QString characters, not UTF-8 bytes: Zürich is 06 and 日本 is 02.
        QTest::newRow("non-ASCII counts characters")
            << names({QString::fromUtf8("Zürich"), QString::fromUtf8("日本"), "", "", "", "", "", "", ""})
            << QString::fromUtf8("06Zürich02日本00000000000000");
    }

    void encodeAndDecode() {
        QFETCH(CategoryNames, names);
        QFETCH(QString, text);
        QCOMPARE(EncodeCategoryNames(names), text);
        // Each row must survive both directions: encoding gives the text and decoding gives the
        // names back.
        QCOMPARE(DecodeCategoryNames(text), names);
    }

    void decodeMalformed_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<CategoryNames>("names");

        QTest::newRow("empty text") << "" << CategoryNames{};
        // Decoding stops at the first bad length, or at the end of the text, and keeps the names
        // read so far; a name cut short is kept as it stands, so 14 followed by six letters gives
        // "Search".
        QTest::newRow("name cut short") << "14Search" << names({"Search"});
        QTest::newRow("lone digit after a name") << "04News0" << names({"News"});
        QTest::newRow("letters for a length") << "04NewsXY05Sport" << names({"News"});
        // A length needs two ASCII digits, so "4N", "-4", " 5" and Arabic-Indic digits are all
        // refused at that point.
        QTest::newRow("one-digit length") << "4News04Taxi" << CategoryNames{};
        QTest::newRow("blank in a length") << "04News 5Sport" << names({"News"});
        QTest::newRow("sign in a length") << "-4News" << CategoryNames{};
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("٠٤News") << CategoryNames{};
        QTest::newRow("text after the ninth name is ignored")
            << "01a01b01c01d01e01f01g01h01iTRAILING" << names({"a", "b", "c", "d", "e", "f", "g", "h", "i"});
    }

    void decodeMalformed() {
        QFETCH(QString, text);
        QFETCH(CategoryNames, names);
        QCOMPARE(DecodeCategoryNames(text), names);
    }

    void overlongNameKeepsTwoDigitLength() {
        CategoryNames long_{};
        long_[0] = QString(120, QLatin1Char('n'));
        long_[1] = QStringLiteral("next");
        const QString text = EncodeCategoryNames(long_);
        // A 120-character name is cut to 99, the largest two-digit length, and the next name
        // follows right after the 99 characters, so decoding stays aligned.
        QVERIFY(text.startsWith(QStringLiteral("99")));
        const CategoryNames back = DecodeCategoryNames(text);
        QCOMPARE(back[0], QString(99, QLatin1Char('n')));
        QCOMPARE(back[1], QStringLiteral("next"));
    }
};

QTEST_GUILESS_MAIN(TestCategoryNames)
#include "tst_categorynames.moc"
