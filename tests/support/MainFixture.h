#pragma once

#include "ScriptedPrompts.h"
#include "TempDatabase.h"

#include "handoff/Handoff.h"

#include "window/App.h"
#include "window/Settings.h"
#include "window/frmMain.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

// Takes the URLs the program hands to the browser instead of opening them.
class RecordingOpener : public UrlOpener {
public:
    bool open(const QString& url) override {
        urls << url;
        return succeeds;
    }
    QStringList urls;
    bool succeeds = true;
};

// A fresh research database in a temporary folder (the current folder while the
// fixture lives), its own settings file, scripted message boxes, and the main
// window started on them as the program starts it. A test fails when a message
// box appeared that it did not queue an answer for.
class MainFixture {
public:
    MainFixture();
    ~MainFixture();

    // Before start(): the database file with its categories record (or without it).
    void createDatabase(bool withCategoriesRecord = true,
                        const QString& encodedNames =
                            QStringLiteral("05Zero.03One03Two05Three04Four04Five03Six05Seven05Eight"));
    QString addSource(const QString& category, const QString& title, const QString& url = QString(),
                      const QString& info = QString());
    QString addNote(const QString& siteKey, const QString& title, const QString& info = QString());
    // A stored field, read straight from the file.
    QString stored(const QString& table, const QString& keyField, const QString& key, const QString& field);

    // Starts the main window as the program does; activates it unless start-up
    // ended the program. `beforeLoad` sees the window before its load handling.
    void start(const std::function<void(frmMain&)>& beforeLoad = {});
    // Closes the main window (its unload handling runs).
    void stop();
    // Types at the end of the editor's text as the user does, the editor focused.
    void typeInEditor(const QString& text);

    QString dir() const { return m_dir.path(); }
    QString settingsFile() const { return m_dir.filePath(QStringLiteral("settings.ini")); }

    ScriptedPrompts prompts;
    // What the window handed to the browser; no test starts a real one.
    RecordingOpener* opener = nullptr;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<App> app;
    std::unique_ptr<frmMain> window;

    frmMain& w() { return *window; }
    WorkingState& ws() { return app->ws; }

    std::optional<TempDatabase> database;

private:
    QTemporaryDir m_dir;
    QString m_previousDir;
    int m_nextKey = 500000;
};

// The titles of a list, top to bottom, as the user reads them.
QStringList rowsOf(const ListBox& list);
// Plain text of an RTF text as the editor would show it.
QString plainOf(const QString& storedRtf);
// An RTF text of the classic rich edit dialect holding the given words.
QString rtfOf(const QString& words);
