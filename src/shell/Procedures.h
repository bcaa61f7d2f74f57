#pragma once

// The program's procedures, by subsystem. Each takes the App it works on.

#include <QString>

#include <functional>

class App;
class QWidget;

// Start-up, activation and shutdown of the main window; the status line.
void frmMain_Load(App& app);
void frmMain_Activate(App& app);
void frmMain_Unload(App& app);
void ShowStatus(App& app, const QString& text);
// The arrangement of the window's controls on a size change or activation.
void LayoutMain(App& app);

// Runs an event's work; a failure of the database engine that reaches it is
// shown with the engine's description instead of ending the program.
void runGuarded(App& app, const std::function<void()>& work);

// The command dispatcher behind every toolbar image and most menu entries.
void DispatchCommand(App& app, int index);
// A menu entry that runs its handler directly, by the entry's object name.
void RunMenuEntry(App& app, const QString& entry);

// Categories and the source list.
void optCategory_Click(App& app, int index);
void LoadSourceList(App& app, const QString& category);
void EditCategory(App& app);

// Source selection and the commands it enables.
void URLList_Click(App& app);
void SetSelectionCommands(App& app, bool noteSelected);
void URLList_KeyDown(App& app, int key);
void DeleteIt(App& app);

// Note list and note selection.
void LoadNoteList(App& app, const QString& siteKey);
void lstNotes_Click(App& app);

// Editing state and saving.
void MarkChanged(App& app);
void SaveRecord(App& app);
void SaveNoteRecord(App& app);
void SavePendingEdits(App& app);
void txtSiteDesc_Change(App& app, bool byProgram);
void txtSiteDesc_GotFocus(App& app);
void txtSiteDesc_LostFocus(App& app);
void EditorCopy(App& app);
void EditorCut(App& app);
void EditorPaste(App& app);
void SelectAllText(App& app);
void CancelChanges(App& app);
void ApplyDefaultFont(App& app);

// The program's entry: splash, main window, event loop. Returns the exit status.
int Main(App& app);
