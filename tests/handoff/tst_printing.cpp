// Printing the research information or a note: what reaches the printer, in
// which font and margins, once per copy; the clipboard afterwards; a real PDF.

#include "support/DialogDriver.h"
#include "support/MainFixture.h"
#include "support/TestFiles.h"

#include "app/Application.h"
#include "catalog/Catalog.h"
#include "editing/Editing.h"
#include "editor/RichTextBox.h"
#include "handoff/Handoff.h"
#include "window/Window.h"

#include <QClipboard>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include <functional>
#include <vector>

namespace {

// A print device that puts nothing on paper and keeps each document it is handed, with its margins
// and title, so a test can check what would have been printed; each call to print adds one Job.
class RecordingPrinter : public PrintDevice {
public:
    // One recorded call to print. The document is a clone owned here, so changes the application
    // later makes to its own document leave the recorded copy as it was.
    struct Job {
        std::unique_ptr<QTextDocument> doc;
        QMarginsF margins;
        QString title;
    };
    // The clone is taken before afterPrint runs, so a hook that changes the settings can only
    // affect the copies that follow, never the one just recorded.
    QString print(QTextDocument& document, const QMarginsF& marginsCm, const QString& title) override {
        jobs.push_back({std::unique_ptr<QTextDocument>(document.clone()), marginsCm, title});
        if (afterPrint)
            afterPrint();
        return {};
    }
    bool setUp(QWidget*) override { return false; }

    // In print order: index 0 is the first copy.
    std::vector<Job> jobs;
    // Optional hook run after each recorded job; left empty, print only records.
    std::function<void()> afterPrint;
};

// RTF body of the test source: Arial at \fs24, which RTF counts in half points, so 12 pt, with the
// word "bold" in bold. As plain text it reads "First line with bold word\nSecond line", which the
// tests below expect.
const QString kSourceText =
    QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}"
                   "\\pard\\f0\\fs24 First line with {\\b bold} word\\par Second line\\par}");

// A window showing "Alpha Source" (category 0) with its note "First Note".
struct PrintFixture {
    // The application under test, with its database, settings and window.
    MainFixture f;
    // Not owned: the Handoff owns the device, and this pointer is taken before ownership moves.
    RecordingPrinter* printer = nullptr;
    QString siteKey;

    // The source and its note are added before start(), and the recording printer is installed
    // only after start(), on the running application, in place of whatever device it had.
    PrintFixture() {
        f.createDatabase();
        siteKey = f.addSource(QStringLiteral("0"), QStringLiteral("Alpha Source"),
                              QStringLiteral("http://a.example"), kSourceText);
        f.addNote(siteKey, QStringLiteral("First Note"), rtfOf(QStringLiteral("Note body")));
        f.start();
        auto recording = std::make_unique<RecordingPrinter>();
        printer = recording.get();
        handoffOf(*f.app).setPrinter(std::move(recording));
    }
    // Writes one key into the [Printing] section of the settings, which the print commands read.
    void setPrinting(const QString& key, const QString& value) {
        f.settings->SaveSetting(QStringLiteral("Printing"), key, value);
    }
    // Plain text of the given copy; vector::at throws if fewer copies were recorded.
    QString printed(int job = 0) const { return printer->jobs.at(std::size_t(job)).doc->toPlainText(); }
    // QTextCursor::charFormat gives the format of the character before the cursor, so the cursor
    // is put one past the position. formatAt(0) therefore reads the first printed character, the
    // first letter of the header.
    QTextCharFormat formatAt(int position, int job = 0) const {
        QTextCursor c(printer->jobs.at(std::size_t(job)).doc.get());
        c.setPosition(position + 1);
        return c.charFormat();
    }
};

