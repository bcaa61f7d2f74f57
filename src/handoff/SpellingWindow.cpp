/*
 * Walks a QTextDocument word by word with QTextBoundaryFinder, checking each word against the
 * current dictionary and stopping at the first one that is unknown and not ignored; words listed
 * under Change All are replaced silently along the way. start() finds the first word before
 * exec(). After that, each button replaces or skips the word and calls showNextFrom, which accepts
 * the dialog once nothing is left. m_start, m_end and m_word describe the word on show and are
 * shared by change, the Ignore buttons and useLanguage. Every replacement goes into the document
 * in place.
 */
#include "handoff/SpellingWindow.h"

#include "handoff/Handoff.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Words with digits in them are numbers, codes or dates, not words to spell.
bool isCheckable(QStringView word) {
    // Checkable means at least one letter and no digit: "abc" passes, "a1" fails, and a segment of
    // punctuation such as "--" fails.
    bool letter = false;
    for (const QChar c : word) {
        if (c.isDigit())
            return false;
        letter = letter || c.isLetter();
    }
    return letter;
}

// "English (United States) - en_US"; the tag alone where Qt knows no name for it.
QString languageName(const QString& tag) {
    // QLocale turns a tag it cannot parse into the C locale, so the raw tag is shown instead.
    const QLocale locale(tag);
    if (locale.language() == QLocale::C)
        return tag;
    QString name = QLocale::languageToString(locale.language());
    // Only a tag with a territory gets the bracketed country: "de" gives "German - de".
    if (tag.contains(u'_'))
        name += QStringLiteral(" (%1)").arg(QLocale::territoryToString(locale.territory()));
    return name + QStringLiteral(" - ") + tag;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // With auto-default off, Enter always goes to cmdChange and never to whichever button last had
    // focus.
    b->setAutoDefault(false);
    return b;
}

} // namespace

