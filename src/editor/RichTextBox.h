#pragma once

#include <QColor>
#include <QEvent>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAbstractTextDocumentLayout;
class QMimeData;
class QTextCharFormat;

// The rich text editor of the main window. Stored texts are RTF (kept in the
// database as QString, see rtf::storedText); positions and lengths count
// characters of the plain text, which is Text().
//
// Change tells program changes from user edits:
//  - setTextRTF, setText, LoadFile, setSelText and setSelRTF raise exactly one
//    Change(true) per call, also when the content stays the same, so that a
//    caller expecting "the next notification" always gets it;
//  - typing, the clipboard keys, drag and drop, undo and redo raise Change(false);
//  - formatting a selection (the Sel* format setters) raises one Change(false),
//    and so does setSelAlignment when some paragraph gets a new alignment:
//    these setters serve the user's formatting commands, and an edit of format
//    alone must be saved like any other. Program code that adjusts the format on
//    its own wraps the call in a ProgramChange scope. Formatting the insertion
//    point changes no text and raises nothing.
class RichTextBox : public QTextEdit {
    Q_OBJECT

public:
    // While one of these lives, every Change of the box reports the program.
    class ProgramChange {
    public:
        explicit ProgramChange(RichTextBox& box) : m_box(box) { ++m_box.m_programScopes; }
        ~ProgramChange() { --m_box.m_programScopes; }
        ProgramChange(const ProgramChange&) = delete;
        ProgramChange& operator=(const ProgramChange&) = delete;

    private:
        RichTextBox& m_box;
    };

    explicit RichTextBox(QWidget* parent = nullptr);

    // The plain text the editor gives back for `text`: every kind of line and
    // paragraph end becomes '\n' and a no-break space a blank, as Text() does.
    static QString plainTextOf(QString text);

    // Whole content. Setting replaces it and starts a fresh undo history.
    QString TextRTF() const;
    // TextRTF of a long text, written in steps as a long text is loaded: the window paints
    // between them, and the user may go on in the editor (keys, clicks, the wheel). An edit
    // meanwhile starts the writing again, so that the text written is always one moment's text,
    // the last. Everything else the user does on the window (commands, shortcuts, clicks on
    // other widgets) waits and comes in its order once the text is written; nothing is dropped on
    // the window meanwhile. Nothing when the window replaced the editor's text meanwhile.
    std::optional<QString> TextRTFInSteps();
    // Whether the text is the one TextRTFInSteps last gave, unchanged since.
    bool WrittenAndUnchanged() const { return m_writtenUnchanged; }
    void setTextRTF(const QString& rtf);
    // setTextRTF(QString::fromUtf8(utf8)), for a text read from the database
    // as its bytes (Recordset::FieldBytes): a long RTF text is read without
    // being decoded and encoded again first.
    void setStoredRTF(const QByteArray& utf8);
    QString Text() const;
    // Text().isEmpty(), without copying a long text out.
    bool isEmpty() const;
    void setText(const QString& text);
    // Loads an RTF file, replacing the content; false (content unchanged) when
    // the file cannot be read.
    bool LoadFile(const QString& path);

    // A selection of table cells (dragged from one cell into another) counts
    // from the start of its first cell to the end of its last one, and SelText
    // is the text of that range; SelRTF and the clipboard carry exactly the
    // selected cells, as a table.
    int SelStart() const;
    void setSelStart(int start);
    int SelLength() const;
    void setSelLength(int length);
    QString SelText() const;
    // How many of the characters of Text(), or of SelText() (`selection`), are piece breaks: a
    // long paragraph is shown in pieces (see rtf::cutIntoPieces), and the break between two
    // pieces is no character of the stored text.
    int PieceBreaks(bool selection) const;
    void setSelText(const QString& text);
    QString SelRTF() const;
    void setSelRTF(const QString& rtf);

