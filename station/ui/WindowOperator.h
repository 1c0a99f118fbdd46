#pragma once

#include "platform/screen/Screen.h"
#include "station/core/OperatorInterface.h"

#include <QPointer>

#include <functional>

class FrmListe;
class QPlainTextEdit;
class QWidget;

// The operator interface on real windows: message and input boxes over the main window,
// the keyboard state, and the message zone control once the window is attached.
class WindowOperator final : public OperatorInterface {
public:
    WindowOperator() = default;
    ~WindowOperator() override;

    // The window that owns the boxes and the message zone control.
    void Attach(QWidget* parent, QPlainTextEdit* messageZone);

    MsgAnswer MsgBox(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title,
                     int defaultButton) override;
    QString InputBox(const QString& prompt, const QString& title,
                     const QString& defaultText) override;
    bool CtrlDown() const override;
    bool ShiftDown() const override;
    void EndProgram(int exitCode) override;
    QString MessageZoneText() const override;
    void SetMessageZoneText(const QString& text) override;
    void AppendMessageZone(const QString& text) override;
    void ReplaceLastMessageLine(const QString& line) override;
    QString ListeTexte() const override;
    void SetListeTexte(const QString& text) override;
    void AfficheListe() override;
    bool OuvreDocument(const QString& path) override;

    // Whether nobody sees the boxes (offscreen: a service, a run without a display). Then a
    // box waits for no click: its title and text go to the standard error and to the
    // station's trace, and it answers as Escape would. A test that answers real boxes itself
    // says otherwise.
    std::function<bool()> PersonneNeVoitLEcran = platform::NobodySeesTheScreen;
    // The station's trace of a box nobody saw (its message zone and trace file).
    std::function<void(const QString&)> Trace;

    // The text list window's Load (its translation), run each time a fresh one is created.
    std::function<void(QWidget*)> ChargementListe;

private:
    // A box nobody sees: its title, text and the answer it takes, written where they are read.
    void SansEcran(const QString& title, const QString& text, const QString& reponse) const;

    // The text list window, created at its first use and gone once the operator closed it.
    FrmListe* FenetreListe();

    QPointer<QWidget> parent_;
    QPointer<QPlainTextEdit> zone_;
    QString pendingZone_; // text written before the window exists
    QPointer<FrmListe> liste_;
};
