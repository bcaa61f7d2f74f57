// Feeds arbitrary bytes to the RTF reader and checks what must hold for every input: the
// plain-text extractor agrees with the document, and the writer's output is 7-bit, reads
// back to the same text and is written again byte for byte.
//
//   fuzz_rtf_reader -max_total_time=600 corpus-work ../fuzz/corpus

#include "editor/rtf/Rtf.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "fuzz_rtf_reader: %s\n", what);
    std::abort();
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
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Lives for the whole run: QTextDocument wants a GUI application for fonts and images.
    static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(*argc, *argv);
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
