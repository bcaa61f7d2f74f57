#pragma once

#include <QString>

// Every message box of the program goes through a Prompts object, so that the
// store can report failures without knowing about widgets and tests can script
// the answers. The real implementation (window/MessageBoxPrompts) uses QMessageBox.

enum class PromptIcon { None, Information, Question, Exclamation, Critical };
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class PromptAnswer { Ok, Cancel, Yes, No };

class Prompts {
public:
    virtual ~Prompts() = default;

    // Shows one message box and waits for the answer. An empty title means the
    // box has no title of its own (the application's name is shown).
    virtual PromptAnswer show(const QString& text, const QString& title, PromptIcon icon,
                              PromptButtons buttons) = 0;

    void Information(const QString& text, const QString& title) {
        show(text, title, PromptIcon::Information, PromptButtons::Ok);
    }
    bool YesNo(const QString& text, const QString& title, PromptIcon icon = PromptIcon::None) {
        return show(text, title, icon, PromptButtons::YesNo) == PromptAnswer::Yes;
    }
};
