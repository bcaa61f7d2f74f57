// A model of the catalog against the real window: random user actions go through the window and the
// dispatcher, and after every action the file, the editor and the lists must agree with what a user
// expects from the model. The point is the rows the program writes: every write must land on the
// row the window shows as selected, whatever an earlier command (a search, a refused delete, a
// failed save) did with the result sets.
//
// QUELLMARK_MODEL_SEED and QUELLMARK_MODEL_STEPS run one long walk instead of the fixed seeds
// (bench/model_walk.sh). A failing walk prints its seed and the shortest sequence of its actions
// that still fails.

#include "support/DialogDriver.h"
#include "support/ExclusiveLock.h"
#include "support/MainFixture.h"

#include "app/Application.h"
#include "catalog/Catalog.h"
#include "editor/RichTextBox.h"
#include "search/Search.h"
#include "store/CategoryNames.h"
#include "store/Database.h"
#include "window/CommandBar.h"
#include "window/ImageButton.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QtTest>

#include <map>
#include <optional>
#include <random>
#include <set>

namespace {

const QStringList kWords{"apple", "banana", "cherry", "damson", "elder", "fig", "grape", "hazel"};
const QString kNowhere = QStringLiteral("zzzqqq");

enum class Kind {
    ClickCategory,
    ClickSource,
    ClickNote,
    Type,
    Command,
    DeleteKey,
    Search,
    LeaveResults,
    RenameCategory,
    LockedClick,
};

// One user action. Its numbers are taken modulo what the window offers when it runs, so that an
// action stays meaningful when the actions before it are dropped while shrinking.
struct Action {
    Kind kind;
    int a = 0;
    int b = 0;
    bool yes = false;
};

const std::vector<Command> kCommands{
    Command::NewSite,    Command::EditSiteTitle, Command::DeleteSite,   Command::CopySite,
    Command::CutSite,    Command::PasteSite,     Command::NewNote,      Command::EditNoteTitle,
    Command::DeleteNote, Command::CopyNote,      Command::CutNote,      Command::PasteNote,
    Command::SaveNow,    Command::CancelChanges, Command::EditCategory,
};

QString commandName(Command c) {
    switch (c) {
    case Command::NewSite:
        return "New Web Site";
    case Command::EditSiteTitle:
        return "Edit Web Site";
    case Command::DeleteSite:
        return "Delete Web Site";
    case Command::CopySite:
        return "Copy Web Site";
    case Command::CutSite:
        return "Cut Web Site";
    case Command::PasteSite:
        return "Paste Web Site";
    case Command::NewNote:
        return "New Note";
    case Command::EditNoteTitle:
        return "Edit Note Title";
    case Command::DeleteNote:
        return "Delete Note";
    case Command::CopyNote:
        return "Copy Note";
    case Command::CutNote:
        return "Cut Note";
    case Command::PasteNote:
        return "Paste Note";
    case Command::SaveNow:
        return "Save Now";
    case Command::CancelChanges:
        return "Cancel Changes";
    case Command::EditCategory:
        return "Edit Category";
    default:
        return QString::number(int(c));
    }
}

QString describe(const Action& action) {
    const auto n = [](int v) { return QString::number(v); };
    switch (action.kind) {
    case Kind::ClickCategory:
        return "click category " + n(action.a % 9);
    case Kind::ClickSource:
        return "click source row " + n(action.a);
    case Kind::ClickNote:
        return "click note row " + n(action.a);
    case Kind::Type:
        return "type \" " + kWords[action.a % kWords.size()] + "\"";
    case Kind::Command:
        return "command " + commandName(kCommands[std::size_t(action.a) % kCommands.size()]) + ", title #" +
               n(action.b) + (action.yes ? " answering Yes/OK" : " answering No/Cancel");
    case Kind::DeleteKey:
        return QStringLiteral("Delete key in the source list, answering ") + (action.yes ? "Yes" : "No");
    case Kind::Search:
        return "search for " + (action.yes ? kWords[action.a % kWords.size()] : kNowhere);
    case Kind::LeaveResults:
        return QStringLiteral("return from search results");
    case Kind::RenameCategory:
        return "rename the category to #" + n(action.b);
    case Kind::LockedClick:
        return "another program locks the file; click source row " + n(action.a) + "; the lock ends";
    }
    return {};
}

struct Source {
    QString category, title, url, text, saved;
};
struct Note {
    QString site, title, text, saved;
};

// What the user has stored and expects to find: the rows by key and the category names. `text` is
// what the user typed; `saved` what the last save wrote.
struct Model {
    std::map<QString, Source> sources;
    std::map<QString, Note> notes;
    CategoryNames names;
    std::optional<Source> heldSource;
    std::optional<Note> heldNote;
    bool resultsMode = false;
    std::set<QString> hitSites, hitNotes;

