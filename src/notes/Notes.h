#pragma once

// The notes of the selected source: their list and the selection of a note.

#include <QString>

class App;

void LoadNoteList(App& app, const QString& siteKey);
void lstNotes_Click(App& app);

// Cataloguing notes: new, retitled, deleted, and moved by a held copy.
void NewNote(App& app);
void EditNoteTitle(App& app);
void DeleteNote(App& app);
void notecopy(App& app);
void notecut(App& app);
void notepaste(App& app);
