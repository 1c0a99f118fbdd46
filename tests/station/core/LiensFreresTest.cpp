#include "peers/siblings/BrecomStandIn.h"
#include "peers/siblings/BrelithUdp.h"
#include "station/core/Station.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <functional>

namespace liens_freres_test {

using peers::BrecomStandIn;
using peers::BrelithUdp;
using peers::RegleBrecom;

namespace {

// A station whose VBbrecom link points at the stand-in. On the virtual clock the stand-in's
// delays count on the station's clock, and a reply's pieces come at known points of its wait.
struct BancBrecom {
    // Must stay the first member: liens is bound from t.station in its own initializer, and
    // members are built in declaration order.
    TestStation t;
    LiensFreres& liens = t.station->Freres();
    BrecomStandIn brecom;

    explicit BancBrecom(TestStation::Temps temps = TestStation::Temps::Reel) : t(1, temps)
    {
        if (temps == TestStation::Temps::Virtuel)
            brecom.fixeHorloge(t.clock);
        const quint16 port = brecom.ecoute();
        EXPECT_NE(port, 0);
        t.station->Params().AdresseIPBrecom = "127.0.0.1";
        t.station->Params().PortTCPBrecom = QString::number(port);
    }
    QString zone() const { return t.op.zone; }
};

// A loopback port nobody listens on at the moment.
quint16 portTcpLibre()
{
    // The server closes when it goes out of scope, so the returned port refuses connections unless
    // another program takes it in between.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

quint16 portUdpLibre()
{
    // Same method for UDP: the socket releases its port on return, and the caller binds it again
    // later.
    QUdpSocket s;
    s.bind(QHostAddress::LocalHost, 0);
    return s.localPort();
}

// A station listening for VBbrelith on a free port, with its calls out recorded.
struct BancBrelith {
    TestStation t;
    LiensFreres& liens = t.station->Freres();
    int arretsCycle = 0;
    int quitter = 0;
    QList<bool> image;

    explicit BancBrelith(int station = 1) : t(station, TestStation::Temps::Reel)
    {
        t.station->Params().AdresseIPBrecom = "127.0.0.1";
        // The station listens on base plus station number, so the number is taken off first. With
        // free port 50000 and station 3, the parameter holds 49997 and the listener opens 50000.
        t.station->Params().PortUDPBrelith = QString::number(portUdpLibre() - station);
        // The hooks capture this, so the bench must stay where it was built: a copy would go on
        // counting in the original.
        liens.ActionArretCycleAuto = [this] { ++arretsCycle; };
        liens.ActionQuitter = [this] { ++quitter; };
        liens.AfficheImageInternet = [this](bool visible) { image << visible; };
    }
    bool ouvre()
    {
        liens.OuvreEcouteBrelith();
        return liens.PortEcouteBrelith() != 0;
    }
    bool envoie(const QString& text, const char* depuis = "127.0.0.1")
    {
        return BrelithUdp::envoie(text, liens.PortEcouteBrelith(), QHostAddress(QString(depuis)));
    }
    bool attendZone(const QString& text)
    {
        // qWaitFor runs the event loop, without which the datagram would stay unread, and returns
        // as soon as the text shows up; 5000 ms is just the upper limit.
        return QTest::qWaitFor([&] { return t.op.zone.contains(text); }, 5000);
    }
};

} // namespace

// ------------------------------------------------------------------ VBbrecom requests

TEST(LiensFreresBrecom, NumberedRequestsOnOneConnectionInLatin1)
{
    BancBrecom b;
    b.brecom.regle("PMPH", {"Pharmacie Éole"});
    b.brecom.regle("CD_REFRESH_LISTE_CDES", {"OK"});

    // The first request opens the connection and the next two reuse it, which is why one
    // connection is counted at the end. The accents here and in "SDé" check the encoding both
    // ways.
    EXPECT_EQ(b.liens.EnvoiMessageBrecom("PMPH", 2000), "Pharmacie Éole");
    EXPECT_EQ(b.liens.RafraichitListeCdes(), "OK");
    EXPECT_EQ(b.liens.EnvoiMessageBrecom("SDé", 2000), ""); // no rule: "@R" + digits alone

    EXPECT_EQ(b.brecom.tramesRecues(),
              (QStringList{"@T000001PMPH", "@T000002CD_REFRESH_LISTE_CDES", "@T000003SDé"}));
    EXPECT_EQ(b.liens.CompteurTrameBrecom, 3);
    EXPECT_EQ(b.brecom.nbConnexions(), 1);
    EXPECT_TRUE(b.zone().contains(" connexion sur VBbrecom 127.0.0.1:" + b.t.station->Params().PortTCPBrecom));
}

TEST(LiensFreresBrecom, EveryFailureHasItsErrorText)
{
    struct Cas {
        const char* nom;
        std::function<void(BancBrecom&)> prepare;
        int timeout;
        const char* resultat;
        const char* message;
    };
    // Each row spoils one thing on a fresh bench. 10061 is the Winsock number for a refused
    // connection, expected in the zone as such. An empty message is contained in any text, so
    // those rows check the result alone.
    const Cas cas[] = {
        {"no address", [](BancBrecom& b) { b.t.station->Params().AdresseIPBrecom.clear(); }, 2000,
         "Err:V01-pas adr ou port TCP/IP pour VBbrecom",
         "IMPOSSIBLE D'ENVOYER le message EN TCPIP vers VBbrecom car il manque l'adresse ou le port"},
        {"no port", [](BancBrecom& b) { b.t.station->Params().PortTCPBrecom.clear(); }, 2000,
         "Err:V01-pas adr ou port TCP/IP pour VBbrecom", "IMPOSSIBLE D'ENVOYER"},
        {"nobody listening",
         [](BancBrecom& b) { b.t.station->Params().PortTCPBrecom = QString::number(portTcpLibre()); }, 2000,
         "Err:V02-Connexion Impossible (port Erreur)", " Err sur port TCP/IP VBbrecom: 10061 "},
        {"wrong header", [](BancBrecom& b) { b.brecom.regle("PMPH", {"x", RegleBrecom::EnteteFausse}); }, 2000,
         "Err:V03-erreur d'entete trame VBbrecom", ""},
        {"wrong number", [](BancBrecom& b) { b.brecom.regle("PMPH", {"x", RegleBrecom::NumeroFaux}); }, 2000,
         "Err:V04-erreur numéro trame Vbbrecom", ""},
        {"silence", [](BancBrecom& b) { b.brecom.regle("PMPH", {"x", RegleBrecom::Muette}); }, 300,
         "Err:V05-Time Out sur réponse VBbrecom", ""},
    };
    for (const Cas& c : cas) {
        BancBrecom b;
        c.prepare(b);
        EXPECT_EQ(b.liens.EnvoiMessageBrecom("PMPH", c.timeout), c.resultat) << c.nom;
        EXPECT_TRUE(b.zone().contains(c.message)) << c.nom << "\n" << b.zone().toStdString();
        // The number is used up even when nothing could be sent, as in the two rows without
        // address or port.
        EXPECT_EQ(b.liens.CompteurTrameBrecom, 1) << c.nom;
    }
}

TEST(LiensFreresBrecom, SixDigitsWrapFrom999999To000000)
{
    EXPECT_EQ(LiensFreres::TrameBrecom(1, "PMPH"), "@T000001PMPH");
    // Numbers above six digits keep their last six: 1234567 becomes 234567.
    EXPECT_EQ(LiensFreres::TrameBrecom(1234567, "A"), "@T234567A");

    BancBrecom b;
    // The rule under the empty text answers both "A" and "B".
    b.brecom.regle("", {"suite"});
    // The counter goes up before the frame is built: 999998 gives 999999, then 1000000, sent as
    // 000000. The counter itself is not reset, so it ends at 1000000.
    b.liens.CompteurTrameBrecom = 999998;
    EXPECT_EQ(b.liens.EnvoiMessageBrecom("A", 2000), "suite");
    EXPECT_EQ(b.liens.EnvoiMessageBrecom("B", 2000), "suite");
    EXPECT_EQ(b.brecom.tramesRecues(), (QStringList{"@T999999A", "@T000000B"}));
    EXPECT_EQ(b.liens.CompteurTrameBrecom, 1000000);
}

TEST(LiensFreresBrecom, AReplyIsReadWholeAndLosesItsNul)
{
    struct Cas {
        RegleBrecom regle;
        const char* payload;
    };
    // A reply ends on a silence of DelaiFinReponse, not at a fixed total time, so a cut reply may
    // last longer than that delay as long as each gap is shorter. An empty payload is a valid
    // reply and gives "", not an error text.
    const Cas cas[] = {
        // Pieces just under the silence that ends a reply apart.
        {{"LISTE;1205;1206;1207;1208", RegleBrecom::Coupee, LiensFreres::DelaiFinReponse - 10, 4},
         "LISTE;1205;1206;1207;1208"},
        {{"BL=4411", RegleBrecom::Coupee, 30, 2}, "BL=4411"},
        {{"BL=4411", RegleBrecom::AvecNul}, "BL=4411"},
        {{"", RegleBrecom::Normale}, ""},
        {{"", RegleBrecom::AvecNul}, ""},
    };
    for (const Cas& c : cas) {
        // On the real clock, pieces 30 ms apart came more than 100 ms apart on a loaded machine.
        BancBrecom b(TestStation::Temps::Virtuel);
        b.brecom.regle("PMDGI", c.regle);
        EXPECT_EQ(b.liens.EnvoiMessageBrecom("PMDGI", 2000), c.payload) << c.regle.texte.toStdString();
    }
}

TEST(LiensFreresBrecom, ALateReplyIsNeverTakenForTheNextOne)
{
    BancBrecom b;
    // The reply takes 700 ms and the first wait gives up at 200, so it lands about 500 ms into the
    // second wait. "SR" stays mute, so nothing else can end that wait before its 3000 ms.
    b.brecom.regle("SV", {"valide", RegleBrecom::Tardive, 700});
    b.brecom.regle("SR", {"refuse", RegleBrecom::Muette});
    EXPECT_EQ(b.liens.EnvoiMessageBrecom("SV1", 200), "Err:V05-Time Out sur réponse VBbrecom");
    // The late "@R000001" comes while request 2 waits: it fails on its number.
    EXPECT_EQ(b.liens.EnvoiMessageBrecom("SR2", 3000), "Err:V04-erreur numéro trame Vbbrecom");
}

TEST(LiensFreresBrecom, ASecondRequestDuringAWaitIsRefusedUnsent)
{
    BancBrecom b;
    b.brecom.regle("SD", {"autorise", RegleBrecom::Tardive, 300});
    b.brecom.regle("CD_REFRESH_LISTE_CDES", {"OK"});
    QString imbriquee;
    // Fires from inside the wait below: at 50 ms the event loop is running there and the reply is
    // not due before 300 ms. The inner call must return at once, or it would wait within a wait.
    QTimer::singleShot(50, [&] { imbriquee = b.liens.RafraichitListeCdes(); });

    EXPECT_EQ(b.liens.EnvoiMessageBrecom("SD0001", 2000), "autorise");
    EXPECT_EQ(imbriquee, "Err:V06-requête VBbrecom déjà en cours");
    EXPECT_EQ(b.brecom.requetesRecues(), QStringList{"SD0001"});
    // The refused request took no number, so the waiting request still matches its reply.
    EXPECT_EQ(b.liens.CompteurTrameBrecom, 1);
    EXPECT_TRUE(b.zone().contains("requête VBbrecom CD_REFRESH_LISTE_CDES refusée: la requête SD0001 attend sa réponse"));

    // Once the first is done, the same request goes through.
    EXPECT_EQ(b.liens.RafraichitListeCdes(), "OK");
}

TEST(LiensFreresBrecom, ADroppedLinkTimesOutThenReconnects)
{
    BancBrecom b;
    b.brecom.regle("BLO", {"", RegleBrecom::Coupure});
    b.brecom.regle("BLF", {"ferme"});
    EXPECT_EQ(b.liens.EnvoiMessageBrecom("BLO77", 500), "Err:V05-Time Out sur réponse VBbrecom");
    // 10054 is the Winsock number for a connection reset. The drop is told to the operator in the
    // zone, while the caller gets the ordinary time-out text.
    EXPECT_TRUE(b.zone().contains(" Err sur port TCP/IP VBbrecom: 10054 "));

    EXPECT_EQ(b.liens.EnvoiMessageBrecom("BLF77", 2000), "ferme");
    // The second request closes what is left of the dead link before connecting again, hence two
    // connections. The caller has nothing to reopen itself.
    EXPECT_TRUE(b.zone().contains(" port VBbrecom : demande close"));
    EXPECT_EQ(b.brecom.nbConnexions(), 2);
}

TEST(LiensFreresBrecom, BeltShiftAndRearLedsSendOnlyWhenConfigured)
{
    BancBrecom b;
    b.brecom.regle("", {"fait"});

    // With no command configured, or the option off, the call returns "" and sends nothing. That
    // "" is no error text, so the zone line is what tells the operator that the belt was not
    // shifted.
    b.t.station->Params().CdeDecalageTapis.clear();
    EXPECT_EQ(b.liens.DemandeDecalageTapis(), "");
    EXPECT_TRUE(b.zone().contains(" pas de décalage du tapis Tampon"));
    b.t.station->Options().SetValue("Chk_AllumeLedsARbrelithSiPasUlmix", false);
    EXPECT_EQ(b.liens.AllumeLedsARBrelith("3"), "");
    EXPECT_TRUE(b.brecom.tramesRecues().isEmpty());

    b.t.station->Params().CdeDecalageTapis = "T2";
    ASSERT_EQ(b.liens.ConnexionBrecom(), "Ok"); // so that no connection line comes between
    EXPECT_EQ(b.liens.DemandeDecalageTapis(), "fait");
    // The reply completes the line begun before the request, so any other trace written during the
    // wait would split it.
    EXPECT_TRUE(b.zone().contains(" décalage du tapis Tampon... fait\r\n"));
    b.t.station->Options().SetValue("Chk_AllumeLedsARbrelithSiPasUlmix", true);
    EXPECT_EQ(b.liens.AllumeLedsARBrelith("3"), "fait");
    EXPECT_EQ(b.brecom.requetesRecues(), (QStringList{"CD_VAR@T2", "DL3@3"}));
}

// ------------------------------------------------------------------ VBbrelith messages

TEST(LiensFreresBrelith, ListeningPortIsBasePlusStation)
{
    struct Cas {
        const char* base;
        int station;
        int port;
    };
    // The limit bears on the base, not on the sum: 65530 with station 4 gives 65534, while 65531
    // with station 1 is refused although 65532 would be a valid port. A negative or empty base
    // also gives -1.
    const Cas cas[] = {
        {"1965", 3, 1968}, {"1965", 1, 1966}, {"65530", 4, 65534},
        {"65531", 1, -1}, {"-1", 1, -1}, {"", 1, -1},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(LiensFreres::PortEcoute(c.base, c.station), c.port) << c.base << " " << c.station;

    BancBrelith b(3);
    ASSERT_TRUE(b.ouvre());
    EXPECT_EQ(b.liens.PortEcouteBrelith(), b.t.station->Params().PortUDPBrelith.toInt() + 3);
    EXPECT_EQ(b.liens.EtatEcouteBrelith(), 1);
    EXPECT_TRUE(b.t.op.zone.contains(" Ouvre port UDP pour écouter VBBreliTh ("));
    EXPECT_TRUE(b.t.op.zone.contains(":" + QString::number(b.liens.PortEcouteBrelith()) + ")"));

    b.liens.FermeEcouteBrelith();
    EXPECT_EQ(b.liens.EtatEcouteBrelith(), 0);
    EXPECT_TRUE(b.t.op.zone.contains(" fermeture du port UDP d'écoute VBbrelith"));
}

TEST(LiensFreresBrelith, StopOrderStopsTheCycleOrQuits)
{
    // ChkCycleAuto decides which hook runs: on, the automatic cycle is stopped; off, the program
    // is asked to quit. Both cases raise ArretExterne, and the counters check that the other hook
    // stays silent.
    for (const bool cycle : {true, false}) {
        BancBrelith b;
        b.t.station->Options().SetValue("ChkCycleAuto", cycle);
        ASSERT_TRUE(b.ouvre());
        // The blanks around the order must not keep it from being recognised.
        ASSERT_TRUE(b.envoie(" " + BrelithUdp::Arret + " "));
        ASSERT_TRUE(QTest::qWaitFor([&] { return b.liens.ArretExterne; }, 5000)) << cycle;
        EXPECT_TRUE(b.t.op.zone.contains(" ARRET DEMANDE par VBbrelith en UDP"));
        EXPECT_EQ(b.arretsCycle, cycle ? 1 : 0);
        EXPECT_EQ(b.quitter, cycle ? 0 : 1);
    }
}

TEST(LiensFreresBrelith, InternetLinkTexts)
{
    BancBrelith b;
    ASSERT_TRUE(b.ouvre());
    ASSERT_TRUE(b.envoie("   " + BrelithUdp::InternetOk + "  "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.liens.ConnexionInternetOk; }, 5000));

    // "OK" differs from the expected "Ok" by case alone. It is logged as an ordinary text and
    // changes nothing, so the image list below holds two calls, not three.
    ASSERT_TRUE(b.envoie("@CnxInternet@OK@"));
    ASSERT_TRUE(b.attendZone(" UDP=@CnxInternet@OK@"));
    EXPECT_TRUE(b.liens.ConnexionInternetOk);

    ASSERT_TRUE(b.envoie(BrelithUdp::InternetNo));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b.liens.ConnexionInternetOk; }, 5000));
    EXPECT_EQ(b.image, (QList<bool>{true, false}));
}

