// Starting in the user's own data folder, where the research database lives
// when the program is started from the desktop.

#include "app/Application.h"
#include "common/AppInfo.h"
#include "common/Prompts.h"
#include "store/DbError.h"
#include "store/Schema.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

// Appends the folder name to the platform's generic writable data location, so every start from
// the desktop finds the same folder.
QString UserDataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Quellmark");
}

bool EnterDataFolder(Prompts& prompts) {
    const QString folder = UserDataFolder();
    // mkpath also succeeds when the folder already exists. The current folder must change so that
    // the bare database file name checked next resolves inside it.
    if (!QDir().mkpath(folder) || !QDir::setCurrent(folder)) {
        prompts.Information(QStringLiteral("The data folder %1 could not be made or opened.").arg(folder),
                            kAppTitle);
        return false;
    }
    // An existing database is kept untouched; only a missing one is created, by its full path.
    if (QFileInfo::exists(kDatabaseFileName))
        return true;
    try {
        CreateResearchDatabase(QDir(folder).filePath(kDatabaseFileName));
    } catch (const DbError& error) {
        prompts.Information(error.description() +
                                QStringLiteral(" ... The research database could not be made in ") + folder +
                                QStringLiteral("."),
                            kAppTitle);
        return false;
    }
    return true;
}
