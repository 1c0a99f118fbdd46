#include "peers/devices/XzControllerSimulator.h"

#include "station/core/Station.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using peers::Reponse;
using peers::XzControllerSimulator;
using Genre = XzControllerSimulator::Genre;

namespace {

// The simulated controller behind port 3, spoken to frame by frame.
struct Ligne {
    TestStation t;
    XzControllerSimulator sim;

    explicit Ligne(Genre genre) : sim(genre)
    {
        DescPort& e = t.station->Ports().TabPorts[3];
        e.Libelle = "carte XY";
        e.ModeReception = "M";
        e.AdresseIP = "127.0.0.1";
        e.PortIP = QString::number(sim.ecouteTcp());
        EXPECT_EQ(t.station->Ports().OuvrePort(3), "Ok");
    }
    // One command, '@' standing for the address character 240.
    QString cde(const char* text, int timeout = 1500)
    {
        const QString c = QString::fromLatin1(text).replace(QLatin1Char('@'), QChar(0xF0));
        return t.station->Ports().EnvoiCommande(3, c, "1", timeout);
    }
};

} // namespace

TEST(XzControllerSimulator, Board)
{
    Ligne l(Genre::Carte);
    l.sim.fixeVersion("XZ-V1.3");
    l.sim.fixePosition(-1234, 567, QLatin1Char('b'));
    l.sim.fixeStatut(12);
    l.sim.ajouteFront(100, 200);
    const struct {
        const char* commande;
        const char* reponse;
    } cases[] = {
        {"V@", "XZ-V1.3"},
        {"P@", "-123400567b"},
        {"S@R001", "000"},
        {"S@W001066", "Ok"},
        {"S@R001", "066"},
        {"C@", "ST<"},                 // status 12 as the character of code 48 + 12
        {"T@P", "0010000200"},
        {"T@P", "0000000000"},         // edge memory empty
        {"D@*0100000200", "Ok"},
        {"M@XF025", "Ok"},
        {"Z@*", "Ok"},
        {"R@XP500", "Ok"},
        {"S@W1", "NOK"},
        {"SR05100", "Err: Time Out"},  // no PLC registers on the board
        {"P1", "Err: Time Out"},       // another address
    };
    for (const auto& c : cases)
        EXPECT_EQ(l.cde(c.commande, 200), QString(c.reponse)) << c.commande;
    EXPECT_EQ(l.sim.celluleE2prom(1), 66);
    EXPECT_EQ(l.sim.nbFronts(), 0);
}

TEST(XzControllerSimulator, PlcRegistersChecksumFlagsAndDrives)
{
    Ligne l(Genre::Automate);
    l.sim.fixePosition(12345678, 4000, QLatin1Char('a'));
    EXPECT_EQ(l.cde("P@"), "1234567800004000a");

    // Both syntaxes reach the same registers; 5099 is the XOR of the 18 motion parameters.
    EXPECT_EQ(l.cde("SW050341F40"), "WOK");
    EXPECT_EQ(l.cde("S@W0506200FF"), "SWOK");
    EXPECT_EQ(l.cde("S@R05034"), "SR1F40");
    EXPECT_EQ(l.cde("SR05099"), "R1FBF");
    EXPECT_EQ(l.cde("SW05099ZZZZ"), "NOK");

    // Bits 2 and 3 of 5100 clear the homing of X and Z and do not stay set.
    l.sim.fixeRegistre(5014, 0x0080);
    l.sim.fixeRegistre(5015, 0x0080);
    EXPECT_EQ(l.cde("S@W05100003F"), "SWOK");
    EXPECT_EQ(l.sim.registre(5100), 0x0033);
    EXPECT_EQ(l.sim.registre(5014), 0);
    EXPECT_EQ(l.sim.registre(5015), 0);

    // A drive register write then read through 5101..5104.
    for (const char* c : {"S@W051010003", "S@W051020010", "S@W05104ABCD", "S@W051030010"})
        EXPECT_EQ(l.cde(c), "SWOK");
    EXPECT_EQ(l.sim.registreVariateur(3, 0x10), 0xABCD);
    EXPECT_EQ(l.cde("S@R05103"), "SR0000");
    l.sim.fixeRegistre(5104, 0);
    EXPECT_EQ(l.cde("S@W051030001"), "SWOK");
    EXPECT_EQ(l.cde("S@R05104"), "SRABCD");

    // Scripted faults apply to their kind and register only.
    l.sim.fixeDefaut(XzControllerSimulator::Commande::LectureRegistre, {"SRab"}, 5097);
    EXPECT_EQ(l.cde("S@R05097"), "SRab");
    EXPECT_EQ(l.cde("S@R05034"), "SR1F40");
    l.sim.fixeDefaut(XzControllerSimulator::Commande::Deplacement, {"POM NOk"});
    EXPECT_EQ(l.cde("D@*0000100000000200"), "POM NOk");
}
