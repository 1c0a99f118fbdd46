#pragma once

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
    Station& station_;
    Robot& robot_;
    CarteLasers& lasers_;
};
