// Building a QTextDocument from RTF, and the plain text of RTF without building one.

#include "editor/rtf/Parser.h"
#include "editor/rtf/Rtf.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QImageReader>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <array>
#include <cmath>

namespace rtf {

using namespace detail;

namespace {

// RTF gives indents, spacing, tab stops, cell edges and goal sizes in twips; dividing by this
// turns them into document pixels, e.g. 720 twips become 48 pixels.
constexpr double kTwipsPerPixel = 15.0; // 1440 twips an inch, 96 pixels an inch
// decodeImage refuses any image whose header reports more pixels than this, before decoding it:
// 8000 by 6000 is 48,000,000, so such a picture becomes a placeholder.
constexpr qint64 kMaxImagePixels = 40'000'000;
// One resource name shared by every placeholder picture and object; placeholderName() adds its
// image to the document once per sink.
const QString kPlaceholderName = QStringLiteral("rtf-picture:placeholder");

// ---- text that is not RTF --------------------------------------------------------------

// Paragraphs separated by '\n', with the characters a document cannot hold as text removed.
QString cleanPlain(QStringView in) {
    // "\r\n", a lone "\r", "\n" and U+2029 each become one '\n'; other controls except tab, DEL,
    // U+FDD0, U+FDD1 and U+FFFC are dropped, since QTextDocument uses U+FFFC for objects and
    // U+FDD0/U+FDD1 to mark frames.
    QString out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char16_t c = in[i].unicode();
        if (c == u'\r') {
            // "\r\n" is one line end: skipping the '\n' makes "a\r\nb" give "a\nb", not "a\n\nb".
            if (i + 1 < in.size() && in[i + 1] == u'\n')
                ++i;
            out.append(u'\n');
        } else if (c == u'\n' || c == 0x2029) {
            out.append(u'\n');
        } else if ((c < 0x20 && c != u'\t') || c == 0x7F || c == 0xFDD0 || c == 0xFDD1 || c == 0xFFFC) {
            continue;
        } else {
            out.append(QChar(c));
        }
    }
    return out;
}

// Bytes that are not RTF are read as UTF-8 if every sequence is valid, else as code page 1252 in
// full; a lone 0xE9 byte, for instance, sends the whole text to 1252.
QString decodePlainBytes(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(bytes);
    if (!utf8.hasError())
        return s;
    Decoders decoders;
    return decoders.decode(1252, bytes);
}

// What QTextDocument::toPlainText() makes of these characters.
void appendShown(QString& out, QStringView s) {
    const qsizetype from = out.size();
    out.append(s);
    // The pointers start at `from`, so only the characters just appended are rewritten: no-break
    // spaces become spaces and line separators become '\n'; what `out` held before is left as it
    // was.
    char16_t* d = reinterpret_cast<char16_t*>(out.data()) + from;
    char16_t* e = reinterpret_cast<char16_t*>(out.data()) + out.size();
    for (; d != e; ++d) {
        if (*d == 0x00A0)
            *d = u' ';
        else if (*d == 0x2028)
            *d = u'\n';
    }
}

// ---- the plain-text sink -------------------------------------------------------------

// Builds exactly what QTextDocument::toPlainText() gives for the document DocSink builds.
// A table there reads as a line end before each cell (row by row, every row as wide as the
// widest) and one after the table.
struct PlainSink {
    static constexpr bool kPlain = true;
    // The text built so far; plainText() moves it out after the parser has run.
    QString out;