    bool hasNotes(const QString& site) const {
        for (const auto& [key, note] : notes)
            if (note.site == site)
                return true;
        return false;
    }
};

QString norm(const QString& text) {
    return text.simplified();
}

bool contains(const QString& text, const QString& word) {
    return text.contains(word, Qt::CaseInsensitive);
}

// One walk: a fresh catalog and window, the actions run one by one and checked after each.
class Walk {
public:
    // The first failure, or an empty text when every action passed.
    QString run(const std::vector<Action>& actions) {
        setUp();
        for (std::size_t i = 0; i < actions.size(); ++i) {
            perform(actions[i]);
            *m_answer = false;
            m_fixture->prompts.clear();
            const QString fault = check();
            if (!fault.isEmpty()) {
                failedAt = i;
                return QStringLiteral("after action %1 (%2): %3").arg(i + 1).arg(describe(actions[i]), fault);
            }
            if (progress && (i + 1) % 10000 == 0)
                qInfo("%zu actions passed", i + 1);
        }
        failedAt = actions.size();
        return finish();
    }

    // The index of the action after which run() found a fault (the number of actions when the
    // fault was found at the exit).
    std::size_t failedAt = 0;
    bool progress = false;

private:
    void setUp() {
        m_fixture = std::make_unique<MainFixture>();
        MainFixture& f = *m_fixture;
        m_model = Model{};
        m_model.names =
            DecodeCategoryNames(QStringLiteral("05Zero.03One03Two05Three04Four04Five03Six05Seven05Eight"));
        f.createDatabase();
        const auto site = [&](const QString& category, const QString& title, const QString& text) {
            const QString key =
                f.addSource(category, title, "http://" + title.toLower() + ".example/", rtfOf(text));
            m_model.sources[key] = {category, title, "http://" + title.toLower() + ".example/", text, text};
            return key;
        };
        const auto note = [&](const QString& siteKey, const QString& title, const QString& text) {
            const QString key = f.addNote(siteKey, title, rtfOf(text));
            // The fixture files notes under category 0, as far as search is concerned.
            m_model.notes[key] = {siteKey, title, text, text};
        };
        site("0", "Alpha", "apple banana");
        const QString bravo = site("0", "Bravo", "cherry");
        site("0", "Charlie", "damson apple");
        const QString delta = site("1", "Delta", "elder");
        site("1", "Echo", "fig");
        note(bravo, "First note", "grape");
        note(bravo, "Second note", "hazel apple");
        note(delta, "Delta note", "banana");
        f.start();
    }

    frmMain& w() { return m_fixture->w(); }
    App& app() { return *m_fixture->app; }

    // The row the editor shows, as the user reads the window: the highlighted note, or else the
    // highlighted source. After the last note of a source is deleted, or when the note shown leaves
    // the list of hits, the editor belongs to no row until a source or note is selected again: what
    // it shows then is nobody's, and what is typed into it is dropped at the next save.
    std::pair<bool, QString> shownRow() {
        const int note = w().lstNotes->ListIndex();
        if (note >= 0)
            return {false, w().Notes.keyOf(note)};
        const int source = w().URLList->ListIndex();
        if (source >= 0 && !orphan())
            return {true, w().Sources.keyOf(source)};
        return {true, QString()};
    }
    bool orphan() { return w().lstNotes->ListIndex() < 0 && !m_fixture->ws().EditingSite; }
    QString selectedSource() {
        const int row = w().URLList->ListIndex();
        return row >= 0 ? w().Sources.keyOf(row) : QString();
    }
    QString selectedNote() {
        const int row = w().lstNotes->ListIndex();
        return row >= 0 ? w().Notes.keyOf(row) : QString();
    }
    bool pending() const { return m_fixture->ws().SiteChanged || m_fixture->ws().NoteChanged; }
    QString currentCategory() { return QString::number(std::max(0, w().selectedCategory())); }

