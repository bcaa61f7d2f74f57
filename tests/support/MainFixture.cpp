/*
 * Sets up a test harness around the main window. The constructor makes a settings file in the
 * fixture's temporary folder and an App wired to the scripted prompts. createDatabase and the add
 * helpers fill a TempDatabase before start(). start() makes the database folder current and opens
 * the window with a recording URL opener in place. addSource and addNote draw keys from one
 * counter. The destructor reports unanswered message boxes, closes a window still shown and puts
 * the previous current folder back.
 */
#include "MainFixture.h"

#include "editor/RichTextBox.h"

#include "app/Application.h"
#include "catalog/Catalog.h"
#include "editing/Editing.h"
#include "editor/rtf/Rtf.h"
#include "notes/Notes.h"
#include "search/Search.h"
#include "window/Window.h"

#include <QDir>
#include <QTextDocument>
#include <QtTest>

MainFixture::MainFixture() : m_previousDir(QDir::currentPath()) {
    // The settings are built first because App is given a reference to them.
    settings = std::make_unique<Settings>(settingsFile());
    app = std::make_unique<App>(prompts, *settings, DeriveSearchText);
}

MainFixture::~MainFixture() {
    // A message box that the test did not queue an answer for is a fault the
    // test would otherwise miss.
    if (!prompts.unexpected().isEmpty() && !QTest::currentTestFailed()) {
        // Only the first unexpected box goes into the failure message; the rest stay in
        // prompts.unexpected().
        const ScriptedPrompts::Box& box = prompts.unexpected().first();
        QTest::qFail(
            qPrintable(QStringLiteral("unexpected message box: \"%1\" (%2)").arg(box.text, box.title)),
            __FILE__, __LINE__);
    }
    // Closing the window here runs its unload handling when the test left it open; a window the
    // test already closed is left alone.
    if (window && window->isVisible())
        stop();
    // Window and app are released before the current folder is restored, so their teardown still
    // runs with the database folder current.
    window.reset();
    app.reset();
    QDir::setCurrent(m_previousDir);
}

void MainFixture::createDatabase(bool withCategoriesRecord, const QString& encodedNames) {
    // emplace replaces any earlier TempDatabase, so each call gives a new file in a new folder.
    database.emplace();
    // With the record, its WebSiteInfo is overwritten with encodedNames; without it, the row is
    // deleted so start-up finds a file lacking it.
    if (withCategoriesRecord)
        database->execute(
            QStringLiteral("Update WebSites Set WebSiteInfo = ? Where NodeKeyValue = 'Categories'"),
            {encodedNames});
    else
        database->execute(QStringLiteral("Delete From WebSites Where NodeKeyValue = 'Categories'"));
}

QString MainFixture::addSource(const QString& category, const QString& title, const QString& url,
                               const QString& info) {
    // Keys run K500000, K500001 and on, from the same counter addNote uses, so a source and a note
    // never share a key within one fixture.
    const QString key = QStringLiteral("K%1").arg(m_nextKey++);
    database->addSite(key, category, title, url, info);
    return key;
}

QString MainFixture::addNote(const QString& siteKey, const QString& title, const QString& info) {
    const QString key = QStringLiteral("K%1").arg(m_nextKey++);
    // Every note made here is stored with category "0".
    database->addNote(key, siteKey, QStringLiteral("0"), title, info);
    return key;
}

QString MainFixture::stored(const QString& table, const QString& keyField, const QString& key,
                            const QString& field) {
    // The value is read through a connection of its own on the file, not through the program's.
    Database file(database->path());
    const QList<QStringList> rows =
        file.Rows(QStringLiteral("Select %1 From %2 Where %3 = ?").arg(field, table, keyField), {key});
    // A missing row gives "<no row>", so a failed comparison shows why, and an empty stored field
    // stays distinct from no row.
    return rows.isEmpty() ? QStringLiteral("<no row>") : rows.first().value(0);
}

void MainFixture::start(const std::function<void(frmMain&)>& beforeLoad) {
    // The program opens its database by bare name in the current folder.
    QDir::setCurrent(database ? database->folder() : m_dir.path());
    window = startMainWindow(*app, [this, &beforeLoad](frmMain& w) {
        // The recording opener goes in inside the before-load hook, so URLs handed over during
        // load are captured too; opener points into the object now owned by the handoff.
        auto recording = std::make_unique<RecordingOpener>();
        opener = recording.get();
        handoffOf(*app).setOpener(std::move(recording));
        if (beforeLoad)
            beforeLoad(w);
    });
    // When start-up ended the program, activation and the focus wait are skipped.
    if (app->endProgram)
        return;
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
}

void MainFixture::typeInEditor(const QString& text) {
    window->txtSiteDesc->setFocus();
    // Focus arrives through the event loop, so QTRY_VERIFY polls until the working state reports
    // it.
    QTRY_VERIFY(app->ws.EditorHasFocus);
    // Typing always goes at the end of the text, wherever the cursor was.
    window->txtSiteDesc->moveCursor(QTextCursor::End);
    QTest::keyClicks(window->txtSiteDesc, text);
}

void MainFixture::stop() {
    window->close();
}

QStringList rowsOf(const ListBox& list) {
    QStringList rows;
    for (int i = 0; i < list.ListCount(); ++i)
        rows << list.List(i);
    return rows;
}

QString plainOf(const QString& storedRtf) {
    // trimmed drops the leading and trailing whitespace the RTF paragraph leaves, so tests compare
    // words only.
    return rtf::plainText(rtf::rtfBytes(storedRtf)).trimmed();
}

QString rtfOf(const QString& words) {
    // words is inserted as it stands, so a brace or backslash in it is read as RTF syntax.
    return QStringLiteral(
               "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}"
               "\r\n\\viewkind4\\uc1\\pard\\f0\\fs20 %1\\par\r\n}\r\n")
        .arg(words);
}
