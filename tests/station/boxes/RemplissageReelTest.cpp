// Filling the gripper end to end: the station's motion layer on the simulated PLC cabinet
// (its axes in real time, fast) and the real gripper program in the test process over the
// simulated drives and their pack world. The loading zone's columns are taken in picking
// order, the narrowest first, a column in one GET.

#include "station/boxes/RemplissageGripper.h"

#include "station/boxes/ManipulationBoites.h"
#include "tests/support/FixtureReelle.h"

#include <vector>

namespace remplissage_reel_test {

class RemplissageReelTest : public FixtureReelle {
protected:
    void Installe() override
    {
        GeometrieGripper();
        magasin.Goulotte(QStringLiteral("B0101"), 600, 450, 70, 100);
        magasin.Goulotte(QStringLiteral("B0102"), 700, 450, 70, 100);
    }
    // A loading-zone box in front of the belt's face-2 end.
    qint32 Boite(const QString& lieu, qint32 x, qint32 posY, qint32 largeur)
    {
        return magasin.Boite({{"Cip", Magasin::kCip}, {"Libelle", "DOLIPRANE"}, {"Largeur", largeur}, {"Longueur", 80},
                              {"Hauteur", 30}, {"Zone", "T"}, {"Lieu", lieu}, {"PosX", x}, {"PosZ", 450}, {"Face", 2},
                              {"PosY", posY}});
    }

    ManipulationBoites boites{robot};
    RemplissageGripper remplissage{robot, boites};
};

TEST_F(RemplissageReelTest, FilledFromTheLoadingZoneInPickingOrder)
{
    ASSERT_NO_FATAL_FAILURE(Prepare());
    st().Options().SetValue(QStringLiteral("Chk_Control_dim_Boites"), false);
    st().Options().SetValue(QStringLiteral("Chk_ControlNbBoitesSurGET"), false);
    // B0101 sorts first by name, but B0102 holds the narrower column.
    const qint32 large = Boite(QStringLiteral("B0101"), 600, 10, 55);
    const qint32 avant = Boite(QStringLiteral("B0102"), 700, 10, 50);
    const qint32 arriere = Boite(QStringLiteral("B0102"), 700, 95, 50);
    // The pack world has no places: each column's packs are put in front of the belt when
    // the filling looks at the column, just before its GET. The machine takes the product
    // by face 2.
    const std::vector<std::vector<std::pair<float, double>>> colonnes{{{50, 10}, {50, 95}}, {{55, 10}}};
    std::size_t colonne = 0;
    st().SurCalculPlacesDispoAutomate = [&](const QString&, qint32& face) {
        face = 2;
        if (colonne < colonnes.size())
            for (const auto& [largeur, ecart] : colonnes[colonne])
                programme.PutShelfBox({largeur, 30, 80, 0}, +1, ecart);
        ++colonne;
        return 10;
    };

    EXPECT_EQ(remplissage.ChargeGripperCompletMB(QStringLiteral("T"), false, QString()), "Ok") << zone().toStdString();
    EXPECT_EQ(colonne, 2u);
    EXPECT_EQ(programme.OnBelt().size(), 3u);
    EXPECT_EQ(st().Position().X(), 600);
    EXPECT_FALSE(zone().contains(QStringLiteral("Erreur de largeur"))) << zone().toStdString();
    // Each box entered by face 2 and pushed those before it towards face 1.
    // The last one at the face-2 end, its length between the barriers; each 80 + 20 before.
    const qint32 bout = peers::GeometrieGripperSimule::LongTapis;
    EXPECT_EQ(Lignes(QStringLiteral("SELECT \"index\", Zone, Face, PosY FROM ULX_ListeProduits ORDER BY PosY")),
              (QStringList{QStringLiteral("%1|G|2|%2").arg(avant).arg(bout - 200),
                           QStringLiteral("%1|G|2|%2").arg(arriere).arg(bout - 100),
                           QStringLiteral("%1|G|2|%2").arg(large).arg(bout)}));
}

} // namespace remplissage_reel_test
