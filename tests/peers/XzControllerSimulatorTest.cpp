#include "peers/devices/XzControllerSimulator.h"

#include "peers/devices/LaserBoardSimulator.h"

#include "station/core/Station.h"
#include "tests/support/CarteLasersSimulee.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace xz_controller_simulator_test {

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

namespace {

// The motion model's own virtual clock, which only the test moves: the station's waits for an
// answer move the station's clock, and on a loaded machine a wait may take a round before the
// controller's thread answers; the axes must not run on meanwhile. It outlives the controller.
struct HorlogeMouvements {
    platform::VirtualClock horloge;
};

// The controller with its motion model on a virtual clock of its own.
struct Axes : HorlogeMouvements, Ligne {
    explicit Axes(Genre genre) : Ligne(genre) { sim.demarreMouvements(horloge); }
    // Virtual time from now until the state letter is "a", in steps of 100 ms.
    qint64 dureeJusquArret()
    {
        qint64 ms = 0;
        while (sim.lettreEtat() != QLatin1Char('a') && ms < 600000) {
            horloge.advance(100);
            ms += 100;
        }
        return ms;
    }
};

} // namespace

// Moves run at the speeds and stop distances the controller holds, on either controller.
TEST(XzControllerSimulator, MoveTimesFollowSpeedsAndStopDistances)
{
    struct Case {
        Genre genre;
        std::vector<const char*> reglages;
        qint64 dureeMs; // 900 steps at full speed, the last 100 at the minimum speed of 10
    };
    const Case cases[] = {
        {Genre::Automate, {"S@W050340064", "S@W05046000A", "S@W050370064"}, 1900},
        {Genre::Automate, {"S@W05034003C", "S@W05046000A", "S@W050370064"}, 2500}, // 60% speed
        {Genre::Carte, {"R@XV010100", "R@XP100"}, 1900},
        {Genre::Carte, {"R@XV010100", "R@XP100", "R@XV010050T"}, 2800}, // temporary speed
        {Genre::Carte, {"R@XV010100", "R@XP100", "R@XV010050T", "R@XV010100"}, 1900},
    };
    for (const Case& c : cases) {
        Axes a(c.genre);
        for (const char* r : c.reglages)
            a.cde(r);
        const char* depl = c.genre == Genre::Carte ? "D@X01000" : "D@*0000100000000000";
        EXPECT_EQ(a.cde(depl), "Ok");
        EXPECT_EQ(a.sim.lettreEtat(), 'c');
        EXPECT_EQ(a.dureeJusquArret(), c.dureeMs) << c.reglages.back();
        EXPECT_EQ(a.sim.positionX(), 1000);
        EXPECT_EQ(a.sim.positionZ(), 0);
    }
}

// State letters as the axes turn; a jog runs until its stop; scripted landing offsets.
TEST(XzControllerSimulator, LettersJogAndLanding)
{
    Axes a(Genre::Automate);
    EXPECT_EQ(a.cde("D@*0000100000000500"), "Ok");
    a.horloge.advance(100);
    EXPECT_EQ(a.cde("P@"), "0000010000000100d");
    a.horloge.advance(500);
    EXPECT_EQ(a.cde("P@"), "0000060000000500c");
    EXPECT_EQ(a.cde("D@*0000000000000000"), "Ok"); // 0 steps: that axis keeps its move
    a.horloge.advance(1000);
    EXPECT_EQ(a.cde("P@"), "0000100000000500a");

    a.cde("S@W050720FA0"); // Z jog speed 100 x 40
    EXPECT_EQ(a.cde("M@YR"), "Ok");
    a.horloge.advance(300);
    EXPECT_EQ(a.cde("P@"), "0000100000000200b");
    EXPECT_EQ(a.cde("M@YS"), "Ok");
    a.horloge.advance(1000);
    EXPECT_EQ(a.cde("P@"), "0000100000000200a");

    a.sim.fixeEcartArrivee(3, -2, 1);
    a.cde("D@*0000200000000400");
    a.dureeJusquArret();
    EXPECT_EQ(a.cde("P@"), "0000200300000398a");
    a.cde("D@*0000100000000200");
    a.dureeJusquArret();
    EXPECT_EQ(a.cde("P@"), "0000100000000200a");
}

