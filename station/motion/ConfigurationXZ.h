#pragma once

// The XZ controller's copy of the motion parameters: sending it, the temporary speed
// profiles, and the test whether the controller's copy is valid.

#include <QString>

class Station;
class CommandesXZ;
class HomingXZ;

class ConfigurationXZ {
public:
    ConfigurationXZ(Station& station, CommandesXZ& xz, HomingXZ& homing);

    // Sends all motion parameters; on the PLC clearHoming also clears both homings afterwards.
    // A number that does not fit its command or register refuses the whole transfer (D27,
    // nothing sent); any failed transfer leaves ConfigXZValidee False.
    QString EnvoiConfigCarteDeplacements(bool clearHoming);
    // Applies the speed profile "APPRENTI", "SCANETG", "REDUITE" or "NORMALE" (any case).
    QString RegleVitesseDeplacement(const QString& profil);
    // "Ok" when the controller's parameters are valid or were sent now; sets ConfigXZValidee.
    QString TestValiditeParamDepl();

private:
    bool simulation() const;
    QString envoi(const QString& commande);
    QString transfertAutomate(bool clearHoming);
    QString transfertCarte();
    QString validiteCarte();
    QString validiteAutomate();

    Station& station_;
    CommandesXZ& xz_;
    HomingXZ& homing_;
};
