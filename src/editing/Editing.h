#pragma once

// The editing state around the shared editor: the change flags, writing the
// editor back to its row, focus and change handling, and the editor's
// clipboard and selection commands, the formatting commands, the default
// font and the report on the text's size.

#include <functional>

class App;
class QDate;
class QDateTime;
class QLocale;
class QString;
class QTime;

void MarkChanged(App& app);
// How a save of a long text waits for its row to be written: until it is (every save that
// goes on to something else), or not at all (the save command, the user staying in the text):
// the row is then written on another thread, and the end is told by EndStoringText.
enum class StoreWait { UntilStored, InBackground };
// Each answers false when the text could not be written: it then stays in the
// editor, still marked changed, and the user has been told why. A caller that
// would replace the editor's content or its row stops there. A text whose row is
// still being written in the background is waited for first, and told of.
bool SaveRecord(App& app, StoreWait wait = StoreWait::UntilStored);
bool SaveNoteRecord(App& app, StoreWait wait = StoreWait::UntilStored);
bool SavePendingEdits(App& app);
// Waits for the row of a long text being written in the background, if any, and tells how it
// went, once: a failure as any failed save (the text, still in the editor, is marked changed
// again), and then the answer is false.
bool EndStoringText(App& app);
void txtSiteDesc_Change(App& app, bool byProgram);
void txtSiteDesc_GotFocus(App& app);
void txtSiteDesc_LostFocus(App& app);
void EditorCopy(App& app);
void EditorCut(App& app);
void EditorPaste(App& app);
void SelectAllText(App& app);

// Formatting of the editor's selection, or of the insertion point when nothing
// is selected.
void ToggleBold(App& app);
void ToggleItalic(App& app);
void ToggleUnderline(App& app);
// The font window for the selection; marks the text changed whatever the answer.
void ChooseFont(App& app);
// Presets the font window from the selection and applies what the user chose;
// false when the user cancelled.
bool SetFont(App& app);
void ChooseColor(App& app);
// One point smaller or larger; a selection of mixed sizes stays as it is.
void DecreaseFontSize(App& app);
void IncreaseFontSize(App& app);
// Replaces the selection by the current date and time in bold black.
void InsertDateTimeStamp(App& app);
// The same with the given locale and clock (read once for the date, once for the time).
void InsertDateTimeStamp(App& app, const QLocale& locale, const std::function<QDateTime()>& now);
// "Monday, October 26, 1998 @ 09:05 PM " in an English locale.
QString DateTimeStampText(const QDate& date, const QTime& time, const QLocale& locale);

// The user's default font properties, kept in the settings store.
void ApplyDefaultFont(App& app);
void SetDefaultFont(App& app);
// The menu entry: pending edits are written first.
void mEditorSetDefaultFont_Click(App& app);

// The report on the size of the text in the editor (or of its selection).
void ShowInformationProperties(App& app);
