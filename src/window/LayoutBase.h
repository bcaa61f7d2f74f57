#pragma once

// What the layout of the main window remembers between size changes, in twips.
// The controls' own geometry holds the value each of them last reported back,
// so the layout always grows a property from the value the control rounded to.
struct LayoutBase {
    // The window's size at creation: it is never laid out smaller.
    int MinWindowWidth = 0;
    int MinWindowHeight = 0;
    // The size the controls were last laid out for.
    int LaidOutWidth = 0;
    int LaidOutHeight = 0;
    // The editor's place in the normal arrangement; the width follows size
    // changes also while the editor takes the whole width.
    int NormalEditorLeft = 0;
    int NormalEditorWidth = 0;
    // The size change after a minimize is its restore and lays nothing out.
    bool WasMinimized = false;
    // Set while a layout runs: its own change of the window's size comes back
    // as a size change, which the running layout already covers.
    bool laying = false;
};
