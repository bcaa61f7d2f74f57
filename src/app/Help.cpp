// The Help menu: the user guide and the questions and answers, opened with the
// desktop's viewer for HTML, and the about box.

#include "shell/App.h"
#include "shell/Shell.h"
#include "shell/frmAbout.h"
#include "shell/frmMain.h"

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

QString ProgramDataFolder() {
    // Installed, the documents sit under share/quellmark beside bin/; in the
    // build tree they are copied beside the executable.
    const QString executableFolder = QCoreApplication::applicationDirPath();
    const QString installed = QDir::cleanPath(executableFolder + QStringLiteral("/../share/quellmark"));
    return QFileInfo(installed + QStringLiteral("/help")).isDir() ? installed : executableFolder;
}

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
