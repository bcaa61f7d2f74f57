#include "CatalogExport.h"
#include "Recovery.h"

#include "common/AppInfo.h"
#include "editor/rtf/Rtf.h"
#include "store/CategoryNames.h"
#include "store/Database.h"
#include "store/Schema.h"

#include <QBuffer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

enum Exit { kOk = 0, kFailed = 1, kUsage = 2 };

void write(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
}

// Writes one format of the catalog; the stored rich texts go through the RTF reader.
class Writer {
public:
    virtual ~Writer() = default;
    virtual void begin(const QString& databasePath) = 0;
    virtual void category(const QString& name) = 0;
    virtual void source(const QString& title, const QString& url, const QString& info) = 0;
    virtual void note(const QString& title, const QString& info) = 0;
    virtual void endSource() = 0;
    virtual void end() = 0;
};

QString indented(const QString& text, const QString& indent) {
    QString out;
    for (const QString& line : text.split(u'\n')) {
        if (!line.isEmpty())
            out += indent + line;
        out += u'\n';
    }
    return out;
}

// Control characters from the database reach a terminal or a log as they are: escape
// sequences a terminal acts on, a bell, a line break that splits a title's line. Each one
// is shown as \xHH instead; research text keeps its tabs and line breaks.
enum class Layout { Line, Text };

QString visible(const QString& text, Layout layout) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const bool layoutChar = c == u'\t' || c == u'\n';
        if (c.category() != QChar::Other_Control || (layout == Layout::Text && layoutChar))
            out += c;
        else
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'));
    }
    return out;
}

// A stored text as the text format shows it, before its lines are indented.
QString textBody(const QString& stored) {
    QString plain = rtf::plainText(stored);
    while (plain.endsWith(u'\n')) // the last paragraph's end
        plain.chop(1);
    return visible(plain, Layout::Text);
}

class TextWriter : public Writer {
public:
    void begin(const QString&) override {}
    void category(const QString& name) override {
        write(QStringLiteral("== %1 ==\n\n").arg(visible(name, Layout::Line)));
    }
    void source(const QString& title, const QString& url, const QString& info) override {
        QString out = QStringLiteral("Source: %1\nURL: %2\n")
                          .arg(visible(title, Layout::Line), visible(url, Layout::Line));
        out += textOf(info, QStringLiteral("  "));
        write(out);
    }
    void note(const QString& title, const QString& info) override {
        write(QStringLiteral("  Note: %1\n").arg(visible(title, Layout::Line)) +
              textOf(info, QStringLiteral("    ")));
    }
    void endSource() override { write(QStringLiteral("\n")); }
    void end() override {}

private:
    static QString textOf(const QString& stored, const QString& indent) {
        const QString text = textBody(stored);
        return text.isEmpty() ? QString() : indented(text, indent);
    }
};

// Only these open as links in a browser; a javascript: or data: URL from the database
// would run or show whatever it holds in the reader's browser, and a file: link would hand
// a local file (a script, a launcher) to whoever clicks it.
// The scheme is read as a browser reads it: tabs and line breaks anywhere, and control
// characters and spaces at either end, do not count.
bool isLinkable(const QString& url) {
    QString seen = url;
    seen.removeIf([](QChar c) { return c == u'\t' || c == u'\n' || c == u'\r'; });
    while (!seen.isEmpty() && seen.front().unicode() <= 0x20)
        seen.remove(0, 1);
    const qsizetype colon = seen.indexOf(u':');
    if (colon <= 0)
        return false;
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                        QStringLiteral("ftp"), QStringLiteral("mailto")};
    return schemes.contains(seen.left(colon).toLower());
}

