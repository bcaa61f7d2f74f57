#pragma once

// The main window's own procedures: the status line, the selection's commands,
// the layout and the window's place on the screen. They know the window's
// controls and nothing of the features; every feature may call them. Each
// takes the App it works on.

#include <QString>

#include <functional>

class App;

void ShowStatus(App& app, const QString& text);

// Enables the note commands and disables the source commands, or the reverse.
void SetSelectionCommands(App& app, bool noteSelected);
// The name a category has now, by its digit ("0" to "8"); empty for another text.
QString CategoryCaption(App& app, const QString& category);

// The layout of the main window (window/Layout.cpp). The base is taken from the
// controls as created, before any stored size is applied.
void CaptureLayoutBase(App& app);
// The arrangement of the window's controls on a size change or activation.
void LayoutMain(App& app);
// The editor's lines wrap 500 twips before its right edge.
void SetEditorRightMargin(App& app);
// The editor takes the place of the two lists, or gives it back.
void cmdFullEditor_Click(App& app);

// Places the window as the settings say: each stored edge or size that is not
// exactly "0" is applied; a left edge of exactly "0" centres the window.
void applyStoredGeometry(App& app);
// Stores the window's edges and size in the settings, as at shutdown.
void StoreWindowGeometry(App& app);

// The folder of the program's own documents (help): share/quellmark when
// installed, the executable's folder in the build tree.
QString ProgramDataFolder();

// Runs an event's work; a failure of the database engine that reaches it is
// shown with the engine's description instead of ending the program.
void runGuarded(App& app, const std::function<void()>& work);
