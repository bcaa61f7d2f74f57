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

    QString Quote;
    QString NewLine;
    QString BlankLine;
};

// A source or note held by copy or cut, for a later paste.
struct HeldSource {
    QString Title;
    QString URL;
    QString Info;
    QString Key;
};

struct HeldNote {
    QString Title;
    QString Info;
    QString Key;
};