    // Like text(), it writes through dst(), so inside a table the characters go into the current
    // cell, not straight into `out`.
    void ascii(const char* s, qsizetype n, const CharState&) { dst().append(QLatin1StringView(s, n)); }
    void text(QStringView s, const CharState&) { appendShown(dst(), s); }
    void newParagraph() { dst().append(u'\n'); }
    // A note starts on a line of its own, as DocSink starts a new paragraph for it.
    void beginNote() { dst().append(u'\n'); }
    void tablesChanging() {}
    void endParagraph(const ParaState&, const CharState&) {}
    // Each picture and each object placeholder reads as one U+FFFC, the one character the document
    // holds for an image.
    void picture(Picture&&, const CharState&) { dst().append(QChar(0xFFFC)); }
    void objectPlaceholder(const QByteArray&, const CharState&) { dst().append(QChar(0xFFFC)); }
    void attachObject(const QByteArray&) {}
    // A table starts with one row of one empty cell, and is at least as wide as its cell edges,
    // and at least one column wide.
    void startTable(const std::vector<int>& cellx) {
        m_inTable = true;
        m_rows.assign(1, std::vector<QString>(1));
        m_columns = std::max<size_t>(1, cellx.size());
    }
    // Each new row starts with one empty cell; `columns` only ever widens the table.
    void startRow(int columns) {
        m_rows.emplace_back(1);
        m_columns = std::max(m_columns, size_t(columns));
    }
    // A row with more cells than any before widens every row when the table is written out.
    void nextCell() {
        m_rows.back().emplace_back();
        m_columns = std::max(m_columns, m_rows.back().size());
    }
    // Rows shorter than the widest still get a line end for each missing cell: rows {"a","b"} and
    // {"c"} give "\na\nb\nc\n\n".
    void endTable() {
        m_inTable = false;
        for (const std::vector<QString>& row : m_rows) {
            for (size_t c = 0; c < m_columns; ++c) {
                out.append(u'\n');
                if (c < row.size())
                    out.append(row[c]);
            }
        }
        out.append(u'\n');
        m_rows.clear();
    }
    void finish() {}

private:
    // m_rows is never empty while m_inTable is set, since startTable() puts one row with one cell
    // in it and startRow() and nextCell() only add.
    QString& dst() { return m_inTable ? m_rows.back().back() : out; }

    bool m_inTable = false;
    std::vector<std::vector<QString>> m_rows;
    // The widest row so far; endTable() writes every row this wide.
    size_t m_columns = 1;
};

// ---- the document sink ---------------------------------------------------------------

QImage placeholderImage() {
    // A 32 by 32 light grey square with a darker one-pixel border, shown for pictures that cannot
    // be decoded and for objects.
    QImage img(32, 32, QImage::Format_RGB32);
    img.fill(QColor(0xE8, 0xE8, 0xE8));
    const QRgb border = qRgb(0x90, 0x90, 0x90);
    for (int i = 0; i < 32; ++i) {
        img.setPixel(i, 0, border);
        img.setPixel(i, 31, border);
        img.setPixel(0, i, border);
        img.setPixel(31, i, border);
    }
    return img;
}

// Only the header's size is read first, so an invalid or too large image is refused without
// decoding its pixels; the 64-bit product keeps large sides from overflowing. A null result makes
// the caller show a placeholder.
QImage decodeImage(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The buffer has no file name, so the format can only come from the bytes.
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxImagePixels)
        return {};
    QImage img;
    if (!reader.read(&img))
        return {};
    return img;
}

// A device-independent bitmap is a BMP file without its 14-byte file header.
QByteArray bmpFromDib(const QByteArray& dib) {
    // Anything shorter than a 40-byte info header gives empty data, which the caller does not try
    // to decode.
    if (dib.size() < 40)
        return {};
    auto le32 = [&](int at) {
        return quint32(uchar(dib[at])) | quint32(uchar(dib[at + 1])) << 8 |
               quint32(uchar(dib[at + 2])) << 16 | quint32(uchar(dib[at + 3])) << 24;
    };
    const quint32 headerSize = le32(0);
    const quint16 bitCount = quint16(uchar(dib[14]) | uchar(dib[15]) << 8);
    quint32 colors = le32(32);
    // With no colour count given, a bitmap of 8 bits or fewer has a full palette: 8 bits give 256
    // colours, 1024 bytes of palette.
    if (colors == 0 && bitCount <= 8)
        colors = 1u << bitCount;
    // The pixels start after the file header, the info header and the palette: 14 + 40 + 1024 =
    // 1078 for an 8-bit bitmap with a 40-byte header.
    const quint32 offset = 14 + headerSize + colors * 4;
    const quint32 fileSize = quint32(dib.size()) + 14;
    QByteArray bmp("BM");
    // The file size, two zero reserved 16-bit fields written as one zero 32-bit value, and the
    // pixel offset, each little-endian: with "BM", 14 bytes.
    for (quint32 v : {fileSize, 0u, offset}) {
        for (int i = 0; i < 4; ++i)
            bmp.append(char((v >> (8 * i)) & 0xFF));
    }
    return bmp + dib;
}

