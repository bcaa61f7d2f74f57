// Spell checking the editor's text, whole or its selection, in the spelling
// window over Enchant. The text goes there through the clipboard and comes back
// through a rich text file, and replaces exactly what was sent.

#include "handoff/Handoff.h"
#include "handoff/SpellingWindow.h"

#include "common/Prompts.h"
#include "editing/Editing.h"
#include "editor/RichTextBox.h"
#include "editor/ScratchText.h"
#include "editor/rtf/Rtf.h"
#include "window/App.h"
#include "window/BusyCursor.h"
#include "window/Settings.h"
#include "window/Window.h"
#include "window/frmMain.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QMimeData>
#include <QTemporaryFile>
#include <QTextDocument>

#include <enchant.h>

#include <optional>

namespace {

const QString kSpelling = QStringLiteral("Spelling");
const QString kLanguage = QStringLiteral("Language");

class EnchantDictionary : public SpellingDictionary {
public:
    EnchantDictionary(EnchantBroker* broker, EnchantDict* dict) : m_broker(broker), m_dict(dict) {}
    ~EnchantDictionary() override {
        enchant_broker_free_dict(m_broker, m_dict);
        enchant_broker_free(m_broker);
    }
    EnchantDictionary(const EnchantDictionary&) = delete;
    EnchantDictionary& operator=(const EnchantDictionary&) = delete;

    bool check(const QString& word) override {
        const QByteArray utf8 = word.toUtf8();
        return enchant_dict_check(m_dict, utf8.constData(), utf8.size()) == 0;
    }
    QStringList suggest(const QString& word) override {
        const QByteArray utf8 = word.toUtf8();
        size_t count = 0;
        char** list = enchant_dict_suggest(m_dict, utf8.constData(), utf8.size(), &count);
        QStringList out;
        for (size_t i = 0; i < count; ++i)
            out << QString::fromUtf8(list[i]);
        if (list)
            enchant_dict_free_string_list(m_dict, list);
        return out;
    }
    void add(const QString& word) override {
        const QByteArray utf8 = word.toUtf8();
        enchant_dict_add(m_dict, utf8.constData(), utf8.size());
    }

private:
    EnchantBroker* m_broker;
    EnchantDict* m_dict;
};

// Deletes the temporary file on every way out.
class RemoveOnExit {
public:
    explicit RemoveOnExit(QString path) : m_path(std::move(path)) {}
    ~RemoveOnExit() {
        if (!m_path.isEmpty())
            QFile::remove(m_path);
    }
    RemoveOnExit(const RemoveOnExit&) = delete;
    RemoveOnExit& operator=(const RemoveOnExit&) = delete;

private:
    QString m_path;
};

// The clipboard's content as a document: its rich text where it has some.
bool pasteClipboard(QTextDocument& document) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return false;
    for (const QString& mime : {QStringLiteral("text/rtf"), QStringLiteral("application/rtf")}) {
        const QByteArray rtf = data->data(mime);
        if (!rtf.isEmpty()) {
            rtf::readRtf(rtf, document);
            return true;
        }
    }
    if (!data->hasText() || data->text().isEmpty())
        return false;
    document.setPlainText(data->text());
    return true;
}

} // namespace

QStringList EnchantSpelling::languages() {
    EnchantBroker* broker = enchant_broker_init();
    if (!broker)
        return {};
    QStringList tags;
    enchant_broker_list_dicts(
        broker,
        [](const char* tag, const char*, const char*, const char*, void* list) {
            static_cast<QStringList*>(list)->append(QString::fromUtf8(tag));
        },
        &tags);
    enchant_broker_free(broker);
    // Two providers may both have a language.
    tags.sort();
    tags.removeDuplicates();
    return tags;
}

std::unique_ptr<SpellingDictionary> EnchantSpelling::requestDictionary(const QString& language) {
    if (language.isEmpty())
        return nullptr;
    EnchantBroker* broker = enchant_broker_init();
    if (!broker)
        return nullptr;
    const QByteArray tag = language.toUtf8();
    if (enchant_broker_dict_exists(broker, tag.constData()) != 0) {
        if (EnchantDict* dict = enchant_broker_request_dict(broker, tag.constData()))
            return std::make_unique<EnchantDictionary>(broker, dict);
    }
    enchant_broker_free(broker);
    return nullptr;
}

QString dictionaryPackage(const QString& language) {
    const QString tag = language.toLower().replace(QLatin1Char('_'), QLatin1Char('-')).section(u'.', 0, 0);
    const QString code = tag.section(u'-', 0, 0);
    // Debian splits these languages by country; an unlisted country gets the
    // first one. Norwegian Bokmal and Nynorsk share one package.
    static const QList<QStringList> byCountry{
        {QStringLiteral("de-de"), QStringLiteral("de-at"), QStringLiteral("de-ch")},
        {QStringLiteral("en-us"), QStringLiteral("en-gb"), QStringLiteral("en-au"), QStringLiteral("en-ca"),
         QStringLiteral("en-za")},
        {QStringLiteral("pt-pt"), QStringLiteral("pt-br")},
    };
    for (const QStringList& family : byCountry) {
        if (family.first().startsWith(code + u'-'))
            return QStringLiteral("hunspell-") + (family.contains(tag) ? tag : family.first());
    }
    if (code == QLatin1String("nb") || code == QLatin1String("nn"))
        return QStringLiteral("hunspell-no");
    return QStringLiteral("hunspell-") + code;
}

