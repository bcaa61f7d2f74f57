#pragma once

#include <QDialog>
#include <QObject>
#include <QString>

class QFontDialog;
class QPushButton;

// The font window: every installed scalable face with its styles and sizes,
// underline and strikethrough, plus a text colour, so that all seven
// properties of the editor's text are chosen at once.
class FontDialog : public QDialog {
    Q_OBJECT
public:
    explicit FontDialog(QWidget* parent = nullptr);

    // Windows RGB value (red in the low byte).
    int color() const { return m_color; }
    void setColor(int rgb);

    QFontDialog* fontChooser() const { return m_fonts; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseColor();

    QFontDialog* m_fonts = nullptr;
    QPushButton* m_colorButton = nullptr;
    int m_color = 0;
};

// The main window's one font and colour dialog. Its properties are what the
// dialogs show when they open and, after OK, what the user chose; they keep
// their values from one use to the next, so a caller sets only the ones it
// means to preset.
class CommonDialog : public QObject {
    Q_OBJECT
public:
    // The dialogs open over `owner`, which also owns this object.
    explicit CommonDialog(QWidget* owner);
    // The owner's dialog, made on first use.
    static CommonDialog& of(QWidget* owner);

    QString DialogTitle;
    QString FontName = QStringLiteral("Arial");
    double FontSize = 10; // points
    bool FontBold = false;
    bool FontItalic = false;
    bool FontStrikethru = false;
    bool FontUnderline = false;
    int Color = 0; // Windows RGB value

    // Shows the font window preset with the properties; OK takes the user's
    // choice into them. False: the user cancelled and nothing changed.
    bool ShowFont();
    // Shows the colour window preset with Color; OK takes the choice into it.
    bool ShowColor();

private:
    QWidget* m_owner;
};
