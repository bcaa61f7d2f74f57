/*
 * Maps RTF font charsets to Windows code pages and turns bytes of those pages into UTF-16.
 * Windows-1252 and the two symbol modes come from tables in this file. Other single-byte pages are
 * read once through a Qt decoder into a 256-entry table, and double-byte pages keep their decoder.
 * Decoders builds one entry per code page the first time table or decode asks for it, and reuses
 * it for the rest of the reading.
 */
#include "editor/rtf/CodePages.h"

#include <algorithm>

namespace rtf::detail {

const std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Bytes 0x00..0x7F and 0xA0..0xFF stand for the character of the same value, so those characters
// come back unchanged. Any other character is looked for in kCp1252High, where index i stands for
// byte 0x80 + i, and -1 means it is not there.
int cp1252Byte(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] == c)
            return 0x80 + i;
    }
    return -1;
}

namespace {

// The Symbol font's bytes 0x20..0xFF as characters; 0 where the font has no character of
// its own (the byte stays in the private use area).
// clang-format off
constexpr std::array<char16_t, 224> kSymbol = {
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B,  // 0x20
    0x0028, 0x0029, 0x2217, 0x002B, 0x002C, 0x2212, 0x002E, 0x002F,  // 0x28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 0x30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 0x38
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393,  // 0x40
    0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F,  // 0x48
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9,  // 0x50
    0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D, 0x22A5, 0x005F,  // 0x58
    0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3,  // 0x60
    0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF,  // 0x68
    0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9,  // 0x70
    0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C,      0,  // 0x78
         0,      0,      0,      0,      0,      0,      0,      0,  // 0x80
         0,      0,      0,      0,      0,      0,      0,      0,  // 0x88
         0,      0,      0,      0,      0,      0,      0,      0,  // 0x90
         0,      0,      0,      0,      0,      0,      0,      0,  // 0x98
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663,  // 0xA0
    0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191, 0x2192, 0x2193,  // 0xA8
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022,  // 0xB0
    0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0x23D0, 0x23AF, 0x21B5,  // 0xB8
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229,  // 0xC0
    0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209,  // 0xC8
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5,  // 0xD0
    0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3,  // 0xD8
    0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C,  // 0xE0
    0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA,  // 0xE8
         0, 0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F,  // 0xF0
    0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD,      0,  // 0xF8
};
// clang-format on

struct SymbolByte {
    char16_t c;
    uint8_t byte;
};

// kSymbol the other way round, by character (the lower byte first where two bytes show the
// same character).
constexpr std::array<SymbolByte, 224> makeSymbolBytes() {
    // Pairs kSymbol[i] with byte 0x20 + i, so the array starts out in byte order.
    std::array<SymbolByte, 224> out{};
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = {kSymbol[i], uint8_t(0x20 + i)};
    // Insertion sort by character, run at compile time. It swaps only on a strictly smaller
    // character, so equal characters keep their byte order and lower_bound in symbolByte meets the
    // lower byte first. The 0 entries sort to the front, where symbolByte never looks, since it
    // rejects every character below 0x20.
    for (size_t i = 1; i < out.size(); ++i) {
        for (size_t j = i; j > 0 && out[j].c < out[j - 1].c; --j)
            std::swap(out[j], out[j - 1]);
    }
    return out;
}

constexpr std::array<SymbolByte, 224> kSymbolBytes = makeSymbolBytes();

} // namespace

bool isSymbolFace(QStringView name) {
    return name.compare(u"Symbol", Qt::CaseInsensitive) == 0;
}

// Bytes below 0x20 stay as they are. A 0 entry in kSymbol gives U+F000 + byte, which symbolByte
// maps back.
char16_t symbolChar(uchar byte) {
    if (byte < 0x20)
        return byte;
    const char16_t c = kSymbol[byte - 0x20];
    return c ? c : char16_t(0xF000 + byte);
}

// U+F020..U+F0FF maps straight back to its byte, even where the font also has a character of its
// own for that byte. The binary search below needs kSymbolBytes sorted by character.
int symbolByte(char16_t c) {
    if (c >= 0xF020 && c <= 0xF0FF)
        return c - 0xF000;
    if (c < 0x20)
        return -1;
    const auto it = std::lower_bound(kSymbolBytes.begin(), kSymbolBytes.end(), c,
                                     [](const SymbolByte& e, char16_t v) { return e.c < v; });
    return it != kSymbolBytes.end() && it->c == c ? it->byte : -1;
}

// For example \fcharset204 returns 1251, while \fcharset1, not listed, returns 0. Charset 2
// returns kSymbolCharset rather than a code page.
int codePageForCharset(int charset) {
    switch (charset) {
    case 0:
        return 1252;
    case 2:
        return kSymbolCharset;
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    case 255:
        return 850;
    default:
        return 0;
    }
}

