#pragma once

// The editing state around the shared editor: the change flags, writing the
// editor back to its row, focus and change handling, and the editor's
// clipboard and selection commands.

class App;

void MarkChanged(App& app);
// Each answers false when the text could not be written: it then stays in the
// editor, still marked changed, and the user has been told why. A caller that
// would replace the editor's content or its row stops there.
bool SaveRecord(App& app);
bool SaveNoteRecord(App& app);
bool SavePendingEdits(App& app);
void txtSiteDesc_Change(App& app, bool byProgram);
void txtSiteDesc_GotFocus(App& app);
void txtSiteDesc_LostFocus(App& app);
void EditorCopy(App& app);
void EditorCut(App& app);
void EditorPaste(App& app);
void SelectAllText(App& app);
void CancelChanges(App& app);
void ApplyDefaultFont(App& app);
