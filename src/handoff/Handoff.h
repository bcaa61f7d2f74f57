#pragma once

// Hand-offs to programs outside Quellmark: visiting a source in the web
// browser, printing, and the spelling window. Each outside program sits behind
// a small interface, so that a test can see exactly what was handed over.

#include <QMarginsF>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class App;
class QPrinter;
class QLocale;
class QTextDocument;
class QWidget;
class Settings;

// ---- Visiting -------------------------------------------------------------

// Opens a URL in the user's default program; false when that failed.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const QString& url) = 0;
};

// The desktop's own way: xdg-open with the text as stored (surrounding blanks
// removed), else QDesktopServices; no shell either way.
class DesktopUrlOpener : public UrlOpener {
public:
    bool open(const QString& url) override;
};

// Hands a URL to the user's browser. Text without "//" is ignored in silence.
void VisitURL(App& app, const QString& url);

// ---- Printing -------------------------------------------------------------

// Prints a finished document.
class PrintDevice {
public:
    virtual ~PrintDevice() = default;
    // Prints the document once, with the page margins in centimetres; the title
    // names the print job. Returns a text for the status line when the document
    // went somewhere else than a printer (a PDF file where the system has no
    // printer at all), else "".
    virtual QString print(QTextDocument& document, const QMarginsF& marginsCm, const QString& title) = 0;
    // The printer set-up dialog; the choice holds for the rest of the run.
    // False when the user cancelled.
    virtual bool setUp(QWidget* parent) = 0;
};

// A real printer: the user's default one, or the one chosen in set-up. With a
// file name, every document goes to that PDF file instead.
class PrinterDevice : public PrintDevice {
public:
    explicit PrinterDevice(const QString& pdfFile = QString());
    ~PrinterDevice() override;
    PrinterDevice(const PrinterDevice&) = delete;
    PrinterDevice& operator=(const PrinterDevice&) = delete;

    QString print(QTextDocument& document, const QMarginsF& marginsCm, const QString& title) override;
    bool setUp(QWidget* parent) override;

private:
    std::unique_ptr<QPrinter> m_printer;
    QString m_pdfFile;
    // The PDF last written for want of a printer.
    QString m_ownPdf;
};

// Prints `text` (RTF), with `header` above it when printHeader is set, `copies`
// times. Leaves the header and four line breaks on the clipboard.
void vsPrintNow(App& app, const QString& text, const QString& header, int copies, bool printHeader);
// "&Print Research Information" and "Print Research Information (No &Header)".
void mFilePrint_Click(App& app);
void mFilePrintNoHeader_Click(App& app);
// "Printer Set&up".
void mFilePrinterSetup_Click(App& app);

// The "Printing" section of the settings as printing reads it: the page
// margins in centimetres and the header's font.
struct PageSettings {
    QMarginsF marginsCm;
    QString headerFontName;
    double headerFontSize = 0; // points; 0 where the stored text is no number
    bool headerBold = false;
    bool headerItalic = false;
};
PageSettings ReadPageSettings(const Settings& settings);
// Writes all eight keys in the form ReadPageSettings reads back: numbers with
// a decimal point, "Yes" or "No".
void WritePageSettings(Settings& settings, const PageSettings& page);
// "Page Set&up...": the margins and the header font, written on OK only.
void mFilePageSetup_Click(App& app);

// ---- Spelling -------------------------------------------------------------

// One language's word list.
class SpellingDictionary {
public:
    virtual ~SpellingDictionary() = default;
    virtual bool check(const QString& word) = 0;
    virtual QStringList suggest(const QString& word) = 0;
    // Adds the word to the user's personal word list.
    virtual void add(const QString& word) = 0;
};

// The installed dictionaries.
class SpellingBroker {
public:
    virtual ~SpellingBroker() = default;
    // The languages that have a dictionary ("de_DE", "en_US"), sorted, each once.
    virtual QStringList languages() = 0;
    // Null when the language has no usable dictionary.
    virtual std::unique_ptr<SpellingDictionary> requestDictionary(const QString& language) = 0;
};

// Enchant, with whatever dictionaries its providers find. Its personal word
// list is the one other programs of the desktop share.
class EnchantSpelling : public SpellingBroker {
public:
    QStringList languages() override;
    std::unique_ptr<SpellingDictionary> requestDictionary(const QString& language) override;
};

// The Debian package with the Hunspell dictionary of a language ("de_DE":
// "hunspell-de-de", "fr_FR": "hunspell-fr").
QString dictionaryPackage(const QString& language);

// The language the spelling window starts with.
struct SpellingLanguage {
    QString language;    // "" when no dictionary is installed at all
    QString missingNote; // says which package adds the desktop's language, when it has no dictionary
};
// The remembered choice while it is installed, else the desktop's language,
// else American English, else the first installed one.
SpellingLanguage chooseSpellingLanguage(const QStringList& installed, const QString& remembered,
                                        const QLocale& desktop);

// A new, empty file of the user's own in the temporary folder ("ii...rtf");
// "" when none could be made. The caller deletes it.
QString MakeTempFileName();

// "Spell C&heck": checks the selection, or the whole text after asking.
void mEditorSpellCheck_Click(App& app);
void SpellCheck(App& app);
// Hands the clipboard's rich text to the spelling window and puts the checked
// text in place of the editor's selection.
void WordTools(App& app, const QString& tool);

// ---- The outside programs in use -------------------------------------------

// Lives as long as the main window; tests put their own programs in.
class Handoff : public QObject {
    Q_OBJECT
public:
    explicit Handoff(QObject* parent);
    ~Handoff() override;

    UrlOpener& opener() { return *m_opener; }
    PrintDevice& printer() { return *m_printer; }
    SpellingBroker& spelling() { return *m_spelling; }

    void setOpener(std::unique_ptr<UrlOpener> opener) { m_opener = std::move(opener); }
    void setPrinter(std::unique_ptr<PrintDevice> printer) { m_printer = std::move(printer); }
    void setSpelling(std::unique_ptr<SpellingBroker> spelling) { m_spelling = std::move(spelling); }

private:
    std::unique_ptr<UrlOpener> m_opener;
    std::unique_ptr<PrintDevice> m_printer;
    std::unique_ptr<SpellingBroker> m_spelling;
};

// The main window's hand-offs, made on first use.
Handoff& handoffOf(App& app);
