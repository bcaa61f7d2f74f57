#pragma once

// The program-wide variables that every command shares. One plain struct:
// the procedures that set and read each variable say why.

#include "common/AppInfo.h"

#include <QColor>
#include <QString>

struct WorkingState {
    QString AppTitle;
    bool StartingUp = false;
    bool DialogJustClosed = false;

    // Editing state of the shared editor.
    bool SiteChanged = false;
    bool NoteChanged = false;
    bool EditingSite = false;
    bool IgnoreNextChange = false;
    bool EditorHasFocus = false;

    QString DatabaseFileName;
    QString CurrentSiteKey;
    QString CurrentCategory;
    QString CurrentURL;
    QString CurrentSiteTitle;
    QString CurrentNoteKey;
    QString CurrentNoteTitle;
    bool FocusEditorOnSelect = false;

    QString SearchText;
    int SearchFindOptions = 0;
    bool SearchCanceled = false;
    QColor HitColor;

    bool SiteDialogCanceled = false;
    bool SiteDialogEditing = false;
    bool NoteDialogCanceled = false;
    // The texts carried into and out of the source and note title dialogs; the
    // clipboard's text as read when a new source was begun.
    QString DialogSiteTitle;
    QString DialogSiteURL;
    QString ClipboardURL;
    QString NoteDialogTitle;

    QString Quote;
    QString NewLine;
    QString BlankLine;
};

// A source held by copy or cut, for a later paste; held while Title is not
// empty. Category is the digit of the category it was copied from.
struct HeldSource {
    QString Title;
    QString URL;
    QString Info;
    QString Category;
};

// A note held by copy or cut; held while Title is not empty. Category and
// SiteTitle name where it was copied from.
struct HeldNote {
    QString Title;
    QString Info;
    QString Category;
    QString SiteTitle;
};
