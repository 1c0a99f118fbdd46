// Box handling end to end: the station's motion layer on the simulated PLC cabinet (its axes
// running in real time, fast) and the real gripper program in the test process over the
// simulated drives and their pack world. The station homes the axes, moves, and empties the
// gripper's box into a bin; the box leaves the belt and its row the database.

#include "station/boxes/ManipulationBoites.h"

#include "gripperlink/GripperLink.h"
#include "peers/devices/XzControllerSimulator.h"
#include "station/motion/Robot.h"
#include "tests/support/ControleurXZ.h"
#include "tests/support/GripperProgram.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using peers::XzControllerSimulator;

class ChaineReelleTest : public ::testing::Test {
protected:
    ChaineReelleTest()
    {
        st().Traduction().InitMessages();
        EXPECT_TRUE(st().Params().LectureParametres().ok());
    }
    void SetUp() override
    {
        ASSERT_TRUE(programme.Start());
        ASSERT_EQ(RelieArmoireRapide(st(), ts.realClock, plc), "Ok");

        ParamGripper& g = st().Params().TabGripper[1];
        g.LongTapis = 400;
        g.DeltaWmax = 160;
        g.DistCapteurEtagere = 50;
        g.OffsetZputA = 30;
        Exec(QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, Face, CodeChargeur, Xhautg, Xhautd) "
                            "VALUES ('A', 'A', 1, 1, 0, 2000)"));
        Exec(QStringLiteral("INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ, Largeur, Hauteur) "
                            "VALUES ('A-POUB-01', 1500, 600, 400, 100)"));
    }
    void TearDown() override
    {
        gripperlink::Close_GripperLink();
        programme.Stop();
    }

    Station& st() { return *ts.station; }
    QString zone() const { return ts.op.zone; }
    void Exec(const QString& sql)
    {
        const platform::DbError e = st().BaseDAO.exec(sql, {});
        ASSERT_TRUE(e.ok()) << e.text.toStdString();
    }
    int BoitesSurGripper()
    {
        QVariant n;
        EXPECT_TRUE(st().BaseDAO
                        .value(QStringLiteral("SELECT COUNT(*) FROM ULX_ListeProduits WHERE CodeChargeur = 1 AND "
                                               "Zone = 'G'"),
                                {}, n)
                        .ok());
        return n.toInt();
    }

    // The gripper program first: the station's gripper library opens its mailboxes under
    // the program's prefix at its first call.
    GripperProgram programme;
    TestStation ts{1, TestStation::Temps::Reel};
    XzControllerSimulator plc{XzControllerSimulator::Genre::Automate};
    Robot robot{st()};
    ManipulationBoites boites{robot};
};

TEST_F(ChaineReelleTest, HomingMoveAndEmptyingIntoABin)
{
    // The cabinet asks for its homing; the station homes both axes.
    EXPECT_EQ(robot.Homing.ControleHoming(QStringLiteral("*")), "Ok") << zone().toStdString();
    EXPECT_TRUE(st().Params().ParamXZ.HomingXFait && st().Params().ParamXZ.HomingZFait);

    EXPECT_EQ(robot.Depl.demDeplXZ(500, 400, QStringLiteral("Depl.Normal")), "Ok") << zone().toStdString();
    EXPECT_EQ(st().Position().X(), 500);
    EXPECT_EQ(st().Position().Z(), 400);

    // A box on the belt, and its row.
    qint32 status = 0, premier = 0, second = 0, troisieme = 0;
    ASSERT_TRUE(robot.Gripper.CdeGripper(QString(), 0, 0, 0, QStringLiteral("REF"), 0, 0, 0, 1, status, premier,
                                         second, troisieme))
        << zone().toStdString();
    ASSERT_TRUE(programme.WaitUntilIdle());
    programme.PutBoxOnBelt({50, 30, 100, 0}, 0);
    Exec(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Largeur, Longueur, Hauteur, CodeChargeur, Zone, Lieu, "
                        "PosX, PosZ, Face, PosY) VALUES ('3400930000001', 50, 100, 30, 1, 'G', '', 0, 0, 1, 10)"));
    ASSERT_EQ(BoitesSurGripper(), 1);

    QString poubelle;
    EXPECT_EQ(boites.VideGripperDansPoubelle(true, poubelle), "Ok") << zone().toStdString();
    EXPECT_EQ(poubelle, "01");
    EXPECT_EQ(BoitesSurGripper(), 0);
    EXPECT_TRUE(programme.OnBelt().empty());
    // The first drop into a bin 400 mm wide with an opening of 160: a step of 128 mm would
    // pass its half free width (120), so it starts at its left end; Z lifted by OffsetZputA.
    EXPECT_EQ(st().Position().X(), 1500 - 120);
    EXPECT_EQ(st().Position().Z(), 600 + 30);
    EXPECT_TRUE(zone().contains(QStringLiteral("1 boite(s) supprimée(s) de la base"))) << zone().toStdString();
}

TEST_F(ChaineReelleTest, CalibrationOnTheDrives)
{
    EXPECT_EQ(robot.Homing.ControleHoming(QStringLiteral("*")), "Ok") << zone().toStdString();
    // A box left on the belt goes to the bin on the way.
    programme.PutBoxOnBelt({50, 30, 100, 0}, 0);
    Exec(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Largeur, Longueur, Hauteur, CodeChargeur, Zone, Lieu, "
                        "PosX, PosZ, Face, PosY) VALUES ('3400930000001', 50, 100, 30, 1, 'G', '', 0, 0, 1, 10)"));

    EXPECT_TRUE(boites.CalibrationGripper()) << zone().toStdString();
    EXPECT_EQ(BoitesSurGripper(), 0);
    EXPECT_TRUE(programme.OnBelt().empty());
    EXPECT_EQ(st().Position().X(), 1500 - 120);
    const QString z = zone();
    const qsizetype ref = z.indexOf(QStringLiteral("rep=True  status= 0"));
    const qsizetype vidage = z.indexOf(QStringLiteral("rep=Ok"));
    const qsizetype calibre = z.indexOf(QStringLiteral("rep=True  status= 0"), vidage);
    EXPECT_TRUE(ref >= 0 && vidage > ref && calibre > vidage) << z.toStdString();
    EXPECT_TRUE(z.contains(QStringLiteral(" fin de calibration"))) << z.toStdString();
}
