#pragma once

#include "store/CategoryNames.h"

#include <QString>
#include <QTemporaryDir>

// A fresh research database "WebSites.mdb" in its own temporary folder, with the
// categories record, plus helpers that put rows in directly (not through the
// code under test).
class TempDatabase {
public:
    explicit TempDatabase(const CategoryNames& names = kInitialCategoryNames);

    const QString& path() const { return m_path; }
    QString folder() const { return m_dir.path(); }
    // A path in the same folder for a file the test makes itself.
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    void addSite(const QString& key, const QString& category, const QString& title, const QString& url = {},
                 const QString& info = {});
    void addNote(const QString& noteKey, const QString& siteKey, const QString& category,
                 const QString& title, const QString& info = {});
    void addHit(const QString& noteKey, const QString& siteKey, const QString& category);
    // Runs one statement on the file, values bound in order.
    void execute(const QString& sql, const QStringList& values = {});
    // count(*) of a table, read on a connection of its own.
    int count(const QString& table, const QString& where = {}, const QStringList& values = {});

private:
    QTemporaryDir m_dir;
    QString m_path;
};
