#pragma once

// Windows code pages as RTF names them (\ansicpg, \fcharset, \cpg) and their decoding.

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <array>
#include <memory>
#include <vector>

namespace rtf::detail {

// Code pages of symbol fonts (\fcharset2), which are no code pages at all: the byte is the
// glyph's number in the font. Any such font keeps each byte as U+F000 + byte, the private-use
// character Windows gives it, which only that font shows. The Symbol font's glyphs are
// characters of their own (Greek letters, mathematical signs): its bytes are read as those.
constexpr int kSymbolCharset = 42;
constexpr int kSymbolFace = 0x5359; // not a Windows code page

// Whether a font of this name is the Symbol font.
bool isSymbolFace(QStringView name);

// The character a byte of the Symbol font stands for; U+F000 + byte for the few bytes that
// have none.
char16_t symbolChar(uchar byte);

// The Symbol font's byte for a character (also for U+F000 + byte), or -1 when it has none.
int symbolByte(char16_t c);

// The code page a font's \fcharset stands for; 0 when the charset says nothing of its own
// (DEFAULT_CHARSET, unknown numbers), so the document's code page applies.
int codePageForCharset(int charset);

// Code pages whose lead bytes take a trail byte (932, 936, 949, 950, 1361).
bool isDoubleByte(int codePage);

// Windows-1252 for bytes 0x80..0x9F; 0xA0..0xFF are Latin-1. Undefined bytes map to the C1
// control of the same value, as Windows' own conversion does.
extern const std::array<char16_t, 32> kCp1252High;

// The cp1252 byte for a character, or -1 when cp1252 has none.
int cp1252Byte(char16_t c);

// Decoders for one reading: tables for single-byte code pages, ICU converters for
// double-byte ones. Code pages Qt cannot convert fall back to Windows-1252.
class Decoders {
public:
    Decoders();
    ~Decoders();
    Decoders(const Decoders&) = delete;
    Decoders& operator=(const Decoders&) = delete;

    // 256 characters for a single-byte code page, nullptr for a double-byte one.
    const char16_t* table(int codePage);
    // Decodes bytes of a double-byte code page; a broken sequence becomes U+FFFD without
    // touching what came before it.
    QString decode(int codePage, const QByteArray& bytes);

private:
    struct Entry {
        int codePage;
        std::unique_ptr<std::array<char16_t, 256>> table;
        std::unique_ptr<QStringDecoder> decoder;
    };
    Entry& entry(int codePage);
    std::vector<Entry> m_entries;
};

} // namespace rtf::detail
