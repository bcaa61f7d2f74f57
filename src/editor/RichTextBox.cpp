#include "editor/RichTextBox.h"

#include "editor/rtf/Find.h"
#include "editor/rtf/Rtf.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextTable>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

namespace {

const QString kRtfMime = QStringLiteral("text/rtf");
const QString kRtfMimeAlt = QStringLiteral("application/rtf");

QByteArray rtfFrom(const QMimeData* source) {
    for (const QString& mime : {kRtfMime, kRtfMimeAlt}) {
        if (source->hasFormat(mime)) {
            QByteArray data = source->data(mime);
            if (!data.isEmpty())
                return data;
        }
    }
    return {};
}

bool isBold(const QTextCharFormat& format) {
    return format.fontWeight() > QFont::Medium;
}

bool isUnderlined(const QTextCharFormat& format) {
    return format.underlineStyle() != QTextCharFormat::NoUnderline || format.fontUnderline();
}

// The format typed text takes when it replaces the selection: that of the first
// selected character, without what makes a character a picture or an object.
QTextCharFormat insertionFormat(const QTextCursor& cursor) {
    QTextCharFormat format;
    if (cursor.hasSelection()) {
        QTextCursor first(cursor.document());
        first.setPosition(cursor.selectionStart() + 1);
        format = first.charFormat();
    } else {
        format = cursor.charFormat();
    }
    for (int property : {int(QTextFormat::ObjectType), int(QTextFormat::ObjectIndex),
                         int(QTextFormat::ImageName), int(QTextFormat::ImageWidth),
                         int(QTextFormat::ImageHeight), int(QTextFormat::ImageQuality), int(rtf::PieceBreak)})
        format.clearProperty(property);
    return format;
}

// `cursor` widened to whole paragraphs where its ends are in a paragraph shown in pieces: the
// anchor at the start of its first piece, the position in its last one.
// (Widened to the starts of its first and last blocks otherwise, which touches the same blocks.)
QTextCursor widenedToParagraphs(QTextCursor cursor) {
    QTextDocument* doc = cursor.document();
    QTextBlock first = doc->findBlock(cursor.selectionStart());
    QTextBlock last = doc->findBlock(cursor.selectionEnd());
    while (first.previous().isValid() && rtf::continuesInNext(first.previous()))
        first = first.previous();
    while (rtf::continuesInNext(last))
        last = last.next();
    cursor.setPosition(first.position());
    cursor.setPosition(last.position(), QTextCursor::KeepAnchor);
    return cursor;
}

// The places of the piece breaks in [start, end), in order.
std::vector<int> pieceBreaksIn(const QTextDocument& doc, int start, int end) {
    std::vector<int> breaks;
    for (QTextBlock b = doc.findBlock(start); b.isValid() && b.position() < end; b = b.next()) {
        const int separator = b.position() + b.length() - 1;
        if (separator >= start && separator < end && rtf::continuesInNext(b))
            breaks.push_back(separator);
    }
    return breaks;
}

// The selected text as plain text for other programs: a piece break is no line end.
QString plainTextForOthers(const QTextCursor& cursor) {
    QString text = cursor.selectedText();
    const int start = cursor.selectionStart();
    const std::vector<int> breaks = pieceBreaksIn(*cursor.document(), start, cursor.selectionEnd());
    // From the end back, so that the places before stay where they were.
    for (auto it = breaks.rbegin(); it != breaks.rend(); ++it)
        text.remove(*it - start, 1);
    return RichTextBox::plainTextOf(text);
}

// The selection as a range of positions. A selection of table cells spans from
// the start of its first cell to the end of its last one.
std::pair<int, int> selectionSpan(const QTextCursor& cursor) {
    if (cursor.hasComplexSelection()) {
        if (const QTextTable* table = cursor.currentTable()) {
            int row = 0, rows = 0, column = 0, columns = 0;
            cursor.selectedTableCells(&row, &rows, &column, &columns);
            const QTextTableCell first = table->cellAt(row, column);
            const QTextTableCell last = table->cellAt(row + rows - 1, column + columns - 1);
            if (rows > 0 && columns > 0 && first.isValid() && last.isValid())
                return {first.firstPosition(), last.lastPosition()};
        }
    }
    return {cursor.selectionStart(), cursor.selectionEnd()};
}

// An event filter that hands every event to a function.
class EventHook : public QObject {
public:
    explicit EventHook(std::function<bool(QObject*, QEvent*)> hook) : m_hook(std::move(hook)) {}
    ~EventHook() override {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeEventFilter(this);
    }
    EventHook(const EventHook&) = delete;
    EventHook& operator=(const EventHook&) = delete;
    bool eventFilter(QObject* watched, QEvent* event) override { return m_hook(watched, event); }

private:
    std::function<bool(QObject*, QEvent*)> m_hook;
};

} // namespace

