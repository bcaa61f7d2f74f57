// Feeds arbitrary bytes to the RTF reader and checks what must hold for every input:
//
// - the editor, the search and the export read one text. The bytes are taken as a stored text
//   the way the database hands it out: the editor loads the column's bytes (setStoredRTF), the
//   search and the export read the column as text. The search derives from rtf::plainText (it
//   folds that text's case); the editor shows its document's plain text (Text()); the text
//   export writes rtf::plainText without the last paragraph's line ends and with control
//   characters other than tab and line end as \xHH; the HTML export's block, read back as HTML,
//   gives the editor's words in the editor's order. HTML keeps no run of white space (the page
//   shows one blank for it), no control character and no picture character, so both texts are
//   compared with every run of white space as one blank, without those characters and blanks
//   at either end;
// - the writer's output is 7-bit, reads back to the same text and is written again byte for
//   byte.
//
//   fuzz_rtf_reader -max_total_time=600 -dict=../fuzz/rtf.dict corpus-work ../fuzz/corpus

#include "CatalogExport.h"
#include "editor/RichTextBox.h"
#include "editor/rtf/Rtf.h"

#include <QApplication>
#include <QByteArray>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct Readers {
    std::unique_ptr<QApplication> app;
    std::unique_ptr<RichTextBox> editor;
};

// Lives for the whole run: the editor wants an application, and one editor reads every input.
Readers& readers() {
    static Readers instance;
    return instance;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_rtf_reader: %s\n", what);
    std::abort();
}

// A text as HTML can carry it: white space (blank, tab, no-break space, line and paragraph
// ends) as one blank, no control or picture character, nothing at either end.
QString asHtmlCarries(const QString& text) {
    QString out;
    bool blank = false;
    for (const QChar c : text) {
        if (c.isSpace() || c == QChar(0xfdd0) || c == QChar(0xfdd1)) {
            blank = !out.isEmpty();
            continue;
        }
        if (c.category() == QChar::Other_Control || c == QChar::ObjectReplacementCharacter)
            continue;
        if (blank)
            out += u' ';
        blank = false;
        out += c;
    }
    return out;
}

// The text export as the editor's text would give it: control characters other than tab and
// line end as \xHH, no line end at the end.
QString asExported(QString text) {
    while (text.endsWith(u'\n'))
        text.chop(1);
    QString out;
    for (const QChar c : text) {
        if (c.category() != QChar::Other_Control || c == u'\t' || c == u'\n')
            out += c;
        else
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'));
    }
    return out;
}

void checkReadersAgree(const QByteArray& column) {
    const QString stored = QString::fromUtf8(column);
    RichTextBox& editor = *readers().editor;
    editor.setStoredRTF(column);
    const QString shown = editor.Text();
    if (rtf::plainText(stored) != shown)
        fail("the search's text differs from the editor's");
    if (ExportedText(stored) != asExported(shown))
        fail("the text export differs from the editor's text");
    if (!stored.isEmpty()) {
        QTextDocument exported;
        exported.setHtml(ExportedHtml(stored));
        if (asHtmlCarries(exported.toPlainText()) != asHtmlCarries(shown))
            fail("the HTML export reads back to another text than the editor's");
    }
}

void check(const QByteArray& input) {
    QTextDocument doc;
    rtf::readRtf(input, doc);
    const QString text = doc.toPlainText();
    if (rtf::plainText(input) != text)
        fail("plainText differs from the document's text");

    const QByteArray written = rtf::writeRtf(doc);
    for (char c : written) {
        if (uchar(c) >= 0x80 || c == 0)
            fail("writer output is not 7-bit");
    }
    QTextDocument back;
    rtf::readRtf(written, back);
    if (back.toPlainText() != text)
        fail("written RTF reads back to another text");
    if (rtf::writeRtf(back) != written)
        fail("write, read, write gives other bytes");

    checkReadersAgree(input);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    readers().app = std::make_unique<QApplication>(*argc, *argv);
    readers().editor = std::make_unique<RichTextBox>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    check(input);
    // Most mutations of a seed stop being RTF at all; read them as RTF too.
    if (!input.startsWith("{\\rtf"))
        check("{\\rtf1 " + input);
    return 0;
}
