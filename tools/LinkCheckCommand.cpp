#include "LinkCheckCommand.h"
#include "Recovery.h"

#include "common/AppInfo.h"
#include "linkcheck/LinkCheck.h"
#include "store/Database.h"
#include "store/Schema.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>

#include <array>
#include <cstdio>
#include <optional>

namespace {

enum Exit { kOk = 0, kFailed = 1, kUsage = 2 };

// One field of a tab-separated line: control characters (a tab, a line break, an
// escape sequence from the database) are shown as \xHH.
QString field(const QString& text) {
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
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// A whole number of at least `least`, or nothing.
std::optional<int> number(const QString& text, int least) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < least)
        return std::nullopt;
    return value;
}

} // namespace

int checkLinks(const QStringList& args) {
    QString category;
    std::optional<int> olderThan;
    linkcheck::Options options;
    QStringList rest = args;
    while (!rest.isEmpty() && rest.first().startsWith(QStringLiteral("--"))) {
        const QString option = rest.takeFirst();
        if (rest.isEmpty())
            return kUsage;
        const QString value = rest.takeFirst();
        if (option == QLatin1String("--category")) {
            const std::optional<int> n = number(value, 0);
            if (!n || *n > 8)
                return kUsage;
            category = QString::number(*n);
        } else if (option == QLatin1String("--older-than")) {
            olderThan = number(value, 0);
            if (!olderThan)
                return kUsage;
        } else if (option == QLatin1String("--timeout")) {
            bool ok = false;
            const double seconds = value.toDouble(&ok);
            if (!ok || seconds <= 0 || seconds > 3600)
                return kUsage;
            options.timeoutMs = int(seconds * 1000);
        } else {
            return kUsage;
        }
    }
    if (rest.size() > 1)
        return kUsage;
    const QString path = rest.value(0, kDatabaseFileName);
    if (!QFileInfo(path).isFile()) {
        std::fputs(qPrintable(QStringLiteral("quellmark-db: %1 not found.\n").arg(path)), stderr);
        return kFailed;
    }

    int argc = 1;
    char name[] = "quellmark-db";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    recoverInterruptedWrite(path);
    Database database(path);
    VerifyResearchSchema(database);
    const QList<linkcheck::Target> targets = linkcheck::SourcesToCheck(database, category, olderThan);

    // Results are kept in batches, each in one transaction, and the rest at the end.
    QList<linkcheck::Result> unsaved;
    std::array<int, 4> counts{};
    linkcheck::Checker checker(options);
    QEventLoop loop;
    QObject::connect(&checker, &linkcheck::Checker::checked, &loop, [&](const linkcheck::Result& result) {
        ++counts.at(std::size_t(result.outcome));
        write(QStringList{field(result.key), linkcheck::outcomeName(result.outcome),
                          result.status ? QString::number(result.status) : QStringLiteral("-"),
                          field(result.finalUrl), field(result.message())}
                  .join(u'\t'));
        unsaved << result;
        if (unsaved.size() >= 200) {
            linkcheck::Store(database, unsaved);
            unsaved.clear();
        }
    });
    QObject::connect(&checker, &linkcheck::Checker::finished, &loop, &QEventLoop::quit);
    checker.start(targets);
    loop.exec();
    linkcheck::Store(database, unsaved);

    using linkcheck::Outcome;
    write(QStringLiteral("checked: %1, alive: %2, moved: %3, dead: %4, not checked: %5")
              .arg(targets.size())
              .arg(counts.at(std::size_t(Outcome::Alive)))
              .arg(counts.at(std::size_t(Outcome::Moved)))
              .arg(counts.at(std::size_t(Outcome::Dead)))
              .arg(counts.at(std::size_t(Outcome::NotChecked))));
    return kOk;
}
