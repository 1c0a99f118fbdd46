#include "peers/devices/LaserBoardSimulator.h"
#include "peers/devices/XzControllerSimulator.h"

#include "station/core/Station.h"
#include "tests/support/CarteLasersSimulee.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace laser_board_simulator_test {

using peers::LaserBoardSimulator;
using peers::Reponse;

namespace {

// The simulated laser board behind the station's port 0, spoken to frame by frame. The
// station's clock is virtual, so the pause before a retry costs nothing; the reads still wait
// for the board in real time, so silent cases use a short time-out.
struct Carte {
    TestStation t;
    LaserBoardSimulator sim;

    Carte() { EXPECT_EQ(RelieCarteLasers(*t.station, sim), "Ok"); }
    QString cde(const QString& text, int timeout = 1500)
    {
        return t.station->Ports().EnvoiCommande(0, text, "2", timeout);
    }
};

} // namespace

TEST(LaserBoardSimulator, AnswersTheCommandTableFromItsState)
{
    Carte c;
    for (int laser = 1; laser <= 4; ++laser)
        c.sim.fixeValeur(laser, 100 * laser);
    c.sim.device().regle("V%1", {"FINGER1 V1.4"});
    c.sim.device().regle("V%2", {"FINGER2 V1.4"});
    const struct {
        const char* commande;
        const char* reponse;
    } cases[] = {
        {"V$1", "CTRL LASER V2.1"},
        {"C$1", "0240"},
        {"V%1", "FINGER1 V1.4"},
        {"V%2", "FINGER2 V1.4"},
        {"M$12", "0000"}, // off
        {"X$1210", "OK"},
        {"M$12", "0200"},
        {"M$13", "0000"},
        {"X$1010", "OK"}, // all on
        {"M$13", "0300"},
        {"M$14", "0400"},
        {"X$1200", "OK"},
        {"M$12", "0000"},
        {"M$11", "0100"},
        {"X$1000", "OK"}, // all off
        {"M$11", "0000"},
        {"G$1301950225", "OK"},
        {"g$1", "E1"}, // laser 3 in detection mode, but off
        // Malformed: the window's fields, a laser the board does not have, stray characters.
        {"G$13019502", "NOK"},
        {"G$1301950a25", "NOK"},
        {"G$1001950225", "NOK"},
        {"G$1501950225", "NOK"},
        {"X$151", "NOK"},
        {"X$1520", "NOK"},
        {"M$10", "NOK"},
        {"M$15", "NOK"},
        {"g$1x", "NOK"},
        {"C$1x", "NOK"},
    };
    for (const auto& x : cases)
        EXPECT_EQ(c.cde(x.commande), QString(x.reponse)) << x.commande;
    EXPECT_EQ(c.sim.laserEnDetection(), 3);
    EXPECT_EQ(c.sim.detectMin(3), 195);
    EXPECT_EQ(c.sim.detectMax(3), 225);
    for (int laser = 1; laser <= 4; ++laser)
        EXPECT_FALSE(c.sim.allume(laser)) << laser;

    // Raw values go out as four digits; the codes pass as they are, the rest is clamped.
    c.sim.fixeAllume(1, true);
    const struct {
        int brut;
        const char* reponse;
    } bruts[] = {{0, "0000"}, {1, "0001"}, {2, "0002"}, {516, "0516"}, {9000, "9000"}, {12345, "9999"}, {-7, "0000"}};
    for (const auto& b : bruts) {
        c.sim.fixeValeur(1, b.brut);
        EXPECT_EQ(c.cde("M$11"), QString(b.reponse)) << b.brut;
    }

    c.sim.fixeVersion("CTRL LASER V3.0");
    c.sim.fixeAlimentation(118);
    EXPECT_EQ(c.cde("V$1"), "CTRL LASER V3.0");
    EXPECT_EQ(c.cde("C$1"), "0118");
    // A rule the test sets takes precedence over the board's own answer.
    c.sim.device().regle("V$1", {"AUTRE"});
    EXPECT_EQ(c.cde("V$1"), "AUTRE");

    // Another card's commands are received and not answered.
    const qsizetype avant = c.sim.commandesRecues().size();
    EXPECT_EQ(c.cde("V$2", 200), "Err: Time Out");
    EXPECT_EQ(c.sim.commandesRecues().mid(avant), (QStringList{"V$2", "V$2"}));
}

