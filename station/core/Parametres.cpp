#include "station/core/Parametres.h"

#include "station/core/Station.h"

Parametres::Parametres(Station& station) : station_(station) {}
