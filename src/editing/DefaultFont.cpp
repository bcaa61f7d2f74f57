// The user's default font properties: kept in the settings store, chosen in
// the font window, given to the editor's selection or insertion point.

#include "editing/Editing.h"
#include "editing/FontDialog.h"
#include "editor/RichTextBox.h"
#include "window/App.h"
#include "window/Settings.h"
#include "window/Window.h"
#include "window/frmMain.h"

#include <optional>

namespace {

const QString kMain = QStringLiteral("Main");
const QString kTrue = QStringLiteral("True");
const QString kFalse = QStringLiteral("False");

struct Keys {
    QString name = QStringLiteral("FontName");
    QString size = QStringLiteral("FontSize");
    QString bold = QStringLiteral("FontBold");
    QString italic = QStringLiteral("FontItalic");
    QString color = QStringLiteral("FontColor");
    QString strikeThru = QStringLiteral("FontStrikeThru");
    QString underline = QStringLiteral("FontUnderline");
};
const Keys kKey;

QString stored(App& app, const QString& key, const QString& missing) {
    return app.settings.GetSetting(kMain, key, missing);
}

// The written form: the exact word True sets an attribute; anything else clears it.
bool storedFlag(App& app, const QString& key) {
    return stored(app, key, kFalse) == kTrue;
}

// A colour as the leading number of its text; a number that is no colour at all
// (negative, too large) is none.
std::optional<int> storedColor(App& app) {
    const double value = leadingNumber(stored(app, kKey.color, QStringLiteral("0")));
    if (!(value >= 0 && value <= 0xffffff))
        return std::nullopt;
    return int(value);
}

// A truth value as the font window takes it: True or False in any case, or a
// number (anything but 0 is true).
std::optional<bool> truthOf(const QString& text) {
    const QString word = text.trimmed();
    if (word.compare(kTrue, Qt::CaseInsensitive) == 0)
        return true;
    if (word.compare(kFalse, Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double number = word.toDouble(&ok);
    if (ok)
        return number != 0;
    return std::nullopt;
}

QString flagText(bool on) {
    return on ? kTrue : kFalse;
}

} // namespace

void ApplyDefaultFont(App& app) {
    RichTextBox& box = *app.main->txtSiteDesc;
    // A face this system lacks is still the face the text asks for (another
    // system may have it); an empty face name, a size the editor cannot show
    // (0 from a text that is no number) and a colour out of range are left out.
    const QString name = stored(app, kKey.name, QStringLiteral("Arial"));
    if (!name.trimmed().isEmpty())
        box.setSelFontName(name);
    box.setSelFontSize(leadingNumber(stored(app, kKey.size, QStringLiteral("10"))));
    box.setSelBold(storedFlag(app, kKey.bold));
    box.setSelItalic(storedFlag(app, kKey.italic));
    if (const std::optional<int> color = storedColor(app))
        box.setSelColor(*color);
    box.setSelStrikeThru(storedFlag(app, kKey.strikeThru));
    box.setSelUnderline(storedFlag(app, kKey.underline));
}

void SetDefaultFont(App& app) {
    CommonDialog& dialog = CommonDialog::of(app.main);
    // Every property comes from the store, whatever the window showed last;
    // a stored value that does not convert opens as the value of an empty
    // store, so that choosing again mends it.
    dialog.FontName = stored(app, kKey.name, QStringLiteral("Arial"));
    bool sizeOk = false;
    const QString storedSize = stored(app, kKey.size, QStringLiteral("10"));
    const double size = storedSize.trimmed().toDouble(&sizeOk);
    const bool sizeUnreadable = !(sizeOk && size > 0);
    dialog.FontSize = sizeUnreadable ? 10 : size;
    // The user learns why the window offers another size than the one stored.
    if (sizeUnreadable)
        ShowStatus(app, QStringLiteral("The stored default font size \"%1\" could not be read: "
                                       "the font window offers 10 in its place.")
                            .arg(storedSize));
    dialog.FontBold = truthOf(stored(app, kKey.bold, kFalse)).value_or(false);
    dialog.Color = storedColor(app).value_or(0);
    dialog.FontItalic = truthOf(stored(app, kKey.italic, kFalse)).value_or(false);
    dialog.FontStrikethru = truthOf(stored(app, kKey.strikeThru, kFalse)).value_or(false);
    dialog.FontUnderline = truthOf(stored(app, kKey.underline, kFalse)).value_or(false);
    if (!dialog.ShowFont())
        return;

    Settings& settings = app.settings;
    settings.SaveSetting(kMain, kKey.name, dialog.FontName);
    settings.SaveSetting(kMain, kKey.size, QString::number(dialog.FontSize));
    settings.SaveSetting(kMain, kKey.bold, flagText(dialog.FontBold));
    settings.SaveSetting(kMain, kKey.italic, flagText(dialog.FontItalic));
    settings.SaveSetting(kMain, kKey.color, QStringLiteral("%1").arg(dialog.Color, 8, 10, QLatin1Char('0')));
    settings.SaveSetting(kMain, kKey.strikeThru, flagText(dialog.FontStrikethru));
    settings.SaveSetting(kMain, kKey.underline, flagText(dialog.FontUnderline));
    settings.sync();
    ApplyDefaultFont(app);
    if (sizeUnreadable)
        ShowStatus(app, QStringLiteral("The unreadable default font size \"%1\" has been replaced by %2.")
                            .arg(storedSize, QString::number(dialog.FontSize)));
}

void mEditorSetDefaultFont_Click(App& app) {
    SavePendingEdits(app);
    SetDefaultFont(app);
}