TEST(LaserBoardSimulator, DetectionFlagsFollowTheSceneInsideTheWindow)
{
    Carte c;
    ASSERT_EQ(c.cde("X$1310"), "OK");
    ASSERT_EQ(c.cde("G$1301950225"), "OK");
    const struct {
        int brut;
        const char* drapeaux;
        bool detection;
    } etapes[] = {
        {100, "00", false},
        {195, "11", true}, // the window's ends belong to it
        {300, "01", false},
        {225, "11", true},
        {226, "01", false},
    };
    for (const auto& e : etapes) {
        c.sim.fixeValeur(3, e.brut);
        EXPECT_EQ(c.sim.detection(), e.detection) << e.brut;
        EXPECT_EQ(c.cde("g$1"), QString(e.drapeaux)) << e.brut;
    }
    EXPECT_TRUE(c.sim.detectionMemorisee());

    // Loading the window again forgets the memory; a measurement of the detection laser
    // counts as a look, one of another laser does not.
    ASSERT_EQ(c.cde("G$1301950225"), "OK");
    EXPECT_FALSE(c.sim.detectionMemorisee());
    EXPECT_EQ(c.cde("g$1"), "00");
    c.sim.fixeAllume(1, true);
    c.sim.fixeValeur(1, 210);
    EXPECT_EQ(c.cde("M$11"), "0210");
    EXPECT_EQ(c.cde("g$1"), "00");
    c.sim.fixeValeur(3, 210);
    EXPECT_EQ(c.cde("M$13"), "0210");
    c.sim.fixeValeur(3, 300);
    EXPECT_EQ(c.cde("g$1"), "01");

    // One laser in detection mode at a time; switching it, or all lasers, on or off ends it.
    const struct {
        const char* commande;
        int enDetection;
        const char* drapeaux;
    } fins[] = {
        {"X$1110", 3, "11"},
        {"X$1310", 0, "E1"},
        {"X$1300", 0, "E1"},
        {"X$1010", 0, "E1"},
        {"X$1000", 0, "E1"},
        {"G$1102000300", 1, "11"},
    };
    for (int laser = 1; laser <= 4; ++laser)
        c.sim.fixeValeur(laser, 210);
    for (const auto& f : fins) {
        ASSERT_EQ(c.cde("X$1010"), "OK");
        ASSERT_EQ(c.cde("G$1301950225"), "OK");
        EXPECT_EQ(c.cde(f.commande), "OK") << f.commande;
        EXPECT_EQ(c.sim.laserEnDetection(), f.enDetection) << f.commande;
        EXPECT_EQ(c.cde("g$1"), QString(f.drapeaux)) << f.commande;
        EXPECT_EQ(c.sim.detection(), f.enDetection != 0) << f.commande;
    }
}

