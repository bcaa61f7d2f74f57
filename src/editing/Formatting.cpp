// The formatting commands of the editor: toggles, the font and colour
// windows, size steps and the date stamp.

#include "editing/Editing.h"
#include "editing/FontDialog.h"
#include "editor/RichTextBox.h"
#include "window/App.h"
#include "window/frmMain.h"

#include <QDateTime>
#include <QLocale>

namespace {

RichTextBox& editor(App& app) {
    return *app.main->txtSiteDesc;
}

const QString kArial = QStringLiteral("Arial");

// Only a selection that has the attribute throughout loses it; a mixed one gains it.
void toggle(App& app, std::optional<bool> (RichTextBox::*get)() const, void (RichTextBox::*set)(bool)) {
    RichTextBox& box = editor(app);
    (box.*set)(!((box.*get)() == true));
    MarkChanged(app);
}

void stepFontSize(App& app, double points) {
    RichTextBox& box = editor(app);
    // A selection of mixed sizes has no size to step from; the editor refuses
    // a size it cannot show, so either way the text stays as it was.
    if (const std::optional<double> size = box.SelFontSize())
        box.setSelFontSize(*size + points);
}

} // namespace

void ToggleBold(App& app) {
    toggle(app, &RichTextBox::SelBold, &RichTextBox::setSelBold);
}

void ToggleItalic(App& app) {
    toggle(app, &RichTextBox::SelItalic, &RichTextBox::setSelItalic);
}

void ToggleUnderline(App& app) {
    toggle(app, &RichTextBox::SelUnderline, &RichTextBox::setSelUnderline);
}

void ChooseFont(App& app) {
    SetFont(app);
    editor(app).setFocus();
    MarkChanged(app);
}

bool SetFont(App& app) {
    RichTextBox& box = editor(app);
    CommonDialog& dialog = CommonDialog::of(app.main);
    dialog.DialogTitle = QStringLiteral("Set All Desired Font Properties.");

    // Each preset the selection has no single value for leaves the window's
    // property as it was last time and sets a fallback instead: the face
    // "Arial" for the face and the weight, black for the rest.
    if (const std::optional<QString> name = box.SelFontName())
        dialog.FontName = name->isEmpty() ? kArial : *name;
    else
        dialog.FontName = kArial;
    if (const std::optional<bool> bold = box.SelBold())
        dialog.FontBold = *bold;
    else
        dialog.FontName = kArial;
    if (const std::optional<int> color = box.SelColor())
        dialog.Color = *color;
    else
        dialog.Color = 0;
    if (const std::optional<double> size = box.SelFontSize())
        dialog.FontSize = *size > 0 ? *size : 10;
    else
        dialog.Color = 0;
    for (auto [value, property] : {std::pair{box.SelItalic(), &dialog.FontItalic},
                                   std::pair{box.SelStrikeThru(), &dialog.FontStrikethru},
                                   std::pair{box.SelUnderline(), &dialog.FontUnderline}}) {
        if (value)
            *property = *value;
        else
            dialog.Color = 0;
    }

    if (!dialog.ShowFont())
        return false;
    box.setSelBold(dialog.FontBold);
    box.setSelColor(dialog.Color);
    box.setSelFontName(dialog.FontName);
    box.setSelFontSize(dialog.FontSize);
    box.setSelItalic(dialog.FontItalic);
    box.setSelStrikeThru(dialog.FontStrikethru);
    box.setSelUnderline(dialog.FontUnderline);
    return true;
}

void ChooseColor(App& app) {
    CommonDialog& dialog = CommonDialog::of(app.main);
    if (dialog.ShowColor())
        editor(app).setSelColor(dialog.Color);
}

void DecreaseFontSize(App& app) {
    stepFontSize(app, -1);
}

void IncreaseFontSize(App& app) {
    stepFontSize(app, 1);
}

QString DateTimeStampText(const QDate& date, const QTime& time, const QLocale& locale) {
    // Hours on the 12-hour clock with two digits, and the locale's AM or PM.
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    const QString clock = QStringLiteral("%1:%2 ")
                              .arg(hour, 2, 10, QLatin1Char('0'))
                              .arg(time.minute(), 2, 10, QLatin1Char('0'));
    return locale.toString(date, QLocale::LongFormat) + QStringLiteral(" @ ") + clock +
           (time.hour() < 12 ? locale.amText() : locale.pmText()) + QLatin1Char(' ');
}

void InsertDateTimeStamp(App& app) {
    InsertDateTimeStamp(app, QLocale::system(), [] { return QDateTime::currentDateTime(); });
}

void InsertDateTimeStamp(App& app, const QLocale& locale, const std::function<QDateTime()>& now) {
    RichTextBox& box = editor(app);
    box.setSelBold(true);
    box.setSelColor(0);
    const QDate date = now().date();
    const QTime time = now().time();
    box.setSelText(DateTimeStampText(date, time, locale));
    // What the user types next is in the normal weight, still black.
    box.setSelBold(false);
    MarkChanged(app);
}