// Runs an external tool and waits up to 60 seconds. On timeout or a nonzero exit it returns a
// "<program failed: ...>" text with the tool's stderr instead of its output, so the checks that
// follow fail and show that text.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>")
            .arg(program, QString::fromLocal8Bit(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// Each test builds its own fixture, so settings, database and printer never carry over from one
// test to the next.
class PrintingTest : public QObject {
    Q_OBJECT
private slots:
    void printsTitleAndTextAsChosen_data();
    void printsTitleAndTextAsChosen();
    void headerFontAndMarginsFromSettings_data();
    void headerFontAndMarginsFromSettings();
    void numbersWrittenByHandWithACommaReadAsWritten();
    void settingsAreReadAnewForEveryCopy();
    void nothingWithoutSelectedSource();
    void unsavedEditsAreSavedFirst();
    void printsToPdfWithHeaderBodyAndMargins();
    void noPrinterWritesPdfIntoDocumentsFolder();
    void printerSetupSavesFirstAndCancelChangesNothing();
    void printerSetupHoldsForEveryPdf();
    void pageSetupWritesWhatPrintingReads();
    void pageSetupCancelWritesNothing();
};

// An expected text is the title, then four line breaks (a title line and three empty lines), then
// the body. The tests compare it after trimming.
void PrintingTest::printsTitleAndTextAsChosen_data() {
    QTest::addColumn<bool>("withHeader");
    QTest::addColumn<bool>("note");
    QTest::addColumn<bool>("selection");
    QTest::addColumn<QString>("expected");
    const QString body = QStringLiteral("First line with bold word\nSecond line");
    QTest::newRow("header, whole text") << true << false << false << "Alpha Source\n\n\n\n" + body;
    QTest::newRow("no header") << false << false << false << body;
    // Selection start 11 and length 9 in "First line with bold word": "First line " takes
    // positions 0 to 10, so the selection covers positions 11 to 19, "with bold".
    QTest::newRow("selection only") << true << false << true
                                    << QStringLiteral("Alpha Source\n\n\n\nwith bold");
    QTest::newRow("note has its own title")
        << true << true << false << QStringLiteral("First Note\n\n\n\nNote body");
    QTest::newRow("note without header") << false << true << false << QStringLiteral("Note body");
}

void PrintingTest::printsTitleAndTextAsChosen() {
    QFETCH(bool, withHeader);
    QFETCH(bool, note);
    QFETCH(bool, selection);
    QFETCH(QString, expected);
    PrintFixture p;
    // At start the source's text is in the editor; choosing the first note replaces it, which
    // clears EditingSite.
    QVERIFY(p.f.ws().EditingSite);
    if (note) {
        p.f.w().lstNotes->setListIndex(0);
        QVERIFY(!p.f.ws().EditingSite);
    }
    if (selection) {
        p.f.w().txtSiteDesc->setSelStart(11);
        p.f.w().txtSiteDesc->setSelLength(9);
    }
    // A known clipboard text, so the check further down shows that printing replaced it.
    QGuiApplication::clipboard()->setText(QStringLiteral("what was there before"));

    (withHeader ? mFilePrint_Click : mFilePrintNoHeader_Click)(*p.f.app);

    // Exactly one recorded job: one copy.
    QCOMPARE(p.printer->jobs.size(), std::size_t(1));
    QCOMPARE(p.printed().trimmed(), expected);
    const QString title = note ? QStringLiteral("First Note") : QStringLiteral("Alpha Source");
    QCOMPARE(p.printer->jobs[0].title, title);
    // With nothing in the settings the margins are 2.75, 2.75, 1.75 and 1.75 cm, in QMarginsF's
    // order of left, top, right, bottom.
    QCOMPARE(p.printer->jobs[0].margins, QMarginsF(2.75, 2.75, 1.75, 1.75));
    // Header or not, the clipboard holds the title and four line breaks.
    QCOMPARE(QGuiApplication::clipboard()->text(), title + QStringLiteral("\r\n\r\n\r\n\r\n"));
    // The default header font is Arial 10 pt, neither bold nor italic.
    if (withHeader) {
        const QTextCharFormat header = p.formatAt(0);
        QCOMPARE(header.fontFamilies().toStringList(), QStringList{QStringLiteral("Arial")});
        QCOMPARE(header.fontPointSize(), 10.0);
        QVERIFY(header.fontWeight() <= QFont::Normal);
        QVERIFY(!header.fontItalic());
    }
    // At "bold" the weight is bold. Two characters back is the "h" of "with" (one back is the
    // space), which is not bold. The 12 pt comes from \fs24 in kSourceText.
    if (!note) {
        // The text keeps its own formatting after the header.
        const int bold = int(p.printed().indexOf(QStringLiteral("bold")));
        QVERIFY(p.formatAt(bold).fontWeight() >= QFont::Bold);
        QVERIFY(p.formatAt(bold - 2).fontWeight() < QFont::Bold);
        QCOMPARE(p.formatAt(bold).fontPointSize(), 12.0);
    }
    // Printing shows no message box.
    QVERIFY(p.f.prompts.boxes().isEmpty());
}

// How the setting texts are read. Size: the leading number ("12abc" gives 12), rounded to a
// quarter point with ties to even (10.125 is 40.5 quarters, giving 40, so 10.0; 10.375 is 41.5,
// giving 42, so 10.5; 9.1 is 36.4, giving 36, so 9.0). Bold and italic: only "Yes" exactly.
// Margin: the leading number after spaces (" 1.5cm" gives 1.5, "2,5" gives 2, "x" gives 0).
void PrintingTest::headerFontAndMarginsFromSettings_data() {
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("bold");
    QTest::addColumn<QString>("italic");
    QTest::addColumn<QString>("marginLeft");
    QTest::addColumn<double>("points"); // 0: the header takes no size of its own
    QTest::addColumn<bool>("isBold");
    QTest::addColumn<bool>("isItalic");
    QTest::addColumn<double>("left");
    QTest::newRow("quarter points") << "10.5"
                                    << "Yes"
                                    << "No"
                                    << "3" << 10.5 << true << false << 3.0;
    QTest::newRow("trailing letters") << "12abc"
                                      << "yes"
                                      << "Yes"
                                      << "2,5" << 12.0 << false << true << 2.0;
    QTest::newRow("no number") << "abc"
                               << "YES"
                               << "yes"
                               << "x" << 0.0 << false << false << 0.0;
    QTest::newRow("half to even, down") << "10.125"
                                        << "No"
                                        << "No"
                                        << " 1.5cm" << 10.0 << false << false << 1.5;
    QTest::newRow("half to even, up") << "10.375"
                                      << "Yes"
                                      << "Yes"
                                      << "0" << 10.5 << true << true << 0.0;
    QTest::newRow("rounded to a quarter") << "9.1"
                                          << "No"
                                          << "No"
                                          << "2.75" << 9.0 << false << false << 2.75;
}

// Sets five header and left-margin keys per row, plus a bottom margin of 1 that is the same for
// every row.
void PrintingTest::headerFontAndMarginsFromSettings() {
    QFETCH(QString, size);
    QFETCH(QString, bold);
    QFETCH(QString, italic);
    QFETCH(QString, marginLeft);
    QFETCH(double, points);
    QFETCH(bool, isBold);
    QFETCH(bool, isItalic);
    QFETCH(double, left);
    PrintFixture p;
    p.setPrinting(QStringLiteral("HeaderFontName"), QStringLiteral("Times New Roman"));
    p.setPrinting(QStringLiteral("HeaderFontSize"), size);
    p.setPrinting(QStringLiteral("HeaderFontBold"), bold);
    p.setPrinting(QStringLiteral("HeaderFontItalic"), italic);
    p.setPrinting(QStringLiteral("MarginLeft"), marginLeft);
    p.setPrinting(QStringLiteral("MarginBottom"), QStringLiteral("1"));

    mFilePrint_Click(*p.f.app);

    QCOMPARE(p.printer->jobs.size(), std::size_t(1));
    const QTextCharFormat header = p.formatAt(0);
    QCOMPARE(header.fontFamilies().toStringList(), QStringList{QStringLiteral("Times New Roman")});
    // With no number in the size text, the header format carries no point size at all, rather than
    // a size of zero.
    if (points > 0)
        QCOMPARE(header.fontPointSize(), points);
    else
        QVERIFY(!header.hasProperty(QTextFormat::FontPointSize));
    QCOMPARE(header.fontWeight() >= QFont::Bold, isBold);
    QCOMPARE(header.fontItalic(), isItalic);
    // Only left and bottom come from the settings here; top and right keep their defaults of 2.75
    // and 1.75.
    QCOMPARE(p.printer->jobs[0].margins, QMarginsF(left, 2.75, 1.75, 1.0));
}

void PrintingTest::numbersWrittenByHandWithACommaReadAsWritten() {
    // Written in an editor, without quotes: the INI reader takes "2,5" for a
    // list of two texts, while the user wrote one number.
    MainFixture f;
    // The settings file is written by hand before start(), so the application reads these exact
    // bytes.
    f.createDatabase();
    f.addSource(QStringLiteral("0"), QStringLiteral("Alpha"), QString(), rtfOf(QStringLiteral("a")));
    {
        QFile ini(f.settingsFile());
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Main]\nScreenLeft=1440,5\n\n[Printing]\nMarginLeft=2,5\nMarginTop=3, 75\n"
                  "MarginRight=1,0,7\nHeaderFontSize=14,5\n");
    }
    // The reader gives back a comma value whole, "1440,5" as written, for a key outside [Printing]
    // as well.
    QCOMPARE(Settings(f.settingsFile()).GetSetting(QStringLiteral("Main"), QStringLiteral("ScreenLeft"), {}),
             QStringLiteral("1440,5"));
    f.start();
    auto recording = std::make_unique<RecordingPrinter>();
    RecordingPrinter* printer = recording.get();
    handoffOf(*f.app).setPrinter(std::move(recording));
    mFilePrint_Click(*f.app);
    QCOMPARE(printer->jobs.size(), std::size_t(1));
    // Each margin keeps only the number before the first comma: "2,5" gives 2, "3, 75" gives 3,
    // "1,0,7" gives 1. MarginBottom is not in the file, so it stays at 1.75.
    QCOMPARE(printer->jobs[0].margins, QMarginsF(2, 3, 1, 1.75));
    QTextCursor c(printer->jobs[0].doc.get());
    // Position 1 reads the first character of the header; its size "14,5" gives 14.
    c.setPosition(1);
    QCOMPARE(c.charFormat().fontPointSize(), 14.0);
}

