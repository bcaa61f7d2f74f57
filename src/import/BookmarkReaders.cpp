// The three bookmark files a browser leaves, read into one tree: the HTML export (through
// libxml2's HTML parser, fed in pieces so that a large file shows progress and may be
// stopped), Firefox's places.sqlite (opened immutable, never written) and Chromium's JSON.

#include "import/Import.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrl>

#include <libxml/HTMLparser.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>

QString BookmarkTree::folderPath(int folder) const {
    QStringList titles;
    for (int f = folder; f > 0; f = folders[std::size_t(f)].parent)
        titles.prepend(folders[std::size_t(f)].title);
    return titles.join(QStringLiteral(" / "));
}

int BookmarkTree::topFolder(int folder) const {
    int f = folder;
    while (f > 0 && folders[std::size_t(f)].parent > 0)
        f = folders[std::size_t(f)].parent;
    return f;
}

void BookmarkTree::skip(const QString& reason) {
    ++unusable;
    ++skipped[reason];
}

void BookmarkTree::addBookmark(const QString& title, const QString& url, int folder, const QDateTime& added) {
    if (const QString reason = UnusableAddress(url); !reason.isEmpty()) {
        skip(reason);
        return;
    }
    // A title is a line of text: a file may hold megabytes in one, which no source keeps.
    bookmarks.push_back({title.left(4 * kLongestTitle).simplified().left(kLongestTitle),
                         url.trimmed(),
                         folder,
                         added,
                         {},
                         {},
                         {}});
}

QString UnusableAddress(const QString& url) {
    const QString address = url.trimmed();
    if (address.isEmpty())
        return QStringLiteral("empty addresses");
    for (const QChar c : address) {
        const char16_t u = c.unicode();
        // Control characters (NUL, tab, line breaks, escape), the replacement character a NUL
        // became on the way in, and the marks that turn text right to left.
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0xfffd || u == 0x200e || u == 0x200f ||
            (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069))
            return QStringLiteral("addresses with control characters");
    }
    const qsizetype colon = address.indexOf(u':');
    const QString scheme = colon > 0 ? address.left(colon).toLower() : QString();
    if (scheme == u"http" || scheme == u"https" || scheme == u"ftp")
        return {};
    if (scheme == u"javascript")
        return QStringLiteral("bookmarklets (javascript:)");
    if (scheme == u"place")
        return QStringLiteral("browser queries (place:)");
    return QStringLiteral("not web addresses (file:, data:, about: ...)");
}

namespace {

const QString kNotBookmarks = QStringLiteral(
    "%1 is not a bookmark file: expected a browser's HTML bookmark export, a places.sqlite or a "
    "Bookmarks file.");

BookmarkRead failed(const QString& text) {
    BookmarkRead read;
    read.error = text;
    return read;
}

BookmarkRead canceledRead() {
    BookmarkRead read;
    read.canceled = true;
    return read;
}

// ---- HTML ----

struct XmlParserDeleter {
    void operator()(htmlParserCtxtPtr context) const {
        if (context->myDoc)
            xmlFreeDoc(context->myDoc);
        htmlFreeParserCtxt(context);
    }
};
using HtmlParser = std::unique_ptr<htmlParserCtxt, XmlParserDeleter>;

// Follows the parser's elements as they open and close: an H3 names the folder that the
// next DL holds, an A is a bookmark whose text is its title. The parser closes what the
// file leaves open (DT and P never close in these files), so only the order counts.
class HtmlBookmarks {
public:
    explicit HtmlBookmarks(BookmarkTree& tree) : m_tree(tree) {}

    static void start(void* self, const xmlChar* name, const xmlChar** attributes) {
        static_cast<HtmlBookmarks*>(self)->startElement(name, attributes);
    }
    static void end(void* self, const xmlChar* name) { static_cast<HtmlBookmarks*>(self)->endElement(name); }
    static void text(void* self, const xmlChar* chars, int length) {
        auto* reader = static_cast<HtmlBookmarks*>(self);
        if (reader->m_collecting != Collect::Nothing)
            reader->m_text.append(reinterpret_cast<const char*>(chars), length);
    }

