#pragma once

// A station's port 3 on a simulated XZ controller over loopback TCP, with the axes running on
// the station's virtual clock: 0.5 mm per step on both axes, travel 0..2000 mm, the
// controller's parameters taken as valid, the usage counter rows present, the carriage at
// 100/100 mm (steps 200/200). For the programs that link peers_devices.

#include "peers/devices/XzControllerSimulator.h"
#include "platform/clock/Clock.h"
#include "station/core/Station.h"

#include <QString>

// "Ok", or the port's error when it could not be opened.
inline QString RelieControleurXZ(Station& s, platform::VirtualClock& clock, peers::XzControllerSimulator& sim,
                                 peers::XzControllerSimulator::Genre genre)
{
    const bool automate = genre == peers::XzControllerSimulator::Genre::Automate;
    Parametres& p = s.Params();
    p.ParamXZ.typeArmoire = automate ? QStringLiteral("OMRON") : QStringLiteral("CARTE");
    p.ParamXZ.Xcoef = 0.5f;
    p.ParamXZ.Zcoef = 0.5f;
    p.ParamXZ.XpositionMin = 0;
    p.ParamXZ.XpositionMAX = 2000;
    p.ParamXZ.ZpositionMin = 0;
    p.ParamXZ.ZpositionMAX = 2000;
    p.ParamXZ.ConfigXZValidee = true;
    p.AdresseCarteXZ = 240;
    s.VersionsStation.ctrlDepl = automate ? QStringLiteral("PLC-XZ 2.4") : QStringLiteral("XZ-V2.1");
    for (const char* key : {"DistTotaleParcourue", "NbTotalDeplacement"})
        p.LitParamChargeur(QStringLiteral("Compteur"), QString::fromLatin1(key), QStringLiteral("0"), QString(), true);
    DescPort& e = s.Ports().TabPorts[3];
    e.Libelle = QStringLiteral("carte XY");
    e.ModeReception = QStringLiteral("M");
    e.AdresseIP = QStringLiteral("127.0.0.1");
    e.PortIP = QString::number(sim.ecouteTcp());
    sim.demarreMouvements(clock);
    sim.fixePosition(200, 200);
    return s.Ports().OuvrePort(3);
}
