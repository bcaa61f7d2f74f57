// Writing a document, or a part of it, in the classic rich edit control dialect.

#include "editor/rtf/CodePages.h"
#include "editor/rtf/Rtf.h"

#include <QBuffer>
#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <cmath>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace rtf {

using detail::cp1252Byte;
using detail::isSymbolFace;
using detail::symbolByte;

namespace {

constexpr double kTwipsPerPixel = 15.0;

struct CharProps {
    int font = -1;
    int size = 0; // half points
    bool bold = false, italic = false, strike = false;
    int underline = 0;  // 0 none, else the control word's index
    int fg = 0, bg = 0; // colour table index, 0 automatic
    int valign = 0;     // 0 normal, 1 super, 2 sub
    int caps = 0;       // 0 none, 1 all capitals, 2 small capitals
    bool operator==(const CharProps&) const = default;
};

// What nothing has been written for yet: after the header, and after \plain.
constexpr CharProps kUnwritten{-1, -1, false, false, false, 0, 0, 0, 0, 0};

struct ParaProps {
    int align = 0; // 0 left, 1 centre, 2 right, 3 justified
    int li = 0, ri = 0, fi = 0, sb = 0, sa = 0;
    int sl = 0;
    bool slmult = false;
    std::vector<int> tabs;
    int listStyle = 0; // QTextListFormat::Style, 0 none
    int listLevel = 0;
    bool intbl = false;
    bool operator==(const ParaProps&) const = default;
};

const char* const kUnderlineWords[] = {"ulnone", "ul", "uld", "uldash", "uldashd", "uldashdd", "ulwave"};

int twips(double px) {
    return int(std::lround(std::clamp(px * kTwipsPerPixel, -31680.0, 31680.0)));
}

// Qt's own name for whatever sans serif face the system has: no other program reading
// the text knows a face of that name, so it never goes into a font table.
bool namesAFace(const QString& family) {
    return !family.isEmpty() && family.compare(u"Sans Serif", Qt::CaseInsensitive) != 0;
}

QString familyOf(const QTextCharFormat& f, const QTextDocument& doc) {
    const QStringList families = f.property(QTextFormat::FontFamilies).toStringList();
    if (!families.isEmpty() && namesAFace(families.first()))
        return families.first();
    const QString family = f.property(QTextFormat::FontFamily).toString();
    if (namesAFace(family))
        return family;
    const QString docFamily = doc.defaultFont().family();
    return namesAFace(docFamily) ? docFamily : QStringLiteral("Arial");
}

int halfPoints(const QTextCharFormat& f, const QTextDocument& doc) {
    double pt = f.fontPointSize();
    if (pt <= 0)
        pt = doc.defaultFont().pointSizeF();
    if (pt <= 0)
        pt = 10;
    return std::clamp(int(std::lround(pt * 2)), 2, 3276);
}

std::optional<QColor> brushColor(const QTextCharFormat& f, int property) {
    if (!f.hasProperty(property))
        return std::nullopt;
    const QBrush b = f.brushProperty(property);
    if (b.style() == Qt::NoBrush || !b.color().isValid())
        return std::nullopt;
    return b.color().toRgb();
}

class Writer {
public:
    Writer(const QTextDocument& doc, int from, int to, Pause pause = {})
        : m_doc(doc), m_from(from), m_to(to), m_pause(std::move(pause)),
          // Without a frame below the root there is no table: no paragraph needs to look for one.
          m_tables(!doc.rootFrame()->childFrames().isEmpty()) {}

