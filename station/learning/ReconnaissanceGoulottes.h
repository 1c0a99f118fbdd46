#pragma once

#include <QString>

class DetectionTroncon;
class CarteLasers;
class Robot;
class Station;

// The channel number of the chute between a wall and the previous wall toward the plateau's
// right end, from the wall's distance p to that end and the rail type's pitch: 0 when the wall
// is refused (after a remark on the station's open message line, tag "A"). The type is
// upper-cased in place; pas and limite receive the type's pitch and the width limit before any
// refusal. The face does not matter.
qint32 NumCanalAutomate(Station& station, QString& typeRail, qint32 p, qint32 longueurPlateau, qint32 face,
                        qint32& pas, qint32& limite);

// Learns the chutes of one plateau of a dispensing-machine cabinet by a laser scan along it.
class ReconnaissanceGoulottes {
public:
    ReconnaissanceGoulottes(Station& station, Robot& robot, CarteLasers& lasers, DetectionTroncon& detection)
        : station_(station), robot_(robot), lasers_(lasers), detection_(detection)
    {
    }

    // "Ok", an "Err:G01-" .. "Err:G04-" text, or the scan's error text; a failed statement
    // gives its "Err:G98-" text. With supprimerAvant the plateau's chutes are deleted first,
    // whatever follows; with eteindreLaser the laser is switched off after the scan.
    QString ReconnaissanceGoulottesPlateau(const QString& codePlateau, bool supprimerAvant, bool eteindreLaser);

private:
    Station& station_;
    Robot& robot_;
    CarteLasers& lasers_;
    DetectionTroncon& detection_;
};
