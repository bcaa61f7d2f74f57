#pragma once

// The RTF reader's core: bytes in, a stream of text, paragraph and picture events out.
//
// One parser serves both the document builder and the plain-text extractor, so that the two
// cannot disagree about which characters a text holds. It works on bytes with an explicit
// group stack (no recursion), caps the depth, and advances through the input on every step,
// so work is bounded by the input's size whatever the input is.

#include "editor/rtf/CodePages.h"
#include "editor/rtf/Keywords.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QString>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace rtf::detail {

constexpr int kMaxDepth = 3000;
constexpr int kMaxTabs = 32;
constexpr qsizetype kMaxFieldInstruction = 4096;
constexpr qsizetype kMaxFontName = 128;
constexpr size_t kMaxColumns = 64;
constexpr qint64 kMaxTableCells = 100000;
constexpr size_t kMaxNotes = 100000;

enum class Dest : uint8_t {
    Text,       // document text
    FontTable,  // \fonttbl
    ColorTable, // \colortbl
    Pict,       // picture properties and data
    FldInst,    // field instruction
    Marker,     // list marker as already drawn (\pntext, \listtext)
    Drop,       // text not shown, groups still read (\upr, \object around its \result)
    PnProps,    // old-style numbering properties (\pn)
};

enum Underline : uint8_t { UlNone, UlSingle, UlDot, UlDash, UlDashDot, UlDashDotDot, UlWave };
enum VAlign : uint8_t { VNormal, VSuper, VSub };
enum ListKind : uint8_t {
    ListNone,
    ListBullet,
    ListDecimal,
    ListLowerAlpha,
    ListUpperAlpha,
    ListLowerRoman,
    ListUpperRoman
};
enum Align : uint8_t { AlignLeft, AlignCenter, AlignRight, AlignJustify };
enum Caps : uint8_t { CapsNone, CapsAll, CapsSmall };

struct CharState {
    int32_t font = -1; // \f number; -1 is \deff
    int16_t size = 24; // half points
    int16_t fg = -1;   // colour table index; -1 none
    int16_t bg = -1;
    int16_t link = -1; // index into Tables::links
    int32_t note = -1; // the anchor of this note: index into Tables::notes
    uint8_t bold = 0, italic = 0, underline = UlNone, strike = 0, valign = VNormal, hidden = 0;
    uint8_t caps = CapsNone;
    bool operator==(const CharState&) const = default;
};

struct ListProps {
    uint8_t kind = ListNone;
    uint8_t level = 0;
    int16_t start = 1;
    bool operator==(const ListProps&) const = default;
};

struct ParaState {
    uint8_t align = AlignLeft;
    uint8_t slmult = 0;
    uint8_t intbl = 0;
    uint8_t tabCount = 0;
    int32_t li = 0, ri = 0, fi = 0, sb = 0, sa = 0, sl = 0; // twips
    int32_t note = -1; // a paragraph of this note: index into Tables::notes
    ListProps list;
    int32_t tabs[kMaxTabs] = {};
};

struct Font {
    int num = 0;
    int charsetCodePage = 0; // from \fcharset; 0 none
    int cpg = 0;             // from \cpg; 0 none
    QString name;
};

// A footnote or endnote, numbered as word processors do by default: footnotes 1, 2, 3...,
// endnotes i, ii, iii...
struct Note {
    QString mark;
    bool endnote = false;
};

struct Picture {
    enum Kind : uint8_t { Unknown, Png, Jpeg, Emf, Wmf, Dib, Ddb, Mac, Pm };
    Kind kind = Unknown;
    int kindParam = -1;
    int picw = 0, pich = 0, goalw = 0, goalh = 0, scalex = 100, scaley = 100;
    int bpp = 0, planes = 0, widthBytes = 0;
    QByteArray data;
};

// What the sinks need to turn states into formats.
struct Tables {
    std::vector<Font> fonts;
    QHash<int, qsizetype> fontIndex; // \f number to position in fonts
    int deff = 0;
    int docCodePage = 1252;
    std::vector<QColor> colors; // invalid: automatic
    std::vector<QString> links;
    std::vector<Note> notes;

    const Font* font(int num) const {
        const auto it = fontIndex.constFind(num);
        return it == fontIndex.cend() ? nullptr : &fonts[size_t(*it)];
    }
    void setFont(const Font& f) {
        const auto it = fontIndex.constFind(f.num);
        if (it != fontIndex.cend()) {
            fonts[size_t(*it)] = f;
        } else if (fonts.size() < 4096) {
            fontIndex.insert(f.num, qsizetype(fonts.size()));
            fonts.push_back(f);
        }
    }
    int codePage(int fontNum) const {
        const Font* f = font(fontNum < 0 ? deff : fontNum);
        if (f && f->cpg > 0)
            return f->cpg;
        if (f && f->charsetCodePage == kSymbolCharset && isSymbolFace(f->name))
            return kSymbolFace;
        if (f && f->charsetCodePage > 0)
            return f->charsetCodePage;
        return docCodePage;
    }
    // Text in the Symbol font, whatever its charset says: \uN of a Symbol glyph's private-use
    // character is read as the glyph's own character.
    // The font is the one whose name the text shows in: \deff for numbers not in the table.
    bool symbolFace(int fontNum) const {
        const Font* f = fontNum >= 0 ? font(fontNum) : nullptr;
        if (!f)
            f = font(deff);
        return f && isSymbolFace(f->name);
    }
};

// Index of the first "{\rtf" when the input is RTF (only white space before it), else -1.
inline qsizetype rtfStart(QByteArrayView in) {
    qsizetype i = 0;
    if (in.size() >= 3 && uchar(in[0]) == 0xEF && uchar(in[1]) == 0xBB && uchar(in[2]) == 0xBF)
        i = 3;
    while (i < in.size() && (in[i] == ' ' || in[i] == '\t' || in[i] == '\r' || in[i] == '\n'))
        ++i;
    if (in.size() - i >= 5 && in.sliced(i, 5) == QByteArrayView("{\\rtf"))
        return i;
    return -1;
}

