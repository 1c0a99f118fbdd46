#include "station/loading/LedsTampon.h"

#include "tests/support/CartesLedsSimulees.h"
#include "tests/support/QuandEvenement.h"
#include "tests/support/ReponsesTardives.h"
#include "tests/support/StockFixture.h"

#include <QCoreApplication>
#include <QTimer>

#include <QRegularExpression>

#include <chrono>
#include <thread>

namespace leds_tampon_test {

using peers::LedCardSimulator;
using peers::Reponse;
using Allumage = LedCardSimulator::Allumage;

namespace {

// Station 1's loading zone T (face 1) with its LED card t behind port 1, and cabinet U,
// whose card is missing. Trays: T03 "T07", T10 "T15" on socket 12 of card t, T04 "T07",
// T05 of an unknown type, T06 "t40" (a socket the cards do not have), T07 whose override
// names socket 5 of card u.
class LedsTamponTest : public StockTest {
protected:
    LedsTamponTest()
    {
        magasin.Meuble("T", "T", 1, 400);
        magasin.Meuble("U", "T", 1, 400);
        Plateau("T03", "T07", {});
        Plateau("T10", "T15", "t12");
        Plateau("T04", "T07", {});
        Plateau("T05", "X99", {});
        Plateau("T06", "T07", "t40");
        Plateau("U01", "T07", {});
        cartes.ajouteCarte('t', "LEDS V2.3");
        EXPECT_EQ(RelieCartesLeds(s(), cartes), "Ok");
    }
    void Plateau(const QString& code, const QVariant& type, const QVariant& carte)
    {
        Insere("ULX_DescPlateaux", {{"CodePlateau", code}, {"TypeEtagere", type}, {"CodeCarteLeds", carte}});
    }
    // The frames the cards received, as the station sent them. A frame sent without waiting
    // for an answer ("D**T") reaches the cards a little later: at least `attendues` of them
    // are waited for (real time, 2 s at most).
    QStringList Trames(qsizetype attendues = 0) const
    {
        const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (cartes.commandesRecues().size() < attendues && std::chrono::steady_clock::now() < fin)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5); // the socket's writes go out
        return cartes.commandesRecues();
    }

    // An answer of an earlier command that comes late: `payload` reaches the station once
    // the first command beginning with `prefixe` has timed out (`timeOutMs`), in the pause
    // before its retry.
    void AnswerLateBeforeTheRetry(const QString& prefixe, int timeOutMs, const QString& payload)
    {
        retard.disconnect();
        retard.setInterval(0);
        QObject::connect(&retard, &QTimer::timeout, [this, prefixe, timeOutMs, payload] {
            const DescPort& e = s().Ports().TabPorts[1];
            if (cartes.commandesRecues().filter(QRegularExpression("^" + QRegularExpression::escape(prefixe))).size() != 1 ||
                t.clock.nowMs() - e.HeureEnvoi <= timeOutMs + 100)
                return;
            retard.stop();
            cartes.device().envoie(cartes.device().trameReponse(payload));
            std::this_thread::sleep_for(std::chrono::milliseconds(100)); // on the link before the retry
        });
        retard.start();
    }