    // Keys now in the file that the model does not know yet.
    QStringList newKeys(const QString& table, const QString& keyField) {
        Database file(m_fixture->database->path());
        QStringList added;
        for (const QStringList& row : file.Rows("Select " + keyField + " From " + table)) {
            const QString& key = row.value(0);
            const bool known = table == "Notes" ? m_model.notes.count(key) : m_model.sources.count(key);
            if (!known && key != QStringLiteral("Categories"))
                added << key;
        }
        return added;
    }

    void setText(bool site, const QString& key, const QString& text) {
        if (site)
            m_model.sources[key].text = text;
        else
            m_model.notes[key].text = text;
    }

    // Answers the dialog named `form` if the next action shows it: fills the named line edits and
    // presses OK or Cancel. The answer lapses once the action is over, so that it never reaches a
    // dialog of a later action.
    void answerDialog(const char* form, std::vector<std::pair<const char*, QString>> fields, bool ok) {
        m_answer = std::make_shared<bool>(true);
        poll(m_answer, QString::fromLatin1(form), std::move(fields), ok);
    }
    static void poll(const std::shared_ptr<bool>& live, const QString& form,
                     std::vector<std::pair<const char*, QString>> fields, bool ok) {
        QTimer::singleShot(0, [live, form, fields = std::move(fields), ok]() mutable {
            if (!*live)
                return;
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog || dialog->objectName() != form) {
                poll(live, form, std::move(fields), ok);
                return;
            }
            *live = false;
            for (const auto& [name, text] : fields)
                fill(dialog, name, text);
            click(dialog, ok ? "cmdOK" : "cmdCancel");
        });
    }

