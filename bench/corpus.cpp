#include "corpus.h"

#include "store/Database.h"
#include "store/ResearchDatabase.h"
#include "store/Schema.h"

#include <QStringList>

#include <array>
#include <unordered_set>
#include <vector>

namespace {

// Draws below n; plain modulo keeps the sequence the same on every standard
// library (std distributions are not specified bit for bit).
int below(std::mt19937& random, int n) {
    return int(random() % std::uint32_t(n));
}

float unitFloat(std::mt19937& random) {
    return float(random() >> 8) * (1.0f / 16777216.0f);
}

constexpr std::array kWords = {
    "research", "source", "archive", "index",   "journal",  "review",   "library", "catalog", "network",
    "search",   "engine", "weather", "travel",  "market",   "science",  "history", "health",  "museum",
    "article",  "report", "summary", "data",    "link",     "page",     "update",  "notes",   "reference",
    "the",      "of",     "and",     "for",     "with",     "about",    "from",    "latest",  "annual",
    "online",   "public", "review",  "digital", "national", "regional", "daily",   "weekly",  "guide"};

// Accented words in Windows-1252 escapes, Cyrillic in Windows-1251 (font 2),
// and characters outside both as \uN? with '?' as the fallback.
constexpr std::array kAccented = {"caf\\'e9",  "na\\'efve",  "Z\\'fcrich",
                                  "se\\'f1or", "fa\\'e7ade", "\\'c5ngstr\\'f6m"};
constexpr std::array kCyrillic = {"\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2", "\\'ec\\'e8\\'f0",
                                  "\\'e4\\'e0\\'ed\\'ed\\'fb\\'e5"};
constexpr std::array kUnicode = {"\\u26085?\\u26412?", "\\u8364?", "\\u945?\\u946?\\u947?",
                                 "\\u1488?\\u1489?"};

const char* word(std::mt19937& random) {
    return kWords[std::size_t(below(random, int(kWords.size())))];
}

QString title(std::mt19937& random, int maxLength, int serial) {
    QString text;
    const int words = 2 + below(random, 3);
    for (int i = 0; i < words; ++i) {
        QString w = QString::fromLatin1(word(random));
        w[0] = w[0].toUpper();
        text += (i ? QStringLiteral(" ") : QString()) + w;
    }
    text += QStringLiteral(" %1").arg(serial);
    return text.right(maxLength).trimmed();
}

// Unique key digits as newkey makes them, drawn from the corpus generator, which is seeded.
QString uniqueKey(std::mt19937& random, std::unordered_set<QString>& used) {
    for (;;) {
        QString key = QStringLiteral("K") + newkeyDigits(unitFloat(random));
        if (used.insert(key).second)
            return key;
    }
}

} // namespace

QString CorpusRtf(std::mt19937& random, int approxBytes) {
    QString rtf =
        QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033"
                       "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman\\fcharset0 Times New Roman;}"
                       "{\\f2\\fswiss\\fcharset204 Arial;}}\r\n"
                       "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}\r\n"
                       "\\viewkind4\\uc1\\pard\\f0\\fs20 ");
    rtf.reserve(approxBytes + 256);
    int column = 0;
    while (rtf.size() < approxBytes) {
        const int roll = below(random, 100);
        if (roll < 6) {
            rtf += QStringLiteral("\\cf1\\b ") + QString::fromLatin1(word(random)) + u' ' +
                   QString::fromLatin1(word(random)) + QStringLiteral("\\cf0\\b0  ");
        } else if (roll < 9) {
            rtf += QStringLiteral("\\b ") + QString::fromLatin1(word(random)) + QStringLiteral("\\b0  ");
        } else if (roll < 11) {
            rtf += QString::fromLatin1(kAccented[std::size_t(below(random, int(kAccented.size())))]) + u' ';
        } else if (roll < 12) {
            rtf += QStringLiteral("\\f2 ") +
                   QString::fromLatin1(kCyrillic[std::size_t(below(random, int(kCyrillic.size())))]) +
                   QStringLiteral("\\f0  ");
        } else if (roll < 13) {
            rtf += QString::fromLatin1(kUnicode[std::size_t(below(random, int(kUnicode.size())))]) + u' ';
        } else if (roll < 14) {
            rtf += QStringLiteral("\\cf2 http://www.") + QString::fromLatin1(word(random)) +
                   QStringLiteral(".example/\\cf0  ");
        } else {
            rtf += QString::fromLatin1(word(random)) + u' ';
        }
        if (++column > 60) { // paragraphs of some sixty runs
            rtf += QStringLiteral("\\par\r\n");
            column = 0;
        }
    }
    rtf += QStringLiteral("\\par\r\n}\r\n");
    return rtf;
}

CorpusFigures WriteCorpus(const QString& path, const CorpusOptions& options) {
    // Keys come from newkey's range of about a million; leave room to draw.
    if (options.sources < 0 || options.notes < 0 || options.sources > 900000 || options.notes > 900000)
        throw DbError(QStringLiteral("A corpus holds 0 to 900,000 sources and as many notes."));

    CreateResearchDatabase(path, kInitialCategoryNames);
    Database database(path);
    database.Execute(QStringLiteral("PRAGMA cache_size = -65536"));
    std::mt19937 random(options.seed);
    CorpusFigures figures;

    Transaction transaction(database);
    std::unordered_set<QString> used;
    std::vector<QString> siteKeys;
    std::vector<QString> siteCategories;
    siteKeys.reserve(std::size_t(options.sources));
    siteCategories.reserve(std::size_t(options.sources));
    const QString insertSite = QStringLiteral("INSERT INTO WebSites (NodeKeyValue, Category, WebSiteTitle, "
                                              "WebSiteURL, WebSiteInfo) VALUES (?, ?, ?, ?, ?)");
    for (int i = 0; i < options.sources; ++i) {
        const QString key = uniqueKey(random, used);
        const QString category = QString::number(below(random, 9));
        const QString info = CorpusRtf(random, 2000 + below(random, 3000));
        figures.rtfBytes += info.size();
        database.Execute(insertSite,
                         {key, category, title(random, 35, i),
                          QStringLiteral("http://www.%1-%2.example/%3.html")
                              .arg(QString::fromLatin1(word(random)), QString::fromLatin1(word(random)))
                              .arg(i),
                          info});
        siteKeys.push_back(key);
        siteCategories.push_back(category);
    }

    used.clear();
    const QString insertNote = QStringLiteral("INSERT INTO Notes (NoteKeyValue, NodeKeyValue, Category, "
                                              "NoteTitle, NoteInfo) VALUES (?, ?, ?, ?, ?)");
    for (int i = 0; i < options.notes && options.sources > 0; ++i) {
        const std::size_t site = std::size_t(below(random, options.sources));
        const QString info = CorpusRtf(random, 300 + below(random, 1200));
        figures.rtfBytes += info.size();
        database.Execute(insertNote, {uniqueKey(random, used), siteKeys[site], siteCategories[site],
                                      title(random, 30, i), info});
    }
    transaction.Commit();
    database.Close();
    return figures;
}