    LedCardSimulator cartes;
    LedsTampon leds{s()};
    QTimer retard;
};

TEST_F(LedsTamponTest, LightsTheChuteFromTheTrayTypeAndTheSocket)
{
    const struct {
        const char* goulotte;
        bool eteindre, rapide;
        qint32 absolue;
        const char* resultat;
        QStringList trames;
    } cas[] = {
        {"T0302", false, false, 0, "Ok", {"Dt3C163"}},
        // Socket 12 of card t from the tray's override; column 11 of "T15": LED 23, span 1.
        {"T1011", false, true, 0, "Ok", {"Dt<R1G1"}},
        {"T0308", false, false, 0, "Err:A02 type plateau ou goulotte inconnu", {}},
        {"T0321", false, false, 0, "Err:A99", {}},
        {"T030", true, false, 0, "Err:A01 nom goulotte trop court", {"D**T"}},
        {"", true, false, 0, "Ok", {"D**T"}},
        {"", false, false, 0, "Err:A01 nom goulotte trop court", {}},
        // An absolute LED replaces the table, on an unknown tray type too.
        {"T0401", false, true, 4, "Ok", {"Dt4R141"}},
        {"T0501", false, true, 4, "Ok", {"Dt5R141"}},
        {"T0901", false, false, 0, "Err: Plateau inconnu (leds AR)", {}},
    };
    for (const auto& c : cas) {
        const qsizetype avant = Trames().size();
        EXPECT_EQ(leds.AllumeLedGoulotte(c.goulotte, c.eteindre, c.rapide, c.absolue), c.resultat) << c.goulotte;
        EXPECT_EQ(Trames(avant + c.trames.size()).mid(avant), c.trames) << c.goulotte;
        if (QLatin1String(c.goulotte) == QLatin1String("T1011")) {
            EXPECT_EQ(cartes.allumees('t', 12), (QList<Allumage>{{23, 1, 'R'}}));
        }
    }
    // What the last all-off left: the two absolute LEDs.
    EXPECT_EQ(cartes.prisesAllumees('t'), (QList<int>{4, 5}));
    EXPECT_EQ(cartes.allumees('t', 4), (QList<Allumage>{{4, 1, 'R'}}));
    const QStringList zone = LignesZone();
    EXPECT_TRUE(zone.contains("L <t> allume led T1011 (rapide)"));
    EXPECT_TRUE(zone.contains("L    --> mode absolue : led = 4"));
}

TEST_F(LedsTamponTest, NumbersTheLineCannotCarryAreRefusedUnsent)
{
    // Tray 40 on its own socket, an override past 28, an absolute LED past 78 (character 127).
    Plateau("T40", "T07", {});
    const struct {
        const char* goulotte;
        qint32 absolue;
        const char* debut;
    } cas[] = {
        {"T4001", 0, "Err:A04-"},
        {"T0601", 0, "Err:A04-"},
        {"T0301", 79, "Err:A05-"},
    };
    for (const auto& c : cas)
        EXPECT_TRUE(leds.AllumeLedGoulotte(c.goulotte, false, false, c.absolue).startsWith(c.debut)) << c.goulotte;
    EXPECT_EQ(leds.AllumeLedGoulotte("T0301", false, false, 78), "Ok"); // "~", the last printable
    EXPECT_EQ(Trames(), (QStringList{"Dt3C1~1"}));
    for (const char* meuble : {"", "tu", "1", "*"})
        EXPECT_TRUE(leds.TestLedsPrises(meuble).startsWith("Err:A06-")) << meuble;
    EXPECT_EQ(Trames().size(), 1);
}

TEST_F(LedsTamponTest, ACardErrorIsPassedOnAndASilentCardTimesOut)
{
    cartes.fixeDefaut('t', LedCardSimulator::Commande::Allumage, {"Err:A03 court-circuit"});
    EXPECT_EQ(leds.AllumeLedGoulotte("T0302", false, false, 0), "Err:A03-A03 court-circuit");
    EXPECT_TRUE(LignesZone().contains("L defaut Led Zone Chg T0302 Err:A03 court-circuit"));
    // Card u is missing: its socket 1 never answers, even after the retry.
    EXPECT_EQ(leds.AllumeLedGoulotte("U0101", false, false, 0), "Err:A03- Time Out");
    // Answered on the retry only: success.
    cartes.effaceDefauts();
    cartes.fixeDefaut('t', LedCardSimulator::Commande::Allumage, {"", Reponse::SurReessai}, 1);
    EXPECT_EQ(leds.AllumeLedGoulotte("T0302", false, false, 0), "Ok");
}

// Card u is missing; what card t answered too late to an earlier command arrives while the
// station waits to send u's command again: it is no answer of card u.
TEST_F(LedsTamponTest, ALateAnswerOfAnotherCardIsNotTakenForAMissingCard)
{
    AnswerLateBeforeTheRetry("Du", 1000, "");
    EXPECT_EQ(leds.AllumeLedGoulotte("U0101", false, false, 0), "Err:A03- Time Out");

    AnswerLateBeforeTheRetry("Vu1", 1500, "LEDS V2.3");
    leds.VersionCartesLeds();
    EXPECT_TRUE(s().VersionsStation.ctrlLeds.startsWith("Err:")) << s().VersionsStation.ctrlLeds.toStdString();
    EXPECT_FALSE(t.op.zone.contains("version carte leds meuble U")) << t.op.zone.toStdString();
}

// Card t answers one of its attempts late, once that attempt's exchange has timed out (1000
// ms), and card u is missing. Wherever the late answer falls, it is no answer to what the
// station sends next on the line: not to t's retry, not to u's command. It is dropped and
// traced.
TEST_F(LedsTamponTest, ALateAnswerIsNoAnswerToTheNextCommand)
{
    cartes.device().fixeHorloge(t.clock);
    for (const CasReponseTardive& c : CasReponsesTardives(1000)) {
        SCOPED_TRACE(c.nom);
        cartes.effaceDefauts();
        for (const DefautCommande& d : c.defauts)
            cartes.fixeDefaut('t', LedCardSimulator::Commande::Allumage, d.reponse, d.nombre, d.apres);
        t.op.zone.clear();
        const qsizetype avant = Trames().size();
        EXPECT_EQ(leds.AllumeLedGoulotte("T0302", false, false, 0), c.reessaiRepondu ? "Ok" : "Err:A03- Time Out");
        EXPECT_EQ(leds.AllumeLedGoulotte("U0101", false, false, 0), "Err:A03- Time Out");
        EXPECT_EQ(Trames().mid(avant), (QStringList{"Dt3C163", "Dt3C163", "Du1C123", "Du1C123"}));
        EXPECT_TRUE(t.op.zone.contains(" réponse hors délai de leds Tampon ignorée (=/1OK")) << t.op.zone.toStdString();
    }
}

// A stop the operator asks for while a card's answer is awaited cuts the read: that is the
// stop, never a fault of the card, and the socket test ends there.
TEST_F(LedsTamponTest, AStopThatCutsACardsReadIsNoCardFault)
{
    cartes.device().fixeHorloge(t.clock);
    cartes.fixeDefaut('t', LedCardSimulator::Commande::Allumage, {"", Reponse::Tardive, 300});
    QuandEvenement(&s().Ports(), [this] { return s().Ports().EchangeEnCours(1); }, [this] { s().ArretDemande = true; });
    EXPECT_EQ(leds.AllumeLedGoulotte("T0302", false, false, 0), DevicePorts::ReponseCoupee);
    EXPECT_FALSE(t.op.zone.contains("defaut Led")) << t.op.zone.toStdString();

    s().ArretDemande = false;
    QuandEvenement(&s().Ports(), [this] { return s().Ports().EchangeEnCours(1); }, [this] { s().ArretDemande = true; });
    EXPECT_FALSE(leds.TestLedsPrises("T").startsWith("Err:A03")) << t.op.zone.toStdString();
    EXPECT_FALSE(t.op.zone.contains("Defaut Led Zone Chg")) << t.op.zone.toStdString();
    EXPECT_EQ(Trames(3).filter(QRegularExpression("^DT.C1")).size(), 1);
}

TEST_F(LedsTamponTest, SimulationSendsNothingButTheTestAndTheVersionsAlwaysSend)
{
    s().Options().SetValue("ChkSimulLedsChg", true);
    EXPECT_EQ(leds.AllumeLedGoulotte("", true, false, 0), "Ok");
    EXPECT_EQ(leds.AllumeLedGoulotte("T0302", true, true, 0), "Ok");
    EXPECT_EQ(leds.AllumeLedGoulotte("T0302", false, false, 0), "Ok");
    EXPECT_TRUE(Trames().isEmpty());
    const QStringList zone = LignesZone();
    EXPECT_TRUE(zone.contains("L <t> Simulation Eteint toutes les leds de chargement"));
    EXPECT_TRUE(zone.contains("L <t> Simulation allumage led T0302    [mode Rapide]   [Eteints les autres]"));
    EXPECT_TRUE(zone.contains("L <t> Simulation allumage led T0302    [mode Normal]"));

    leds.VersionCartesLeds();
    EXPECT_EQ(Trames(), (QStringList{"Vt1", "Vu1", "Vu1"}));
    s().ArretDemande = true; // a cancel before the test starts is forgotten
    EXPECT_EQ(leds.TestLedsPrises("t"), "Ok");
    EXPECT_EQ(Trames(3 + 1 + 28).size(), 3 + 1 + 28);
}

TEST_F(LedsTamponTest, SocketTestLightsEachSocketAndStopsOnTheCancel)
{
    cartes.repondEteintTout(true); // a stale reply the test leaves in the buffer
    QTimer annule;
    annule.setInterval(0);
    QObject::connect(&annule, &QTimer::timeout, [&] {
        if (t.op.zone.contains("sur la prise: t05"))
            s().ArretDemande = true;
    });
    annule.start();
    EXPECT_EQ(leds.TestLedsPrises("t"), "Ok");
    annule.stop();
    EXPECT_EQ(Trames(6), (QStringList{"D**T", "Dt1C111", "Dt2C121", "Dt3C131", "Dt4C141", "Dt5C151"}));
    EXPECT_EQ(cartes.prisesAllumees('t'), (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(cartes.allumees('t', 5), (QList<Allumage>{{5, 1, 'C'}}));
    EXPECT_TRUE(LignesZone().contains("L <t> allume led 5 sur la prise: t05"));

    // Card u is missing: the first socket fails (no stale reply this time, which the virtual
    // clock's 20 ms would let pass for the first socket's answer).
    cartes.repondEteintTout(false);
    EXPECT_EQ(leds.TestLedsPrises("u"), "Err:A03- Time Out");
    EXPECT_TRUE(LignesZone().contains("L <t> Defaut Led Zone Chg sur prise: u01 --> Err: Time Out"))
        << t.op.zone.toStdString();
    EXPECT_EQ(cartes.prisesAllumees('t'), QList<int>{});
}

TEST_F(LedsTamponTest, VersionsKeepAnyCardsErrorForTheReadinessCheck)
{
    // Card u missing: the last card is silent.
    leds.VersionCartesLeds();
    EXPECT_TRUE(s().VersionsStation.ctrlLeds.startsWith("Err:"));
    const QStringList zone = LignesZone();
    EXPECT_TRUE(zone.contains("L <t> version carte leds meuble T : LEDS V2.3"));
    EXPECT_TRUE(zone.contains("L <t>      ******** Pas de reponse de la carte leds meuble U  ********* "));

    // The first card silent, the last answering: the fault is not hidden behind it.
    cartes.ajouteCarte('u', "LEDS V2.4");
    cartes.fixeDefaut('t', LedCardSimulator::Commande::Version, {"", Reponse::Muette});
    leds.VersionCartesLeds();
    EXPECT_TRUE(s().VersionsStation.ctrlLeds.startsWith("Err:")) << s().VersionsStation.ctrlLeds.toStdString();

    cartes.effaceDefauts();
    leds.VersionCartesLeds();
    EXPECT_EQ(s().VersionsStation.ctrlLeds, "LEDS V2.4");
}

} // namespace

} // namespace leds_tampon_test
