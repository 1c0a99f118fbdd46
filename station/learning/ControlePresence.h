#pragma once

#include <QString>

class CarteLasers;
class Robot;
class Station;

// Checks, lane by lane, that the boxes recorded on the shelves are there: the face's
// horizontal laser looks at the front box, then beside it at the back of the shelf; boxes in
// front of the first one seen are deleted (only listed in a dry run).
class ControlePresence {
public:
    ControlePresence(Station& station, Robot& robot, CarteLasers& lasers)
        : station_(station), robot_(robot), lasers_(lasers)
    {
    }

    // filtre: a cabinet letter, a tray "MRR" or "*". "Ok" or the last failure text.
    QString ControlePresenceBoites(const QString& filtre, bool effaceListe, bool simulation);

    // "Contrôle présence boites sur étags": asks the filter and whether to simulate, then runs.
    void Bt_Control_PresenceBoiteSurEtagere_Click();

private:
    Station& station_;
    Robot& robot_;
    CarteLasers& lasers_;
};
