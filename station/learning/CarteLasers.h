#pragma once

#include "station/core/FonctionsEnCours.h"

#include <QString>

#include <optional>

class Parametres;
class Station;

// The gripper's laser board on port 0 (frame type "2"): the only way of the station to its
// four lasers. Lasers 1 and 3 look straight into face 1 and face 2, 2 and 4 at 25 degrees;
// laser 0 stands for all of them (on and off only). With ChkSimulLaser ticked nothing is sent.
class CarteLasers {
public:
    explicit CarteLasers(Station& station) : station_(station) {}

    // "ON", "OFF", "DETECTGOULOTTE" (the laser's detection window, then detection mode), and
    // the laser panel's two read-outs "LECTUREDETECTCONTINU" and "LECTURECONTINU", which run
    // until the operator's cancel. The order is taken in any case and upper-cased in place.
    // "Ok" or an "Err:L.." text.
    QString CommandeLaser(qint32 laser, QString& ordre);
    QString CommandeLaser(qint32 laser, const QString& ordre);

    // One laser's calibrated distance in whole mm, averaged over the samples: "0" when the
    // laser saw nothing valid, or an "Err:L.." text; brut gets the mean raw value.
    QString MesureLaser(qint32 laser, qint32& brut, qint32 echantillons);

    // The laser alone on: "ON" for it and "OFF" for the three others, in laser order. "Ok",
    // or the first result that is not (the lasers after it left as they were).
    QString AllumeSeul(qint32 laser);

private:
    Station& station_;
};

// The start of an operator's function that drives the carriage and the lasers: refused while
// another long function runs, or (with urgence) while the emergency stop waits for its
// acknowledgement; else its entry in the record of running functions, held until it ends. A
// refusal is one line, "<fonction> impossible: " and the reason, or the gripper's usual line.
[[nodiscard]] std::optional<FonctionsEnCours::Garde> DemarreFonctionLaser(Station& station, const QString& fonction,
                                                                         bool urgence);

// Where the carriage stands for a laser to check a place (x, z), with the laser's check
// offsets: the place less OffsetX and OffsetZ plus InvOffsetX and InvOffsetZ. False when that
// lies outside the travel, or does not even fit the controller's numbers.
bool PositionControleLaser(const Parametres& p, qint32 laser, qint64 x, qint64 z, qint32& carriageX,
                           qint32& carriageZ);
