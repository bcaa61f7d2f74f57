/*
 * Runs the check-links command. It reads the options, rolls back any interrupted write, opens and
 * verifies the database, and asks linkcheck for the sources to check. It then runs a
 * linkcheck::Checker inside a local event loop. Each result the checker signals is counted by
 * outcome and printed at once as a tab-separated line, or gathered into a JSON array that is
 * printed after the loop. Each result is also handed to a Keeper, which writes results to the
 * database in batches. After the run the counts go to standard error, and the Keeper gets up to
 * thirty seconds to write what still waits before the exit status is chosen.
 */
#include "LinkCheckCommand.h"
#include "Recovery.h"

#include "common/AppInfo.h"
#include "linkcheck/LinkCheck.h"
#include "store/Database.h"
#include "store/Schema.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

namespace {

// The exit statuses from the command's header; kUsage covers every argument the parser rejects.
enum Exit { kOk = 0, kFailed = 1, kUsage = 2 };

// One field of a tab-separated line: control characters (a tab, a line break, an
// escape sequence from the database) are shown as \xHH.
QString field(const QString& text) {
    // Each control character grows into four characters, so the reserve covers only the common
    // case; a tab becomes \x09, so a field never splits the line into extra columns.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'));
        else
            out += c;
    }
    return out;
}

void write(const QString& line) {
    // Each line is flushed as it is written, so a reader of the pipe sees each result as soon as
    // it is checked, not when the run ends.
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// A whole number of at least `least`, or nothing.
std::optional<int> number(const QString& text, int least) {
    // QString::toInt fails on text such as "3.5" or "", so only whole numbers pass; with least 0,
    // "-1" gives nothing.
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < least)
        return std::nullopt;
    return value;
}

} // namespace

namespace {

void err(const QString& text) {
    std::fputs(qPrintable(QStringLiteral("quellmark-db: ") + text + u'\n'), stderr);
}

// Keeps results in the catalog's table; a catalog locked by another program keeps them waiting in
// memory, to be written at the next batch or at the end, so that none gathered is lost.
class Keeper {
public:
    // Holds a reference only: the Database must outlive the Keeper, as it does in checkLinks.
    explicit Keeper(Database& database) : m_database(database) {}

    void add(const linkcheck::Result& result) {
        m_results.add(result);
        // Once 200 results wait, a write is tried without waiting for the lock, so the check is
        // never held up; on failure they stay queued and the next added result tries again.
        if (m_results.size() >= 200)
            tryKeep(0);
    }
    // Tries until the waiting results are kept or `patience` has passed; the error when not.
    QString finish(std::chrono::milliseconds patience) {
        // Each attempt waits up to a second for the lock and sleeps 250 ms after a failure, so a
        // 30 s patience allows roughly 24 attempts; the last one may end a little after `until`.
        const auto until = std::chrono::steady_clock::now() + patience;
        while (!tryKeep(1000) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        // Success is judged by nothing left waiting, not by the last attempt's return value.
        return m_results.isEmpty() ? QString() : m_results.error();
    }
    qsizetype waiting() const { return m_results.size(); }

private:
    bool tryKeep(int waitMs) {
        if (m_results.keep(m_database, waitMs))
            return true;
        // m_told makes the warning appear once per run, however many batches fail.
        if (!m_told)
            err(QStringLiteral("the results cannot be kept now (%1); they wait and are tried again.")
                    .arg(m_results.error()));
        m_told = true;
        return false;
    }

    Database& m_database;
    linkcheck::ResultsToKeep m_results;
    bool m_told = false;
};

QJsonObject jsonOf(const linkcheck::Result& result, const QString& title) {
    // checkedAt is written in ISO 8601; status stays a number here, while the TSV form shows "-"
    // for a status of 0.
    return QJsonObject{{QStringLiteral("key"), result.key},
                       {QStringLiteral("outcome"), linkcheck::outcomeName(result.outcome)},
                       {QStringLiteral("status"), result.status},
                       {QStringLiteral("url"), result.url},
                       {QStringLiteral("finalUrl"), result.finalUrl},
                       {QStringLiteral("movedTo"), result.movedTo},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("message"), result.message()},
                       {QStringLiteral("checkedAt"), result.checkedAt.toString(Qt::ISODate)},
                       {QStringLiteral("attempts"), result.attempts}};
}

} // namespace