// Sink interface (static):
//   static constexpr bool kPlain;   // pictures are skipped unread
//   void ascii(const char*, qsizetype, const CharState&);   // printable ASCII
//   void text(QStringView, const CharState&);               // cleaned text
//   void newParagraph();
//   void beginNote();                                       // a paragraph after the body
//   void tablesChanging();                                  // fonts, colours or code page
//   void endParagraph(const ParaState&, const CharState&);
//   void picture(Picture&&, const CharState&);
//   void objectPlaceholder(const QByteArray& rtf, const CharState&);
//   void attachObject(const QByteArray& rtf);               // to the last picture
//   void startTable(const std::vector<int>& cellx);         // a table after the current paragraph
//   void startRow(int columns);                             // the table at least that wide
//   void nextCell();
//   void endTable();                                        // on into the paragraph after it
//   void finish();
template <class Sink> class Parser {
public:
    Parser(QByteArrayView in, Sink& sink, Tables& tables) : Parser(in, sink, tables, nullptr) {}

    void run() {
        while (m_p < m_end) {
            const uchar c = *m_p;
            if (c == '{') {
                ++m_p;
                openGroup();
            } else if (c == '}') {
                ++m_p;
                if (closeGroup())
                    return;
            } else if (c == '\\') {
                ++m_p;
                controlToken();
            } else if (c == '\r' || c == '\n') {
                ++m_p;
            } else {
                textRun();
            }
        }
        // Truncated: close what is open.
        while (!m_stack.empty()) {
            flushBytes();
            if (m_stack.size() == 1) {
                finish();
                m_stack.pop_back();
            } else {
                Group g = m_stack.back();
                m_stack.pop_back();
                groupClosed(g, false);
            }
        }
    }

private:
    Parser(QByteArrayView in, Sink& sink, Tables& tables, Decoders* decoders)
        : m_begin(reinterpret_cast<const uchar*>(in.data())), m_p(m_begin), m_end(m_begin + in.size()),
          m_sink(sink), m_tables(tables), m_decoders(decoders ? *decoders : m_ownDecoders) {
        m_stack.reserve(decoders ? 8 : 64);
    }

    enum GroupFlag : uint8_t {
        GfPict = 1,
        GfObject = 2,
        GfPn = 4,
        GfFontTable = 8,
    };

    struct Group {
        CharState ch;
        ParaState para;
        Dest dest = Dest::Text;
        uint8_t uc = 1;
        uint8_t flags = 0;
        int16_t field = -1;
        qsizetype start = 0;
        qint64 emittedAtOpen = 0;
    };

    struct Field {
        QString instruction;
        int link = -2; // -2 not yet parsed, -1 no link
    };

    struct ObjectInfo {
        qsizetype start;
        int picturesBefore;
        qint64 emittedBefore;
        int globalChangesBefore;
        bool hadResult;
    };

    struct MarkerRun {
        CharState ch;
        QString text;
    };

    Group& top() { return m_stack.back(); }

    // ---- groups -------------------------------------------------------------------------

    void openGroup() {
        flushBytes();
        m_skip = 0;
        m_star = false;
        if (int(m_stack.size()) >= kMaxDepth) {
            ++m_overflow;
            return;
        }
        if (m_stack.empty()) {
            m_stack.emplace_back();
        } else {
            m_stack.push_back(m_stack.back());
            top().flags = 0;
        }
        top().start = (m_p - m_begin) - 1;
        top().emittedAtOpen = m_emitted;
    }

    // True when the outermost group closed.
    bool closeGroup() {
        flushBytes();
        m_skip = 0;
        m_star = false;
        if (m_overflow > 0) {
            --m_overflow;
            return false;
        }
        // Halves of a surrogate pair are not joined across a group's end.
        if (m_high && !m_stack.empty())
            resolveHigh();
        if (m_stack.size() <= 1) {
            finish();
            m_stack.clear();
            return true;
        }
        Group g = m_stack.back();
        m_stack.pop_back();
        groupClosed(g, true);
        return false;
    }

    void groupClosed(const Group& g, bool complete) {
        // A group nested in an entry ({\*\panose ...} before the name) does not end it.
        if (g.dest == Dest::FontTable && m_stack.size() < m_fontDepth)
            commitFont();
        if (g.flags & GfPict)
            finishPicture(g);
        if (g.flags & GfObject)
            finishObject(g, complete);
        if ((g.flags & GfPn) && !m_stack.empty() && m_pn.kind != ListNone)
            top().para.list = m_pn;
        if (g.flags & GfFontTable)
            m_cpFont = kNoFont;
    }

    // Skips to the end of the current group, honouring \bin and escaped braces, then closes it.
    // `endnote`, when given, tells whether the group itself holds \ftnalt.
    void skipRestOfGroup(bool* endnote = nullptr) {
        flushBytes();
        int depth = 1;
        while (m_p < m_end) {
            const uchar c = *m_p++;
            if (c == '{') {
                ++depth;
            } else if (c == '}') {
                if (--depth == 0) {
                    --m_p;
                    return; // the main loop closes the group
                }
            } else if (c == '\\' && m_p < m_end) {
                const uchar n = *m_p;
                if (isLetter(n)) {
                    const uchar* w = m_p;
                    while (m_p < m_end && isLetter(*m_p))
                        ++m_p;
                    const bool bin = (m_p - w == 3 && w[0] == 'b' && w[1] == 'i' && w[2] == 'n');
                    if (endnote && depth == 1 && QByteArrayView(w, m_p - w) == QByteArrayView("ftnalt"))
                        *endnote = true;
                    long long value = 0;
                    bool has = false;
                    readParam(value, has);
                    if (bin && has)
                        skipBinary(value);
                } else {
                    ++m_p; // escaped character, including \{ \} and \\ .
                }
            }
        }
    }

    // ---- tokens -------------------------------------------------------------------------

    static bool isLetter(uchar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit(uchar c) { return c >= '0' && c <= '9'; }
    static int hexValue(uchar c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Reads an optional signed number and its delimiting space.
    void readParam(long long& value, bool& has) {
        bool negative = false;
        if (m_p < m_end && *m_p == '-' && m_p + 1 < m_end && isDigit(m_p[1])) {
            negative = true;
            ++m_p;
        }
        if (m_p < m_end && isDigit(*m_p)) {
            has = true;
            while (m_p < m_end && isDigit(*m_p)) {
                if (value < 100000000000LL)
                    value = value * 10 + (*m_p - '0');
                ++m_p;
            }
            if (negative)
                value = -value;
        }
        if (m_p < m_end && *m_p == ' ')
            ++m_p;
    }

    void skipBinary(long long n) {
        if (n <= 0)
            return;
        const long long left = m_end - m_p;
        m_p += std::min(n, left);
    }

    void controlToken() {
        if (m_p >= m_end)
            return;
        const uchar c = *m_p;
        if (isLetter(c)) {
            controlWord();
            return;
        }
        ++m_p;
        if (c == '\'') {
            int byte = -1;
            const int h = m_p < m_end ? hexValue(*m_p) : -1;
            if (h >= 0) {
                ++m_p;
                const int l = m_p < m_end ? hexValue(*m_p) : -1;
                if (l >= 0) {
                    ++m_p;
                    byte = h * 16 + l;
                }
            }
            if (m_skip > 0) {
                --m_skip;
                return;
            }
            m_star = false;
            if (byte >= 0)
                addByte(uchar(byte));
            return;
        }
        flushBytes();
        if (m_skip > 0) {
            --m_skip;
            return;
        }
        if (c == '*') {
            m_star = true;
            return;
        }
        m_star = false;
        switch (c) {
        case '~':
            emitChar(0x00A0);
            break;
        case '-':
            emitChar(0x00AD);
            break;
        case '_':
            emitChar(0x2011);
            break;
        case '{':
        case '}':
        case '\\':
            literal(c);
            break;
        case '\r':
        case '\n':
            paragraph();
            break;
        default:
            break; // \: \| and the rest: nothing to show
        }
    }

    void controlWord() {
        m_wordStart = m_p - 1;
        const uchar* w = m_p;
        uint64_t h = 1469598103934665603ull;
        while (m_p < m_end && isLetter(*m_p)) {
            h ^= *m_p;
            h *= 1099511628211ull;
            ++m_p;
        }
        const qsizetype len = m_p - w;
        long long value = 0;
        bool has = false;
        readParam(value, has);
        const Kw kw = len <= 32 ? lookupKeyword(h) : Kw::Unknown;
        flushBytes();
        if (m_skip > 0) {
            --m_skip;
            if (kw == Kw::Bin && has)
                skipBinary(value);
            return;
        }
        const bool star = m_star;
        m_star = false;
        const int param = int(std::clamp(value, -2147483647LL, 2147483647LL));
        word(kw, has, param, value, star);
    }

    // ---- control words ------------------------------------------------------------------

    static bool on(bool has, int param) { return !has || param != 0; }

    void word(Kw kw, bool has, int param, long long rawValue, bool star) {
        if (m_stack.empty())
            return;
        Group& g = top();
        const Dest dest = g.dest;

        if (kw == Kw::Bin) {
            const long long n = has ? rawValue : 0;
            if (dest == Dest::Pict && n > 0) {
                const qsizetype take = qsizetype(std::min<long long>(n, m_end - m_p));
                m_pict.data.append(reinterpret_cast<const char*>(m_p), take);
            }
            skipBinary(n);
            return;
        }
        if (kw == Kw::SkipDest || (star && !isReadDestination(kw))) {
            if (m_stack.size() > 1)
                skipRestOfGroup();
            return;
        }

        if (kw == Kw::Uc) {
            g.uc = uint8_t(std::clamp(has ? param : 1, 0, 255));
            return;
        }
        if (kw == Kw::U && dest != Dest::Text && dest != Dest::Marker && dest != Dest::FldInst &&
            dest != Dest::Drop && dest != Dest::FontTable) {
            m_skip = g.uc;
            return;
        }
        switch (dest) {
        case Dest::FontTable:
            fontTableWord(kw, has, param);
            return;
        case Dest::ColorTable:
            colorTableWord(kw, param);
            return;
        case Dest::Pict:
            pictWord(kw, has, param);
            return;
        case Dest::PnProps:
            pnWord(kw, has, param);
            return;
        default:
            break;
        }

        if (m_noteId >= 0 && documentWord(kw)) {
            // A note does not change the document's tables: its text is read after the body's.
            if ((kw == Kw::Fonttbl || kw == Kw::Colortbl) && m_stack.size() > 1)
                skipRestOfGroup();
            return;
        }

        switch (kw) {
        // document
        case Kw::Ansi:
            setDocCodePage(1252);
            break;
        case Kw::Mac:
            setDocCodePage(10000);
            break;
        case Kw::Pc:
            setDocCodePage(437);
            break;
        case Kw::Pca:
            setDocCodePage(850);
            break;
        case Kw::Ansicpg:
            if (param > 0)
                setDocCodePage(param);
            break;
        case Kw::Deff:
            globalChange();
            m_tables.deff = param;
            m_cpFont = kNoFont;
            break;
        case Kw::Fonttbl:
            globalChange();
            if (m_stack.size() > 1) {
                g.dest = Dest::FontTable;
                g.flags |= GfFontTable;
                m_fontActive = false;
            }
            break;
        case Kw::Colortbl:
            globalChange();
            if (m_stack.size() > 1) {
                g.dest = Dest::ColorTable;
                m_colorSet = false;
                m_red = m_green = m_blue = 0;
            }
            break;

        // destinations read
        case Kw::Pict:
            startPicture();
            break;
        case Kw::Object:
            if (dest == Dest::Text && m_stack.size() > 1 && !(g.flags & GfObject)) {
                g.flags |= GfObject;
                g.dest = Dest::Drop;
                // Its own bytes can stand in for it only if this very word opens the group:
                // anything before it (even hidden text, or an earlier \object that was only
                // part of another object's data) would change meaning when written back. Nor
                // can they in hidden text, as they are written back where nothing is hidden.
                const bool first =
                    m_emitted == g.emittedAtOpen && !g.ch.hidden && m_wordStart == m_begin + g.start + 1;
                const qsizetype start = first ? g.start : -1;
                m_objects.push_back({start, m_pictures, m_emitted, m_globalChanges, false});
            }
            break;
        case Kw::Result:
            if (dest == Dest::Drop && !m_objects.empty()) {
                m_objects.back().hadResult = true;
                g.dest = Dest::Text;
            }
            break;
        case Kw::Field:
            if (dest == Dest::Text) {
                g.field = int16_t(std::min<size_t>(m_fields.size(), 32000));
                if (m_fields.size() < 32000)
                    m_fields.push_back({});
            }
            break;
        case Kw::Fldinst:
            if (dest == Dest::Text && g.field >= 0 && m_stack.size() > 1)
                g.dest = Dest::FldInst;
            break;
        case Kw::Fldrslt:
            if (dest == Dest::Text && g.field >= 0 && size_t(g.field) < m_fields.size())
                g.ch.link = int16_t(fieldLink(m_fields[size_t(g.field)]));
            break;
        case Kw::Pntext:
        case Kw::Listtext:
            if (dest == Dest::Text && m_stack.size() > 1)
                g.dest = Dest::Marker;
            break;
        case Kw::Pn:
            if (dest == Dest::Text && m_stack.size() > 1) {
                g.dest = Dest::PnProps;
                g.flags |= GfPn;
                m_pn = ListProps{};
            }
            break;
        case Kw::Upr:
            if (dest == Dest::Text && m_stack.size() > 1)
                g.dest = Dest::Drop;
            break;
        case Kw::Ud:
            if (dest == Dest::Drop && m_objects.empty())
                g.dest = Dest::Text;
            break;
        case Kw::Footnote:
            footnote();
            break;
        case Kw::Chftn:
            if (dest == Dest::Text) {
                if (m_noteId >= 0) {
                    m_dropSpace = !m_noteMarkSeen;
                    m_noteMarkSeen = true;
                } else {
                    m_chftn = true;
                    m_chftnState = g.ch;
                }
            }
            break;
        case Kw::Shppict:
            break; // its \pict is read
        case Kw::Nonshppict:
        case Kw::Nonesttables:
            if (m_stack.size() > 1)
                skipRestOfGroup();
            break;

        // characters
        case Kw::Par:
        case Kw::Sect:
        case Kw::Page:
        case Kw::Nestcell:
            paragraph();
            break;
        case Kw::Cell:
            cell();
            break;
        case Kw::Row:
            if (dest == Dest::Text && m_inTable) {
                m_rowEnded = true;
                m_cellEnded = false;
            }
            break;
        case Kw::Nestrow:
            break;
        case Kw::Line:
            emitChar(0x2028);
            break;
        case Kw::Tab:
            emitChar(u'\t');
            break;
        case Kw::Lquote:
            emitChar(0x2018);
            break;
        case Kw::Rquote:
            emitChar(0x2019);
            break;
        case Kw::Ldblquote:
            emitChar(0x201C);
            break;
        case Kw::Rdblquote:
            emitChar(0x201D);
            break;
        case Kw::Emdash:
            emitChar(0x2014);
            break;
        case Kw::Endash:
            emitChar(0x2013);
            break;
        case Kw::Bullet:
            emitChar(0x2022);
            break;
        case Kw::Emspace:
            emitChar(0x2003);
            break;
        case Kw::Enspace:
            emitChar(0x2002);
            break;
        case Kw::Qmspace:
            emitChar(0x2005);
            break;
        case Kw::Zwj:
            emitChar(0x200D);
            break;
        case Kw::Zwnj:
            emitChar(0x200C);
            break;
        case Kw::Ltrmark:
            emitChar(0x200E);
            break;
        case Kw::Rtlmark:
            emitChar(0x200F);
            break;
        case Kw::U:
            unicode(rawValue);
            break;

        // character formatting
        case Kw::Plain: {
            const int16_t link = g.ch.link;
            g.ch = CharState{};
            g.ch.link = link;
            break;
        }
        case Kw::B:
            g.ch.bold = on(has, param);
            break;
        case Kw::I:
            g.ch.italic = on(has, param);
            break;
        case Kw::Strike:
        case Kw::Striked:
            g.ch.strike = on(has, param);
            break;
        case Kw::V:
            g.ch.hidden = on(has, param);
            break;
        case Kw::Caps:
            if (on(has, param))
                g.ch.caps = CapsAll;
            else if (g.ch.caps == CapsAll)
                g.ch.caps = CapsNone;
            break;
        case Kw::Scaps:
            if (on(has, param))
                g.ch.caps = CapsSmall;
            else if (g.ch.caps == CapsSmall)
                g.ch.caps = CapsNone;
            break;
        case Kw::Ul:
            g.ch.underline = on(has, param) ? UlSingle : UlNone;
            break;
        case Kw::Uld:
            g.ch.underline = on(has, param) ? UlDot : UlNone;
            break;
        case Kw::Uldash:
            g.ch.underline = on(has, param) ? UlDash : UlNone;
            break;
        case Kw::Uldashd:
            g.ch.underline = on(has, param) ? UlDashDot : UlNone;
            break;
        case Kw::Uldashdd:
            g.ch.underline = on(has, param) ? UlDashDotDot : UlNone;
            break;
        case Kw::Ulwave:
            g.ch.underline = on(has, param) ? UlWave : UlNone;
            break;
        case Kw::Ulnone:
            g.ch.underline = UlNone;
            break;
        case Kw::Fs:
            g.ch.size = int16_t(has && param > 0 ? std::min(param, 3276) : 24);
            break;
        case Kw::F:
            if (has && param >= 0)
                g.ch.font = param;
            break;
        case Kw::Cf:
            g.ch.fg = int16_t(has ? std::clamp(param, -1, 32000) : -1);
            break;
        case Kw::Cb:
        case Kw::Highlight:
        case Kw::Chcbpat:
            g.ch.bg = int16_t(has ? std::clamp(param, -1, 32000) : -1);
            break;
        case Kw::Super:
            g.ch.valign = VSuper;
            break;
        case Kw::Sub:
            g.ch.valign = VSub;
            break;
        case Kw::Nosupersub:
            g.ch.valign = VNormal;
            break;
        case Kw::Up:
            g.ch.valign = (has && param > 0) ? VSuper : VNormal;
            break;
        case Kw::Dn:
            g.ch.valign = (has && param > 0) ? VSub : VNormal;
            break;

        // paragraph formatting
        case Kw::Pard:
            g.para = ParaState{};
            break;
        case Kw::Ql:
            g.para.align = AlignLeft;
            break;
        case Kw::Qc:
            g.para.align = AlignCenter;
            break;
        case Kw::Qr:
            g.para.align = AlignRight;
            break;
        case Kw::Qj:
        case Kw::Qd:
            g.para.align = AlignJustify;
            break;
        case Kw::Li:
            g.para.li = twips(param);
            break;
        case Kw::Ri:
            g.para.ri = twips(param);
            break;
        case Kw::Fi:
            g.para.fi = twips(param);
            break;
        case Kw::Sb:
            g.para.sb = twips(param);
            break;
        case Kw::Sa:
            g.para.sa = twips(param);
            break;
        case Kw::Sl:
            g.para.sl = twips(param);
            break;
        case Kw::Slmult:
            g.para.slmult = on(has, param);
            break;
        case Kw::Tx:
            if (g.para.tabCount < kMaxTabs && param >= 0)
                g.para.tabs[g.para.tabCount++] = twips(param);
            break;
        case Kw::Intbl:
            g.para.intbl = on(has, param);
            break;
        case Kw::Itap:
            g.para.intbl = has && param > 0;
            break;
        case Kw::Trowd:
            m_cellx.clear();
            break;
        case Kw::Cellx:
            if (m_cellx.size() < kMaxColumns)
                m_cellx.push_back(twips(param));
            break;
        case Kw::Ls:
        case Kw::Ilvl:
            break;
        default:
            break;
        }
    }

    static int32_t twips(int v) { return std::clamp(v, -31680, 31680); }

    void globalChange() {
        ++m_globalChanges;
        tablesChanging();
    }

    // Text read so far, a list marker waiting for its paragraph too, takes the tables as
    // they were: its characters were decoded with them.
    void tablesChanging() {
        if (!m_marker.empty())
            beginContent();
        m_sink.tablesChanging();
    }

    static bool documentWord(Kw kw) {
        switch (kw) {
        case Kw::Ansi:
        case Kw::Mac:
        case Kw::Pc:
        case Kw::Pca:
        case Kw::Ansicpg:
        case Kw::Deff:
        case Kw::Fonttbl:
        case Kw::Colortbl:
            return true;
        default:
            return false;
        }
    }

    static bool isReadDestination(Kw kw) {
        switch (kw) {
        case Kw::Fldinst:
        case Kw::Fldrslt:
        case Kw::Field:
        case Kw::Shppict:
        case Kw::Pict:
        case Kw::Pn:
        case Kw::Pntext:
        case Kw::Listtext:
        case Kw::Ud:
        case Kw::Upr:
        case Kw::Result:
        case Kw::Object:
        case Kw::Fonttbl:
        case Kw::Colortbl:
        case Kw::Footnote:
            return true;
        default:
            return false;
        }
    }

    void setDocCodePage(int cp) {
        globalChange();
        m_tables.docCodePage = cp;
        m_cpFont = kNoFont;
    }

    // ---- font and colour tables ---------------------------------------------------------

    void fontTableWord(Kw kw, bool has, int param) {
        switch (kw) {
        case Kw::F:
            commitFont();
            m_fontActive = has && param >= 0;
            m_fontDepth = m_stack.size();
            m_font = Font{};
            m_font.num = param;
            m_fontName.clear();
            m_fontNameText.clear();
            break;
        case Kw::Fcharset:
            m_font.charsetCodePage = codePageForCharset(param);
            break;
        case Kw::Cpg:
            m_font.cpg = param > 0 && param < 100000 ? param : 0;
            break;
        case Kw::U:
            if (m_fontActive && m_fontNameText.size() < 256) {
                takeFontNameBytes();
                const long long v = param < 0 ? param + 65536LL : param;
                const char16_t c = (v < 0x20 || v > 0xFFFF) ? char16_t(0) : char16_t(v);
                if (c && !QChar::isSurrogate(c))
                    m_fontNameText.append(QChar(c));
            }
            m_skip = top().uc;
            break;
        default:
            break;
        }
    }

    void commitFont() {
        if (!m_fontActive)
            return;
        m_fontActive = false;
        takeFontNameBytes();
        m_font.name = cleanFontName(m_fontNameText).left(kMaxFontName).trimmed();
        m_fontNameText.clear();
        tablesChanging(); // also where a table is read where none was expected
        m_tables.setFont(m_font);
        m_cpFont = kNoFont;
    }

    // Font names are in the font's own code page (symbol fonts name themselves in cp1252).
    void takeFontNameBytes() {
        if (m_fontName.isEmpty())
            return;
        int cp = m_font.cpg > 0               ? m_font.cpg
                 : m_font.charsetCodePage > 0 ? m_font.charsetCodePage
                                              : m_tables.docCodePage;
        if (cp == kSymbolCharset)
            cp = 1252;
        m_fontNameText += isDoubleByte(cp) && m_decoders.table(cp) == nullptr
                              ? m_decoders.decode(cp, m_fontName)
                              : decodeSingle(cp, m_fontName);
        m_fontName.clear();
    }

    QString decodeSingle(int cp, const QByteArray& bytes) {
        const char16_t* t = m_decoders.table(cp);
        QString s(bytes.size(), Qt::Uninitialized);
        char16_t* d = reinterpret_cast<char16_t*>(s.data());
        for (char b : bytes)
            *d++ = t ? t[uchar(b)] : char16_t(uchar(b));
        return s;
    }

    static QString cleanFontName(QString name) {
        // only what the writer can write back
        name.removeIf([](QChar c) {
            const char16_t u = c.unicode();
            return u < 0x20 || u == 0x7F || u == u';' || u == 0xFFFC || u == 0xFDD0 || u == 0xFDD1 ||
                   u == 0x2028 || u == 0x2029 || QChar::isSurrogate(u);
        });
        name = name.trimmed();
        // Windows' localized names for the same faces ("Arial CE", "Times New Roman Cyr").
        static const char* const suffixes[] = {" CE",     " Cyr",      " Greek",    " Tur",
                                               " Baltic", " (Hebrew)", " (Arabic)", " (Vietnamese)"};
        for (const char* s : suffixes) {
            const QLatin1StringView suffix(s);
            if (name.size() > suffix.size() && name.endsWith(suffix)) {
                name.chop(suffix.size());
                break;
            }
        }
        return name;
    }

    void colorTableWord(Kw kw, int param) {
        const int v = std::clamp(param, 0, 255);
        switch (kw) {
        case Kw::Red:
            m_red = v;
            m_colorSet = true;
            break;
        case Kw::Green:
            m_green = v;
            m_colorSet = true;
            break;
        case Kw::Blue:
            m_blue = v;
            m_colorSet = true;
            break;
        default:
            break;
        }
    }

    void commitColor() {
        tablesChanging();
        if (m_tables.colors.size() < 32000)
            m_tables.colors.push_back(m_colorSet ? QColor(m_red, m_green, m_blue) : QColor());
        m_colorSet = false;
        m_red = m_green = m_blue = 0;
    }

    // ---- pictures and objects -----------------------------------------------------------

    void startPicture() {
        Group& g = top();
        if (m_stack.size() <= 1)
            return;
        if (g.dest != Dest::Text || g.ch.hidden) {
            if (g.dest != Dest::Pict)
                skipRestOfGroup();
            return;
        }
        // The picture takes its place now, with the paragraph and table state of this moment;
        // the document builder inserts it when its data is complete.
        beginContent();
        if constexpr (Sink::kPlain) {
            ++m_pictures;
            m_sink.objectPlaceholder(QByteArray(), g.ch);
            if (m_overflow == 0) {
                skipRestOfGroup();
            } else {
                // Past the depth limit the picture's own group is not on the stack: its keyword
                // made the open group the picture, up to that group's end, as the document
                // builder reads it. The data is taken in and dropped, so that both read the
                // same text after it.
                g.dest = Dest::Pict;
                m_pict = Picture{};
                m_hexHigh = -1;
            }
        } else {
            g.dest = Dest::Pict;
            g.flags |= GfPict;
            m_pict = Picture{};
            m_hexHigh = -1;
        }
    }

    void pictWord(Kw kw, bool has, int param) {
        Picture& p = m_pict;
        switch (kw) {
        case Kw::Pngblip:
            p.kind = Picture::Png;
            break;
        case Kw::Jpegblip:
            p.kind = Picture::Jpeg;
            break;
        case Kw::Emfblip:
            p.kind = Picture::Emf;
            break;
        case Kw::Wmetafile:
            p.kind = Picture::Wmf;
            p.kindParam = has ? param : 1;
            break;
        case Kw::Dibitmap:
            p.kind = Picture::Dib;
            p.kindParam = has ? param : 0;
            break;
        case Kw::Wbitmap:
            p.kind = Picture::Ddb;
            p.kindParam = has ? param : 0;
            break;
        case Kw::Macpict:
            p.kind = Picture::Mac;
            break;
        case Kw::Pmmetafile:
            p.kind = Picture::Pm;
            p.kindParam = has ? param : 0;
            break;
        case Kw::Picw:
            p.picw = param;
            break;
        case Kw::Pich:
            p.pich = param;
            break;
        case Kw::Picwgoal:
            p.goalw = param;
            break;
        case Kw::Pichgoal:
            p.goalh = param;
            break;
        case Kw::Picscalex:
            p.scalex = param;
            break;
        case Kw::Picscaley:
            p.scaley = param;
            break;
        case Kw::Wbmbitsperpixel:
            p.bpp = param;
            break;
        case Kw::Wbmplanes:
            p.planes = param;
            break;
        case Kw::Wbmwidthbytes:
            p.widthBytes = param;
            break;
        default:
            break;
        }
    }

    void pnWord(Kw kw, bool has, int param) {
        switch (kw) {
        case Kw::Pnlvlblt:
            m_pn.kind = ListBullet;
            m_pn.level = 0;
            break;
        case Kw::Pnlvlbody:
            if (m_pn.kind == ListNone || m_pn.kind == ListBullet)
                m_pn.kind = ListDecimal;
            m_pn.level = 0;
            break;
        case Kw::Pnlvl:
            if (m_pn.kind == ListNone)
                m_pn.kind = ListDecimal;
            m_pn.level = uint8_t(std::clamp(has ? param - 1 : 0, 0, 8));
            break;
        case Kw::Pndec:
            m_pn.kind = ListDecimal;
            break;
        case Kw::Pnucltr:
            m_pn.kind = ListUpperAlpha;
            break;
        case Kw::Pnlcltr:
            m_pn.kind = ListLowerAlpha;
            break;
        case Kw::Pnucrm:
            m_pn.kind = ListUpperRoman;
            break;
        case Kw::Pnlcrm:
            m_pn.kind = ListLowerRoman;
            break;
        case Kw::Pnstart:
            m_pn.start = int16_t(std::clamp(param, 0, 32767));
            break;
        case Kw::Pntxta:
        case Kw::Pntxtb:
            if (m_stack.size() > 1)
                skipRestOfGroup();
            break;
        default:
            break;
        }
    }

    void finishPicture(const Group& g) {
        if (m_stack.empty())
            return;
        ++m_pictures;
        m_sink.picture(std::move(m_pict), g.ch);
        m_pict = Picture{};
    }

    void finishObject(const Group& g, bool complete) {
        if (m_objects.empty())
            return;
        const ObjectInfo info = m_objects.back();
        m_objects.pop_back();
        // The group's own bytes stand in for it only when they hold nothing else the document
        // shows and change nothing outside the group; otherwise writing them back would
        // repeat that content or change the text around it.
        const qint64 emittedInside = m_emitted - info.emittedBefore;
        QByteArray raw;
        if (complete && info.start >= 0 && emittedInside <= (info.hadResult ? 1 : 0) &&
            m_globalChanges == info.globalChangesBefore) {
            raw =
                QByteArray(reinterpret_cast<const char*>(m_begin + info.start), (m_p - m_begin) - info.start);
            for (char c : raw) {
                if (uchar(c) >= 0x80 || c == 0) {
                    raw.clear();
                    break;
                }
            }
        }
        if (!info.hadResult || m_pictures == info.picturesBefore) {
            if (info.hadResult)
                return; // the result was text: keep it, the object itself is lost
            beginContent();
            ++m_pictures;
            m_sink.objectPlaceholder(raw, g.ch);
        } else if (m_pictures == info.picturesBefore + 1 && !raw.isEmpty()) {
            m_sink.attachObject(raw);
        }
    }

    // ---- fields -------------------------------------------------------------------------

    int fieldLink(Field& f) {
        if (f.link != -2)
            return f.link;
        f.link = -1;
        QStringView s = QStringView(f.instruction).trimmed();
        if (!s.startsWith(u"HYPERLINK", Qt::CaseInsensitive))
            return -1;
        s = s.mid(9).trimmed();
        QString target;
        QString anchor;
        while (!s.isEmpty()) {
            QString token;
            if (s.front() == u'"') {
                const qsizetype close = s.indexOf(u'"', 1);
                token = (close < 0 ? s.mid(1) : s.mid(1, close - 1)).toString();
                s = close < 0 ? QStringView() : s.mid(close + 1);
            } else {
                qsizetype end = 0;
                while (end < s.size() && !s[end].isSpace())
                    ++end;
                token = s.left(end).toString();
                s = s.mid(end);
            }
            s = s.trimmed();
            dropUnwritable(token);
            if (token == u"\\l") {
                if (!s.isEmpty() && s.front() == u'"') {
                    const qsizetype close = s.indexOf(u'"', 1);
                    anchor = (close < 0 ? s.mid(1) : s.mid(1, close - 1)).toString();
                    dropUnwritable(anchor);
                    s = close < 0 ? QStringView() : s.mid(close + 1).trimmed();
                }
            } else if (token.startsWith(u'\\')) {
                // switches with an argument: \o "tip", \t "frame", \m; \n takes none
                if ((token == u"\\o" || token == u"\\t") && !s.isEmpty() && s.front() == u'"') {
                    const qsizetype close = s.indexOf(u'"', 1);
                    s = close < 0 ? QStringView() : s.mid(close + 1).trimmed();
                }
            } else if (target.isEmpty()) {
                target = token;
            }
        }
        if (!anchor.isEmpty())
            target += u'#' + anchor;
        if (target.isEmpty() || m_tables.links.size() >= 32000)
            return -1;
        m_tables.links.push_back(target);
        f.link = int(m_tables.links.size()) - 1;
        return f.link;
    }

    // A link's target holds only what the writer can put back in an instruction: a target
    // that read differently after a save would lose the link or point elsewhere.
    static void dropUnwritable(QString& text) {
        text.removeIf([](QChar c) {
            const char16_t u = c.unicode();
            return u < 0x20 || u == 0x7F || u == 0xFFFC || u == 0xFDD0 || u == 0xFDD1 || u == 0x2028 ||
                   u == 0x2029;
        });
    }

    // ---- text ---------------------------------------------------------------------------

    int currentCodePage() {
        const int font = top().ch.font;
        if (font != m_cpFont) {
            m_cpFont = font;
            m_cp = m_tables.codePage(font);
            m_cpDouble = isDoubleByte(m_cp) && m_decoders.table(m_cp) == nullptr;
            m_cpTable = m_cpDouble ? nullptr : m_decoders.table(m_cp);
            m_cpAsciiIdentity = m_cp != kSymbolCharset && m_cp != kSymbolFace;
            m_cpSymbolFace = m_tables.symbolFace(font);
        }
        return m_cp;
    }

    void addByte(uchar b) {
        const Dest d = top().dest;
        if (d == Dest::FontTable) {
            if (m_fontActive && m_fontName.size() < 256)
                m_fontName.append(char(b));
            return;
        }
        if (d == Dest::Text || d == Dest::Marker || d == Dest::FldInst)
            m_bytes.append(char(b));
    }

    void flushBytes() {
        if (m_bytes.isEmpty())
            return;
        currentCodePage();
        if (m_cpDouble) {
            const QString s = m_decoders.decode(m_cp, m_bytes);
            m_bytes.resize(0);
            emitText(reinterpret_cast<const char16_t*>(s.constData()), s.size());
            return;
        }
        const char16_t* table =
            m_cpAsciiIdentity || top().dest != Dest::FldInst ? m_cpTable : m_decoders.table(1252);
        QVarLengthArray<char16_t, 256> s(m_bytes.size());
        for (qsizetype i = 0; i < m_bytes.size(); ++i)
            s[i] = table[uchar(m_bytes[i])];
        m_bytes.resize(0);
        emitText(s.data(), s.size());
    }

    void textRun() {
        if (m_skip > 0) {
            --m_skip;
            ++m_p;
            return;
        }
        m_star = false;
        Group& g = top();
        switch (g.dest) {
        case Dest::Text:
        case Dest::Marker:
        case Dest::FldInst: {
            const uchar c = *m_p;
            if (c >= 0x80) {
                const uchar* s = m_p;
                while (m_p < m_end && *m_p >= 0x80)
                    ++m_p;
                m_bytes.append(reinterpret_cast<const char*>(s), m_p - s);
                return;
            }
            if (c < 0x20 || c == 0x7F) {
                ++m_p;
                if (c == '\t') {
                    flushBytes();
                    emitChar(u'\t');
                }
                return;
            }
            const uchar* s = m_p;
            while (m_p < m_end && kPlainAscii[*m_p])
                ++m_p;
            currentCodePage();
            if (m_cpDouble && !m_bytes.isEmpty()) {
                m_bytes.append(reinterpret_cast<const char*>(s), m_p - s);
                return;
            }
            flushBytes();
            emitAscii(s, m_p - s);
            return;
        }
        case Dest::FontTable: {
            const uchar* s = m_p;
            while (m_p < m_end && (kPlainAscii[*m_p] || *m_p >= 0x80)) {
                const uchar c = *m_p++;
                if (c == ';')
                    commitFont();
                else if (m_fontActive && m_fontName.size() < 256)
                    m_fontName.append(char(c));
            }
            if (m_p == s)
                ++m_p; // a control byte
            return;
        }
        case Dest::ColorTable: {
            const uchar* s = m_p;
            while (m_p < m_end && (kPlainAscii[*m_p] || *m_p >= 0x80)) {
                if (*m_p++ == ';')
                    commitColor();
            }
            if (m_p == s)
                ++m_p;
            return;
        }
        case Dest::Pict:
            while (m_p < m_end) {
                const uchar c = *m_p;
                if (c == '{' || c == '}' || c == '\\')
                    break;
                ++m_p;
                const int v = hexValue(c);
                if (v < 0)
                    continue;
                if (m_hexHigh < 0) {
                    m_hexHigh = v;
                } else {
                    m_pict.data.append(char(m_hexHigh * 16 + v));
                    m_hexHigh = -1;
                }
            }
            return;
        case Dest::Drop:
        case Dest::PnProps:
            while (m_p < m_end && *m_p != '{' && *m_p != '}' && *m_p != '\\')
                ++m_p;
            return;
        }
    }

    // Printable ASCII other than the three RTF specials.
    static constexpr std::array<bool, 256> makePlainAscii() {
        std::array<bool, 256> t{};
        for (int c = 0x20; c < 0x7F; ++c)
            t[c] = c != '\\' && c != '{' && c != '}';
        return t;
    }
    static constexpr std::array<bool, 256> kPlainAscii = makePlainAscii();

    void literal(uchar c) {
        const char16_t ch = c;
        if (top().dest == Dest::FontTable) {
            if (m_fontActive && m_fontName.size() < 256)
                m_fontName.append(char(c));
            return;
        }
        emitText(&ch, 1);
    }

    void emitChar(char16_t c) { emitText(&c, 1); }

    void resolveHigh() {
        if (m_high) {
            m_high = 0;
            const char16_t r = 0xFFFD;
            emitText(&r, 1);
        }
    }

    void unicode(long long value) {
        long long v = value < 0 ? value + 65536 : value;
        if (v < 0 || v > 0xFFFF)
            v = 0xFFFD;
        char16_t c = char16_t(v);
        if (c >= 0xF020 && c <= 0xF0FF && top().dest != Dest::FldInst) {
            currentCodePage();
            if (m_cpSymbolFace)
                c = symbolChar(uchar(c - 0xF000));
        }
        const uint8_t uc = top().uc;
        if (QChar::isHighSurrogate(c)) {
            resolveHigh();
            m_high = c;
        } else if (QChar::isLowSurrogate(c)) {
            if (m_high) {
                const char16_t pair[2] = {m_high, c};
                m_high = 0;
                emitText(pair, 2, true);
            } else {
                emitChar(0xFFFD);
            }
        } else {
            resolveHigh();
            emitChar(c);
        }
        m_skip = uc;
    }

    void emitAscii(const uchar* s, qsizetype n) {
        if (n <= 0)
            return;
        // A field's instruction is never in a symbol font's glyphs.
        if (!m_cpAsciiIdentity && top().dest != Dest::FldInst) {
            QString t(n, Qt::Uninitialized);
            char16_t* d = reinterpret_cast<char16_t*>(t.data());
            for (qsizetype i = 0; i < n; ++i)
                d[i] = m_cpTable[s[i]];
            emitText(d, n);
            return;
        }
        Group& g = top();
        if (g.dest == Dest::Text) {
            if (g.ch.hidden)
                return;
            if (m_dropSpace) {
                m_dropSpace = false;
                if (*s == ' ') {
                    ++s;
                    if (--n == 0)
                        return;
                }
            }
            if (m_high)
                resolveHigh();
            beginContent();
            m_sink.ascii(reinterpret_cast<const char*>(s), n, g.ch);
            return;
        }
        emitText(QString::fromLatin1(reinterpret_cast<const char*>(s), n));
    }

    void emitText(const QString& s) { emitText(reinterpret_cast<const char16_t*>(s.constData()), s.size()); }

    // Routes decoded text to where the current destination wants it; drops characters a
    // document cannot hold as text (controls other than TAB, frame and object markers,
    // unpaired surrogates).
    void emitText(const char16_t* s, qsizetype n, bool pairOk = false) {
        Group& g = top();
        switch (g.dest) {
        case Dest::Text: {
            if (g.ch.hidden)
                return;
            if (m_dropSpace && n > 0) {
                m_dropSpace = false;
                if (*s == u' ') {
                    ++s;
                    --n;
                }
            }
            if (m_high && !pairOk)
                resolveHigh();
            QVarLengthArray<char16_t, 256> clean;
            for (qsizetype i = 0; i < n; ++i) {
                const char16_t c = s[i];
                if ((c < 0x20 && c != u'\t') || c == 0x7F || c == 0xFDD0 || c == 0xFDD1 || c == 0xFFFC)
                    continue;
                if (QChar::isSurrogate(c) && !pairOk) {
                    clean.append(0xFFFD);
                    continue;
                }
                if (c == 0x2029) {
                    if (!clean.isEmpty()) {
                        beginContent();
                        m_sink.text(QStringView(clean.data(), clean.size()), g.ch);
                        clean.clear();
                    }
                    paragraph();
                    continue;
                }
                clean.append(c);
            }
            if (!clean.isEmpty()) {
                beginContent();
                m_sink.text(QStringView(clean.data(), clean.size()), g.ch);
            }
            return;
        }
        case Dest::Marker: {
            if (g.ch.hidden)
                return;
            QString clean;
            for (qsizetype i = 0; i < n; ++i) {
                const char16_t c = s[i];
                if ((c < 0x20 && c != u'\t') || c == 0x7F || c == 0xFDD0 || c == 0xFDD1 || c == 0xFFFC ||
                    c == 0x2029 || (QChar::isSurrogate(c) && !pairOk))
                    continue;
                clean.append(QChar(c));
            }
            if (clean.isEmpty() || m_markerLength > 256)
                return;
            m_markerLength += clean.size();
            if (!m_marker.empty() && m_marker.back().ch == g.ch)
                m_marker.back().text += clean;
            else
                m_marker.push_back({g.ch, clean});
            return;
        }
        case Dest::FldInst:
            if (g.field >= 0 && size_t(g.field) < m_fields.size()) {
                QString& inst = m_fields[size_t(g.field)].instruction;
                if (inst.size() < kMaxFieldInstruction)
                    inst.append(QStringView(s, std::min<qsizetype>(n, kMaxFieldInstruction)));
            }
            return;
        default:
            return;
        }
    }

    // ---- paragraphs ---------------------------------------------------------------------

    void beginContent() {
        if (m_high)
            resolveHigh(); // half a surrogate pair before a picture is broken
        ++m_emitted;
        m_dropSpace = false;
        m_chftn = false;
        syncTable(top().para.intbl);
        if (m_pendingPar) {
            m_pendingPar = false;
            m_sink.newParagraph();
        }
        if (!m_marker.empty())
            resolveMarker();
    }

    // A list marker stays as text unless the paragraph is a real list, which draws its own.
    void resolveMarker() {
        const bool real = realList(top().para);
        std::vector<MarkerRun> runs;
        runs.swap(m_marker);
        m_markerLength = 0;
        if (real)
            return;
        for (MarkerRun& r : runs) {
            mapSymbolBullets(r.text);
            m_sink.text(r.text, r.ch);
        }
    }

    // Markers drawn with symbol fonts use their private-use code points; the common bullets
    // have real characters that any font shows.
    static void mapSymbolBullets(QString& s) {
        for (QChar& c : s) {
            switch (c.unicode()) {
            case 0xF0B7:
                c = QChar(0x2022);
                break; // Symbol bullet
            case 0xF0A7:
                c = QChar(0x25AA);
                break; // Wingdings small square
            case 0xF06E:
                c = QChar(0x25A0);
                break; // Wingdings square
            case 0xF0D8:
                c = QChar(0x27A2);
                break; // Wingdings arrowhead
            case 0xF076:
                c = QChar(0x2756);
                break; // Wingdings diamond
            case 0xF0FC:
                c = QChar(0x2713);
                break; // Wingdings check mark
            default:
                break;
            }
        }
    }

    void paragraph() {
        Group& g = top();
        if (g.dest != Dest::Text)
            return;
        ++m_emitted;
        m_dropSpace = false;
        m_chftn = false;
        if (m_high)
            resolveHigh();
        syncTable(g.para.intbl);
        if (m_pendingPar) {
            m_pendingPar = false;
            m_sink.newParagraph();
        }
        if (!m_marker.empty())
            resolveMarker();
        endParagraph(g);
        m_pendingPar = true;
    }

    // A real list numbers its items from 1 on, and only while they follow each other (as
    // DocSink builds it). A numbered paragraph that would start a list anywhere else - \pnstart
    // other than 1, or a marker that does not show the first number, as when numbering resumes
    // after an interruption - is read as a plain paragraph with its marker as text, so its
    // number stays exactly as it was. Decided once a paragraph, at its marker or at its end.
    bool realList(const ParaState& p) {
        if (m_paraList < 0)
            m_paraList = decideList(p.list) ? 1 : 0;
        return m_paraList == 1;
    }

    bool decideList(const ListProps& list) const {
        if (list.kind == ListNone)
            return false;
        if (list.kind == ListBullet || m_openLists[std::min<size_t>(list.level, 8)] == list.kind)
            return true;
        if (list.start != 1)
            return false;
        // the marker's first word, e.g. "1" of "1.\t" or "a" of "(a)"
        QString first;
        for (const MarkerRun& r : m_marker) {
            for (QChar c : r.text) {
                if (c.isLetterOrNumber())
                    first.append(c);
                else if (!first.isEmpty())
                    break;
            }
            if (!first.isEmpty())
                break;
        }
        if (first.isEmpty())
            return true;
        switch (list.kind) {
        case ListDecimal:
            return first == u"1";
        case ListLowerAlpha:
        case ListUpperAlpha:
            return first.compare(u"a", Qt::CaseInsensitive) == 0;
        default: // roman
            return first.compare(u"i", Qt::CaseInsensitive) == 0;
        }
    }

    void endParagraph(const Group& g) {
        ParaState p = g.para;
        p.note = m_noteId;
        if (!realList(p))
            p.list = ListProps{};
        m_paraList = -1;
        if (p.list.kind == ListNone) {
            m_openLists.fill(ListNone);
        } else {
            const size_t level = std::min<size_t>(p.list.level, 8);
            m_openLists[level] = p.list.kind;
            std::fill(m_openLists.begin() + level + 1, m_openLists.end(), uint8_t(ListNone));
        }
        m_sink.endParagraph(p, g.ch);
    }

    // Tables: a paragraph marked \intbl goes into a cell; \cell ends the cell, \row the row;
    // the first paragraph without \intbl ends the table. Cells and rows are opened only when
    // something goes into them, so a row's last \cell does not make an empty column. A table
    // has at most kMaxColumns columns (a longer row's rest stays in its last cell), and all
    // tables together at most kMaxTableCells cells (later rows are read as paragraphs).
    void syncTable(bool intbl) {
        if (m_noteId >= 0)
            return; // a note's table is read as paragraphs
        if (intbl && !m_inTable) {
            const qint64 columns = std::max<qint64>(1, qint64(m_cellx.size()));
            if (m_cellsLeft < columns)
                return;
            m_cellsLeft -= columns;
            m_pendingPar = false; // the table follows the paragraph that ended
            m_sink.startTable(m_cellx);
            m_openLists.fill(ListNone);
            m_inTable = true;
            m_rowEnded = m_cellEnded = false;
            m_tableRows = 1;
            m_tableColumns = columns;
            m_column = 0;
        } else if (intbl && m_rowEnded) {
            const qint64 columns = std::max<qint64>(m_tableColumns, qint64(m_cellx.size()));
            const qint64 cost = columns + (columns - m_tableColumns) * m_tableRows;
            if (m_cellsLeft < cost) {
                endTable();
                return;
            }
            m_cellsLeft -= cost;
            ++m_tableRows;
            m_tableColumns = columns;
            m_column = 0;
            m_sink.startRow(int(columns));
            m_openLists.fill(ListNone);
            m_rowEnded = m_cellEnded = false;
            m_pendingPar = false;
        } else if (intbl && m_cellEnded) {
            m_cellEnded = false;
            if (m_column + 1 >= m_tableColumns) {
                if (m_tableColumns >= qint64(kMaxColumns) || m_cellsLeft < m_tableRows)
                    return;
                m_cellsLeft -= m_tableRows;
                ++m_tableColumns;
            }
            ++m_column;
            m_sink.nextCell();
            m_openLists.fill(ListNone);
            m_pendingPar = false;
        } else if (!intbl && m_inTable) {
            endTable();
        }
    }

    void endTable() {
        m_sink.endTable();
        m_openLists.fill(ListNone);
        m_inTable = false;
        m_rowEnded = m_cellEnded = false;
        m_pendingPar = false;
    }

    void cell() {
        Group& g = top();
        if (g.dest != Dest::Text)
            return;
        if (g.para.intbl) {
            if (m_high)
                resolveHigh();
            syncTable(true);
        }
        if (!g.para.intbl || !m_inTable) {
            paragraph();
            return;
        }
        ++m_emitted;
        if (m_pendingPar) {
            m_pendingPar = false;
            m_sink.newParagraph();
        }
        if (!m_marker.empty())
            resolveMarker();
        endParagraph(g);
        m_cellEnded = true;
    }

    // ---- footnotes and endnotes -----------------------------------------------------------
    //
    // The editor has no note area. A note's anchor becomes its mark (superscript, the note's
    // number) in the text, and the note itself paragraphs after the body: footnotes, then
    // endnotes, each beginning with its mark and a space. The anchor's characters carry the
    // note's index (CharState::note), the note's paragraphs too (ParaState::note), so that
    // the writer can put the note back in place. \chftn inside a note is the mark already
    // shown: it adds nothing, and one space after it is the one after our mark.

    struct PendingNote {
        qsizetype start, end; // the note's content in the input
        Group group;          // the state it begins in
        CharState anchor;
        int32_t id;
    };

    void footnote() {
        Group& g = top();
        if (m_stack.size() <= 1)
            return;
        const bool chftn = m_chftn;
        m_chftn = false;
        if (m_noteId >= 0 || g.dest != Dest::Text || g.ch.hidden || m_tables.notes.size() >= kMaxNotes) {
            skipRestOfGroup(); // a note in a note, or in text not shown
            return;
        }
        const qsizetype start = m_p - m_begin;
        Group inner = g;
        bool endnote = false;
        skipRestOfGroup(&endnote);

        Note note;
        note.endnote = endnote;
        note.mark = endnote ? roman(++m_endnotes) : QString::number(++m_footnotes);
        const int32_t id = int32_t(m_tables.notes.size());
        m_tables.notes.push_back(note);

        CharState anchor = chftn ? m_chftnState : g.ch;
        anchor.valign = VSuper;
        anchor.hidden = 0;
        anchor.note = id;
        if (m_high)
            resolveHigh(); // in the text's format, not the anchor's
        const CharState saved = g.ch;
        g.ch = anchor;
        emitText(note.mark);
        top().ch = saved;

        inner.dest = Dest::Text;
        inner.flags = 0;
        inner.field = -1;
        inner.para = ParaState{};
        inner.ch.link = -1;
        inner.ch.note = -1;
        inner.ch.hidden = 0;
        inner.start = 0;
        inner.emittedAtOpen = 0;
        anchor.note = -1;
        anchor.link = -1;
        m_pendingNotes.push_back({start, m_p - m_begin, inner, anchor, id});
    }

    static QString roman(int n) {
        if (n <= 0 || n >= 4000)
            return QString::number(n);
        static const std::pair<int, const char*> parts[] = {
            {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
            {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
        QString out;
        for (const auto& [value, letters] : parts) {
            for (; n >= value; n -= value)
                out += QLatin1StringView(letters);
        }
        return out;
    }

    // After the body: the notes, footnotes first.
    void writeNotes() {
        for (const bool endnotes : {false, true}) {
            for (const PendingNote& n : m_pendingNotes) {
                if (m_tables.notes[size_t(n.id)].endnote != endnotes)
                    continue;
                m_sink.beginNote();
                Parser sub(QByteArrayView(m_begin + n.start, n.end - n.start), m_sink, m_tables, &m_decoders);
                sub.runNote(n);
            }
        }
        m_pendingNotes.clear();
    }

    void runNote(const PendingNote& n) {
        m_noteId = n.id;
        m_stack.push_back(n.group);
        const QString& mark = m_tables.notes[size_t(n.id)].mark;
        CharState space = n.anchor;
        space.valign = VNormal;
        m_sink.text(mark, n.anchor);
        m_sink.text(u" ", space);
        ++m_emitted;
        run();
    }

    void finish() {
        flushBytes();
        if (m_stack.empty())
            return;
        Group& g = top();
        if (g.dest == Dest::Text && m_high)
            resolveHigh();
        if (!m_pendingPar && !m_marker.empty() && !realList(g.para))
            beginContent();
        m_marker.clear();
        if (m_inTable) {
            if (!m_pendingPar && !m_cellEnded && !m_rowEnded)
                endParagraph(g);
            endTable();
        } else if (!m_pendingPar) {
            endParagraph(g);
        }
        if (m_noteId >= 0)
            return;
        if (!m_pendingNotes.empty())
            writeNotes();
        m_sink.finish();
    }

    static constexpr int kNoFont = -2147483647 - 1;

    const uchar* m_begin;
    const uchar* m_p;
    const uchar* m_wordStart = nullptr; // the backslash of the control word being read
    const uchar* m_end;
    Sink& m_sink;
    Tables& m_tables;
    Decoders m_ownDecoders;
    Decoders& m_decoders; // a note's parser uses the body's

    std::vector<Group> m_stack;
    int m_overflow = 0;
    int m_skip = 0; // fallback characters still to skip after \uN
    bool m_star = false;
    char16_t m_high = 0; // high surrogate waiting for its low half
    bool m_pendingPar = false;

    QByteArray m_bytes; // \'hh and raw high bytes not yet decoded

    int m_cpFont = kNoFont;
    int m_cp = 1252;
    bool m_cpDouble = false;
    bool m_cpAsciiIdentity = true;
    bool m_cpSymbolFace = false;
    const char16_t* m_cpTable = nullptr;

    bool m_fontActive = false;
    size_t m_fontDepth = 0; // groups open where the font entry being read began
    Font m_font;
    QByteArray m_fontName; // bytes not yet decoded
    QString m_fontNameText;

    bool m_colorSet = false;
    int m_red = 0, m_green = 0, m_blue = 0;

    Picture m_pict;
    int m_hexHigh = -1;
    int m_pictures = 0;
    qint64 m_emitted = 0;    // content events so far
    int m_globalChanges = 0; // font table, colour table, code page or default font set
    std::vector<ObjectInfo> m_objects;

    std::vector<Field> m_fields;
    ListProps m_pn;
    std::array<uint8_t, 9> m_openLists{}; // kind of the real list going on at each level
    int m_paraList = -1;                  // realList() of this paragraph: -1 not yet decided

    std::vector<MarkerRun> m_marker;
    qsizetype m_markerLength = 0;

    bool m_inTable = false;
    bool m_rowEnded = false;
    bool m_cellEnded = false;
    std::vector<int> m_cellx; // cell right edges of the row being defined, in twips
    qint64 m_tableRows = 0;
    qint64 m_tableColumns = 0;
    qint64 m_column = 0;
    qint64 m_cellsLeft = kMaxTableCells;

    bool m_chftn = false; // an anchor's mark is pending, in m_chftnState
    CharState m_chftnState;
    int m_footnotes = 0;
    int m_endnotes = 0;
    std::vector<PendingNote> m_pendingNotes;
    int32_t m_noteId = -1;       // the note this parser reads; -1 the body
    bool m_noteMarkSeen = false; // the note's \chftn
    bool m_dropSpace = false;    // a space right after it is ours
};

} // namespace rtf::detail
