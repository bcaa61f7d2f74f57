// Search-results mode: entering it after a search with hits, and leaving it again.

#include "catalog/Catalog.h"
#include "editing/Editing.h"
#include "search/Search.h"
#include "search/frmSearch.h"
#include "window/App.h"
#include "window/BusyCursor.h"
#include "window/CommandBar.h"
#include "window/Commands.h"
#include "window/frmMain.h"

#include <QAction>
#include <QEvent>
#include <QRadioButton>
#include <QTimer>

#include <optional>

namespace {

// 16777215 and 0: the lists' and the category buttons' colours outside the mode.
const QColor kWhite = QColor(255, 255, 255);
const QColor kBlack = QColor(0, 0, 0);

void setBackColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, color);
    widget->setPalette(palette);
}

void setForeColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

void selectCategory(App& app, int index) {
    app.main->optCategory[std::size_t(index)]->setChecked(true);
    optCategory_Click(app, index);
}

} // namespace

void SetResultsModeSigns(App& app, bool on) {
    frmMain& w = *app.main;
    if (QAction* restore = w.menuEntry(QStringLiteral("mFileRestoreNotes")))
        restore->setVisible(on);
    if (QAction* search = w.menuEntry(QStringLiteral("mFileSearch")))
        search->setVisible(!on);
    w.commands->setImageToolTip(Command::Search, on ? QStringLiteral("Return From Search Results")
                                                    : QStringLiteral("Text Search"));
    const QColor back = on ? app.ws.HitColor : kWhite;
    setBackColor(w.URLList, back);
    setBackColor(w.lstNotes, back);
}

void ColorHitCategories(App& app, const std::array<bool, 9>& categories) {
    for (std::size_t i = 0; i < categories.size(); ++i) {
        if (categories[i])
            setForeColor(app.main->optCategory[i], app.ws.HitColor);
    }
}

bool CategoryHasHitColor(App& app, int index) {
    const QRadioButton* button = app.main->optCategory[std::size_t(index)];
    return button->palette().color(QPalette::WindowText) == app.ws.HitColor;
}

namespace {

// Has the hit rows a search left pending written once the source list has painted the results
// (or after a moment, should no paint come), on another thread, and ends that writing when it is
// done; then goes. Owned by the window.
class PendingHitsWriter : public QObject {
public:
    explicit PendingHitsWriter(App& app)
        : QObject(app.main), m_app(app), m_hits(app.db.PendingSearchHitsCount()) {
        app.main->URLList->viewport()->installEventFilter(this);
        QTimer::singleShot(kLatestMs, this, [this] { start(); });
        connect(&m_poll, &QTimer::timeout, this, [this] {
            if (m_app.db.WritingSearchHits() && !replaced())
                return;
            m_poll.stop();
            // Ends the writing; should it have failed, writes here and tells why. Hits of a
            // later search are left to its own writer.
            if (!replaced()) {
                const BusyCursor busy;
                m_app.db.WritePendingSearchHits();
                GiveBackFreeMemory();
            }
            deleteLater();
        });
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, [this] { start(); });
        return false;
    }

private:
    static constexpr int kLatestMs = 1000;
    static constexpr int kPollMs = 20;
    bool replaced() const { return m_app.db.PendingSearchHitsCount() != m_hits; }
    void start() {
        if (m_started)
            return;
        m_started = true;
        if (!replaced())
            m_app.db.StartWritingPendingSearchHits();
        m_poll.start(kPollMs);
    }
    App& m_app;
    const int m_hits; // which search's hits
    QTimer m_poll;
    bool m_started = false;
};

// Leaving the mode; false when a pending edit could not be saved, and then nothing changed.
bool leaveResultsMode(App& app) {
    std::optional<BusyCursor> busy(std::in_place);
    if (!SavePendingEdits(app))
        return false;
    SetResultsModeSigns(app, false);
    for (QRadioButton* button : app.main->optCategory)
        setForeColor(button, kBlack);
    busy.reset();
    selectCategory(app, 0);
    app.ws.SearchText.clear();
    GiveBackFreeMemory();
    return true;
}

// NoteSearch; false when a pending edit could not be saved and nothing happened.
bool noteSearch(App& app) {
    if (!SavePendingEdits(app))
        return false;
    if (!app.main->searchResultsMode()) {
        {
            frmSearch dialog(app, app.main, [&app](const SearchHits& hits) {
                ColorHitCategories(app, hits.categories);
                SetResultsModeSigns(app, true);
            });
            dialog.exec();
        }
        if (app.ws.SearchCanceled)
            return true;
        selectCategory(app, 0);
        if (app.db.HasPendingSearchHits())
            new PendingHitsWriter(app);
        return true;
    }
    if (!leaveResultsMode(app))
        return false;
    SetResultsModeSigns(app, false);
    return true;
}

} // namespace

void ReturnFromSearchResults(App& app) {
    leaveResultsMode(app);
}

void NoteSearch(App& app) {
    noteSearch(app);
}

void SearchCommand(App& app) {
    if (!noteSearch(app) || app.ws.SearchCanceled)
        return;
    for (int i = 0; i < 9; ++i) {
        if (CategoryHasHitColor(app, i)) {
            // The search has just listed category 0 in the mode: listing it again would only
            // read its sources and their hits once more.
            if (i != 0 || app.ws.CurrentCategory != QStringLiteral("0"))
                selectCategory(app, i);
            GiveBackFreeMemory();
            return;
        }
    }
}
