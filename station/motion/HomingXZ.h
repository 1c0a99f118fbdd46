#pragma once

// Homing of the XZ controller ("POM"): the homing command, the clearing of the PLC's homing
// of one or both axes, and the supervision that homes the axes that need it, checks the
// encoder's top zero and the travel limits found, and stores the new limits.
//
// Limits that moved by more than 3 mm are taken only with the access code, which the
// installation keeps in the settings store (application "VBulmix", section "HOMING", key
// "CodeAccesLimites", "PW73Q" when absent or empty). The code is read when it is asked for
// and is never logged or shown.

#include <QString>

class Station;
class CommandesXZ;

class HomingXZ {
public:
    static constexpr const char* SectionReglages = "HOMING";
    static constexpr const char* CleCodeAcces = "CodeAccesLimites";
    static constexpr const char* CodeAccesParDefaut = "PW73Q";

    HomingXZ(Station& station, CommandesXZ& xz);

    // Sends the homing command for "X", "Y" or "Z" (the Z axis), "XZ" or "*"; "Ok" or an error text.
    // Outside a move it clears the cancel request first; inside one (ParamXZ.DeplacementEnCours,
    // the move's homing after "POM NOk") the cancel stays for the move. It never clears the
    // emergency request, and while either request is set it sends nothing and answers D01 or D02.
    QString DemandeHoming(const QString& axes);
    // Makes the PLC forget the homing of "X", "Z" or "*"; "Ok" or an error text.
    QString SupprimeHoming(const QString& axes);
    // Homes the requested axes ("X", "Z" or "*") that need it and accepts their limits;
    // "Ok" or an error text. A stop asked for while it runs is never cleared by its homing
    // command, which is then not sent. Once the homing command is sent, every end but success
    // (emergency, cancel, time limit, detection fault, lost status, the command's exchange cut
    // by a stop) stops both axes.
    QString ControleHoming(const QString& axes);

private:
    struct Axe;
    static const Axe AxeX;
    static const Axe AxeZ;
    // Progress of one axis while the controller homes.
    struct Suivi {
        qint32 affichee = 99999; // no progress word has this value: the first one is shown
        bool defaut = false;
    };
    // Travel found by the homing, mm.
    struct Course {
        qint64 min = 0;
        qint64 max = 0;
    };

    static QString CodeAcces();
    bool simulation() const;
    // DemandeHoming without clearing the cancel request.
    QString envoiHoming(const QString& axes);
    // Ends the message line with the result and returns it; the same after stopping both axes.
    QString fin(const QString& resultat);
    QString arretEtFin(const QString& resultat);
    // One look at an axis that is not homed yet: an error text ends the supervision.
    QString suit(const Axe& axe, Suivi& suivi);
    QString controleTopZero(const Axe& axe, Course& course);
    QString controleLimites(const Axe& axe, const Course& course);
    void memorise(const Axe& axe);

    Station& station_;
    CommandesXZ& xz_;
};
