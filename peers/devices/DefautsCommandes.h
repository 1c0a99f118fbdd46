#pragma once

#include "peers/devices/DeviceSimulator.h"

#include <QChar>
#include <QList>
#include <QString>

namespace peers {

// Faults a test scripts on a simulated device's commands, by kind of command (the device's
// own numbering) and, where the device has several, by unit (a null QChar: any unit). A
// fault applies after `apres` commands it selects have been answered normally, to `nombre`
// of them (< 0: all that follow); the first fault due wins. "On repeat only" (SurReessai)
// leaves the command unanswered and answers it when the same command comes next (the port
// layer's retry), whatever came before. Not locked: the device calls it under its own lock.
class DefautsCommandes {
public:
    void ajoute(int genre, QChar unite, const Reponse& defaut, int nombre, int apres);
    void efface();
    // Applies to the answer r of command cmd the fault due, if any: its mode and delay, its
    // text when not empty. True when a fault (or the retry one waited for) applied.
    bool applique(int genre, QChar unite, const QString& cmd, Reponse& r);

private:
    struct Defaut {
        int genre;
        QChar unite;
        Reponse reponse;
        int nombre;
        int apres;
        int vus = 0;
        int appliques = 0;
        bool concerne(int g, QChar u) const { return genre == g && (unite.isNull() || unite == u); }
    };
    QList<Defaut> defauts_;
    // The command a fault "on repeat only" left unanswered, and the text its repeat gets.
    QString reessaiAttendu_;
    QString texteReessai_;
};

} // namespace peers
