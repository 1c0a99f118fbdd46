#include "station/motion/DeplacementsXZ.h"

#include "station/core/Station.h"
#include "station/motion/CommandesXZ.h"

DeplacementsXZ::DeplacementsXZ(Station& station, CommandesXZ& xz, ConfigurationXZ& config, HomingXZ& homing)
    : station_(station), xz_(xz), config_(config), homing_(homing)
{
}

// Not built yet beyond the simulated move: the carriage takes each non-zero target at once.
QString DeplacementsXZ::demDeplXZ(qint32 x, qint32 z, const QString&)
{
    if (!station_.Options().Value(QStringLiteral("ChkSimulDeplXZ")))
        return ResultatsXZ::D99Depl;
    if (x != 0)
        station_.Position().SetPositionX(QString::number(x));
    if (z != 0)
        station_.Position().SetPositionZ(QString::number(z));
    station_.Position().SetEtatDepl(QStringLiteral("a"));
    station_.Position().SetrepPosition(QStringLiteral("SIMULATION"));
    return QStringLiteral("Ok");
}

QString DeplacementsXZ::LitPositionDetectee(qint32&, qint32&) { return ResultatsXZ::D05; }
QString DeplacementsXZ::RazPositionsDetectees() { return ResultatsXZ::D05; }