bool isDoubleByte(int codePage) {
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 || codePage == 1361;
}

namespace {

// An unlisted page becomes "windows-" plus its number, so 1251 gives "windows-1251". Whether Qt
// knows the name shows only in makeDecoder.
QByteArray codecName(int codePage) {
    switch (codePage) {
    case 932:
        return "windows-31j";
    case 936:
        return "GBK";
    case 949:
        return "windows-949";
    case 950:
        return "windows-950";
    case 437:
        return "IBM437";
    case 850:
        return "IBM850";
    case 10000:
        return "macintosh";
    default:
        return "windows-" + QByteArray::number(codePage);
    }
}

// Stateless, so no byte carries over from one decode call to the next; entry relies on that when
// it decodes high bytes one at a time. Returns nullptr when Qt cannot convert the page.
std::unique_ptr<QStringDecoder> makeDecoder(int codePage) {
    auto decoder =
        std::make_unique<QStringDecoder>(codecName(codePage).constData(), QStringDecoder::Flag::Stateless);
    if (!decoder->isValid())
        return nullptr;
    return decoder;
}

} // namespace

Decoders::Decoders() = default;
Decoders::~Decoders() = default;

// Linear search over the pages met so far. Each new entry gets exactly one of table or decoder,
// never both and never neither. A new page may move the entries, so a returned reference lasts
// only until the next new page. The table array lives on the heap, so the pointer that table
// returns stays valid while the Decoders lives.
Decoders::Entry& Decoders::entry(int codePage) {
    for (Entry& e : m_entries) {
        if (e.codePage == codePage)
            return e;
    }
    Entry e{codePage, nullptr, nullptr};
    std::unique_ptr<QStringDecoder> decoder =
        (codePage == 1252 || codePage == kSymbolCharset || codePage == kSymbolFace) ? nullptr
                                                                                    : makeDecoder(codePage);
    // A double-byte page Qt cannot convert falls through to the 1252 table, so table returns a
    // table for it.
    if (decoder && isDoubleByte(codePage)) {
        e.decoder = std::move(decoder);
    } else {
        // Starts as the identity, so bytes the branches below leave alone stand for themselves:
        // those below 0x20 in the symbol modes, and those below 0x80 otherwise.
        auto table = std::make_unique<std::array<char16_t, 256>>();
        for (int b = 0; b < 256; ++b)
            (*table)[b] = char16_t(b);
        if (codePage == kSymbolCharset) {
            for (int b = 0x20; b < 256; ++b)
                (*table)[b] = char16_t(0xF000 + b);
        } else if (codePage == kSymbolFace) {
            for (int b = 0x20; b < 256; ++b)
                (*table)[b] = symbolChar(uchar(b));
        } else if (decoder) {
            // Each high byte is decoded alone; a result that is not exactly one UTF-16 unit
            // becomes U+FFFD.
            for (int b = 0x80; b < 256; ++b) {
                const char byte = char(b);
                const QString s = decoder->decode(QByteArrayView(&byte, 1));
                (*table)[b] = s.size() == 1 ? s.at(0).unicode() : char16_t(0xFFFD);
            }
        } else {
            for (int b = 0x80; b < 0xA0; ++b)
                (*table)[b] = kCp1252High[b - 0x80];
        }
        e.table = std::move(table);
    }
    m_entries.push_back(std::move(e));
    return m_entries.back();
}

const char16_t* Decoders::table(int codePage) {
    Entry& e = entry(codePage);
    return e.table ? e.table->data() : nullptr;
}

namespace {

// 936, 949 and 950 share the default range. Used only to spot a lead byte cut off at the end.
bool isLeadByte(int codePage, uchar b) {
    switch (codePage) {
    case 932:
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 1361:
        return (b >= 0x84 && b <= 0xD3) || (b >= 0xD8 && b <= 0xF9);
    default:
        return b >= 0x81 && b <= 0xFE;
    }
}

} // namespace

QString Decoders::decode(int codePage, const QByteArray& bytes) {
    Entry& e = entry(codePage);
    if (e.decoder) {
        // A lead byte left alone at the end is a broken character of its own.
        qsizetype i = 0;
        const qsizetype n = bytes.size();
        while (i < n) {
            if (isLeadByte(codePage, uchar(bytes[i]))) {
                if (i + 1 == n)
                    return e.decoder->decode(QByteArrayView(bytes).first(n - 1)) + QChar(0xFFFD);
                i += 2;
            } else {
                ++i;
            }
        }
        return e.decoder->decode(bytes);
    }
    // One character per byte, so the result has exactly bytes.size() units.
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    for (char b : bytes)
        *d++ = (*e.table)[uchar(b)];
    return out;
}

} // namespace rtf::detail