// Rebuilds the RTF control words that describe the picture; they are kept beside the picture's
// bytes so it can be written out again as read.
QByteArray pictureHeader(const Picture& p, const QByteArray& detectedFormat) {
    QByteArray h;
    switch (p.kind) {
    case Picture::Png:
        h = "\\pngblip";
        break;
    case Picture::Jpeg:
        h = "\\jpegblip";
        break;
    case Picture::Emf:
        h = "\\emfblip";
        break;
    case Picture::Wmf:
        h = "\\wmetafile" + QByteArray::number(p.kindParam);
        break;
    case Picture::Dib:
        h = "\\dibitmap" + QByteArray::number(p.kindParam);
        break;
    case Picture::Ddb:
        h = "\\wbitmap" + QByteArray::number(p.kindParam);
        break;
    case Picture::Mac:
        h = "\\macpict";
        break;
    case Picture::Pm:
        h = "\\pmmetafile" + QByteArray::number(p.kindParam);
        break;
    // A picture of no stated kind gets a kind word only when its bytes look like PNG or JPEG;
    // otherwise the header starts with the size.
    case Picture::Unknown:
        if (detectedFormat == "png")
            h = "\\pngblip";
        else if (detectedFormat == "jpeg" || detectedFormat == "jpg")
            h = "\\jpegblip";
        break;
    }
    h += "\\picw" + QByteArray::number(p.picw) + "\\pich" + QByteArray::number(p.pich);
    // The bitmap words go only with the two bitmap kinds, and each only when nonzero.
    if (p.kind == Picture::Ddb || p.kind == Picture::Dib) {
        if (p.bpp)
            h += "\\wbmbitsperpixel" + QByteArray::number(p.bpp);
        if (p.planes)
            h += "\\wbmplanes" + QByteArray::number(p.planes);
        if (p.widthBytes)
            h += "\\wbmwidthbytes" + QByteArray::number(p.widthBytes);
    }
    return h;
}

// Goes by the PNG signature and the JPEG start-of-image marker only; anything else gives an empty
// name.
QByteArray detectFormat(const QByteArray& data) {
    if (data.startsWith("\x89PNG"))
        return "png";
    if (data.startsWith("\xFF\xD8"))
        return "jpeg";
    return {};
}

// Builds the parsed RTF into the document at the cursor; it keeps references to the cursor, tables
// and pause, which must outlive it, and holds back text of one format until something else has to
// be inserted.
class DocSink {
public:
    static constexpr bool kPlain = false;

    DocSink(QTextCursor& cursor, const Tables& tables, const Pause& pause)
        : m_cursor(cursor), m_tables(tables), m_pause(pause) {}

    // Runs in one format are gathered and inserted at once: the document's insertion, not the
    // parsing, is what costs.
    void ascii(const char* s, qsizetype n, const CharState& ch) {
        pending(ch).append(QLatin1StringView(s, n));
    }
    void text(QStringView s, const CharState& ch) { pending(ch).append(s); }
    // Pending text is flushed first so it lands in the paragraph it belongs to; the new block's
    // real format is set later by endParagraph() on the block the cursor is in.
    void newParagraph() {
        flush();
        m_cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    }

    void beginNote() {
        newParagraph();
        m_lists.fill(nullptr); // a list does not go on from the body into a note
    }

    // Text gets its font's name and its colours as the tables are where it is read, as its
    // characters were decoded with them.
    void tablesChanging() {
        // Pending text is inserted with the old tables' fonts and colours, and the cached format
        // is dropped so the next format() looks in the changed tables.
        flush();
        m_haveFormat = false;
    }

    void endParagraph(const ParaState& p, const CharState& ch) {
        flush();
        m_cursor.setBlockFormat(blockFormat(p));
        // A block of length 1 holds only its separator: an empty line gets the character format so
        // it keeps its font height and typing there goes on in that format.
        if (m_cursor.block().length() == 1)
            m_cursor.setBlockCharFormat(format(ch));
        if (p.list.kind == ListNone) {
            m_lists.fill(nullptr);
            return;
        }
        // RTF levels past the nine kept here are treated as the deepest one.
        const int level = std::min<int>(p.list.level, int(m_lists.size()) - 1);
        // A reference into m_lists, so assigning `list` below updates the slot itself.
        QTextList*& list = m_lists[size_t(level)];
        // Each paragraph that joins a list makes the toolkit revisit every paragraph already in
        // it, so one list of n paragraphs costs n * n / 2 visits: minutes, with the window
        // taking no input, for a text of some ten thousand list paragraphs. A long run of
        // bullets becomes several lists of at most kBulletListLimit paragraphs: a bullet does
        // not depend on its place in the list, and the RTF written names no list, only each
        // paragraph's list format and marker, so what is shown and stored is the same.
        const bool full =
            listStyle(p.list.kind) == QTextListFormat::ListDisc && list && list->count() >= kBulletListLimit;
        // A paragraph joins the open list at its level only if that list is of the same kind and
        // is not full; otherwise createList() makes it the first item of a new list.
        if (list && m_listKinds[size_t(level)] == p.list.kind && !full) {
            list->add(m_cursor.block());
        } else {
            QTextListFormat lf;
            lf.setStyle(listStyle(p.list.kind));
            lf.setIndent(level + 1);
            list = m_cursor.createList(lf);
            m_listKinds[size_t(level)] = p.list.kind;
        }
        // Deeper levels are forgotten, so a later deeper paragraph starts its own list rather than
        // going on with one from before this paragraph.
        for (size_t i = size_t(level) + 1; i < m_lists.size(); ++i)
            m_lists[i] = nullptr;
    }