TEST(LaserBoardSimulator, SequenceAndFunctionScenes)
{
    Carte c;
    c.sim.fixeAllume(0, true);

    // One value per measurement of that laser, the last one repeated; the flags look at the
    // value last measured.
    c.sim.fixeSequence(1, {500, 1, 9500});
    c.sim.fixeSequence(2, {700, 800});
    ASSERT_EQ(c.cde("G$1207500850"), "OK");
    const struct {
        const char* commande;
        const char* reponse;
    } echanges[] = {
        {"M$11", "0500"}, {"g$1", "00"},   {"M$12", "0700"}, {"M$11", "0001"}, {"g$1", "00"},
        {"M$11", "9500"}, {"M$12", "0800"}, {"g$1", "11"},   {"M$11", "9500"}, {"M$12", "0800"},
    };
    for (const auto& e : echanges)
        EXPECT_EQ(c.cde(e.commande), QString(e.reponse)) << e.commande;
    EXPECT_EQ(c.sim.nbMesures(), 7);

    // A function of the carriage's position, evaluated at each request and for the signal.
    peers::XzControllerSimulator xz(peers::XzControllerSimulator::Genre::Carte);
    c.sim.fixeFonction(3, [&xz] { return xz.positionX(); });
    ASSERT_EQ(c.cde("G$1301950225"), "OK");
    xz.fixePosition(180, 0);
    EXPECT_FALSE(c.sim.detection());
    EXPECT_EQ(c.cde("M$13"), "0180");
    xz.fixePosition(200, 0);
    EXPECT_TRUE(c.sim.detection());
    EXPECT_EQ(c.cde("g$1"), "11");
    // It runs without the board's state locked: it may read the board itself.
    c.sim.fixeFonction(4, [&c] { return c.sim.detectMin(3) + 1; });
    EXPECT_EQ(c.cde("M$14"), "0196");
    // A new setting replaces the function.
    c.sim.fixeValeur(3, 42);
    EXPECT_EQ(c.cde("M$13"), "0042");
}

// Each fault once, after one normal answer of its kind: what the station's exchange gives
// (with the port layer's one retry) and how many frames it sent. The board's state changes
// as the command says whatever the answer.
TEST(LaserBoardSimulator, FaultsPerKindOfCommand)
{
    using Cde = LaserBoardSimulator::Commande;
    struct Case {
        Cde commande;
        const char* texte;
        Reponse defaut;
        int nombre;
        const char* normale;
        const char* attendue;
        int envois;
    };
    const Case cases[] = {
        {Cde::Allumage, "X$1200", {"", Reponse::Muette}, -1, "OK", "Err: Time Out", 2},
        {Cde::Fenetre, "G$1301950225", {"NOK"}, -1, "OK", "NOK", 1},
        {Cde::Drapeaux, "g$1", {"E1"}, -1, "00", "E1", 1},
        {Cde::Mesure, "M$11", {"12a4"}, -1, "0500", "12a4", 1},
        {Cde::Mesure, "M$11", {"12"}, -1, "0500", "12", 1},
        {Cde::Mesure, "M$11", {"", Reponse::Tardive, 100}, -1, "0500", "0500", 1},
        {Cde::Mesure, "M$11", {"", Reponse::SurReessai}, -1, "0500", "0500", 2},
        {Cde::Mesure, "M$11", {"", Reponse::CheckSumFaux}, -1, "0500", "Err: check sum incorrecte", 2},
        {Cde::Mesure, "M$11", {"", Reponse::CheckSumFaux}, 1, "0500", "0500", 2}, // the retry is answered
        {Cde::Version, "V$1", {"", Reponse::Coupee, 50}, -1, "CTRL LASER V2.1", "CTRL LASER V2.1", 1},
        {Cde::Alimentation, "C$1", {"", Reponse::Brute}, -1, "0240", "Err: ne commence pas par '/'", 2},
    };
    Carte c;
    for (int laser = 1; laser <= 4; ++laser)
        c.sim.fixeValeur(laser, 500);
    c.sim.fixeAllume(0, true);
    for (const Case& x : cases) {
        SCOPED_TRACE(std::string(x.texte) + " " + std::to_string(x.defaut.mode) + " " + x.defaut.texte.toStdString());
        c.sim.effaceDefauts();
        c.sim.fixeDefaut(x.commande, x.defaut, x.nombre, 1);
        const qsizetype avant = c.sim.commandesRecues().size();
        EXPECT_EQ(c.cde(x.texte, 300), QString(x.normale));
        EXPECT_EQ(c.cde(x.texte, 300), QString(x.attendue));
        EXPECT_EQ(c.sim.commandesRecues().size() - avant, 1 + x.envois);
    }
    EXPECT_FALSE(c.sim.allume(2));
    EXPECT_EQ(c.sim.laserEnDetection(), 3);
}

} // namespace laser_board_simulator_test
