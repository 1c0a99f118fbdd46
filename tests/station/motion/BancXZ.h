#pragma once

// The bench of the XZ layer's tests: a station whose port 3 talks to a simulated XZ controller
// over loopback TCP, on virtual time, with the station's motion layer over it.

#include "peers/devices/XzControllerSimulator.h"
#include "station/core/Station.h"
#include "station/motion/Robot.h"
#include "tests/support/ControleurXZ.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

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
        p.ParamXZ.Xcoef = 0.5f;
        p.ParamXZ.Zcoef = 0.25f;
        s.VersionsStation.ctrlDepl = version;
        EXPECT_EQ(BrancheControleurXZ(s, sim, genre, relie), "Ok");
    }
    QStringList recues() const { return sim.commandesRecues(); }
    // The commands received since `depuis` commands had been received.
    QStringList recuesDepuis(qsizetype depuis) const { return recues().mid(depuis); }
    const QString& zone() const { return t.op.zone; }
};
