// quellmark-window-bench: the real main window, offscreen, on generated catalogs.
//   quellmark-window-bench [--runs R] [--huge-only | --search-only] DB...
// (--huge-only: only the figures of the huge texts, named huge_*, bullets_* and paragraph_*,
// see hugeFigures; --search-only: start-up, then Find to results painted for a mix of queries,
// see searchFigures.)
// For each database (made by quellmark-corpus) it runs a fresh process that
// times start-up (splash and main window, as the program starts) to the first
// paint of the source list, choosing a category (click to list filled, first
// source shown and painted), selecting a source of 100 KB and one of 20 MB of
// research information (to the first paint of the loaded text, with the
// longest time the event loop stood still), and reads the resident memory with
// the catalog open and after the 20 MB text; then it prints every figure
// beside the first database's, with the ratio. The first run adds the large
// sources to each database (category 0) and, for a file made by an older
// version, the listing indexes.

#include "corpus.h"

#include "common/Prompts.h"

#include "app/Application.h"
#include "app/Intro.h"
#include "catalog/Catalog.h"
#include "editing/Editing.h"
#include "editor/RichTextBox.h"
#include "notes/Notes.h"
#include "search/Search.h"
#include "search/frmSearch.h"
#include "store/Database.h"
#include "window/App.h"
#include "window/Settings.h"
#include "window/Window.h"
#include "window/frmMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

const QString kLargeKey = QStringLiteral("KBENCH20MB");
const QString kMediumKey = QStringLiteral("KBENCH100KB");
// 20 MB in short paragraphs (some 290,000), 5 MB in one paragraph, and 20,000 bullets.
const QString kHugeKey = QStringLiteral("KBENCHHUGE");
const QString kParagraphKey = QStringLiteral("KBENCH5MBPARA");
const QString kBulletsKey = QStringLiteral("KBENCHBULLETS");

class QuietPrompts : public Prompts {
public:
    PromptAnswer show(const QString& text, const QString&, PromptIcon, PromptButtons) override {
        std::fprintf(stderr, "message box: %s\n", qPrintable(text));
        return PromptAnswer::Ok;
    }
};

// The corpus text with its paragraphs joined into one (paragraphBytes 0) or
// split after the first blank that follows every paragraphBytes bytes. A blank
// never stands inside a control word or an escape, so a paragraph mark after
// one keeps the text valid.
QString withParagraphs(QString rtf, int paragraphBytes) {
    const QString mark = QStringLiteral("\\par\r\n");
    const qsizetype body = rtf.indexOf(QStringLiteral("\\pard"));
    const qsizetype last = rtf.lastIndexOf(mark);
    QString text = rtf.mid(body, last - body).replace(mark, QStringLiteral(" "));
    QString out = rtf.left(body);
    out.reserve(rtf.size() + rtf.size() / std::max(paragraphBytes, 1) * mark.size());
    qsizetype from = 0;
    while (paragraphBytes > 0 && from + paragraphBytes < text.size()) {
        const qsizetype blank = text.indexOf(u' ', from + paragraphBytes);
        if (blank < 0)
            break;
        out += QStringView(text).mid(from, blank + 1 - from);
        out += mark;
        from = blank + 1;
    }
    out += QStringView(text).mid(from);
    out += QStringView(rtf).mid(last);
    return out;
}

