#include "tests/support/ScriptedOperator.h"

MsgAnswer ScriptedOperator::MsgBox(const QString& text, MsgButtons buttons, MsgIcon icon,
                                   const QString& title, int defaultButton)
{
    prompts.append({Prompt::Box, text, title, buttons, icon, defaultButton, {}});
    if (whileAsked)
        whileAsked(prompts.back());
    if (boxAnswers.isEmpty()) {
        ++unanswered;
        return ButtonAnswer(buttons, defaultButton);
    }
    return boxAnswers.dequeue();
}

QString ScriptedOperator::InputBox(const QString& prompt, const QString& title,
                                   const QString& defaultText)
{
    prompts.append({Prompt::Input, prompt, title, MsgButtons::OkCancel, MsgIcon::None, 0, defaultText});
    if (inputAnswers.isEmpty()) {
        ++unanswered;
        return defaultText;
    }
    return inputAnswers.dequeue();
}
