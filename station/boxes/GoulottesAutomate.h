#pragma once

#include "platform/db/Database.h"
#include "station/boxes/BoiteARanger.h"
#include "station/core/Traces.h"
#include "station/stock/OperationsStock.h"

#include <QString>

#include <span>

class ManipulationBoites;
class Robot;
class Station;

// The tag of the storing's lines, the chutes' among them.
inline const QString kTagRangement = QStringLiteral("R");

// The dispensing machine's chutes that this station fills: the choice of a chute for a group
// of gripper boxes (its size, its stock from a recent inventory, from a chute at capacity or
// from a new laser inventory), and what follows a put into it (stock raised and journalled,
// the chute's mouth checked and a stuck box pushed, a new inventory after a push).
// Message lines carry the tag "R".
class GoulottesAutomate : public SuiviErreurBase {
public:
    GoulottesAutomate(Robot& robot, ManipulationBoites& boites);
    GoulottesAutomate(const GoulottesAutomate&) = delete;
    GoulottesAutomate& operator=(const GoulottesAutomate&) = delete;

    // The chute chosen: its code (the place), position and width, and its posauto row.
    struct GoulotteChoisie {
        QString Lieu;
        qint32 X = 0, Z = 0;
        qint32 Largeur = 0;
        qint32 NumPosAuto = 0;
    };
    // What the last chute examined showed; cleared at each chute examined, left alone when
    // there is none.
    struct Avertissements {
        bool DefautInventaire = false;
        bool Pleine = false;
        bool DefautDimension = false;
    };

    // Chooses a chute of this station on face for the first n boxes of boites (boites[0] is
    // the group's first box, whose sizes decide) and writes their PosYRangement: true when one
    // was chosen. n outside 1..boites.size() chooses nothing. produitAvecGoulottes
    // is set once a chute of the product is seen and never cleared here; placePourMoins
    // (cleared at entry) tells that some chute holds fewer boxes than it could. arret gets an
    // inventory answer that ends the storing ("I04", "I03"), or the text of a failed
    // statement; see ResultatArret.
    bool RechGoulotteAutomate(qint32 n, std::span<BoiteARanger> boites, qint32 face, GoulotteChoisie& choisie,
                              bool& produitAvecGoulottes, bool& placePourMoins, Avertissements& avertissements,
                              QString& arret);
    // The storing's result for a stop of the chute choice.
    static QString ResultatArret(const QString& arret);

    // After a put of n boxes into the chute place (PUTA with deltaW): the stock raised
    // (AjoutStockGoulotte), then ControleBoucheGoulotte. "Ok", R02, R06 or the text of a
    // failed statement (then nothing is sent to the gripper).
    QString ControleGoulotteApresPUTA(qint32 n, std::span<const BoiteARanger> boites, qint32 face, const QString& place,
                                      double deltaW, qint32 numPosAuto, qint32& status);
    // Stock + n on the posauto row numPosAuto (none when 0) and its journal row, together:
    // inside the caller's transaction when one is open (so that they go with the stored rows),
    // else in one of their own. ancien gets the stock before (0 when there is no row). "Ok",
    // or the text of a failed statement: its own transaction is rolled back, the caller's is
    // left for the caller to roll back.
    QString AjoutStockGoulotte(qint32 n, qint32 numPosAuto, qint32& ancien);
    // The chute's mouth after the put: CHECK, up to three PUSH-PUTA while a box stands in it,
    // a new inventory after a push freed it (compared with ancien + n). "Ok", R02 or R06.
    QString ControleBoucheGoulotte(qint32 n, std::span<const BoiteARanger> boites, qint32 face, const QString& place,
                                   double deltaW, qint32 ancien, qint32& status);

    // The outcomes' texts, as the storing answers them.
    static const QString R06;
    static QString R02(qint32 status);

private:
    bool ajoutStock(qint32 n, qint32 numPosAuto, qint32& ancien);

    Robot& robot_;
    ManipulationBoites& boites_;
    Station& station_;
    // Lines tagged "R", each beginning with the time of day.
    const AfficheurMessages Message;
};
