#pragma once

// The program's commands, named by what they do. The value of each is its
// index in the toolbar image array Image1; the command table (app/CommandTable.h)
// is the only place that says anything more about a command. The shape of a
// row lives here, beside the enumeration, so that the window can build its
// toolbar from rows it is handed without knowing the actions behind them.

#include <QLatin1StringView>

#include <array>

enum class Command {
    EditCategory = 0,
    Exit = 1,
    Visit = 2,
    NewSite = 3,
    EditSiteTitle = 4,
    DeleteSite = 5,
    EditorCopy = 6,
    EditorPaste = 7,
    EditorCut = 8,
    ChooseFont = 9,
    ToggleBold = 10,
    ToggleItalic = 11,
    ToggleUnderline = 12,
    DefaultFont = 13,
    AlignLeft = 14,
    AlignRight = 15,
    AlignCenter = 16,
    DateTimeStamp = 17,
    PasteSite = 18,
    CopySite = 19,
    Print = 20,
    CutSite = 21,
    CutNote = 23,
    CopyNote = 24,
    PasteNote = 25,
    DeleteNote = 27,
    EditNoteTitle = 28,
    SaveNow = 29,
    NewNote = 30,
    Search = 31,
    SpellCheck = 33,
    SelectAll = 36,
    CancelChanges = 40,
    ChooseColor = 44,
};

// Commands enabled and disabled together. A note selection enables the note
// commands and disables the source commands; a source selection the reverse.
inline constexpr std::array kNoteCommands{Command::CutNote, Command::CopyNote, Command::DeleteNote,
                                          Command::EditNoteTitle};
inline constexpr std::array kSourceCommands{Command::EditSiteTitle, Command::DeleteSite, Command::PasteSite,
                                            Command::CopySite, Command::CutSite};

class App;

// A small mark painted over an image's lower right corner, so that the source
// and note entry commands differ from the editor's text commands that share a
// picture with them (cut, copy, paste, new, delete, properties).
enum class CommandBadge { None, Source, Note };

// Which unsaved edits the dispatcher writes back before the action runs.
enum class SaveStep {
    Both,       // the research information and the note
    NoteOnly,   // deleting a source saves it itself before it asks
    SourceOnly, // deleting a note saves it itself before it asks
    None,       // cancelling the changes drops them
};

// What the dispatcher does when its save step could not write the text.
enum class AfterFailedSave {
    Stop,    // the command does not run
    Proceed, // the command runs anyway (closing the window asks about the text itself)
};

using CommandAction = void (*)(App&);

struct CommandRow {
    Command command;
    int toolbar; // strip 0 (categories), 1 (sources and editor) or 2 (notes)
    int left;    // left edge in twips within the strip; every image sits at top 0
    QLatin1StringView toolTip;
    bool hidden;                // created hidden and never shown
    QLatin1StringView iconName; // freedesktop icon name; also selects the bundled drawing
    CommandBadge badge;
    CommandAction action; // nullptr: the command does nothing yet
    SaveStep saveStep = SaveStep::Both;
    AfterFailedSave afterFailedSave = AfterFailedSave::Stop;
};

// Every image is this size, in twips.
inline constexpr int kImageWidthTwips = 360;
inline constexpr int kImageHeightTwips = 330;
// Image indexes run from 0 to kCommandIndexEnd - 1; some have no image.
inline constexpr int kCommandIndexEnd = 45;
inline constexpr int kToolBarCount = 3;

constexpr int imageIndex(Command command) {
    return static_cast<int>(command);
}
