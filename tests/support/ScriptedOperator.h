#pragma once

#include "station/core/OperatorInterface.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <functional>

// The operator as a script: every prompt is recorded, answers come from queues.
// A prompt with no queued answer takes the box's default button (or the default text)
// and is counted in `unanswered`, so a test sees a question it did not expect.
class ScriptedOperator final : public OperatorInterface {
public:
    struct Prompt {
        enum Kind { Box, Input } kind;
        QString text;
        QString title;
        MsgButtons buttons = MsgButtons::OkOnly;
        MsgIcon icon = MsgIcon::None;
        int defaultButton = 0;
        QString defaultText;
    };

    QQueue<MsgAnswer> boxAnswers;
    // Runs while a message box is asked, before it is answered: what happens while the
    // operator reads it (a signal, a datagram, another click).
    std::function<void(const Prompt&)> whileAsked;
    // Boxes nobody answers, as on a screen nobody watches: each stays open, its own event
    // loop running, until a stop signal closes it; it then answers as Escape would. Once a
    // stop has come, a box asked answers so at once.
    bool boitesModales = false;
    int fermeesParArret = 0;
    QQueue<QString> inputAnswers;
    QList<Prompt> prompts;
    int unanswered = 0;
    bool ctrl = false;
    bool shift = false;
    bool ended = false;
    int exitCode = 0;
    QString zone;
    // Hears each text added to the message zone, as it is added.
    std::function<void(const QString&)> surMessage;
    QString liste;
    int listeAffichee = 0;
    QStringList documentsOuverts;
    // The viewer of a document fails to start.
    bool documentEchoue = false;

    MsgAnswer MsgBox(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title,
                     int defaultButton) override;
    QString InputBox(const QString& prompt, const QString& title,
                     const QString& defaultText) override;
    bool CtrlDown() const override { return ctrl; }
    bool ShiftDown() const override { return shift; }
    void EndProgram(int code) override
    {
        ended = true;
        exitCode = code;
    }
    QString MessageZoneText() const override { return zone; }
    void SetMessageZoneText(const QString& text) override { zone = text; }
    void AppendMessageZone(const QString& text) override
    {
        zone += text;
        if (surMessage)
            surMessage(text);
    }
    QString ListeTexte() const override { return liste; }
    void SetListeTexte(const QString& text) override { liste = text; }
    void AfficheListe() override { ++listeAffichee; }
    bool OuvreDocument(const QString& path) override
    {
        documentsOuverts << path;
        return !documentEchoue;
    }

private:
    // A modal box's wait: until a stop signal, or none when one has come.
    void AttendArret();
};