void PrintingTest::settingsAreReadAnewForEveryCopy() {
    PrintFixture p;
    // Changes the settings after each recorded copy, so only the second copy can see the new
    // values.
    p.printer->afterPrint = [&] {
        p.setPrinting(QStringLiteral("HeaderFontName"), QStringLiteral("Courier New"));
        p.setPrinting(QStringLiteral("MarginTop"), QStringLiteral("4"));
    };
    // Two copies of one body and title, which gives two recorded jobs.
    vsPrintNow(*p.f.app, rtfOf(QStringLiteral("Body")), QStringLiteral("Title"), 2, true);

    QCOMPARE(p.printer->jobs.size(), std::size_t(2));
    for (int copy = 0; copy < 2; ++copy)
        QCOMPARE(p.printed(copy).trimmed(), QStringLiteral("Title\n\n\n\nBody"));
    // The first copy has the defaults (Arial, top 2.75); the second has Courier New and top 4. The
    // settings are read again for each copy, not once per call.
    QCOMPARE(p.formatAt(0, 0).fontFamilies().toStringList(), QStringList{QStringLiteral("Arial")});
    QCOMPARE(p.printer->jobs[0].margins.top(), 2.75);
    QCOMPARE(p.formatAt(0, 1).fontFamilies().toStringList(), QStringList{QStringLiteral("Courier New")});
    QCOMPARE(p.printer->jobs[1].margins.top(), 4.0);
}

