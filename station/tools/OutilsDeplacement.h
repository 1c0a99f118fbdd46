#pragma once

// The technician's motion tools of the main window, as domain code over the panel the window
// mirrors: the manual move to coordinates, a chute, a box or a shelf position with its offset
// and recording modes; the jog keys, stop key, speed, homing and the motion parameters; the
// special positions (bin, rest, eject zones) memorised and reached; the endurance series.
//
// Every start that moves the carriage, homes it, runs a series or reaches a special position
// refuses with one line while another long function runs (a move, a gripper function or tool,
// a laser function, the automatic cycle), holds its own entry while it runs, and asks the operator to acknowledge an emergency stop left set before it clears it. The jog
// and stop keys always act.

#include "platform/db/Database.h"
#include "station/core/FonctionsEnCours.h"
#include "station/core/Station.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class CarteLasers;
class ManipulationBoites;
class Robot;
class Station;

// What the window shows of the tools, the texts as typed: the window writes its controls'
// changes here and follows Change.
class PanneauDeplacements : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QString Txt_PosX_manuel = QStringLiteral("0");
    QString Txt_PosZ_manuel = QStringLiteral("0");
    QString Txt_CodeGoul_manuel;
    QString Cmb_ChoixFace = QStringLiteral("Face 1");
    bool Cmb_ChoixFaceVisible = false;
    // Offset mode 0..8 and recording mode 0..4 (the selected option of each group).
    int Opt_depl_manuel = 0;
    int Opt_MemoPos_Ou_Codeurs = 0;
    // Jog speed 1..64 and its label ("vitesse" until the speed first changes).
    int HSvitesse = 15;
    QString LabelVitesse = QStringLiteral("vitesse");
    QString Txt_NbCycles = QStringLiteral("10");
    // The endurance series' alternation between the ends of each axis, kept for the window's life.
    bool AlternanceX = false;
    bool AlternanceZ = false;

    void Signale() { emit Change(); }

signals:
    void Change();
};

class OutilsDeplacement {
public:
    OutilsDeplacement(Station& station, Robot& robot, ManipulationBoites& boites, CarteLasers& lasers,
                      PanneauDeplacements& panneau);

    // Pseudo-random numbers in [0, 1) for the endurance series; seeded from the clock unless
    // a test sets its own.
    std::function<double()> Aleatoire;

    // The mode text of the recording option group.
    QString ModeMemorisation() const;

    // ---- manual move
    // A click that comes while a relative entry is being converted (its position read lets
    // the button's release through) runs once the box holds the converted target.
    void Bt_Depl_XZ_Manuel_Click();
    void Txt_PosX_manuel_GotFocus();
    void Txt_PosZ_manuel_GotFocus();
    void Txt_CodeGoul_manuel_GotFocus();
    void Txt_PosX_manuel_LostFocus();
    void Txt_PosZ_manuel_LostFocus();
    void Opt_depl_manuel_Click(int index);
    void FrameAffPositions_Click();

    // ---- jog keys, stop, speed, homing, controller settings
    // Key: "Haut", "Bas", "Gauche" or "Droit". A press stops what runs (the cancel, and the
    // axes at once) before the jog starts; a release, another stop request or the program's end
    // while that stop goes out, or that stop unanswered, leaves the carriage standing. A release
    // that comes while the jog is still being sent stops the axes at once, and the jog ends
    // there: none of its frames goes out after that stop.
    void Key_MouseDown(const QString& touche);
    void Key_MouseUp();
    // The cancel, and both axes stopped at once.
    void KeySTOP_Click();
    void HSvitesse_Change(int valeur);
    void Bt_Zero_Mecanique_Click(int index);
    void Bt_SupprFlagHoming_Click();
    void Bt_LectureCapteursFinCourse_Click();
    void Bt_EnvoiConfigCarteDeplacements_Click();
    void Bt_Test_Decalage_TapisTampon_Click();

    // ---- special positions
    void Bt_MemoPosition_Click();
    void Bt_Pos_Repos_Click();
    void Bt_Pos_EjectionUlmix_Click();
    void Bt_Pos_Poubelle_Click();

    // ---- endurance series: 0 X alone, 1 Z alone, 2 both
    void Bt_DeplAleatoire_Click(int index);

    // Whether a start may go on: no other long function runs (else one line, the refusal during
    // a move reading refusDeplacement when given), and an emergency stop left set is
    // acknowledged. Then the cancel is cleared. The tool's entry in the record of running functions comes back, to be held until it ends.
    [[nodiscard]] std::optional<FonctionsEnCours::Garde> Demarre(const QString& fonction,
                                                                 const QString& refusDeplacement = QString());

private:
    void relatif(QString& texte, bool axeX);
    // The stop request (Station::DemandeArret), then the position read (after the press,
    // when one runs); its error shown.
    void arretAxes(Station::Arret arret);
    void message(const QString& texte, const QString& tag = QString());
    void messageSuite(const QString& texte);
    // Shelf, chute, box lookups of the manual move: false when the database failed.
    bool cibleParCode(const QString& code, qint32& x, qint32& z, qint32& largeur, qint32& face);
    void montreFace(qint32 face);
    void memorise(qint32 x, qint32 z);

    // A key pressed whose jog is still being sent: a release or STOP meanwhile sends its stop
    // at once, which ends the jog's exchanges; its position read, which the press's exchange
    // would hold, waits for the press to return.
    bool appuiEnCours_ = false;
    bool relacheEnAttente_ = false;
    // The same for a move asked while a relative entry reads the position.
    bool conversionEnCours_ = false;
    bool clicEnAttente_ = false;

    Station& station_;
    Robot& robot_;
    ManipulationBoites& boites_;
    CarteLasers& lasers_;
    PanneauDeplacements& panneau_;
};

// The whole number a text begins with after blanks, sign included ("12abc" 12, "abc" 0), as
// the position boxes read: ok false when it holds no number at all.
double ValeurTexte(const QString& texte, bool* ok = nullptr);
