// Printing the research information or a note, with or without its title as a
// header line, through a print component of our own over QPrinter.

#include "handoff/Handoff.h"

#include "editing/Editing.h"
#include "editor/RichTextBox.h"
#include "editor/rtf/Rtf.h"
#include "window/App.h"
#include "window/BusyCursor.h"
#include "window/Settings.h"
#include "window/Window.h"
#include "window/frmMain.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kPrinting = QStringLiteral("Printing");

// The header size travels in quarter points, as a 16-bit number rounded half
// to even; a size beyond that range is held at its end instead of failing.
qint16 quarterPoints(double points) {
    const double quarters = std::nearbyint(points * 4);
    return qint16(std::clamp(quarters, double(std::numeric_limits<qint16>::min()),
                             double(std::numeric_limits<qint16>::max())));
}

// The print component: it builds the document in the order the print command
// hands its parts over, then gives it to the printer.
class PrintComponent {
public:
    explicit PrintComponent(PrintDevice& device) : m_device(device) {}

    void NewDocument() {
        m_doc = std::make_unique<QTextDocument>();
        // The page margins are the only margins: the document adds none.
        m_doc->setDocumentMargin(0);
        m_cursor = QTextCursor(m_doc.get());
        m_format = QTextCharFormat();
        m_margins = QMarginsF();
    }
    void setMarginLeft(float cm) { m_margins.setLeft(cm); }
    void setMarginTop(float cm) { m_margins.setTop(cm); }
    void setMarginRight(float cm) { m_margins.setRight(cm); }
    void setMarginBottom(float cm) { m_margins.setBottom(cm); }

    void setCharFont(qint16 quarters, const QString& name) {
        m_format.setFontFamilies(QStringList{name});
        // A size that reads as nothing leaves the document's own size.
        if (quarters > 0)
            m_format.setFontPointSize(quarters / 4.0);
    }
    // 1 bold, 4 italic.
    void setCharAttributes(int attributes) {
        m_format.setFontWeight((attributes & 1) ? QFont::Bold : QFont::Normal);
        m_format.setFontItalic((attributes & 4) != 0);
    }
    // The clipboard's plain text at the current position, in the chosen font.
    void PasteText() {
        QString text = QGuiApplication::clipboard()->text();
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        m_cursor.insertText(text, m_format);
    }
    void InsertRtf(const QString& rtf) { rtf::insertRtf(rtf::rtfBytes(rtf), m_cursor); }
    QString Print(const QString& title) { return m_device.print(*m_doc, m_margins, title); }

private:
    PrintDevice& m_device;
    std::unique_ptr<QTextDocument> m_doc;
    QTextCursor m_cursor;
    QTextCharFormat m_format;
    QMarginsF m_margins;
};

// A new file in the user's documents folder named after the title; an existing
// file is never replaced. "" when none could be made.
QString reserveDocumentFile(const QString& title, QString& folder) {
    folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    QString base;
    for (const QChar c : title.trimmed())
        base += (c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("/\\:*?\"<>|").contains(c))
                    ? QLatin1Char('_')
                    : c;
    while (base.startsWith(QLatin1Char('.'))) // not a hidden file
        base.remove(0, 1);
    base = base.left(100).trimmed();
    if (base.isEmpty())
        base = QStringLiteral("Quellmark");
    for (int n = 1; n < 1000; ++n) {
        const QString name =
            n == 1 ? base + QStringLiteral(".pdf") : QStringLiteral("%1 (%2).pdf").arg(base).arg(n);
        QFile file(QDir(folder).filePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file.fileName();
        if (!file.exists())
            return {}; // the folder refuses new files
    }
    return {};
}

void printResearchInformation(App& app, bool printHeader) {
    frmMain& w = *app.main;
    if (w.URLList->ListIndex() < 0)
        return;
    SavePendingEdits(app);
    const RichTextBox& editor = *w.txtSiteDesc;
    const QString text = editor.SelLength() > 0 ? editor.SelRTF() : editor.TextRTF();
    const QString header = app.ws.EditingSite ? w.URLList->List(w.URLList->ListIndex())
                                              : w.lstNotes->List(w.lstNotes->ListIndex());
    vsPrintNow(app, text, header, 1, printHeader);
}

} // namespace

PrinterDevice::PrinterDevice(const QString& pdfFile)
    : m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)), m_pdfFile(pdfFile) {}

PrinterDevice::~PrinterDevice() = default;

