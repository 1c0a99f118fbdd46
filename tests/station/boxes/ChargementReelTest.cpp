// Loading the gripper end to end: the station's motion layer on the simulated PLC cabinet
// (its axes in real time, fast) and the real gripper program in the test process over the
// simulated drives and their pack world. A loading-zone box taken alone, and a column of two
// shelf boxes in one GET: the packs ride the belt and their rows follow.

#include "station/boxes/ChargementGripper.h"
#include "station/boxes/ManipulationBoites.h"

#include "tests/support/FixtureReelle.h"
#include "tests/support/StationSimulee.h"

#include <algorithm>
#include <string>

namespace chargement_reel_test {

class ChargementReelTest : public FixtureReelle {
protected:
    void Installe() override
    {
        GeometrieGripper();
        magasin.Goulotte(QStringLiteral("B0102"), 600, 450, 60, 100);
    }
    qint32 Boite(const QString& zoneBoite, const QString& lieu, qint32 x, qint32 z, qint32 posY, qint32 longueur,
                 qint32 face)
    {
        return magasin.Boite({{"Cip", Magasin::kCip}, {"Libelle", "DOLIPRANE"}, {"Largeur", 50}, {"Longueur", longueur},
                              {"Hauteur", 30}, {"Zone", zoneBoite}, {"Lieu", lieu}, {"PosX", x}, {"PosZ", z},
                              {"Face", face}, {"PosY", posY}});
    }
    struct Rang {
        QString zone;
        qint32 posY = 0, face = 0;
        QString histo;
        bool operator==(const Rang&) const = default;
    };
    Rang Rangee(qint32 index)
    {
        QList<QSqlRecord> r;
        EXPECT_TRUE(st().BaseDAO
                        .rows(QStringLiteral("SELECT Zone, PosY, Face, histodepl FROM ULX_ListeProduits WHERE \"index\" = ?"),
                              {index}, r)
                        .ok());
        if (r.isEmpty())
            return {};
        return {r[0].value(0).toString(), r[0].value(1).toInt(), r[0].value(2).toInt(), r[0].value(3).toString()};
    }

