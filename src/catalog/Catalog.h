#pragma once

// The source catalog: the categories, the source list and the selection of a
// source, with the commands that act on the selected source.

#include <QString>

class App;
class ListBox;
struct ListPair;

void optCategory_Click(App& app, int index);
void LoadSourceList(App& app, const QString& category);
void EditCategory(App& app);

void URLList_Click(App& app);
// Enables the note commands and disables the source commands, or the reverse.
void SetSelectionCommands(App& app, bool noteSelected);
void URLList_KeyDown(App& app, int key);
void DeleteIt(App& app);

// Puts a list's selection back on the row of a key (none for the empty key)
// without running the selection handler: a click whose save failed is undone.
void restoreSelection(ListBox& list, const ListPair& pair, const QString& key);