RichTextBox::RichTextBox(QWidget* parent) : QTextEdit(parent) {
    // Text no run gives a font to is in the default font, never in the toolkit's generic
    // face, which is what a saved text would otherwise name.
    setFont(QFont(QStringLiteral("Arial"), 10));
    connect(document(), &QTextDocument::contentsChange, this, &RichTextBox::onContentsChange);
    m_layoutSteps.setInterval(0);
    connect(&m_layoutSteps, &QTimer::timeout, this, &RichTextBox::layoutSomeMore);
    // The focus can also move away while the window is inactive (a widget given
    // the focus by program); the window's next activation tells us then.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        connect(app, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            // The menu bar opened from the keyboard gives the focus back when it closes.
            if (now && now != this && !isAncestorOf(now) && now->window() == window() &&
                !qobject_cast<QMenuBar*>(now))
                reportFocusLost();
        });
    }
}

QString RichTextBox::plainTextOf(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& c : text) {
        switch (c.unicode()) {
        case u'\r':
        case 0x2028: // line separator
        case 0x2029: // paragraph separator
        case 0xfdd0: // start of a frame (tables)
        case 0xfdd1: // end of a frame
            c = u'\n';
            break;
        case 0x00a0:
            c = u' ';
            break;
        default:
            break;
        }
    }
    return text;
}

template <class F> void RichTextBox::asOneChange(bool byProgram, bool always, F&& change) {
    const bool outer = m_operationDepth == 0;
    if (outer)
        m_operationChanged = false;
    ++m_operationDepth;
    change();
    --m_operationDepth;
    if (outer && (always || m_operationChanged))
        emit Change(byProgram || m_programScopes > 0);
}

void RichTextBox::onContentsChange(int, int removed, int added) {
    m_writtenUnchanged = false;
    if (removed == 0 && added == 0)
        return;
    if (m_operationDepth > 0) {
        m_operationChanged = true;
        return;
    }
    emit Change(m_programScopes > 0);
}

template <class F> void RichTextBox::replaceContent(F&& load) {
    // Keys typed before a new text comes go to the text they were typed into.
    replayWaitingInput();
    ++m_stepDepth;
    const auto stepsOver = qScopeGuard([this] { --m_stepDepth; });
    asOneChange(true, true, [&] {
        // The new content is built in a document of its own, which no layout
        // watches, and then handed to the editor, which lays out the part in
        // view at once and the rest in steps while the window keeps running.
        // Filled in place, a long text would be laid out while it is built and
        // again for the cursor. The text shown until then stays in the editor
        // while the new one is built: nothing ever sees a half-built text.
        const quint64 generation = ++m_loadGeneration;
        // The text shown until now is not laid out further while the new one is built.
        m_layoutSteps.stop();
        QTextDocument* previous = document();
        auto doc = std::make_unique<QTextDocument>();
        doc->setDefaultFont(previous->defaultFont());
        doc->setDefaultTextOption(previous->defaultTextOption());
        doc->setDocumentMargin(previous->documentMargin());
        doc->setIndentWidth(previous->indentWidth());
        doc->setUseDesignMetrics(previous->useDesignMetrics());
        // Without a page size the document is not laid out when the editor
        // attaches its layout to it (at the toolkit's default width, all of
        // it); the editor gives it its own width, and lays it out, right after.
        doc->setPageSize(QSizeF(0, 0));
        // A fresh document has no undo history: undo never brings back the
        // text that was shown before.
        const bool undo = previous->isUndoRedoEnabled();
        doc->setUndoRedoEnabled(false);
        // A long text takes a while to build: the window paints meanwhile, but
        // takes no input, so no command and no keystroke runs before the load
        // is over (they run after it, on the new text).
        QElapsedTimer sinceEvents;
        sinceEvents.start();
        const rtf::Pause pause = [&sinceEvents] {
            if (sinceEvents.elapsed() < kBuildStepMs)
                return;
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            sinceEvents.restart();
        };
        load(*doc, pause);
        // A load the program started while this one let the window run has
        // shown the newer text: it stays.
        if (generation != m_loadGeneration)
            return;
        m_writtenUnchanged = false;
        m_mayHavePieces = rtf::cutIntoPieces(*doc) > 0;
        doc->setUndoRedoEnabled(undo);
        doc->setModified(false);
        previous = document();
        disconnect(previous, &QTextDocument::contentsChange, this, &RichTextBox::onContentsChange);
        // The editor deletes a document it regards as its own; one of ours that
        // outlives the hand-over goes here.
        const QPointer<QTextDocument> left(previous);
        QTextDocument* shown = doc.get();
        shown->setParent(this);
        doc.release(); // owned by the editor now
        setDocument(shown);
        connect(shown, &QTextDocument::contentsChange, this, &RichTextBox::onContentsChange);
        if (left && left->parent() == this) {
            // A text being written in steps is read until the writing is over.
            if (m_writingInSteps) {
                left->setParent(nullptr);
                m_keptWhileWriting.reset(left.data());
            } else {
                delete left.data();
            }
        }
        setTextCursor(QTextCursor(shown));
        startLayoutInSteps();
    });
}

