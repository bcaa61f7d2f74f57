#pragma once

#include <QString>

// The hidden text that search loads every stored text into: it keeps only the
// plain text, never lays anything out, and finds exactly as RichTextBox::Find
// does on the same text. (The editor shows a paragraph of more than
// rtf::kPieceLength characters in pieces: its places after a piece break are
// one further on than here.)
class ScratchText {
public:
    void setTextRTF(const QString& rtf);
    // The RTF last loaded by setTextRTF or LoadFile, as stored; "" after setText.
    QString TextRTF() const;
    void setText(const QString& text);
    QString Text() const { return m_plain; }
    // False (content unchanged) when the file cannot be read.
    bool LoadFile(const QString& path);

    // Options as RichTextBox::Find. Returns the position of the match or -1.
    int Find(const QString& text, int start = 0, int options = 0) const;

private:
    QString m_rtf;
    QString m_plain;
};
