// The free places of the dispensing machine and box handling's chute choice take a chute's
// length from two fields: the machine's chute length of the cabinet (LongGoulotteMeuble) and
// the depth the station describes (profondeur). Where they differ, each keeps its own.
#include "station/boxes/GoulottesAutomate.h"
#include "station/boxes/ManipulationBoites.h"
#include "station/motion/Robot.h"
#include "station/stock/PlacesAutomate.h"
#include "tests/support/StockFixture.h"

#include <vector>

namespace {

class PlacesEtChoixGoulotteTest : public StockTest {
protected:
    Robot robot{s()};
    ManipulationBoites boites{robot};
    GoulottesAutomate choix{robot, boites};
};

TEST_F(PlacesEtChoixGoulotteTest, AShallowerDescribedChuteIsFullForTheChoiceThoughPlacesAreOffered)
{
    // Chutes 500 mm long for the machine, 300 mm deep for the station; boxes 100 mm long:
    // capacity 4 against 2. The chute holds 2.
    Insere(QStringLiteral("[base MEUBLES]"), {{"MEUBLE", "B"}, {"LongGoulotteMeuble", 500}});
    Insere(QStringLiteral("ULX_DescMeubles"),
           {{"NomMeuble", "B"}, {"typeMeuble", "A"}, {"CodeChargeur", 1}, {"Face", 1}, {"profondeur", 300}});
    Insere(QStringLiteral("PRODUITS"), {{"CIP", "3400930000017"},
                                        {"LargBoite", 60},
                                        {"HautBoite", 30},
                                        {"LongBoite", 100},
                                        {"PRESENT", 1},
                                        {"aCharger", 1}});
    Insere(QStringLiteral("posauto"), {{"CIP", "3400930000017"},
                                       {"Meuble", "B"},
                                       {"Rail", 3},
                                       {"Colonne", 12},
                                       {"ORDRE", 1},
                                       {"Stock", 2},
                                       {"StockMini", -1},
                                       {"StockMaxi", 0}});
    Insere(QStringLiteral("ULX_DescGoulottes"),
           {{"CodeGoulotte", "B0312"}, {"PosX", 1500}, {"PosZ", 800}, {"Largeur", 70}, {"Hauteur", 40}});

    BranchePlacesAutomate(s());
    qint32 face = 0;
    EXPECT_EQ(s().CalculPlacesDispoAutomate("3400930000017", face), 2);
    EXPECT_EQ(face, 1);

    // Box handling, asked to put one box there, finds the chute full at its own capacity,
    // without counting it again.
    std::vector<BoiteARanger> groupe{{"3400930000017", 101, 100, 60, 30, 0, 0, -1}};
    GoulottesAutomate::GoulotteChoisie choisie;
    GoulottesAutomate::Avertissements avertissements;
    bool avecGoulottes = false, placePourMoins = false;
    QString arret;
    EXPECT_FALSE(choix.RechGoulotteAutomate(1, groupe, 1, choisie, avecGoulottes, placePourMoins, avertissements, arret));
    EXPECT_TRUE(avertissements.Pleine);
    EXPECT_TRUE(arret.isEmpty()) << arret.toStdString();
    EXPECT_TRUE(t.op.zone.contains(" ne refait pas inventaire car Qstock=CapacitéMax sur goulotte B0312"))
        << t.op.zone.toStdString();
    EXPECT_TRUE(t.op.zone.contains(" B0312 goulotte pleine !! (ou pas assez de place pour mettre ces 1 boite(s))  "
                                   "capacité canal=2 stock canal=2"))
        << t.op.zone.toStdString();
}

} // namespace