    bool sawList() const { return m_sawList; }
    // Whether the file closed every list it opened: a file cut short leaves one open, which the
    // parser closes by itself at the end. Only the lists the parser found are counted, so what a
    // comment or a script holds is no list, whatever it looks like.
    bool complete() const { return m_openedLists > 0 && m_closedLists >= m_openedLists; }
    void setParser(htmlParserCtxtPtr parser) { m_parser = parser; }

private:
    enum class Collect { Nothing, FolderTitle, Bookmark, Description };

    static bool is(const xmlChar* name, const char* tag) {
        return xmlStrcasecmp(name, reinterpret_cast<const xmlChar*>(tag)) == 0;
    }

    void finishPending() {
        if (m_collecting == Collect::Bookmark) {
            const std::size_t before = m_tree.bookmarks.size();
            m_tree.addBookmark(QString::fromUtf8(m_text), m_href, m_folders.back(), m_added);
            m_described =
                m_tree.bookmarks.size() > before ? std::optional<std::size_t>(before) : std::nullopt;
            if (m_described) {
                BookmarkTree::Bookmark& added = m_tree.bookmarks.back();
                for (const QString& tag : m_tags.split(u',', Qt::SkipEmptyParts).mid(0, 100))
                    added.tags << tag.simplified().left(100);
                added.keyword = m_keyword.simplified().left(100);
            }
        } else if (m_collecting == Collect::Description) {
            // A description follows its bookmark (DD after DT), and belongs to no other entry.
            if (m_described)
                m_tree.bookmarks[*m_described].description =
                    QString::fromUtf8(m_text).simplified().left(kLongestTitle);
            m_described.reset();
        } else if (m_collecting == Collect::FolderTitle) {
            m_pendingFolder = QString::fromUtf8(m_text).simplified();
            m_hasPendingFolder = true;
        }
        m_collecting = Collect::Nothing;
        m_text.clear();
    }

    void startElement(const xmlChar* name, const xmlChar** attributes) {
        // A bookmark's or folder's title ends where the next entry or list begins, whether or
        // not the file closed it.
        const bool entry =
            is(name, "dt") || is(name, "dl") || is(name, "a") || is(name, "h3") || is(name, "hr");
        if (entry || is(name, "dd"))
            finishPending();
        // A description belongs to the bookmark right before it, and to no later entry.
        if (entry)
            m_described.reset();
        if (is(name, "dd"))
            m_collecting = Collect::Description;
        if (is(name, "dl")) {
            m_sawList = true;
            ++m_openedLists;
            if (m_folders.size() == 1 && !m_openedTop) {
                m_openedTop = true; // the outermost list is the root itself
                m_folders.push_back(0);
            } else {
                const int parent = m_folders.back();
                int folder = parent;
                if (m_hasPendingFolder) {
                    m_tree.folders.push_back({m_pendingFolder, parent});
                    folder = int(m_tree.folders.size()) - 1;
                }
                m_folders.push_back(folder);
            }
            m_hasPendingFolder = false;
        } else if (is(name, "h3")) {
            m_collecting = Collect::FolderTitle;
        } else if (is(name, "a")) {
            m_href.clear();
            m_added = QDateTime();
            m_tags.clear();
            m_keyword.clear();
            for (const xmlChar** a = attributes; a && a[0]; a += 2) {
                const QString value =
                    a[1] ? QString::fromUtf8(reinterpret_cast<const char*>(a[1])) : QString();
                if (is(a[0], "href"))
                    m_href = value;
                else if (is(a[0], "tags"))
                    m_tags = value.left(10000);
                else if (is(a[0], "shortcuturl"))
                    m_keyword = value;
                else if (is(a[0], "add_date")) {
                    bool ok = false;
                    const qint64 seconds = value.toLongLong(&ok);
                    if (ok && seconds > 0)
                        m_added = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
                }
            }
            m_collecting = Collect::Bookmark;
        } else if (is(name, "hr")) {
            m_tree.skip(QStringLiteral("separators"));
        }
    }