// The toolkit lays a text out lazily, but in steps that grow to 200,000 characters, each of
// which holds the window still for a quarter of a second or more; and whatever needs a place
// further down (the end of the text, a scroll far down) lays out everything before it at once.
// A long text is therefore laid out by the editor itself, from its start, in steps of about
// kLayoutStepMs between two turns of the window's event loop, with the toolkit's own steps held
// back meanwhile: a click or a key waits one short step at most, and some seconds after a long
// text is shown all of it is laid out.
void RichTextBox::startLayoutInSteps() {
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    if (m_heldLayout && m_heldLayout != layout)
        m_heldLayout->removeEventFilter(this);
    m_heldLayout = nullptr;
    m_laidOutTo = 0;
    m_layoutSteps.stop();
    if (document()->characterCount() <= kStepLayoutFrom || isLaidOut()) {
        replayWaitingInput();
        return;
    }
    m_heldLayout = layout;
    layout->installEventFilter(this);
    m_layoutSteps.start();
}

void RichTextBox::layoutSomeMore() {
    QTextDocument* doc = document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    if (layout != m_heldLayout) {
        startLayoutInSteps();
        return;
    }
    const int end = doc->characterCount();
    // A new width lays the text out again from its start: so do the steps.
    if (m_laidOutTo > 0) {
        const QTextBlock before = doc->findBlock(m_laidOutTo - 1);
        if (before.isValid() && before.layout()->lineCount() == 0)
            m_laidOutTo = 0;
    }
    // About a page at a time: the toolkit lays out up to the block asked for, and on to the
    // next place where it keeps its progress.
    constexpr int kCharactersAsked = 2000;
    QElapsedTimer step;
    step.start();
    qreal bottom = 0;
    while (m_laidOutTo < end && step.elapsed() < kLayoutStepMs) {
        const QTextBlock block = doc->findBlock(std::min(m_laidOutTo + kCharactersAsked, end - 1));
        if (!block.isValid())
            break;
        bottom = layout->blockBoundingRect(block).bottom();
        m_laidOutTo = std::max(m_laidOutTo + 1, block.position() + block.length());
    }
    // The scroll bars follow the part laid out (the editor asks the layout for its size).
    emit layout->documentSizeChanged(QSizeF(doc->textWidth(), bottom));
    if (m_laidOutTo >= end)
        finishLayoutInSteps();
}

void RichTextBox::finishLayoutInSteps() {
    m_layoutSteps.stop();
    if (m_heldLayout)
        m_heldLayout->removeEventFilter(this);
    m_heldLayout = nullptr;
    replayWaitingInput();
}

// The toolkit places the cursor, and paints a selection, by laying the text out up to there at
// once: on a long text still being laid out, a jump to its end or a selection of all of it would
// hold the window for seconds. Such a key waits until the steps reach the end, and so does all
// input to the editor after it, in its order; the window stays with the user meanwhile. Whatever
// the user turns to instead (another widget, a shortcut of the window, a drop) first hands the
// waiting input on, so that it is never lost nor overtaken.
void RichTextBox::keyPressEvent(QKeyEvent* event) {
    const bool toTheEnd = event->matches(QKeySequence::MoveToEndOfDocument) ||
                          event->matches(QKeySequence::SelectEndOfDocument) ||
                          event->matches(QKeySequence::SelectAll);
    if (m_heldLayout && m_waitingInput.empty() && !m_replayingInput && toTheEnd) {
        m_waitingInput.emplace_back(this, std::unique_ptr<QEvent>(event->clone()));
        if (!m_inputHold)
            m_inputHold = std::make_unique<EventHook>(
                [this](QObject* watched, QEvent* held) { return holdInput(watched, held); });
        QCoreApplication::instance()->installEventFilter(m_inputHold.get());
        viewport()->setCursor(Qt::BusyCursor);
        event->accept();
        return;
    }
    if (m_mayHavePieces &&
        (!event->text().isEmpty() || event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)) {
        QTextCursor cursor = textCursor();
        if (!cursor.hasSelection()) {
            // Backspace at a piece's start and Delete at its end take the character on the other
            // side of the piece break, as they would in a paragraph not in pieces.
            const bool plainKey = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
            if (plainKey && event->key() == Qt::Key_Backspace && cursor.atBlockStart() &&
                cursor.block().previous().isValid() && rtf::continuesInNext(cursor.block().previous())) {
                cursor.movePosition(QTextCursor::PreviousCharacter);
                setTextCursor(cursor);
            } else if (event->matches(QKeySequence::Delete) && cursor.atBlockEnd() &&
                       rtf::continuesInNext(cursor.block())) {
                cursor.movePosition(QTextCursor::NextCharacter);
                setTextCursor(cursor);
            }
        }
        keepPieceBreaksOutOfTyping();
    }
    QTextEdit::keyPressEvent(event);
}

