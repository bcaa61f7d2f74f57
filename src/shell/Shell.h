#pragma once

// The application shell: start-up, activation and shutdown of the main window,
// the status line, the layout, and the command dispatcher. Each procedure takes
// the App it works on.

#include "shell/Commands.h"

#include <QString>

#include <functional>
#include <memory>

class App;
class frmMain;

void frmMain_Load(App& app);
void frmMain_Activate(App& app);
// False: the user chose to keep the window open because an edit could not be saved.
bool frmMain_Unload(App& app);
void ShowStatus(App& app, const QString& text);
// The arrangement of the window's controls on a size change or activation.
void LayoutMain(App& app);

// Runs an event's work; a failure of the database engine that reaches it is
// shown with the engine's description instead of ending the program.
void runGuarded(App& app, const std::function<void()>& work);

// The command dispatcher behind every toolbar image and most menu entries:
// the save step, then the command's action.
void DispatchCommand(App& app, Command command);
// A menu entry that runs its handler directly, by the entry's object name.
void RunMenuEntry(App& app, const QString& entry);

// Builds the main window, runs its load handling and shows it, unless start-up
// ended the program (app.endProgram). `beforeLoad` sees the window first.
std::unique_ptr<frmMain> startMainWindow(App& app, const std::function<void(frmMain&)>& beforeLoad = {});

// The program's entry: splash, main window, event loop. Returns the exit status.
int Main(App& app);
