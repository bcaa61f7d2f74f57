#pragma once

// The program's commands, named by what they do. The value of each is its
// index in the toolbar image array Image1; the command table (CommandTable.h)
// is the only place that says anything more about a command.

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