void RichTextBox::inputMethodEvent(QInputMethodEvent* event) {
    if (m_mayHavePieces)
        keepPieceBreaksOutOfTyping();
    QTextEdit::inputMethodEvent(event);
}

void RichTextBox::keepPieceBreaksOutOfTyping() {
    // At the start of an emptied piece the cursor takes its format from the piece break before
    // it: text typed there, and a paragraph end typed after that, would carry the mark.
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        return;
    QTextCharFormat format = cursor.charFormat();
    if (!format.hasProperty(rtf::PieceBreak))
        return;
    format.clearProperty(rtf::PieceBreak);
    setCurrentCharFormat(format);
}

bool RichTextBox::holdInput(QObject* watched, QEvent* event) {
    if (m_waitingInput.empty())
        return false;
    const bool mine = watched == this || watched == viewport();
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        if (mine) {
            m_waitingInput.emplace_back(watched, std::unique_ptr<QEvent>(event->clone()));
            return true;
        }
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonDblClick)
            replayWaitingInput();
        return false;
    case QEvent::MouseMove:
        if (mine && static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton) {
            m_waitingInput.emplace_back(watched, std::unique_ptr<QEvent>(event->clone()));
            return true;
        }
        return false;
    case QEvent::ShortcutOverride:
        if (watched == this) {
            // A key the editor handles itself comes as a key press, and waits; a shortcut of the
            // window runs after the input before it.
            const std::unique_ptr<QEvent> probe(event->clone());
            probe->ignore();
            QTextEdit::event(probe.get());
            if (probe->isAccepted()) {
                event->accept();
                return true;
            }
        }
        replayWaitingInput();
        return false;
    case QEvent::Drop:
    case QEvent::Close:
        replayWaitingInput();
        return false;
    default:
        return false;
    }
}

void RichTextBox::replayWaitingInput() {
    if (m_waitingInput.empty())
        return;
    QCoreApplication::instance()->removeEventFilter(m_inputHold.get());
    viewport()->setCursor(Qt::IBeamCursor);
    auto waiting = std::move(m_waitingInput);
    m_waitingInput.clear();
    // Before the text is laid out to its end, the toolkit lays out what these need at once.
    m_replayingInput = true;
    const auto over = qScopeGuard([this] { m_replayingInput = false; });
    for (auto& [target, event] : waiting) {
        if (target)
            QCoreApplication::sendEvent(target, event.get());
    }
}

bool RichTextBox::isLaidOut() const {
    const QTextBlock last = document()->lastBlock();
    return !last.isValid() || last.layout()->lineCount() > 0;
}

bool RichTextBox::eventFilter(QObject* watched, QEvent* event) {
    // The held layout's timers: its own steps, and its report of a new size, which
    // layoutSomeMore gives instead.
    if (watched == m_heldLayout && event->type() == QEvent::Timer)
        return true;
    return QTextEdit::eventFilter(watched, event);
}

void RichTextBox::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    startLayoutInSteps();
}

QString RichTextBox::TextRTF() const {
    return rtf::storedText(rtf::writeRtf(*document()));
}

namespace {
// Thrown from a step of the writing when the text it reads has changed or gone.
struct TextChangedMeanwhile {};
} // namespace

