#pragma once

#include "common/Prompts.h"

#include <QList>
#include <QQueue>

// Records every message box instead of showing it and answers from a queue.
// A box shown with no queued answer is recorded as unexpected and answered
// with the box's first button; tests check unexpected() at their end.
class ScriptedPrompts : public Prompts {
public:
    struct Box {
        QString text;
        QString title;
        PromptIcon icon;
        PromptButtons buttons;
    };

    PromptAnswer show(const QString& text, const QString& title, PromptIcon icon,
                      PromptButtons buttons) override;

    void nextAnswer(PromptAnswer answer) { m_answers.enqueue(answer); }

    const QList<Box>& boxes() const { return m_boxes; }
    QStringList texts() const;
    const QList<Box>& unexpected() const { return m_unexpected; }
    int pendingAnswers() const { return int(m_answers.size()); }
    void clear();

private:
    QList<Box> m_boxes;
    QList<Box> m_unexpected;
    QQueue<PromptAnswer> m_answers;
};
