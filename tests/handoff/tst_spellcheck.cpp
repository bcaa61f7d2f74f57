// Spell checking the editor's text in the spelling window, over Enchant with a
// small word list of the test's own.

#include "support/DialogDriver.h"
#include "support/MainFixture.h"
#include "support/TestFiles.h"

#include "app/Application.h"
#include "catalog/Catalog.h"
#include "editing/Editing.h"
#include "editor/RichTextBox.h"
#include "handoff/Handoff.h"
#include "window/Window.h"

#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QtTest>

namespace {

// The en_US word list. Every English word the tests treat as correct must be here; "teh", "quikc",
// "brwn", "lazzy" and "zorblax" are absent, so the spelling window stops on them.
const char* const kWords[] = {"the", "quick", "brown", "fox", "jumps", "over", "a",    "lazy",
                              "dog", "more",  "text",  "end", "with",  "word", "bold", "plain"};

// An Enchant configuration of the test's own: a Hunspell word list for en_US
// and the personal word list Add writes to.
class TestDictionary {
public:
    // Writes a Hunspell .aff/.dic pair per language, plus an ordering file that sends every
    // language ("*") to the hunspell provider. It then points ENCHANT_CONFIG_DIR at the temporary
    // directory, so every Enchant broker made afterwards in this process reads these lists.
    TestDictionary() {
        QDir dir(m_dir.path());
        dir.mkpath(QStringLiteral("hunspell"));
        // TRY lists the letters Hunspell swaps in when building suggestions. The Enter test relies
        // on "the" being the first suggestion for "teh".
        write(QStringLiteral("hunspell/en_US.aff"), "SET UTF-8\nTRY esianrtolcdugmphbyfvkwz\n");
        // A Hunspell .dic starts with the word count, here "16", followed by one word per line.
        QByteArray dic = QByteArray::number(int(std::size(kWords))) + '\n';
        for (const char* w : kWords)
            dic += QByteArray(w) + '\n';
        write(QStringLiteral("hunspell/en_US.dic"), dic);
        write(QStringLiteral("enchant.ordering"), "*:hunspell\n");
        // A second language, German, with a handful of words.
        write(QStringLiteral("hunspell/de_DE.aff"), "SET UTF-8\n");
        // "teh" is a German word here on purpose: after switching to de_DE,
        // languageIsChosenAndRemembered expects no further stops.
        write(QStringLiteral("hunspell/de_DE.dic"), "4\nder\nHund\nund\nteh\n");
        // Keeps the earlier value so the destructor can put it back for later tests in the same
        // process.
        m_previous = qgetenv("ENCHANT_CONFIG_DIR");
        qputenv("ENCHANT_CONFIG_DIR", m_dir.path().toLocal8Bit());
    }
    ~TestDictionary() { qputenv("ENCHANT_CONFIG_DIR", m_previous); }
    // The file the personal word list is expected in after Add. addedWordsGoToThePersonalList
    // reads it directly.
    QString personalList() const { return m_dir.filePath(QStringLiteral("en_US.dic")); }

private:
    // A failing QVERIFY returns only from this helper. The constructor carries on, but the test is
    // already marked failed.
    void write(const QString& name, const QByteArray& data) {
        QFile f(m_dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // Declared before m_previous and destroyed after the destructor body, so the directory is
    // removed only after the environment variable is restored.
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

// A broker offering no languages and no dictionary, so starting the spelling checker fails and its
// message box can be checked.
class NoDictionary : public SpellingBroker {
public:
    QStringList languages() override { return {}; }
    std::unique_ptr<SpellingDictionary> requestDictionary(const QString&) override { return nullptr; }
};

// Answers the spelling window like the message boxes: each step names the word
// the window must show and the button to press ("teh>cmdChange"), or a word to
// type over the suggestion ("teh=tea"). A window showing another word is closed.
void driveSpelling(QStringList steps, QStringList* shown) {
    // With no steps no handler is registered, so the spelling window must not appear at all.
    if (steps.isEmpty())
        return;
    // mutable lets takeFirst consume the lambda's own copy of the steps. After handling one
    // appearance of the window, it re-registers with the rest, one step per expected appearance.
    whenModal([steps, shown](QWidget* dialog) mutable {
        const QString step = steps.takeFirst();
        // The word is the part before the first '>' or '=': "teh>cmdChange" gives "teh",
        // "lazzy=very lazy" gives "lazzy".
        const QString word = step.section(QRegularExpression(QStringLiteral("[>=]")), 0, 0);
        const QString shownWord = child<QLabel>(dialog, "lblWord")->text();
        *shown << shownWord;
        // On a mismatch the window is rejected, ending the check. The recorded word then makes the
        // caller's QCOMPARE of shown words fail with a readable difference.
        if (shownWord != word) {
            qobject_cast<QDialog*>(dialog)->reject();
            return;
        }
        // For "lazzy=very lazy" there is no '>', so this yields an empty name, which the branch
        // below replaces with cmdChange.
        QByteArray button = step.section(QLatin1Char('>'), 1).toLatin1();
        if (step.contains(QLatin1Char('='))) {
            // Everything after the first '=' is typed, so a replacement may contain spaces ("very
            // lazy").
            fill(dialog, "txtChangeTo", step.section(QLatin1Char('='), 1));
            button = "cmdChange";
        }
        click(dialog, button.constData());
        driveSpelling(steps, shown);
    });
}

// MakeTempFileName creates files matching ii*.rtf in the temp directory. Comparing this list
// before and after a check shows that the check leaves none of its own behind.
QStringList temporaryRtfFiles() {
    return QDir(QDir::tempPath()).entryList({QStringLiteral("ii*.rtf")}, QDir::Files);
}

// The window with one source whose research information is `rtf`.
struct SpellFixture {
    // Members are built in declaration order, so the Enchant configuration exists before
    // MainFixture starts the application and outlives it.
    TestDictionary dictionary;
    MainFixture f;
    QString key;
    // The database and the one source must exist before start(), which opens the window showing
    // that source's research information in the editor.
    explicit SpellFixture(const QString& rtf) {
        f.createDatabase();
        key = f.addSource(QStringLiteral("0"), QStringLiteral("Alpha"), QStringLiteral("http://a.example"),
                          rtf);
        f.start();
    }
    // The editor the spelling commands work on.
    RichTextBox& editor() { return *f.w().txtSiteDesc; }
};

} // namespace

// Each data-driven slot runs once per row added by its _data companion.
class SpellCheckTest : public QObject {
    Q_OBJECT
private slots:
    void walksTheWordsAsAnswered_data();
    void walksTheWordsAsAnswered();
    void replacesExactlyTheSelectionKeepingFormat();
    void enterChangesEscapeCloses();
    void noToTheQuestionChangesNothing();
    void emptyEditorAsksNothing();
    void addedWordsGoToThePersonalList();
    void noDictionaryIsReported();
    void temporaryFileIsOwnAndUnique();
    void languageIsChosenAndRemembered();
    void startingLanguage_data();
    void startingLanguage();
    void packageOfALanguage_data();
    void packageOfALanguage();
};

// text goes through rtfOf, so "\\par" becomes a paragraph break; expected is compared against the
// trimmed plain text. completed means the final "complete" box is expected, which also takes a
// queued Ok answer.
void SpellCheckTest::walksTheWordsAsAnswered_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("completed");
    // Change All fixes every "teh" at once, so the window shows only two words though "teh" occurs
    // three times.
    QTest::newRow("change all") << "teh quikc fox teh dog teh"
                                << QStringList{"teh>cmdChangeAll", "quikc>cmdChange"}
                                << "the quick fox the dog the" << true;
    // Ignore skips only this occurrence, so "quikc" comes up again. Ignore All skips the later
    // "brwn" too, giving four stops for five misspellings.
    QTest::newRow("ignore, ignore all")
        << "quikc brwn quikc brwn teh"
        << QStringList{"quikc>cmdIgnore", "brwn>cmdIgnoreAll", "quikc>cmdChange", "teh>cmdChange"}
        << "quikc brwn quick brwn the" << true;
    QTest::newRow("typed replacement")
        << "a lazzy dog" << QStringList{"lazzy=very lazy"} << "a very lazy dog" << true;
    // Closing keeps the first change, and no completion box follows.
    QTest::newRow("closing early keeps earlier corrections")
        << "teh quikc brwn" << QStringList{"teh>cmdChange", "quikc>cmdClose"} << "the quikc brwn" << false;
    QTest::newRow("nothing misspelled") << "the quick fox" << QStringList{} << "the quick fox" << true;
    // Tokens holding digits are never shown, so "teh" is the only stop.
    QTest::newRow("numbers are no words")
        << "abc123 2024 teh" << QStringList{"teh>cmdChange"} << "abc123 2024 the" << true;
    // The check continues past a paragraph break, and the break reads back as '\n'.
    QTest::newRow("every paragraph") << "teh\\par quikc" << QStringList{"teh>cmdChange", "quikc>cmdChange"}
                                     << "the\nquick" << true;
}

void SpellCheckTest::walksTheWordsAsAnswered() {
    QFETCH(QString, text);
    QFETCH(QStringList, steps);
    QFETCH(QString, expected);
    QFETCH(bool, completed);
    SpellFixture s(rtfOf(text));
    const QStringList filesBefore = temporaryRtfFiles();
    // With no selection the check first asks whether to check the whole text.
    s.f.prompts.nextAnswer(PromptAnswer::Yes); // check the whole text
    if (completed)
        s.f.prompts.nextAnswer(PromptAnswer::Ok);
    QStringList shown;
    driveSpelling(steps, &shown);

    mEditorSpellCheck_Click(*s.f.app);

    QStringList words;
    for (const QString& step : steps)
        words << step.section(QRegularExpression(QStringLiteral("[>=]")), 0, 0);
    // Comparing the full list checks both the order of the stops and that no extra word was shown.
    QCOMPARE(shown, words);
    QCOMPARE(s.editor().Text().trimmed(), expected);
    QVERIFY(s.f.ws().SiteChanged);
    // Two boxes are the question and the completion message; an early close leaves only the
    // question.
    QCOMPARE(s.f.prompts.boxes().size(), completed ? 2 : 1);
    if (completed)
        QCOMPARE(s.f.prompts.boxes().last().text, QStringLiteral("The spelling check is complete."));
    QVERIFY(s.f.prompts.unexpected().isEmpty());
    QCOMPARE(temporaryRtfFiles(), filesBefore);
}

void SpellCheckTest::replacesExactlyTheSelectionKeepingFormat() {
    // \fs20 is in half-points, giving the 10-point size checked below. "quikc" in the first
    // paragraph is bold.
    SpellFixture s(QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\pard\\f0\\fs20 "
                                  "the {\\b quikc} brwn fox\\par more quikc text\\par}"));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // Characters 4 to 13 are "quikc brwn": "the " takes 0 to 3, "quikc" 4 to 8, the space 9,
    // "brwn" 10 to 13.
    s.editor().setSelStart(4);
    s.editor().setSelLength(10); // "quikc brwn"
    // Only Ok is queued, because a selection is checked without the whole-text question.
    s.f.prompts.nextAnswer(PromptAnswer::Ok);
    QStringList shown;
    driveSpelling({"quikc>cmdChange", "brwn>cmdChange"}, &shown);