void PrintingTest::nothingWithoutSelectedSource() {
    PrintFixture p;
    // Category 1 has no sources, so no row in the list is selected (ListIndex -1).
    optCategory_Click(*p.f.app, 1); // a category without sources
    QCOMPARE(p.f.w().URLList->ListIndex(), -1);
    // Text put straight into the editor without a selected source, to show it is not printed
    // either.
    p.f.w().txtSiteDesc->setText(QStringLiteral("text in the editor"));
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));

    mFilePrint_Click(*p.f.app);
    mFilePrintNoHeader_Click(*p.f.app);

    // Neither print command records a job or touches the clipboard when no source is selected.
    QVERIFY(p.printer->jobs.empty());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

void PrintingTest::unsavedEditsAreSavedFirst() {
    PrintFixture p;
    RichTextBox& editor = *p.f.w().txtSiteDesc;
    editor.setFocus();
    // QTRY_VERIFY waits until the focus event has been handled and the application marks the
    // editor as focused.
    QTRY_VERIFY(p.f.ws().EditorHasFocus);
    // Moves to the end so the typed text follows "Second line".
    editor.moveCursor(QTextCursor::End);
    QTest::keyClicks(&editor, QStringLiteral(" typed"));
    QVERIFY(p.f.ws().SiteChanged);

    // The edit is saved before printing. SiteChanged is cleared, the stored row ends with the
    // typed text, and so does the printed copy.
    mFilePrintNoHeader_Click(*p.f.app);

    QVERIFY(!p.f.ws().SiteChanged);
    QVERIFY(plainOf(p.f.stored(QStringLiteral("WebSites"), QStringLiteral("NodeKeyValue"), p.siteKey,
                               QStringLiteral("WebSiteInfo")))
                .endsWith(QStringLiteral("Second line typed")));
    QVERIFY(p.printed().trimmed().endsWith(QStringLiteral("Second line typed")));
}