    // nullopt: the selection has no single value.
    std::optional<bool> SelBold() const;
    void setSelBold(bool on);
    std::optional<bool> SelItalic() const;
    void setSelItalic(bool on);
    std::optional<bool> SelUnderline() const;
    void setSelUnderline(bool on);
    std::optional<bool> SelStrikeThru() const;
    void setSelStrikeThru(bool on);
    // Windows RGB value: red in the low byte, then green, then blue.
    static QColor colorOf(int rgb);
    static int rgbOf(const QColor& color);
    std::optional<int> SelColor() const;
    void setSelColor(int rgb);
    std::optional<QString> SelFontName() const;
    void setSelFontName(const QString& name);
    // Points. Sizes above kMaxFontSize, like those of 0 or less, are refused
    // and leave the text as it was.
    static constexpr double kMaxFontSize = 1638;
    std::optional<double> SelFontSize() const;
    void setSelFontSize(double points);
    // 0 left, 1 right, 2 centre; other values are ignored.
    void setSelAlignment(int alignment);
    // Wrap width in twips; 0 or less wraps at the editor's edge.
    void setRightMargin(int twips);

    // Finds `text` in the plain text from `start` (options: the sum of
    // rtf::FindWholeWord and rtf::FindMatchCase, or 0) and selects the match. Returns its position or -1; the
    // selection stays as it was when nothing matched.
    int Find(const QString& text, int start = 0, int options = 0);

    // Number of embedded pictures and objects.
    int OLEObjectsCount() const;

    // Whether the text shown is laid out to its end. A long text is laid out in steps of a few
    // milliseconds while the window runs; a shorter one by the toolkit, in steps of its own.
    bool isLaidOut() const;
    // Texts of more characters than this are laid out in the editor's own steps.
    static constexpr int kStepLayoutFrom = 100'000;
    // Whether input waits for the text to be laid out (see keyPressEvent).
    bool isInputWaiting() const { return !m_waitingInput.empty(); }

signals:
    void Change(bool byProgram);
    void gotFocus();
    void lostFocus();
    // Before the editor's own handling of the press; position in viewport pixels.
    void mouseDown(Qt::MouseButton button, QPoint position);

protected:
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs `change` as one operation: the document's change signals inside it
    // are collected into one Change. `always`: raise it even if nothing changed.
    template <class F> void asOneChange(bool byProgram, bool always, F&& change);
    template <class F> void replaceContent(F&& load);
    template <class Value, class Read> std::optional<Value> selectionValue(Read read) const;
    void mergeSelectionFormat(const QTextCharFormat& format);
    void onContentsChange(int position, int removed, int added);
    void reportFocusLost();
    void keepPieceBreaksOutOfTyping();
    void cutPastedIntoPieces(int from, int to);
    void startLayoutInSteps();
    void layoutSomeMore();
    void finishLayoutInSteps();
    bool holdInput(QObject* watched, QEvent* event);
    bool holdWhileWriting(QObject* watched, QEvent* event);
    void replayHeldWhenIdle();
    void replayWaitingInput();

    // Building a long text lets the window run after about this many milliseconds.
    static constexpr qint64 kBuildStepMs = 30;

    // One step of laying out a long text takes about this many milliseconds.
    static constexpr qint64 kLayoutStepMs = 15;
    // The layout whose own steps are held back while the editor lays its text out.
    QPointer<QAbstractTextDocumentLayout> m_heldLayout;
    // Laid out from the start of the text up to this position.
    int m_laidOutTo = 0;
    QTimer m_layoutSteps;
    // The user's input to the editor from a key that needs the text laid out to its end, in the
    // order it came, with where it went; handed on once the text is laid out, or at once when the
    // user turns to anything else.
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> m_waitingInput;
    // Sees the application's events while input waits.
    std::unique_ptr<QObject> m_inputHold;
    bool m_replayingInput = false;

    quint64 m_loadGeneration = 0;
    bool m_writingInSteps = false;
    // The user's input to the rest of the window while a text is written in steps, in its order.
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> m_heldWhileWriting;
    // Holds the user's input to the rest of the window while a text is written in steps, and
    // until that input comes (m_heldWhileWriting).
    std::unique_ptr<QObject> m_writeGate;
    // The event loop's depth where that writing began: the held input comes at that depth.
    int m_replayLoopLevel = 0;
    // Loads and writings in steps under way (the window runs events between their steps).
    int m_stepDepth = 0;
    // The last press while a text is written in steps went to the editor, or was held.
    bool m_pressReachedEditor = false;
    bool m_pressHeld = false;
    bool m_writtenUnchanged = false;
    // Paragraphs were cut into pieces since the text was loaded (undo may bring pieces back).
    bool m_mayHavePieces = false;
    std::unique_ptr<QTextDocument> m_keptWhileWriting;
    int m_programScopes = 0;
    int m_operationDepth = 0;
    bool m_operationChanged = false;
    bool m_focusReported = false;
};
