#pragma once

// Bringing sources in from a browser: its bookmark files (the HTML export, Firefox's
// places.sqlite, Chromium's JSON Bookmarks), links dropped from it, and link files.
//
// The readers and the importer need no window (quellmark-db uses them); the dialog, the
// menu entry and the drop handling below them need the main window.

#include <QDateTime>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class App;
class QMimeData;
class frmMain;
class ResearchDatabase;

// What a bookmark file holds, in the file's order: folders (the root is folder 0, with no
// title) and the bookmarks that may become sources. Bookmarklets, place: queries,
// separators and bookmarks without an address are only counted.
struct BookmarkTree {
    struct Folder {
        QString title;
        int parent = -1; // -1 for the root only
    };
    struct Bookmark {
        QString title;
        QString url;
        int folder = 0;
        QDateTime added; // invalid when the file does not say
        // What the browser keeps beside it, when it does: a description, tags, a keyword.
        QString description;
        QStringList tags;
        QString keyword;
    };
    std::vector<Folder> folders{Folder{}};
    std::vector<Bookmark> bookmarks;
    int unusable = 0; // every entry that cannot be a source, all reasons together
    // The same entries by reason, in plain words ("separators", "bookmarklets (javascript:)",
    // "not web addresses (file:, data:, about: ...)", "addresses with control characters" ...).
    std::map<QString, int> skipped;

    // Counts an entry that cannot be a source.
    void skip(const QString& reason);

    // The folder's titles from below the root down to it, " / " between them.
    QString folderPath(int folder) const;
    // The folder right below the root that holds a folder (the root for itself).
    int topFolder(int folder) const;
    // Adds a bookmark unless its address cannot be a source (then it is counted by reason): only
    // http, https and ftp addresses without control characters are kept, trimmed.
    void addBookmark(const QString& title, const QString& url, int folder, const QDateTime& added = {});
};

// The longest title a bookmark keeps (in the research information; the source's own title is shorter).
inline constexpr qsizetype kLongestTitle = 1000;
// How many sources a catalog can hold: a key is "K" and a number of 111111 to 1111110.
inline constexpr qsizetype kMostSources = 990000;

struct BookmarkRead {
    BookmarkTree tree;
    QString error; // empty when the file was read
    bool canceled = false;
};

// Tells how far a long piece of work is (done of total, in the work's own units) and
// answers false to stop it. Called on the thread that does the work.
using ImportProgress = std::function<bool(qint64 done, qint64 total)>;

// Reads a bookmark file of any of the three kinds, told apart by their content. Needs no
// window and touches nothing shared, so that it may run on a thread of its own.
BookmarkRead ReadBookmarkFile(const QString& path, const ImportProgress& progress = {});

// A title of at most 35 characters: a longer one is cut at the last word boundary that
// leaves it no longer (in the middle of a word only when there is none); an empty one is
// taken from the address.
QString ShortSourceTitle(const QString& title, const QString& url);
// An address as it is compared for duplicates: scheme and host in lower case, the default port
// dropped, an empty path as "/", without its fragment and trailing slash.
QString ComparableUrl(const QString& url);
// Why an address cannot be a source ("not web addresses (file:, data:, about: ...)"), or empty
// when it can.
QString UnusableAddress(const QString& url);

struct ImportChoice {
    // Per bookmark of the tree: the category digit "0".."8" it goes to, or empty when it
    // is not imported.
    std::vector<QString> category;
    // Imports addresses that the catalog (or the import itself) already holds.
    bool duplicates = false;
    // How many sources the catalog may hold in all.
    qsizetype capacity = kMostSources;
};
// Every bookmark to one category.
ImportChoice ImportEverything(const BookmarkTree& tree, const QString& category);

struct ImportResult {
    bool stored = false;   // the transaction was committed
    bool canceled = false; // stopped by the progress: nothing was stored
    // Why the store refused (nothing was stored); empty when the database's own message box
    // has told already (no new key could be stored).
    QString error;
    int imported = 0;
    int duplicates = 0; // skipped: addresses the catalog already held
    int repeats = 0;    // skipped: addresses the file holds more than once (the first is imported)
    int unusable = 0;   // skipped: the tree's unusable entries
    std::map<QString, int> skipped; // the same by reason (BookmarkTree::skipped)
    QString firstCategory;          // the lowest category that received a source
};

// What an import did, in plain words, one line for what was imported and one for each kind of
// entry skipped: "Imported 304 sources.", "7 already in the catalog.", "2 repeated in the file.",
// "3 separators." ...
QStringList ImportSummary(const ImportResult& result);

// Stores the chosen bookmarks as sources in one transaction, each under a new key, its
// research information a short text with the full title and the folder path. Stops and
// rolls back when the progress answers false. The database's current source set is
// replaced.
ImportResult ImportBookmarks(ResearchDatabase& db, const BookmarkTree& tree, const ImportChoice& choice,
                             const ImportProgress& progress = {});

// What a drag from a browser or a file manager carries: links with the titles the data
// offers, or a bookmark file.
struct DroppedLinks {
    struct Link {
        QString url;
        QString title; // empty when the data carries none
    };
    QList<Link> links;
    QString bookmarkFile; // a local bookmark file (HTML, places.sqlite, JSON)
    bool isEmpty() const { return links.isEmpty() && bookmarkFile.isEmpty(); }
};
DroppedLinks LinksFromMimeData(const QMimeData& data);

// --- With the main window ---

// Runs when an import really starts (the user chose Import in the dialog), before its first
// write: the application keeps a safety copy of the catalog there. False stops the import
// before anything is written.
using BeforeImportWrite = std::function<bool()>;

// The folders where the installed browsers keep their bookmarks (Firefox's profiles folder,
// Chromium's, Chrome's, Brave's and Vivaldi's, also as Flatpak and Snap install them), under
// `home`, by the browser's name; only those that exist.
QList<std::pair<QString, QString>> BrowserBookmarkFolders(const QString& home);

// "&Import Bookmarks...": asks for a file (the dialog shows hidden folders and offers the
// browsers' folders found), then as ImportBookmarkFile into the category shown.
void ImportBookmarksCommand(App& app, const BeforeImportWrite& beforeWrite = {});
// Reads the file off the window's thread (with a progress dialog), shows the import
// dialog, imports, and shows the first target category with the status line's count.
void ImportBookmarkFile(App& app, const QString& path, int category,
                        const BeforeImportWrite& beforeWrite = {});
// The import dialog for a tree already read.
void ImportBookmarkTree(App& app, const BookmarkTree& tree, int category,
                        const BeforeImportWrite& beforeWrite = {});
// What a drop on the source list (category -1: the category shown) or on a category button
// does: one link starts a new source, several go through the import dialog, a bookmark file
// is imported.
void DropLinks(App& app, const DroppedLinks& links, int category, const BeforeImportWrite& beforeWrite = {});
// Lets the window's source list and category buttons take drops. `beforeImport` runs before
// an import dialog opens (the application leaves the search results), `beforeWrite` when an
// import of a dropped file or of several links really starts.
void InstallLinkDrop(App& app, frmMain& window, std::function<void()> beforeImport,
                     BeforeImportWrite beforeWrite = {});
