/*
 * Turns a position text into a number through Parametres' numeric reader.
 */
#include "station/core/EtatRobot.h"

#include "station/core/Parametres.h"

double PositionChariot::Valeur(const QString& text)
{
    return Parametres::ValeurNumerique(text);
}
