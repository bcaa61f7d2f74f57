#pragma once

// Reading and writing the RTF that every research text and note is stored as.
//
// The reader takes what rich edit controls, WordPad, Word and LibreOffice write; the writer
// emits the classic rich edit control dialect (font table, colour table, \'hh for cp1252,
// \uN? for anything else, pictures as {\pict ...}), pure 7-bit ASCII.

#include <QByteArray>
#include <QString>
#include <QTextFormat>

#include <functional>
#include <optional>

class QTextBlock;
class QTextCursor;
class QTextDocument;

namespace rtf {

// Replaces the document's content with what the RTF says. Input that does not begin with
// "{\rtf" is taken as plain text (UTF-8 when valid, otherwise Windows-1252).
// `pause`, when given, is called now and then while a long text is built (between two
// insertions, every few ten thousand characters), so that a caller can let its window
// paint; the document is then only part built.
using Pause = std::function<void()>;
void readRtf(const QByteArray& rtf, QTextDocument& doc, const Pause& pause = {});
void readRtf(const QString& stored, QTextDocument& doc, const Pause& pause = {});
// A stored text as the database's UTF-8 bytes: exactly readRtf(QString::fromUtf8(utf8)). Bytes
// that are all ASCII, as every RTF this program writes, are read as they are, without the two
// conversions (both would give the same bytes back).
void readStored(const QByteArray& utf8, QTextDocument& doc, const Pause& pause = {});

// A run of bulleted paragraphs becomes lists of at most this many paragraphs each: the toolkit's
// cost of a list grows with the square of its length. The bullets, and the RTF written, are
// those of one list. (A numbered run stays one list: its numbers count through it.)
inline constexpr int kBulletListLimit = 64;

// Inserts RTF at the cursor, replacing its selection (paste, setting a selection's RTF).
// The cursor ends up after the inserted content.
void insertRtf(const QByteArray& rtf, QTextCursor& cursor);

// The whole document, or the cursor's selection only, as RTF.
QByteArray writeRtf(const QTextDocument& doc);
QByteArray writeRtf(const QTextCursor& selection);
// The whole document, calling `pause` now and then (between two paragraphs, every few ten
// thousand characters), as readRtf does. The document must not change before it returns: a
// pause that lets it change throws, which breaks the writing off.
QByteArray writeRtf(const QTextDocument& doc, const Pause& pause);

// Whether a stored text is RTF (white space, then "{\rtf"): any other is read as plain text.
bool isStoredRtf(const QString& stored);

// A stored text with a paragraph of plain text added after the last paragraph of its body (a
// note's paragraphs stay after it), in the font and size the text ends in, without emphasis;
// a last paragraph left empty takes it. A text the writer gives back exactly as it was (every
// text this program wrote) and a plain one are read, given the paragraph and written; another
// program's RTF may hold what the editor cannot show (a field, a section): its bytes stay as
// they are, the paragraph goes in before its last brace, and the result is read back to make
// sure it shows what the text showed and the paragraph. Nothing when neither way is safe.
std::optional<QString> appendParagraph(const QString& stored, const QString& paragraph);

// Exactly QTextDocument::toPlainText() after readRtf(), without building a document.
QString plainText(const QByteArray& rtf);
QString plainText(const QString& stored);

// Stored texts travel as QString. A stored text is Latin-1 bytes one per character; a string
// holding anything above U+00FF is taken as UTF-8. storedText(rtfBytes(s)) == s for every
// RTF text this program writes, and rtfBytes(storedText(b)) == b for any bytes.
QByteArray rtfBytes(const QString& stored);
QString storedText(const QByteArray& rtf);

// Number of embedded pictures and objects (each one is a U+FFFC character of the text).
int embeddedObjectCount(const QTextDocument& doc);

// Properties the reader puts on the QTextImageFormat of each picture so that the writer can
// write the original bytes back unchanged (metafiles and other pictures Qt cannot show stand
// behind a placeholder image).
enum PictureProperty {
    // QByteArray: the picture's data as it was in the RTF.
    PictureData = QTextFormat::UserProperty + 0x5210,
    // QByteArray: the picture's type and native size control words, e.g. "\wmetafile8\picw1764\pich882".
    PictureHeader,
    // bool: true when the image shown is only a placeholder.
    PicturePlaceholder,
    // QByteArray: a whole {\object ...} group, written back in place of its picture.
    PictureObject,
};

// Footnotes and endnotes. The editor has no note area: the reader shows each note's anchor as
// its mark (superscript "1", "2"... for footnotes, "i", "ii"... for endnotes) and the notes as
// paragraphs after the body, each beginning with its mark and a space. The writer puts every
// note whose anchor it writes back in place, as a note (\chftn{\footnote ...} in the anchor's
// superscript run, the note beginning {\super\chftn} and a space in place of our mark and
// space); a note's paragraphs whose anchor is gone are written as paragraphs. Numbers are
// given anew on every reading, so a note's mark follows the order of the anchors.
enum NoteProperty {
    // int on the anchor's characters: the note's number in this document.
    NoteAnchor = QTextFormat::UserProperty + 0x5220,
    // QString on the anchor's characters: its mark, as shown.
    NoteMark,
    // bool on the anchor's characters: the note is an endnote.
    NoteEndnote,
    // int on each paragraph of the note shown after the body: the note's number.
    NoteBlock,
};

// Long paragraphs in pieces. The toolkit lays a paragraph out whole again after every change in
// it: a paragraph of megabytes takes seconds a keystroke. The editor therefore shows a paragraph
// of more than kPieceLength characters as several blocks (pieces), cut after a space where there
// is one. The paragraph separator between two pieces carries PieceBreak in its character format
// (which is the character format of the block after it); the writer writes the pieces as the
// one paragraph they are. A separator the user makes (Enter) takes the format of the text before
// it and is a paragraph end; deleting a piece break joins two pieces. Paragraphs of lists,
// tables and notes are not cut.
inline constexpr int kPieceLength = 20000;
enum PieceProperty {
    // bool on a paragraph separator: it is no paragraph end, only the end of a piece.
    PieceBreak = QTextFormat::UserProperty + 0x5230,
};
// Cuts every paragraph (or piece) of more than kPieceLength characters that has a character in
// [from, to] (to -1: the document's end) into pieces. Returns the number of piece breaks made.
int cutIntoPieces(QTextDocument& doc, int from = 0, int to = -1);
// Whether the block's paragraph goes on in the next block: the separator between them is a
// piece break. Text typed after a piece break may have taken its format; a separator made after
// such text is a paragraph end, not a piece break.
bool continuesInNext(const QTextBlock& block);

} // namespace rtf