    void command(Command c, int n, bool yes) {
        Model& m = m_model;
        MainFixture& f = *m_fixture;
        // A user reaches only what the window offers.
        if (!w().commands->image(c)->isEnabled())
            return;
        const QString site = selectedSource();
        const QString note = selectedNote();
        const QString title = QStringLiteral("T%1").arg(n);
        // The dispatcher saves the pending edit first, unless the command is Cancel.
        const auto afterSave = [&] {
            if (!pending()) {
                for (auto& [key, s] : m.sources)
                    s.saved = s.text;
                for (auto& [key, nt] : m.notes)
                    nt.saved = nt.text;
            }
        };
        switch (c) {
        case Command::NewSite: {
            answerDialog("frmSiteTitle",
                         {{"txtSiteTitle", title}, {"txtSiteURL", "http://" + title + ".example/"}}, yes);
            const QString category = currentCategory();
            DispatchCommand(app(), c);
            afterSave();
            for (const QString& key : newKeys("WebSites", "NodeKeyValue"))
                m.sources[key] = {category, title, "http://" + title + ".example/", {}, {}};
            break;
        }
        case Command::EditSiteTitle:
            answerDialog("frmSiteTitle",
                         {{"txtSiteTitle", title}, {"txtSiteURL", "http://" + title + ".example/"}}, yes);
            DispatchCommand(app(), c);
            afterSave();
            if (yes && !site.isEmpty()) {
                m.sources[site].title = title;
                m.sources[site].url = "http://" + title + ".example/";
            }
            break;
        case Command::DeleteSite:
        case Command::CutSite: {
            if (site.isEmpty())
                return;
            f.prompts.nextAnswer(yes ? PromptAnswer::Yes : PromptAnswer::No);
            DispatchCommand(app(), c);
            afterSave();
            if (c == Command::CutSite)
                m.heldSource = m.sources[site];
            if (yes && !m.hasNotes(site))
                m.sources.erase(site);
            break;
        }
        case Command::CopySite:
            DispatchCommand(app(), c);
            afterSave();
            if (!site.isEmpty())
                m.heldSource = m.sources[site];
            break;
        case Command::PasteSite: {
            const QString category = currentCategory();
            if (m.heldSource)
                f.prompts.nextAnswer(yes ? PromptAnswer::Yes : PromptAnswer::No);
            DispatchCommand(app(), c);
            afterSave();
            for (const QString& key : newKeys("WebSites", "NodeKeyValue")) {
                Source copy = *m.heldSource;
                copy.category = category;
                copy.text = copy.saved;
                m.sources[key] = copy;
            }
            break;
        }
        case Command::NewNote: {
            answerDialog("frmNoteTitle", {{"txtNoteTitle", title}}, yes);
            DispatchCommand(app(), c);
            afterSave();
            for (const QString& key : newKeys("Notes", "NoteKeyValue"))
                m.notes[key] = {site, title, {}, {}};
            break;
        }
        case Command::EditNoteTitle:
            answerDialog("frmNoteTitle", {{"txtNoteTitle", title}}, yes);
            DispatchCommand(app(), c);
            afterSave();
            if (yes && !note.isEmpty())
                m.notes[note].title = title;
            break;
        case Command::DeleteNote:
        case Command::CutNote: {
            const QString shown = m_fixture->ws().CurrentNoteKey;
            if (note.isEmpty() && c == Command::DeleteNote)
                return;
            if (!note.isEmpty())
                f.prompts.nextAnswer(yes ? PromptAnswer::Yes : PromptAnswer::No);
            DispatchCommand(app(), c);
            afterSave();
            // Cut holds the note last shown, and deletes only a note the list highlights.
            if (c == Command::CutNote && m.notes.count(shown))
                m.heldNote = m.notes[shown];
            if (yes && !note.isEmpty())
                m.notes.erase(note);
            break;
        }
        case Command::CopyNote: {
            // The note copied is the one last shown, also when the list no longer highlights it
            // (an empty category keeps the note commands as they were).
            const QString shown = m_fixture->ws().CurrentNoteKey;
            DispatchCommand(app(), c);
            afterSave();
            if (m.notes.count(shown))
                m.heldNote = m.notes[shown];
            break;
        }
        case Command::PasteNote:
            if (m.heldNote && w().URLList->ListCount() > 0)
                f.prompts.nextAnswer(yes ? PromptAnswer::Yes : PromptAnswer::No);
            DispatchCommand(app(), c);
            afterSave();
            for (const QString& key : newKeys("Notes", "NoteKeyValue")) {
                Note copy = *m.heldNote;
                copy.site = site;
                copy.text = copy.saved;
                m.notes[key] = copy;
            }
            break;
        case Command::CancelChanges: {
            const auto [isSite, key] = shownRow();
            if (pending() && !key.isEmpty()) {
                // Everything typed since the last save goes.
                if (isSite)
                    m.sources[key].text = m.sources[key].saved;
                else
                    m.notes[key].text = m.notes[key].saved;
            }
            DispatchCommand(app(), c);
            break;
        }
        case Command::EditCategory: {
            const int category = w().selectedCategory();
            answerDialog("frmCatDesc", {{"txtDescription", QStringLiteral("Cat%1").arg(n)}}, yes);
            DispatchCommand(app(), c);
            afterSave();
            if (yes && category >= 0)
                m.names[std::size_t(category)] = QStringLiteral("Cat%1").arg(n);
            break;
        }
        default:
            DispatchCommand(app(), c);
            afterSave();
            break;
        }
    }