void PrintingTest::printsToPdfWithHeaderBodyAndMargins() {
    PrintFixture p;
    const QString pdf = QDir(p.f.dir()).filePath(QStringLiteral("out.pdf"));
    // A real printing device writing to a PDF file in the test folder. The checks read it back
    // with the poppler tools pdftotext and pdffonts.
    handoffOf(*p.f.app).setPrinter(std::make_unique<PrinterDevice>(pdf));
    p.setPrinting(QStringLiteral("HeaderFontBold"), QStringLiteral("Yes"));

    mFilePrint_Click(*p.f.app);

    const QString text =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    const qsizetype header = text.indexOf(QStringLiteral("Alpha Source"));
    const qsizetype first = text.indexOf(QStringLiteral("First line with bold word"));
    const qsizetype second = text.indexOf(QStringLiteral("Second line"));
    QVERIFY2(header >= 0 && header < first && first < second, qPrintable(text));
    // Without the multiline option, $ matches only at the very end of the text, and \s* takes up
    // trailing line breaks and page feeds. So this checks that the text does not end in a lone
    // "1".
    QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("\\b1\\s*$"))), "no page number of Qt's own");

    // The header starts at the left and top margins (2.75 cm = 78 pt), not
    // further in: the document adds no margin of its own.
    const QString boxes =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    const QRegularExpressionMatch word =
        QRegularExpression(QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>Alpha</word>)re"))
            .match(boxes);
    QVERIFY2(word.hasMatch(), qPrintable(boxes.left(2000)));
    QVERIFY2(std::abs(word.captured(1).toDouble() - 78.0) < 3, qPrintable(word.captured(0)));
    QVERIFY2(std::abs(word.captured(2).toDouble() - 78.0) < 6, qPrintable(word.captured(0)));

    const QString fonts = run(QStringLiteral("pdffonts"), {pdf});
    // pdffonts lists the embedded font names, and "Bold" in one of them shows the HeaderFontBold
    // setting reached the PDF.
    QVERIFY2(fonts.contains(QStringLiteral("Bold")), qPrintable(fonts));
}

