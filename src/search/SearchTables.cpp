#include "search/Search.h"

#include "store/Database.h"
#include "store/ResearchDatabase.h"
#include "window/App.h"
#include "window/Window.h"
#include "window/frmMain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QTimer>

#include <chrono>
#include <future>
#include <optional>
#include <utility>
#include <vector>

namespace {

// A batch: few enough texts that writing it keeps the window responsive.
constexpr int kBatchRows = 128;
constexpr qint64 kBatchBytes = 4 << 20;
// How often the builder looks for texts to derive once it has none, and waits after the file
// refused a write (another program holds it).
constexpr int kIdleMs = 3000;
constexpr int kBusyMs = 5;
// A step of merging the index, made on another connection: a save meanwhile waits for the step's
// commit. Most steps take a few milliseconds; a step ends only after the longest list of texts it
// began, the list of a piece that most texts hold: at 300,000 notes the longest took 91 ms.
constexpr int kMergePages = 32;
// Merging waits until the user has pressed no key and no button for this long: a step takes a
// core of two, and a search or a save of the window waits for the step's lock.
constexpr int kQuietMs = 1000;
// Fewer texts than this are derived without a word in the status line.
constexpr int kQuietTexts = 2000;

} // namespace

struct SearchTablesBuilder::State {
    App& app;
    QTimer timer;
    // The batch under way on the worker thread, and the database it was read from.
    std::future<std::vector<SearchIndex::Prepared>> work;
    int workDatabase = -1;
    std::vector<SearchIndex::Prepared> ready;
    int checkedDatabase = -1; // installed and repaired
    int total = 0;            // texts to derive when the build began
    int done = 0;
    QString shown;           // the status text last shown
    QElapsedTimer lastInput; // since the user last pressed a key or a button
    int pauseMs = 0;         // how long the timer waits this once, instead of kBusyMs

    explicit State(App& app_) : app(app_) {}

    void say(const QString& text) {
        if (!app.main)
            return;
        QLineEdit* line = app.main->lblActualURL;
        // Another message, or the source's address, is left alone.
        if (!line->text().isEmpty() && line->text() != shown)
            return;
        if (line->text() != text)
            ShowStatus(app, text);
        shown = text;
    }
};

SearchTablesBuilder::SearchTablesBuilder(App& app) : m_state(std::make_unique<State>(app)) {
    m_state->timer.setSingleShot(true);
    connect(&m_state->timer, &QTimer::timeout, this, [this] {
        const bool more = step();
        m_state->timer.start(!more                  ? kIdleMs
                             : m_state->pauseMs > 0 ? std::exchange(m_state->pauseMs, 0)
                                                    : kBusyMs);
    });
    m_state->timer.start(0);
    QCoreApplication::instance()->installEventFilter(this);
}

bool SearchTablesBuilder::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        m_state->lastInput.start();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

SearchTablesBuilder::~SearchTablesBuilder() {
    if (m_state->work.valid())
        m_state->work.wait();
}

bool SearchTablesBuilder::step() {
    State& s = *m_state;
    if (!s.app.db.hasDatabase() || s.app.db.isReadOnly())
        return false;
    // Hit rows or a long text are being written, or a search, a save or a compaction is under
    // way: their own transactions come first.
    if (s.app.db.WritingSearchHits() || s.app.db.WritingFields() || s.app.db.MergingSearchIndex())
        return true;
    Database& database = *s.app.db.database();
    if (database.InTransaction())
        return true;
    const int opened = s.app.db.openCount();
    if (s.work.valid() && s.work.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return true;
    try {
        // Nothing when no step of merging was started since the last look.
        const std::optional<bool> mergeGoesOn = s.app.db.EndMergingSearchIndex();
        if (s.work.valid()) {
            s.ready = s.work.get();
            if (s.workDatabase != opened)
                s.ready.clear(); // read from a catalog that has since been closed
        }
        if (!s.ready.empty()) {
            Transaction transaction(database);
            SearchIndex::Put(database, s.ready);
            transaction.Commit();
            s.done += int(s.ready.size());
            s.ready.clear();
        }
        if (s.checkedDatabase != opened) {
            Transaction transaction(database);
            if (!SearchIndex::IsInstalled(database))
                SearchIndex::Install(database);
            SearchIndex::Repair(database);
            transaction.Commit();
            s.checkedDatabase = opened;
        }
        std::vector<SearchIndex::Pending> batch = SearchIndex::Take(database, kBatchRows, kBatchBytes);
        if (batch.empty()) {
            if (s.total > 0)
                s.say(QString());
            s.total = s.done = 0;
            // Every text is derived: the index's segments are merged once many were added, a
            // step at a time on another connection. A step that ended the merge, or that the file
            // refused, is followed by a look some time later.
            if (mergeGoesOn == false || !SearchIndex::MergeWanted(database))
                return false;
            if (s.lastInput.isValid() && s.lastInput.elapsed() < kQuietMs) {
                s.pauseMs = int(kQuietMs - s.lastInput.elapsed());
                return true;
            }
            s.app.db.StartMergingSearchIndex(kMergePages);
            return true;
        }
        if (s.total == 0) {
            s.total = SearchIndex::StaleCount(database);
            s.done = 0;
        }
        if (s.total >= kQuietTexts)
            s.say(QStringLiteral("** Preparing for Search %1 of %2")
                      .arg(std::min(s.done, s.total))
                      .arg(s.total));
        s.workDatabase = opened;
        s.work = std::async(std::launch::async, [batch = std::move(batch)] {
            std::vector<SearchIndex::Prepared> prepared;
            prepared.reserve(batch.size());
            for (const SearchIndex::Pending& pending : batch)
                prepared.push_back(SearchIndex::Prepare(DeriveSearchText, pending));
            return prepared;
        });
        return true;
    } catch (const DbError&) {
        // Another program holds the file, or it cannot be written: tried again later. A search
        // derives whatever is left itself.
        s.ready.clear();
        return false;
    } catch (const std::bad_alloc&) {
        s.ready.clear();
        return false;
    }
}
