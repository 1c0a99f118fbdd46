#pragma once

#include <QString>

// What domain code may ask of the operator. The main window implements it; tests use a
// scripted fake. The answers keep the usual message-box numbers (Ok 1 to No 7) so that an
// answer reads the same wherever it is compared, stored or traced.

// The windows' sizes and positions kept in twips: this many to a pixel.
constexpr int kTwipsParPixel = 15;

enum class MsgButtons { OkOnly, OkCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgAnswer { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

class OperatorInterface {
public:
    virtual ~OperatorInterface() = default;

    // Modal message box. defaultButton is the 0-based index of the button that Enter takes.
    virtual MsgAnswer MsgBox(const QString& text, MsgButtons buttons = MsgButtons::OkOnly,
                             MsgIcon icon = MsgIcon::None, const QString& title = QString(),
                             int defaultButton = 0) = 0;
    // Modal input box; an empty text when the operator cancels.
    virtual QString InputBox(const QString& prompt, const QString& title = QString(),
                             const QString& defaultText = QString()) = 0;

    // Key state at the moment of the call.
    [[nodiscard]] virtual bool CtrlDown() const = 0;
    [[nodiscard]] virtual bool ShiftDown() const = 0;

    // Ends the program at once, without the shutdown sequence. The caller returns right after.
    virtual void EndProgram(int exitCode = 0) = 0;

    // The message zone: a multi-line text the station appends to.
    virtual QString MessageZoneText() const = 0;
    virtual void SetMessageZoneText(const QString& text) = 0;
    virtual void AppendMessageZone(const QString& text) = 0;
    // Puts `line` (ended by CR LF) in place of the zone's last line.
    virtual void ReplaceLastMessageLine(const QString& line)
    {
        const QString text = MessageZoneText();
        const qsizetype end = text.endsWith(QStringLiteral("\r\n")) ? text.size() - 2 : text.size();
        const qsizetype start = end < 2 ? -1 : text.lastIndexOf(QStringLiteral("\r\n"), end - 2);
        SetMessageZoneText(text.left(start < 0 ? 0 : start + 2) + line);
    }

    // The text list window: its whole text (lines ended by CR LF), set before or while it is
    // shown, and showing it (not modal).
    virtual QString ListeTexte() const = 0;
    virtual void SetListeTexte(const QString& text) = 0;
    virtual void AfficheListe() = 0;

    // Opens a document (report, manual) with the program associated with it; false when
    // none could be started.
    [[nodiscard]] virtual bool OuvreDocument(const QString& path) = 0;
};

// Buttons of a box in order, and the answer each gives.
int ButtonCount(MsgButtons buttons);
MsgAnswer ButtonAnswer(MsgButtons buttons, int index);
// What Escape answers: the cancelling button when there is one, else the last (AbortRetryIgnore
// has none: Ignore). Also a box's answer when a stop signal closes it or comes before it.
MsgAnswer EscapeAnswer(MsgButtons buttons);