frmSpelling::frmSpelling(QTextDocument& document, SpellingBroker& broker, const QStringList& languages,
                         const QString& language, std::unique_ptr<SpellingDictionary> dictionary,
                         QWidget* parent)
    : QDialog(parent), m_doc(document), m_broker(broker), m_dict(std::move(dictionary)),
      m_language(language) {
    // findNextFrom, showWord and the Add button use m_dict without checking it.
    Q_ASSERT(m_dict);
    setObjectName(QStringLiteral("frmSpelling"));
    setWindowTitle(QStringLiteral("Spelling"));

    auto* languageLabel = new QLabel(QStringLiteral("&Language:"), this);
    cboLanguage = new QComboBox(this);
    cboLanguage->setObjectName(QStringLiteral("cboLanguage"));
    languageLabel->setBuddy(cboLanguage);
    for (const QString& tag : languages)
        cboLanguage->addItem(languageName(tag), tag);
    // findData gives -1 for a language that is not offered, which leaves the combo empty.
    cboLanguage->setCurrentIndex(cboLanguage->findData(language));
    lblMissing = new QLabel(this);
    lblMissing->setObjectName(QStringLiteral("lblMissing"));
    lblMissing->setTextFormat(Qt::PlainText);
    lblMissing->setWordWrap(true);
    lblMissing->setTextInteractionFlags(Qt::TextSelectableByMouse); // the package name, to copy
    lblMissing->hide();

    auto* notFound = new QLabel(QStringLiteral("Not in dictionary:"), this);
    lblWord = new QLabel(this);
    lblWord->setTextFormat(Qt::PlainText); // a word of the user's text, never markup
    lblWord->setObjectName(QStringLiteral("lblWord"));
    QFont bold = lblWord->font();
    bold.setBold(true);
    lblWord->setFont(bold);
    lblWord->setTextInteractionFlags(Qt::TextSelectableByMouse);

    txtSentence = new QTextEdit(this);
    txtSentence->setObjectName(QStringLiteral("txtSentence"));
    txtSentence->setReadOnly(true);
    txtSentence->setFocusPolicy(Qt::NoFocus);
    // Five lines of context at most, so the suggestions keep their room.
    txtSentence->setMaximumHeight(fontMetrics().lineSpacing() * 5);

    auto* changeToLabel = new QLabel(QStringLiteral("C&hange to:"), this);
    txtChangeTo = new QLineEdit(this);
    txtChangeTo->setObjectName(QStringLiteral("txtChangeTo"));
    changeToLabel->setBuddy(txtChangeTo);
    auto* suggestionsLabel = new QLabel(QStringLiteral("Su&ggestions:"), this);
    lstSuggestions = new QListWidget(this);
    lstSuggestions->setObjectName(QStringLiteral("lstSuggestions"));
    suggestionsLabel->setBuddy(lstSuggestions);

    cmdChange = button(this, "cmdChange", QStringLiteral("&Change"));
    cmdChangeAll = button(this, "cmdChangeAll", QStringLiteral("Change A&ll"));
    cmdIgnore = button(this, "cmdIgnore", QStringLiteral("&Ignore"));
    cmdIgnoreAll = button(this, "cmdIgnoreAll", QStringLiteral("Ig&nore All"));
    cmdAdd = button(this, "cmdAdd", QStringLiteral("&Add to Word List"));
    cmdClose = button(this, "cmdClose", QStringLiteral("Close"));
    // Enter changes the word; Escape closes the window (QDialog's own reject).
    cmdChange->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(languageLabel, 0, 0);
    grid->addWidget(cboLanguage, 0, 1);
    grid->addWidget(lblMissing, 1, 0, 1, 2);
    grid->addWidget(notFound, 2, 0);
    grid->addWidget(lblWord, 2, 1);
    grid->addWidget(txtSentence, 3, 0, 1, 2);
    grid->addWidget(changeToLabel, 4, 0);
    grid->addWidget(txtChangeTo, 4, 1);
    grid->addWidget(suggestionsLabel, 5, 0, Qt::AlignTop);
    grid->addWidget(lstSuggestions, 5, 1);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {cmdChange, cmdChangeAll, cmdIgnore, cmdIgnoreAll, cmdAdd})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(cmdClose);
    grid->addLayout(buttons, 0, 2, 6, 1);

    // activated fires only when the user picks an item, so the setCurrentIndex in useLanguage does
    // not call back in here.
    connect(cboLanguage, &QComboBox::activated, this, &frmSpelling::useLanguage);
    connect(lstSuggestions, &QListWidget::currentTextChanged, txtChangeTo, &QLineEdit::setText);
    connect(lstSuggestions, &QListWidget::itemActivated, this, [this] { change(false); });
    connect(cmdChange, &QPushButton::clicked, this, [this] { change(false); });
    connect(cmdChangeAll, &QPushButton::clicked, this, [this] { change(true); });
    // Only this occurrence is skipped; the same word further on is shown again.
    connect(cmdIgnore, &QPushButton::clicked, this, [this] { showNextFrom(m_end); });
    connect(cmdIgnoreAll, &QPushButton::clicked, this, [this] {
        // Ignore All affects only later words, because the walk never goes back.
        m_ignoreAll.insert(m_word);
        showNextFrom(m_end);
    });
    connect(cmdAdd, &QPushButton::clicked, this, [this] {
        m_dict->add(m_word);
        showNextFrom(m_end);
    });
    // Rejecting tells WordTools not to report completion, but every change already made stays in
    // m_doc.
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
    resize(540, 360);
}

frmSpelling::~frmSpelling() = default;

void frmSpelling::setMissingNote(const QString& note) {
    lblMissing->setText(note);
    lblMissing->setVisible(!note.isEmpty());
}

void frmSpelling::useLanguage(int index) {
    const QString tag = cboLanguage->itemData(index).toString();
    if (tag == m_language)
        return;
    std::unique_ptr<SpellingDictionary> dictionary = m_broker.requestDictionary(tag);
    if (!dictionary) {
        // Listed but not to be had (removed meanwhile): stay with the one in use.
        cboLanguage->setCurrentIndex(cboLanguage->findData(m_language));
        return;
    }
    m_dict = std::move(dictionary);
    m_language = tag;
    // The word shown may be right in the new language: look again from it.
    showNextFrom(m_start);
}

bool frmSpelling::start() {
    if (!findNextFrom(0))
        return false;
    showWord();
    return true;
}

void frmSpelling::showNextFrom(int position) {
    if (findNextFrom(position))
        showWord();
    else
        accept();
}