TEST(LiensFreresBrelith, DatagramsFromAnotherAddressAreLoggedAndIgnored)
{
    BancBrelith b;
    ASSERT_TRUE(b.ouvre());
    ASSERT_TRUE(b.envoie(BrelithUdp::Arret, "127.0.0.2"));
    ASSERT_TRUE(b.envoie(BrelithUdp::InternetOk, "127.0.0.2"));
    ASSERT_TRUE(b.envoie("@CnxInternet@OK@")); // from the sibling: arrives after the others
    // Once this trace is there, the two earlier datagrams have been handled, so the checks that
    // nothing happened are not just made too soon.
    ASSERT_TRUE(b.attendZone(" UDP=@CnxInternet@OK@"));

    EXPECT_TRUE(b.t.op.zone.contains(" UDP ignoré de 127.0.0.2 : @Q-ArretUlmixObligatoire@"));
    EXPECT_TRUE(b.t.op.zone.contains(" UDP ignoré de 127.0.0.2 : @CnxInternet@Ok@"));
    EXPECT_FALSE(b.liens.ArretExterne);
    EXPECT_FALSE(b.liens.ConnexionInternetOk);
    EXPECT_EQ(b.quitter + b.arretsCycle, 0);
    EXPECT_TRUE(b.image.isEmpty());
}

