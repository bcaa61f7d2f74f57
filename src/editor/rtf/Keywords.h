/*
 * Maps an RTF control word to a one-byte keyword through a hash of the word. The caller hashes the
 * word with wordHash and passes the result to lookupKeyword, whose case labels are that same hash,
 * computed at compile time over the listed words. Several spellings may map to one keyword, and a
 * long list of destination words maps to SkipDest; any other word gives Unknown.
 */
#pragma once

// The control words the reader acts on, found by a hash of the word.

#include <cstdint>
#include <string_view>

namespace rtf::detail {

// One byte per value. Unknown comes first, so a value-initialized Kw is Unknown. lookupKeyword is
// what ties control words to these values.
enum class Kw : uint8_t {
    // Returned for any hash that lookupKeyword does not list.
    Unknown,
    // destinations skipped with everything inside
    SkipDest,
    // document and tables
    Rtf,
    // Ansi, Mac, Pc and Pca each come only from the lower-case control word of the same name.
    Ansi,
    Mac,
    Pc,
    Pca,
    Ansicpg,
    Deff,
    Fonttbl,
    Colortbl,
    // F is the bare word f. Words that begin with f, such as fonttbl, fcharset and fs, are
    // keywords of their own, because the hash covers the whole word and nothing matches by prefix.
    F,
    Fcharset,
    Cpg,
    Red,
    Green,
    Blue,
    // destinations read
    Pict,
    Object,
    Result,
    Field,
    Fldinst,
    Fldrslt,
    Shppict,
    Nonshppict,
    Pntext,
    Listtext,
    Pn,
    Upr,
    Ud,
    Nonesttables,
    Footnote,
    Ftnalt,
    Chftn,
    // characters
    Par,
    Sect,
    Page,
    Line,
    Tab,
    Cell,
    Row,
    Nestcell,
    Nestrow,
    Lquote,
    Rquote,
    Ldblquote,
    Rdblquote,
    Emdash,
    Endash,
    Bullet,
    Emspace,
    Enspace,
    Qmspace,
    Zwj,
    Zwnj,
    Ltrmark,
    Rtlmark,
    // U and Uc are the words u and uc. Like any two words, they are told apart by their full
    // hashes.
    U,
    Uc,
    Bin,
    // character formatting
    Plain,
    B,
    I,
    // Several other underline words share this value, so Kw alone cannot tell them apart.
    Ul,
    // Ulnone is a word of its own, not a form of ul.
    Ulnone,
    Uld,
    Uldash,
    Uldashd,
    Uldashdd,
    // Three different words land here.
    Ulwave,
    Strike,
    Striked,
    Fs,
    Cf,
    Cb,
    Highlight,
    Chcbpat,
    Super,
    Sub,
    Nosupersub,
    Up,
    Dn,
    V,
    Caps,
    Scaps,
    // paragraph formatting
    Pard,
    Ql,
    Qc,
    Qr,
    Qj,
    Qd,
    // Two spellings each reach Li and Ri.
    Li,
    Ri,
    Fi,
    Sb,
    Sa,
    Sl,
    Slmult,
    Tx,
    Intbl,
    Itap,
    Trowd,
    Cellx,
    // old-style numbering
    Pnlvlblt,
    Pnlvlbody,
    Pnlvlcont,
    Pnlvl,
    Pndec,
    Pnucltr,
    Pnlcltr,
    Pnucrm,
    Pnlcrm,
    Pnstart,
    Pntxta,
    Pntxtb,
    Ls,
    Ilvl,
    // pictures
    Pngblip,
    Jpegblip,
    Emfblip,
    Wmetafile,
    Dibitmap,
    Wbitmap,
    Macpict,
    Pmmetafile,
    Picw,
    Pich,
    Picwgoal,
    Pichgoal,
    Picscalex,
    Picscaley,
    Wbmbitsperpixel,
    Wbmplanes,
    // The last value. A new keyword needs both a value here and a case in lookupKeyword.
    Wbmwidthbytes,
};

// Hashes a word byte by byte: each byte is XORed into the running value, which is then multiplied,
// with uint64_t arithmetic wrapping. For "b", the start value is XORed with 0x62 and then
// multiplied once. The function is constexpr, so lookupKeyword's labels cost nothing at run time.
// Bytes are taken as they are, so letter case changes the hash, and an empty word gives the start
// value.
constexpr uint64_t wordHash(std::string_view w) {
    uint64_t h = 1469598103934665603ull;
    for (char c : w) {
        h ^= uint8_t(c);
        h *= 1099511628211ull;
    }
    return h;
}

// Takes the hash, not the word, so a caller can hash a word as it reads it and look it up once.
// Only the hash is compared: any word whose hash equals a listed word's is taken for that word.
// Two listed words with equal hashes would be duplicate case labels, which does not compile.
inline Kw lookupKeyword(uint64_t h) {
    switch (h) {
    // The labels are bare control words, with no backslash and no number after them, so a caller
    // must hash the word the same way.
    case wordHash("rtf"):
        return Kw::Rtf;
    case wordHash("ansi"):
        return Kw::Ansi;
    case wordHash("mac"):
        return Kw::Mac;
    case wordHash("pc"):
        return Kw::Pc;
    case wordHash("pca"):
        return Kw::Pca;
    case wordHash("ansicpg"):
        return Kw::Ansicpg;
    case wordHash("deff"):
        return Kw::Deff;
    case wordHash("fonttbl"):
        return Kw::Fonttbl;
    case wordHash("colortbl"):
        return Kw::Colortbl;
    case wordHash("f"):
        return Kw::F;
    case wordHash("fcharset"):
        return Kw::Fcharset;
    case wordHash("cpg"):
        return Kw::Cpg;
    case wordHash("red"):
        return Kw::Red;
    case wordHash("green"):
        return Kw::Green;
    case wordHash("blue"):
        return Kw::Blue;

    case wordHash("pict"):
        return Kw::Pict;
    case wordHash("object"):
        return Kw::Object;
    case wordHash("result"):
        return Kw::Result;
    case wordHash("field"):
        return Kw::Field;
    case wordHash("fldinst"):
        return Kw::Fldinst;
    case wordHash("fldrslt"):
        return Kw::Fldrslt;
    case wordHash("shppict"):
        return Kw::Shppict;
    case wordHash("nonshppict"):
        return Kw::Nonshppict;
    case wordHash("pntext"):
        return Kw::Pntext;
    case wordHash("listtext"):
        return Kw::Listtext;
    case wordHash("pn"):
        return Kw::Pn;
    case wordHash("upr"):
        return Kw::Upr;
    case wordHash("ud"):
        return Kw::Ud;
    case wordHash("nonesttables"):
        return Kw::Nonesttables;
    case wordHash("footnote"):
        return Kw::Footnote;
    case wordHash("ftnalt"):
        return Kw::Ftnalt;
    case wordHash("chftn"):
        return Kw::Chftn;

    case wordHash("par"):
        return Kw::Par;
    case wordHash("sect"):
        return Kw::Sect;
    case wordHash("page"):
        return Kw::Page;
    case wordHash("line"):
        return Kw::Line;
    case wordHash("tab"):
        return Kw::Tab;
    case wordHash("cell"):
        return Kw::Cell;
    case wordHash("row"):
        return Kw::Row;
    case wordHash("nestcell"):
        return Kw::Nestcell;
    case wordHash("nestrow"):
        return Kw::Nestrow;
    case wordHash("lquote"):
        return Kw::Lquote;
    case wordHash("rquote"):
        return Kw::Rquote;
    case wordHash("ldblquote"):
        return Kw::Ldblquote;
    case wordHash("rdblquote"):
        return Kw::Rdblquote;
    case wordHash("emdash"):
        return Kw::Emdash;
    case wordHash("endash"):
        return Kw::Endash;
    case wordHash("bullet"):
        return Kw::Bullet;
    case wordHash("emspace"):
        return Kw::Emspace;
    case wordHash("enspace"):
        return Kw::Enspace;
    case wordHash("qmspace"):
        return Kw::Qmspace;
    case wordHash("zwj"):
        return Kw::Zwj;
    case wordHash("zwnj"):
        return Kw::Zwnj;
    case wordHash("ltrmark"):
        return Kw::Ltrmark;
    case wordHash("rtlmark"):
        return Kw::Rtlmark;
    case wordHash("u"):
        return Kw::U;
    case wordHash("uc"):
        return Kw::Uc;
    case wordHash("bin"):
        return Kw::Bin;

    case wordHash("plain"):
        return Kw::Plain;
    case wordHash("b"):
        return Kw::B;
    case wordHash("i"):
        return Kw::I;
    case wordHash("ul"):
        return Kw::Ul;
    case wordHash("ulnone"):
        return Kw::Ulnone;
    case wordHash("uld"):
        return Kw::Uld;
    case wordHash("uldash"):
        return Kw::Uldash;
    case wordHash("uldashd"):
        return Kw::Uldashd;
    case wordHash("uldashdd"):
        return Kw::Uldashdd;
    case wordHash("ulwave"):
        return Kw::Ulwave;
    // ulhwave and ululdbwave give the same value as ulwave.
    case wordHash("ulhwave"):
        return Kw::Ulwave;
    case wordHash("ululdbwave"):
        return Kw::Ulwave;
    // uldb, ulth and ulw give plain Ul.
    case wordHash("uldb"):
        return Kw::Ul;
    case wordHash("ulth"):
        return Kw::Ul;
    case wordHash("ulw"):
        return Kw::Ul;
    // The ulth... forms below map onto the value of the word without th, as ulldash does onto
    // Uldash.
    case wordHash("ulthd"):
        return Kw::Uld;
    case wordHash("ulthdash"):
        return Kw::Uldash;
    case wordHash("ulldash"):
        return Kw::Uldash;
    case wordHash("ulthldash"):
        return Kw::Uldash;
    case wordHash("ulthdashd"):
        return Kw::Uldashd;
    case wordHash("ulthdashdd"):
        return Kw::Uldashdd;
    case wordHash("strike"):
        return Kw::Strike;
    case wordHash("striked"):
        return Kw::Striked;
    case wordHash("fs"):
        return Kw::Fs;
    case wordHash("cf"):
        return Kw::Cf;
    case wordHash("cb"):
        return Kw::Cb;
    case wordHash("highlight"):
        return Kw::Highlight;
    case wordHash("chcbpat"):
        return Kw::Chcbpat;
    case wordHash("super"):
        return Kw::Super;
    case wordHash("sub"):
        return Kw::Sub;
    case wordHash("nosupersub"):
        return Kw::Nosupersub;
    case wordHash("up"):
        return Kw::Up;
    case wordHash("dn"):
        return Kw::Dn;
    case wordHash("v"):
        return Kw::V;
    case wordHash("caps"):
        return Kw::Caps;
    case wordHash("scaps"):
        return Kw::Scaps;

    case wordHash("pard"):
        return Kw::Pard;
    case wordHash("ql"):
        return Kw::Ql;
    case wordHash("qc"):
        return Kw::Qc;
    case wordHash("qr"):
        return Kw::Qr;
    case wordHash("qj"):
        return Kw::Qj;
    case wordHash("qd"):
        return Kw::Qd;
    case wordHash("li"):
        return Kw::Li;
    // lin and rin give the same value as li and ri, so the two spellings cannot be told apart by
    // Kw.
    case wordHash("lin"):
        return Kw::Li;
    case wordHash("ri"):
        return Kw::Ri;
    case wordHash("rin"):
        return Kw::Ri;
    case wordHash("fi"):
        return Kw::Fi;
    case wordHash("sb"):
        return Kw::Sb;
    case wordHash("sa"):
        return Kw::Sa;
    case wordHash("sl"):
        return Kw::Sl;
    case wordHash("slmult"):
        return Kw::Slmult;
    case wordHash("tx"):
        return Kw::Tx;
    case wordHash("intbl"):
        return Kw::Intbl;
    case wordHash("itap"):
        return Kw::Itap;
    case wordHash("trowd"):
        return Kw::Trowd;
    case wordHash("cellx"):
        return Kw::Cellx;

    case wordHash("pnlvlblt"):
        return Kw::Pnlvlblt;
    case wordHash("pnlvlbody"):
        return Kw::Pnlvlbody;
    case wordHash("pnlvlcont"):
        return Kw::Pnlvlcont;
    case wordHash("pnlvl"):
        return Kw::Pnlvl;
    case wordHash("pndec"):
        return Kw::Pndec;
    case wordHash("pnucltr"):
        return Kw::Pnucltr;
    case wordHash("pnlcltr"):
        return Kw::Pnlcltr;
    case wordHash("pnucrm"):
        return Kw::Pnucrm;
    case wordHash("pnlcrm"):
        return Kw::Pnlcrm;
    case wordHash("pnstart"):
        return Kw::Pnstart;
    case wordHash("pntxta"):
        return Kw::Pntxta;
    case wordHash("pntxtb"):
        return Kw::Pntxtb;
    case wordHash("ls"):
        return Kw::Ls;
    case wordHash("ilvl"):
        return Kw::Ilvl;

    case wordHash("pngblip"):
        return Kw::Pngblip;
    case wordHash("jpegblip"):
        return Kw::Jpegblip;
    case wordHash("emfblip"):
        return Kw::Emfblip;
    case wordHash("wmetafile"):
        return Kw::Wmetafile;
    case wordHash("dibitmap"):
        return Kw::Dibitmap;
    case wordHash("wbitmap"):
        return Kw::Wbitmap;
    case wordHash("macpict"):
        return Kw::Macpict;
    case wordHash("pmmetafile"):
        return Kw::Pmmetafile;
    case wordHash("picw"):
        return Kw::Picw;
    case wordHash("pich"):
        return Kw::Pich;
    case wordHash("picwgoal"):
        return Kw::Picwgoal;
    case wordHash("pichgoal"):
        return Kw::Pichgoal;
    case wordHash("picscalex"):
        return Kw::Picscalex;
    case wordHash("picscaley"):
        return Kw::Picscaley;
    case wordHash("wbmbitsperpixel"):
        return Kw::Wbmbitsperpixel;
    case wordHash("wbmplanes"):
        return Kw::Wbmplanes;
    case wordHash("wbmwidthbytes"):
        return Kw::Wbmwidthbytes;

    // Destinations whose content is never text of the document. Groups marked with \* that
    // the reader does not know are skipped as well.
    case wordHash("info"):
    // These destination words, info included, all return SkipDest, so skipping one more
    // destination needs only one more label and no new enum value.
    case wordHash("stylesheet"):
    case wordHash("themedata"):
    case wordHash("colorschememapping"):
    case wordHash("datastore"):
    case wordHash("latentstyles"):
    case wordHash("xmlnstbl"):
    case wordHash("rsidtbl"):
    case wordHash("generator"):
    case wordHash("listtable"):
    case wordHash("listoverridetable"):
    case wordHash("pgdsctbl"):
    case wordHash("header"):
    case wordHash("headerl"):
    case wordHash("headerr"):
    case wordHash("headerf"):
    case wordHash("footer"):
    case wordHash("footerl"):
    case wordHash("footerr"):
    case wordHash("footerf"):
    case wordHash("ftnsep"):
    case wordHash("ftnsepc"):
    case wordHash("ftncn"):
    case wordHash("aftnsep"):
    case wordHash("aftnsepc"):
    case wordHash("aftncn"):
    case wordHash("annotation"):
    case wordHash("atnid"):
    case wordHash("atnauthor"):
    case wordHash("bkmkstart"):
    case wordHash("bkmkend"):
    case wordHash("picprop"):
    case wordHash("objdata"):
    case wordHash("objclass"):
    case wordHash("objname"):
    case wordHash("objalias"):
    case wordHash("objsect"):
    case wordHash("objtime"):
    // The one label with a capital letter: a word that differs only in case hashes differently and
    // does not match it.
    case wordHash("mmathPr"):
    case wordHash("htmltag"):
    case wordHash("xe"):
    case wordHash("tc"):
    case wordHash("txe"):
    case wordHash("rxe"):
    case wordHash("revtbl"):
    case wordHash("filetbl"):
    case wordHash("template"):
    case wordHash("title"):
    case wordHash("subject"):
    case wordHash("author"):
    case wordHash("operator"):
    case wordHash("keywords"):
    case wordHash("comment"):
    case wordHash("doccomm"):
    case wordHash("company"):
    case wordHash("manager"):
    case wordHash("category"):
    case wordHash("hlinkbase"):
    case wordHash("creatim"):
    case wordHash("revtim"):
    case wordHash("printim"):
    case wordHash("buptim"):
    case wordHash("docvar"):
    case wordHash("userprops"):
    case wordHash("private"):
    case wordHash("nesttableprops"):
    case wordHash("shpinst"):
    case wordHash("fontemb"):
    case wordHash("fontfile"):
    case wordHash("falt"):
    case wordHash("fname"):
    case wordHash("panose"):
    case wordHash("blipuid"):
    case wordHash("protusertbl"):
    case wordHash("pgptbl"):
        // Every destination label above falls through to this single return.
        return Kw::SkipDest;
    default:
        // Also returned for any word that hashes to no label, including a listed word spelled in
        // another case.
        return Kw::Unknown;
    }
}

} // namespace rtf::detail
