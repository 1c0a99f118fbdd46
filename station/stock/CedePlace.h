#pragma once

#include "platform/db/Database.h"

#include <QString>

class Station;

// What the automatic cycle's long duties (the restock, the reorganisation, the inventory)
// give way to before each unit of their work, in the order they are tested.
enum class CedePlace {
    Non,            // the duty goes on
    Annulation,     // the operator's cancel
    FinCycle,       // the automatic cycle was stopped
    Ejection,       // an order line waits and external orders are executed
    Tampon,         // boxes wait on the loading zone and storing them is part of the cycle
    OptionDecochee, // the duty's own option box was unticked
};

// Why the duty whose option box is option gives way now. False on a failed statement (the
// loading zone's count), left in erreur: never read as no box waiting.
[[nodiscard]] bool RaisonCedePlace(Station& station, const QString& option, CedePlace& raison,
                                   platform::DbError& erreur);

// What a duty answers when it gives way: one text for each reason but Non.
struct TextesCedePlace {
    QString Annulation, FinCycle, Ejection, Tampon, OptionDecochee;
};
// RaisonCedePlace, given as the duty's text for the reason: avertissement is left as it is
// while the duty goes on. False on a failed statement, left in erreur.
[[nodiscard]] bool AvertissementCedePlace(Station& station, const QString& option, const TextesCedePlace& textes,
                                          QString& avertissement, platform::DbError& erreur);