    // Whether the list that ends now ends by its own closing tag, which the parser has just read
    // ("</DL>", any case, blanks before the ">"), rather than by the parser closing what the file
    // left open.
    bool closedByItsTag() const {
        if (!m_parser || !m_parser->input || !m_parser->input->cur || !m_parser->input->base)
            return false;
        const xmlChar* at = m_parser->input->cur;
        const xmlChar* base = m_parser->input->base;
        auto back = [&](int n) { return at - base >= n; };
        if (!back(1) || at[-1] != '>')
            return false;
        --at;
        while (back(1) && (at[-1] == ' ' || at[-1] == '\t' || at[-1] == '\n' || at[-1] == '\r'))
            --at;
        return back(4) && at[-4] == '<' && at[-3] == '/' && (at[-2] | 0x20) == 'd' && (at[-1] | 0x20) == 'l';
    }

    void endElement(const xmlChar* name) {
        if ((is(name, "a") && m_collecting == Collect::Bookmark) ||
            (is(name, "h3") && m_collecting == Collect::FolderTitle))
            finishPending();
        else if (is(name, "dd") && m_collecting == Collect::Description)
            finishPending();
        else if (is(name, "dl")) {
            finishPending();
            m_hasPendingFolder = false;
            if (closedByItsTag())
                ++m_closedLists;
            if (m_folders.size() > 1)
                m_folders.pop_back();
        }
    }