    void perform(const Action& action) {
        MainFixture& f = *m_fixture;
        const auto clickRow = [](ListBox* list, int pick) {
            if (list->ListCount() > 0)
                list->setListIndex(pick % list->ListCount());
        };
        switch (action.kind) {
        case Kind::ClickCategory:
            w().optCategory[std::size_t(action.a % 9)]->click();
            break;
        case Kind::ClickSource:
            clickRow(w().URLList, action.a);
            break;
        case Kind::ClickNote:
            clickRow(w().lstNotes, action.a);
            break;
        case Kind::Type: {
            const auto [site, key] = shownRow();
            // Text typed into an editor that shows no entry belongs to nothing; the editor of an
            // empty category takes no text at all.
            if (key.isEmpty() && !orphan())
                return;
            const QString word = kWords[action.a % kWords.size()];
            // Back from a dialog, the window is the active one again before the user types.
            w().activateWindow();
            if (!QTest::qWaitForWindowActive(&w()))
                return;
            f.typeInEditor(" " + word);
            if (!key.isEmpty())
                setText(site, key, (site ? m_model.sources[key].text : m_model.notes[key].text) + " " + word);
            break;
        }
        case Kind::Command:
            command(kCommands[std::size_t(action.a) % kCommands.size()], action.b, action.yes);
            break;
        case Kind::DeleteKey: {
            const QString site = selectedSource();
            if (site.isEmpty())
                return;
            f.prompts.nextAnswer(action.yes ? PromptAnswer::Yes : PromptAnswer::No);
            w().URLList->setFocus();
            QTest::keyClick(w().URLList, Qt::Key_Delete);
            if (!pending())
                syncSaved();
            if (action.yes && !m_model.hasNotes(site))
                m_model.sources.erase(site);
            break;
        }
        case Kind::Search: {
            if (w().searchResultsMode())
                return;
            const QString text = action.yes ? kWords[action.a % kWords.size()] : kNowhere;
            whenModal([text](QWidget* dialog) {
                fill(dialog, "Text1", text);
                click(dialog, "cmdFind");
                if (dialog->isVisible()) {
                    QTest::keyClick(dialog, Qt::Key_Escape);
                }
            });
            DispatchCommand(app(), Command::Search);
            if (!pending())
                syncSaved();
            if (w().searchResultsMode()) {
                m_model.resultsMode = true;
                m_model.hitSites.clear();
                m_model.hitNotes.clear();
                for (const auto& [key, s] : m_model.sources)
                    if (contains(s.saved, text))
                        m_model.hitSites.insert(key);
                for (const auto& [key, n] : m_model.notes)
                    if (contains(n.saved, text)) {
                        m_model.hitNotes.insert(key);
                        m_model.hitSites.insert(n.site);
                    }
            }
            break;
        }
        case Kind::LeaveResults:
            if (!w().searchResultsMode())
                return;
            ReturnFromSearchResults(app());
            if (!w().searchResultsMode())
                m_model.resultsMode = false;
            if (!pending())
                syncSaved();
            break;
        case Kind::RenameCategory:
            command(Command::EditCategory, action.b, true);
            break;
        case Kind::LockedClick: {
            {
                const ExclusiveLock lock(f.database->path());
                clickRow(w().URLList, action.a);
                // Whatever was refused was said.
            }
            break;
        }
        }
        if (!pending())
            syncSaved();
    }

    void syncSaved() {
        for (auto& [key, s] : m_model.sources)
            s.saved = s.text;
        for (auto& [key, n] : m_model.notes)
            n.saved = n.text;
    }

