#pragma once

#include <QDialog>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTextDocument;
class QTextEdit;
class SpellingBroker;
class SpellingDictionary;

// The spelling window: walks the misspelled words of a document in order and
// corrects the document in place. Closing it early keeps what was changed.
// The language can be changed on the way: the word shown is checked again,
// and the walk goes on, in the new language.
class frmSpelling : public QDialog {
    Q_OBJECT
public:
    // `languages`: the installed ones to offer; `dictionary` is the one of `language`.
    frmSpelling(QTextDocument& document, SpellingBroker& broker, const QStringList& languages,
                const QString& language, std::unique_ptr<SpellingDictionary> dictionary, QWidget* parent);
    ~frmSpelling() override;

    // Moves to the first misspelled word; false when there is none.
    bool start();
    // A line under the language saying what is missing ("" hides it).
    void setMissingNote(const QString& note);
    // The language in use.
    QString language() const { return m_language; }

    QComboBox* cboLanguage = nullptr;
    QLabel* lblMissing = nullptr;
    QLabel* lblWord = nullptr;
    QTextEdit* txtSentence = nullptr;
    QLineEdit* txtChangeTo = nullptr;
    QListWidget* lstSuggestions = nullptr;
    QPushButton* cmdChange = nullptr;
    QPushButton* cmdChangeAll = nullptr;
    QPushButton* cmdIgnore = nullptr;
    QPushButton* cmdIgnoreAll = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdClose = nullptr;

private:
    // Shows the next misspelled word from `position` on, making the changes
    // asked for with Change All on the way; closes the window after the last.
    void showNextFrom(int position);
    bool findNextFrom(int position);
    void showWord();
    int replace(int start, int end, const QString& text);
    void change(bool all);
    void useLanguage(int index);

    QTextDocument& m_doc;
    SpellingBroker& m_broker;
    std::unique_ptr<SpellingDictionary> m_dict;
    QString m_language;
    int m_start = 0;
    int m_end = 0;
    QString m_word;
    QHash<QString, QString> m_changeAll;
    QSet<QString> m_ignoreAll;
};