    // Only PNG, JPEG, DIB and unlabelled PNG or JPEG bytes are decoded; metafiles and other
    // bitmaps, and any that fail to decode, are shown as placeholders.
    void picture(Picture&& pic, const CharState& ch) {
        flush();
        QImage img;
        QByteArray toDecode = pic.data;
        if (pic.kind == Picture::Dib)
            toDecode = bmpFromDib(pic.data);
        const bool decodable = pic.kind == Picture::Png || pic.kind == Picture::Jpeg ||
                               pic.kind == Picture::Dib ||
                               (pic.kind == Picture::Unknown && !detectFormat(pic.data).isEmpty());
        if (decodable && !toDecode.isEmpty())
            img = decodeImage(toDecode);
        const bool placeholder = img.isNull();

        QTextImageFormat f = imageFormat(ch);
        if (placeholder) {
            f.setName(placeholderName());
            f.setProperty(PicturePlaceholder, true);
        } else {
            // The name comes from the MD5 of the bytes, so the same picture twice shares one
            // resource.
            const QString name =
                QStringLiteral("rtf-picture:") +
                QString::fromLatin1(QCryptographicHash::hash(pic.data, QCryptographicHash::Md5).toHex());
            m_cursor.document()->addResource(QTextDocument::ImageResource, QUrl(name), img);
            f.setName(name);
        }
        // The original bytes and header are kept even for a placeholder, so the picture can be
        // written back unchanged.
        f.setProperty(PictureData, pic.data);
        f.setProperty(PictureHeader, pictureHeader(pic, detectFormat(pic.data)));

        const bool metafile = pic.kind == Picture::Wmf || pic.kind == Picture::Emf || pic.kind == Picture::Pm;
        const double sx = pic.scalex > 0 ? pic.scalex / 100.0 : 1.0;
        const double sy = pic.scaley > 0 ? pic.scaley / 100.0 : 1.0;
        // Size in pixels, first of what is given: goal size in twips (1440 gives 96), native size
        // (a metafile's in hundredths of a millimetre, 2540 gives 96), the decoded image, else 32.
        auto extent = [&](int goal, int native, int imageSize) {
            double v;
            if (goal > 0)
                v = goal / kTwipsPerPixel;
            else if (native > 0)
                v = metafile ? native * 96.0 / 2540.0 : native;
            else if (!placeholder)
                v = imageSize;
            else
                v = 32;
            return v;
        };
        // Scale is in percent (50 halves the size) and the result is kept within 1 to 20000
        // pixels.
        const double w = std::clamp(extent(pic.goalw, pic.picw, img.width()) * sx, 1.0, 20000.0);
        const double h = std::clamp(extent(pic.goalh, pic.pich, img.height()) * sy, 1.0, 20000.0);
        f.setWidth(w);
        f.setHeight(h);
        // The position before insertion is that of the image character, which attachObject() later
        // selects.
        m_lastPicture = m_cursor.position();
        m_cursor.insertImage(f);
    }

    // An object is shown as a 32 by 32 placeholder; its RTF, when there is any, is kept on it.
    void objectPlaceholder(const QByteArray& rtf, const CharState& ch) {
        flush();
        QTextImageFormat f = imageFormat(ch);
        f.setName(placeholderName());
        f.setProperty(PicturePlaceholder, true);
        if (!rtf.isEmpty())
            f.setProperty(PictureObject, rtf);
        f.setWidth(32);
        f.setHeight(32);
        m_lastPicture = m_cursor.position();
        m_cursor.insertImage(f);
    }

    // Merges the object's RTF onto the last picture or placeholder inserted, by selecting its one
    // character; nothing happens before the first one.
    void attachObject(const QByteArray& rtf) {
        flush();
        if (m_lastPicture < 0)
            return;
        QTextCursor c(m_cursor.document());
        c.setPosition(m_lastPicture);
        c.setPosition(m_lastPicture + 1, QTextCursor::KeepAnchor);
        QTextCharFormat f;
        f.setProperty(PictureObject, rtf);
        c.mergeCharFormat(f);
    }

