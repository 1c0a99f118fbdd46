/*
 * Prompts are logged first, then answered in a fixed order of precedence: the modal wait if
 * boitesModales is set, else the queue, else the default, which counts as unanswered.
 */
#include "tests/support/ScriptedOperator.h"

#include "station/core/Evenements.h"

#include <QEventLoop>
#include <QTimer>

void ScriptedOperator::AttendArret()
{
    if (Evenements::FinDemandee()) {
        ++fermeesParArret;
        return;
    }
    // A test whose stop never comes fails instead of hanging: the box then answers after a
    // long while, not counted as closed by a stop.
    QEventLoop boucle;
    // Tells the two ways out of the loop apart: only the stop callback sets it, so after the 30 s
    // timer fermeesParArret stays unchanged.
    bool parArret = false;
    QTimer::singleShot(30000, &boucle, &QEventLoop::quit);
    const Evenements::Boucle attente([&] {
        parArret = true;
        boucle.quit();
    });
    boucle.exec();
    if (parArret)
        ++fermeesParArret;
}

MsgAnswer ScriptedOperator::MsgBox(const QString& text, MsgButtons buttons, MsgIcon icon,
                                   const QString& title, int defaultButton)
{
    prompts.append({Prompt::Box, text, title, buttons, icon, defaultButton, {}});
    if (whileAsked)
        whileAsked(prompts.back());
    // Comes before the queue: a modal box leaves boxAnswers and unanswered as they were.
    if (boitesModales) {
        AttendArret();
        return EscapeAnswer(buttons);
    }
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
    if (boitesModales) {
        AttendArret();
        // A null string, not defaultText, whether a stop or the timer ended the wait.
        return {};
    }
    if (inputAnswers.isEmpty()) {
        ++unanswered;
        return defaultText;
    }
    return inputAnswers.dequeue();
}