class HtmlWriter : public Writer {
public:
    void begin(const QString& databasePath) override {
        write(QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head>\n"
                             "<body>\n")
                  .arg(QFileInfo(databasePath).fileName().toHtmlEscaped()));
    }
    void category(const QString& name) override {
        write(QStringLiteral("<h1>%1</h1>\n").arg(name.toHtmlEscaped()));
    }
    void source(const QString& title, const QString& url, const QString& info) override {
        QString out = QStringLiteral("<section class=\"source\">\n<h2>%1</h2>\n").arg(title.toHtmlEscaped());
        if (isLinkable(url))
            out += QStringLiteral("<p class=\"url\"><a href=\"%1\">%1</a></p>\n").arg(url.toHtmlEscaped());
        else if (!url.isEmpty())
            out += QStringLiteral("<p class=\"url\">%1</p>\n").arg(url.toHtmlEscaped());
        out += htmlOf(info);
        write(out);
    }
    void note(const QString& title, const QString& info) override {
        write(QStringLiteral("<section class=\"note\">\n<h3>%1</h3>\n").arg(title.toHtmlEscaped()) +
              htmlOf(info) + QStringLiteral("</section>\n"));
    }
    void endSource() override { write(QStringLiteral("</section>\n")); }
    void end() override { write(QStringLiteral("</body></html>\n")); }

    // The body of the document's own HTML, in a block that keeps the body's
    // default font.
    QString htmlOf(const QString& stored) {
        if (stored.isEmpty())
            return {};
        rtf::readRtf(stored, m_document);
        unlinkUnsafe(m_document);
        embedPictures(m_document);
        const QString html = m_document.toHtml();
        static const QRegularExpression bodyTag(QStringLiteral("<body([^>]*)>"));
        const QRegularExpressionMatch body = bodyTag.match(html);
        const qsizetype end = html.lastIndexOf(QStringLiteral("</body>"));
        if (!body.hasMatch() || end < body.capturedEnd())
            return {};
        return QStringLiteral("<div class=\"text\"%1>").arg(body.captured(1)) +
               html.mid(body.capturedEnd(), end - body.capturedEnd()).trimmed() + QStringLiteral("</div>\n");
    }

private:
    // Links in the texts follow the same rule as the sources' URLs: the rest stay text.
    // The runs are found first and changed after: a run's new format can join it to its
    // neighbours, which ends the walk over the old runs.
    static void unlinkUnsafe(QTextDocument& document) {
        struct Run {
            int position;
            int length;
            QTextCharFormat format;
        };
        QList<Run> runs;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const QTextCharFormat format = fragment.charFormat();
                if (format.isAnchor() && !isLinkable(format.anchorHref()))
                    runs.append({fragment.position(), fragment.length(), format});
            }
        }
        for (Run& run : runs) {
            run.format.setAnchor(false);
            run.format.clearProperty(QTextFormat::AnchorHref);
            QTextCursor cursor(&document);
            cursor.setPosition(run.position);
            cursor.setPosition(run.position + run.length, QTextCursor::KeepAnchor);
            cursor.setCharFormat(run.format);
        }
    }

    // Pictures go into the page itself as data: URLs, so that a browser shows them.
    static void embedPictures(QTextDocument& document) {
        struct Picture {
            int position;
            QTextImageFormat format;
        };
        QList<Picture> pictures;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (fragment.charFormat().isImageFormat())
                    pictures.append({fragment.position(), fragment.charFormat().toImageFormat()});
            }
        }
        for (Picture& picture : pictures) {
            const QVariant resource =
                document.resource(QTextDocument::ImageResource, QUrl(picture.format.name()));
            QImage image = resource.value<QImage>();
            if (image.isNull())
                image = resource.value<QPixmap>().toImage();
            if (image.isNull())
                image.loadFromData(resource.toByteArray());
            if (image.isNull())
                continue;
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            picture.format.setName(QStringLiteral("data:image/png;base64,") +
                                   QString::fromLatin1(png.toBase64()));
            QTextCursor cursor(&document);
            cursor.setPosition(picture.position);
            cursor.setPosition(picture.position + 1, QTextCursor::KeepAnchor);
            cursor.setCharFormat(picture.format);
        }
    }

    QTextDocument m_document;
};

const QString kSelectSourcesOfCategory = QStringLiteral("Select * From WebSites Where Category = ?");
const QString kSelectNotesOfSource = QStringLiteral("Select * From Notes Where NodeKeyValue = ?");
const QString kSelectSiteByKey = QStringLiteral("Select * From WebSites Where NodeKeyValue = ?");