    // Each column is as wide as its right edge minus the furthest edge before it: edges 1500 and
    // 3000 give 100 and 100 pixels; an edge not past the one before leaves its column's width
    // free.
    void startTable(const std::vector<int>& cellx) {
        flush();
        QTextTableFormat tf;
        tf.setBorder(1);
        tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        tf.setBorderCollapse(true);
        tf.setCellPadding(3);
        tf.setCellSpacing(0);
        QList<QTextLength> widths;
        int left = 0;
        for (int x : cellx) {
            widths.append(x > left ? QTextLength(QTextLength::FixedLength, (x - left) / kTwipsPerPixel)
                                   : QTextLength());
            left = std::max(left, x);
        }
        if (!widths.isEmpty())
            tf.setColumnWidthConstraints(widths);
        m_lists.fill(nullptr);
        // insertTable() leaves the cursor in the first cell, where text goes until nextCell() or
        // startRow().
        m_table = m_cursor.insertTable(1, std::max<int>(1, int(cellx.size())), tf);
        m_row = 0;
        m_column = 0;
    }

    // Needs an open table from startTable(); the row is added at the end and the cursor moves to
    // its first cell.
    void startRow(int columns) {
        flush();
        m_table->appendRows(1);
        ++m_row;
        m_column = 0;
        if (columns > m_table->columns())
            addColumns(columns - m_table->columns());
        m_lists.fill(nullptr); // a list does not go on from one cell into another
        m_cursor.setPosition(m_table->cellAt(m_row, 0).firstPosition());
    }

    // A cell past the table's width adds a column, so rows may have more cells than the first did.
    void nextCell() {
        flush();
        ++m_column;
        if (m_column >= m_table->columns())
            addColumns(1);
        m_lists.fill(nullptr);
        m_cursor.setPosition(m_table->cellAt(m_row, m_column).firstPosition());
    }

    // The cursor goes to just after the table; startRow() and nextCell() need a new startTable()
    // after this.
    void endTable() {
        flush();
        m_cursor.setPosition(m_table->lastPosition() + 1);
        m_table = nullptr;
        m_lists.fill(nullptr);
    }

    void finish() { flush(); }

private:
    // A change of character state first inserts what was gathered in the old one; the buffer then
    // takes the new state.
    QString& pending(const CharState& ch) {
        if (!m_pending.isEmpty() && !(ch == m_pendingState))
            flush();
        m_pendingState = ch;
        return m_pending;
    }

    // After each 32 K characters inserted the pause callback, if set, runs once; resize(0) keeps
    // the buffer's capacity for the next run.
    void flush() {
        if (m_pending.isEmpty())
            return;
        m_cursor.insertText(m_pending, format(m_pendingState));
        m_sincePause += m_pending.size();
        m_pending.resize(0);
        if (m_pause && m_sincePause >= kPauseEvery) {
            m_sincePause = 0;
            m_pause();
        }
    }

    // Width constraints, when the table has them, are padded with free widths so there is one per
    // column; a table without them is left so.
    void addColumns(int n) {
        m_table->appendColumns(n);
        QTextTableFormat tf = m_table->format();
        QList<QTextLength> widths = tf.columnWidthConstraints();
        if (!widths.isEmpty()) {
            while (widths.size() < m_table->columns())
                widths.append(QTextLength());
            tf.setColumnWidthConstraints(widths);
            m_table->setFormat(tf);
        }
    }

    // Any kind not numbered reads as a disc, and only disc lists are split at kBulletListLimit.
    static QTextListFormat::Style listStyle(uint8_t kind) {
        switch (kind) {
        case ListDecimal:
            return QTextListFormat::ListDecimal;
        case ListLowerAlpha:
            return QTextListFormat::ListLowerAlpha;
        case ListUpperAlpha:
            return QTextListFormat::ListUpperAlpha;
        case ListLowerRoman:
            return QTextListFormat::ListLowerRoman;
        case ListUpperRoman:
            return QTextListFormat::ListUpperRoman;
        default:
            return QTextListFormat::ListDisc;
        }
    }

    QString placeholderName() {
        if (!m_placeholderAdded) {
            m_cursor.document()->addResource(QTextDocument::ImageResource, QUrl(kPlaceholderName),
                                             placeholderImage());
            m_placeholderAdded = true;
        }
        return kPlaceholderName;
    }

