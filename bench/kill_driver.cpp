// quellmark-kill-driver: the writer and the judge of bench/kill_test.sh.
//
//   quellmark-kill-driver write FILE [--seed S] [--count N]
//       Saves texts into the research database FILE through the store, as the editor's save
//       does (the row found by key, Edit, SetField, Update), and adds sources and notes under
//       fresh keys now and then. After each commit it prints "committed N KEY TABLE" and
//       flushes: N counts the commits, and the saved text carries N in its first line. It
//       runs until it is killed (or N reaches --count).
//
//   quellmark-kill-driver verify FILE LOG
//       Reads the lines a writer printed and checks FILE: every reported row is present and
//       holds the text of its last reported commit or a later one, and no row holds a text
//       newer than the one commit that may have ended unreported. Prints
//       "reported R rows, lost L, last commit present|LOST, unexpected U"; the exit status
//       is 0 only when nothing was lost and nothing unexpected was found.

#include "common/Prompts.h"
#include "editor/rtf/Rtf.h"
#include "store/Database.h"
#include "store/ResearchDatabase.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>
#include <random>

namespace {

using Table = ResearchDatabase::Table;

const QString kSources = QStringLiteral("source");
const QString kNotes = QStringLiteral("note");

// The writer meets no message box unless the store fails; then the run is worthless.
class FailingPrompts : public Prompts {
public:
    PromptAnswer show(const QString& text, const QString&, PromptIcon, PromptButtons) override {
        throw DbError(QStringLiteral("message box: ") + text);
    }
};

// The first line of every text names its commit; the verifier reads it back from the
// plain text, through the same reader the editor uses.
QString marker(long long commit) {
    return QStringLiteral("Kill test commit %1").arg(commit);
}
const QRegularExpression kMarker(QStringLiteral("^Kill test commit (\\d+)"));

long long commitOf(const QString& stored) {
    const QRegularExpressionMatch match = kMarker.match(rtf::plainText(stored));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// A text of random length (a line up to a few dozen pages, so that a save spans one
// database page or many) with some bold and coloured runs, written by the program's writer.
QString makeText(std::mt19937& random, long long commit) {
    static const char* const kWords[] = {"archive", "citation", "Überblick", "footnote", "source",
                                         "café",    "index",    "résumé",    "margin",   "quote"};
    QTextDocument doc;
    QTextCursor cursor(&doc);
    cursor.insertText(marker(commit));
    QTextCharFormat plain;
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat red;
    red.setForeground(QColor(200, 0, 0));
    const int words = std::uniform_int_distribution<int>(10, 12000)(random);
    std::uniform_int_distribution<int> pick(0, int(std::size(kWords)) - 1);
    std::uniform_int_distribution<int> style(0, 29);
    for (int i = 0; i < words; ++i) {
        if (i % 80 == 0)
            cursor.insertBlock();
        const int s = style(random);
        cursor.insertText(QString::fromUtf8(kWords[pick(random)]) + u' ', s == 0   ? bold
                                                                          : s == 1 ? red
                                                                                   : plain);
    }
    return rtf::storedText(rtf::writeRtf(doc));
}

struct Row {
    QString key;
    QString table;
};

int write(const QString& path, unsigned seed, long long count) {
    FailingPrompts prompts;
    ResearchDatabase db(prompts);
    if (db.OpenResearchDatabase(path) != ResearchDatabase::OpenOutcome::Opened)
        throw DbError(QStringLiteral("cannot open %1 for writing").arg(path));
    std::mt19937 random(seed);
    QList<Row> sources;
    QList<Row> notes;
    auto report = [](long long commit, const Row& row) {
        std::printf("committed %lld %s %s\n", commit, qPrintable(row.key), qPrintable(row.table));
        std::fflush(stdout);
    };

    for (long long commit = 1; count == 0 || commit <= count; ++commit) {
        const QString text = makeText(random, commit);
        const int op = std::uniform_int_distribution<int>(0, 99)(random);
        if (sources.isEmpty() || op < 5) {
            // A new source, as the new-source command stores it.
            db.OpenAllSites();
            Recordset& set = db.SitesRecordset();
            set.AddNew();
            set.SetField(QStringLiteral("Category"), QString::number(commit % 9 + 1));
            set.SetField(QStringLiteral("WebSiteTitle"), QStringLiteral("Source %1").arg(commit));
            set.SetField(QStringLiteral("WebSiteURL"), QStringLiteral("https://example.org/%1").arg(commit));
            set.SetField(QStringLiteral("WebSiteInfo"), text);
            const auto stored =
                db.AddRecordWithNewKey(Table::WebSites, QStringLiteral("New source key failure"));
            sources.append({stored.key, kSources});
            report(commit, sources.last());
        } else if (op < 15) {
            // A new note under a source.
            const Row& site =
                sources.at(std::uniform_int_distribution<int>(0, int(sources.size()) - 1)(random));
            db.FindNotesBySite(site.key);
            Recordset& set = db.NotesRecordset();
            set.AddNew();
            set.SetField(QStringLiteral("NoteTitle"), QStringLiteral("Note %1").arg(commit));
            set.SetField(QStringLiteral("NodeKeyValue"), site.key);
            set.SetField(QStringLiteral("NoteInfo"), text);
            const auto stored = db.AddRecordWithNewKey(Table::Notes, QStringLiteral("New note key failure"));
            notes.append({stored.key, kNotes});
            report(commit, notes.last());
        } else {
            // An edit saved into the selected source or note.
            const bool note = !notes.isEmpty() && op < 40;
            const QList<Row>& rows = note ? notes : sources;
            const Row& row = rows.at(std::uniform_int_distribution<int>(0, int(rows.size()) - 1)(random));
            if (!(note ? db.FindNoteByKey(row.key) : db.FindSiteByKey(row.key)))
                throw DbError(QStringLiteral("row %1 vanished").arg(row.key));
            Recordset& set = note ? db.NotesRecordset() : db.SitesRecordset();
            set.Edit();
            set.SetField(note ? QStringLiteral("NoteInfo") : QStringLiteral("WebSiteInfo"), text);
            set.Update();
            report(commit, row);
        }
    }
    return 0;
}

int verify(const QString& path, const QString& logPath) {
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
        throw DbError(QStringLiteral("cannot read %1").arg(logPath));
    // The newest reported commit of every row, and the newest of all.
    QHash<QString, long long> reported;
    QHash<QString, QString> tables;
    QString lastKey;
    long long last = 0;
    while (!log.atEnd()) {
        const QStringList fields = QString::fromUtf8(log.readLine()).trimmed().split(u' ');
        // A line cut short by the kill is no report.
        if (fields.size() != 4 || fields.at(0) != QLatin1String("committed"))
            continue;
        const long long commit = fields.at(1).toLongLong();
        reported[fields.at(2)] = commit;
        tables[fields.at(2)] = fields.at(3);
        lastKey = fields.at(2);
        last = commit;
    }

    Database db(path, Database::OpenMode::ReadOnly);
    int lost = 0;
    int unexpected = 0;
    bool lastPresent = true;
    for (auto it = reported.cbegin(); it != reported.cend(); ++it) {
        const bool note = tables.value(it.key()) == kNotes;
        const QList<QStringList> rows =
            db.Rows(note ? QStringLiteral("SELECT NoteInfo FROM Notes WHERE NoteKeyValue = ?")
                         : QStringLiteral("SELECT WebSiteInfo FROM WebSites WHERE NodeKeyValue = ?"),
                    {it.key()});
        const long long stored = rows.isEmpty() ? -1 : commitOf(rows.first().value(0));
        if (stored < it.value()) {
            ++lost;
            lastPresent = lastPresent && it.key() != lastKey;
            std::fprintf(stderr, "lost: %s %s holds commit %lld, reported %lld\n",
                         qPrintable(tables.value(it.key())), qPrintable(it.key()), stored, it.value());
        }
    }
    // A row newer than its report, or a row never reported, can only come from the one
    // commit that may have reached the file after the last report.
    for (const char* sql :
         {"SELECT NodeKeyValue, WebSiteInfo FROM WebSites WHERE NodeKeyValue <> 'Categories'",
          "SELECT NoteKeyValue, NoteInfo FROM Notes"}) {
        for (const QStringList& row : db.Rows(QString::fromLatin1(sql))) {
            const long long stored = commitOf(row.value(1));
            if (stored > reported.value(row.value(0), 0) && stored != last + 1) {
                ++unexpected;
                std::fprintf(stderr, "unexpected: %s holds commit %lld, reported %lld, last report %lld\n",
                             qPrintable(row.value(0)), stored, reported.value(row.value(0), 0), last);
            }
        }
    }
    std::printf("reported %lld rows, lost %d, last commit %s, unexpected %d\n", qlonglong(reported.size()),
                lost, lastPresent ? "present" : "LOST", unexpected);
    return lost == 0 && unexpected == 0 ? 0 : 1;
}

int usage() {
    std::fputs("usage: quellmark-kill-driver write FILE [--seed S] [--count N]\n"
               "       quellmark-kill-driver verify FILE LOG\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    // The writer lays out no text on screen, but fonts need a GUI application.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return usage();
    const QString mode = args.takeFirst();
    const QString path = args.takeFirst();
    try {
        if (mode == QLatin1String("verify") && args.size() == 1)
            return verify(path, args.first());
        if (mode != QLatin1String("write"))
            return usage();
        unsigned seed = std::random_device{}();
        long long count = 0;
        bool ok = true;
        while (ok && args.size() >= 2) {
            const QString option = args.takeFirst();
            const QString value = args.takeFirst();
            if (option == QLatin1String("--seed"))
                seed = value.toUInt(&ok);
            else if (option == QLatin1String("--count"))
                count = value.toLongLong(&ok);
            else
                ok = false;
        }
        if (!ok || !args.isEmpty())
            return usage();
        return write(path, seed, count);
    } catch (const DbError& error) {
        std::fprintf(stderr, "quellmark-kill-driver: %s\n", error.what());
        return 1;
    }
}
