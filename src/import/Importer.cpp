// Bookmarks into sources: the short title, the research information, the duplicate test
// and the one transaction that stores them; and the links a drop carries.

#include "import/Import.h"

#include "editor/rtf/Rtf.h"
#include "store/ResearchDatabase.h"
#include "store/Schema.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QSet>
#include <QStringDecoder>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>

namespace {
constexpr qsizetype kTitleLength = 35;

const QString kWebSiteTitle = QStringLiteral("WebSiteTitle");
const QString kWebSiteURL = QStringLiteral("WebSiteURL");
const QString kWebSiteInfo = QStringLiteral("WebSiteInfo");
const QString kCategory = QStringLiteral("Category");

bool isTitleEnd(QChar c) {
    return c.isSpace() || c == u'-' || c == u':' || c == u'|' || c == u',' || c == u';' || c == u'\x2013' ||
           c == u'\x2014';
}

// The research information of an imported source: its full title, where it was filed and
// when, as plain paragraphs written by the RTF writer.
class InfoWriter {
public:
    QString info(const BookmarkTree& tree, const BookmarkTree::Bookmark& bookmark) {
        QStringList lines{bookmark.title.isEmpty() ? bookmark.url : bookmark.title};
        const QString path = tree.folderPath(bookmark.folder);
        if (!path.isEmpty())
            lines << QStringLiteral("Folder: ") + path;
        if (bookmark.added.isValid())
            lines << QStringLiteral("Bookmarked: ") + bookmark.added.toString(Qt::ISODate).left(10);
        m_document.setPlainText(lines.join(u'\n'));
        return rtf::storedText(rtf::writeRtf(m_document));
    }

private:
    QTextDocument m_document; // one for every source: only its text changes
};
} // namespace

QString ShortSourceTitle(const QString& title, const QString& url) {
    QString text = title.simplified();
    if (text.isEmpty()) {
        const QUrl address(url.trimmed());
        text = address.host().isEmpty() ? url.simplified() : address.host();
    }
    if (text.size() <= kTitleLength)
        return text;
    qsizetype cut = kTitleLength;
    if (!text.at(kTitleLength).isSpace()) {
        qsizetype space = kTitleLength - 1;
        while (space > 0 && !text.at(space).isSpace())
            --space;
        if (space > 0)
            cut = space;
        else if (text.at(cut - 1).isHighSurrogate())
            --cut; // never half a character
    }
    while (cut > 1 && isTitleEnd(text.at(cut - 1)))
        --cut;
    return text.left(cut);
}

QString ComparableUrl(const QString& url) {
    QString address = url.trimmed();
    const qsizetype fragment = address.indexOf(u'#');
    if (fragment >= 0)
        address.truncate(fragment);
    if (address.endsWith(u'/'))
        address.chop(1);
    return address;
}

ImportChoice ImportEverything(const BookmarkTree& tree, const QString& category) {
    ImportChoice choice;
    choice.category.assign(tree.bookmarks.size(), category);
    return choice;
}

ImportResult ImportBookmarks(ResearchDatabase& db, const BookmarkTree& tree, const ImportChoice& choice,
                             const ImportProgress& progress) {
    ImportResult result;
    result.unusable = tree.unusable;
    if (!db.hasDatabase()) {
        result.error = dbtext::kNoDatabaseOpen;
        return result;
    }
    Database& database = *db.database();
    try {
        // Every address held, compared as ComparableUrl: one read, then one look-up per bookmark.
        QSet<QString> held;
        const QList<QStringList> stored =
            database.Rows(QStringLiteral("SELECT WebSiteURL FROM WebSites WHERE NodeKeyValue <> ?"),
                          {schema::kCategoriesKey});
        held.reserve(stored.size() + qsizetype(tree.bookmarks.size()));
        for (const QStringList& row : stored)
            held.insert(ComparableUrl(row.value(0)));

        Transaction transaction(database);
        // New rows go in through a result set of the database; the smallest one will do.
        db.FindSiteByKey(schema::kCategoriesKey);
        if (db.lastQueryFailed()) {
            result.error = QStringLiteral("The catalog could not be read.");
            return result;
        }
        InfoWriter infoWriter;
        const qint64 total = qint64(tree.bookmarks.size());
        for (std::size_t i = 0; i < tree.bookmarks.size(); ++i) {
            if (progress && i % 128 == 0 && !progress(qint64(i), total)) {
                result.canceled = true;
                result.imported = 0;
                return result;
            }
            const QString category = i < choice.category.size() ? choice.category[i] : QString();
            if (category.isEmpty())
                continue;
            const BookmarkTree::Bookmark& bookmark = tree.bookmarks[i];
            const QString comparable = ComparableUrl(bookmark.url);
            if (held.contains(comparable) && !choice.duplicates) {
                ++result.duplicates;
                continue;
            }
            held.insert(comparable);
            Recordset& sites = db.SitesRecordset();
            sites.AddNew();
            sites.SetField(kCategory, category);
            sites.SetField(kWebSiteTitle, ShortSourceTitle(bookmark.title, bookmark.url));
            sites.SetField(kWebSiteURL, bookmark.url);
            sites.SetField(kWebSiteInfo, infoWriter.info(tree, bookmark));
            const auto added = db.AddRecordWithNewKey(
                ResearchDatabase::Table::WebSites,
                QStringLiteral(
                    "A new source could not be stored: the import stopped and nothing was imported."));
            if (!added.stored) { // the database has told why
                result.imported = 0;
                return result;
            }
            ++result.imported;
            if (result.firstCategory.isEmpty() || category < result.firstCategory)
                result.firstCategory = category;
        }
        if (progress && !progress(total, total)) {
            result.canceled = true;
            result.imported = 0;
            return result;
        }
        transaction.Commit();
        result.stored = true;
    } catch (const DbError& error) {
        result.error = error.description();
        result.imported = 0;
        result.stored = false;
    }
    return result;
}