// PLC homing: progress words, then bit 7 and the limits found; a detection fault; a homing
// without end; the homing cleared by 5100; "POM NOk" until homed; "Err2" while moving.
TEST(XzControllerSimulator, PlcHoming)
{
    Axes a(Genre::Automate);
    a.sim.exigeHoming(true);
    a.sim.fixeHoming('X', {3000, 100, 70000, false, 0});
    a.sim.fixeHoming('Z', {2000, 0, 0, false, 12});
    a.sim.fixePosition(500, 500);
    EXPECT_EQ(a.cde("D@*0000100000000000"), "POM NOk");
    EXPECT_EQ(a.cde("Z@*"), "Ok");
    EXPECT_EQ(a.sim.lettreEtat(), 'd');
    struct Etape {
        qint64 apresMs;
        quint16 progresX, faitX, progresZ, faitZ;
    };
    const Etape etapes[] = {
        {500, 1, 0, 1, 0},
        {1100, 2, 0, 0x8001, 0}, // Z fails halfway
        {3000, 0, 0x80, 0x8001, 0},
    };
    qint64 t = 0;
    for (const Etape& e : etapes) {
        a.horloge.advance(e.apresMs - t);
        t = e.apresMs;
        EXPECT_EQ(a.sim.registre(5016), e.progresX) << t;
        EXPECT_EQ(a.sim.registre(5014), e.faitX) << t;
        EXPECT_EQ(a.sim.registre(5017) & 0x8000, e.progresZ & 0x8000) << t;
        EXPECT_EQ(a.sim.registre(5015), e.faitZ) << t;
    }
    EXPECT_EQ(a.sim.registre(5106), 12);
    EXPECT_EQ(a.sim.registre(5055), 100);
    EXPECT_EQ(a.sim.registre(5056), 70000 & 0xFFFF);
    EXPECT_EQ(a.sim.registre(5057), 1);
    EXPECT_EQ(a.sim.positionX(), 0);
    EXPECT_EQ(a.sim.lettreEtat(), 'a');
    // X homed, Z not: a move of X alone goes, one of Z does not.
    EXPECT_EQ(a.cde("D@*0000100000000000"), "Ok");
    EXPECT_EQ(a.cde("Z@Y"), "Err2");
    a.dureeJusquArret();
    EXPECT_EQ(a.cde("D@*0000000000000100"), "POM NOk");
    EXPECT_EQ(a.cde("S@W051000004"), "SWOK");
    EXPECT_EQ(a.cde("D@*0000100000000000"), "POM NOk");

    a.sim.fixeHoming('X', {3000, 0, 0, true, 0});
    EXPECT_EQ(a.cde("Z@X"), "Ok");
    a.horloge.advance(60000);
    EXPECT_NE(a.sim.registre(5016), 0);
    EXPECT_EQ(a.sim.registre(5014), 0);
    EXPECT_EQ(a.sim.lettreEtat(), 'c');
    EXPECT_EQ(a.cde("M@*S"), "Ok");
    EXPECT_EQ(a.sim.lettreEtat(), 'a');
}

// Board homing sets the mechanical-zero bits of the status; scripted move faults.
TEST(XzControllerSimulator, BoardHomingAndMoveFaults)
{
    Axes a(Genre::Carte);
    a.sim.fixeHoming('X', {1000, 0, 0, false, 0});
    a.sim.fixeHoming('Z', {1000, 0, 0, false, 0});
    EXPECT_EQ(a.cde("Z@*"), "Ok");
    a.horloge.advance(1100);
    EXPECT_EQ(a.cde("C@"), "ST<");

    a.sim.repondErr2(1);
    EXPECT_EQ(a.cde("D@X01000"), "Err2");
    EXPECT_EQ(a.sim.lettreEtat(), 'a');
    a.sim.bloqueAxe('X', 1);
    EXPECT_EQ(a.cde("D@X01000"), "Ok");
    a.horloge.advance(10000);
    EXPECT_EQ(a.cde("P@"), "0000000000c");
    EXPECT_EQ(a.cde("M@*S"), "Ok");
    a.sim.fixeTimeOutDeplacement(500, 1);
    EXPECT_EQ(a.cde("D@*0100000200"), "Ok");
    a.horloge.advance(600);
    EXPECT_EQ(a.cde("P@"), "0050000200e");
    EXPECT_EQ(a.cde("D@*0100000200"), "Ok");
    EXPECT_EQ(a.dureeJusquArret(), 500);

    // Edges at given places are captured as the axis passes them.
    a.sim.ajouteLieuFront('Z', 300);
    a.cde("D@Y00400");
    a.dureeJusquArret();
    EXPECT_EQ(a.cde("T@P"), "0100000300");
    EXPECT_EQ(a.cde("T@P"), "0000000000");
}