void PrintingTest::noPrinterWritesPdfIntoDocumentsFolder() {
    // The folder fallback is only taken when no printer exists, so the test is skipped where one
    // does.
    if (!QPrinterInfo::availablePrinters().isEmpty())
        QSKIP("this machine has a printer");
    MainFixture f;
    f.createDatabase();
    f.addSource(QStringLiteral("0"), QStringLiteral("News: a/b"), QStringLiteral("http://a.example"),
                rtfOf(QStringLiteral("Body")));
    const QString home = f.dir() + QStringLiteral("/home");
    QVERIFY(QDir().mkpath(home + QStringLiteral("/Documents")));
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // HOME and XDG_CONFIG_HOME are pointed into the test folder so the Documents location resolves
    // there, which the next check confirms.
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toLocal8Bit());
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QCOMPARE(documents, home + QStringLiteral("/Documents"));
    // A file already holding the first name the title maps to. ':' and '/' in "News: a/b" become
    // '_' in "News_ a_b".
    QFile existing(documents + QStringLiteral("/News_ a_b.pdf"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    f.start();

    // Two prints give "(2)" and then "(3)". The name taken is never overwritten, and each print
    // picks the next free number.
    mFilePrint_Click(*f.app);
    mFilePrint_Click(*f.app);

    // The environment is put back before the file checks, so a failing check there leaves HOME as
    // it was.
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
    QCOMPARE(readFile(existing.fileName()), QByteArray("keep"));
    for (const QString& name : {QStringLiteral("News_ a_b (2).pdf"), QStringLiteral("News_ a_b (3).pdf")}) {
        const QString text = run(QStringLiteral("pdftotext"), {documents + u'/' + name, QStringLiteral("-")});
        QVERIFY2(text.contains(QStringLiteral("News: a/b")) && text.contains(QStringLiteral("Body")),
                 qPrintable(name + text));
    }
    // The status label names the file of the last print.
    QCOMPARE(f.w().lblActualURL->text(), QStringLiteral("No printer is set up: printed to ") + documents +
                                             QStringLiteral("/News_ a_b (3).pdf"));
    QVERIFY(f.prompts.boxes().isEmpty());
}

void PrintingTest::printerSetupSavesFirstAndCancelChangesNothing() {
    MainFixture f;
    f.createDatabase();
    const QString key =
        f.addSource(QStringLiteral("0"), QStringLiteral("Alpha"), QString(), rtfOf(QStringLiteral("a")));
    f.start();
    RichTextBox& editor = *f.w().txtSiteDesc;
    editor.setFocus();
    QTRY_VERIFY(f.ws().EditorHasFocus);
    // The cursor starts at the beginning of the editor, so "b" goes before "a" and the stored text
    // becomes "ba".
    QTest::keyClicks(&editor, QStringLiteral("b"));
    QVERIFY(f.ws().SiteChanged);

    QString shown;
    // whenModal sets the handler for the next modal dialog, so it must come before the command
    // that opens it. This one records the dialog's name and cancels.
    whenModal([&](QWidget* dialog) {
        shown = dialog->objectName();
        qobject_cast<QDialog*>(dialog)->reject();
    });
    mFilePrinterSetup_Click(*f.app);

    QCOMPARE(shown, QStringLiteral("dlgPrinterSetup"));
    // The edit is saved even though the dialog is cancelled: saving happens before the dialog
    // opens.
    QVERIFY(!f.ws().SiteChanged);
    QCOMPARE(plainOf(f.stored(QStringLiteral("WebSites"), QStringLiteral("NodeKeyValue"), key,
                              QStringLiteral("WebSiteInfo"))),
             QStringLiteral("ba"));
    QVERIFY(f.prompts.boxes().isEmpty());
}

void PrintingTest::printerSetupHoldsForEveryPdf() {
    if (!QPrinterInfo::availablePrinters().isEmpty())
        QSKIP("this machine has a printer");
    MainFixture f;
    f.createDatabase();
    f.addSource(QStringLiteral("0"), QStringLiteral("Wide"), QString(), rtfOf(QStringLiteral("Body")));
    const QString home = f.dir() + QStringLiteral("/home");
    QVERIFY(QDir().mkpath(home + QStringLiteral("/Documents")));
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toLocal8Bit());
    f.start();

    // Landscape chosen in set-up, on the printer the dialog works on.
    whenModal([](QWidget* dialog) {
        auto* setup = qobject_cast<QPrintDialog*>(dialog);
        QPrinter* printer = setup->printer();
        setup->accept();
        printer->setPageOrientation(QPageLayout::Landscape);
    });
    mFilePrinterSetup_Click(*f.app);
    mFilePrint_Click(*f.app);
    mFilePrint_Click(*f.app);

    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
    for (const QString& name : {QStringLiteral("Wide.pdf"), QStringLiteral("Wide (2).pdf")}) {
        const QString info = run(QStringLiteral("pdfinfo"), {home + QStringLiteral("/Documents/") + name});
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral(R"(Page size:\s+([\d.]+) x ([\d.]+))")).match(info);
        QVERIFY2(size.hasMatch(), qPrintable(info));
        // pdfinfo reports "Page size: W x H". Width above height in both files means the setup
        // held for both prints, not just the first.
        QVERIFY2(size.captured(1).toDouble() > size.captured(2).toDouble(), qPrintable(name + info));
    }
}