TEST(LiensFreresBrelith, UnavailableAddressAsksTheOperator)
{
    for (const MsgAnswer reponse : {MsgAnswer::Yes, MsgAnswer::No}) {
        BancBrelith b;
        b.t.station->Params().AdresseIPBrecom = "192.0.2.1"; // not an address of this machine
        // Queued beforehand because the box is answered inside OuvreEcouteBrelith, before it
        // returns.
        b.t.op.boxAnswers.enqueue(reponse);
        b.liens.OuvreEcouteBrelith();

        ASSERT_EQ(b.t.op.prompts.size(), 1);
        const auto& p = b.t.op.prompts.first();
        EXPECT_EQ(p.text, "Adresse IP non disponible à partir de ce PC: 192.0.2.1\r\r"
                          "  'OUI' - utiliser temporairement l'adresse locale 127.0.0.1\r"
                          "  'NON' - ne pas utiliser temporairement de connexion réseau");
        EXPECT_EQ(p.buttons, MsgButtons::YesNo);
        EXPECT_EQ(p.icon, MsgIcon::Critical);
        EXPECT_FALSE(b.t.op.ended);
        // OUI replaces the address and opens the port within the same call, with no second box.
        if (reponse == MsgAnswer::Yes) {
            EXPECT_EQ(b.t.station->Params().AdresseIPBrecom, "127.0.0.1");
            EXPECT_NE(b.liens.PortEcouteBrelith(), 0);
        } else {
            EXPECT_EQ(b.t.station->Params().AdresseIPBrecom, "");
            EXPECT_EQ(b.liens.PortEcouteBrelith(), 0);
            // NON clears the address that both links share, so requests to VBbrecom fail as well.
            // The port is filled in so that the missing address alone explains the error.
            b.t.station->Params().PortTCPBrecom = "1002";
            EXPECT_EQ(b.liens.EnvoiMessageBrecom("PMPH", 2000), "Err:V01-pas adr ou port TCP/IP pour VBbrecom");
        }
    }
}