void addLargeSources(const QString& path) {
    Database database(path);
    const auto has = [&](const QString& key) {
        return !database.Rows(QStringLiteral("SELECT 1 FROM WebSites WHERE NodeKeyValue = ?"), {key})
                    .isEmpty();
    };
    const QString insert =
        QStringLiteral("INSERT INTO WebSites (NodeKeyValue, Category, WebSiteTitle, WebSiteURL, "
                       "WebSiteInfo) VALUES (?, '0', ?, 'http://large.example/', ?)");
    if (!has(kLargeKey)) {
        std::mt19937 random(20);
        database.Execute(insert,
                         {kMediumKey, QStringLiteral("Bench medium 100 KB"), CorpusRtf(random, 106000)});
        database.Execute(insert,
                         {kLargeKey, QStringLiteral("Bench large 20 MB"), CorpusRtf(random, 20000000)});
    }
    if (!has(kHugeKey)) {
        std::mt19937 random(21);
        database.Execute(insert, {kHugeKey, QStringLiteral("Bench huge 20 MB, short paragraphs"),
                                  withParagraphs(CorpusRtf(random, 20000000), 60)});
        database.Execute(insert, {kParagraphKey, QStringLiteral("Bench 5 MB in one paragraph"),
                                  withParagraphs(CorpusRtf(random, 5000000), 0)});
    }
    if (!has(kBulletsKey)) {
        QString rtf = QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n");
        for (int i = 0; i < 20000; ++i)
            rtf += QStringLiteral("\\pard{\\*\\pn\\pnlvlblt\\pnindent0{\\pntxtb\\'b7}}\\fi-360\\li360 "
                                  "Bullet %1 of a long list of links\\par\r\n")
                       .arg(i);
        database.Execute(insert, {kBulletsKey, QStringLiteral("Bench 20,000 bullets"), rtf + u'}'});
    }
    database.Close();
}

// The process's resident memory now, or (peak) the most it has had.
long residentKilobytes(bool peak = false) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name = peak ? "VmHWM:" : "VmRSS:";
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Counts paint events of a widget, so a figure can include the paint it causes.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    // Runs events until the next paint; false when none came within a few
    // seconds, so that a missing paint is never reported as a time.
    bool waitForPaint(int before) const {
        QElapsedTimer limit;
        limit.start();
        while (paints == before && limit.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return paints != before;
    }
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Selects a row and times it to the first paint of the editor that shows the
// new text: a long load lets the window paint the text shown before it, and
// such a paint does not count. Also gives the longest stretch, during the
// selection and the layout after it, in which the window's event loop did not
// run. Nothing (no paint within a few seconds of the load) is a failure.
std::optional<double> selectAndWatch(frmMain& w, int row, double* longestStallMs) {
    PaintWatch watch(w.txtSiteDesc->viewport());
    int paintsAtLoad = -1;
    const QMetaObject::Connection loaded =
        QObject::connect(w.txtSiteDesc, &RichTextBox::Change, [&] { paintsAtLoad = watch.paints; });
    QElapsedTimer timer;
    QElapsedTimer tick;
    double longest = 0;
    QTimer heartbeat;
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longest = std::max(longest, double(tick.nsecsElapsed()) / 1e6);
        tick.restart();
    });
    timer.start();
    tick.start();
    heartbeat.start();
    w.URLList->setListIndex(row);
    QObject::disconnect(loaded);
    if (paintsAtLoad < 0 || !watch.waitForPaint(paintsAtLoad))
        return std::nullopt;
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    // Let the rest of the layout run, still watching the loop.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    heartbeat.stop();
    *longestStallMs = longest;
    return elapsed;
}

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Watches the event loop: the longest time, since the last reset, in which it did not run a
// 1 ms timer, by the clock and by the processor time the window's thread used in it (on a
// busy machine the thread also waits for a processor; the second figure leaves that out).
class LoopWatch {
public:
    LoopWatch() {
        m_heartbeat.setInterval(1);
        QObject::connect(&m_heartbeat, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, double(m_tick.nsecsElapsed()) / 1e6);
            const double cpu = threadCpuMs();
            m_longestCpu = std::max(m_longestCpu, cpu - m_cpuAtTick);
            m_cpuAtTick = cpu;
            m_tick.restart();
        });
        reset();
        m_heartbeat.start();
    }
    void reset() {
        m_longest = 0;
        m_longestCpu = 0;
        m_cpuAtTick = threadCpuMs();
        m_tick.start();
    }
    double longest() const { return std::max(m_longest, double(m_tick.nsecsElapsed()) / 1e6); }
    double longestCpu() const { return std::max(m_longestCpu, threadCpuMs() - m_cpuAtTick); }

private:
    QTimer m_heartbeat;
    QElapsedTimer m_tick;
    double m_longest = 0;
    double m_longestCpu = 0;
    double m_cpuAtTick = 0;
};

void runEventsFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Notes when the first event of a type reaches an object: the time from an
// input event's posting to its handling, as a user's input waits in the queue.
class Arrival : public QObject {
public:
    Arrival(QObject* target, QEvent::Type type) : m_target(target), m_type(type) {
        target->installEventFilter(this);
        m_timer.start();
    }
    ~Arrival() override { m_target->removeEventFilter(this); }
    Arrival(const Arrival&) = delete;
    Arrival& operator=(const Arrival&) = delete;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == m_type && m_at < 0)
            m_at = double(m_timer.nsecsElapsed()) / 1e6;
        return false;
    }
    // Runs events until the event came; nullopt after ten minutes.
    std::optional<double> wait() const {
        while (m_at < 0 && m_timer.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return m_at < 0 ? std::nullopt : std::optional<double>(m_at);
    }
    double since() const { return double(m_timer.nsecsElapsed()) / 1e6; }

private:
    QObject* m_target;
    QEvent::Type m_type;
    QElapsedTimer m_timer;
    double m_at = -1;
};

// Calls a function whenever an event of a type reaches an object.
class EventTap : public QObject {
public:
    EventTap(QObject* target, QEvent::Type type, std::function<void()> seen)
        : m_target(target), m_type(type), m_seen(std::move(seen)) {
        target->installEventFilter(this);
    }
    ~EventTap() override { m_target->removeEventFilter(this); }
    EventTap(const EventTap&) = delete;
    EventTap& operator=(const EventTap&) = delete;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == m_type)
            m_seen();
        return false;
    }

private:
    QObject* m_target;
    QEvent::Type m_type;
    std::function<void()> m_seen;
};

void postKey(QObject* target, int key, const QString& text = QString(),
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
}