namespace {
// The eight [Printing] keys: the four margins, then the header font's name, size, bold and italic.
// The expected lists below follow this order.
const QStringList kPrintingKeys{"MarginLeft",     "MarginTop",      "MarginRight",    "MarginBottom",
                                "HeaderFontName", "HeaderFontSize", "HeaderFontBold", "HeaderFontItalic"};

// Types into a spin box as the user does, over what it shows.
void typeInto(QWidget* dialog, const char* name, const QString& text) {
    auto* box = child<QDoubleSpinBox>(dialog, name);
    QVERIFY2(box, name);
    // Selects the whole text first, so the typed keys replace the shown value instead of adding to
    // it.
    box->selectAll();
    QTest::keyClicks(box, text);
}

// Uses a locale for as long as it lives.
struct UsingLocale {
    // Sets the default locale for the test. The destructor puts the system locale back, even when
    // a failed check ends the test early.
    explicit UsingLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~UsingLocale() { QLocale::setDefault(QLocale::system()); }
};
} // namespace

void PrintingTest::pageSetupWritesWhatPrintingReads() {
    // A German desktop writes a decimal comma; the file keeps decimal points.
    const UsingLocale german(QLocale(QLocale::German, QLocale::Germany));
    PrintFixture p;
    // A right margin already set, to show the dialog displays it ("1,50 cm") and writes it back
    // unchanged ("1.5").
    p.setPrinting(QStringLiteral("MarginRight"), QStringLiteral("1.5"));
    QStringList shown;
    QFont chosen;
    whenModal([&](QWidget* dialog) {
        // Reads what the dialog shows before anything is typed.
        for (const char* name : {"txtMarginLeft", "txtMarginRight"})
            shown << child<QDoubleSpinBox>(dialog, name)->text();
        shown << child<QLabel>(dialog, "lblHeaderFont")->text();
        typeInto(dialog, "txtMarginLeft", QStringLiteral("3,5"));
        typeInto(dialog, "txtMarginTop", QStringLiteral("1.25")); // a point is taken as well
        typeInto(dialog, "txtMarginBottom", QStringLiteral("0"));
        // Set before cmdHeaderFont is clicked, so it handles the font dialog that click opens,
        // inside the page-setup dialog.
        whenModal([&](QWidget* fonts) {
            auto* fontDialog = qobject_cast<QFontDialog*>(fonts);
            QVERIFY(fontDialog);
            QFont font(QStringLiteral("Liberation Serif"), 14);
            font.setBold(true);
            font.setItalic(true);
            fontDialog->setCurrentFont(font);
            // The family compared below is the one the dialog reports, which need not be the one
            // asked for.
            chosen = fontDialog->currentFont();
            fontDialog->accept();
        });
        click(dialog, "cmdHeaderFont");
        shown << child<QLabel>(dialog, "lblHeaderFont")->text();
        click(dialog, "cmdOK");
    });
    // Opened through the menu action, so the menu's connection to the page-setup command is tested
    // as well.
    p.f.w().menuEntry(QStringLiteral("mFilePageSetup"))->trigger();

    // In the German locale the margins show with a decimal comma and two decimals; the header
    // label reads "family, size pt", with ", bold" and ", italic" added when set.
    QCOMPARE(shown.mid(0, 3), (QStringList{QStringLiteral("2,75 cm"), QStringLiteral("1,50 cm"),
                                           QStringLiteral("Arial, 10 pt")}));
    QCOMPARE(shown.value(3), chosen.family() + QStringLiteral(", 14 pt, bold, italic"));
    QVERIFY(p.f.ws().DialogJustClosed);
    const Settings written(p.f.settingsFile());
    QStringList values;
    for (const QString& key : kPrintingKeys)
        values << written.GetSetting(QStringLiteral("Printing"), key, QStringLiteral("<absent>"));
    // The values are written with decimal points whatever the dialog showed, and bold and italic
    // are written as "Yes".
    QCOMPARE(values, (QStringList{"3.5", "1.25", "1.5", "0", chosen.family(), "14", "Yes", "Yes"}));

    mFilePrint_Click(*p.f.app);
    QCOMPARE(p.printer->jobs.size(), std::size_t(1));
    // Printing reads back exactly what the dialog wrote.
    QCOMPARE(p.printer->jobs[0].margins, QMarginsF(3.5, 1.25, 1.5, 0));
    const QTextCharFormat header = p.formatAt(0);
    QCOMPARE(header.fontFamilies().toStringList(), QStringList{chosen.family()});
    QCOMPARE(header.fontPointSize(), 14.0);
    QVERIFY(header.fontWeight() >= QFont::Bold);
    QVERIFY(header.fontItalic());
}

