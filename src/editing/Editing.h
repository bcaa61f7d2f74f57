#pragma once

// The editing state around the shared editor: the change flags, writing the
// editor back to its row, focus and change handling, and the editor's
// clipboard and selection commands.

class App;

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