void postClick(QWidget* viewport, QPoint at) {
    const QPointF local(at);
    const QPointF global(viewport->mapToGlobal(at));
    QCoreApplication::postEvent(viewport, new QMouseEvent(QEvent::MouseButtonPress, local, global,
                                                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(viewport, new QMouseEvent(QEvent::MouseButtonRelease, local, global,
                                                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

bool laidOut(const RichTextBox& editor) {
    const QTextBlock last = editor.document()->lastBlock();
    return !last.isValid() || last.layout()->lineCount() > 0;
}

// Input while and after the 20 MB text of short paragraphs is shown, each posted as the
// window system delivers it and timed to its handling (and for the click to the next
// source's text painted); the longest stand-still of the event loop until the text is laid
// out to its end; a text of 20,000 bullets; and keystrokes typed into the end of the 5 MB
// paragraph, each timed to the paint that shows it.
void hugeFigures(App& app, std::vector<std::pair<const char*, double>>& figures) {
    frmMain& w = *app.main;
    RichTextBox& editor = *w.txtSiteDesc;
    LoopWatch loop;
    double stall = 0;
    const auto answer = [&](QObject* target, QEvent::Type type, auto post) {
        const Arrival arrival(target, type);
        post();
        return arrival.wait().value_or(-1);
    };
    const auto wheel = [&] {
        const QPointF at(editor.viewport()->rect().center());
        QCoreApplication::postEvent(editor.viewport(),
                                    new QWheelEvent(at, editor.viewport()->mapToGlobal(at), QPoint(),
                                                    QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                                                    Qt::NoScrollPhase, false));
    };

    figures.emplace_back("huge_select_ms", selectAndWatch(w, w.Sources.rowOf(kHugeKey), &stall).value_or(-1));
    figures.emplace_back("huge_select_stall_ms", stall);
    QElapsedTimer shown;
    shown.start();
    loop.reset();
    w.activateWindow();
    editor.setFocus();
    // For two seconds a key every 50 ms, and a turn of the wheel every 250 ms.
    double key = 0;
    double scroll = 0;
    for (int i = 0; i < 40; ++i) {
        key = std::max(key, answer(&editor, QEvent::KeyPress, [&] { postKey(&editor, Qt::Key_Right); }));
        if (i % 5 == 0)
            scroll = std::max(scroll, answer(editor.viewport(), QEvent::Wheel, wheel));
        runEventsFor(50);
    }
    figures.emplace_back("huge_key_answered_max_ms", key);
    figures.emplace_back("huge_scroll_answered_max_ms", scroll);
    while (!laidOut(editor) && shown.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    figures.emplace_back("huge_laid_out_ms", double(shown.elapsed()));
    figures.emplace_back("huge_layout_stall_ms", loop.longest());
    figures.emplace_back("huge_layout_stall_cpu_ms", loop.longestCpu());
    loop.reset();
    figures.emplace_back("huge_ctrl_end_answered_ms", answer(&editor, QEvent::KeyPress, [&] {
                             postKey(&editor, Qt::Key_End, QString(), Qt::ControlModifier);
                         }));
    runEventsFor(300);
    figures.emplace_back("huge_ctrl_end_stall_ms", loop.longest());
    figures.emplace_back("huge_ctrl_end_stall_cpu_ms", loop.longestCpu());
    postKey(&editor, Qt::Key_Home, QString(), Qt::ControlModifier);
    runEventsFor(300);

    // Shown again, and a jump to the end at once: it waits for the text to be laid out to its
    // end, while the window runs.
    w.URLList->setListIndex(0);
    selectAndWatch(w, w.Sources.rowOf(kHugeKey), &stall);
    loop.reset();
    figures.emplace_back("huge_early_ctrl_end_answered_ms", answer(&editor, QEvent::KeyPress, [&] {
                             postKey(&editor, Qt::Key_End, QString(), Qt::ControlModifier);
                         }));
    figures.emplace_back("huge_early_ctrl_end_before_laid_out", laidOut(editor) ? 0 : 1);
    while (!laidOut(editor) && shown.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    runEventsFor(300);
    figures.emplace_back("huge_early_ctrl_end_stall_ms", loop.longest());
    figures.emplace_back("huge_early_ctrl_end_stall_cpu_ms", loop.longestCpu());
    if (editor.textCursor().position() != editor.document()->characterCount() - 1)
        std::fputs("the jump to the end did not arrive\n", stderr);

    // Shown again, and a click on another source one second later, while it is laid out.
    w.URLList->setListIndex(0);
    selectAndWatch(w, w.Sources.rowOf(kHugeKey), &stall);
    runEventsFor(1000);
    const int other = w.Sources.rowOf(kMediumKey);
    w.URLList->scrollToItem(w.URLList->item(other));
    loop.reset();
    {
        PaintWatch paint(editor.viewport());
        int paintsAtLoad = -1;
        const QMetaObject::Connection loaded =
            QObject::connect(&editor, &RichTextBox::Change, [&] { paintsAtLoad = paint.paints; });
        const Arrival arrival(w.URLList->viewport(), QEvent::MouseButtonPress);
        postClick(w.URLList->viewport(), w.URLList->visualItemRect(w.URLList->item(other)).center());
        figures.emplace_back("huge_click_answered_ms", arrival.wait().value_or(-1));
        while (paintsAtLoad < 0 && arrival.since() < 600000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QObject::disconnect(loaded);
        const bool painted = paintsAtLoad >= 0 && paint.waitForPaint(paintsAtLoad);
        figures.emplace_back("huge_click_shown_ms", painted ? arrival.since() : -1);
    }
    figures.emplace_back("huge_click_stall_ms", loop.longest());
    figures.emplace_back("huge_click_stall_cpu_ms", loop.longestCpu());
    loop.reset();
    runEventsFor(2000);
    figures.emplace_back("after_huge_stall_ms", loop.longest());
    figures.emplace_back("after_huge_stall_cpu_ms", loop.longestCpu());
    if (w.Sources.keyOf(w.URLList->ListIndex()) != kMediumKey || editor.Text().size() > 200000)
        std::fputs("the click on the other source did not show it\n", stderr);

    // A letter typed at the start of the huge text, then saved, with a key (a move, no edit)
    // posted every 20 ms while the save runs: the longest any waited, the longest stand-still of
    // the window until the text is stored, the save command's time and the time until the row
    // is written. The letter is taken out and the
    // text saved again afterwards: the bench's catalog keeps its texts.
    selectAndWatch(w, w.Sources.rowOf(kHugeKey), &stall);
    while (!laidOut(editor) && shown.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    w.activateWindow();
    editor.setFocus();
    editor.moveCursor(QTextCursor::Start);
    editor.moveCursor(QTextCursor::End);
    runEventsFor(300);
    loop.reset();
    postKey(&editor, Qt::Key_Q, QStringLiteral("q"));
    runEventsFor(300);
    figures.emplace_back("huge_typed_at_end_stall_ms", loop.longest());
    postKey(&editor, Qt::Key_Backspace);
    editor.moveCursor(QTextCursor::Start);
    runEventsFor(300);
    loop.reset();
    postKey(&editor, Qt::Key_Q, QStringLiteral("q"));
    runEventsFor(300);
    figures.emplace_back("huge_typed_at_start_stall_ms", loop.longest());
    // keyText empty: a move every 20 ms; else that letter typed every 100 ms for the first
    // half second, each typed key starting the writing again.
    const auto saveWhile = [&](const QString& keyText, const std::array<const char*, 5>& names) {
        QElapsedTimer saving;
        QElapsedTimer posted;
        double waitedMax = 0;
        bool waiting = false;
        int typed = 0;
        const EventTap tap(&editor, QEvent::KeyPress, [&] {
            if (waiting)
                waitedMax = std::max(waitedMax, double(posted.nsecsElapsed()) / 1e6);
            waiting = false;
        });
        QTimer keys;
        keys.setInterval(keyText.isEmpty() ? 20 : 100);
        QObject::connect(&keys, &QTimer::timeout, [&] {
            if (waiting || (!keyText.isEmpty() && (typed >= 5 || saving.elapsed() > 500)))
                return;
            posted.start();
            waiting = true;
            if (keyText.isEmpty()) {
                postKey(&editor, Qt::Key_Right);
            } else {
                ++typed;
                postKey(&editor, Qt::Key_A + (keyText[0].unicode() - u'a'), keyText);
            }
        });
        double saved = -1;
        loop.reset();
        saving.start();
        keys.start();
        QTimer::singleShot(0, [&] {
            DispatchCommand(app, Command::SaveNow);
            saved = double(saving.nsecsElapsed()) / 1e6;
        });
        while (saved < 0 && saving.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The row is written in the background: until it is, and told of.
        while (app.db.FieldsBeingWritten() && saving.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double stored = double(saving.nsecsElapsed()) / 1e6;
        keys.stop();
        figures.emplace_back(names[0], saved);
        figures.emplace_back(names[1], stored);
        figures.emplace_back(names[2], loop.longest());
        figures.emplace_back(names[3], loop.longestCpu());
        figures.emplace_back(names[4], waitedMax);
        runEventsFor(100);
        return typed;
    };
    saveWhile(QString(), {"huge_save_ms", "huge_save_stored_ms", "huge_save_stall_ms",
                          "huge_save_stall_cpu_ms", "huge_save_key_answered_max_ms"});
    const int typedWhileSaving =
        saveWhile(QStringLiteral("z"),
                  {"huge_save_typing_ms", "huge_save_typing_stored_ms", "huge_save_typing_stall_ms",
                   "huge_save_typing_stall_cpu_ms", "huge_save_typing_key_answered_max_ms"});
    // What was typed while the text was written is saved with it.
    if (app.ws.SiteChanged)
        std::fputs("the huge text was not saved as typed\n", stderr);
    editor.moveCursor(QTextCursor::Start);
    for (int i = 0; i < 1 + typedWhileSaving; ++i)
        postKey(&editor, Qt::Key_Delete);
    runEventsFor(100);
    DispatchCommand(app, Command::SaveNow);
    while (app.db.FieldsBeingWritten())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    // 20,000 bullets.
    figures.emplace_back("bullets_select_ms",
                         selectAndWatch(w, w.Sources.rowOf(kBulletsKey), &stall).value_or(-1));
    figures.emplace_back("bullets_select_stall_ms", stall);

    // Typing at the end of a 5 MB paragraph.
    selectAndWatch(w, w.Sources.rowOf(kParagraphKey), &stall);
    figures.emplace_back("paragraph_select_stall_ms", stall);
    w.activateWindow();
    editor.setFocus();
    editor.moveCursor(QTextCursor::End);
    runEventsFor(500);
    std::vector<double> keys;
    const QString typed = QStringLiteral("quellmark");
    for (const QChar c : typed) {
        PaintWatch paint(editor.viewport());
        int paintsAtChange = -1;
        const QMetaObject::Connection changed =
            QObject::connect(&editor, &RichTextBox::Change, [&] { paintsAtChange = paint.paints; });
        QElapsedTimer timer;
        timer.start();
        postKey(&editor, Qt::Key_A + (c.unicode() - u'a'), QString(c));
        while (paintsAtChange < 0 && timer.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QObject::disconnect(changed);
        keys.push_back(paint.waitForPaint(paintsAtChange) ? double(timer.nsecsElapsed()) / 1e6 : -1);
    }
    if (!editor.Text().endsWith(typed + u'\n') && !editor.Text().endsWith(typed))
        std::fputs("the keystrokes did not reach the end of the paragraph\n", stderr);
    figures.emplace_back("paragraph_key_median_ms", median(keys));
    figures.emplace_back("paragraph_key_max_ms", *std::max_element(keys.begin(), keys.end()));
    // The typing stays unsaved: the bench's catalog keeps its texts.
    app.ws.SiteChanged = false;
    app.ws.NoteChanged = false;
}

// From "Find" in the search dialog to the source list painted in the results mode, for a mix of
// queries, the mix twice: the first figure of the first pass is the session's first search. The
// list counts as painted at its first paint after the search command has selected the category
// the user sees (paints of the lists it showed on the way do not count).
void searchFigures(App& app) {
    struct Query {
        const char* name;
        const char* text;
        bool matchCase;
        bool wholeWord;
    };
    static const Query queries[] = {
        {"search_rare_word_ms", "quagga", false, false},
        {"search_of_ms", "of", false, false},
        {"search_the_whole_word_ms", "the", false, true},
        {"search_The_case_whole_word_ms", "The", true, true},
        {"search_phrase_ms", "of the", false, false},
        {"search_phrase_short_word_ms", "is a", false, false},
        {"search_non_ascii_ms", "caf\u00e9", false, false},
        {"search_two_characters_ms", "th", false, false},
        {"search_apostrophe_ms", "don't", false, false},
        {"search_up_to_1000_hits_ms", "gilsaind", false, false},
    };
    frmMain& w = *app.main;
    // The time of the first paint of the source list in the results mode.
    class ResultsPainted : public QObject {
    public:
        ResultsPainted(frmMain& window, const QElapsedTimer& timer) : m_window(window), m_timer(timer) {
            window.URLList->viewport()->installEventFilter(this);
        }
        bool eventFilter(QObject*, QEvent* event) override {
            if (at < 0 && armed && event->type() == QEvent::Paint && m_timer.isValid() &&
                m_window.searchResultsMode()) {
                at = double(m_timer.nsecsElapsed()) / 1e6;
                loop.reset();
            }
            return false;
        }
        bool armed = false;
        double at = -1;
        LoopWatch loop; // reset at that paint

    private:
        frmMain& m_window;
        const QElapsedTimer& m_timer;
    };
    long inResults = 0;
    for (const char* pass : {"first", "again"}) {
        for (const Query& query : queries) {
            QElapsedTimer timer;
            ResultsPainted painted(w, timer);
            QTimer::singleShot(0, [&] {
                auto* dialog = qobject_cast<frmSearch*>(QApplication::activeModalWidget());
                if (!dialog)
                    return;
                dialog->Text1->setText(QString::fromUtf8(query.text));
                dialog->chkCase->setChecked(query.matchCase);
                dialog->chkwhole->setChecked(query.wholeWord);
                // The last key of the text the user typed, as the window sees it.
                QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_End, Qt::NoModifier);
                QCoreApplication::sendEvent(dialog->Text1, &press);
                QCoreApplication::sendEvent(dialog->Text1, &release);
                timer.start();
                dialog->cmdFind->click();
                // A text not found leaves the dialog open.
                if (QApplication::activeModalWidget() == dialog)
                    dialog->reject();
            });
            SearchCommand(app);
            painted.armed = true;
            w.URLList->viewport()->update();
            QElapsedTimer limit;
            limit.start();
            while (painted.at < 0 && w.searchResultsMode() && limit.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (painted.at < 0)
                std::fprintf(stderr, "no results shown for \"%s\"\n", query.text);
            const std::string name = std::string(pass) + "_" + query.name;
            std::printf("%s %.1f\n", name.c_str(), painted.at);
            // What follows the paint: the hit rows written, if the search left them pending.
            // The longest stand-still of the window from the paint on, and the time until they
            // are written.
            if (painted.at >= 0) {
                while (app.db.HasPendingSearchHits() && timer.elapsed() < painted.at + 5000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                const double written = double(timer.nsecsElapsed()) / 1e6 - painted.at;
                runEventsFor(100);
                std::printf("%s_standstill_after %.1f\n", name.c_str(), painted.loop.longest());
                std::printf("%s_written_after %.1f\n", name.c_str(), written);
            }
            inResults = std::max(inResults, residentKilobytes());
            ReturnFromSearchResults(app);
            runEventsFor(200);
        }
    }
    std::printf("search_resident_in_results_max_MB %.1f\n", double(inResults) / 1024.0);
    std::printf("search_resident_after_MB %.1f\n", double(residentKilobytes()) / 1024.0);
    std::printf("search_resident_peak_MB %.1f\n", double(residentKilobytes(true)) / 1024.0);
}

// One database, in this process: prints "name value" lines for the parent.
int runOne(const QString& path, int runs, bool hugeOnly, bool searchOnly) {
    addLargeSources(path);
    QTemporaryDir folder;
    if (!QFile::link(QFileInfo(path).absoluteFilePath(), folder.filePath(QStringLiteral("WebSites.mdb"))))
        return 1;
    QDir::setCurrent(folder.path());
    Settings settings(folder.filePath(QStringLiteral("settings.ini")));
    QuietPrompts prompts;

    std::vector<double> startups;
    std::vector<double> switches;
    std::vector<double> medium;
    std::vector<double> large;
    std::vector<double> stalls;
    long rss = 0;
    long rssLarge = 0;
    std::vector<std::vector<std::pair<const char*, double>>> huge;
    for (int run = 0; run < runs; ++run) {
        App app(prompts, settings, DeriveSearchText);
        QElapsedTimer timer;
        timer.start();
        // Start-up as the program runs it: splash, then the main window built,
        // loaded and shown by the one start-up path.
        app.intro = showIntro();
        std::unique_ptr<PaintWatch> watch;
        const std::unique_ptr<frmMain> started = startMainWindow(
            app, [&watch](frmMain& w) { watch = std::make_unique<PaintWatch>(w.URLList->viewport()); });
        if (app.endProgram) {
            std::fputs("start-up ended the program\n", stderr);
            return 1;
        }
        frmMain& window = *started;
        PaintWatch& listPaint = *watch;
        if (!listPaint.waitForPaint(0)) {
            std::fputs("the source list was not painted after start-up\n", stderr);
            return 1;
        }
        startups.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The first activation closes the splash window and ends start-up.
        QElapsedTimer activation;
        activation.start();
        while (app.ws.StartingUp && activation.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

        for (int category : {1, 2, 3, 4, 5, 6, 7, 8, 0}) {
            const int before = listPaint.paints;
            timer.restart();
            window.optCategory[std::size_t(category)]->click();
            if (!listPaint.waitForPaint(before)) {
                std::fprintf(stderr, "the source list was not painted after choosing category %d\n",
                             category);
                return 1;
            }
            switches.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        // The catalog open and every category listed, before any large text:
        // later runs would count what the 20 MB loads left to the allocator.
        if (run == 0)
            rss = residentKilobytes();
        if (searchOnly) {
            if (run == 0)
                searchFigures(app);
            app.intro.reset();
            app.main = nullptr;
            continue;
        }
        huge.emplace_back();
        hugeFigures(app, huge.back());
        window.URLList->setListIndex(0);
        if (hugeOnly) {
            app.intro.reset();
            app.main = nullptr;
            continue;
        }

        double stall = 0;
        const std::optional<double> mediumMs =
            selectAndWatch(window, window.Sources.rowOf(kMediumKey), &stall);
        window.URLList->setListIndex(0);
        const std::optional<double> largeMs = selectAndWatch(window, window.Sources.rowOf(kLargeKey), &stall);
        if (!mediumMs || !largeMs) {
            std::fputs("the editor was not painted after a selection\n", stderr);
            return 1;
        }
        medium.push_back(*mediumMs);
        large.push_back(*largeMs);
        stalls.push_back(stall);
        rssLarge = std::max(rssLarge, residentKilobytes());
        window.URLList->setListIndex(0);
        app.intro.reset();
        app.main = nullptr;
    }
    // The first start-up is the program's own; later ones find the toolkit's
    // caches (fonts, styles, icons) filled by the runs before.
    std::printf("startup_first_ms %.1f\n", startups.front());
    if (searchOnly) {
        std::printf("resident_before_search_MB %.1f\n", double(rss) / 1024.0);
        return 0;
    }
    for (std::size_t f = 0; f < huge.front().size(); ++f) {
        std::vector<double> values;
        for (const auto& figures : huge)
            values.push_back(figures[f].second);
        std::printf("%s %.1f\n", huge.front()[f].first, median(values));
    }
    if (hugeOnly)
        return 0;
    std::printf("startup_ms %.1f\n", median(startups));
    std::printf("category_switch_ms %.1f\n", median(switches));
    std::printf("select_100KB_ms %.1f\n", median(medium));
    std::printf("select_20MB_ms %.1f\n", median(large));
    std::printf("longest_stall_20MB_ms %.1f\n", median(stalls));
    std::printf("resident_MB %.1f\n", double(rss) / 1024.0);
    std::printf("resident_after_20MB_MB %.1f\n", double(rssLarge) / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    GiveBackLargeBlocksAtOnce(); // as the program does
    QStringList databases;
    QString one;
    int runs = 3;
    bool hugeOnly = false;
    bool searchOnly = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--runs") && i + 1 < argc)
            runs = std::max(1, QString::fromLocal8Bit(argv[++i]).toInt());
        else if (arg == QLatin1String("--huge-only"))
            hugeOnly = true;
        else if (arg == QLatin1String("--search-only"))
            searchOnly = true;
        else if (arg == QLatin1String("--one") && i + 1 < argc)
            one = QString::fromLocal8Bit(argv[++i]);
        else
            databases << arg;
    }
    if (!one.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication application(argc, argv);
        return runOne(one, runs, hugeOnly, searchOnly);
    }
    if (databases.isEmpty()) {
        std::fputs("usage: quellmark-window-bench [--runs R] [--huge-only | --search-only] DB...\n", stderr);
        return 2;
    }

    // Each database in a fresh process, so memory and caches start equal.
    std::vector<std::vector<std::pair<QString, double>>> results;
    for (const QString& database : databases) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments{QStringLiteral("--runs"), QString::number(runs), QStringLiteral("--one"),
                              database};
        if (hugeOnly)
            arguments << QStringLiteral("--huge-only");
        if (searchOnly)
            arguments << QStringLiteral("--search-only");
        child.start(QString::fromLocal8Bit(argv[0]), arguments);
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            std::fprintf(stderr, "run on %s failed\n", qPrintable(database));
            return 1;
        }
        std::vector<std::pair<QString, double>> figures;
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 2)
                figures.emplace_back(QString::fromLatin1(parts[0]), parts[1].toDouble());
        }
        results.push_back(figures);
    }
    std::printf("%-24s", "figure (median)");
    for (const QString& database : databases)
        std::printf(" %14s", qPrintable(QFileInfo(database).fileName()));
    std::printf("  ratio last/first\n");
    for (std::size_t f = 0; f < results.front().size(); ++f) {
        std::printf("%-24s", qPrintable(results.front()[f].first));
        for (const auto& figures : results)
            std::printf(" %14.1f", f < figures.size() ? figures[f].second : 0.0);
        const double first = results.front()[f].second;
        const double last = f < results.back().size() ? results.back()[f].second : 0.0;
        std::printf("  %.2f\n", first > 0 ? last / first : 0.0);
    }
    return 0;
}
