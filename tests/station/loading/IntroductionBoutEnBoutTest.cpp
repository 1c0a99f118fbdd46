// A scan through the port layer to validated zone 'T' rows, with the scanner, the LED cards
// and the communication program simulated.
#include "station/loading/IntroductionTampon.h"

#include "peers/devices/DeviceSimulator.h"
#include "peers/siblings/BrecomStandIn.h"
#include "tests/support/CartesLedsSimulees.h"
#include "tests/support/MagasinTest.h"
#include "tests/support/ModelesTampon.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTest>

namespace {

TEST(IntroductionBoutEnBout, AScanBecomesValidatedRows)
{
    TestStation t{1, TestStation::Temps::Reel};
    Station& s = *t.station;
    Magasin magasin{s.BaseDAO};
    magasin.Meuble("T", "T", 1, 400);
    magasin.Plateau("T01", 0, 1000, 400, 120, 1);
    ASSERT_TRUE(s.BaseDAO.exec("UPDATE ULX_DescPlateaux SET TypeEtagere = 'T07'").ok());
    magasin.Goulotte("T0101", 100, 400, 60, 100);
    magasin.Produit("3400002", 25, 20, 30, "SIROP");
    s.Params().NbBoitesMaxGoulTampon = 4;

    peers::LedCardSimulator cartes;
    cartes.ajouteCarte('t', "LEDS V2.3");
    ASSERT_EQ(RelieCartesLeds(s, cartes), "Ok");
    peers::BrecomStandIn brecom;
    brecom.regle("", {"OK "});
    brecom.regle("SD", {"123456789OK"});
    s.Params().AdresseIPBrecom = "127.0.0.1";
    s.Params().PortTCPBrecom = QString::number(brecom.ecoute());

    ModelesTampon modeles(s);
    IntroductionTampon& intro = modeles.intro;
    modeles.OuvreBonSurHost(BonsLivraison::kReception, "B1");

    peers::DeviceSimulator scanner("1");
    s.Ports().Ajout1ProdEnAttenteTampon = [&intro](const QString& ligne) { (void)intro.Ajout1ProdEnAttenteTampon(ligne); };
    ASSERT_EQ(RelieEntreeSimulee(s, 2, "scanner", scanner.ecouteTcp()), "Ok");
    s.Ports().TabPorts[2].ModeReception = "E";

    scanner.envoie("3400002\r");
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.NbBoitesAttente == 1; }, 5000));
    EXPECT_EQ(brecom.requetesRecues().filter(QRegularExpression("^SD")), QStringList{"SD3400002@+1@3400002@B1"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cartes.prisesAllumees('t').isEmpty(); }, 2000));
    EXPECT_EQ(cartes.prisesAllumees('t'), QList<int>{1});

    intro.Bt_KeyTampon_Click(16);
    EXPECT_EQ(s.NbBoitesAttente, 0);
    QVariant n;
    ASSERT_TRUE(s.BaseDAO.value("SELECT count(*) FROM ULX_ListeProduits WHERE Zone = 'T' AND Lieu = 'T0101'", {}, n).ok());
    EXPECT_EQ(n.toInt(), 1);
    EXPECT_EQ(brecom.requetesRecues().filter(QRegularExpression("^SV3400002@\\+1@")).size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cartes.prisesAllumees('t').isEmpty(); }, 3000));
}

} // namespace
