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
#include <QTimer>

namespace {

// Station 1's loading zone T with one chute and the product 3400002, the card of cabinet T
// behind port 1, the communication program answering, a delivery note open, and the scanner
// on port 2 feeding the intake.
class IntroductionBoutEnBout : public ::testing::Test {
protected:
    void SetUp() override
    {
        magasin.Meuble("T", "T", 1, 400);
        magasin.Plateau("T01", 0, 1000, 400, 120, 1);
        ASSERT_TRUE(s.BaseDAO.exec("UPDATE ULX_DescPlateaux SET TypeEtagere = 'T07'").ok());
        magasin.Goulotte("T0101", 100, 400, 60, 100);
        magasin.Produit("3400002", 25, 20, 30, "SIROP");
        s.Params().NbBoitesMaxGoulTampon = 4;

        cartes.ajouteCarte('t', "LEDS V2.3");
        ASSERT_EQ(RelieCartesLeds(s, cartes), "Ok");
        brecom.regle("", {"OK "});
        brecom.regle("SD", {"123456789OK"});
        s.Params().AdresseIPBrecom = "127.0.0.1";
        s.Params().PortTCPBrecom = QString::number(brecom.ecoute());

        modeles.OuvreBonSurHost(BonsLivraison::kReception, "B1");

        s.Ports().Ajout1ProdEnAttenteTampon = [this](const QString& ligne) { (void)intro.Ajout1ProdEnAttenteTampon(ligne); };
        ASSERT_EQ(RelieEntreeSimulee(s, 2, "scanner", scanner.ecouteTcp()), "Ok");
        s.Ports().TabPorts[2].ModeReception = "E";
    }
    QStringList Requetes(const char* debut) const
    {
        return brecom.requetesRecues().filter(QRegularExpression(QString("^") + debut));
    }

    TestStation t{1, TestStation::Temps::Reel};
    Station& s = *t.station;
    Magasin magasin{s.BaseDAO};
    peers::LedCardSimulator cartes;
    peers::BrecomStandIn brecom;
    ModelesTampon modeles{s};
    IntroductionTampon& intro = modeles.intro;
    peers::DeviceSimulator scanner{"1"};
};

TEST_F(IntroductionBoutEnBout, AScanBecomesValidatedRows)
{
    scanner.envoie("3400002\r");
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.NbBoitesAttente == 1; }, 5000));
    EXPECT_EQ(Requetes("SD"), QStringList{"SD3400002@+1@3400002@B1"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cartes.prisesAllumees('t').isEmpty(); }, 2000));
    EXPECT_EQ(cartes.prisesAllumees('t'), QList<int>{1});

    intro.Bt_KeyTampon_Click(16);
    EXPECT_EQ(s.NbBoitesAttente, 0);
    QVariant n;
    ASSERT_TRUE(s.BaseDAO.value("SELECT count(*) FROM ULX_ListeProduits WHERE Zone = 'T' AND Lieu = 'T0101'", {}, n).ok());
    EXPECT_EQ(n.toInt(), 1);
    EXPECT_EQ(Requetes("SV3400002@\\+1@").size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cartes.prisesAllumees('t').isEmpty(); }, 3000));
}

// A line scanned while the intake of the one before runs is refused and lost: it does not
// run once that intake ends (here the validation code, which would validate the batch the
// operator has not yet placed).
TEST_F(IntroductionBoutEnBout, ALineScannedDuringAnIntakeIsRefusedAndLost)
{
    brecom.regle("SD", {"123456789OK", peers::RegleBrecom::Tardive, 400});
    QTimer pendant;
    pendant.setInterval(0);
    QObject::connect(&pendant, &QTimer::timeout, [&] {
        if (Requetes("SD").isEmpty())
            return;
        pendant.stop();
        scanner.envoie("9999921\r");
    });
    pendant.start();
    scanner.envoie("3400002\r");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Requetes("SD").isEmpty() && !s.SaisieTamponEnCours; }, 5000));
    QTest::qWait(300);
    EXPECT_EQ(s.NbBoitesAttente, 1);
    EXPECT_TRUE(Requetes("SV").isEmpty());
    EXPECT_TRUE(t.op.zone.contains("[2] chaine recu = 9999921"));
    EXPECT_TRUE(t.op.zone.contains(" refuse 'Ajout1ProdEnAttenteTampon' car déjà en cours")) << t.op.zone.toStdString();
}

} // namespace