    mEditorSpellCheck_Click(*s.f.app);

    QCOMPARE(shown, QStringList({"quikc", "brwn"}));
    // The "quikc" in the second paragraph lies outside the selection and stays.
    QCOMPARE(s.editor().Text(), QStringLiteral("the quick brown fox\nmore quikc text"));
    QTextCursor at(s.editor().document());
    // A cursor's charFormat is that of the character before it. Position 5 reads the bold 'q' of
    // "quick", and position 11 the plain 'b' of "brown".
    at.setPosition(5);
    QVERIFY(at.charFormat().fontWeight() >= QFont::Bold);
    QCOMPARE(at.charFormat().fontPointSize(), 10.0);
    at.setPosition(11);
    QVERIFY(at.charFormat().fontWeight() < QFont::Bold);
    // No question with a selection; the clipboard holds what was sent.
    QCOMPARE(s.f.prompts.texts(), QStringList{QStringLiteral("The spelling check is complete.")});
    // The clipboard now holds the selected text, not "before", so the selection was sent through
    // the clipboard.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("quikc brwn"));
    QVERIFY(s.f.ws().SiteChanged);
    // Saving writes the corrected text to the source's WebSiteInfo column, which plainOf turns
    // back into plain text.
    SaveRecord(*s.f.app);
    QCOMPARE(plainOf(s.f.stored(QStringLiteral("WebSites"), QStringLiteral("NodeKeyValue"), s.key,
                                QStringLiteral("WebSiteInfo"))),
             QStringLiteral("the quick brown fox\nmore quikc text"));
}

// Enter in the Change To box changes the word to the first suggestion, and Escape closes the
// window without a completion box.
void SpellCheckTest::enterChangesEscapeCloses() {
    SpellFixture s(rtfOf(QStringLiteral("teh quikc brwn")));
    s.f.prompts.nextAnswer(PromptAnswer::Yes);
    QStringList shown;
    whenModal([&](QWidget* dialog) {
        auto* changeTo = child<QLineEdit>(dialog, "txtChangeTo");
        shown << child<QLabel>(dialog, "lblWord")->text();
        QTest::keyClick(changeTo, Qt::Key_Return); // the first suggestion
        shown << child<QLabel>(dialog, "lblWord")->text();
        QTest::keyClick(changeTo, Qt::Key_Escape);
        if (dialog->isVisible()) // keys not handled: end the test, not hang it
            qobject_cast<QDialog*>(dialog)->done(QDialog::Rejected);
    });

    mEditorSpellCheck_Click(*s.f.app);

    QCOMPARE(shown, QStringList({"teh", "quikc"}));
    QCOMPARE(s.editor().Text().trimmed(), QStringLiteral("the quikc brwn"));
    QCOMPARE(s.f.prompts.boxes().size(), 1); // the question; closing early says nothing
}

// Declining the question must leave the text, the selection, the changed flag and the clipboard as
// they were.
void SpellCheckTest::noToTheQuestionChangesNothing() {
    SpellFixture s(rtfOf(QStringLiteral("teh quikc")));
    const QString before = s.editor().TextRTF();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    s.f.prompts.nextAnswer(PromptAnswer::No);

    mEditorSpellCheck_Click(*s.f.app);

    QCOMPARE(s.f.prompts.boxes().size(), 1);
    const ScriptedPrompts::Box box = s.f.prompts.boxes().first();
    // The message uses "\r\r" between its two parts.
    QCOMPARE(box.text, QStringLiteral("You are about to Spellcheck the entire note ... Are You Sure?\r\r"
                                      "NOTE: This requires an installed spelling dictionary."));
    QCOMPARE(box.title, QStringLiteral("Quellmark v1.0"));
    QCOMPARE(box.icon, PromptIcon::None);
    QCOMPARE(box.buttons, PromptButtons::YesNo);
    QCOMPARE(s.editor().TextRTF(), before);
    QCOMPARE(s.editor().SelLength(), 0);
    QVERIFY(!s.f.ws().SiteChanged);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

void SpellCheckTest::emptyEditorAsksNothing() {
    // With no text there is nothing to check, so not even the question is asked.
    SpellFixture s{QString()};
    mEditorSpellCheck_Click(*s.f.app);
    QVERIFY(s.f.prompts.boxes().isEmpty());
    QVERIFY(!s.f.ws().SiteChanged);
}

// After Add, the second "zorblax" is not shown; had it been, driveSpelling would reject the window
// and the shown list would differ.
void SpellCheckTest::addedWordsGoToThePersonalList() {
    SpellFixture s(rtfOf(QStringLiteral("zorblax teh zorblax")));
    s.f.prompts.nextAnswer(PromptAnswer::Yes);
    s.f.prompts.nextAnswer(PromptAnswer::Ok);
    QStringList shown;
    driveSpelling({"zorblax>cmdAdd", "teh>cmdChange"}, &shown);

    mEditorSpellCheck_Click(*s.f.app);

    QCOMPARE(shown, QStringList({"zorblax", "teh"}));
    QCOMPARE(s.editor().Text().trimmed(), QStringLiteral("zorblax the zorblax"));
    QVERIFY(QString::fromUtf8(readFile(s.dictionary.personalList())).split(u'\n').contains(u"zorblax"));
    // Another program, or the next run, knows the word too.
    const auto dictionary = EnchantSpelling().requestDictionary(QStringLiteral("en_US"));
    QVERIFY(dictionary);
    QVERIFY(dictionary->check(QStringLiteral("zorblax")));
    // Change only replaces the text; it does not add the misspelling to any list.
    QVERIFY(!dictionary->check(QStringLiteral("teh")));
}

void SpellCheckTest::noDictionaryIsReported() {
    SpellFixture s(rtfOf(QStringLiteral("teh quikc")));
    // Swapped in after start(), so the next check uses the broker that has no dictionary.
    handoffOf(*s.f.app).setSpelling(std::make_unique<NoDictionary>());
    const QString before = s.editor().TextRTF();
    s.f.prompts.nextAnswer(PromptAnswer::Yes);
    s.f.prompts.nextAnswer(PromptAnswer::Ok);

    mEditorSpellCheck_Click(*s.f.app);

    QCOMPARE(s.f.prompts.boxes().size(), 2);
    const ScriptedPrompts::Box box = s.f.prompts.boxes().last();
    // The test runs in the C locale, which reads as American English.
    QCOMPARE(box.text,
             QStringLiteral("We were unable to start the spelling checker.  Spell checking could not "
                            "be performed\r\rNo dictionary for English (en_US) is installed: the "
                            "Debian package hunspell-en-us adds it."));
    QCOMPARE(box.icon, PromptIcon::Information);
    QCOMPARE(box.title, QStringLiteral("Quellmark v1.0"));
    QCOMPARE(s.editor().TextRTF(), before);
    QVERIFY(!s.f.ws().SiteChanged);
}

void SpellCheckTest::temporaryFileIsOwnAndUnique() {
    // Each call must create its own empty file, with no read or write rights for group or others,
    // and never return the same name twice.
    const QString first = MakeTempFileName();
    const QString second = MakeTempFileName();
    QVERIFY(!first.isEmpty() && first != second);
    for (const QString& name : {first, second}) {
        const QFileInfo info(name);
        QCOMPARE(info.absolutePath(), QDir(QDir::tempPath()).absolutePath());
        QVERIFY2(info.fileName().startsWith(QStringLiteral("ii")) &&
                     info.fileName().endsWith(QStringLiteral(".rtf")),
                 qPrintable(name));
        QVERIFY(info.exists());
        QCOMPARE(info.size(), 0);
        // The group and other bits must all be clear.
        QCOMPARE(info.permissions() &
                     (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
        QVERIFY(QFile::remove(name));
    }
}

void SpellCheckTest::languageIsChosenAndRemembered() {
    SpellFixture s(rtfOf(QStringLiteral("der Hund und teh")));
    const QStringList installed = EnchantSpelling().languages();
    QVERIFY2(installed.contains(QStringLiteral("en_US")) && installed.contains(QStringLiteral("de_DE")),
             qPrintable(installed.join(u' ')));
    QCOMPARE(installed.count(QStringLiteral("en_US")), 1); // the system's and the test's, offered once

    // English first (the test's C locale), German chosen on the way: "der" is
    // right in German, and so is "teh" in this small word list.
    s.f.prompts.nextAnswer(PromptAnswer::Yes);
    s.f.prompts.nextAnswer(PromptAnswer::Ok);
    QStringList offered;
    QStringList shown;
    QString missing;
    // The first window records the offered language codes, the current language and word, and the
    // missing-dictionary note. It then switches to German, where "der", "Hund", "und" and "teh"
    // all pass, so no second window follows.
    whenModal([&](QWidget* dialog) {
        auto* languages = child<QComboBox>(dialog, "cboLanguage");
        for (int i = 0; i < languages->count(); ++i)
            offered << languages->itemData(i).toString();
        shown << languages->currentData().toString() << child<QLabel>(dialog, "lblWord")->text();
        missing = child<QLabel>(dialog, "lblMissing")->text();
        // activated is emitted only for a user's choice, not by setCurrentIndex, so the test emits
        // it to act as one.
        emit languages->activated(languages->findData(QStringLiteral("de_DE")));
    });
    mEditorSpellCheck_Click(*s.f.app);

    QCOMPARE(offered, installed);
    QCOMPARE(shown, (QStringList{QStringLiteral("en_US"), QStringLiteral("der")}));
    QVERIFY(missing.isEmpty());
    QCOMPARE(s.f.prompts.texts().last(), QStringLiteral("The spelling check is complete."));
    // The chosen language is stored under Spelling/Language.
    QCOMPARE(s.f.settings->GetSetting(QStringLiteral("Spelling"), QStringLiteral("Language"), {}),
             QStringLiteral("de_DE"));

    // The next check starts in German.
    s.editor().setText(QStringLiteral("der Hund quick"));
    s.f.prompts.nextAnswer(PromptAnswer::Yes);
    QStringList second;
    whenModal([&](QWidget* dialog) {
        second << child<QComboBox>(dialog, "cboLanguage")->currentData().toString()
               << child<QLabel>(dialog, "lblWord")->text();
        // Closing early shows no completion box, so only the Yes answer was queued.
        click(dialog, "cmdClose");
    });
    mEditorSpellCheck_Click(*s.f.app);
    QCOMPARE(second, (QStringList{QStringLiteral("de_DE"), QStringLiteral("quick")}));
}

// Each row gives the installed dictionaries, the stored choice, the desktop locale, the expected
// starting language, and the package named when the desktop's language has no dictionary.
void SpellCheckTest::startingLanguage_data() {
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("missingPackage"); // "" when the desktop's language has a dictionary
    const QStringList both{QStringLiteral("de_DE"), QStringLiteral("en_US")};
    QTest::newRow("desktop's language") << both << ""
                                        << "de_DE"
                                        << "de_DE"
                                        << "";
    QTest::newRow("remembered choice") << both << "en_US"
                                       << "de_DE"
                                       << "en_US"
                                       << "";
    // A remembered language that is no longer installed is ignored, and the desktop's language is
    // used.
    QTest::newRow("remembered, since removed") << both << "fr_FR"
                                               << "de_DE"
                                               << "de_DE"
                                               << "";
    // With no exact match, another country of the same language is used: de_CH picks de_AT.
    QTest::newRow("another country of the language")
        << QStringList{QStringLiteral("de_AT"), QStringLiteral("en_US")} << ""
        << "de_CH"
        << "de_AT"
        << "";
    QTest::newRow("the language alone") << QStringList{QStringLiteral("fr")} << ""
                                        << "fr_BE"
                                        << "fr"
                                        << "";
    // The desktop's language is missing, so American English is used and the note names the German
    // package.
    QTest::newRow("desktop's language missing")
        << QStringList{QStringLiteral("en_GB"), QStringLiteral("en_US")} << ""
        << "de_DE"
        << "en_US"
        << "hunspell-de-de";
    // With neither the desktop's language nor American English installed, the first installed
    // language is used.
    QTest::newRow("neither, nor English") << QStringList{QStringLiteral("nl"), QStringLiteral("pl_PL")} << ""
                                          << "sv_SE"
                                          << "nl"
                                          << "hunspell-sv";
    // With nothing installed the language is empty even though one was remembered, and the note
    // still names the desktop's package.
    QTest::newRow("nothing installed") << QStringList{} << "en_US"
                                       << "pt_BR"
                                       << ""
                                       << "hunspell-pt-br";
    QTest::newRow("C reads as American English") << both << ""
                                                 << "C"
                                                 << "en_US"
                                                 << "";
}

void SpellCheckTest::startingLanguage() {
    QFETCH(QStringList, installed);
    QFETCH(QString, remembered);
    QFETCH(QString, desktop);
    QFETCH(QString, language);
    QFETCH(QString, missingPackage);
    // QLocale("C") gives the C locale, which the last row expects to read as en_US.
    const SpellingLanguage choice = chooseSpellingLanguage(installed, remembered, QLocale(desktop));
    QCOMPARE(choice.language, language);
    if (missingPackage.isEmpty())
        QCOMPARE(choice.missingNote, QString());
    else
        QVERIFY2(choice.missingNote.contains(QStringLiteral(" package ") + missingPackage +
                                             QStringLiteral(" adds")),
                 qPrintable(choice.missingNote));
}

// Some languages have a package per country (de-ch, en-gb, pt-br), others one per language (fr,
// it, pl). Countries without their own package fall back, as de_LU to de-de and en_IN to en-us. nb
// maps to "no", and an encoding suffix is dropped.
void SpellCheckTest::packageOfALanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("package");
    QTest::newRow("German, Germany") << "de_DE"
                                     << "hunspell-de-de";
    QTest::newRow("German, Switzerland") << "de_CH"
                                         << "hunspell-de-ch";
    QTest::newRow("German, Luxembourg") << "de_LU"
                                        << "hunspell-de-de";
    QTest::newRow("British English") << "en_GB"
                                     << "hunspell-en-gb";
    QTest::newRow("Indian English") << "en_IN"
                                    << "hunspell-en-us";
    QTest::newRow("Brazilian Portuguese") << "pt_BR"
                                          << "hunspell-pt-br";
    QTest::newRow("French, Canada") << "fr_CA"
                                    << "hunspell-fr";
    QTest::newRow("Norwegian Bokmal") << "nb_NO"
                                      << "hunspell-no";
    QTest::newRow("with an encoding") << "it_IT.UTF-8"
                                      << "hunspell-it";
    QTest::newRow("language alone") << "pl"
                                    << "hunspell-pl";
}

void SpellCheckTest::packageOfALanguage() {
    QFETCH(QString, language);
    QFETCH(QString, package);
    QCOMPARE(dictionaryPackage(language), package);
}

// QTEST_MAIN builds the application object and runs the slots. The .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(SpellCheckTest)
#include "tst_spellcheck.moc"