    QByteArray run() {
        collectTables();
        // More than a text of plain paragraphs takes, so that a long text is not copied as it
        // grows (the pages not written to are never touched).
        m_out.reserve(2 * qsizetype(m_to - m_from) + 1024);
        m_out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl";
        for (int i = 0; i < int(m_fonts.size()); ++i) {
            m_symbolFonts.push_back(isSymbolFace(m_fonts[size_t(i)]));
            m_out += "{\\f" + QByteArray::number(i) +
                     (m_symbolFonts.back() ? "\\fnil\\fcharset2 " : "\\fnil\\fcharset0 ");
            QString name = m_fonts[size_t(i)];
            name.remove(u';');
            appendText(name, false);
            m_out += ";}";
        }
        m_out += "}\r\n";
        if (!m_colors.empty()) {
            m_out += "{\\colortbl ;";
            for (const QRgb c : m_colors) {
                m_out += "\\red" + QByteArray::number(qRed(c)) + "\\green" + QByteArray::number(qGreen(c)) +
                         "\\blue" + QByteArray::number(qBlue(c)) + ';';
            }
            m_out += "}\r\n";
        }
        m_out += "\\viewkind4\\uc1";
        if (m_endnotes)
            m_out += "\\fet2"; // footnotes and endnotes
        m_out += "\\pard";
        m_space = true;

        bool first = true;
        bool continued = false; // the last block was a piece of a paragraph that goes on
        for (QTextBlock b = m_doc.findBlock(m_from); b.isValid() && b.position() <= m_to; b = b.next()) {
            if (m_notes.contains(noteOf(b)))
                continue; // written at its anchor
            continued = writeBlock(b, first, false, continued);
            first = false;
            paused(b.length());
        }
        // A note whose anchor went into another note: its paragraphs as they are.
        for (auto& entry : m_notes) {
            NoteOut& note = entry.second;
            if (note.written)
                continue;
            note.written = true;
            widened([&] {
                for (const QTextBlock& b : note.blocks) {
                    writeBlock(b, first);
                    first = false;
                }
            });
        }
        if (first) // no block at all: still one (empty) paragraph
            word("par");
        m_out += "}\r\n";
        return m_out;
    }

private:
    // ---- tables -------------------------------------------------------------------------

    int fontIndex(const QString& family) {
        for (int i = 0; i < int(m_fonts.size()); ++i) {
            if (m_fonts[size_t(i)] == family)
                return i;
        }
        m_fonts.push_back(family);
        return int(m_fonts.size()) - 1;
    }

    int colorIndex(const QColor& c) {
        const QRgb rgb = c.rgb() | 0xFF000000u;
        for (int i = 0; i < int(m_colors.size()); ++i) {
            if (m_colors[size_t(i)] == rgb)
                return i + 1;
        }
        m_colors.push_back(rgb);
        return int(m_colors.size());
    }

    // The properties of a format of the document, by its index: most runs share a few formats.
    // The first time a format is met is the time its font and colours enter the tables.
    const CharProps& charProps(int formatIndex, const QTextCharFormat& f) {
        if (formatIndex < 0)
            return m_uncached = charProps(f);
        if (size_t(formatIndex) >= m_byFormat.size())
            m_byFormat.resize(size_t(formatIndex) + 1);
        std::optional<CharProps>& known = m_byFormat[size_t(formatIndex)];
        if (!known)
            known = charProps(f);
        return *known;
    }

    CharProps charProps(const QTextCharFormat& f) {
        CharProps p;
        p.font = fontIndex(familyOf(f, m_doc));
        p.size = halfPoints(f, m_doc);
        p.bold = f.fontWeight() >= QFont::DemiBold;
        p.italic = f.fontItalic();
        p.strike = f.fontStrikeOut();
        switch (f.underlineStyle()) {
        case QTextCharFormat::SingleUnderline:
            p.underline = 1;
            break;
        case QTextCharFormat::DotLine:
            p.underline = 2;
            break;
        case QTextCharFormat::DashUnderline:
            p.underline = 3;
            break;
        case QTextCharFormat::DashDotLine:
            p.underline = 4;
            break;
        case QTextCharFormat::DashDotDotLine:
            p.underline = 5;
            break;
        case QTextCharFormat::WaveUnderline:
            p.underline = 6;
            break;
        default:
            p.underline =
                f.fontUnderline() && f.underlineStyle() != QTextCharFormat::SpellCheckUnderline ? 1 : 0;
        }
        if (const auto c = brushColor(f, QTextFormat::ForegroundBrush))
            p.fg = colorIndex(*c);
        if (const auto c = brushColor(f, QTextFormat::BackgroundBrush))
            p.bg = colorIndex(*c);
        if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
            p.valign = 1;
        else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
            p.valign = 2;
        if (f.hasProperty(QTextFormat::FontCapitalization)) {
            if (f.fontCapitalization() == QFont::AllUppercase)
                p.caps = 1;
            else if (f.fontCapitalization() == QFont::SmallCaps)
                p.caps = 2;
        }
        return p;
    }