QString PrinterDevice::print(QTextDocument& document, const QMarginsF& marginsCm, const QString& title) {
    QString written;
    QString status;
    // A PDF written because there was no printer is no choice of the user's:
    // the next print looks for a printer, or a new file, again. The printer
    // object itself stays, with what the user chose in set-up.
    const bool ownFile = !m_ownPdf.isEmpty() && m_printer->outputFileName() == m_ownPdf;
    if (ownFile) {
        m_printer->setOutputFileName(QString());
        m_ownPdf.clear();
    }
    if (!m_pdfFile.isEmpty()) {
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        m_printer->setOutputFileName(m_pdfFile);
    } else if (m_printer->outputFileName().isEmpty() && QPrinterInfo::availablePrinters().isEmpty()) {
        // Without any printer the document would go nowhere while looking
        // printed; a PDF the user can find is the honest result.
        QString folder;
        written = reserveDocumentFile(title, folder);
        if (written.isEmpty())
            return QStringLiteral("No printer is set up, and no PDF file could be written in %1")
                .arg(QDir::toNativeSeparators(folder));
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        m_printer->setOutputFileName(written);
        m_ownPdf = written;
    }

    m_printer->setDocName(title);
    m_printer->setFullPage(false);
    const QMarginsF millimetres(std::max(0.0, marginsCm.left() * 10), std::max(0.0, marginsCm.top() * 10),
                                std::max(0.0, marginsCm.right() * 10),
                                std::max(0.0, marginsCm.bottom() * 10));
    m_printer->setPageMargins(millimetres, QPageLayout::Millimeter);
    // Laid out for the printer's own resolution on its paintable page, so that
    // Qt neither scales the text nor adds margins or page numbers of its own.
    document.documentLayout()->setPaintDevice(m_printer.get());
    document.setDocumentMargin(0);
    document.setPageSize(m_printer->pageRect(QPrinter::DevicePixel).size());
    document.print(m_printer.get());

    if (!written.isEmpty()) {
        status =
            QFileInfo(written).size() > 0
                ? QStringLiteral("No printer is set up: printed to %1").arg(QDir::toNativeSeparators(written))
                : QStringLiteral("No printer is set up, and %1 could not be written")
                      .arg(QDir::toNativeSeparators(written));
    }
    return status;
}

bool PrinterDevice::setUp(QWidget* parent) {
    QPrintDialog dialog(m_printer.get(), parent);
    dialog.setObjectName(QStringLiteral("dlgPrinterSetup"));
    dialog.setWindowTitle(QStringLiteral("Printer Setup"));
    // The set-up form: which printer and its paper, not what to print.
    dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize);
    return dialog.exec() == QDialog::Accepted;
}

PageSettings ReadPageSettings(const Settings& settings) {
    const auto number = [&](const char* key, const char* fallback) {
        return leadingNumber(settings.GetSetting(kPrinting, QLatin1String(key), QLatin1String(fallback)));
    };
    const auto yes = [&](const char* key) {
        return settings.GetSetting(kPrinting, QLatin1String(key), QStringLiteral("No")) ==
               QLatin1String("Yes");
    };
    PageSettings page;
    page.marginsCm = QMarginsF(number("MarginLeft", "2.75"), number("MarginTop", "2.75"),
                               number("MarginRight", "1.75"), number("MarginBottom", "1.75"));
    page.headerFontName =
        settings.GetSetting(kPrinting, QStringLiteral("HeaderFontName"), QStringLiteral("Arial"));
    page.headerFontSize = number("HeaderFontSize", "10");
    page.headerItalic = yes("HeaderFontItalic");
    page.headerBold = yes("HeaderFontBold");
    return page;
}

void WritePageSettings(Settings& settings, const PageSettings& page) {
    // QString::number writes a decimal point whatever the user's locale, as
    // the reading above expects.
    const auto write = [&](const char* key, const QString& value) {
        settings.SaveSetting(kPrinting, QLatin1String(key), value);
    };
    write("MarginLeft", QString::number(page.marginsCm.left()));
    write("MarginTop", QString::number(page.marginsCm.top()));
    write("MarginRight", QString::number(page.marginsCm.right()));
    write("MarginBottom", QString::number(page.marginsCm.bottom()));
    write("HeaderFontName", page.headerFontName);
    write("HeaderFontSize", QString::number(page.headerFontSize));
    write("HeaderFontBold", page.headerBold ? QStringLiteral("Yes") : QStringLiteral("No"));
    write("HeaderFontItalic", page.headerItalic ? QStringLiteral("Yes") : QStringLiteral("No"));
    settings.sync();
}

void vsPrintNow(App& app, const QString& text, const QString& header, int copies, bool printHeader) {
    Settings& settings = app.settings;
    QClipboard* clipboard = QGuiApplication::clipboard();
    PrintComponent HEPro(handoffOf(app).printer());
    QString status;
    {
        BusyCursor busy;
        for (int copy = 0; copy < copies; ++copy) {
            HEPro.NewDocument();
            clipboard->clear();
            // Read anew for every copy, also when another program changed the file.
            settings.sync();
            const PageSettings page = ReadPageSettings(settings);
            HEPro.setMarginLeft(float(page.marginsCm.left()));
            HEPro.setMarginTop(float(page.marginsCm.top()));
            HEPro.setMarginRight(float(page.marginsCm.right()));
            HEPro.setMarginBottom(float(page.marginsCm.bottom()));
            const QString& fontName = page.headerFontName;
            const double fontSize = page.headerFontSize;
            const bool italic = page.headerItalic;
            const bool bold = page.headerBold;
            clipboard->setText(header + QStringLiteral("\r\n").repeated(4));
            HEPro.setCharFont(quarterPoints(fontSize), fontName);
            HEPro.setCharAttributes((bold ? 1 : 0) + (italic ? 4 : 0));
            if (printHeader)
                HEPro.PasteText();
            HEPro.InsertRtf(text);
            const QString said = HEPro.Print(header);
            if (!said.isEmpty())
                status = said;
        }
    }
    if (!status.isEmpty())
        ShowStatus(app, status);
}

void mFilePrint_Click(App& app) {
    printResearchInformation(app, true);
}

void mFilePrintNoHeader_Click(App& app) {
    printResearchInformation(app, false);
}

void mFilePrinterSetup_Click(App& app) {
    SavePendingEdits(app);
    // Cancel leaves the printer as it was; nothing else to do either way.
    handoffOf(app).printer().setUp(app.main);
    app.ws.DialogJustClosed = true;
}