    QString check() {
        const Model& m = m_model;
        // The file: every row by key, with the texts saved so far; the categories record intact.
        Database file(m_fixture->database->path());
        std::map<QString, QStringList> sites;
        for (const QStringList& row :
             file.Rows("Select NodeKeyValue, Category, WebSiteTitle, WebSiteURL, WebSiteInfo From WebSites"))
            sites[row[0]] = row;
        const auto categories = sites.find(QStringLiteral("Categories"));
        if (categories == sites.end())
            return QStringLiteral("the categories record is gone");
        if (DecodeCategoryNames(categories->second[4]) !=
            DecodeCategoryNames(QStringLiteral("05Zero.03One03Two05Three04Four04Five03Six05Seven05Eight")))
            return "the categories record was overwritten: " + categories->second[4].left(80);
        sites.erase(categories);
        if (sites.size() != m.sources.size())
            return QStringLiteral("the file holds %1 sources, the user expects %2")
                .arg(sites.size())
                .arg(m.sources.size());
        const auto [shownSite, shownKey] = shownRow();
        const bool pendingEdit = pending();
        for (const auto& [key, s] : m.sources) {
            const auto row = sites.find(key);
            if (row == sites.end())
                return "source " + s.title + " (" + key + ") is missing from the file";
            const QStringList& r = row->second;
            if (r[1] != s.category || r[2] != s.title || r[3] != s.url)
                return QStringLiteral("source %1 is stored as %2/%3/%4, expected %5/%6/%7")
                    .arg(key, r[1], r[2], r[3], s.category, s.title, s.url);
            const QString expected = pendingEdit && shownSite && shownKey == key ? s.saved : s.text;
            if (norm(plainOf(r[4])) != norm(expected))
                return "source " + s.title + " holds \"" + norm(plainOf(r[4])) + "\", expected \"" +
                       norm(expected) + "\"";
        }
        std::map<QString, QStringList> notes;
        for (const QStringList& row :
             file.Rows("Select NoteKeyValue, NodeKeyValue, NoteTitle, NoteInfo From Notes"))
            notes[row[0]] = row;
        if (notes.size() != m.notes.size())
            return QStringLiteral("the file holds %1 notes, the user expects %2")
                .arg(notes.size())
                .arg(m.notes.size());
        for (const auto& [key, n] : m.notes) {
            const auto row = notes.find(key);
            if (row == notes.end())
                return "note " + n.title + " (" + key + ") is missing from the file";
            const QStringList& r = row->second;
            if (r[1] != n.site || r[2] != n.title)
                return QStringLiteral("note %1 is stored as %2/%3, expected %4/%5")
                    .arg(key, r[1], r[2], n.site, n.title);
            const QString expected = pendingEdit && !shownSite && shownKey == key ? n.saved : n.text;
            if (norm(plainOf(r[3])) != norm(expected))
                return "note " + n.title + " holds \"" + norm(plainOf(r[3])) + "\", expected \"" +
                       norm(expected) + "\"";
        }

        // The editor shows the text of the entry the lists show as selected.
        QString shownText;
        if (!shownKey.isEmpty()) {
            if (shownSite ? !m.sources.count(shownKey) : !m.notes.count(shownKey))
                return "the list selects " + shownKey + ", which the user deleted";
            shownText = shownSite ? m.sources.at(shownKey).text : m.notes.at(shownKey).text;
        }
        if (!orphan() && norm(w().txtSiteDesc->Text()) != norm(shownText))
            return "the editor shows \"" + norm(w().txtSiteDesc->Text()) + "\" for " +
                   (shownKey.isEmpty() ? QStringLiteral("no entry") : shownKey) + ", expected \"" +
                   norm(shownText) + "\"";

        // The category names, and the lists of the category shown.
        for (std::size_t i = 0; i < 9; ++i)
            if (w().optCategory[i]->text() != m.names[i])
                return QStringLiteral("category button %1 reads %2, expected %3")
                    .arg(i)
                    .arg(w().optCategory[i]->text(), m.names[i]);
        const QString category = currentCategory();
        std::multiset<QString> listed, all, hits;
        for (int i = 0; i < w().URLList->ListCount(); ++i)
            listed.insert(w().URLList->List(i) + "|" + w().Sources.keyOf(i));
        for (const auto& [key, s] : m.sources) {
            if (s.category != category)
                continue;
            all.insert(s.title + "|" + key);
            if (m.hitSites.count(key))
                hits.insert(s.title + "|" + key);
        }
        const auto list = [](const std::multiset<QString>& set) {
            return QStringList(set.begin(), set.end()).join(", ");
        };
        if (w().searchResultsMode() != m.resultsMode)
            return QStringLiteral("results mode is %1").arg(w().searchResultsMode() ? "on" : "off");
        if (!m.resultsMode ? listed != all
                           : !std::includes(all.begin(), all.end(), listed.begin(), listed.end()) ||
                                 !std::includes(listed.begin(), listed.end(), hits.begin(), hits.end()))
            return "the source list shows " + list(listed) + ", expected " +
                   (m.resultsMode ? list(hits) : list(all));
        const QString site = selectedSource();
        if (!site.isEmpty()) {
            std::multiset<QString> noteRows, noteAll, noteHits;
            for (int i = 0; i < w().lstNotes->ListCount(); ++i)
                noteRows.insert(w().lstNotes->List(i) + "|" + w().Notes.keyOf(i));
            for (const auto& [key, n] : m.notes) {
                if (n.site != site)
                    continue;
                noteAll.insert(n.title + "|" + key);
                if (m.hitNotes.count(key))
                    noteHits.insert(n.title + "|" + key);
            }
            if (!m.resultsMode
                    ? noteRows != noteAll
                    : !std::includes(noteAll.begin(), noteAll.end(), noteRows.begin(), noteRows.end()) ||
                          !std::includes(noteRows.begin(), noteRows.end(), noteHits.begin(), noteHits.end()))
                return "the note list shows " + list(noteRows) + ", expected " +
                       (m.resultsMode ? list(noteHits) : list(noteAll));
        }
        return {};
    }

