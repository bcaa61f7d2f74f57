#pragma once

// Text search: the search dialog (frmSearch.h) and the matching over every stored text.

#include "store/SearchIndex.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class App;
class Database;
class Prompts;
class ResearchDatabase;

// What a search tells while it runs.
struct SearchReport {
    // A status text ("** Preparing for Search" ...), or "" to empty the line; shown at once.
    std::function<void(const QString&)> status;
    // Now and then while many rows are worked through, under the status last told: done of
    // total rows (the derived texts brought up to date, then the hits confirmed).
    std::function<void(int done, int total)> progress;
};

struct SearchHits {
    bool stopped = false; // a query or the store failed (after its message): nothing was searched
    // Hit rows written to SearchNotes; when left pending, those counted until every category
    // had one (at least one when there is any).
    int rows = 0;
    // The categories "0" to "8" that hold at least one hit.
    std::array<bool, 9> categories{};
};

// Empties SearchNotes and fills it with one row per source and per note whose text, as the editor
// shows it, holds text under the find options (4 match case, 2 whole word): "WebSite" rows for
// sources, the note's key for notes, each with its Category and the source's NodeKeyValue. The
// categories record is no source and yields no row. All rows are written in one transaction:
// at once, or when there are thousands (to write, or of the last search's to take away) left
// pending in db, to be written once the results are shown (ResearchDatabase::SetPendingSearchHits
// says what writes them sooner). Failing queries show their messages: without all sources nothing is
// searched, without all notes only the sources are.
SearchHits SearchAllTexts(ResearchDatabase& db, Prompts& prompts, const QString& text, int options,
                          const SearchReport& report = {});

// A search over a large catalog, and the lists of its results, read and free a great deal:
// what was freed goes back to the system.
void GiveBackFreeMemory();
// Blocks of the size of a long text (a megabyte or more: texts and their plain copies) are
// taken from the system for each use and handed back as soon as they are freed, on whichever
// thread, rather than kept by the allocator of a thread that has since ended. Called once, first.
void GiveBackLargeBlocksAtOnce();

// The plain text of a stored text exactly as the editor shows it, case-folded.
SearchIndex::DerivedText DeriveSearchText(const QString& storedText);

// Search-results mode. The mode is on exactly while frmMain::searchResultsMode() says so; every
// sign of it (menu entries, the tool tip of the search image, the lists' colour) changes here.
void SetResultsModeSigns(App& app, bool on);
// Draws the category buttons of the categories that hold hits in the hit colour.
void ColorHitCategories(App& app, const std::array<bool, 9>& categories);
// Whether the category button is drawn in the hit colour.
bool CategoryHasHitColor(App& app, int index);
// Shows the search dialog outside the mode, leaves the mode inside it.
void NoteSearch(App& app);
// "&Return From Search Results": leaves the mode, back on category 0 with every list unfiltered.
void ReturnFromSearchResults(App& app);
// The search command: NoteSearch, then the lowest category with hits selected.
void SearchCommand(App& app);

// Derives what search keeps of every text in the background, so that searches find it ready:
// after the catalog opens and whenever texts were written without being derived (long texts,
// other programs), a batch of texts at a time is read, derived on a worker thread and written
// between the user's own actions, never inside another write. The status line counts the texts
// while many are left, unless it shows something else.
class SearchTablesBuilder : public QObject {
public:
    explicit SearchTablesBuilder(App& app);
    // Waits for the batch under way.
    ~SearchTablesBuilder() override;
    SearchTablesBuilder(const SearchTablesBuilder&) = delete;
    SearchTablesBuilder& operator=(const SearchTablesBuilder&) = delete;

    // One step, as the timer runs it: answers true while there is work left.
    bool step();

protected:
    // Notes when the user last pressed a key or a button: merging waits for a quiet moment.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