bool frmSpelling::findNextFrom(int position) {
    // Begins in the block that holds position; later blocks are read from their beginning because
    // position is reset at the end of each pass.
    for (QTextBlock block = m_doc.findBlock(position); block.isValid(); block = block.next()) {
        const QString text = block.text();
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
        finder.setPosition(std::max(0, position - block.position()));
        // A position inside a word is moved to the next boundary, so a fragment of a word is never
        // checked on its own.
        if (!finder.isAtBoundary())
            finder.toNextBoundary();
        // Replacements made here move the rest of the block; `shift` keeps the
        // finder, which works on the text as it was, in step with the document.
        int shift = 0;
        for (qsizetype at = finder.position(); at >= 0 && at < text.size();) {
            // Read before the finder moves on: StartOfItem marks word segments, which separates
            // them from runs of spaces and punctuation.
            const bool startsWord = finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem;
            const qsizetype end = finder.toNextBoundary();
            // toNextBoundary gives -1 when no boundary is left in the block.
            if (end < 0)
                break;
            const QStringView word = QStringView(text).sliced(at, end - at);
            if (startsWord && isCheckable(word) && !m_ignoreAll.contains(word.toString()) &&
                !m_dict->check(word.toString())) {
                // The finder's offsets refer to the block text as it was, so shift turns them into
                // current document positions.
                const int start = block.position() + int(at) + shift;
                const auto changed = m_changeAll.constFind(word.toString());
                if (changed != m_changeAll.cend()) {
                    // Example: Change All from "colour" to "color" returns 5 for a 6-letter word,
                    // so shift drops by 1 and every later word in the block moves one place left.
                    shift += replace(start, start + int(end - at), *changed) - int(end - at);
                } else {
                    m_start = start;
                    m_end = start + int(end - at);
                    m_word = word.toString();
                    return true;
                }
            }
            at = end;
        }
        // Later blocks are scanned from their start.
        position = 0;
    }
    return false;
}

void frmSpelling::showWord() {
    lblWord->setText(m_word);
    // The word in its sentence, marked, as the user wrote it.
    const QTextBlock block = m_doc.findBlock(m_start);
    const QString text = block.text();
    const int inBlock = m_start - block.position();
    QTextBoundaryFinder sentences(QTextBoundaryFinder::Sentence, text);
    sentences.setPosition(inBlock);
    // from becomes the start of the sentence that holds the word, or the word itself when it
    // begins a sentence.
    qsizetype from = sentences.isAtBoundary() ? inBlock : sentences.toPreviousBoundary();
    sentences.setPosition(inBlock + m_word.size());
    qsizetype to = sentences.isAtBoundary() ? inBlock + m_word.size() : sentences.toNextBoundary();
    // The context is clipped to 200 characters on either side. A -1 from the finder becomes 0 for
    // from and the block length for to.
    from = std::max<qsizetype>(std::max<qsizetype>(from, 0), inBlock - 200);
    to = std::min<qsizetype>(to < 0 ? text.size() : to, inBlock + m_word.size() + 200);
    // The surrounding text is escaped so it shows literally; only the marked word carries markup.
    txtSentence->setHtml(
        text.mid(from, inBlock - from).toHtmlEscaped() +
        QStringLiteral("<b><font color=\"#c00000\">%1</font></b>").arg(m_word.toHtmlEscaped()) +
        text.mid(inBlock + m_word.size(), to - inBlock - m_word.size()).toHtmlEscaped());

    const QStringList suggestions = m_dict->suggest(m_word);
    lstSuggestions->clear();
    lstSuggestions->addItems(suggestions);
    if (suggestions.isEmpty())
        txtChangeTo->setText(m_word);
    else
        lstSuggestions->setCurrentRow(0); // the first suggestion is the likeliest
    // With the text selected, typing replaces it straight away.
    txtChangeTo->setFocus();
    txtChangeTo->selectAll();
}

int frmSpelling::replace(int start, int end, const QString& text) {
    QTextCursor cursor(&m_doc);
    // The replacement takes the format of the word's first letter.
    cursor.setPosition(start + 1);
    const QTextCharFormat format = cursor.charFormat();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    // Inserting over the selection replaces the word in one step with the format taken above.
    cursor.insertText(text, format);
    // The new length lets callers work out the shift and where to resume.
    return int(text.size());
}

void frmSpelling::change(bool all) {
    const QString to = txtChangeTo->text();
    // A second Change All for the same word overwrites the earlier target.
    if (all)
        m_changeAll.insert(m_word, to);
    // The search resumes after the inserted text, so it is not checked again: "teh" at 10 changed
    // to "the" resumes at 13.
    showNextFrom(m_start + replace(m_start, m_end, to));
}
