// Feeds arbitrary bytes to the three bookmark readers (a browser's HTML export, Chromium's JSON
// Bookmarks, Firefox's places.sqlite: the reader is chosen by the content, as for a real file) and
// checks what must hold for every input:
//
// - the reading ends, with a tree or an error, never both a tree and an error;
// - every bookmark it keeps is an http, https or ftp address without control characters, its
//   title at most kLongestTitle characters, its folder one of the tree's;
// - every folder's parent comes before it (the walk up from any folder ends);
// - the entries skipped add up to the count of unusable ones.
//
//   fuzz_bookmark_readers -max_total_time=1800 corpus-bookmarks-work ../fuzz/corpus-bookmarks

#include "import/Import.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct Scratch {
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<QTemporaryDir> folder;
};

Scratch& scratch() {
    static Scratch instance;
    return instance;
}

void fail(const char* what) {
    std::fprintf(stderr, "fuzz_bookmark_readers: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    scratch().app = std::make_unique<QCoreApplication>(*argc, *argv);
    scratch().folder = std::make_unique<QTemporaryDir>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20))
        return 0;
    const QString path = scratch().folder->filePath(QStringLiteral("bookmarks"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail("cannot write the input");
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    QFile::remove(path + QStringLiteral("-wal"));
    const BookmarkRead read = ReadBookmarkFile(path);
    if (!read.error.isEmpty() && !read.tree.bookmarks.empty())
        fail("an error and bookmarks");
    const BookmarkTree& tree = read.tree;
    for (std::size_t f = 1; f < tree.folders.size(); ++f) {
        if (tree.folders[f].parent < 0 || std::size_t(tree.folders[f].parent) >= f)
            fail("a folder whose parent does not come before it");
    }
    for (const BookmarkTree::Bookmark& bookmark : tree.bookmarks) {
        if (!UnusableAddress(bookmark.url).isEmpty())
            fail("an address that cannot be a source was kept");
        if (bookmark.title.size() > kLongestTitle)
            fail("a title longer than the longest kept");
        if (bookmark.folder < 0 || std::size_t(bookmark.folder) >= tree.folders.size())
            fail("a bookmark in no folder of the tree");
        (void)tree.folderPath(bookmark.folder);
    }
    int skipped = 0;
    for (const auto& [reason, count] : tree.skipped)
        skipped += count;
    if (skipped != tree.unusable)
        fail("the skipped entries do not add up");
    return 0;
}
