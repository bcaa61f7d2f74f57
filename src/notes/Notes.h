#pragma once

// The notes of the selected source: their list and the selection of a note.

#include <QString>

class App;

void LoadNoteList(App& app, const QString& siteKey);
void lstNotes_Click(App& app);
