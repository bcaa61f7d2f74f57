/*
 * Builds the App that every command works on. It binds the prompts and settings, opens the
 * research database with the prompts, and hands the database the search's deriver. It also finds
 * the program's documents folder and runs work so that a database error becomes a message box.
 */
#include "App.h"

#include "common/Prompts.h"
#include "window/Settings.h"
#include "window/Window.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

App::App(Prompts& prompts_, Settings& settings_, SearchIndex::Deriver deriveSearchText)
    : prompts(prompts_), settings(settings_), db(prompts_), programFolder(ProgramDataFolder()) {
    db.SetSearchDeriver(std::move(deriveSearchText));
}

App::~App() = default;

QString ProgramDataFolder() {
    // Installed, the documents sit under share/quellmark beside bin/; in the
    // build tree they are copied beside the executable.
    const QString executableFolder = QCoreApplication::applicationDirPath();
    const QString installed = QDir::cleanPath(executableFolder + QStringLiteral("/../share/quellmark"));
    // The installed layout is chosen only when its help folder exists; otherwise the executable's
    // folder is used, even when that has no help.
    return QFileInfo(installed + QStringLiteral("/help")).isDir() ? installed : executableFolder;
}

void runGuarded(App& app, const std::function<void()>& work) {
    // Only DbError is caught; any other exception passes on to the caller.
    try {
        work();
    } catch (const DbError& error) {
        app.prompts.Information(error.description(), app.ws.AppTitle);
    }
}
