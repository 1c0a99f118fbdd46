#include "station/motion/HomingXZ.h"

#include "station/motion/CommandesXZ.h"

HomingXZ::HomingXZ(Station& station, CommandesXZ& xz) : station_(station), xz_(xz) {}

// Not built yet: every operation answers the layer's unknown-error text.
QString HomingXZ::DemandeHoming(const QString&) { return ResultatsXZ::D99Depl; }
QString HomingXZ::SupprimeHoming(const QString&) { return ResultatsXZ::D99Depl; }
QString HomingXZ::ControleHoming(const QString&) { return ResultatsXZ::D99Depl; }
