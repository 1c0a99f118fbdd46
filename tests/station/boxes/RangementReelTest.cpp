// Storing the gripper's boxes end to end: the station's motion layer on the simulated PLC
// cabinet (its axes in real time, fast) and the real gripper program in the test process over
// the simulated drives and their pack world. A box of the loading zone is taken into the
// gripper, then put onto a shelf next to its product (PUTE) or into the product's chute of
// the dispensing machine (PUTA): the pack leaves the belt, its row follows, and the chute's
// stock rises with its journal row.

#include "station/boxes/RangementGripper.h"

#include "station/boxes/ChargementGripper.h"
#include "station/boxes/ManipulationBoites.h"
#include "tests/support/FixtureReelle.h"

namespace rangement_reel_test {

namespace {

const QString kCip = QStringLiteral("3400930000001");

// Station 1: the loading zone B on face 2 with its chute B0102, the shelf cabinet F on
// face 2, the dispensing machine's cabinet C on face 2.
class RangementReelTest : public FixtureReelle {
protected:
    void Installe() override
    {
        GeometrieGripper();
        magasin.ZoneChargement();
        magasin.Etagere();
        magasin.Automate();
        magasin.Produit(kCip, 50, 30, 100);
    }
    // The homed carriage, the referenced gripper, and a box of the loading zone taken into
    // the gripper through face 2; its index.
    qint32 BoiteChargee()
    {
        Prepare();
        const qint32 id = magasin.Boite({{"Cip", kCip}, {"Libelle", "DOLIPRANE"}, {"Largeur", 50}, {"Longueur", 100},
                                         {"Hauteur", 30}, {"Zone", "T"}, {"Lieu", "B0102"}, {"PosX", 600},
                                         {"PosZ", 450}, {"Face", 2}, {"PosY", 10}});
        programme.PutShelfBox({50, 30, 100, 0}, +1, 10);
        EXPECT_EQ(chargement.Charge1BoiteDansGripper(id), "Ok") << zone().toStdString();
        EXPECT_EQ(programme.OnBelt().size(), 1u);
        EXPECT_TRUE(programme.WaitUntilIdle());
        return id;
    }
    QString Range(QString destination)
    {
        QString exclus;
        return rangement.Range1BoiteDuGripper(destination, exclus);
    }

    ManipulationBoites boites{robot};
    ChargementGripper chargement{robot};
    RangementGripper rangement{robot, boites};
};

} // namespace

TEST_F(RangementReelTest, ALoadingZoneBoxPutOntoAShelfNextToItsProduct)
{
    // The product's box on the shelf, its front face 200 mm in: the new one goes 95 mm in.
    Exec(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Largeur, Longueur, Hauteur, CodeChargeur, Zone, Lieu, "
                        "PosX, PosZ, Face, PosY) VALUES (?, 60, 100, 40, 1, 'E', 'F01', 900, 500, 2, 200)"),
         {kCip});
    const qint32 index = BoiteChargee();

    EXPECT_EQ(Range(QStringLiteral("E")), "Ok") << zone().toStdString();
    EXPECT_TRUE(programme.OnBelt().empty());
    EXPECT_EQ(st().Position().X(), 900);
    EXPECT_EQ(st().Position().Z(), 500 + 12);
    EXPECT_EQ(Lignes(QStringLiteral("SELECT Zone, Lieu, PosX, PosZ, PosY, Face, histodepl FROM ULX_ListeProduits "
                                    "WHERE \"index\" = ") +
                     QString::number(index)),
              QStringList{QStringLiteral("E|F01|900|500|95|2|/TB0102/G%1")
                              .arg(peers::GeometrieGripperSimule::LongTapis, 5, 10, QLatin1Char('0'))});
}

TEST_F(RangementReelTest, ALoadingZoneBoxPutIntoItsChuteOfTheDispensingMachine)
{
    Exec(QStringLiteral("INSERT INTO posauto (CIP, Meuble, Rail, Colonne, ORDRE, Stock, StockMaxi, DateInventaire) "
                        "VALUES (?, 'C', 3, 12, 1, 2, 0, '2000-01-01 00:00:00')"),
         {kCip});
    st().SurInventaireGoulotteLaser = [](const QString&, const QString&, bool) { return QStringLiteral("2"); };
    const qint32 index = BoiteChargee();
    const QString gripper = QStringLiteral("SELECT Zone, PosY FROM ULX_ListeProduits WHERE \"index\" = ") +
                            QString::number(index);
    const QStringList avant = Lignes(gripper);
    ASSERT_EQ(avant, QStringList{QStringLiteral("G|%1").arg(peers::GeometrieGripperSimule::LongTapis)});

    // An emergency or a cancel stops the move: no put, no row changed.
    for (bool* arret : {&st().ArretUrgenceDemande, &st().ArretDemande}) {
        *arret = true;
        const QString r = Range(QString());
        *arret = false;
        EXPECT_TRUE(r.startsWith(arret == &st().ArretDemande ? QStringLiteral("Err:R01-Err:D02-Annul")
                                                              : QStringLiteral("Err:R01-Err:D01-ArretUrgence")))
            << r.toStdString();
        EXPECT_EQ(Lignes(gripper), avant);
        EXPECT_EQ(programme.OnBelt().size(), 1u);
        EXPECT_EQ(Lignes(QStringLiteral("SELECT Stock FROM posauto")), QStringList{QStringLiteral("2")});
    }

    EXPECT_EQ(Range(QString()), "Ok") << zone().toStdString();
    EXPECT_TRUE(programme.OnBelt().empty());
    EXPECT_EQ(st().Position().X(), 800);
    EXPECT_EQ(st().Position().Z(), 500 + 30);
    EXPECT_TRUE(Lignes(gripper).isEmpty());
    EXPECT_EQ(Lignes(QStringLiteral("SELECT Stock FROM posauto")), QStringList{QStringLiteral("3")});
    EXPECT_EQ(Lignes(QStringLiteral("SELECT Goulotte, QstAvant, QstApres, SourceModif, DetailModif FROM MemoModifQStock")),
              QStringList{QStringLiteral("C0312|2|3|ULX-chg|+1")});
}

} // namespace rangement_reel_test
