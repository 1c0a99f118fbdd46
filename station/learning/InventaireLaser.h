#pragma once

#include "platform/db/Database.h"

#include <QList>
#include <QString>

class CarteLasers;
class Robot;
class Station;

// The laser count of the boxes in a dispensing-machine chute of this station, written into the
// chute's posauto row, and the operator's physical inventory over a choice of chutes.
class InventaireLaser {
public:
    InventaireLaser(Station& station, Robot& robot, CarteLasers& lasers)
        : station_(station), robot_(robot), lasers_(lasers)
    {
    }

    // The number of boxes as text ("0" for an empty chute) or an "Err:I.." text. The laser
    // used stays on unless eteindre is set.
    QString InventaireGoulotteLaser(const QString& cip, const QString& codeGoulotte, bool eteindre);

    // "inventaire physique de l'automate": asks for a cabinet, rail, chute or CIP ("*": all)
    // and counts each chute in chute-code order until done or cancelled.
    void Bt_InventairePhysiqueAutomate_Click();

private:
    // The count once the chute's row is read (nPosAuto 0: no such chute): a number of boxes
    // or an "Err:I.." text.
    QString Compte(qint32 nPosAuto, qint32 posX, qint32 posZ, qint32 longBoite, qint32 profondeur, qint32 face,
                   bool eteindre);
    // The move in front of the chute, the measurement and the boxes it makes.
    QString Mesure(qint32 laser, qint32 posX, qint32 posZ, qint32 longBoite, qint32 profondeur);
    // The result written into the chute's posauto row with its journal row, in one
    // transaction; the result, or the failing statement's text when nothing could be kept.
    QString Memorise(qint32 nPosAuto, const QString& resultat);

    Station& station_;
    Robot& robot_;
    CarteLasers& lasers_;
};

// A chute of a present product as the dispensing machine's table names it (Posit: cabinet
// letter, rail, column).
struct GoulotteProduit {
    QString Cip;
    QString Posit;
    // Whether an operator's target names it: "*", its product's CIP, or the start of its code.
    [[nodiscard]] bool Designee(const QString& cible) const;
};
// Every chute of every present product, all stations together, in chute-code order: the
// walks that count the chutes an operator names.
[[nodiscard]] platform::DbError GoulottesProduitsPresents(platform::Database& db, QList<GoulotteProduit>& liste);

// Answers of the chute count after which a walk over chutes stops: the board or the carriage
// failed (I99, I04, I03).
[[nodiscard]] bool InventaireBloque(const QString& reponse);

// The station's laser hooks, which the move layer and box handling call: MesureLaser to the
// board, InventaireGoulotteLaser to the chute count.
void BrancheLasers(Station& station, CarteLasers& lasers, InventaireLaser& inventaire);