    // A picture carries the character format of the text around it (font, size, bold, link...),
    // so a selection over text and pictures reads as one format and typing after it goes on in it.
    QTextImageFormat imageFormat(const CharState& ch) {
        QTextImageFormat f;
        f.merge(format(ch));
        return f;
    }

    // Measures are in twips and zero ones are left unset. Line spacing: with the multiple flag,
    // 240 is single, so 360 gives 150%; otherwise a positive value is a minimum and a negative one
    // an exact height, -360 giving 24 pixels.
    QTextBlockFormat blockFormat(const ParaState& p) {
        QTextBlockFormat f;
        switch (p.align) {
        case AlignCenter:
            f.setAlignment(Qt::AlignHCenter);
            break;
        case AlignRight:
            f.setAlignment(Qt::AlignRight);
            break;
        case AlignJustify:
            f.setAlignment(Qt::AlignJustify);
            break;
        default:
            f.setAlignment(Qt::AlignLeft);
            break;
        }
        if (p.li)
            f.setLeftMargin(p.li / kTwipsPerPixel);
        if (p.ri)
            f.setRightMargin(p.ri / kTwipsPerPixel);
        if (p.fi)
            f.setTextIndent(p.fi / kTwipsPerPixel);
        if (p.sb)
            f.setTopMargin(p.sb / kTwipsPerPixel);
        if (p.sa)
            f.setBottomMargin(p.sa / kTwipsPerPixel);
        if (p.sl != 0) {
            if (p.slmult) {
                f.setLineHeight(std::abs(p.sl) * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
            } else if (p.sl > 0) {
                f.setLineHeight(p.sl / kTwipsPerPixel, QTextBlockFormat::MinimumHeight);
            } else {
                f.setLineHeight(-p.sl / kTwipsPerPixel, QTextBlockFormat::FixedHeight);
            }
        }
        if (p.note >= 0)
            f.setProperty(NoteBlock, p.note);
        if (p.tabCount) {
            QList<QTextOption::Tab> tabs;
            // Every tab stop becomes a left tab.
            for (int i = 0; i < p.tabCount; ++i)
                tabs.append(QTextOption::Tab(p.tabs[i] / kTwipsPerPixel, QTextOption::LeftTab));
            f.setTabPositions(tabs);
        }
        return f;
    }

    // The last state's format is cached; the reference returned stays valid only until a call with
    // another state rebuilds it.
    const QTextCharFormat& format(const CharState& ch) {
        if (m_haveFormat && ch == m_lastState)
            return m_lastFormat;
        QTextCharFormat f;
        // A negative font number, or one not in the table, falls back to the default font; with
        // neither, the family stays unset.
        const Font* font = ch.font >= 0 ? m_tables.font(ch.font) : nullptr;
        if (!font) // numbers missing from the table mean the default font
            font = m_tables.font(m_tables.deff);
        if (font && !font->name.isEmpty())
            f.setFontFamilies({font->name});
        // RTF sizes are half points: 24 gives 12 points.
        f.setFontPointSize(ch.size / 2.0);
        if (ch.bold)
            f.setFontWeight(QFont::Bold);
        if (ch.italic)
            f.setFontItalic(true);
        if (ch.strike)
            f.setFontStrikeOut(true);
        switch (ch.underline) {
        case UlSingle:
            f.setUnderlineStyle(QTextCharFormat::SingleUnderline);
            break;
        case UlDot:
            f.setUnderlineStyle(QTextCharFormat::DotLine);
            break;
        case UlDash:
            f.setUnderlineStyle(QTextCharFormat::DashUnderline);
            break;
        case UlDashDot:
            f.setUnderlineStyle(QTextCharFormat::DashDotLine);
            break;
        case UlDashDotDot:
            f.setUnderlineStyle(QTextCharFormat::DashDotDotLine);
            break;
        case UlWave:
            f.setUnderlineStyle(QTextCharFormat::WaveUnderline);
            break;
        default:
            break;
        }
        // A colour index out of the table, or naming an invalid entry, leaves that colour unset.
        if (ch.fg >= 0 && size_t(ch.fg) < m_tables.colors.size() && m_tables.colors[size_t(ch.fg)].isValid())
            f.setForeground(m_tables.colors[size_t(ch.fg)]);
        if (ch.bg >= 0 && size_t(ch.bg) < m_tables.colors.size() && m_tables.colors[size_t(ch.bg)].isValid())
            f.setBackground(m_tables.colors[size_t(ch.bg)]);
        if (ch.valign == VSuper)
            f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        else if (ch.valign == VSub)
            f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        if (ch.caps == CapsAll)
            f.setFontCapitalization(QFont::AllUppercase);
        else if (ch.caps == CapsSmall)
            f.setFontCapitalization(QFont::SmallCaps);
        // Note and link numbers are only applied when they index an existing entry.
        if (ch.note >= 0 && size_t(ch.note) < m_tables.notes.size()) {
            const Note& note = m_tables.notes[size_t(ch.note)];
            f.setProperty(NoteAnchor, ch.note);
            f.setProperty(NoteMark, note.mark);
            if (note.endnote)
                f.setProperty(NoteEndnote, true);
        }
        if (ch.link >= 0 && size_t(ch.link) < m_tables.links.size()) {
            f.setAnchor(true);
            f.setAnchorHref(m_tables.links[size_t(ch.link)]);
        }
        m_lastState = ch;
        m_lastFormat = f;
        m_haveFormat = true;
        return m_lastFormat;
    }

    // Characters between two pauses: a few milliseconds of building.
    static constexpr qsizetype kPauseEvery = 32 * 1024;

    // The cursor moves as text is inserted; the tables are read by format() as the parser fills
    // them.
    QTextCursor& m_cursor;
    const Tables& m_tables;
    const Pause& m_pause;
    qsizetype m_sincePause = 0;
    QString m_pending; // text not yet inserted, all in m_pendingState
    CharState m_pendingState;
    // The cache of format(): valid only while m_haveFormat is set.
    CharState m_lastState;
    QTextCharFormat m_lastFormat;
    bool m_haveFormat = false;
    bool m_placeholderAdded = false;
    // -1 until the first picture or placeholder is inserted.
    int m_lastPicture = -1;
    // Null outside a table.
    QTextTable* m_table = nullptr;
    int m_row = 0;
    int m_column = 0;
    // The list open at each of nine levels; null means the next paragraph at that level starts a
    // new list. m_listKinds holds each open list's RTF kind.
    std::array<QTextList*, 9> m_lists{};
    std::array<uint8_t, 9> m_listKinds{};
};

// The QString form of rtfStart(): white space, then "{\rtf".
bool isRtf(QStringView s) {
    // A leading U+FEFF and then spaces, tabs and line ends are skipped before the "{\rtf" is
    // looked for.
    qsizetype i = (!s.isEmpty() && s.front() == QChar(0xFEFF)) ? 1 : 0;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\r' || s[i] == u'\n'))
        ++i;
    return s.sliced(i).startsWith(u"{\\rtf");
}

// Bytes without an RTF start are inserted as cleaned plain text; otherwise parsing begins at the
// offset rtfStart() found, with the tables shared by parser and sink.
void build(const QByteArray& rtf, QTextCursor& cursor, const Pause& pause) {
    const qsizetype start = rtfStart(rtf);
    if (start < 0) {
        cursor.insertText(cleanPlain(decodePlainBytes(rtf)));
        return;
    }
    Tables tables;
    DocSink sink(cursor, tables, pause);
    Parser<DocSink> parser(QByteArrayView(rtf).sliced(start), sink, tables);
    parser.run();
}

// The highest note number in a document, -1 when it has no note.
int lastNote(const QTextDocument& doc) {
    // Looks at both the numbers of note paragraphs and those of anchors in the text.
    int last = -1;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b.blockFormat().hasProperty(NoteBlock))
            last = std::max(last, b.blockFormat().intProperty(NoteBlock));
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.hasProperty(NoteAnchor))
                last = std::max(last, f.intProperty(NoteAnchor));
        }
    }
    return last;
}

