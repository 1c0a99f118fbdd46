#include "station/motion/ConfigurationXZ.h"

#include "station/motion/CommandesXZ.h"

ConfigurationXZ::ConfigurationXZ(Station& station, CommandesXZ& xz, HomingXZ& homing)
    : station_(station), xz_(xz), homing_(homing)
{
}

// Not built yet: every operation answers the layer's unknown-error text.
QString ConfigurationXZ::EnvoiConfigCarteDeplacements(bool) { return ResultatsXZ::D13; }
QString ConfigurationXZ::RegleVitesseDeplacement(const QString&) { return ResultatsXZ::D99Validite; }
QString ConfigurationXZ::TestValiditeParamDepl() { return ResultatsXZ::D99Validite; }
