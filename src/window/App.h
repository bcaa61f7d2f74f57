#pragma once

#include "store/CatalogLock.h"
#include "store/ResearchDatabase.h"
#include "window/LayoutBase.h"
#include "window/WorkingState.h"

#include <QWidget>

#include <memory>

class frmMain;
class Prompts;
class Settings;

// Everything a command works on: the working state, the research database, the
// settings store, the message boxes and the main window. Every procedure takes
// an App&.
class App {
public:
    // The search's derivation of a stored text, which the database runs on every write of one.
    App(Prompts& prompts, Settings& settings, SearchIndex::Deriver deriveSearchText);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    WorkingState ws;
    HeldSource heldSource;
    HeldNote heldNote;

    Prompts& prompts;
    Settings& settings;
    ResearchDatabase db;
    LayoutBase layout;
    // The folder of the program's own documents (help); tests point it elsewhere.
    QString programFolder;

    // The splash window, open until the main window is first activated.
    std::unique_ptr<QWidget> intro;
    // Set while the main window exists.
    frmMain* main = nullptr;
    // The lock on the catalog, held from start-up to the end of the program; none when another
    // program holds it (the catalog is open read-only then) or its folder takes no lock.
    std::unique_ptr<CatalogLock> catalogLock;
    // What derives the search's tables in the background, made by the application once the
    // catalog is open; gone before the database.
    std::unique_ptr<QObject> searchTables;
    // The backups made while the program runs, made by the application once the catalog is open.
    std::unique_ptr<QObject> dailyBackups;
    // Set when start-up found no database file: the program ends at once.
    bool endProgram = false;
};