TEST(LiensFreresBrelith, OtherBindErrorEndsTheProgramAfterTheBoxAndTheHook)
{
    BancBrelith b;
    QUdpSocket occupant;
    const int port = LiensFreres::PortEcoute(b.t.station->Params().PortUDPBrelith, 1);
    // Holds the very port the station will ask for, unshared, so its own bind fails with 10048,
    // the Winsock number for an address in use. The occupant must live until OuvreEcouteBrelith
    // has returned.
    ASSERT_TRUE(occupant.bind(QHostAddress::LocalHost, static_cast<quint16>(port), QAbstractSocket::DontShareAddress));
    // Starts as true so that the check below also fails if the hook is not called at all.
    bool finAuCrochet = true;
    b.t.station->AvantFinProgramme = [&] { finAuCrochet = b.t.op.ended; };

    b.liens.OuvreEcouteBrelith();

    ASSERT_EQ(b.t.op.prompts.size(), 1);
    EXPECT_TRUE(b.t.op.prompts.first().text.startsWith(
        "Erreur n° 10048 à l'ouverture du port UDP écouter VBbrelith\r"));
    EXPECT_EQ(b.t.op.prompts.first().icon, MsgIcon::Critical);
    EXPECT_FALSE(finAuCrochet); // the hook ran before the end
    EXPECT_TRUE(b.t.op.ended);
    // This error is shown in the box alone and leaves no such line in the zone.
    EXPECT_FALSE(b.t.op.zone.contains("erreur UDP n°"));
}

} // namespace liens_freres_test