    ParaProps paraProps(const QTextBlock& b) const {
        const QTextBlockFormat f = b.blockFormat();
        ParaProps p;
        const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignHCenter)
            p.align = 1;
        else if (a & (Qt::AlignRight | Qt::AlignTrailing))
            p.align = 2;
        else if (a & Qt::AlignJustify)
            p.align = 3;
        p.li = twips(f.leftMargin());
        p.ri = twips(f.rightMargin());
        p.fi = twips(f.textIndent());
        p.sb = twips(f.topMargin());
        p.sa = twips(f.bottomMargin());
        switch (f.lineHeightType()) {
        case QTextBlockFormat::ProportionalHeight:
            if (std::lround(f.lineHeight()) != 100) {
                p.sl = int(std::lround(f.lineHeight() * 240.0 / 100.0));
                p.slmult = true;
            }
            break;
        case QTextBlockFormat::MinimumHeight:
            p.sl = twips(f.lineHeight());
            break;
        case QTextBlockFormat::FixedHeight:
            p.sl = -twips(f.lineHeight());
            break;
        default:
            break;
        }
        for (const QTextOption::Tab& t : f.tabPositions())
            p.tabs.push_back(twips(t.position));
        if (const QTextList* list = b.textList()) {
            p.listStyle = int(list->format().style());
            p.listLevel = std::clamp(list->format().indent() - 1, 0, 8);
        }
        p.intbl = tableOf(b) != nullptr;
        return p;
    }

    // The fonts and colours of what is written, in the order it is written in.
    void collectTables() {
        // the notes of the anchors written, wherever their paragraphs are
        std::vector<signed char> anchorFormat; // by format index: -1 not known yet, else whether an anchor
        for (QTextBlock b = m_doc.findBlock(m_from); b.isValid() && b.position() <= m_to; b = b.next()) {
            forFragments(b, [&](const QTextFragment& frag, int fs, int fe) {
                if (fe <= m_from || fs >= m_to)
                    return;
                const int index = frag.charFormatIndex();
                if (index >= 0) {
                    if (std::size_t(index) >= anchorFormat.size())
                        anchorFormat.resize(std::size_t(index) + 1, -1);
                    signed char& known = anchorFormat[std::size_t(index)];
                    if (known < 0)
                        known = frag.charFormat().hasProperty(NoteAnchor) ? 1 : 0;
                    if (known == 0)
                        return;
                }
                const QTextCharFormat f = frag.charFormat();
                if (!f.hasProperty(NoteAnchor))
                    return;
                const auto [note, added] = m_notes.try_emplace(f.intProperty(NoteAnchor));
                if (added)
                    note->second.mark = f.stringProperty(NoteMark);
                m_endnotes = m_endnotes || f.boolProperty(NoteEndnote);
            });
            paused(b.length());
        }
        if (!m_notes.empty()) {
            for (QTextBlock b = m_doc.begin(); b.isValid(); b = b.next()) {
                const auto it = m_notes.find(noteOf(b));
                if (it != m_notes.end())
                    it->second.blocks.push_back(b);
            }
            std::erase_if(m_notes, [](const auto& note) {
                return note.second.blocks.empty(); // an anchor without its note is only text
            });
        }
        for (QTextBlock b = m_doc.findBlock(m_from); b.isValid() && b.position() <= m_to; b = b.next()) {
            if (!m_notes.contains(noteOf(b)))
                collectBlock(b, m_from, m_to);
            paused(b.length());
        }
        for (const auto& note : m_notes) {
            for (const QTextBlock& b : note.second.blocks)
                collectBlock(b, markEnd(b), m_doc.characterCount());
        }
        if (m_fonts.empty())
            fontIndex(familyOf(QTextCharFormat(), m_doc));
    }