std::optional<QString> RichTextBox::TextRTFInSteps() {
    // An event run between two steps that writes the text again writes it at once.
    if (m_writingInSteps)
        return TextRTF();
    m_writingInSteps = true;
    ++m_stepDepth;
    // Still there when the input held by an earlier writing has not come yet: it holds on.
    if (!m_writeGate) {
        m_pressReachedEditor = false;
        m_pressHeld = false;
        m_replayLoopLevel = QThread::currentThread()->loopLevel();
        m_writeGate = std::make_unique<EventHook>(
            [this](QObject* watched, QEvent* event) { return holdWhileWriting(watched, event); });
        QCoreApplication::instance()->installEventFilter(m_writeGate.get());
    }
    const auto over = qScopeGuard([this] {
        --m_stepDepth;
        m_writingInSteps = false;
        m_keptWhileWriting.reset();
        replayHeldWhenIdle();
    });
    while (true) {
        const QPointer<QTextDocument> doc(document());
        bool changed = false;
        const QMetaObject::Connection watch =
            connect(doc, &QTextDocument::contentsChange, this, [&changed] { changed = true; });
        const auto unwatch = qScopeGuard([&watch] { disconnect(watch); });
        QElapsedTimer sinceEvents;
        sinceEvents.start();
        const rtf::Pause pause = [&] {
            if (sinceEvents.elapsed() < kBuildStepMs)
                return;
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            sinceEvents.restart();
            // The writer reads the document as it stands: once it changed, what was read is
            // another moment's text, and the document's structure may have moved under it.
            if (changed || !doc || doc != document())
                throw TextChangedMeanwhile();
        };
        try {
            const QByteArray rtf = rtf::writeRtf(*doc, pause);
            // The stored text is rtf::storedText(rtf), made in steps too: it alone is tens of MB.
            QString stored;
            stored.reserve(rtf.size());
            constexpr qsizetype kStep = 1024 * 1024;
            for (qsizetype at = 0; at < rtf.size(); at += kStep) {
                stored += QLatin1StringView(rtf.constData() + at, std::min(kStep, rtf.size() - at));
                pause();
            }
            m_writtenUnchanged = true;
            return stored;
        } catch (const TextChangedMeanwhile&) {
        }
        if (!doc || doc != document())
            return std::nullopt;
        // The user edited the text meanwhile: the text as it is now is written, from the start.
    }
}

void RichTextBox::replayHeldWhenIdle() {
    // What the user did elsewhere on the window meanwhile comes once the program is back with the
    // user: not in a step of a load or a writing, nor under a dialog or menu, nor in a loop the
    // save ran. Until then the gate holds on, so that later input comes after it.
    QTimer::singleShot(0, this, [this] {
        if (!m_writeGate || m_writingInSteps)
            return;
        if (m_stepDepth > 0 || QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
            QThread::currentThread()->loopLevel() > m_replayLoopLevel) {
            QTimer::singleShot(10, this, [this] { replayHeldWhenIdle(); });
            return;
        }
        QCoreApplication::instance()->removeEventFilter(m_writeGate.get());
        m_writeGate.reset();
        auto held = std::move(m_heldWhileWriting);
        m_heldWhileWriting.clear();
        const QPointer<QWidget> top(window());
        for (std::size_t i = 0; i < held.size(); ++i) {
            const QPointer<QObject> target = held[i].first;
            QEvent* event = held[i].second.get();
            if (!target)
                continue;
            // A click gives the widget under it the focus first, as the window system's click does
            // (a click handed on by the program does not).
            if (top &&
                (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
                QWidget* under = target->isWindowType()
                                     ? top->childAt(top->mapFromGlobal(
                                           static_cast<QMouseEvent*>(event)->globalPosition().toPoint()))
                                     : qobject_cast<QWidget*>(target.data());
                while (under && !(under->focusPolicy() & Qt::ClickFocus) && !under->isWindow())
                    under = under->parentWidget();
                if (under && (under->focusPolicy() & Qt::ClickFocus))
                    under->setFocus(Qt::MouseFocusReason);
            }
            QCoreApplication::sendEvent(target, event);
            if (m_writeGate) {
                // That input started another writing, which holds input again: the rest of this
                // comes before what it holds.
                m_heldWhileWriting.insert(m_heldWhileWriting.begin(),
                                          std::make_move_iterator(held.begin() + std::ptrdiff_t(i) + 1),
                                          std::make_move_iterator(held.end()));
                return;
            }
        }
    });
}

bool RichTextBox::holdWhileWriting(QObject* watched, QEvent* event) {
    QWidget* top = window();
    const auto inEditor = [this](const QWidget* widget) {
        return widget && (widget == this || isAncestorOf(widget));
    };
    // Whether the event is on this window, not on a dialog or menu over it.
    const auto onThisWindow = [&] {
        if (watched->isWindowType())
            return watched == top->windowHandle();
        return watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == top;
    };
    const auto hold = [&] {
        m_heldWhileWriting.emplace_back(watched, std::unique_ptr<QEvent>(event->clone()));
        return true;
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel: {
        if (!onThisWindow())
            return false;
        const auto* input = static_cast<QSinglePointEvent*>(event);
        // The window hands a click to the widget under it, after giving that widget the focus:
        // so a click is held before, where the window receives it.
        const QWidget* target = watched->isWindowType()
                                    ? top->childAt(top->mapFromGlobal(input->globalPosition().toPoint()))
                                    : static_cast<QWidget*>(watched);
        const bool pressed =
            event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
        // A press held takes its moves and release along, wherever they go; so does a press in the
        // editor, which is not held.
        if (!pressed && event->type() != QEvent::Wheel && m_pressHeld) {
            if (event->type() == QEvent::MouseButtonRelease && input->buttons() == Qt::NoButton)
                m_pressHeld = false;
            return hold();
        }
        if (inEditor(target) || (!pressed && event->type() != QEvent::Wheel && m_pressReachedEditor)) {
            if (pressed)
                m_pressReachedEditor = true;
            else if (event->type() == QEvent::MouseButtonRelease && input->buttons() == Qt::NoButton)
                m_pressReachedEditor = false;
            return false;
        }
        // Moving over the window without a button is no command: it is not kept.
        if (event->type() == QEvent::MouseMove && input->buttons() == Qt::NoButton)
            return false;
        if (pressed)
            m_pressHeld = true;
        return hold();
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
        if (!onThisWindow() || watched->isWindowType() || inEditor(static_cast<QWidget*>(watched)))
            return false;
        return hold();
    case QEvent::Shortcut:
        // The window's commands wait, unless a dialog over the window has the user.
        if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
            return false;
        return hold();
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return onThisWindow() ? hold() : false;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        // A drag cannot wait: nothing is dropped on the window until the text is written.
        if (!onThisWindow())
            return false;
        event->ignore();
        return true;
    default:
        return false;
    }
}

void RichTextBox::setTextRTF(const QString& rtf) {
    replaceContent([&](QTextDocument& doc, const rtf::Pause& pause) { rtf::readRtf(rtf, doc, pause); });
}

void RichTextBox::setStoredRTF(const QByteArray& utf8) {
    replaceContent([&](QTextDocument& doc, const rtf::Pause& pause) { rtf::readStored(utf8, doc, pause); });
}

QString RichTextBox::Text() const {
    return toPlainText();
}

bool RichTextBox::isEmpty() const {
    return document()->isEmpty();
}

void RichTextBox::setText(const QString& text) {
    replaceContent([&](QTextDocument& doc, const rtf::Pause&) {
        doc.setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    });
}

bool RichTextBox::LoadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    replaceContent([&](QTextDocument& doc, const rtf::Pause& pause) { rtf::readRtf(bytes, doc, pause); });
    return true;
}

int RichTextBox::SelStart() const {
    return selectionSpan(textCursor()).first;
}

void RichTextBox::setSelStart(int start) {
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::clamp(start, 0, document()->characterCount() - 1));
    setTextCursor(cursor);
}

