#pragma once

// The bench of the XZ layer's tests: a station whose port 3 talks to a simulated XZ controller
// over loopback TCP, on virtual time, with the station's motion layer over it.

#include "peers/devices/XzControllerSimulator.h"
#include "station/core/Station.h"
#include "station/motion/Robot.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <initializer_list>

// A command as the controller receives it, '@' standing for the address character 240.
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

// The controller's version is known already unless the test says otherwise.
struct BancXZ {
    using Genre = peers::XzControllerSimulator::Genre;

    TestStation t;
    Station& s = *t.station;
    peers::XzControllerSimulator sim;
    Robot robot{s};
    CommandesXZ& xz = robot.XZ;

    explicit BancXZ(Genre genre, const QString& version = "PLC-XZ 2.4", bool relie = true) : sim(genre)
    {
        Parametres& p = s.Params();
        p.ParamXZ.typeArmoire = genre == Genre::Automate ? "OMRON" : "CARTE";
        p.ParamXZ.Xcoef = 0.5f;
        p.ParamXZ.Zcoef = 0.25f;
        p.AdresseCarteXZ = 240;
        s.VersionsStation.ctrlDepl = version;
        DescPort& e = s.Ports().TabPorts[CommandesXZ::PortXZ];
        e.Libelle = "carte XY";
        e.ModeReception = "M";
        if (relie) {
            e.AdresseIP = "127.0.0.1";
            e.PortIP = QString::number(sim.ecouteTcp());
            EXPECT_EQ(s.Ports().OuvrePort(CommandesXZ::PortXZ), "Ok");
        }
    }
    QStringList recues() const { return sim.commandesRecues(); }
    // The commands received since `depuis` commands had been received.
    QStringList recuesDepuis(qsizetype depuis) const { return recues().mid(depuis); }
    const QString& zone() const { return t.op.zone; }
};
