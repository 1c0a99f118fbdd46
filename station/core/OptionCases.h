#pragma once

#include <QString>
#include <QVariant>

class Parametres;
class Station;
namespace platform {
struct DbError;
}

// The option boxes kept in the settings store (VBulmix/PARAMETRES/<box> = "O" or "N") and
// the usage counters written back to the station parameters.

// Saves the box's state at once: "O" ticked, "N" not.
void SauveOptionCase(Station& station, const QString& box);
// Restores a box: "O" (any case) ticks it, any other stored value unticks it; with nothing
// stored the box keeps its state and nothing is written.
void LitOptionCase(Station& station, const QString& box);
// Restores the twelve option boxes, in their order.
void LitOptionCases(Station& station);
// The click handler of a check box of the main window: it runs whenever the box's state
// changes, on the operator's click or when code sets the box.
void ClicCase(Station& station, const QString& box, bool ticked);
// Writes the four usage counters to their station parameters; a counter that cannot be
// written is reported in the message zone.
void SauveCompteurs(Station& station);
// Writes one usage counter as its owner does after each change; a failure is reported in the
// message zone as SauveCompteurs reports it. A counter without its row is not written (the
// count lives on in memory), which is no failure.
void SauveCompteur(Station& station, const QString& key, const QVariant& value);
// The write behind both, unreported: false with the engine's error in error when the database
// refused it; a counter without its row is not written, which is no failure.
bool EcritCompteur(Parametres& p, const QString& key, const QVariant& value, platform::DbError& error);