// ---- Drops ----

namespace {

bool isWebAddress(const QUrl& url) {
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                     QStringLiteral("ftps")};
    return url.isValid() && !url.host().isEmpty() && schemes.contains(url.scheme().toLower());
}

bool isBookmarkFileName(const QFileInfo& file) {
    const QString suffix = file.suffix().toLower();
    return suffix == QLatin1String("html") || suffix == QLatin1String("htm") ||
           suffix == QLatin1String("json") || suffix == QLatin1String("sqlite") ||
           file.fileName() == QLatin1String("Bookmarks");
}

// A link file: Windows' .url ([InternetShortcut] URL=) or a desktop entry of Type=Link
// (URL=, Name=). Small files only; anything else yields no link.
DroppedLinks::Link readLinkFile(const QString& path) {
    QFile file(path);
    if (file.size() > (1 << 16) || !file.open(QIODevice::ReadOnly))
        return {};
    DroppedLinks::Link link;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1String("URL="), Qt::CaseInsensitive))
            link.url = line.mid(4).trimmed();
        else if (line.startsWith(QLatin1String("Name=")))
            link.title = line.mid(5).trimmed();
    }
    if (link.title.isEmpty())
        link.title = QFileInfo(path).completeBaseName();
    return link;
}

// text/x-moz-url: the address and the link's text on alternate lines, in UTF-16 as Firefox
// writes it (UTF-8 from some others).
QStringList mozUrlLines(const QByteArray& bytes) {
    const bool utf16 = bytes.size() >= 2 && bytes.size() % 2 == 0 && (bytes.at(1) == 0 || bytes.at(0) == 0);
    QString text;
    if (utf16) {
        auto decode = QStringDecoder(bytes.at(1) == 0 ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        text = QString(decode(bytes));
    } else {
        text = QString::fromUtf8(bytes);
    }
    text.remove(QChar(0));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text.split(u'\n');
}

} // namespace

DroppedLinks LinksFromMimeData(const QMimeData& data) {
    DroppedLinks dropped;
    QSet<QString> seen;
    auto add = [&](const QString& url, const QString& title) {
        const QString address = url.trimmed();
        if (!isWebAddress(QUrl(address)) || seen.contains(address))
            return;
        seen.insert(address);
        dropped.links.append({address, title.simplified()});
    };
    // Files from a file manager: a bookmark file, or link files.
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo file(url.toLocalFile());
        const QString suffix = file.suffix().toLower();
        if (suffix == QLatin1String("url") || suffix == QLatin1String("desktop")) {
            const DroppedLinks::Link link = readLinkFile(file.filePath());
            add(link.url, link.title);
        } else if (dropped.bookmarkFile.isEmpty() && file.isFile() && isBookmarkFileName(file)) {
            dropped.bookmarkFile = file.filePath();
        }
    }
    const QString mozUrl = QStringLiteral("text/x-moz-url");
    if (data.hasFormat(mozUrl)) {
        const QStringList lines = mozUrlLines(data.data(mozUrl));
        for (qsizetype i = 0; i < lines.size(); i += 2)
            add(lines.at(i), lines.value(i + 1));
    }
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile())
            add(url.toString(), QString());
    }
    if (dropped.isEmpty() && data.hasText()) {
        for (const QString& line : data.text().split(u'\n')) {
            const QString text = line.trimmed();
            if (!text.contains(u' '))
                add(text, QString());
        }
    }
    return dropped;
}
