// quellmark-corpus: writes the benchmarks' research database.
//   quellmark-corpus [--sources N] [--notes M] [--seed S] [--vocabulary zipf|small]
//                    [--vocabulary-size W] FILE
// The vocabulary is zipf unless told: --vocabulary small makes the files of the first generator.

#include "corpus.h"

#include "store/DbError.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

// Reads options and one file path, writes the corpus and prints its figures; exit status is 2 for
// a usage error, 1 for a DbError and 0 on success.
int main(int argc, char* argv[]) {
    CorpusOptions options;
    QString path;
    bool ok = true;
    // The loop stops at the first error, as a failed toInt or toUInt also sets ok to false.
    for (int i = 1; i < argc && ok; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // An option given last has no value; it falls through to the path test, where its leading
        // dash makes it an error.
        const bool hasValue = i + 1 < argc;
        // An unknown vocabulary name fails its test too and ends as a usage error; only the first
        // argument without a dash becomes the path, a second one is an error.
        if (arg == QLatin1String("--sources") && hasValue)
            options.sources = QString::fromLocal8Bit(argv[++i]).toInt(&ok);
        else if (arg == QLatin1String("--notes") && hasValue)
            options.notes = QString::fromLocal8Bit(argv[++i]).toInt(&ok);
        else if (arg == QLatin1String("--seed") && hasValue)
            options.seed = QString::fromLocal8Bit(argv[++i]).toUInt(&ok);
        else if (arg == QLatin1String("--vocabulary") && hasValue &&
                 ParseCorpusVocabulary(QString::fromLocal8Bit(argv[i + 1])))
            options.vocabulary = *ParseCorpusVocabulary(QString::fromLocal8Bit(argv[++i]));
        else if (arg == QLatin1String("--vocabulary-size") && hasValue)
            options.vocabularySize = QString::fromLocal8Bit(argv[++i]).toInt(&ok);
        else if (path.isEmpty() && !arg.startsWith(u'-'))
            path = arg;
        else
            ok = false;
    }
    if (!ok || path.isEmpty()) {
        std::fputs("usage: quellmark-corpus [--sources N] [--notes M] [--seed S] [--vocabulary zipf|small] "
                   "[--vocabulary-size W] FILE\n",
                   stderr);
        return 2;
    }
    try {
        // Times WriteCorpus alone; the file size is read after it has closed the database.
        QElapsedTimer timer;
        timer.start();
        const CorpusFigures figures = WriteCorpus(path, options);
        std::printf("%s: %d sources, %d notes, %.1f MB of RTF, %.1f M characters of plain text (zipf), "
                    "file %.1f MB, written in %.1f s\n",
                    qPrintable(path), options.sources, options.notes, double(figures.rtfBytes) / 1e6,
                    double(figures.plainChars) / 1e6, double(QFileInfo(path).size()) / 1e6,
                    double(timer.elapsed()) / 1000.0);
        return 0;
    } catch (const DbError& error) {
        std::fprintf(stderr, "quellmark-corpus: %s\n", error.what());
        return 1;
    }
}
