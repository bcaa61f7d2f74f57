// The report on how large the text in the editor is.

#include "common/Prompts.h"
#include "editing/Editing.h"
#include "editor/RichTextBox.h"
#include "window/App.h"
#include "window/frmMain.h"

#include <QLocale>

namespace {

// Digits in groups of three with the system's group separator; nothing for 0.
QString grouped(qsizetype count) {
    if (count == 0)
        return QString();
    const QString digits = QString::number(count);
    const QString separator = QLocale::system().groupSeparator();
    QString text;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += separator;
        text += digits[i];
    }
    return text;
}

} // namespace

void ShowInformationProperties(App& app) {
    SavePendingEdits(app);
    const RichTextBox& box = *app.main->txtSiteDesc;
    qsizetype visible = 0;
    qsizetype total = 0;
    if (box.SelLength() > 0) {
        visible = box.SelText().size() - box.PieceBreaks(true);
        total = box.SelRTF().size();
    } else {
        visible = box.Text().size() - box.PieceBreaks(false);
        // An empty editor has no text to tell about, only the frame every
        // stored text has: neither count shows a number.
        total = visible > 0 ? box.TextRTF().size() : 0;
    }
    const int pictures = box.OLEObjectsCount(); // always of the whole text
    const QString cr = QStringLiteral("\r");
    const QString text = QStringLiteral("The research information contains:") + cr + cr + grouped(visible) +
                         QStringLiteral(" Actual Text Characters, and ...") + cr + cr + grouped(total) +
                         QStringLiteral(" Total Characters (includes hidden formatting characters).") +
                         app.ws.BlankLine + QStringLiteral("NOTE: We also found ") +
                         QString::number(pictures) + QStringLiteral(" image(s).");
    app.prompts.Information(text, app.ws.AppTitle);
}
