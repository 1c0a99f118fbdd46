#pragma once

// The demo store: what an installation made for the simulated peers holds so that the station
// starts its automatic cycle on its own, and what the tests of a whole store start from.

#include "peers/store/Magasin.h"
#include "platform/tml/SimulatedDrives.h"

#include <QList>
#include <QString>

namespace peers {

// The PLC cabinet of the end-to-end runs: fast axes and short homings on the simulated
// controller. The station's parameters say it (the demo's rows) or a test sets them.
struct ArmoireRapide {
    static constexpr float Coef = 0.5f;          // mm per encoder step, both axes
    static constexpr qint32 PasCodeur = 400;      // encoder steps per turn
    static constexpr qint32 OffsetZero = 90;      // mm
    static constexpr qint32 TempsMaxRechPOM = 300;
    static constexpr qint32 PositionMin = 10;     // mm, both axes
    static constexpr qint32 VitesseMax = 2000;    // steps per 100 ms, both axes
    static constexpr qint32 DistanceArret = 0;    // steps: full speed up to the target
};

// The simulated gripper's geometry as the station plans its storing with it (mm); the fingers'
// distance from a shelf and the Z offset of a take from it are the runs' own. The belt, the
// clamps and their reach are platform/tml's (`WorldGeometry`): one definition.
struct GeometrieGripperSimule {
    // The belt's length between its barriers (the station's "longueur du tapis (entre les
    // capteurs)"): the face-2 end of the belt as the station counts PosY from face 1.
    static constexpr qint32 LongTapis = static_cast<qint32>(platform::tml::WorldGeometry{}.barrierDistance);
    // The clamps' widest opening: their open stop.
    static constexpr qint32 DeltaWmax = static_cast<qint32>(platform::tml::WorldGeometry{}.clampOpenStop);
    static constexpr qint32 DistCapteurEtagere = 50;
    // The room the station's fill check keeps per box aboard. The boxes close up on the belt,
    // but a GET's loading run (the box's length + 2 x 40) carries the boxes aboard towards the
    // far barrier and a PUT's separation pulls them up to 100 mm away: with 60 the check keeps
    // a load under 380 mm for three boxes, which both leave short of the far barrier (with 20,
    // three 150 mm boxes were let aboard and the put's separation threw all three in the bin).
    static constexpr qint32 DistEntreBoites = 60;
    static constexpr qint32 DistDoigtGoulottePUTA = 10;
    static constexpr qint32 OffsetZputA = 30;
    static constexpr qint32 OffsetZputE = 12;
    static constexpr qint32 DistDoigtEtagere = 25;
    static constexpr qint32 OffsetZget = 10;
    // The deepest a box's front may stand in a chute (PosY) for the simulated gripper to take
    // it: its clamps reach that far beyond the belt's end (150 mm), a margin of 20 kept.
    static constexpr qint32 PriseProfondeurMax = static_cast<qint32>(platform::tml::WorldGeometry{}.clampReach) - 20;
};

// A product of the demo: its 7-digit CIP (the stock's code) and the 13-digit article number
// printed on its box (which the station reads back as the CIP), label and box (mm), whether only
// the outside reference base knows it, and how many of its boxes stand on the shelves.
struct ProduitDemo {
    QString cip;
    QString ean13;
    QString libelle;
    qint32 largeur, hauteur, longueur, poids;
    bool referenceSeule;
    qint32 boitesEtagere;
};

struct MagasinDemo {
    // Travel of the carriage (mm).
    static constexpr qint32 XMax = 2400;
    static constexpr qint32 ZMax = 2000;
    // The gripper has taken this many boxes: the cycle starts on its own from 100.
    static constexpr qint32 NbBoitesGET = 1000;

    static const QList<ProduitDemo>& Produits();

    // The store's rows in the station database, the carriage's and the gripper's parameters of
    // this station among them: a loading zone B (face 1) of three trays of 7, 11 and 15 chutes
    // with their LED types, shelf cabinets F (face 1) and G (face 2), the rest position
    // B-REPO-01, the bin G-POUB-01, the eject zones G-EJEC-01 and G-EJEC-02 of the exits S1 and
    // S2, the products known to the dispensing machine with a few boxes on the shelves, and a
    // week of sales. Those are station 1's letters: each next station of a shared base has its
    // cabinets under the next three letters (H, J, K for station 2), the products and exits
    // being the base's, written once.
    static void Ecrit(Magasin& magasin);
    // The rows of the outside reference base: every product of the demo.
    static void EcritReferences(const platform::Database& reference, QStringList& erreurs);
};

} // namespace peers
