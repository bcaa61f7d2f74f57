#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The folder of the RTF fixtures and a whole-file read for the tests.
inline QString rtfFixtures() {
    return QStringLiteral(QUELLMARK_TEST_DATA "/rtf");
}

// The file's bytes, or nothing when it cannot be read.
inline QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}