int RichTextBox::SelLength() const {
    const auto [start, end] = selectionSpan(textCursor());
    return end - start;
}

void RichTextBox::setSelLength(int length) {
    QTextCursor cursor = textCursor();
    const int start = SelStart();
    cursor.setPosition(start);
    cursor.setPosition(std::clamp(start + std::max(length, 0), start, document()->characterCount() - 1),
                       QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

QString RichTextBox::SelText() const {
    const QTextCursor cursor = textCursor();
    if (cursor.hasComplexSelection()) {
        const auto [start, end] = selectionSpan(cursor);
        return Text().mid(start, end - start);
    }
    return plainTextOf(cursor.selectedText());
}

void RichTextBox::cutPastedIntoPieces(int from, int to) {
    // A long paragraph put in is shown in pieces too.
    if (rtf::cutIntoPieces(*document(), from, to) > 0)
        m_mayHavePieces = true;
}

int RichTextBox::PieceBreaks(bool selection) const {
    if (!m_mayHavePieces)
        return 0;
    const auto [start, end] =
        selection ? selectionSpan(textCursor()) : std::pair{0, document()->characterCount() - 1};
    return int(pieceBreaksIn(*document(), start, end).size());
}

void RichTextBox::setSelText(const QString& text) {
    asOneChange(true, true, [&] {
        QTextCursor cursor = textCursor();
        const QTextCharFormat format = insertionFormat(cursor);
        cursor.beginEditBlock();
        const int from = cursor.selectionStart();
        cursor.insertText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), format);
        cutPastedIntoPieces(from, cursor.position());
        cursor.endEditBlock();
        setTextCursor(cursor);
    });
}

QString RichTextBox::SelRTF() const {
    return rtf::storedText(rtf::writeRtf(textCursor()));
}

void RichTextBox::setSelRTF(const QString& rtf) {
    const QByteArray bytes = rtf::rtfBytes(rtf);
    asOneChange(true, true, [&] {
        QTextCursor cursor = textCursor();
        cursor.beginEditBlock();
        const int from = cursor.selectionStart();
        if (bytes.isEmpty())
            cursor.removeSelectedText();
        else
            rtf::insertRtf(bytes, cursor);
        cutPastedIntoPieces(from, cursor.position());
        cursor.endEditBlock();
        setTextCursor(cursor);
    });
}

