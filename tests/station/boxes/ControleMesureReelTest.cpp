// The size check of a box end to end: the real gripper program in the test process over the
// simulated drives and their pack world measures a box lying on its belt and brings it back to
// a barrier; the product's record takes the measure.

#include "station/boxes/ControleMesure.h"

#include "gripperlink/GripperLink.h"
#include "station/boxes/ManipulationBoites.h"
#include "station/motion/Robot.h"
#include "station/stock/Journaux.h"
#include "tests/support/GripperProgram.h"
#include "tests/support/TestEnvironment.h"

#include <QSqlRecord>

#include <gtest/gtest.h>

namespace controle_mesure_reel_test {

// Takes one box from database rows through the gripper program and back into the product's record.
// The constructor loads the messages and parameters, SetUp starts the program, and the test body
// sends a REF command and waits for idle before it sets up any box. The box then exists twice, as
// a row in zone G and as a pack on the simulated belt, with sizes that differ slightly so that the
// averaging shows. TearDown closes the link before it stops the program at the other end.
class ControleMesureReelTest : public ::testing::Test {
protected:
    ControleMesureReelTest()
    {
        st().Traduction().InitMessages();
        EXPECT_TRUE(st().Params().LectureParametres().ok());
        BrancheErreursEtJournaux(st());
    }
    void SetUp() override { ASSERT_TRUE(programme.Start()); }
    void TearDown() override
    {
        gripperlink::Close_GripperLink();
        programme.Stop();
    }

    Station& st() { return *ts.station; }
    // The ASSERT inside returns from this helper alone: a failing statement marks the test failed,
    // but the caller's next line still runs.
    void Exec(const QString& sql, const QVariantList& params = {})
    {
        const platform::DbError e = st().BaseDAO.exec(sql, params);
        ASSERT_TRUE(e.ok()) << e.text.toStdString();
    }

    // Members are built in this order and destroyed in reverse: robot refers to the station in ts,
    // and controle to both robot and boites, so each must come after what it refers to.
    GripperProgram programme;
    TestStation ts{1, TestStation::Temps::Reel};
    Robot robot{st()};
    ManipulationBoites boites{robot};
    ControleMesure controle{robot, boites};
};

TEST_F(ControleMesureReelTest, ABoxOnTheBeltMeasuredAndPutBack)
{
    qint32 status = 0, premier = 0, second = 0, troisieme = 0;
    ASSERT_TRUE(robot.Gripper.CdeGripper(QString(), 0, 0, 0, QStringLiteral("REF"), 0, 0, 0, 1, status, premier, second,
                                         troisieme))
        << st().Messages().CheminTrace().toStdString();
    ASSERT_TRUE(programme.WaitUntilIdle());
    Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
    Exec(QStringLiteral("DELETE FROM PRODUITS"));
    Exec(QStringLiteral("INSERT INTO PRODUITS (CIP, LIBELLE, LargBoite, LongBoite, HautBoite, PoidsBoite) "
                        "VALUES ('3400930000001', 'DOLIPRANE', 62, 118, 30, 50)"));
    // Receives the index of the inserted row, which ties the measured box to its database row.
    QVariant id;
    ASSERT_TRUE(st().BaseDAO
                    .exec(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Largeur, Longueur, Hauteur, CodeChargeur, "
                                         "Zone, Lieu, PosX, PosZ, Face, PosY) "
                                         "VALUES ('3400930000001', 62, 118, 30, 1, 'G', '', 0, 0, 1, 200)"),
                          {}, nullptr, &id)
                    .ok());
    // Recorded 2 mm off the box in both sizes: a correct measure, averaged into the record.
    programme.PutBoxOnBelt({60, 30, 120, 0}, 0);

    // The sizes are the recorded ones in the order width, height, length; the pack on the belt is
    // 60 x 120.
    BoiteAMesurer b{id.toInt(), QStringLiteral("3400930000001"), 62, 30, 118};
    const IssueMesure issue = controle.MesureBoiteGripper(b, QStringLiteral("B0101-0"), 2);

    EXPECT_EQ(issue.Fin, QString()) << st().Operator().MessageZoneText().toStdString();
    EXPECT_TRUE(issue.Repositionnee);
    EXPECT_FALSE(issue.VideeDansPoubelle);
    EXPECT_TRUE(st().Operator().MessageZoneText().contains(QStringLiteral("  --> dimension correcte")))
        << st().Operator().MessageZoneText().toStdString();
    // Halfway between record and measure: (62 + 60) / 2 = 61 and (118 + 120) / 2 = 119. The entry
    // is updated in place, with the same values as the product's row below.
    EXPECT_EQ(b.Largeur, 61);
    EXPECT_EQ(b.Longueur, 119);
    // The opening for the move back follows the averaged width, 61 + 5 = 66, not the recorded 62.
    EXPECT_TRUE(st().Operator().MessageZoneText().contains(QStringLiteral("deltaL=500mm  deltaW=66mm face=2")));
    EXPECT_EQ(programme.OnBelt().size(), 1u);
    QList<QSqlRecord> p;
    ASSERT_TRUE(st().BaseDAO
                    .rows(QStringLiteral("SELECT DateControlMesureBoite, ErreurControlMesureBoite, LargBoite, LongBoite "
                                         "FROM PRODUITS"),
                          {}, p)
                    .ok());
    ASSERT_EQ(p.size(), 1);
    EXPECT_FALSE(p[0].value(0).toString().isEmpty());
    // A correct measure stamps the control date and leaves no pending rejection text.
    EXPECT_EQ(p[0].value(1).toString(), QString());
    EXPECT_EQ(p[0].value(2).toInt(), 61);
    EXPECT_EQ(p[0].value(3).toInt(), 119);
}

} // namespace controle_mesure_reel_test
