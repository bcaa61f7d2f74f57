#pragma once

// The source catalog: the categories, the source list and the selection of a
// source, with the commands that act on the selected source.

#include <QString>

class App;

void optCategory_Click(App& app, int index);
// Lists a category's sources, each with the mark of its last link check where that found
// something wrong.
void LoadSourceList(App& app, const QString& category);
// Reads the marks of the listed sources again (after a link check, or a new address).
void MarkSourceList(App& app);
void EditCategory(App& app);

void URLList_Click(App& app);
void URLList_KeyDown(App& app, int key);

// Cataloguing sources: new, retitled, deleted, and moved by a held copy.
void NewSite(App& app);
// A new source begun from a link (dropped from a browser): the dialog shows the link's address
// and proposes its title, both for the user to change.
void NewSiteFromLink(App& app, const QString& url, const QString& title);
void EditSiteTitle(App& app);
void DeleteIt(App& app);
void wscopy(App& app);
void wscut(App& app);
void wspaste(App& app);

// Visiting: the stored URL of the selected source (the command and a double
// click in the list) or the URL line's text ("Visit Site").
void VisitSelectedSite(App& app);

// Gives the source of a key a new address, through the same save path as the source dialog:
// pending edits are saved first, the row is found by its key, and the URL line follows when the
// source is the one shown. The old address is kept: "Address until <today>: <old address>" ends
// its research information, written with the address in one write, and the editor shows that
// text when it shows the source. False (after a message) when nothing was written.
bool SetSourceURL(App& app, const QString& key, const QString& url);
// Selects the source of a key in the main window, switching to its category first, as clicks
// do. False when it is not listed (another program deleted it, or the results mode hides it) or
// pending edits could not be saved.
bool SelectSource(App& app, const QString& key);
void URLList_DblClick(App& app);
void cmdVisit_Click(App& app);