template <class Value, class Read> std::optional<Value> RichTextBox::selectionValue(Read read) const {
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return read(cursor.charFormat());
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    std::optional<Value> value;
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.position() >= end || fragment.position() + fragment.length() <= start)
                continue;
            Value v = read(fragment.charFormat());
            if (!value)
                value = std::move(v);
            else if (*value != v)
                return std::nullopt;
        }
    }
    if (!value) // only paragraph ends selected
        return read(cursor.charFormat());
    return value;
}

void RichTextBox::mergeSelectionFormat(const QTextCharFormat& format) {
    if (!textCursor().hasSelection()) {
        mergeCurrentCharFormat(format); // the insertion point: no text changes
        return;
    }
    asOneChange(false, false, [&] { mergeCurrentCharFormat(format); });
}

std::optional<bool> RichTextBox::SelBold() const {
    return selectionValue<bool>(isBold);
}

void RichTextBox::setSelBold(bool on) {
    QTextCharFormat format;
    format.setFontWeight(on ? QFont::Bold : QFont::Normal);
    mergeSelectionFormat(format);
}

std::optional<bool> RichTextBox::SelItalic() const {
    return selectionValue<bool>([](const QTextCharFormat& f) { return f.fontItalic(); });
}

void RichTextBox::setSelItalic(bool on) {
    QTextCharFormat format;
    format.setFontItalic(on);
    mergeSelectionFormat(format);
}

std::optional<bool> RichTextBox::SelUnderline() const {
    return selectionValue<bool>(isUnderlined);
}

void RichTextBox::setSelUnderline(bool on) {
    QTextCharFormat format;
    format.setUnderlineStyle(on ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline);
    mergeSelectionFormat(format);
}

std::optional<bool> RichTextBox::SelStrikeThru() const {
    return selectionValue<bool>([](const QTextCharFormat& f) { return f.fontStrikeOut(); });
}

void RichTextBox::setSelStrikeThru(bool on) {
    QTextCharFormat format;
    format.setFontStrikeOut(on);
    mergeSelectionFormat(format);
}

QColor RichTextBox::colorOf(int rgb) {
    return QColor(rgb & 0xff, (rgb >> 8) & 0xff, (rgb >> 16) & 0xff);
}

