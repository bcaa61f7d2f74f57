#pragma once

#include "common/Prompts.h"

// Message boxes on screen, over the program's active window.
class MessageBoxPrompts : public Prompts {
public:
    PromptAnswer show(const QString& text, const QString& title, PromptIcon icon,
                      PromptButtons buttons) override;
};
