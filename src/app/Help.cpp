// The Help menu: the user guide and the questions and answers, opened with the
// desktop's viewer for HTML, and the about box.

#include "app/Application.h"
#include "app/frmAbout.h"
#include "window/App.h"
#include "window/frmMain.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {
QString helpDocument(const App& app, const QString& name) {
    return QDir(app.programFolder).filePath(QStringLiteral("help/") + name);
}
} // namespace

void mHelpContents_Click(App& app) {
    // Whatever goes wrong, the desktop says so itself, if at all.
    QDesktopServices::openUrl(QUrl::fromLocalFile(helpDocument(app, QStringLiteral("index.html"))));
}

void mHelpFAQ_Click(App& app) {
    const QString faq = helpDocument(app, QStringLiteral("faq.html"));
    if (!QFileInfo(faq).isFile())
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(faq));
}

void mHelpAbout_Click(App& app) {
    frmAbout about(app, app.main);
    about.exec();
    app.ws.DialogJustClosed = true;
}
