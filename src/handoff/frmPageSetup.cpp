// The page set-up: margins and header font for printing, kept in the
// "Printing" section of the settings where printing reads them.

#include "handoff/frmPageSetup.h"

#include "window/App.h"
#include "window/Settings.h"
#include "window/frmMain.h"

#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Wide enough for any paper; a margin is never negative.
constexpr double kMaxMarginCm = 50;
// The size shown for a stored size that reads as no number.
constexpr double kFallbackPoints = 10;
} // namespace

MarginBox::MarginBox(QWidget* parent) : QDoubleSpinBox(parent) {
    setDecimals(2);
    setRange(0, kMaxMarginCm);
    setSingleStep(0.25);
    setSuffix(QStringLiteral(" cm"));
    setAccelerated(true);
    // The box gets its own copy of the locale with group separators dropped both when shown and
    // when typed. With no grouping, the only separator a margin's text can hold is the decimal
    // one, which withOwnDecimalPoint depends on. Margins top out at 50 cm, so grouping would never
    // appear anyway.
    QLocale ownLocale = locale();
    ownLocale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    setLocale(ownLocale);
}

QString MarginBox::withOwnDecimalPoint(QString text) const {
    // The one separator a margin can have is its decimal one, whichever of
    // the two the user typed.
    const QString point = locale().decimalPoint();
    // Each of '.' and ',' that is not the locale's point is turned into it. For example, where the
    // point is ',', "2.75" becomes "2,75"; where it is '.', "2,75" becomes "2.75".
    for (const QChar separator : {QLatin1Char('.'), QLatin1Char(',')}) {
        if (point != separator)
            text.replace(separator, point);
    }
    return text;
}

QValidator::State MarginBox::validate(QString& input, int& pos) const {
    // The input is rewritten in place before the base check. The field then shows the locale's
    // point while the user types.
    input = withOwnDecimalPoint(input);
    return QDoubleSpinBox::validate(input, pos);
}

double MarginBox::valueFromText(const QString& text) const {
    // The same rewrite is applied here, so the parsed value agrees with what validate accepted.
    return QDoubleSpinBox::valueFromText(withOwnDecimalPoint(text));
}

// m_page starts as a copy of the caller's settings. Only its header font fields are edited here,
// and page() lays the margins over it. Any field the dialog does not show passes back unchanged.
frmPageSetup::frmPageSetup(const PageSettings& page, QWidget* parent) : QDialog(parent), m_page(page) {
    setObjectName(QStringLiteral("frmPageSetup"));
    setWindowTitle(QStringLiteral("Page Setup"));

    // Each box is owned by the dialog. setValue clamps a stored margin into 0 to 50 cm, so an
    // out-of-range setting shows as the nearest limit.
    const auto margin = [this](const char* name, double cm) {
        auto* box = new MarginBox(this);
        box->setObjectName(QLatin1String(name));
        box->setValue(cm);
        return box;
    };
    txtMarginLeft = margin("txtMarginLeft", page.marginsCm.left());
    txtMarginTop = margin("txtMarginTop", page.marginsCm.top());
    txtMarginRight = margin("txtMarginRight", page.marginsCm.right());
    txtMarginBottom = margin("txtMarginBottom", page.marginsCm.bottom());
    auto* margins = new QGroupBox(QStringLiteral("Margins"), this);
    auto* marginForm = new QFormLayout(margins);
    marginForm->addRow(QStringLiteral("&Left:"), txtMarginLeft);
    marginForm->addRow(QStringLiteral("&Top:"), txtMarginTop);
    marginForm->addRow(QStringLiteral("&Right:"), txtMarginRight);
    marginForm->addRow(QStringLiteral("&Bottom:"), txtMarginBottom);

    auto* header = new QGroupBox(QStringLiteral("Header"), this);
    lblHeaderFont = new QLabel(header);
    lblHeaderFont->setObjectName(QStringLiteral("lblHeaderFont"));
    // Plain text, so a font family name is never read as markup.
    lblHeaderFont->setTextFormat(Qt::PlainText);
    cmdHeaderFont = new QPushButton(QStringLiteral("&Font..."), header);
    cmdHeaderFont->setObjectName(QStringLiteral("cmdHeaderFont"));
    // This keeps the Font button from becoming the default button when it has focus, so Enter goes
    // to OK.
    cmdHeaderFont->setAutoDefault(false);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->addWidget(lblHeaderFont, 1);
    headerRow->addWidget(cmdHeaderFont);

    auto* buttons = new QDialogButtonBox(this);
    cmdOK = buttons->addButton(QDialogButtonBox::Ok);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = buttons->addButton(QDialogButtonBox::Cancel);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(margins);
    layout->addWidget(header);
    layout->addWidget(buttons);

    connect(cmdHeaderFont, &QPushButton::clicked, this, &frmPageSetup::chooseHeaderFont);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    showHeaderFont();
}

// The margins are read live from the boxes. The result is therefore valid only while the dialog
// exists.
PageSettings frmPageSetup::page() const {
    PageSettings page = m_page;
    page.marginsCm = QMarginsF(txtMarginLeft->value(), txtMarginTop->value(), txtMarginRight->value(),
                               txtMarginBottom->value());
    return page;
}

void frmPageSetup::chooseHeaderFont() {
    QFont current(m_page.headerFontName);
    // A stored size of zero or less means the header has no size of its own. The font dialog then
    // starts at 10 pt instead.
    current.setPointSizeF(m_page.headerFontSize > 0 ? m_page.headerFontSize : kFallbackPoints);
    current.setBold(m_page.headerBold);
    current.setItalic(m_page.headerItalic);
    QFontDialog dialog(current, this);
    dialog.setObjectName(QStringLiteral("dlgHeaderFont"));
    dialog.setWindowTitle(QStringLiteral("Header Font"));
    // On Cancel, m_page and the label stay as they were.
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QFont chosen = dialog.selectedFont();
    m_page.headerFontName = chosen.family();
    // A font sized in pixels reports -1 points, and in that case the earlier size is kept.
    if (chosen.pointSizeF() > 0)
        m_page.headerFontSize = chosen.pointSizeF();
    m_page.headerBold = chosen.bold();
    m_page.headerItalic = chosen.italic();
    showHeaderFont();
}

void frmPageSetup::showHeaderFont() {
    // For example, "Serif, 10.5 pt, bold". A locale with a decimal comma shows "10,5 pt" instead,
    // and a size of zero or less reads "the text's size".
    QString text =
        m_page.headerFontName + QStringLiteral(", ") +
        (m_page.headerFontSize > 0 ? locale().toString(m_page.headerFontSize) + QStringLiteral(" pt")
                                   : QStringLiteral("the text's size"));
    if (m_page.headerBold)
        text += QStringLiteral(", bold");
    if (m_page.headerItalic)
        text += QStringLiteral(", italic");
    lblHeaderFont->setText(text);
}

void mFilePageSetup_Click(App& app) {
    // Read as printing reads them, also when another program changed the file.
    app.settings.sync();
    frmPageSetup dialog(ReadPageSettings(app.settings), app.main);
    if (dialog.exec() == QDialog::Accepted)
        WritePageSettings(app.settings, dialog.page());
    // This flag is set after OK and Cancel alike.
    app.ws.DialogJustClosed = true;
}
