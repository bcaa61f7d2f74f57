/*
 * Records every box, answers from the queue in order, and when the queue is empty records the box
 * as unexpected and gives the first button's answer.
 */
#include "ScriptedPrompts.h"

#include <QStringList>

PromptAnswer ScriptedPrompts::show(const QString& text, const QString& title, PromptIcon icon,
                                   PromptButtons buttons) {
    Box box{text, title, icon, buttons};
    m_boxes.append(box);
    if (!m_answers.isEmpty())
        return m_answers.dequeue();
    m_unexpected.append(box);
    // With no queued answer, YesNoCancel gives Yes and OkCancel gives Ok.
    switch (buttons) {
    case PromptButtons::Ok:
    case PromptButtons::OkCancel:
        return PromptAnswer::Ok;
    case PromptButtons::YesNo:
    case PromptButtons::YesNoCancel:
        return PromptAnswer::Yes;
    }
    // Reached only for a buttons value outside the listed cases.
    return PromptAnswer::Ok;
}

QStringList ScriptedPrompts::texts() const {
    QStringList out;
    for (const Box& b : m_boxes)
        out << b.text;
    return out;
}

void ScriptedPrompts::clear() {
    m_boxes.clear();
    m_unexpected.clear();
    // Answers queued before clear() are dropped along with the records.
    m_answers.clear();
}