int checkLinks(const QStringList& args) {
    QString category;
    std::optional<int> olderThan;
    linkcheck::Options options;
    bool json = false;
    QStringList rest = args;
    // Accepts seconds as a decimal and returns milliseconds: "2.5" gives 2500. Zero, negatives and
    // anything above seven days (604800 s) are refused, which keeps the result within an int.
    auto seconds = [](const QString& value) -> std::optional<int> {
        bool ok = false;
        const double s = value.toDouble(&ok);
        if (!ok || s <= 0 || s > 7 * 24 * 3600)
            return std::nullopt;
        return int(s * 1000);
    };
    // Every option takes exactly one value, and options must come before FILE: the first argument
    // not starting with "--" ends the loop.
    while (!rest.isEmpty() && rest.first().startsWith(QStringLiteral("--"))) {
        const QString option = rest.takeFirst();
        if (rest.isEmpty())
            return kUsage;
        const QString value = rest.takeFirst();
        if (option == QLatin1String("--category")) {
            const std::optional<int> n = number(value, 0);
            if (!n || *n > 8) {
                err(QStringLiteral(
                        "--category takes a category's number, 0 to 8 (the first category is 0), not "
                        "%1.")
                        .arg(value));
                return kUsage;
            }
            // The category is handed on as its number in text, e.g. --category 3 gives "3"; an
            // empty string means no category filter.
            category = QString::number(*n);
        } else if (option == QLatin1String("--older-than")) {
            olderThan = number(value, 0);
            if (!olderThan)
                return kUsage;
        } else if (option == QLatin1String("--timeout")) {
            const std::optional<int> ms = seconds(value);
            // --timeout is also capped at one hour (3600000 ms), though the lambda alone allows
            // seven days.
            if (!ms || *ms > 3600 * 1000)
                return kUsage;
            options.timeoutMs = *ms;
        } else if (option == QLatin1String("--max-time")) {
            const std::optional<int> ms = seconds(value);
            if (!ms)
                return kUsage;
            options.runLimitMs = *ms;
        } else if (option == QLatin1String("--format")) {
            if (value != QLatin1String("tsv") && value != QLatin1String("json"))
                return kUsage;
            json = value == QLatin1String("json");
        } else {
            return kUsage;
        }
    }
    // At most FILE is left; anything after it, even an option, is a usage error.
    if (rest.size() > 1)
        return kUsage;
    const QString path = rest.value(0, kDatabaseFileName);
    if (!QFileInfo(path).isFile()) {
        err(QStringLiteral("%1 not found.").arg(path));
        return kFailed;
    }

    // The application object exists only for this command, after the arguments pass; the Checker
    // and the QEventLoop below need it.
    int argc = 1;
    char name[] = "quellmark-db";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    // Recovery must come before opening: a file with a hot journal cannot be read otherwise.
    recoverInterruptedWrite(path);
    Database database(path);
    VerifyResearchSchema(database);
    const QList<linkcheck::Target> targets = linkcheck::SourcesToCheck(database, category, olderThan);
    // The titles are looked up by key when results arrive, since a Result carries no title.
    QHash<QString, QString> titles;
    titles.reserve(targets.size());
    for (const linkcheck::Target& target : targets)
        titles.insert(target.key, target.title);

    Keeper keeper(database);
    // One counter per outcome; .at throws std::out_of_range rather than writing past the array if
    // an outcome lies outside kOutcomeCount.
    std::array<int, linkcheck::kOutcomeCount> counts{};
    int unfinished = 0;
    QJsonArray all;
    if (!json)
        write(QStringLiteral("key\toutcome\tstatus\turl\tfinal url\ttitle\tmessage"));
    linkcheck::Checker checker(options);
    QEventLoop loop;
    QObject::connect(&checker, &linkcheck::Checker::checked, &loop, [&](const linkcheck::Result& result) {
        // A result not reached in the time given is counted apart from the outcomes, yet still
        // printed and kept like the others.
        if (result.unfinished)
            ++unfinished;
        else
            ++counts.at(std::size_t(result.outcome));
        const QString title = titles.value(result.key);
        if (json) {
            all.append(jsonOf(result, title));
        } else {
            write(QStringList{field(result.key), linkcheck::outcomeName(result.outcome),
                              result.status ? QString::number(result.status) : QStringLiteral("-"),
                              field(result.url), field(result.finalUrl), field(title),
                              field(result.message())}
                      .join(u'\t'));
        }
        keeper.add(result);
    });
    // The loop runs until the checker signals finished; connecting before start() means no early
    // result or finish is missed.
    QObject::connect(&checker, &linkcheck::Checker::finished, &loop, &QEventLoop::quit);
    checker.start(targets);
    loop.exec();
    if (json)
        write(QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Indented)).trimmed());

    using linkcheck::Outcome;
    auto count = [&counts](Outcome outcome) { return counts.at(std::size_t(outcome)); };
    // The summary goes to standard error so that standard output holds only the table or the JSON.
    err(QStringLiteral("checked: %1, alive: %2, moved: %3, dead: %4, uncertain: %5, bad redirect: %6, not "
                       "checked: %7%8")
            .arg(targets.size())
            .arg(count(Outcome::Alive))
            .arg(count(Outcome::Moved))
            .arg(count(Outcome::Dead))
            .arg(count(Outcome::Uncertain))
            .arg(count(Outcome::BadRedirect))
            .arg(count(Outcome::NotChecked))
            .arg(unfinished ? QStringLiteral(", not reached in the time given: %1").arg(unfinished)
                            : QString()));
    // The waiting results get their last chance only after everything is printed, so a locked
    // catalog does not hold back the output.
    const QString notKept = keeper.finish(std::chrono::seconds(30));
    if (!notKept.isEmpty()) {
        err(QStringLiteral("%1 results could not be kept in %2 (%3); they are printed above.")
                .arg(keeper.waiting())
                .arg(path, notKept));
        return kFailed;
    }
    // As link checkers in a build do: a dead source fails the run.
    return count(Outcome::Dead) > 0 ? kFailed : kOk;
}
