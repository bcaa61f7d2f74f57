// What the main window shows of the working state: the status line, the
// commands a selection enables and the categories' names.

#include "window/Window.h"

#include "window/App.h"
#include "window/frmMain.h"

#include <QLineEdit>
#include <QRadioButton>

// A non-empty text is shown bold and red; the empty text sets the line back to plain black, so
// clearing the status also clears its emphasis.
void ShowStatus(App& app, const QString& text) {
    QLineEdit* line = app.main->lblActualURL;
    QFont font = line->font();
    QPalette palette = line->palette();
    font.setBold(!text.isEmpty());
    palette.setColor(QPalette::Text, text.isEmpty() ? QColor(Qt::black) : QColor(Qt::red));
    line->setFont(font);
    line->setPalette(palette);
    line->setText(text);
    // repaint paints at once rather than at the next pass of the event loop, so the text is seen
    // even while a long task keeps the loop busy.
    line->repaint();
}

void SetSelectionCommands(App& app, bool noteSelected) {
    frmMain& w = *app.main;
    for (Command command : kNoteCommands)
        w.setImageEnabled(command, noteSelected);
    for (Command command : kSourceCommands)
        w.setImageEnabled(command, !noteSelected);
    for (const char* entry : {"mNotesEdit", "mNotesCut", "mNotesCopy", "mNotesDelete", "mNotesProperties"})
        w.setMenuEntryEnabled(QString::fromLatin1(entry), noteSelected);
    // Adding a source stays possible whatever is selected.
    w.setMenuEntryEnabled(QStringLiteral("mWebSitesNew"), true);
    for (const char* entry : {"mWebSitesEdit", "mWebSiteCut", "mWebSitesCopy", "mWebSitesPaste",
                              "mWebSitesDelete", "mWebSitesProperties"})
        w.setMenuEntryEnabled(QString::fromLatin1(entry), !noteSelected);
}

// The text must convert whole to an integer within the button array: "3" gives the fourth button's
// caption, while "9", "-1", "x" or "" give the empty text.
QString CategoryCaption(App& app, const QString& category) {
    bool ok = false;
    const int index = category.toInt(&ok);
    if (!ok || index < 0 || index >= int(app.main->optCategory.size()))
        return QString();
    return app.main->optCategory[size_t(index)]->text();
}
