#pragma once

#include "station/core/Traces.h"

#include <QObject>
#include <QString>

#include <functional>

class CycleAuto;
class Robot;
class Station;

// The automatic cycle's supervisor and the operator's keys that act on it. The supervisor
// runs passes of the cycle one after the other inside the event that started it (the start
// button, or the end of start-up): it holds while the PLC's safety circuit reports a fault,
// journals a pass that ends in error and restarts it at most twice in a row when the restart
// option is ticked, and ends on a stop, the cancel or emergency key (a pass they cut is not
// restarted, nor one that ended once the program was asked to end), an error it cannot
// restart, an exception, or a database error in any step however the step's text wraps it (the
// kind the pass gives with its text), saying that the boxes the step named are to be checked. The
// window mirrors which of the start and stop buttons shows (AffichageChange).
class SuperviseurCycle : public QObject {
    Q_OBJECT
public:
    SuperviseurCycle(Station& station, Robot& robot, CycleAuto& cycle);

    // The start button: the operator's start. After the emergency key the operator must
    // confirm the restart first (No, the default, starts nothing; nor does a quit or a stop
    // that arrives while the question waits, whatever the answer).
    void Bt_DemarreCycleComplet_Click();
    // The start at the end of start-up: never acknowledges the emergency key, so after it
    // nothing starts.
    void DemarreCycleAuDemarrage();
    // The stop button: the cycle ends after the current step.
    void Bt_ArretCycleAuto_Click();
    // The cancel key: both axes stopped at once, the running sequence stops at its next test,
    // and the cycle with it, without a restart.
    void BT_Touche_Annul_Click();
    // The emergency key: both axes stopped at once, the cycle ended without restart.
    void Bt_Touche_ArrUrg_Click();
    // The restock and reorganisation made due at once; the option model's changes call them.
    void ChkAutoReassortInterneAutomate_Click();
    void Chk_AutoReorganisation_Click();
    void Txt_ParamAutoReorganisation_Change();

    // A quit ordered (quit button, the sibling's order, a signal): while the supervisor runs
    // it acts as the stop button and the program quits once the supervisor has ended (true:
    // deferred); otherwise false, and the caller quits at once. From then on no cycle starts.
    bool ReporteFin();
    // What quits the program; the program sets it.
    std::function<void()> Quitter;

    [[nodiscard]] bool EnCours() const;
    // Whether the start button (and "[F4]") shows; the stop button (and "[F5]") shows otherwise.
    [[nodiscard]] bool DemarrageVisible() const { return !EnCours(); }

    // Waits of the supervisor (ms): the safety hold's step and the pause before a restart.
    static constexpr float kAttenteSecurite = 3000;
    static constexpr float kAttenteRelance = 5000;
    // Passes in error in a row that end the cycle.
    static constexpr qint32 kMaxErreurs = 3;

signals:
    void AffichageChange();

private:
    void Demarre(bool operateur);
    void Supervise();
    // True while the PLC's safety circuit holds the cycle (not re-armed, emergency stop or
    // door, sensors unreadable). The board has no such status: never held there.
    bool MaintienSecurite();
    // Whether a cancel, the emergency key, the stop button or the program's end was asked.
    [[nodiscard]] bool arretDemande() const;
    // The pause before a restart: false, ended at once, when arretDemande.
    bool pauseAvantRelance();

    Station& station_;
    Robot& robot_;
    CycleAuto& cycle_;
    // Untagged lines.
    const AfficheurMessages Message;
    bool finDemandee_ = false;
};
