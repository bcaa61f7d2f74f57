// quellmark-window-bench: the real main window, offscreen, on generated catalogs.
//   quellmark-window-bench [--runs R] DB...
// For each database (made by quellmark-corpus) it runs a fresh process that
// times start-up (splash and main window, as the program starts) to the first
// paint of the source list, choosing a category (click to list filled, first
// source shown and painted), selecting a source of 100 KB and one of 20 MB of
// research information (to the first paint of the loaded text, with the
// longest time the event loop stood still), and reads the resident memory with
// the catalog open and after the 20 MB text; then it prints every figure
// beside the first database's, with the ratio. The first run adds the two
// large sources to each database (category 0) and, for a file made by an older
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
#include "store/Database.h"
#include "window/App.h"
#include "window/Settings.h"
#include "window/Window.h"
#include "window/frmMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

const QString kLargeKey = QStringLiteral("KBENCH20MB");
const QString kMediumKey = QStringLiteral("KBENCH100KB");

class QuietPrompts : public Prompts {
public:
    PromptAnswer show(const QString& text, const QString&, PromptIcon, PromptButtons) override {
        std::fprintf(stderr, "message box: %s\n", qPrintable(text));
        return PromptAnswer::Ok;
    }
};

void addLargeSources(const QString& path) {
    Database database(path);
    if (!database.Rows(QStringLiteral("SELECT 1 FROM WebSites WHERE NodeKeyValue = ?"), {kLargeKey})
             .isEmpty())
        return;
    std::mt19937 random(20);
    const QString insert =
        QStringLiteral("INSERT INTO WebSites (NodeKeyValue, Category, WebSiteTitle, WebSiteURL, "
                       "WebSiteInfo) VALUES (?, '0', ?, 'http://large.example/', ?)");
    database.Execute(insert, {kMediumKey, QStringLiteral("Bench medium 100 KB"), CorpusRtf(random, 106000)});
    database.Execute(insert, {kLargeKey, QStringLiteral("Bench large 20 MB"), CorpusRtf(random, 20000000)});
    database.Close();
}

long residentKilobytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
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

// One database, in this process: prints "name value" lines for the parent.
int runOne(const QString& path, int runs) {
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
    QStringList databases;
    QString one;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--runs") && i + 1 < argc)
            runs = std::max(1, QString::fromLocal8Bit(argv[++i]).toInt());
        else if (arg == QLatin1String("--one") && i + 1 < argc)
            one = QString::fromLocal8Bit(argv[++i]);
        else
            databases << arg;
    }
    if (!one.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication application(argc, argv);
        return runOne(one, runs);
    }
    if (databases.isEmpty()) {
        std::fputs("usage: quellmark-window-bench [--runs R] DB...\n", stderr);
        return 2;
    }

    // Each database in a fresh process, so memory and caches start equal.
    std::vector<std::vector<std::pair<QString, double>>> results;
    for (const QString& database : databases) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QString::fromLocal8Bit(argv[0]),
                    {QStringLiteral("--runs"), QString::number(runs), QStringLiteral("--one"), database});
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
