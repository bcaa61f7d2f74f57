// The Help menu: the documents handed to the desktop's viewer, the about box,
// and starting in the user's data folder.

#include "support/DialogDriver.h"
#include "support/MainFixture.h"

#include "app/Application.h"
#include "app/frmAbout.h"
#include "store/Database.h"
#include "window/Window.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {
// Stands in for the desktop's viewer: remembers what it was asked to open.
class Opener : public QObject {
    Q_OBJECT
public:
    // Registering this object for the "file" scheme routes every QDesktopServices::openUrl call
    // for a local file to open instead of a real viewer, and the destructor removes the handler
    // again, so the redirect lasts exactly as long as the object.
    Opener() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~Opener() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    // setUrlHandler calls this method by its name, so it must stay invocable under the name
    // "open"; it records the local path rather than the URL, which is what the tests compare
    // against.
    Q_INVOKABLE void open(const QUrl& url) { opened << url.toLocalFile(); }
    QStringList opened;
};

// Makes the parent folders first, because QFile::open does not create missing directories; only
// the file's existence matters to the tests, so the content is a bare HTML page.
void writeFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<html></html>");
}
} // namespace

class HelpTest : public QObject {
    Q_OBJECT
private slots:
    void documentsComeFromTheProgramFolder_data();
    void documentsComeFromTheProgramFolder();
    void aboutBox();
    void aboutCaptionStopsBeforeFirstLowerCaseV_data();
    void aboutCaptionStopsBeforeFirstLowerCaseV();
    void dataFolderIsMadeOnceAndEntered();
};

// Each row names a Help menu entry, its document, whether that document exists, and whether its
// path must reach the opener; the contents entry hands a missing guide over anyway, while the
// questions entry hands nothing over when the file is absent.
void HelpTest::documentsComeFromTheProgramFolder_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("document");
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("handedOver");
    QTest::newRow("help contents") << "mHelpContents"
                                   << "index.html" << true << true;
    // The desktop reports a missing guide itself; the program shows nothing.
    QTest::newRow("help contents missing") << "mHelpContents"
                                           << "index.html" << false << true;
    QTest::newRow("questions") << "mHelpFAQ"
                               << "faq.html" << true << true;
    QTest::newRow("questions missing") << "mHelpFAQ"
                                       << "faq.html" << false << false;
}

void HelpTest::documentsComeFromTheProgramFolder() {
    QFETCH(QString, entry);
    QFETCH(QString, document);
    QFETCH(bool, present);
    QFETCH(bool, handedOver);
    MainFixture f;
    f.createDatabase();
    QTemporaryDir program;
    // Pointing the program folder at an empty temporary folder makes the expected path known and
    // absent unless the row writes it.
    f.app->programFolder = program.path();
    const QString expected = QDir(program.path()).filePath(QStringLiteral("help/") + document);
    if (present)
        writeFile(expected);
    // The decoys are written after start-up, into the current folder both directly and under
    // help/, so any lookup relative to the current folder would pick them up and fail the
    // comparison.
    f.start();
    // A document of the same name in the current folder is never the one opened.
    writeFile(QDir::current().filePath(QStringLiteral("help/") + document));
    writeFile(QDir::current().filePath(document));
    Opener opener;
    f.w().menuEntry(entry)->trigger();
    QCOMPARE(opener.opened, handedOver ? QStringList{expected} : QStringList{});
    QVERIFY(f.prompts.boxes().isEmpty());
}

void HelpTest::aboutBox() {
    MainFixture f;
    f.createDatabase();
    f.start();
    // Set before the box opens so that finding it still set afterwards shows the about box did not
    // save anything.
    f.ws().SiteChanged = true;
    QString caption;
    QStringList labels;
    bool hasPicture = false;
    // Registered before the entry is triggered; the callback reads the dialog while it is up and
    // closes it itself, which lets the trigger call below return.
    whenModal([&](QWidget* dialog) {
        caption = dialog->windowTitle();
        for (const char* name : {"lblProduct", "lblDescription", "lblPlatform", "lblVersion", "lblLibraries"})
            labels << child<QLabel>(dialog, name)->text();
        hasPicture = !child<QLabel>(dialog, "picIcon")->pixmap().isNull();
        dialog->close();
    });
    f.w().menuEntry(QStringLiteral("mHelpAbout"))->trigger();
    // The caption keeps a trailing space because aboutCaption cuts "Quellmark v1.0" just before
    // its first lower-case v.
    QCOMPARE(caption, QStringLiteral("About Quellmark "));
    QCOMPARE(labels.mid(0, 3),
             (QStringList{QStringLiteral("Quellmark v1.0"),
                          QStringLiteral("Your Internet Research Assistant"), QStringLiteral("For Linux")}));
    // Only the version number is required, which leaves the label's wording free.
    QVERIFY(labels.value(3).contains(QLatin1String("1.0")));
    for (const char* library : {"Qt", "SQLite", "Enchant"})
        QVERIFY2(labels.value(4).contains(QLatin1String(library)), qPrintable(labels.value(4)));
    QVERIFY(hasPicture);
    QVERIFY(f.ws().DialogJustClosed);
    // Nothing was saved on the way.
    QVERIFY(f.ws().SiteChanged);
    f.ws().SiteChanged = false;
}

// Traced cuts: "Savvy v3" has its first lower-case v at index 2, giving "Sa"; "Quellmark V2" has
// no lower-case v at all, so the title is kept whole.
void HelpTest::aboutCaptionStopsBeforeFirstLowerCaseV_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("caption");
    QTest::newRow("program title") << "Quellmark v1.0"
                                   << "About Quellmark ";
    QTest::newRow("upper-case V is not it") << "Quellmark V2"
                                            << "About Quellmark V2";
    QTest::newRow("first v inside a word") << "Savvy v3"
                                           << "About Sa";
}

void HelpTest::aboutCaptionStopsBeforeFirstLowerCaseV() {
    QFETCH(QString, title);
    QFETCH(QString, caption);
    QCOMPARE(aboutCaption(title), caption);
}

void HelpTest::dataFolderIsMadeOnceAndEntered() {
    QTemporaryDir home;
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    // With XDG_DATA_HOME aimed at a temporary folder, the user data folder resolves to its
    // Quellmark subfolder; the old value and the old current folder are put back at the end.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    const QString previousDir = QDir::currentPath();
    const QString folder = QDir(home.path()).filePath(QStringLiteral("Quellmark"));
    ScriptedPrompts prompts;

    QCOMPARE(UserDataFolder(), folder);
    QVERIFY(EnterDataFolder(prompts));
    QCOMPARE(QDir::currentPath(), folder);
    const QString database = QDir(folder).filePath(QStringLiteral("WebSites.mdb"));
    // Marks the fresh database with a known title, so the second call can be shown to have left it
    // as it was.
    Database(database).Execute(QStringLiteral("UPDATE WebSites SET WebSiteTitle = 'mine'"));
    // A second start finds the database and leaves it as it is.
    QDir::setCurrent(previousDir);
    QVERIFY(EnterDataFolder(prompts));
    QCOMPARE(Database(database).Rows(QStringLiteral("SELECT WebSiteTitle FROM WebSites")),
             (QList<QStringList>{{QStringLiteral("mine")}}));
    // Neither call raised a prompt, whether it had to create the folder or found it already there.
    QVERIFY(prompts.boxes().isEmpty());

    QDir::setCurrent(previousDir);
    qputenv("XDG_DATA_HOME", previous);
}

QTEST_MAIN(HelpTest)
#include "tst_help.moc"
