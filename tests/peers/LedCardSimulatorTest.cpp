#include "peers/devices/LedCardSimulator.h"

#include "tests/support/CartesLedsSimulees.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QTest>

namespace led_card_simulator_test {

using peers::LedCardSimulator;
using peers::Reponse;

namespace {

// The simulated LED cards t and u behind the station's port 1, spoken to frame by frame;
// silent cases use a short time-out.
struct Cartes {
    TestStation t;
    LedCardSimulator sim;

    Cartes()
    {
        sim.ajouteCarte('t');
        sim.ajouteCarte('U', "LEDS U 3.1");
        EXPECT_EQ(RelieCartesLeds(*t.station, sim), "Ok");
    }
    QString cde(const QString& text, int timeout = 300) { return t.station->Ports().EnvoiCommande(1, text, "2", timeout); }
};

} // namespace

TEST(LedCardSimulator, AnswersWhatItKnowsAndKeepsWhatIsLit)
{
    Cartes c;
    const struct {
        const char* commande;
        const char* reponse;
    } cas[] = {
        {"Vt1", "LEDS V1.0 T"},
        {"Vu1", "LEDS U 3.1"},
        {"Vv1", "Err: Time Out"},   // no card v
        {"Dt3C163", "OK"},
        {"Du<R1G1", "OK"},          // socket 12
        {"DtMC111", "Err: Time Out"}, // socket 29
        {"Dv1C111", "Err: Time Out"},
        {"Dt3X163", "Err: Time Out"}, // no such mode
        {"Dt3C1", "Err: Time Out"},
    };
    for (const auto& k : cas)
        EXPECT_EQ(c.cde(k.commande), k.reponse) << k.commande;
    EXPECT_EQ(c.sim.allumees('t', 3), (QList<LedCardSimulator::Allumage>{{6, 3, 'C'}}));
    EXPECT_EQ(c.sim.allumees('u', 12), (QList<LedCardSimulator::Allumage>{{23, 1, 'R'}}));
    EXPECT_EQ(c.cde("Dt3R161"), "OK"); // the same run lit again: its new span and mode
    EXPECT_EQ(c.cde("Dt3C1;1"), "OK"); // another run on the strip
    EXPECT_EQ(c.sim.allumees('t', 3), (QList<LedCardSimulator::Allumage>{{6, 1, 'R'}, {11, 1, 'C'}}));

    // "D**T" darkens all and is not answered, unless the card is of the answering kind.
    EXPECT_EQ(c.cde("D**T"), "Err: Time Out");
    EXPECT_TRUE(c.sim.prisesAllumees('t').isEmpty());
    EXPECT_TRUE(c.sim.prisesAllumees('u').isEmpty());
    c.sim.repondEteintTout(true);
    EXPECT_EQ(c.cde("D**T"), "OK");
    EXPECT_EQ(c.sim.nbEteintTout(), 3); // each try of the port layer
}

TEST(LedCardSimulator, FaultsApplyPerCardAndKindOfCommand)
{
    Cartes c;
    c.sim.fixeDefaut('u', LedCardSimulator::Commande::Allumage, {"", Reponse::Muette});
    c.sim.fixeDefaut('t', LedCardSimulator::Commande::Version, {"", Reponse::CheckSumFaux});
    c.sim.fixeDefaut('t', LedCardSimulator::Commande::Allumage, {"Err:A07 surcharge"}, 1, 1);
    EXPECT_EQ(c.cde("Du1C111"), "Err: Time Out");
    EXPECT_EQ(c.cde("Vu1"), "LEDS U 3.1");
    EXPECT_EQ(c.cde("Vt1"), "Err: check sum incorrecte");
    EXPECT_EQ(c.cde("Dt1C111"), "OK");
    EXPECT_EQ(c.cde("Dt1C111"), "OK"); // the fault's one answer, then the retry's normal one
    EXPECT_EQ(c.sim.prisesAllumees('u'), QList<int>{1}); // lit all the same

    c.sim.effaceDefauts();
    c.sim.fixeDefaut(QChar(), LedCardSimulator::Commande::Version, {"x\r", Reponse::Brute});
    EXPECT_TRUE(c.cde("Vu1").startsWith("Err:"));
}

// On the station's clock, a late answer comes once that clock has moved on by its delay, and
// not before, however long it takes in real time.
TEST(LedCardSimulator, ALateAnswerWaitsForTheClockItIsGiven)
{
    Cartes c;
    c.sim.device().fixeHorloge(c.t.clock);
    c.sim.fixeDefaut('t', LedCardSimulator::Commande::Allumage, {"", Reponse::Tardive, 200});
    DevicePorts& ports = c.t.station->Ports();
    ports.EnvoiTrame(1, "Dt3C163", "2");
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.sim.commandesRecues() == QStringList{"Dt3C163"}; }, 5000));
    QTest::qWait(400);
    EXPECT_EQ(ports.LireLigne(1, 0), "");
    c.t.clock.advance(200);
    EXPECT_EQ(ports.LireReponse(1, "2", 1000), "OK");
}

} // namespace led_card_simulator_test
