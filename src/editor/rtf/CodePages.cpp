#include "editor/rtf/CodePages.h"

namespace rtf::detail {

const std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

int cp1252Byte(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] == c)
            return 0x80 + i;
    }
    return -1;
}

int codePageForCharset(int charset) {
    switch (charset) {
    case 0:
        return 1252;
    case 2:
        return 42; // symbol fonts: the byte is the glyph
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

Decoders::Entry& Decoders::entry(int codePage) {
    for (Entry& e : m_entries) {
        if (e.codePage == codePage)
            return e;
    }
    Entry e{codePage, nullptr, nullptr};
    std::unique_ptr<QStringDecoder> decoder =
        (codePage == 1252 || codePage == 42) ? nullptr : makeDecoder(codePage);
    if (decoder && isDoubleByte(codePage)) {
        e.decoder = std::move(decoder);
    } else {
        auto table = std::make_unique<std::array<char16_t, 256>>();
        for (int b = 0; b < 256; ++b)
            (*table)[b] = char16_t(b);
        if (codePage == 42) {
            // Symbol fonts keep their byte values in the private use area, as Windows does.
            for (int b = 0x20; b < 256; ++b)
                (*table)[b] = char16_t(0xF000 + b);
        } else if (decoder) {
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
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    for (char b : bytes)
        *d++ = (*e.table)[uchar(b)];
    return out;
}

} // namespace rtf::detail