// Two fault scripts of the line: an answer that goes out twice, its copy at once or ahead of
// the next answer; moves that leave the carriage standing under a letter of the controller's
// own.
TEST(XzControllerSimulator, DoubledAnswersAndAnUnknownLetter)
{
    using Cde = XzControllerSimulator::Commande;
    using Doublon = XzControllerSimulator::Doublon;
    {
        Ligne l(Genre::Carte);
        l.sim.fixePosition(100, 200, QLatin1Char('a'));
        DevicePorts& ports = l.t.station->Ports();
        l.sim.doubleReponse(Cde::Position);
        ports.EnvoiTrame(3, QString("P") + QChar(0xF0), "1");
        EXPECT_EQ(ports.LireReponse(3, "1", 1500), "0010000200a");
        EXPECT_EQ(ports.LireReponse(3, "1", 1500), "0010000200a");
        l.sim.doubleReponse(Cde::Version, Doublon::Tardif);
        EXPECT_EQ(l.cde("V@"), "XZ-V2.1");
        EXPECT_EQ(l.cde("P@"), "XZ-V2.1"); // the late copy comes first
        EXPECT_EQ(l.cde("P@"), "0010000200a");
    }
    {
        Axes a(Genre::Automate);
        a.sim.figeLettre('k', 1);
        EXPECT_EQ(a.cde("D@*0000100000000100"), "Ok");
        a.horloge.advance(3000);
        EXPECT_EQ(a.cde("P@"), "0000000000000000k");
        EXPECT_EQ(a.cde("D@*0000100000000100"), "Ok");
        a.horloge.advance(3000);
        EXPECT_EQ(a.cde("P@"), "0000100000000100a");
    }
}

// The laser board's detection signal watched during the moves and jogs: each change captures
// the carriage where it happened, at whole encoder steps whatever the speed (an object
// narrower than one integration step's travel gives its two edges), the other axis in
// proportion on a slanted move. The board's scene reads this controller's position, from
// whichever thread brings the model to the clock's time. Nothing is captured while the board
// is not in detection mode, nor once the signal is removed.
TEST(XzControllerSimulator, EdgesAtEachChangeOfTheDetectionSignal)
{
    Axes a(Genre::Carte);
    peers::LaserBoardSimulator carte;
    ASSERT_EQ(RelieCarteLasers(*a.t.station, carte), "Ok");
    const auto laser = [&a](const char* c) { return a.t.station->Ports().EnvoiCommande(0, c, "2", 1500); };

    // Laser 1 sees an object 11 steps wide (X 1000 to 1010) within its window, nothing elsewhere.
    carte.fixeFonction(1, [&a] {
        const qint32 x = a.sim.positionX();
        return x >= 1000 && x <= 1010 ? 210 : 9999;
    });
    a.sim.fixeSignalDetection([&carte] { return carte.detection(); });
    a.cde("R@XV010250"); // 25 steps per 10 ms at full speed
    a.cde("R@YV005005"); // Z 50 times slower
    a.sim.fixePosition(200, 100);

    // Polled by the station, the controller's thread integrates; otherwise the test's.
    const auto attend = [&a](bool parLaLigne) {
        for (int i = 0; i < 2000 && a.sim.lettreEtat() != QLatin1Char('a'); ++i) {
            a.horloge.advance(100);
            if (parLaLigne)
                a.cde("P@");
        }
    };
    const auto fronts = [&a] {
        QStringList l;
        for (QString f = a.cde("T@P"); f != "0000000000" && l.size() < 10; f = a.cde("T@P"))
            l << f;
        return l;
    };

    a.cde("D@X01500");
    attend(false);
    EXPECT_EQ(fronts(), QStringList()) << "not in detection mode";

    ASSERT_EQ(laser("X$1110"), "OK");
    ASSERT_EQ(laser("G$1101950225"), "OK");
    const struct {
        const char* commande;
        bool parLaLigne;
        QStringList attendus;
    } cas[] = {
        {"D@X00200", true, {"0101000100", "0099900100"}},
        {"D@X01500", false, {"0100000100", "0101100100"}},
        {"D@*0020000300", true, {"0101000110", "0099900110"}},
        {"M@XF100", false, {"0100000300", "0101100300"}}, // a jog, stopped below
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.commande);
        EXPECT_EQ(a.cde(c.commande), "Ok");
        if (QString(c.commande).startsWith("M")) {
            a.horloge.advance(10000);
            a.cde("M@XS");
        }
        attend(c.parLaLigne);
        EXPECT_EQ(fronts(), c.attendus);
    }

    a.sim.fixeSignalDetection({});
    a.cde("D@X00200");
    attend(true);
    EXPECT_EQ(fronts(), QStringList());
}

} // namespace xz_controller_simulator_test
