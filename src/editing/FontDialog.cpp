#include "editing/FontDialog.h"

#include "editor/RichTextBox.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

FontDialog::FontDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dlgFont"));

    // Qt's font chooser, embedded as a plain widget: our own buttons close the
    // window, and only faces that scale to every size are offered.
    m_fonts = new QFontDialog(this);
    m_fonts->setObjectName(QStringLiteral("fontChooser"));
    m_fonts->setWindowFlags(Qt::Widget);
    m_fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog |
                        QFontDialog::ScalableFonts);
    m_fonts->setSizeGripEnabled(false);

    auto* colorLabel = new QLabel(QStringLiteral("&Colour:"), this);
    m_colorButton = new QPushButton(this);
    m_colorButton->setObjectName(QStringLiteral("cmdColor"));
    m_colorButton->setAutoDefault(false);
    colorLabel->setBuddy(m_colorButton);
    connect(m_colorButton, &QPushButton::clicked, this, &FontDialog::chooseColor);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(colorLabel);
    colorRow->addWidget(m_colorButton);
    colorRow->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_fonts);
    layout->addLayout(colorRow);
    layout->addWidget(buttons);
    m_fonts->show();
    // The chooser is a dialog of its own and closes itself on Enter in its
    // lists or on Escape; those keys close this window instead, as in every
    // other dialog, and the chooser stays in place.
    connect(m_fonts, &QDialog::finished, this, [this](int result) {
        m_fonts->show();
        done(result == QDialog::Accepted ? QDialog::Accepted : QDialog::Rejected);
    });
    m_fonts->installEventFilter(this);
    // The window opens in the face box, the chooser's first list.
    if (auto* faces = m_fonts->findChild<QListView*>())
        faces->setFocus();
    setColor(0);
}

bool FontDialog::eventFilter(QObject* watched, QEvent* event) {
    // Enter that reaches the chooser itself (from its face, style or size
    // boxes) is OK of this window; the chooser has no buttons to take it.
    if (watched == m_fonts && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = key->modifiers() == Qt::NoModifier ||
                           (key->modifiers() == Qt::KeypadModifier && key->key() == Qt::Key_Enter);
        if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FontDialog::setColor(int rgb) {
    m_color = rgb;
    QPixmap swatch(32, 14);
    swatch.fill(RichTextBox::colorOf(rgb));
    m_colorButton->setIcon(swatch);
    m_colorButton->setIconSize(swatch.size());
    m_colorButton->setText(RichTextBox::colorOf(rgb).name());
}

void FontDialog::chooseColor() {
    const QColor chosen = QColorDialog::getColor(RichTextBox::colorOf(m_color), this,
                                                 QStringLiteral("Colour"), QColorDialog::DontUseNativeDialog);
    if (chosen.isValid())
        setColor(RichTextBox::rgbOf(chosen));
}

CommonDialog::CommonDialog(QWidget* owner) : QObject(owner), m_owner(owner) {
    setObjectName(QStringLiteral("CommonDialog1"));
}

CommonDialog& CommonDialog::of(QWidget* owner) {
    if (auto* existing = owner->findChild<CommonDialog*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new CommonDialog(owner); // owned by `owner`
}

bool CommonDialog::ShowFont() {
    FontDialog dialog(m_owner);
    dialog.setWindowTitle(DialogTitle.isEmpty() ? QStringLiteral("Font") : DialogTitle);
    // A face this system lacks opens as the installed face that stands in
    // for it (Liberation Sans for Arial, say) rather than the list's first one.
    const QString face = QFontDatabase::hasFamily(FontName) ? FontName : QFontInfo(QFont(FontName)).family();
    QFont preset(face);
    if (FontSize > 0)
        preset.setPointSizeF(FontSize);
    preset.setBold(FontBold);
    preset.setItalic(FontItalic);
    preset.setStrikeOut(FontStrikethru);
    preset.setUnderline(FontUnderline);
    dialog.fontChooser()->setCurrentFont(preset);
    dialog.setColor(Color);
    // Unless the user picks another face or size, the text keeps the name
    // and the size it had: the window knows whole sizes only.
    const QFont shown = dialog.fontChooser()->currentFont();
    if (dialog.exec() != QDialog::Accepted)
        return false;

    const QFont chosen = dialog.fontChooser()->currentFont();
    if (chosen.family() != shown.family() || FontName.isEmpty())
        FontName = chosen.family();
    if (chosen.pointSizeF() > 0 && (chosen.pointSizeF() != shown.pointSizeF() || !(FontSize > 0)))
        FontSize = chosen.pointSizeF();
    FontBold = chosen.bold();
    FontItalic = chosen.italic();
    FontStrikethru = chosen.strikeOut();
    FontUnderline = chosen.underline();
    Color = dialog.color();
    return true;
}

bool CommonDialog::ShowColor() {
    QColorDialog dialog(RichTextBox::colorOf(Color), m_owner);
    dialog.setObjectName(QStringLiteral("dlgColor"));
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Color = RichTextBox::rgbOf(dialog.selectedColor());
    return true;
}
