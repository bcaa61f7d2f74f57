#pragma once

#include <QDialog>
#include <QHash>
#include <QSet>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTextDocument;
class QTextEdit;
class SpellingDictionary;

// The spelling window: walks the misspelled words of a document in order and
// corrects the document in place. Closing it early keeps what was changed.
class frmSpelling : public QDialog {
    Q_OBJECT
public:
    frmSpelling(QTextDocument& document, SpellingDictionary& dictionary, QWidget* parent);

    // Moves to the first misspelled word; false when there is none.
    bool start();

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

    QTextDocument& m_doc;
    SpellingDictionary& m_dict;
    int m_start = 0;
    int m_end = 0;
    QString m_word;
    QHash<QString, QString> m_changeAll;
    QSet<QString> m_ignoreAll;
};