    ChargementGripper chargement{robot};
};

TEST_F(ChargementReelTest, ABoxOfTheLoadingZoneTakenAlone)
{
    ASSERT_NO_FATAL_FAILURE(Prepare());
    // The box 10 mm inside its chute of the loading zone, in front of the belt's face-2 end.
    const qint32 tampon = Boite(QStringLiteral("T"), QStringLiteral("B0102"), 600, 450, 10, 100, 2);
    programme.PutShelfBox({50, 30, 100, 0}, +1, 10);
    int rafraichi = 0;
    st().SurAfficheContenuTampon = [&rafraichi] { ++rafraichi; };

    EXPECT_EQ(chargement.Charge1BoiteDansGripper(tampon), "Ok") << zone().toStdString();
    EXPECT_EQ(st().Position().X(), 600);
    EXPECT_EQ(st().Position().Z(), 450 + 10);
    EXPECT_EQ(programme.OnBelt().size(), 1u);
    EXPECT_TRUE(zone().contains(QStringLiteral(" largLuGET=50   LongLuGET="))) << zone().toStdString();
    // Entered by face 2: at the belt's face-2 end, its length between the barriers.
    EXPECT_EQ(Rangee(tampon),
              (Rang{QStringLiteral("G"), peers::GeometrieGripperSimule::LongTapis, 0, QStringLiteral("/TB0102")}));
    EXPECT_EQ(rafraichi, 1);
}

TEST_F(ChargementReelTest, AColumnOfTwoShelfBoxesInOneGet)
{
    ASSERT_NO_FATAL_FAILURE(Prepare());
    // Two boxes one behind the other on a shelf in front of the belt's face-1 end.
    const qint32 avant = Boite(QStringLiteral("E"), QStringLiteral("A03"), 900, 500, 10, 80, 1);
    const qint32 arriere = Boite(QStringLiteral("E"), QStringLiteral("A03"), 900, 500, 95, 80, 1);
    programme.PutShelfBox({50, 30, 80, 0}, -1, 10);
    programme.PutShelfBox({50, 30, 80, 0}, -1, 95);

    // An emergency or a cancel stops the move: no GET, no row changed.
    for (bool* arret : {&st().ArretUrgenceDemande, &st().ArretDemande}) {
        *arret = true;
        bool largeur = false, nombre = false;
        const QString r = chargement.ChargeNBoitesDansGripper(2, {avant, arriere}, {2, 2}, largeur, nombre);
        EXPECT_TRUE(r.startsWith(arret == &st().ArretDemande ? QStringLiteral("Err:X06-defaut XZ (Err:D02-Annul")
                                                              : QStringLiteral("Err:X06-defaut XZ (Err:D01-ArretUrgence)")))
            << r.toStdString();
        *arret = false;
        EXPECT_EQ(Rangee(avant), (Rang{QStringLiteral("E"), 10, 1, QString()}));
        EXPECT_EQ(Rangee(arriere), (Rang{QStringLiteral("E"), 95, 1, QString()}));
        EXPECT_TRUE(programme.OnBelt().empty());
    }

    bool largeur = true, nombre = true;
    EXPECT_EQ(chargement.ChargeNBoitesDansGripper(2, {avant, arriere}, {2, 2}, largeur, nombre), "Ok")
        << zone().toStdString();
    EXPECT_FALSE(largeur) << zone().toStdString();
    EXPECT_EQ(st().Position().X(), 900);
    EXPECT_EQ(st().Position().Z(), 500 + 10);
    EXPECT_EQ(programme.OnBelt().size(), 2u);
    // The second box pushed the first towards face 2 by its length and the gap.
    EXPECT_EQ(Rangee(avant), (Rang{QStringLiteral("G"), 180, 2, QStringLiteral("/EA03-00900")}));
    EXPECT_EQ(Rangee(arriere), (Rang{QStringLiteral("G"), 80, 2, QStringLiteral("/EA03-00900")}));
}

// The gripper program's drive thread held at each read of the barriers (a busy machine): its
// samples come too far apart to tell whether the box came aboard. The GET answers that its move
// ran to its end unmeasured: the station writes the box aboard (said once), keeps the GET's record
// for the measure that follows, and asks no emptying into the bin to settle it.
TEST_F(ChargementReelTest, ABoxTakenWhileTheBarrierSamplesCameLateIsTakenAsAboard)
{
    ASSERT_NO_FATAL_FAILURE(Prepare());
    const qint32 tampon = Boite(QStringLiteral("T"), QStringLiteral("B0102"), 600, 450, 10, 100, 2);
    programme.PutShelfBox({50, 30, 100, 0}, +1, 10);

    programme.Drives().holdCalls(platform::tml::Call::GetMultipleInputs, 150);
    const QString prise = chargement.Charge1BoiteDansGripper(tampon);
    programme.Drives().holdCalls(platform::tml::Call::GetMultipleInputs, 0);
    EXPECT_EQ(prise, QStringLiteral("Ok")) << zone().toStdString();
    EXPECT_EQ(programme.OnBelt().size(), 1u);
    // The program's error line is drained from its report channel after the answer left.
    const auto ditTropEspaces = [&] {
        const auto erreurs = programme.Errors();
        return std::any_of(erreurs.begin(), erreurs.end(), [](const std::string& ligne) {
            return ligne.find("GET-CHECK = SAMPLES TOO FAR APART (") != std::string::npos;
        });
    };
    EXPECT_TRUE(station_simulee::AttendQue(ditTropEspaces, std::chrono::seconds(20)));
    EXPECT_EQ(zone().count(QStringLiteral("GET: mesure du gripper incertaine (status=-19), boite(s) %1 de B0102-600 à "
                                          "confirmer par la mesure suivante")
                               .arg(tampon)),
              1)
        << zone().toStdString();
    EXPECT_EQ(Rangee(tampon).zone, QStringLiteral("G"));
    EXPECT_EQ(Lignes(QStringLiteral("SELECT Commande, StatusTardif FROM ULX_MouvementsEnCours")),
              QStringList{QStringLiteral("GET|-19")});
}

} // namespace chargement_reel_test