int RichTextBox::rgbOf(const QColor& color) {
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

std::optional<int> RichTextBox::SelColor() const {
    return selectionValue<int>([](const QTextCharFormat& f) {
        // No colour of its own is the automatic colour: black.
        return f.hasProperty(QTextFormat::ForegroundBrush) ? rgbOf(f.foreground().color()) : 0;
    });
}

void RichTextBox::setSelColor(int rgb) {
    QTextCharFormat format;
    format.setForeground(colorOf(rgb));
    mergeSelectionFormat(format);
}

std::optional<QString> RichTextBox::SelFontName() const {
    const QString fallback = document()->defaultFont().family();
    return selectionValue<QString>([&](const QTextCharFormat& f) {
        const QStringList families = f.fontFamilies().toStringList();
        if (!families.isEmpty())
            return families.first();
        return f.hasProperty(QTextFormat::FontFamily) ? f.stringProperty(QTextFormat::FontFamily) : fallback;
    });
}

void RichTextBox::setSelFontName(const QString& name) {
    QTextCharFormat format;
    format.setFontFamilies({name});
    mergeSelectionFormat(format);
}

std::optional<double> RichTextBox::SelFontSize() const {
    const double fallback = document()->defaultFont().pointSizeF();
    return selectionValue<double>([&](const QTextCharFormat& f) {
        return f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : fallback;
    });
}

void RichTextBox::setSelFontSize(double points) {
    if (!(points > 0 && points <= kMaxFontSize))
        return;
    QTextCharFormat format;
    format.setFontPointSize(points);
    mergeSelectionFormat(format);
}

void RichTextBox::setSelAlignment(int alignment) {
    Qt::Alignment wanted;
    switch (alignment) {
    case 0:
        wanted = Qt::AlignLeft;
        break;
    case 1:
        wanted = Qt::AlignRight;
        break;
    case 2:
        wanted = Qt::AlignHCenter;
        break;
    default:
        return;
    }
    // A paragraph in pieces is aligned as a whole.
    QTextCursor edit = widenedToParagraphs(textCursor());
    const QTextBlock last = document()->findBlock(edit.selectionEnd());
    bool differs = false;
    for (QTextBlock block = document()->findBlock(edit.selectionStart()); block.isValid();
         block = block.next()) {
        differs = differs || (block.blockFormat().alignment() & Qt::AlignHorizontal_Mask) != wanted;
        if (block == last)
            break;
    }
    if (!differs) // a paragraph already aligned so is no change
        return;
    asOneChange(false, false, [&] {
        QTextBlockFormat format;
        format.setAlignment(wanted);
        edit.mergeBlockFormat(format);
    });
}

void RichTextBox::setRightMargin(int twips) {
    if (twips <= 0) {
        setLineWrapMode(QTextEdit::WidgetWidth);
        startLayoutInSteps();
        return;
    }
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    setLineWrapColumnOrWidth(qRound(twips * logicalDpiX() / 1440.0));
    startLayoutInSteps();
}

int RichTextBox::Find(const QString& text, int start, int options) {
    if (text.isEmpty()) // matches nowhere; spares copying out a long text
        return -1;
    // Looked for in the text without its piece breaks, so that a match may run across one.
    QString plain = Text();
    std::vector<int> breaks; // where each piece break was, in the text without the ones before it
    if (m_mayHavePieces)
        breaks = pieceBreaksIn(*document(), 0, document()->characterCount());
    for (auto it = breaks.rbegin(); it != breaks.rend(); ++it)
        plain.remove(*it, 1);
    for (std::size_t i = 0; i < breaks.size(); ++i)
        breaks[i] -= int(i);
    // Between the two: a place of the text without breaks, and of the editor's text.
    const auto fromEditor = [&](int position) {
        int before = 0;
        while (before < int(breaks.size()) && breaks[size_t(before)] + before < position)
            ++before;
        return position - before;
    };
    const auto toEditor = [&](int position) {
        return position + int(std::upper_bound(breaks.begin(), breaks.end(), position) - breaks.begin());
    };
    const int found = rtf::find(plain, text, fromEditor(start), options);
    if (found < 0)
        return -1;
    const int at = toEditor(found);
    QTextCursor cursor = textCursor();
    cursor.setPosition(at);
    cursor.setPosition(toEditor(found + int(text.size()) - 1) + 1, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    return at;
}

int RichTextBox::OLEObjectsCount() const {
    return rtf::embeddedObjectCount(*document());
}

QMimeData* RichTextBox::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    const QTextDocumentFragment fragment(cursor);
    auto data = std::make_unique<QMimeData>();
    // Other programs keep the formatting from RTF or HTML; plain text for the rest.
    const QByteArray rtfData = rtf::writeRtf(cursor);
    data->setData(kRtfMime, rtfData);
    data->setData(kRtfMimeAlt, rtfData);
    data->setHtml(fragment.toHtml());
    if (cursor.hasComplexSelection()) {
        // The selected cells only, one a line, without the lines the table's
        // own start and end would add.
        QString text = fragment.toPlainText();
        if (text.startsWith(u'\n'))
            text.remove(0, 1);
        if (text.endsWith(u'\n'))
            text.chop(1);
        data->setText(text);
    } else {
        data->setText(m_mayHavePieces ? plainTextForOthers(cursor) : SelText());
    }
    return data.release(); // the caller owns it
}

bool RichTextBox::canInsertFromMimeData(const QMimeData* source) const {
    return !rtfFrom(source).isEmpty() || QTextEdit::canInsertFromMimeData(source);
}

void RichTextBox::insertFromMimeData(const QMimeData* source) {
    const QByteArray data = rtfFrom(source);
    QTextCursor cursor = textCursor();
    const int from = cursor.selectionStart();
    cursor.beginEditBlock();
    if (data.isEmpty()) {
        if (m_mayHavePieces)
            keepPieceBreaksOutOfTyping();
        QTextEdit::insertFromMimeData(source); // HTML, then plain text
        cursor = textCursor();
    } else {
        rtf::insertRtf(data, cursor);
    }
    cutPastedIntoPieces(from, cursor.position());
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

void RichTextBox::focusInEvent(QFocusEvent* event) {
    QTextEdit::focusInEvent(event);
    if (!m_focusReported) {
        m_focusReported = true;
        emit gotFocus();
    }
}

void RichTextBox::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    // A pop-up menu, the menu bar opened from the keyboard, or another window
    // (a dialog, another program) becoming active, leaves the editor the
    // focus widget it comes back to: no focus moved.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::MenuBarFocusReason)
        return;
    if (event->reason() == Qt::ActiveWindowFocusReason && window()->focusWidget() == this)
        return;
    reportFocusLost();
}

void RichTextBox::reportFocusLost() {
    if (!m_focusReported)
        return;
    m_focusReported = false;
    emit lostFocus();
}

void RichTextBox::mousePressEvent(QMouseEvent* event) {
    emit mouseDown(event->button(), event->position().toPoint());
    QTextEdit::mousePressEvent(event);
}