    // An orderly exit writes the category names into their record.
    QString finish() {
        MainFixture& f = *m_fixture;
        f.prompts.nextAnswer(PromptAnswer::Yes);
        f.stop();
        f.prompts.clear();
        if (w().isVisible())
            return QStringLiteral("the window stayed open at the exit");
        if (f.stored("WebSites", "NodeKeyValue", "Categories", "WebSiteInfo") !=
            EncodeCategoryNames(m_model.names))
            return QStringLiteral("the category names were not saved at the exit");
        m_fixture.reset();
        return {};
    }

    std::unique_ptr<MainFixture> m_fixture;
    Model m_model;
    std::shared_ptr<bool> m_answer = std::make_shared<bool>(false);
};

std::vector<Action> randomActions(unsigned seed, int count, int lockShare = 1000) {
    std::mt19937 random(seed);
    const auto below = [&random](int n) { return int(random() % unsigned(n)); };
    std::vector<Action> actions;
    for (int i = 0; i < count; ++i) {
        Action action{Kind::ClickSource, below(1000), below(1000), below(3) != 0};
        const int roll = below(100);
        if (roll < 8)
            action.kind = Kind::ClickCategory;
        else if (roll < 22)
            action.kind = Kind::ClickSource;
        else if (roll < 34)
            action.kind = Kind::ClickNote;
        else if (roll < 52)
            action.kind = Kind::Type;
        else if (roll < 82)
            action.kind = Kind::Command;
        else if (roll < 86)
            action.kind = Kind::DeleteKey;
        else if (roll < 92)
            action.kind = Kind::Search;
        else if (roll < 95)
            action.kind = Kind::LeaveResults;
        else if (roll < 97)
            action.kind = Kind::RenameCategory;
        else
            action.kind = Kind::LockedClick;
        // Each refused click waits out the engine's busy timeout: a long walk may ask for fewer
        // (QUELLMARK_MODEL_LOCKS, in thousandths of the actions that would lock).
        if (action.kind == Kind::LockedClick && below(1000) >= lockShare)
            action.kind = Kind::ClickSource;
        actions.push_back(action);
    }
    return actions;
}

// The shortest sequence found that still fails: chunks, then single actions, are dropped while the
// walk keeps failing.
std::vector<Action> shrink(std::vector<Action> actions, int budget) {
    for (std::size_t chunk = actions.size() / 2; chunk >= 1 && budget > 0; chunk /= 2) {
        for (std::size_t start = 0; start + chunk <= actions.size() && budget > 0;) {
            std::vector<Action> shorter(actions.begin(), actions.begin() + std::ptrdiff_t(start));
            shorter.insert(shorter.end(), actions.begin() + std::ptrdiff_t(start + chunk), actions.end());
            --budget;
            if (!Walk().run(shorter).isEmpty())
                actions = std::move(shorter);
            else
                start += chunk;
        }
    }
    return actions;
}

