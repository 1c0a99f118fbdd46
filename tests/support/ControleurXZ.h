#pragma once

// A station's port 3 on a simulated XZ controller over loopback TCP, for the programs that
// link peers_devices.

#include "peers/devices/XzControllerSimulator.h"
#include "peers/store/MagasinDemo.h"
#include "platform/clock/Clock.h"
#include "station/core/Station.h"

#include <QString>
#include <QStringList>

#include <initializer_list>

// A command as the controller receives it, '@' standing for its address character (240).
inline QString cde(const char* text)
{
    return QString::fromLatin1(text).replace(QLatin1Char('@'), QChar(0xF0));
}

inline QStringList cdes(std::initializer_list<const char*> texts)
{
    QStringList l;
    for (const char* t : texts)
        l << cde(t);
    return l;
}

// The controller's kind and address in the parameters and port 3 pointed at the simulator's
// loopback port; "Ok", or the port's error when it could not be opened. Without `relie` the
// port entry stays without a link, as for a controller nobody has plugged in.
inline QString BrancheControleurXZ(Station& s, peers::XzControllerSimulator& sim,
                                   peers::XzControllerSimulator::Genre genre, bool relie = true)
{
    Parametres& p = s.Params();
    p.ParamXZ.typeArmoire =
        genre == peers::XzControllerSimulator::Genre::Automate ? QStringLiteral("OMRON") : QStringLiteral("CARTE");
    p.AdresseCarteXZ = 240;
    DescPort& e = s.Ports().TabPorts[3];
    e.Libelle = QStringLiteral("carte XY");
    e.ModeReception = QStringLiteral("M");
    if (!relie)
        return QStringLiteral("Ok");
    e.AdresseIP = QStringLiteral("127.0.0.1");
    e.PortIP = QString::number(sim.ecouteTcp());
    return s.Ports().OuvrePort(3);
}

// The controller out of reach: port 3's link lost, and nothing answers where it would be made
// again.
inline void ControleurXZInjoignable(Station& s)
{
    s.Ports().TabPorts[3].PortIP = QStringLiteral("0");
    s.Ports().FermePort(3);
}

// The same with the axes running on the station's clock (virtual in most tests): 0.5 mm per
// step on both axes, travel 0..2000 mm, the controller's parameters taken as valid, the usage
// counter rows present, the carriage at 100/100 mm (steps 200/200).
inline QString RelieControleurXZ(Station& s, platform::Clock& clock, peers::XzControllerSimulator& sim,
                                 peers::XzControllerSimulator::Genre genre)
{
    const bool automate = genre == peers::XzControllerSimulator::Genre::Automate;
    Parametres& p = s.Params();
    p.ParamXZ.Xcoef = 0.5f;
    p.ParamXZ.Zcoef = 0.5f;
    p.ParamXZ.XpositionMin = 0;
    p.ParamXZ.XpositionMAX = 2000;
    p.ParamXZ.ZpositionMin = 0;
    p.ParamXZ.ZpositionMAX = 2000;
    p.ParamXZ.ConfigXZValidee = true;
    s.VersionsStation.ctrlDepl = automate ? QStringLiteral("PLC-XZ 2.4") : QStringLiteral("XZ-V2.1");
    for (const char* key : {"DistTotaleParcourue", "NbTotalDeplacement"})
        p.LitParamChargeur(QStringLiteral("Compteur"), QString::fromLatin1(key), QStringLiteral("0"), QString(), true);
    sim.demarreMouvements(clock);
    sim.fixePosition(200, 200);
    return BrancheControleurXZ(s, sim, genre);
}

// Homings of dureeMs on both axes that find the stored travel 10 .. 2000 mm with the
// encoder's top zero mid-turn (the fast cabinet's encoder, peers::ArmoireRapide).
inline void HomingsCourseStockee(Station& s, peers::XzControllerSimulator& plc, qint64 dureeMs)
{
    using A = peers::ArmoireRapide;
    ParamDeplXZ& p = s.Params().ParamXZ;
    p.TempsMaxRechPOM = A::TempsMaxRechPOM;
    p.XpasCodeur = p.ZpasCodeur = A::PasCodeur;
    p.XoffsetZero = p.ZoffsetZero = A::OffsetZero;
    p.XpositionMin = p.ZpositionMin = A::PositionMin;
    for (const QChar axe : {QLatin1Char('X'), QLatin1Char('Z')})
        plc.fixeHoming(axe, {dureeMs, 0, 4020});
}

// The PLC cabinet of the end-to-end runs with the real gripper program (the demo store's,
// peers::ArmoireRapide): RelieControleurXZ with fast axes (steps per 100 ms), short homings
// that find the stored travel, and a cabinet that asks for its homing.
inline QString RelieArmoireRapide(Station& s, platform::Clock& clock, peers::XzControllerSimulator& plc)
{
    using A = peers::ArmoireRapide;
    const QString r = RelieControleurXZ(s, clock, plc, peers::XzControllerSimulator::Genre::Automate);
    for (const int registre : {5034, 5062})
        plc.fixeRegistre(registre, A::VitesseMax);
    for (const int registre : {5037, 5065})
        plc.fixeRegistre(registre, A::DistanceArret);
    s.Params().ParamXZ.Xcoef = s.Params().ParamXZ.Zcoef = A::Coef;
    HomingsCourseStockee(s, plc, 300);
    plc.exigeHoming(true);
    return r;
}
