// Bookmarks into sources: the short title, the research information, the duplicate test
// and the one transaction that stores them; and the links a drop carries.

#include "import/Import.h"

#include "editor/rtf/Rtf.h"
#include "store/ResearchDatabase.h"
#include "store/Schema.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeData>
#include <QScopeGuard>
#include <QSet>
#include <QStringDecoder>
#include <QTextDocument>
#include <QUrl>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <vector>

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
        if (!bookmark.description.isEmpty())
            lines << QStringLiteral("Description: ") + bookmark.description;
        if (!bookmark.tags.isEmpty())
            lines << QStringLiteral("Tags: ") + bookmark.tags.join(QStringLiteral(", "));
        if (!bookmark.keyword.isEmpty())
            lines << QStringLiteral("Keyword: ") + bookmark.keyword;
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
    // The standard normalisation: what the scheme and the host say does not depend on case, and a
    // default port or an empty path says nothing.
    QUrl parsed(address, QUrl::StrictMode);
    if (parsed.isValid() && !parsed.host().isEmpty()) {
        parsed.setScheme(parsed.scheme().toLower());
        parsed.setHost(parsed.host().toLower());
        const QString scheme = parsed.scheme();
        const int port = parsed.port();
        if ((scheme == u"http" && port == 80) || (scheme == u"https" && port == 443) ||
            (scheme == u"ftp" && port == 21))
            parsed.setPort(-1);
        if (parsed.path().isEmpty())
            parsed.setPath(QStringLiteral("/"));
        address = parsed.toString(QUrl::FullyEncoded);
    }
    if (address.endsWith(u'/'))
        address.chop(1);
    return address;
}

QStringList ImportSummary(const ImportResult& result) {
    QStringList lines{result.imported == 1 ? QStringLiteral("Imported 1 source.")
                                           : QStringLiteral("Imported %L1 sources.").arg(result.imported)};
    auto line = [&lines](int count, const QString& what) {
        if (count > 0)
            lines << QStringLiteral("%L1 %2.").arg(count).arg(what);
    };
    line(result.duplicates, QStringLiteral("already in the catalog"));
    line(result.repeats, QStringLiteral("repeated in the file (imported once)"));
    for (const auto& [reason, count] : result.skipped)
        line(count,
             count == 1 && reason == QLatin1String("separators") ? QStringLiteral("separator") : reason);
    if (lines.size() > 1)
        lines.insert(1, QStringLiteral("Skipped:"));
    return lines;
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
    result.skipped = tree.skipped;
    if (!db.hasDatabase()) {
        result.error = dbtext::kNoDatabaseOpen;
        return result;
    }
    Database& database = *db.database();
    try {
        // Every address held, compared as ComparableUrl: one read, then one look-up per bookmark.
        QSet<QString> held;
        QSet<QString> inFile;
        const QList<QStringList> stored =
            database.Rows(QStringLiteral("SELECT WebSiteURL FROM WebSites WHERE NodeKeyValue <> ?"),
                          {schema::kCategoriesKey});
        held.reserve(stored.size());
        inFile.reserve(qsizetype(tree.bookmarks.size()));
        for (const QStringList& row : stored)
            held.insert(ComparableUrl(row.value(0)));
        // Told before anything is written: a catalog has room for so many keys.
        const qsizetype chosen = qsizetype(std::count_if(choice.category.begin(), choice.category.end(),
                                                         [](const QString& c) { return !c.isEmpty(); }));
        if (stored.size() + chosen > choice.capacity) {
            result.error =
                QStringLiteral("The catalog holds %L1 sources and can hold at most %L2, so these %L3 do not "
                               "fit. Choose fewer bookmarks, or import them into another catalog.")
                    .arg(stored.size())
                    .arg(choice.capacity)
                    .arg(chosen);
            return result;
        }

        // Thousands of texts at once: the background build derives them for search, at the pace of
        // the command line, rather than each as it is written.
        db.DeriveAsWritten(false);
        const auto deriveAgain = qScopeGuard([&db] { db.DeriveAsWritten(true); });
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
            if (!choice.duplicates && held.contains(comparable)) {
                ++result.duplicates;
                continue;
            }
            if (!choice.duplicates && inFile.contains(comparable)) {
                ++result.repeats;
                continue;
            }
            inFile.insert(comparable);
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

// The links of an HTML fragment a browser puts on a drag: each A with its address and text.
QList<DroppedLinks::Link> htmlLinks(const QByteArray& html) {
    QList<DroppedLinks::Link> links;
    if (html.isEmpty() || html.size() > (1 << 22))
        return links;
    htmlDocPtr document =
        htmlReadMemory(html.constData(), int(html.size()), nullptr, "UTF-8",
                       HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    if (!document)
        return links;
    // Depth first over an explicit stack: a fragment cannot nest the walk too deep.
    std::vector<xmlNodePtr> stack{xmlDocGetRootElement(document)};
    while (!stack.empty() && links.size() < 10000) {
        xmlNodePtr node = stack.back();
        stack.pop_back();
        for (; node; node = node->next) {
            if (node->type != XML_ELEMENT_NODE)
                continue;
            if (xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>("a")) == 0) {
                xmlChar* href = xmlGetProp(node, reinterpret_cast<const xmlChar*>("href"));
                xmlChar* text = xmlNodeGetContent(node);
                links.append({QString::fromUtf8(reinterpret_cast<const char*>(href)),
                              QString::fromUtf8(reinterpret_cast<const char*>(text))});
                xmlFree(href);
                xmlFree(text);
            } else if (node->children) {
                stack.push_back(node->children);
            }
        }
    }
    xmlFreeDoc(document);
    return links;
}

} // namespace

DroppedLinks LinksFromMimeData(const QMimeData& data) {
    DroppedLinks dropped;
    QHash<QString, qsizetype> seen; // address, its link
    // The same address may come in several of the drag's formats, some with its title and some
    // without: the first title offered is kept.
    auto add = [&](const QString& url, const QString& title) {
        const QString address = url.trimmed();
        if (!isWebAddress(QUrl(address)))
            return;
        const QString text = title.simplified().left(kLongestTitle);
        if (const auto found = seen.constFind(address); found != seen.cend()) {
            if (dropped.links[*found].title.isEmpty())
                dropped.links[*found].title = text;
            return;
        }
        seen.insert(address, dropped.links.size());
        dropped.links.append({address, text});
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
    // Address and title on alternate lines: Firefox's own format and the older Netscape one.
    for (const QString& format :
         {QStringLiteral("text/x-moz-url"), QStringLiteral("_NETSCAPE_URL"),
          QStringLiteral("application/x-qt-windows-mime;value=\"UniformResourceLocatorW\"")}) {
        if (!data.hasFormat(format))
            continue;
        const QStringList lines = mozUrlLines(data.data(format));
        for (qsizetype i = 0; i < lines.size(); i += 2)
            add(lines.at(i), lines.value(i + 1));
    }
    if (data.hasHtml()) {
        for (const DroppedLinks::Link& link : htmlLinks(data.html().toUtf8()))
            add(link.url, link.title);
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
