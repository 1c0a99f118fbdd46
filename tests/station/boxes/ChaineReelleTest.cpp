// Box handling end to end: the station's motion layer on the simulated PLC cabinet (its axes
// running in real time, fast) and the real gripper program in the test process over the
// simulated drives and their pack world. The station homes the axes, moves, and empties the
// gripper's box into a bin, or puts it into a chute of the dispensing machine; the box leaves
// the belt and its row the database.

#include "station/boxes/ManipulationBoites.h"

#include "station/boxes/GoulottesAutomate.h"
#include "tests/support/FixtureReelle.h"

#include <algorithm>

namespace chaine_reelle_test {

class ChaineReelleTest : public FixtureReelle {
protected:
    void Installe() override
    {
        // The simulated gripper's belt and clamps, as the demo's settings have them.
        ParamGripper& g = st().Params().TabGripper[1];
        g.LongTapis = peers::GeometrieGripperSimule::LongTapis;
        g.DeltaWmax = peers::GeometrieGripperSimule::DeltaWmax;
        g.DistCapteurEtagere = 50;
        g.OffsetZputA = 30;
        g.DistDoigtEtagere = 30;
        g.DistDoigtGoulottePUTA = 10;
        Exec(QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, Face, CodeChargeur, Xhautg, Xhautd) "
                            "VALUES ('A', 'A', 1, 1, 0, 2000)"));
        Exec(QStringLiteral("INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ, Largeur, Hauteur) "
                            "VALUES ('A-POUB-01', 1500, 600, 400, 100)"));
    }
    // The gripper's reference run, and the task back at rest.
    void Reference()
    {
        qint32 status = 0, premier = 0, second = 0, troisieme = 0;
        ASSERT_TRUE(robot.Gripper.CdeGripper(QString(), 0, 0, 0, QStringLiteral("REF"), 0, 0, 0, 1, status, premier,
                                             second, troisieme))
            << zone().toStdString();
        ASSERT_TRUE(programme.WaitUntilIdle());
    }
    // A box 50 x 30 x 100 on the middle of the belt, and its row; its index.
    qint32 BoiteSurTapis()
    {
        programme.PutBoxOnBelt({50, 30, 100, 0}, 0);
        QVariant index;
        EXPECT_TRUE(st().BaseDAO
                        .exec(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Largeur, Longueur, Hauteur, CodeChargeur, "
                                             "Zone, Lieu, PosX, PosZ, Face, PosY) "
                                             "VALUES ('3400930000001', 50, 100, 30, 1, 'G', '', 0, 0, 1, 10)"),
                              {}, nullptr, &index)
                        .ok());
        return index.toInt();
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
    ASSERT_NO_FATAL_FAILURE(Reference());
    BoiteSurTapis();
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
    BoiteSurTapis();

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