    BookmarkTree& m_tree;
    std::vector<int> m_folders{0}; // the folders of the open lists, innermost last
    bool m_openedTop = false;
    bool m_sawList = false;
    int m_openedLists = 0;
    int m_closedLists = 0;
    htmlParserCtxtPtr m_parser = nullptr;
    Collect m_collecting = Collect::Nothing;
    QByteArray m_text;
    QString m_href;
    QDateTime m_added;
    QString m_tags;
    QString m_keyword;
    std::optional<std::size_t> m_described; // the bookmark a description that comes now belongs to
    QString m_pendingFolder;
    bool m_hasPendingFolder = false;
};

BookmarkRead readHtml(QFile& file, const QString& path, const ImportProgress& progress) {
    BookmarkRead read;
    HtmlBookmarks reader(read.tree);
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.startElement = &HtmlBookmarks::start;
    sax.endElement = &HtmlBookmarks::end;
    sax.characters = &HtmlBookmarks::text;
    sax.cdataBlock = &HtmlBookmarks::text;
    sax.ignorableWhitespace = &HtmlBookmarks::text; // a space between two entities is part of a title

    const HtmlParser parser(htmlCreatePushParserCtxt(
        &sax, &reader, nullptr, 0, QFile::encodeName(path).constData(), XML_CHAR_ENCODING_UTF8));
    if (!parser)
        return failed(QStringLiteral("Not enough memory to read %1.").arg(path));
    reader.setParser(parser.get());
    htmlCtxtUseOptions(parser.get(),
                       HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    constexpr qint64 kChunk = 1 << 20;
    const qint64 total = file.size();
    qint64 done = 0;
    for (;;) {
        QByteArray chunk = file.read(kChunk);
        if (chunk.isEmpty() && file.error() != QFile::NoError)
            return failed(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
        const bool last = chunk.size() < kChunk;
        done += chunk.size();
        // The parser's strings end at a NUL: one inside an address would cut it short and take
        // what follows for the title. It becomes the replacement character, which no address keeps.
        if (chunk.contains('\0'))
            chunk.replace(QByteArrayView("\0", 1), QByteArrayView("\xEF\xBF\xBD"));
        htmlParseChunk(parser.get(), chunk.constData(), int(chunk.size()), 0);
        if (progress && !progress(done, total))
            return canceledRead();
        if (last)
            break;
    }
    htmlParseChunk(parser.get(), nullptr, 0, 1);
    if (!reader.sawList())
        return failed(kNotBookmarks.arg(path));
    if (!reader.complete())
        return failed(
            QStringLiteral("%1 ends before its bookmarks do: the file seems to be cut short.").arg(path));
    return read;
}

// ---- places.sqlite ----

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Sqlite = std::unique_ptr<sqlite3, SqliteCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

QString columnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(statement, column)) : QString();
}

// The titles Firefox gives its fixed folders by their guids (it stores none or a short name).
QString rootTitle(const QString& guid, const QString& stored) {
    if (guid == QLatin1String("menu________"))
        return QStringLiteral("Bookmarks Menu");
    if (guid == QLatin1String("toolbar_____"))
        return QStringLiteral("Bookmarks Toolbar");
    if (guid == QLatin1String("unfiled_____"))
        return QStringLiteral("Other Bookmarks");
    if (guid == QLatin1String("mobile______"))
        return QStringLiteral("Mobile Bookmarks");
    return stored;
}

BookmarkRead readPlaces(const QString& path, const ImportProgress& progress) {
    // A browser that runs keeps its newest bookmarks in the write-ahead log beside the file: the
    // file and its log are copied into a folder of our own and the copy is read, so that the
    // browser's files are never locked or written and nothing of the log is missed.
    const QTemporaryDir copyFolder;
    if (!copyFolder.isValid())
        return failed(QStringLiteral("Cannot make a temporary folder to read %1 in.").arg(path));
    const QString copy = copyFolder.filePath(QStringLiteral("places.sqlite"));
    if (!QFile::copy(path, copy))
        return failed(QStringLiteral("Cannot copy %1 to read it (is the disk full?).").arg(path));
    const QString log = path + QStringLiteral("-wal");
    if (QFileInfo(log).isFile() && !QFile::copy(log, copy + QStringLiteral("-wal")))
        return failed(QStringLiteral("Cannot copy %1 to read it (is the disk full?).").arg(log));
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    sqlite3* raw = nullptr;
    const int opened =
        sqlite3_open_v2(QFile::encodeName(copy).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    const Sqlite db(raw);
    if (opened != SQLITE_OK)
        return failed(QStringLiteral("Cannot open %1: %2").arg(path, QString::fromUtf8(sqlite3_errmsg(raw))));

    auto prepare = [&db](const char* sql, QString& error) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db.get(), sql, -1, &statement, nullptr) != SQLITE_OK)
            error = QString::fromUtf8(sqlite3_errmsg(db.get()));
        return Statement(statement);
    };
    QString error;
    // The layout this reader knows: the tables and the columns it reads.
    const Statement columns =
        prepare("SELECT m.name, p.name FROM sqlite_master m, pragma_table_info(m.name) p "
                "WHERE m.type = 'table' AND m.name IN ('moz_bookmarks', 'moz_places')",
                error);
    if (!columns)
        return failed(QStringLiteral("Cannot read %1: %2").arg(path, error));
    QStringList present;
    int step;
    while ((step = sqlite3_step(columns.get())) == SQLITE_ROW)
        present << columnText(columns.get(), 0) + u'.' + columnText(columns.get(), 1).toLower();
    if (step != SQLITE_DONE)
        return failed(
            QStringLiteral("Cannot read %1: %2").arg(path, QString::fromUtf8(sqlite3_errmsg(db.get()))));
    for (const char* needed :
         {"moz_bookmarks.id", "moz_bookmarks.type", "moz_bookmarks.fk", "moz_bookmarks.parent",
          "moz_bookmarks.position", "moz_bookmarks.title", "moz_places.id", "moz_places.url"}) {
        if (!present.contains(QLatin1String(needed)))
            return failed(
                QStringLiteral("%1 is a database of a layout this program does not know (it has no %2).")
                    .arg(path, QLatin1String(needed)));
    }
    // Older files lack these; they are read without them.
    const bool hasGuid = present.contains(QStringLiteral("moz_bookmarks.guid"));
    const bool hasDate = present.contains(QStringLiteral("moz_bookmarks.dateadded"));
    struct Row {
        qint64 id = 0;
        int type = 0;
        qint64 parent = 0;
        QString title;
        QString url;
        QString guid;
        qint64 added = 0;
        qint64 place = 0;
    };
    const QByteArray sql = QByteArrayLiteral("SELECT b.id, b.type, b.parent, b.title, p.url, ") +
                           (hasGuid ? "b.guid" : "''") + ", " + (hasDate ? "b.dateAdded" : "0") + ", b.fk" +
                           " FROM moz_bookmarks b LEFT JOIN moz_places p ON p.id = b.fk "
                           "ORDER BY b.parent, b.position, b.id";
    const Statement rows = prepare(sql.constData(), error);
    if (!rows)
        return failed(QStringLiteral("Cannot read %1: %2").arg(path, error));
    std::vector<Row> all;
    std::map<qint64, std::vector<std::size_t>> children; // by parent, in position order
    while ((step = sqlite3_step(rows.get())) == SQLITE_ROW) {
        Row row{sqlite3_column_int64(rows.get(), 0), sqlite3_column_int(rows.get(), 1),
                sqlite3_column_int64(rows.get(), 2), columnText(rows.get(), 3),
                columnText(rows.get(), 4),           columnText(rows.get(), 5),
                sqlite3_column_int64(rows.get(), 6), sqlite3_column_int64(rows.get(), 7)};
        children[row.parent].push_back(all.size());
        all.push_back(std::move(row));
        if (progress && all.size() % 4096 == 0 && !progress(qint64(all.size()), 0))
            return canceledRead();
    }
    if (step != SQLITE_DONE)
        return failed(
            QStringLiteral("Cannot read %1: %2").arg(path, QString::fromUtf8(sqlite3_errmsg(db.get()))));

    // The tags folder holds the same bookmarks again, a folder per tag: what it says of a page
    // goes with the page's bookmarks, and the folder itself is left out. Keywords, where the file
    // keeps them, go with their page too.
    std::map<qint64, QStringList> tagsOf; // by page
    std::map<qint64, QString> keywordOf;  // by page
    {
        std::set<qint64> tagRoots;
        for (const Row& row : all) {
            if (row.type == 2 && row.guid == QLatin1String("tags________"))
                tagRoots.insert(row.id);
        }
        std::map<qint64, QString> tagFolders;
        for (const Row& row : all) {
            if (row.type == 2 && tagRoots.count(row.parent))
                tagFolders[row.id] = row.title.simplified().left(100);
        }
        for (const Row& row : all) {
            const auto tag = tagFolders.find(row.parent);
            if (row.type == 1 && tag != tagFolders.end() && row.place > 0 && tagsOf[row.place].size() < 100)
                tagsOf[row.place] << tag->second;
        }
        const Statement keywords = prepare("SELECT place_id, keyword FROM moz_keywords", error);
        while (keywords && sqlite3_step(keywords.get()) == SQLITE_ROW)
            keywordOf[sqlite3_column_int64(keywords.get(), 0)] =
                columnText(keywords.get(), 1).simplified().left(100);
        error.clear(); // a file without keywords is read without them
    }

    // The root is the folder that has no parent among the rows.
    BookmarkRead read;
    std::vector<std::pair<std::size_t, int>> pending; // row, the tree's folder it goes into
    std::set<qint64> known;
    for (const Row& row : all)
        known.insert(row.id);
    for (const auto& [parent, list] : children) {
        if (!known.count(parent)) {
            for (std::size_t index : list)
                pending.emplace_back(index, 0);
        }
    }
    // Depth first, in position order. A damaged file may make a folder its own ancestor: each
    // folder is opened once, and one met again stops the reading.
    std::set<qint64> openedFolders;
    std::reverse(pending.begin(), pending.end());
    std::size_t walked = 0;
    while (!pending.empty()) {
        const auto [index, folder] = pending.back();
        pending.pop_back();
        const Row& row = all[index];
        if (progress && ++walked % 4096 == 0 && !progress(qint64(all.size()), 0))
            return canceledRead();
        if (row.type == 1) {
            const QDateTime added = row.added > 0
                                        ? QDateTime::fromMSecsSinceEpoch(row.added / 1000, QTimeZone::utc())
                                        : QDateTime();
            const std::size_t before = read.tree.bookmarks.size();
            read.tree.addBookmark(row.title, row.url, folder, added);
            if (read.tree.bookmarks.size() > before) {
                if (const auto tags = tagsOf.find(row.place); tags != tagsOf.end())
                    read.tree.bookmarks.back().tags = tags->second;
                if (const auto keyword = keywordOf.find(row.place); keyword != keywordOf.end())
                    read.tree.bookmarks.back().keyword = keyword->second;
            }
        } else if (row.type == 3) {
            read.tree.skip(QStringLiteral("separators"));
        } else if (row.type == 2) {
            const auto found = children.find(row.id);
            if (row.guid == QLatin1String("tags________"))
                continue;
            if (!openedFolders.insert(row.id).second)
                return failed(
                    QStringLiteral("%1 is damaged: its folder %2 (\"%3\") lies inside itself. Nothing was "
                                   "imported; the browser's own bookmark export (HTML) can be "
                                   "imported instead.")
                        .arg(path)
                        .arg(row.id)
                        .arg(row.title.left(80)));
            int here = folder;
            const bool isRoot = row.guid == QLatin1String("root________") || !known.count(row.parent);
            if (!isRoot) {
                read.tree.folders.push_back({rootTitle(row.guid, row.title), folder});
                here = int(read.tree.folders.size()) - 1;
            }
            if (found != children.end()) {
                for (auto it = found->second.rbegin(); it != found->second.rend(); ++it)
                    pending.emplace_back(*it, here);
            }
        }
    }
    if (all.empty())
        read.error = QStringLiteral("%1 holds no bookmarks.").arg(path);
    return read;
}

