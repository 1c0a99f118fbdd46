// The whole store the cycle runs are laid out in: the station's readiness check finds its bin,
// rest position and loading-zone chute, and the machine counts the product's chute by the same
// length the station stores into it by.

#include "station/stock/ControleCycleAuto.h"
#include "station/stock/PlacesAutomate.h"
#include "tests/support/StockFixture.h"

namespace magasin_complet_test {

namespace {

class MagasinCompletTest : public StockTest {
protected:
    void SetUp() override { magasin.Complet(); }
};

} // namespace

TEST_F(MagasinCompletTest, FitForTheCycle)
{
    InfosVersions& v = s().VersionsStation;
    v.ctrlLaser = v.ctrlFinger1 = v.ctrlFinger2 = v.ctrlLeds = v.Grevon = "v1.0";
    v.ctrlDepl = "XZ 2.1";
    s().Params().CptBoitesGET = 100;
    ControleCycleAuto controle{s()};
    QString raisons;
    EXPECT_TRUE(controle.ControleAvantCycleAuto(raisons));
    EXPECT_EQ(raisons, "Ok");
}

TEST_F(MagasinCompletTest, TheMachineChuteHoldsWhatItsDepthHolds)
{
    EXPECT_EQ(Valeur("SELECT m.profondeur || '/' || b.LongGoulotteMeuble FROM ULX_DescMeubles m "
                     "JOIN [base MEUBLES] b ON b.MEUBLE = m.NomMeuble WHERE m.NomMeuble = 'C'"),
              "600/600");
    PlacesAutomate places{s()};
    qint32 stock = 0, capacite = 0, nb = 0, face = 0, capaciteValide = 0, nbValides = 0, sommeStockMini = 0;
    bool sousStockMini = false;
    // Five boxes of 100 mm go into a chute 600 long; one is there already.
    EXPECT_EQ(places.CalculPlacesDispoAutomate(Magasin::kCip, stock, capacite, nb, face, capaciteValide, nbValides,
                                               sousStockMini, sommeStockMini),
              4);
    EXPECT_EQ(stock, 1);
    EXPECT_EQ(capacite, 5);
    EXPECT_EQ(nbValides, 1);
    EXPECT_EQ(face, 2);
}

} // namespace magasin_complet_test