    // Calls f(fragment, start, end) for each fragment of the block in order. A block's fragments
    // follow one another from its start: their places are counted, not asked for one by one.
    template <class F> static void forFragments(const QTextBlock& b, F&& f) {
        int at = b.position();
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const int length = frag.length();
            f(frag, at, at + length);
            at += length;
        }
    }

    void collectBlock(const QTextBlock& b, int from, int to) {
        bool any = false;
        forFragments(b, [&](const QTextFragment& frag, int fs, int fe) {
            if (fe <= from || fs >= to)
                return;
            const int index = frag.charFormatIndex();
            if (index < 0 || std::size_t(index) >= m_byFormat.size() || !m_byFormat[std::size_t(index)]) {
                const QTextCharFormat f = frag.charFormat();
                if (!f.isImageFormat())
                    charProps(index, f);
            }
            any = true;
        });
        if (!any)
            charProps(b.charFormatIndex(), b.charFormat());
    }

    // Where the text of a note's paragraph begins after the mark and space the reader put
    // before it (in the note's first paragraph only); else the paragraph's start.
    int markEnd(const QTextBlock& b) const {
        const auto it = m_notes.find(noteOf(b));
        if (it == m_notes.end() || it->second.blocks.front() != b)
            return b.position();
        const QString& mark = it->second.mark;
        if (mark.isEmpty() || !b.text().startsWith(mark + u' '))
            return b.position();
        return b.position() + int(mark.size()) + 1;
    }

    const QTextTable* tableOf(const QTextBlock& b) const {
        return m_tables ? QTextCursor(b).currentTable() : nullptr;
    }

    // Counts characters written and pauses after every few ten thousand.
    void paused(int characters) {
        if (!m_pause)
            return;
        m_sincePause += characters;
        if (m_sincePause >= kPauseEvery) {
            m_sincePause = 0;
            m_pause();
        }
    }

    static int noteOf(const QTextBlock& b) {
        const QTextBlockFormat f = b.blockFormat();
        return f.hasProperty(NoteBlock) ? f.intProperty(NoteBlock) : -1;
    }

    // Runs `write` with the whole document in range: a note is written whole.
    template <class F> void widened(F&& write) {
        const int from = m_from;
        const int to = m_to;
        m_from = 0;
        m_to = std::max(0, m_doc.characterCount() - 1);
        write();
        m_from = from;
        m_to = to;
    }

    // ---- output -------------------------------------------------------------------------

    void word(const char* w) {
        m_out += '\\';
        m_out += w;
        m_space = true;
    }
    void word(const char* w, int n) {
        word(w);
        m_out += QByteArray::number(n);
    }

    void appendChar(char c) {
        if (m_space) {
            m_out += ' ';
            m_space = false;
        }
        m_out += c;
    }

    void appendHex(int byte) {
        static const char digits[] = "0123456789abcdef";
        m_out += "\\'";
        m_out += digits[(byte >> 4) & 0xF];
        m_out += digits[byte & 0xF];
        m_space = false;
    }

    bool symbolRun() const { return m_char.font >= 0 && m_symbolFonts[size_t(m_char.font)]; }

    // In the Symbol font, a character it has is written as its byte there (a field's
    // instruction and a font's name are read as cp1252 in any font).
    void appendText(QStringView s, bool inBody = true) {
        const bool symbol = inBody && symbolRun();
        for (const QChar qc : s) {
            const char16_t c = qc.unicode();
            if (symbol && c >= 0x20 && c != 0x7F && c != 0x2028 && c != 0x2029 && c != 0xFFFC &&
                c != 0xFDD0 && c != 0xFDD1) {
                // anything else it does not have, ASCII too, as \uN
                if (const int b = symbolByte(c); b < 0) {
                    word("u", c > 0x7FFF ? int(c) - 65536 : int(c));
                    m_out += '?';
                    m_space = false;
                } else if (b < 0x7F && b != '\\' && b != '{' && b != '}') {
                    appendChar(char(b));
                } else {
                    appendHex(b);
                }
                continue;
            }
            if (c == u'\\' || c == u'{' || c == u'}') {
                m_out += '\\';
                m_out += char(c);
                m_space = false;
            } else if (c >= 0x20 && c < 0x7F) {
                appendChar(char(c));
            } else if (c == u'\t') {
                if (inBody)
                    word("tab");
            } else if (c == 0x2028) {
                if (inBody)
                    word("line");
            } else if (c < 0x20 || c == 0x7F || c == 0xFFFC || c == 0xFDD0 || c == 0xFDD1 || c == 0x2029) {
                continue;
            } else if (const int b = cp1252Byte(c); b >= 0) {
                appendHex(b);
            } else {
                word("u", c > 0x7FFF ? int(c) - 65536 : int(c));
                m_out += '?';
                m_space = false;
            }
        }
    }

    void applyChar(const CharProps& p) {
        const CharProps& c = m_char;
        if (p.fg != c.fg)
            word("cf", p.fg);
        if (p.bg != c.bg)
            word("highlight", p.bg);
        if (p.underline != c.underline)
            word(kUnderlineWords[p.underline]);
        if (p.bold != c.bold)
            p.bold ? word("b") : word("b", 0);
        if (p.italic != c.italic)
            p.italic ? word("i") : word("i", 0);
        if (p.strike != c.strike)
            p.strike ? word("strike") : word("strike", 0);
        if (p.font != c.font)
            word("f", p.font);
        if (p.size != c.size)
            word("fs", p.size);
        if (p.valign != c.valign)
            word(p.valign == 1 ? "super" : p.valign == 2 ? "sub" : "nosupersub");
        if (p.caps != c.caps) {
            if (c.caps == 1)
                word("caps", 0);
            else if (c.caps == 2)
                word("scaps", 0);
            if (p.caps == 1)
                word("caps");
            else if (p.caps == 2)
                word("scaps");
        }
        m_char = p;
    }

    void applyPara(const ParaProps& p, bool first) {
        if (p == m_para)
            return;
        if (!first)
            word("pard");
        if (p.intbl)
            word("intbl");
        if (p.listStyle != 0) {
            m_out += "{\\*\\pn";
            const bool bullet = p.listStyle == QTextListFormat::ListDisc ||
                                p.listStyle == QTextListFormat::ListCircle ||
                                p.listStyle == QTextListFormat::ListSquare;
            if (bullet) {
                m_out += "\\pnlvlblt";
            } else {
                m_out += "\\pnlvlbody";
            }
            if (p.listLevel > 0)
                m_out += "\\pnlvl" + QByteArray::number(p.listLevel + 1);
            switch (p.listStyle) {
            case QTextListFormat::ListDecimal:
                m_out += "\\pndec";
                break;
            case QTextListFormat::ListLowerAlpha:
                m_out += "\\pnlcltr";
                break;
            case QTextListFormat::ListUpperAlpha:
                m_out += "\\pnucltr";
                break;
            case QTextListFormat::ListLowerRoman:
                m_out += "\\pnlcrm";
                break;
            case QTextListFormat::ListUpperRoman:
                m_out += "\\pnucrm";
                break;
            default:
                break;
            }
            m_out += bullet ? "\\pnindent0{\\pntxtb\\'95}}" : "\\pnindent0\\pnstart1{\\pntxta.}}";
            m_space = false;
        }
        if (p.align == 1)
            word("qc");
        else if (p.align == 2)
            word("qr");
        else if (p.align == 3)
            word("qj");
        if (p.fi)
            word("fi", p.fi);
        if (p.li)
            word("li", p.li);
        if (p.ri)
            word("ri", p.ri);
        if (p.sb)
            word("sb", p.sb);
        if (p.sa)
            word("sa", p.sa);
        if (p.sl) {
            word("sl", p.sl);
            if (p.slmult)
                word("slmult", 1);
        }
        for (int t : p.tabs)
            word("tx", t);
        m_para = p;
    }

    void openLink(const QString& href) {
        m_out += "{\\field{\\*\\fldinst{HYPERLINK \"";
        QString h = href;
        h.replace(u'"', QLatin1StringView("%22"));
        m_space = false;
        appendText(h, false);
        m_out += "\"}}{\\fldrslt{";
        m_space = false;
        m_linkSaved = m_char;
        m_link = href;
    }

    void closeLink() {
        if (m_link.isEmpty())
            return;
        m_out += "}}}";
        m_space = false;
        m_char = m_linkSaved;
        m_link.clear();
    }

    // A row begins with its definition: the right edge of each cell.
    void writeRowDefinition(const QTextTable& table) {
        word("trowd");
        word("trgaph", 108);
        word("trleft", -108);
        const QList<QTextLength> widths = table.format().columnWidthConstraints();
        const int columns = table.columns();
        int x = 0;
        for (int c = 0; c < columns; ++c) {
            int w = std::max(720, 9360 / std::max(1, columns));
            if (c < widths.size()) {
                const QTextLength& l = widths[c];
                if (l.type() == QTextLength::FixedLength && l.rawValue() > 0)
                    w = twips(l.rawValue());
                else if (l.type() == QTextLength::PercentageLength && l.rawValue() > 0)
                    w = int(std::lround(9360 * l.rawValue() / 100.0));
            }
            x = std::min(x + std::max(w, 1), 31680);
            word("cellx", x);
        }
    }

    // `noteStart`: the block is a note's first, written in the note. `continued`: the block is a
    // piece of the paragraph the last block began (its paragraph properties are written). Returns
    // whether the paragraph goes on in the next block, which is then written with `continued`.
    bool writeBlock(const QTextBlock& b, bool first, bool noteStart = false, bool continued = false) {
        // In a table, the last paragraph of a cell ends with \cell, and the row's last cell
        // with \row as well.
        bool cellEnd = false;
        bool rowEnd = false;
        if (const QTextTable* table = tableOf(b)) {
            const QTextTableCell cell = table->cellAt(b.position());
            if (b.position() == cell.firstPosition() && cell.column() == 0)
                writeRowDefinition(*table);
            cellEnd = b.position() + b.length() - 1 == cell.lastPosition();
            rowEnd = cellEnd && cell.column() + cell.columnSpan() >= table->columns();
        }
        if (!continued)
            applyPara(paraProps(b), first);
        bool wroteAny = false;
        if (const QTextList* list = continued ? nullptr : b.textList()) {
            QString marker = list->itemText(b);
            if (marker.isEmpty())
                marker = QString(QChar(0x2022));
            // the marker's own font is that of the paragraph's first character (after a
            // note's mark)
            QTextCharFormat f = b.charFormat();
            const int textStart = noteStart ? markEnd(b) : b.position();
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                if (it.fragment().position() + it.fragment().length() > textStart) {
                    f = it.fragment().charFormat();
                    break;
                }
            }
            applyChar(charProps(f));
            m_out += "{\\pntext ";
            m_space = false;
            appendText(marker);
            m_out += "\\tab}";
            m_space = false;
        }
        int skipTo = 0;
        if (noteStart) {
            // Our mark and the space after it are \chftn and the space after that.
            skipTo = markEnd(b);
            m_out += "{\\super\\chftn}";
            m_space = false;
            appendChar(' ');
        }
        forFragments(b, [&](const QTextFragment& frag, int fs, int fe) {
            const int s = std::max({fs, m_from, skipTo});
            const int e = std::min(fe, m_to);
            if (s >= e)
                return;
            const QTextCharFormat f = frag.charFormat();
            const QString href = f.isAnchor() ? f.anchorHref() : QString();
            if (href != m_link) {
                closeLink();
                if (!href.isEmpty())
                    openLink(href);
            }
            const QString text = s == fs && e == fe ? frag.text() : frag.text().mid(s - fs, e - s);
            // a picture keeps the character formats around it
            if (!f.isImageFormat())
                applyChar(charProps(frag.charFormatIndex(), f));
            if (f.isImageFormat()) {
                for (QChar c : text) {
                    if (c.unicode() == 0xFFFC)
                        writePicture(f.toImageFormat());
                }
            } else if (f.hasProperty(NoteAnchor)) {
                writeAnchor(f, text);
            } else {
                appendText(text);
            }
            wroteAny = true;
        });
        if (!noteStart && !cellEnd && continuesInNext(b) && b.next().position() <= m_to)
            return true; // a link open at the piece's end goes on in the next piece
        closeLink();
        if (!wroteAny && !continued)
            applyChar(charProps(b.charFormatIndex(), b.charFormat()));
        if (cellEnd) {
            word("cell");
            if (rowEnd)
                word("row");
        } else {
            word("par");
        }
        m_out += "\r\n";
        m_space = false;
        return false;
    }

    // An anchor whose note is written goes out as \chftn, the note right after it.
    void writeAnchor(const QTextCharFormat& f, QStringView text) {
        const auto it = m_notes.find(f.intProperty(NoteAnchor));
        if (m_inNote || it == m_notes.end() || it->second.written) {
            appendText(text);
            return;
        }
        const QString& mark = it->second.mark;
        if (!mark.isEmpty() && text.startsWith(mark)) {
            text = text.sliced(mark.size());
        } else {
            appendText(text); // typed over: kept, and the note gets its mark anew
            text = {};
        }
        NoteOut& note = it->second;
        note.written = true;
        const CharProps savedChar = m_char;
        const ParaProps savedPara = m_para;
        const QString savedLink = m_link;
        const CharProps savedLinkChar = m_linkSaved;
        m_link.clear();
        m_inNote = true;
        word("chftn");
        m_out +=
            f.boolProperty(NoteEndnote) ? "{\\footnote\\ftnalt\\pard\\plain" : "{\\footnote\\pard\\plain";
        m_space = true;
        m_char = kUnwritten;
        m_para = ParaProps();
        widened([&] {
            bool first = true;
            for (const QTextBlock& b : note.blocks) {
                writeBlock(b, first, first);
                first = false;
            }
        });
        m_out += '}';
        m_space = false;
        m_inNote = false;
        m_char = savedChar;
        m_para = savedPara;
        m_link = savedLink;
        m_linkSaved = savedLinkChar;
        appendText(text);
    }

    void writePicture(const QTextImageFormat& f) {
        const QByteArray object = f.property(PictureObject).toByteArray();
        if (!object.isEmpty()) {
            m_out += object;
            m_space = false;
            return;
        }
        QByteArray data = f.property(PictureData).toByteArray();
        QByteArray header = f.property(PictureHeader).toByteArray();
        double w = f.width();
        double h = f.height();
        if (data.isEmpty()) {
            const QVariant res = m_doc.resource(QTextDocument::ImageResource, QUrl(f.name()));
            QImage img;
            if (res.typeId() == QMetaType::QImage)
                img = res.value<QImage>();
            else if (res.typeId() == QMetaType::QPixmap)
                img = res.value<QPixmap>().toImage();
            else if (res.typeId() == QMetaType::QByteArray)
                img = QImage::fromData(res.toByteArray());
            if (img.isNull())
                return;
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            img.save(&buffer, "PNG");
            header = "\\pngblip\\picw" + QByteArray::number(img.width()) + "\\pich" +
                     QByteArray::number(img.height());
            if (w <= 0)
                w = img.width();
            if (h <= 0)
                h = img.height();
        }
        m_out += "{\\pict";
        m_out += header;
        if (w > 0)
            m_out += "\\picwgoal" + QByteArray::number(twips(w));
        if (h > 0)
            m_out += "\\pichgoal" + QByteArray::number(twips(h));
        m_out += "\r\n";
        const QByteArray hex = data.toHex();
        for (qsizetype i = 0; i < hex.size(); i += 128) {
            m_out += hex.mid(i, 128);
            m_out += "\r\n";
        }
        m_out += '}';
        m_space = false;
    }

    const QTextDocument& m_doc;
    int m_from;
    int m_to;
    const Pause m_pause;
    // Characters between two pauses: a few milliseconds of writing.
    static constexpr int kPauseEvery = 32 * 1024;
    int m_sincePause = 0;
    const bool m_tables;
    std::vector<std::optional<CharProps>> m_byFormat;
    CharProps m_uncached;
    QByteArray m_out;
    bool m_space = false;
    std::vector<QString> m_fonts;
    std::vector<QRgb> m_colors;
    CharProps m_char = kUnwritten;
    std::vector<bool> m_symbolFonts; // by font index
    ParaProps m_para;
    QString m_link;
    CharProps m_linkSaved;

    struct NoteOut {
        QString mark; // of its (first) anchor
        std::vector<QTextBlock> blocks;
        bool written = false;
    };
    std::map<int, NoteOut> m_notes; // by number: the notes of the anchors in range
    bool m_endnotes = false;
    bool m_inNote = false;
};

} // namespace

QByteArray writeRtf(const QTextDocument& doc) {
    return Writer(doc, 0, std::max(0, doc.characterCount() - 1)).run();
}

QByteArray writeRtf(const QTextDocument& doc, const Pause& pause) {
    return Writer(doc, 0, std::max(0, doc.characterCount() - 1), pause).run();
}

QByteArray writeRtf(const QTextCursor& selection) {
    if (!selection.document())
        return writeRtf(QTextDocument());
    if (selection.hasComplexSelection()) {
        // Selected table cells are no run of the text: the fragment holds them as a table of their own.
        QTextDocument cells;
        cells.setDefaultFont(selection.document()->defaultFont());
        QTextCursor(&cells).insertFragment(QTextDocumentFragment(selection));
        return writeRtf(cells);
    }
    return Writer(*selection.document(), selection.selectionStart(), selection.selectionEnd()).run();
}

} // namespace rtf
