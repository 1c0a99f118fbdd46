#pragma once

// What the box-handling tests against the real gripper program share: the program started in
// the test process over the simulated drives and their pack world, the station's port 3 on
// the simulated PLC cabinet (its axes in real time, fast), and the motion layer over a
// station of their own. The gripper program comes first: the station's gripper library opens
// its mailboxes under the program's prefix at its first call. A test lays out its station in
// Installe, which runs once the program and the cabinet are up (not when they failed).

#include "gripperlink/GripperLink.h"
#include "peers/devices/LaserBoardSimulator.h"
#include "peers/devices/XzControllerSimulator.h"
#include "station/learning/CarteLasers.h"
#include "station/learning/InventaireLaser.h"
#include "station/motion/Robot.h"
#include "tests/support/CarteLasersSimulee.h"
#include "tests/support/MagasinTest.h"
#include "tests/support/ControleurXZ.h"
#include "tests/support/GripperProgram.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

class FixtureReelle : public ::testing::Test {
protected:
    FixtureReelle()
    {
        st().Traduction().InitMessages();
        EXPECT_TRUE(st().Params().LectureParametres().ok());
    }
    void SetUp() override
    {
        ASSERT_TRUE(programme.Start());
        ASSERT_EQ(RelieArmoireRapide(st(), ts.realClock, plc), "Ok");
        Installe();
    }
    // The test's own station: geometry, store, options.
    virtual void Installe() {}
    void TearDown() override
    {
        gripperlink::Close_GripperLink();
        programme.Stop();
    }

    // The same gripper geometry on both faces (mm). Through face 2 the fingers travel towards
    // the belt's LSP end, through face 1 its LSM end.
    void GeometrieGripper() { GeometrieGripperDeuxFaces(st().Params(), 25, 10); }

    // The homed carriage and the referenced gripper.
    void Prepare()
    {
        ASSERT_EQ(robot.Homing.ControleHoming(QStringLiteral("*")), "Ok") << zone().toStdString();
        qint32 status = 0, premier = 0, second = 0, troisieme = 0;
        ASSERT_TRUE(robot.Gripper.CdeGripper(QString(), 0, 0, 0, QStringLiteral("REF"), 0, 0, 0, 1, status, premier,
                                             second, troisieme))
            << zone().toStdString();
        ASSERT_TRUE(programme.WaitUntilIdle());
    }
    Station& st() { return *ts.station; }
    QString zone() const { return ts.op.zone; }
    void Exec(const QString& sql, const QVariantList& params = {})
    {
        const platform::DbError e = st().BaseDAO.exec(sql, params);
        ASSERT_TRUE(e.ok()) << e.text.toStdString();
    }
    QStringList Lignes(const QString& sql, const QVariantList& params = {})
    {
        return LignesBase(st().BaseDAO, sql, params);
    }

    GripperProgram programme;
    TestStation ts{1, TestStation::Temps::Reel};
    peers::XzControllerSimulator plc{peers::XzControllerSimulator::Genre::Automate};
    Robot robot{st()};
    Magasin magasin{st().BaseDAO};
};

// The same with the laser board simulated on port 0 (for programs that also link
// station_learning): the station's lasers and the chutes' count over it.
class FixtureReelleLasers : public FixtureReelle {
protected:
    // Port 0 on the board, the count's measures through the station's lasers.
    void RelieLasers()
    {
        ASSERT_EQ(RelieCarteLasers(st(), carte), "Ok");
        BrancheLasers(st(), lasers, comptage);
    }
    // Laser 4 looks into face 2 and measures raw millimetres 215 mm from the chute's mouth.
    void Laser4Face2() { st().Params().TabLasers[4] = {136, 7, 0, 0, 0.0f, 1.0f, 0.0f, 0, 0, 215}; }

    peers::LaserBoardSimulator carte;
    CarteLasers lasers{st()};
    InventaireLaser comptage{st(), robot, lasers};
};