// Adds `offset` to every note number of the document.
void renumberNotes(QTextDocument& doc, int offset) {
    // Anchors are collected during the walk and changed only after it, so the walk never runs over
    // fragments that a format change splits or joins.
    std::vector<std::pair<int, int>> anchors; // fragment positions and lengths
    QTextCursor c(&doc);
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b.blockFormat().hasProperty(NoteBlock)) {
            QTextBlockFormat f = b.blockFormat();
            f.setProperty(NoteBlock, f.intProperty(NoteBlock) + offset);
            c.setPosition(b.position());
            c.setBlockFormat(f);
        }
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().hasProperty(NoteAnchor))
                anchors.emplace_back(it.fragment().position(), it.fragment().length());
        }
    }
    for (const auto& [position, length] : anchors) {
        c.setPosition(position);
        c.setPosition(position + length, QTextCursor::KeepAnchor);
        QTextCharFormat f;
        f.setProperty(NoteAnchor, c.charFormat().intProperty(NoteAnchor) + offset);
        c.mergeCharFormat(f);
    }
}

} // namespace

void readRtf(const QByteArray& rtf, QTextDocument& doc, const Pause& pause) {
    // The whole build is one edit block, so it is one undo step.
    doc.clear();
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    build(rtf, cursor, pause);
    cursor.endEditBlock();
}

