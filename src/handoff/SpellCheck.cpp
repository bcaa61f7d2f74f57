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

std::unique_ptr<SpellingDictionary> EnchantSpelling::requestDictionary() {
    EnchantBroker* broker = enchant_broker_init();
    if (!broker)
        return nullptr;
    // The user's language as the system names it ("de_DE", then "de"); English
    // where the system has no dictionary for it.
    QStringList tags;
    const QString name = QLocale::system().name();
    if (name != QLatin1String("C")) {
        tags << name << name.section(QLatin1Char('_'), 0, 0);
    }
    tags << QStringLiteral("en_US");
    for (const QString& tag : tags) {
        const QByteArray t = tag.toUtf8();
        if (enchant_broker_dict_exists(broker, t.constData()) == 0)
            continue;
        if (EnchantDict* dict = enchant_broker_request_dict(broker, t.constData()))
            return std::make_unique<EnchantDictionary>(broker, dict);
    }
    enchant_broker_free(broker);
    return nullptr;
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
    std::unique_ptr<SpellingDictionary> dictionary;
    QTextDocument document;
    {
        std::optional<BusyCursor> busy(std::in_place);
        dictionary = handoffOf(app).spelling().requestDictionary();
        if (!dictionary || !pasteClipboard(document)) {
            busy.reset();
            app.prompts.Information(QStringLiteral("We were unable to start the spelling checker.") +
                                        QStringLiteral("  Spell checking could not be performed"),
                                    app.ws.AppTitle);
            return;
        }
    }

    // The user corrects the text; closing the window early keeps the
    // corrections made up to then, so the rest goes on either way.
    {
        frmSpelling window(document, *dictionary, app.main);
        // Reaching the end is said, as a word processor says it; Close is not.
        if (!window.start() || window.exec() == QDialog::Accepted)
            app.prompts.Information(QStringLiteral("The spelling check is complete."), app.ws.AppTitle);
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