QString report(unsigned seed, const std::vector<Action>& actions) {
    Walk walk;
    walk.progress = actions.size() > 10000;
    QString fault = walk.run(actions);
    if (fault.isEmpty())
        return {};
    // Only the actions up to the fault matter. Shrinking reruns the walk many times: a long walk's
    // prefix is shown as it is, its last actions being the likeliest cause.
    std::vector<Action> failing(
        actions.begin(), actions.begin() + std::ptrdiff_t(std::min(walk.failedAt + 1, actions.size())));
    const bool shrinkable = failing.size() <= 3000;
    if (shrinkable) {
        failing = shrink(failing, 150);
        fault = Walk().run(failing);
    }
    QStringList lines{
        QStringLiteral("seed %1 fails after %2 actions; %3:")
            .arg(seed)
            .arg(walk.failedAt + 1)
            .arg(shrinkable ? QStringLiteral("shortest sequence found (%1 actions)").arg(failing.size())
                            : QStringLiteral("its last 30 actions"))};
    for (std::size_t i = shrinkable ? 0 : failing.size() - std::min<std::size_t>(30, failing.size());
         i < failing.size(); ++i)
        lines << "  " + describe(failing[i]);
    lines << "  => " + fault;
    return lines.join('\n');
}

} // namespace

class CatalogModelTest : public QObject {
    Q_OBJECT
private slots:
    void knownSequences_data();
    void knownSequences();
    void randomWalks_data();
    void randomWalks();
};

Q_DECLARE_METATYPE(std::vector<Action>)

void CatalogModelTest::knownSequences_data() {
    QTest::addColumn<std::vector<Action>>("actions");
    const Action alpha{Kind::ClickSource, 0};
    const Action bravo{Kind::ClickSource, 1};
    const Action nothingFound{Kind::Search, 0, 0, false};
    const auto command = [](Command c, bool yes, int n = 7) {
        const auto at = std::find(kCommands.begin(), kCommands.end(), c);
        return Action{Kind::Command, int(at - kCommands.begin()), n, yes};
    };
    // A search that finds nothing leaves every result set on a whole table.
    QTest::newRow("delete after an empty search")
        << std::vector<Action>{alpha, nothingFound, command(Command::DeleteSite, true)};
    QTest::newRow("retitle after an empty search")
        << std::vector<Action>{bravo, nothingFound, command(Command::EditSiteTitle, true)};
    QTest::newRow("delete a note after an empty search")
        << std::vector<Action>{bravo, {Kind::ClickNote, 1}, nothingFound, command(Command::DeleteNote, true)};
    QTest::newRow("typing after an empty search")
        << std::vector<Action>{bravo, nothingFound, {Kind::Type, 2}, command(Command::SaveNow, true)};
    // The refused delete leaves the notes' result set on the source's first note.
    QTest::newRow("typing into a note after a refused delete")
        << std::vector<Action>{bravo,
                               {Kind::ClickNote, 1},
                               {Kind::DeleteKey, 0, 0, true},
                               {Kind::Type, 3},
                               command(Command::SaveNow, true)};
    QTest::newRow("deleting a note after a refused delete") << std::vector<Action>{
        bravo, {Kind::ClickNote, 1}, {Kind::DeleteKey, 0, 0, true}, command(Command::DeleteNote, true)};
    // A click refused under another program's lock must not leave the editor's text on another row.
    QTest::newRow("typing after a click refused under a lock") << std::vector<Action>{
        bravo, {Kind::LockedClick, 0}, {Kind::Type, 1}, command(Command::SaveNow, true)};
}

void CatalogModelTest::knownSequences() {
    QFETCH(std::vector<Action>, actions);
    const QString fault = Walk().run(actions);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void CatalogModelTest::randomWalks_data() {
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<int>("steps");
    const QByteArray seed = qgetenv("QUELLMARK_MODEL_SEED");
    if (!seed.isEmpty()) {
        QTest::newRow("long walk") << seed.toUInt() << qEnvironmentVariableIntValue("QUELLMARK_MODEL_STEPS");
        return;
    }
    for (unsigned s : {1u, 2u, 3u, 4u})
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(s))) << s << 120;
}

void CatalogModelTest::randomWalks() {
    QFETCH(unsigned, seed);
    QFETCH(int, steps);
    const QByteArray locks = qgetenv("QUELLMARK_MODEL_LOCKS");
    const QString fault = report(seed, randomActions(seed, steps, locks.isEmpty() ? 1000 : locks.toInt()));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QTEST_MAIN(CatalogModelTest)
#include "tst_catalogmodel.moc"