// ---- Chromium's JSON ----

void readChromiumNode(const QJsonObject& node, int folder, BookmarkTree& tree) {
    const QString type = node.value(QLatin1String("type")).toString();
    if (type == QLatin1String("url")) {
        // Microseconds since 1601-01-01.
        const qint64 micro = node.value(QLatin1String("date_added")).toString().toLongLong();
        constexpr qint64 kEpochDifference = 11644473600LL;
        const QDateTime added =
            micro > 0 ? QDateTime::fromSecsSinceEpoch(micro / 1000000 - kEpochDifference, QTimeZone::utc())
                      : QDateTime();
        tree.addBookmark(node.value(QLatin1String("name")).toString(),
                         node.value(QLatin1String("url")).toString(), folder, added);
        return;
    }
    if (type != QLatin1String("folder"))
        return;
    tree.folders.push_back({node.value(QLatin1String("name")).toString().simplified(), folder});
    const int here = int(tree.folders.size()) - 1;
    for (const QJsonValue child : node.value(QLatin1String("children")).toArray())
        readChromiumNode(child.toObject(), here, tree);
}

BookmarkRead readChromium(const QByteArray& bytes, const QString& path) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return failed(
            QStringLiteral("%1 cannot be read as a Bookmarks file: %2 at byte %3 (the file may be cut "
                           "short).")
                .arg(path, error.errorString())
                .arg(error.offset));
    const QJsonObject roots = document.object().value(QLatin1String("roots")).toObject();
    if (roots.isEmpty())
        return failed(kNotBookmarks.arg(path));
    BookmarkRead read;
    // The browser's own order of its roots; any others after them.
    QStringList order{QStringLiteral("bookmark_bar"), QStringLiteral("other"), QStringLiteral("synced")};
    for (const QString& key : roots.keys()) {
        if (!order.contains(key))
            order << key;
    }
    for (const QString& key : order) {
        const QJsonValue root = roots.value(key);
        if (root.isObject())
            readChromiumNode(root.toObject(), 0, read.tree);
    }
    return read;
}

} // namespace

BookmarkRead ReadBookmarkFile(const QString& path, const ImportProgress& progress) {
    QFile file(path);
    if (!QFileInfo(path).isFile())
        return failed(QStringLiteral("%1 not found.").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    QByteArray head = file.peek(4096);
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0"))) {
        file.close();
        return readPlaces(path, progress);
    }
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    const QByteArray start = head.trimmed();
    if (start.startsWith('{')) {
        const QByteArray bytes = file.readAll();
        if (progress && !progress(bytes.size(), bytes.size()))
            return canceledRead();
        return readChromium(bytes, path);
    }
    if (start.startsWith('<'))
        return readHtml(file, path, progress);
    if (start.isEmpty() && file.size() == 0)
        return failed(QStringLiteral("%1 is empty.").arg(path));
    return failed(kNotBookmarks.arg(path));
}
