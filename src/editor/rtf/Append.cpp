// A paragraph added at the end of a stored text without losing anything the text holds.

#include "editor/rtf/Rtf.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace rtf {

namespace {

// One line: breaks and other control characters would make paragraphs or vanish.
QString oneLine(const QString& paragraph) {
    QString line = paragraph;
    for (QChar& c : line) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar(0x2028) || c == QChar(0x2029))
            c = u' ';
    }
    return line;
}

// The last block of the body: notes are shown as paragraphs after it.
QTextBlock lastBodyBlock(const QTextDocument& doc) {
    QTextBlock block = doc.lastBlock();
    while (block.isValid() && block.blockFormat().hasProperty(NoteBlock) && block.previous().isValid())
        block = block.previous();
    return block;
}

// The line in the document as appendParagraph promises it.
void appendTo(QTextDocument& doc, const QString& line) {
    const QTextBlock last = lastBodyBlock(doc);
    QTextCursor cursor(last);
    cursor.movePosition(QTextCursor::EndOfBlock);
    const QTextCharFormat end = cursor.charFormat();
    QTextCharFormat format;
    if (end.hasProperty(QTextFormat::FontFamilies))
        format.setProperty(QTextFormat::FontFamilies, end.property(QTextFormat::FontFamilies));
    if (end.hasProperty(QTextFormat::FontFamily))
        format.setProperty(QTextFormat::FontFamily, end.property(QTextFormat::FontFamily));
    if (end.hasProperty(QTextFormat::FontPointSize))
        format.setFontPointSize(end.fontPointSize());
    if (last.length() > 1 || cursor.currentTable() || cursor.currentList())
        cursor.insertBlock(QTextBlockFormat(), format);
    else
        cursor.setBlockFormat(QTextBlockFormat());
    cursor.insertText(line, format);
}

// The line as RTF text: ASCII, with \uN? for anything else.
QByteArray escaped(const QString& line) {
    QByteArray out;
    out.reserve(line.size() + 16);
    for (const QChar c : line) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += char(u);
        } else if (u >= 0x20 && u < 0x7F) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(int(int16_t(u))) + '?';
        }
    }
    return out;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0';
}

// Another program's text with the line put in before its last brace, read back to confirm it.
std::optional<QString> spliced(const QString& stored, const QString& line, const QString& expected) {
    const QByteArray bytes = rtfBytes(stored);
    qsizetype brace = bytes.size() - 1;
    while (brace >= 0 && isBlank(bytes.at(brace)))
        --brace;
    if (brace < 0 || bytes.at(brace) != '}')
        return std::nullopt;
    // Emphasis ends where the line begins; font and size go on as the text ends.
    const QByteArray run =
        "{\\uc1\\b0\\i0\\ulnone\\strike0\\cf0\\highlight0\\nosupersub\\v0 " + escaped(line) + '}';
    // The text may end with a paragraph of its own, left empty, or in the middle of one.
    for (const QByteArray& insert : {"\\pard" + run, "\\par\\pard" + run}) {
        QByteArray candidate = bytes.left(brace);
        candidate += insert;
        candidate += bytes.mid(brace);
        if (plainText(candidate) == expected)
            return storedText(candidate);
    }
    return std::nullopt;
}

// The paragraph separators a plain text becomes in a document.
QString asBlocks(const QString& plain) {
    QString text = plain;
    text.replace(QStringLiteral("\r\n"), QString(QChar(0x2029)));
    text.replace(u'\r', QChar(0x2029));
    text.replace(u'\n', QChar(0x2029));
    return text;
}

} // namespace

std::optional<QString> appendParagraph(const QString& stored, const QString& paragraph) {
    const QString line = oneLine(paragraph);
    QTextDocument doc;
    readRtf(stored, doc);
    const bool rtf = isStoredRtf(stored);
    // Nothing of it is lost on the way through the document: the reader dropped no character of a
    // plain text, and the writer gives back exactly the RTF it read.
    const bool whole =
        stored.isEmpty() || (rtf ? writeRtf(doc) == rtfBytes(stored) : doc.toRawText() == asBlocks(stored));
    appendTo(doc, line);
    if (whole)
        return storedText(writeRtf(doc));
    if (!rtf)
        return std::nullopt;
    return spliced(stored, line, doc.toPlainText());
}

} // namespace rtf
