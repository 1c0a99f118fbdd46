#pragma once

// The carriage move (the station's only one) and the edge positions the controller captures
// during a move; the usage counters of moves and distance; the measuring modes that record
// encoder steps, captured edges or laser distances while the carriage travels.

#include <QString>

#include <array>
#include <vector>

class QFile;
class Station;
class CommandesXZ;
class ConfigurationXZ;
class HomingXZ;

// An edge captured during a move (mm, and the millisecond clock).
struct PositionDetectee {
    qint32 X = 0;
    qint32 Z = 0;
    qint32 Temps = 0;
};

// A laser sample taken during a move (mm; XCodeur in raw X steps).
struct MesureLaserXZ {
    qint32 X = 0;
    qint32 Z = 0;
    qint32 Mesure = 0;
    qint32 Temps = 0;
    qint32 XCodeur = 0;
};

class DeplacementsXZ {
public:
    static constexpr int NbMaxPositionsDetectees = 200;
    static constexpr int NbMaxMesuresLaser = 2000;

    DeplacementsXZ(Station& station, CommandesXZ& xz, ConfigurationXZ& config, HomingXZ& homing);

    // Moves the carriage to x, z in mm (0: that axis does not move) in mode "Depl.Normal",
    // "MemoPosCodeurs", "MemoDetectFronts" or "MemoMesuresLaser" + laser digit; "Ok" or an
    // error text of the XZ layer.
    QString demDeplXZ(qint32 x, qint32 z, const QString& mode);
    // Reads one captured edge into x, z (mm): "Ok", "" when the reply is not a number, or D05.
    QString LitPositionDetectee(qint32& x, qint32& z);
    // Empties the controller's edge memory; the last read's result.
    QString RazPositionsDetectees();

    // Entries 1..200 (index 0 unused), and their count.
    std::array<PositionDetectee, NbMaxPositionsDetectees + 1> TabPositionsDetectees{};
    qint32 NbPositionsDetectees = 0;
    // Entries 1..2000 (index 0 unused), and their count.
    std::vector<MesureLaserXZ> TabMesuresLaser = std::vector<MesureLaserXZ>(NbMaxMesuresLaser + 1);
    qint32 NbMesuresLaser = 0;

private:
    // One move, and what each attempt leads to: a new attempt (the steps computed again), the
    // special move's steps sent as they are, or the end with the move's result.
    struct DeplEnCours;
    enum class Suite { Tentative, Envoi, Fin };
    // How the poll of a running move ended: arrived, one of the two time-outs, or the move's
    // end (an interruption or a failed read, its text in the move's result).
    enum class FinSuivi { Arrivee, TimeOutPC, TimeOutAutomate, Interrompu };

    QString deplacement(qint32 x, qint32 z, const QString& mode, QFile& trace);
    // Opens the encoder trace for appending (a failure is told, the move goes on); the clock.
    qint64 ouvreTrace(QFile& trace);
    QString simuleDeplacement(qint32 x, qint32 z, const QString& mode);
    // The move's command for the steps of the attempt; empty, the field's error in refus, when
    // a step count does not fit its field (nothing is sent then).
    QString commandeDeplacement(const DeplEnCours& d, QString& refus) const;
    // Sends the command and follows the move to its arrival, its time-out or the controller's
    // refusal.
    Suite envoieEtSuit(DeplEnCours& d, const QString& commande);
    // The controller's "POM NOk": the homing, then the move again from its first attempt.
    Suite traitePomNOk(DeplEnCours& d, const QString& f);
    // The controller's "Err2": both axes stopped, the position read, the move again.
    Suite traiteErr2(DeplEnCours& d, const QString& f);
    // Polls the position until the move arrives, times out or ends.
    FinSuivi suitDeplacement(DeplEnCours& d);
    // The pause between two polls, or the edge read of the board; false when that read failed.
    bool attendPointSuivant(DeplEnCours& d);
    // Stop, safety status, then a new attempt, the special move, or the end.
    Suite traiteTimeOut(DeplEnCours& d, FinSuivi fin);
    // The move 50 mm beyond the target, after which the target is asked again.
    Suite deplacementSpecial(DeplEnCours& d, const QString& fleche);
    // The position read after the arrival; the target again after a special move, or a new
    // attempt when the carriage stands more than 1 mm off it.
    Suite traiteArrivee(DeplEnCours& d);
    Suite relanceSiEcart(DeplEnCours& d);
    // The cancel or emergency request, when one is set: both axes stopped and its text in
    // resultat (true).
    bool interruption(QString& resultat);
    void compteDeplacement(qint32 x, qint32 z);
    void ligneTrace(QFile& fichier, qint64 t0, qint32 sx, qint32 sz);
    void noteFront(qint32 x, qint32 z);
    void noteMesureLaser(const QString& mode);
    QString lectureFrontsAutomate();
    // One edge read: "Ok", D05, or "" when the reply holds no position (its text in reponse).
    QString litFront(qint32& x, qint32& z, QString& reponse);
    // The same for the move, which never ends with "": such a reply gives a D99 text.
    QString lectureFront(qint32& x, qint32& z);
    void message(const QString& text);
    void messageSuite(const QString& text);
    void journal(const QString& detail);
    void attente(int ms);
    bool simulation() const;

    Station& station_;
    CommandesXZ& xz_;
    ConfigurationXZ& config_;
    HomingXZ& homing_;
};
