/*
 * Entry point: sets up the process before Qt starts, gives Qt the names it uses for settings and
 * the desktop, reads the command line and hands Main an App made from the message-box prompts, the
 * settings store and the search-text function. Main's status becomes the exit status. With
 * --data-folder the program first moves into the user's data folder, and ends with 1 if that
 * fails, before any window is shown.
 */
#include "app/Application.h"
#include "search/Search.h"
#include "window/App.h"
#include "window/MessageBoxPrompts.h"
#include "window/Settings.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char* argv[]) {
    GiveBackLargeBlocksAtOnce();
    BlockEndSignals();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quellmark"));
    QApplication::setOrganizationName(QStringLiteral("Quellmark"));
    QApplication::setApplicationVersion(QStringLiteral(QUELLMARK_VERSION));
    // Lets the desktop match the window with the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quellmark.quellmark"));

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Quellmark, your internet research assistant. Without "
                                                     "options it opens WebSites.mdb in the current folder."));
    options.addHelpOption();
    options.addVersionOption();
    const QCommandLineOption dataFolder(
        QStringLiteral("data-folder"),
        QStringLiteral("Start in the user's data folder (%1), making it and the research database there "
                       "when missing.")
            .arg(UserDataFolder()));
    options.addOption(dataFolder);
    // process() prints and exits for --help and --version, and on an unknown option reports it and
    // exits.
    options.process(application);

    MessageBoxPrompts prompts;
    // The prompts exist before this call so that EnterDataFolder can talk to the user.
    if (options.isSet(dataFolder) && !EnterDataFolder(prompts))
        return 1;
    Settings settings;
    App app(prompts, settings, DeriveSearchText);
    return Main(app);
}
