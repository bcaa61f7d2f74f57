#pragma once

// The source catalog: the categories, the source list and the selection of a
// source, with the commands that act on the selected source.

#include <QString>

class App;
struct ListPair;

void optCategory_Click(App& app, int index);
void LoadSourceList(App& app, const QString& category);
void EditCategory(App& app);
// The name a category has now, by its digit ("0" to "8"); empty for another text.
QString CategoryCaption(App& app, const QString& category);

void URLList_Click(App& app);
// Enables the note commands and disables the source commands, or the reverse.
void SetSelectionCommands(App& app, bool noteSelected);
void URLList_KeyDown(App& app, int key);

// Cataloguing sources: new, retitled, deleted, and moved by a held copy.
void NewSite(App& app);
void EditSiteTitle(App& app);
void DeleteIt(App& app);
void wscopy(App& app);
void wscut(App& app);
void wspaste(App& app);

// Visiting: the stored URL of the selected source (the command and a double
// click in the list) or the URL line's text ("Visit Site").
void VisitSelectedSite(App& app);
void URLList_DblClick(App& app);
void cmdVisit_Click(App& app);

// Puts a list's selection back on the row of a key (none for the empty key)
// without running the selection handler: a click whose save failed is undone.
void restoreSelection(const ListPair& pair, const QString& key);