void PrintingTest::pageSetupCancelWritesNothing() {
    PrintFixture p;
    // Changes a margin and the header font, then cancels the page-setup dialog.
    whenModal([&](QWidget* dialog) {
        typeInto(dialog, "txtMarginLeft", QStringLiteral("4"));
        whenModal([](QWidget* fonts) {
            qobject_cast<QFontDialog*>(fonts)->setCurrentFont(QFont(QStringLiteral("Liberation Mono"), 20));
            qobject_cast<QDialog*>(fonts)->accept();
        });
        click(dialog, "cmdHeaderFont");
        click(dialog, "cmdCancel");
    });
    mFilePageSetup_Click(*p.f.app);

    // After cancel no [Printing] key exists; GetSetting falls back to "<absent>" for each of the
    // eight keys.
    for (const QString& key : kPrintingKeys)
        QCOMPARE(Settings(p.f.settingsFile())
                     .GetSetting(QStringLiteral("Printing"), key, QStringLiteral("<absent>")),
                 QStringLiteral("<absent>"));
    // Printing then uses the defaults: the 2.75/1.75 margins and Arial.
    mFilePrint_Click(*p.f.app);
    QCOMPARE(p.printer->jobs[0].margins, QMarginsF(2.75, 2.75, 1.75, 1.75));
    QCOMPARE(p.formatAt(0).fontFamilies().toStringList(), QStringList{QStringLiteral("Arial")});
}

// QTEST_MAIN builds the test's main(). The .moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(PrintingTest)
#include "tst_printing.moc"