// A box on the gripper goes into a chute of the dispensing machine: the chute is chosen, the
// carriage moves in front of it, the gripper puts the box, the row goes and the chute's
// stock rises with its journal row; then the gripper checks the chute's mouth.
TEST_F(ChaineReelleTest, PutIntoADispensingMachineChute)
{
    const ParamGripper& g = st().Params().TabGripper[1];
    Exec(QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, Face, CodeChargeur, profondeur) "
                        "VALUES ('B', 'A', 1, 1, 600)"));
    Exec(QStringLiteral("INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ, Largeur, Hauteur) "
                        "VALUES ('B0312', 800, 500, 60, 40)"));
    Exec(QStringLiteral("INSERT INTO PRODUITS (CIP, LargBoite, HautBoite, LongBoite, PRESENT, aCharger) "
                        "VALUES ('3400930000001', 50, 30, 100, 1, 1)"));
    Exec(QStringLiteral("INSERT INTO posauto (CIP, Meuble, Rail, Colonne, ORDRE, Stock, StockMaxi, DateInventaire) "
                        "VALUES ('3400930000001', 'B', 3, 12, 1, 2, 0, '2000-01-01 00:00:00')"));
    QStringList inventaires;
    st().SurInventaireGoulotteLaser = [&](const QString& cip, const QString& goulotte, bool) {
        inventaires << cip + QLatin1Char(' ') + goulotte;
        return QStringLiteral("2");
    };

    EXPECT_EQ(robot.Homing.ControleHoming(QStringLiteral("*")), "Ok") << zone().toStdString();
    ASSERT_NO_FATAL_FAILURE(Reference());
    const qint32 index = BoiteSurTapis();

    GoulottesAutomate chutes(robot, boites);
    std::vector<BoiteARanger> groupe{{QStringLiteral("3400930000001"), index, 100, 50, 30, 0, 10, 0}};
    GoulottesAutomate::GoulotteChoisie choisie;
    bool avecGoulottes = false, placePourMoins = false;
    GoulottesAutomate::Avertissements avt;
    QString arret;
    ASSERT_TRUE(chutes.RechGoulotteAutomate(1, groupe, 1, choisie, avecGoulottes, placePourMoins, avt, arret))
        << zone().toStdString();
    EXPECT_EQ(choisie.Lieu, "B0312");
    EXPECT_EQ(inventaires, QStringList{QStringLiteral("3400930000001 B0312")});

    // In front of the chute, the put as the storing sends it: opening within W + 4 .. W + 8.
    const qint32 z = choisie.Z + g.OffsetZputA;
    ASSERT_EQ(robot.Depl.demDeplXZ(choisie.X, z, QStringLiteral("Depl.Normal")), "Ok") << zone().toStdString();
    const double deltaW = std::clamp(choisie.Largeur, 50 + 4, 50 + 8);
    const double deltaL = g.DistDoigtEtagere - g.DistDoigtGoulottePUTA;
    qint32 status = 0, premier = 0, second = 0, troisieme = 0;
    ASSERT_TRUE(robot.Gripper.CdeGripper(QStringLiteral("3400930000001"), 100, 50, 30, QStringLiteral("PUTA"), deltaL,
                                         deltaW, 1, 1, status, premier, second, troisieme))
        << zone().toStdString();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(programme.OnBelt().empty());
    // The stored row goes, and the chute's stock rises, together.
    qint32 ancien = 0;
    {
        platform::Transaction t(st().BaseDAO);
        ASSERT_TRUE(t.beginError().ok());
        ASSERT_TRUE(st().BaseDAO.exec(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE \"index\" = ?"), {index}).ok());
        ASSERT_EQ(chutes.AjoutStockGoulotte(1, choisie.NumPosAuto, ancien), "Ok");
        ASSERT_TRUE(t.commit().ok());
    }
    EXPECT_EQ(ancien, 2);
    EXPECT_EQ(BoitesSurGripper(), 0);
    QVariant stock;
    ASSERT_TRUE(st().BaseDAO.value(QStringLiteral("SELECT Stock FROM posauto"), {}, stock).ok());
    EXPECT_EQ(stock.toInt(), 3);

    // The box left the belt through face 1, into the chute.
    const std::vector<platform::tml::Box> posees = programme.Boxes();
    ASSERT_EQ(posees.size(), 1u);
    EXPECT_LE(posees[0].start + posees[0].length, -programme.Drives().geometry().beltHalfLength + 1e-6);
    EXPECT_EQ(st().Position().X(), 800);
    EXPECT_EQ(st().Position().Z(), 500 + 30);

    // The mouth is free at once: no push, no new inventory.
    ASSERT_TRUE(programme.WaitUntilIdle());
    EXPECT_EQ(chutes.ControleBoucheGoulotte(1, groupe, 1, choisie.Lieu, deltaW, ancien, status), "Ok")
        << zone().toStdString();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(inventaires.size(), 1);
    QVariant journal;
    ASSERT_TRUE(st().BaseDAO
                    .value(QStringLiteral("SELECT Goulotte || ' ' || QstAvant || ' ' || QstApres || ' ' || SourceModif "
                                          "|| ' ' || DetailModif FROM MemoModifQStock"),
                           {}, journal)
                    .ok());
    EXPECT_EQ(journal.toString(), "B0312 2 3 ULX-chg +1");
}

} // namespace chaine_reelle_test