void readRtf(const QString& stored, QTextDocument& doc, const Pause& pause) {
    // Text not starting with RTF becomes plain paragraphs; RTF goes back to bytes through
    // rtfBytes().
    if (!isRtf(stored)) {
        doc.clear();
        QTextCursor cursor(&doc);
        cursor.insertText(cleanPlain(stored));
        return;
    }
    readRtf(rtfBytes(stored), doc, pause);
}

void readStored(const QByteArray& utf8, QTextDocument& doc, const Pause& pause) {
    // One pass over every byte, with no early exit, so that it runs as wide as the
    // processor allows: this is read ahead of every long text the editor loads.
    uchar seen = 0;
    // Or-ing every byte leaves the top bit set if any byte was 0x80 or above.
    for (const char c : utf8)
        seen |= uchar(c);
    // Pure ASCII goes straight to the byte reader; anything else, "é" for instance, is decoded as
    // UTF-8 first.
    if (seen < 0x80)
        readRtf(utf8, doc, pause);
    else
        readRtf(QString::fromUtf8(utf8), doc, pause);
}

void insertRtf(const QByteArray& rtf, QTextCursor& cursor) {
    // The RTF is built in a document of its own, so notes and images can be adjusted before any of
    // it reaches the target.
    QTextDocument piece;
    readRtf(rtf, piece);
    QTextDocument* target = cursor.document();
    // Pasted notes take numbers the text's own notes do not have.
    if (lastNote(piece) >= 0) {
        // Pasted notes move past the target's highest: with it at 3, pasted notes 0 and 1 become 4
        // and 5.
        const int last = lastNote(*target);
        if (last >= 0)
            renumberNotes(piece, last + 1);
    }
    // Images belong to a document's resources, so each one the pasted text names is copied into
    // the target before the text goes in.
    for (QTextBlock b = piece.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat())
                continue;
            const QUrl name(f.toImageFormat().name());
            const QVariant image = piece.resource(QTextDocument::ImageResource, name);
            if (image.isValid())
                target->addResource(QTextDocument::ImageResource, name, image);
        }
    }
    cursor.beginEditBlock();
    // A selection is replaced by the pasted text, in the same undo step.
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    cursor.insertFragment(QTextDocumentFragment(&piece));
    cursor.endEditBlock();
}

QString plainText(const QByteArray& rtf) {
    const qsizetype start = rtfStart(rtf);
    if (start < 0) {
        // Plain text gets the same mapping toPlainText() applies, so both paths give the same kind
        // of result.
        QString s = cleanPlain(decodePlainBytes(rtf));
        QString out;
        appendShown(out, s);
        return out;
    }
    Tables tables;
    PlainSink sink;
    // A starting capacity only; the string grows as needed.
    sink.out.reserve(rtf.size() / 2);
    Parser<PlainSink> parser(QByteArrayView(rtf).sliced(start), sink, tables);
    parser.run();
    return std::move(sink.out);
}

bool isStoredRtf(const QString& stored) {
    return isRtf(QStringView(stored));
}

QString plainText(const QString& stored) {
    if (!isRtf(stored)) {
        QString out;
        appendShown(out, cleanPlain(stored));
        return out;
    }
    return plainText(rtfBytes(stored));
}

// Latin-1 when every character fits in a byte, the reverse of storedText(), so stored RTF gives
// back its bytes unchanged; "é" stays one byte, while a character above 0xFF makes the whole text
// UTF-8.
QByteArray rtfBytes(const QString& stored) {
    for (QChar c : stored) {
        if (c.unicode() > 0xFF)
            return stored.toUtf8();
    }
    return stored.toLatin1();
}

// Each byte becomes one character of the same value.
QString storedText(const QByteArray& rtf) {
    return QString::fromLatin1(rtf);
}

// Fragment length, not 1, is added: adjacent objects with the same format form one fragment, one
// character each.
int embeddedObjectCount(const QTextDocument& doc) {
    int count = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (frag.charFormat().objectType() != QTextFormat::NoObject)
                count += frag.length();
        }
    }
    return count;
}

} // namespace rtf
