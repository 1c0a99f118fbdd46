#pragma once

// Homing of the XZ controller ("POM"): the homing command, the clearing of the PLC's homing
// of one or both axes, and the supervision that homes the axes that need it, checks the
// encoder's top zero and the travel limits found, and stores the new limits.

#include <QString>

class Station;
class CommandesXZ;

class HomingXZ {
public:
    HomingXZ(Station& station, CommandesXZ& xz);

    // Sends the homing command for "X", "Y" or "Z" (the Z axis), "XZ" or "*"; "Ok" or an error text.
    QString DemandeHoming(const QString& axes);
    // Makes the PLC forget the homing of "X", "Z" or "*"; "Ok" or an error text.
    QString SupprimeHoming(const QString& axes);
    // Homes the requested axes ("X", "Z" or "*") that need it and accepts their limits;
    // "Ok" or an error text.
    QString ControleHoming(const QString& axes);

private:
    Station& station_;
    CommandesXZ& xz_;
};