SpellingLanguage chooseSpellingLanguage(const QStringList& installed, const QString& remembered,
                                        const QLocale& desktop) {
    // Without a language of its own ("C"), the desktop reads as American English.
    const QString own = desktop.language() == QLocale::C ? QStringLiteral("en_US") : desktop.name();
    const QString code = own.section(u'_', 0, 0);
    QString desktopDictionary;
    if (installed.contains(own))
        desktopDictionary = own;
    else if (installed.contains(code))
        desktopDictionary = code;
    else {
        for (const QString& tag : installed) {
            if (tag.startsWith(code + u'_')) {
                desktopDictionary = tag;
                break;
            }
        }
    }

    SpellingLanguage choice;
    if (desktopDictionary.isEmpty()) {
        choice.missingNote =
            QStringLiteral("No dictionary for %1 (%2) is installed: the Debian package %3 adds it.")
                .arg(QLocale::languageToString(QLocale(own).language()), own, dictionaryPackage(own));
    }
    if (!remembered.isEmpty() && installed.contains(remembered))
        choice.language = remembered;
    else if (!desktopDictionary.isEmpty())
        choice.language = desktopDictionary;
    else if (installed.contains(QStringLiteral("en_US")))
        choice.language = QStringLiteral("en_US");
    else if (!installed.isEmpty())
        choice.language = installed.first();
    return choice;
}

QString MakeTempFileName() {
    // Made and opened by us alone, readable by the user alone; the name ends in
    // ".rtf" from the start, so no second, unreserved name is ever written.
    QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("iiXXXXXX.rtf")));
    file.setAutoRemove(false);
    if (!file.open())
        return {};
    return file.fileName();
}

void mEditorSpellCheck_Click(App& app) {
    SavePendingEdits(app);
    if (app.main->txtSiteDesc->Text().isEmpty())
        return;
    SpellCheck(app);
}

void SpellCheck(App& app) {
    RichTextBox& editor = *app.main->txtSiteDesc;
    if (editor.SelLength() == 0) {
        const QString cr(QChar(13));
        if (!app.prompts.YesNo(
                QStringLiteral("You are about to Spellcheck the entire note ... Are You Sure?") + cr + cr +
                    QStringLiteral("NOTE: This requires an installed spelling dictionary."),
                app.ws.AppTitle))
            return;
        editor.setSelStart(0);
        editor.setSelLength(int(editor.Text().size()));
    }
    editor.setFocus();
    // What Ctrl+Insert does in the editor, done at once: the selection with
    // its formatting goes to the clipboard before the hand-off starts.
    editor.copy();
    WordTools(app, QStringLiteral("Spelling"));
}

void WordTools(App& app, const QString& tool) {
    Q_ASSERT(tool == QLatin1String("Spelling")); // the only tool there is
    RichTextBox& editor = *app.main->txtSiteDesc;
    SpellingBroker& broker = handoffOf(app).spelling();
    QStringList languages;
    SpellingLanguage start;
    std::unique_ptr<SpellingDictionary> dictionary;
    QTextDocument document;
    {
        std::optional<BusyCursor> busy(std::in_place);
        languages = broker.languages();
        start = chooseSpellingLanguage(languages, app.settings.GetSetting(kSpelling, kLanguage, QString()),
                                       QLocale::system());
        dictionary = broker.requestDictionary(start.language);
        if (!dictionary || !pasteClipboard(document)) {
            busy.reset();
            QString text = QStringLiteral("We were unable to start the spelling checker.") +
                           QStringLiteral("  Spell checking could not be performed");
            if (!dictionary && !start.missingNote.isEmpty())
                text += QStringLiteral("\r\r") + start.missingNote;
            app.prompts.Information(text, app.ws.AppTitle);
            return;
        }
    }

    // The user corrects the text; closing the window early keeps the
    // corrections made up to then, so the rest goes on either way.
    {
        frmSpelling window(document, broker, languages, start.language, std::move(dictionary), app.main);
        window.setMissingNote(start.missingNote);
        // Reaching the end is said, as a word processor says it; Close is not.
        if (!window.start() || window.exec() == QDialog::Accepted)
            app.prompts.Information(QStringLiteral("The spelling check is complete."), app.ws.AppTitle);
        // The language the user chose is the one the next check starts with.
        if (window.language() != start.language) {
            app.settings.SaveSetting(kSpelling, kLanguage, window.language());
            app.settings.sync();
        }
    }

    std::optional<BusyCursor> busy(std::in_place);
    const QString fileName = MakeTempFileName();
    const RemoveOnExit removeFile(fileName);
    const auto fail = [&](const QString& why) {
        busy.reset();
        app.prompts.Information(QStringLiteral("The checked text could not be brought back (%1). "
                                               "The text in the editor is unchanged.")
                                    .arg(why),
                                app.ws.AppTitle);
    };
    if (fileName.isEmpty()) {
        fail(QStringLiteral("no temporary file could be made in %1")
                 .arg(QDir::toNativeSeparators(QDir::tempPath())));
        return;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(rtf::writeRtf(document)) < 0 ||
        !file.flush()) {
        fail(file.errorString());
        return;
    }
    file.close();

    ScratchText ResearchInfo;
    if (!ResearchInfo.LoadFile(fileName)) {
        fail(QStringLiteral("%1 could not be read").arg(QDir::toNativeSeparators(fileName)));
        return;
    }
    editor.setSelRTF(ResearchInfo.TextRTF());
    // The checked text is the user's edit, to be saved as any edit is.
    MarkChanged(app);
    ResearchInfo.setText(QString());
    app.ws.DialogJustClosed = true;
}
