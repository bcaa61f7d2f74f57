/*
 * Finds the page size and root pages through short-lived read-only Database connections, then
 * reads or overwrites raw pages of the file with QFile. Page n starts at byte (n - 1) times the
 * page size, so with 4096-byte pages page 3 starts at 8192. childPagesOf can walk a b-tree down
 * from rootPageOf, and zeroPage can blank any page it finds.
 */
#include "DamagedPages.h"

#include "store/Database.h"

#include <QFile>

qint64 pageSizeOf(const QString& path) {
    Database db(path, Database::OpenMode::ReadOnly);
    return db.Rows(QStringLiteral("PRAGMA page_size")).value(0).value(0).toLongLong();
}

int rootPageOf(const QString& path, const QString& name) {
    Database db(path, Database::OpenMode::ReadOnly);
    return db.Rows(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"), {name})
        .value(0)
        .value(0)
        .toInt();
}

QList<int> childPagesOf(const QString& path, int page) {
    const qint64 size = pageSizeOf(path);
    QFile file(path);
    // Page 1 is refused because its b-tree header sits after the 100-byte file header, which would
    // shift every offset read below.
    if (page < 2 || !file.open(QIODevice::ReadOnly) || !file.seek((page - 1) * size))
        return {};
    const QByteArray bytes = file.read(size);
    auto be = [&bytes](int at, int width) {
        quint32 value = 0;
        for (int i = 0; i < width; ++i)
            value = value << 8 | quint8(bytes[at + i]);
        return value;
    };
    // Interior pages of tables (5) and of indexes (2) only.
    if (bytes.size() < 12 || (bytes[0] != char(0x05) && bytes[0] != char(0x02)))
        return {};
    QList<int> children;
    // be(3, 2) is the cell count; each two-byte pointer from offset 12 locates a cell whose first
    // four bytes name a left child.
    for (quint32 i = 0; i < be(3, 2); ++i)
        children << int(be(int(be(12 + 2 * int(i), 2)), 4));
    children << int(be(8, 4)); // the right-most child
    return children;
}

bool zeroPage(const QString& path, int page) {
    const qint64 size = pageSizeOf(path);
    QFile file(path);
    return page > 0 && file.open(QIODevice::ReadWrite) && file.seek((page - 1) * size) &&
           file.write(QByteArray(int(size), '\0')) == size;
}

// An index name not in sqlite_master yields root 0, which zeroPage refuses, so 0 comes back.
int zeroIndexRoot(const QString& path, const QString& index) {
    const int root = rootPageOf(path, index);
    return zeroPage(path, root) ? root : 0;
}