const QString kSelectSourcesOutsideCategories = QStringLiteral(
    "Select * From WebSites Where NodeKeyValue <> ? And (length(Category) <> 1 Or Category Not Between "
    "'0' And '8')");
const QString kSelectNotesWithoutSource =
    QStringLiteral("Select * From Notes Where NodeKeyValue Not In (Select NodeKeyValue From WebSites)");

void writeSources(Database& database, Recordset& sources, Writer& writer) {
    for (; !sources.Eof(); sources.MoveNext()) {
        writer.source(sources.Fields(QStringLiteral("WebSiteTitle")),
                      sources.Fields(QStringLiteral("WebSiteURL")),
                      sources.Fields(QStringLiteral("WebSiteInfo")));
        Recordset notes =
            database.OpenRecordset(kSelectNotesOfSource, {sources.Fields(QStringLiteral("NodeKeyValue"))});
        for (; !notes.Eof(); notes.MoveNext())
            writer.note(notes.Fields(QStringLiteral("NoteTitle")), notes.Fields(QStringLiteral("NoteInfo")));
        writer.endSource();
    }
}

void exportDatabase(Database& database, Writer& writer) {
    CategoryNames names;
    Recordset categories = database.OpenRecordset(kSelectSiteByKey, {schema::kCategoriesKey});
    if (!categories.Eof())
        names = DecodeCategoryNames(categories.Fields(QStringLiteral("WebSiteInfo")));

    writer.begin(database.path());
    for (int index = 0; index < int(names.size()); ++index) {
        writer.category(names[std::size_t(index)]);
        // Rows are read one at a time: the keyset holds no texts.
        Recordset sources = database.OpenRecordset(kSelectSourcesOfCategory, {QString::number(index)});
        writeSources(database, sources, writer);
    }
    // Rows another tool left where no list of the program shows them are the user's all the same.
    Recordset strays = database.OpenRecordset(kSelectSourcesOutsideCategories, {schema::kCategoriesKey});
    if (!strays.Eof()) {
        writer.category(QStringLiteral("Sources outside the nine categories"));
        writeSources(database, strays, writer);
    }
    Recordset orphans = database.OpenRecordset(kSelectNotesWithoutSource);
    if (!orphans.Eof()) {
        writer.category(QStringLiteral("Notes without their source"));
        for (; !orphans.Eof(); orphans.MoveNext())
            writer.note(orphans.Fields(QStringLiteral("NoteTitle")),
                        orphans.Fields(QStringLiteral("NoteInfo")));
    }
    writer.end();
}

} // namespace

QString ExportedText(const QString& stored) {
    return textBody(stored);
}

QString ExportedHtml(const QString& stored) {
    return HtmlWriter().htmlOf(stored);
}

int exportCatalog(const QStringList& args) {
    QString format = QStringLiteral("text");
    QStringList rest = args;
    if (rest.value(0) == QLatin1String("--format")) {
        if (rest.size() < 2)
            return kUsage;
        format = rest.at(1);
        rest.remove(0, 2);
    }
    if (rest.size() > 1 || (rest.size() == 1 && rest.first().startsWith(u'-')))
        return kUsage;
    const bool html = format == QLatin1String("html");
    if (!html && format != QLatin1String("text"))
        return kUsage;

    const QString path = rest.value(0, kDatabaseFileName);
    if (!QFileInfo(path).isFile()) {
        std::fputs(qPrintable(QStringLiteral("quellmark-db: %1 not found.\n").arg(path)), stderr);
        return kFailed;
    }

    // HTML comes from text documents, which need a GUI application; a command
    // line tool has no display to ask for. Plain text needs neither.
    int argc = 1;
    char name[] = "quellmark-db";
    char* argv[] = {name, nullptr};
    std::optional<QGuiApplication> application;
    std::unique_ptr<Writer> writer;
    if (html) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        application.emplace(argc, argv);
        writer = std::make_unique<HtmlWriter>();
    } else {
        writer = std::make_unique<TextWriter>();
    }

    recoverInterruptedWrite(path);
    Database database(path, Database::OpenMode::ReadOnly);
    exportDatabase(database, *writer);
    std::fflush(stdout);
    return kOk;
}
