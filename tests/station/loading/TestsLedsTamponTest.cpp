#include "station/loading/TestsLedsTampon.h"

#include "station/loading/LedsTampon.h"
#include "tests/support/CartesLedsSimulees.h"
#include "tests/support/LignesMessages.h"
#include "tests/support/StockFixture.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <functional>

namespace tests_leds_tampon_test {

using peers::LedCardSimulator;
using peers::Reponse;

namespace {

// Station 1's loading zone T with its LED card t behind port 1; trays T03 and T04 of type
// "T07"; chutes as each test lays them out.
class TestsLedsTamponTest : public StockTest {
protected:
    TestsLedsTamponTest()
    {
        s().NumChargeur = 1;
        magasin.Meuble("T", "T", 1, 400);
        for (const char* p : {"T03", "T04"})
            Insere("ULX_DescPlateaux", {{"CodePlateau", p}, {"TypeEtagere", "T07"}});
        cartes.ajouteCarte('t', "LEDS V2.3");
        EXPECT_EQ(RelieCartesLeds(s(), cartes), "Ok");
        t.op.zone.clear();
    }
    void Boite(const QString& lieu)
    {
        Insere("ULX_ListeProduits", {{"Cip", "3400930000001"}, {"Lieu", lieu}, {"Zone", "T"}, {"CodeChargeur", 1}});
    }
    // The frames received from `depuis` on, at least `attendues` of them waited for (the
    // all-off frame goes out without waiting for its answer).
    QStringList Trames(qsizetype depuis, qsizetype attendues) const
    {
        const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (cartes.commandesRecues().size() < depuis + attendues && std::chrono::steady_clock::now() < fin)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return cartes.commandesRecues().mid(depuis);
    }
    QStringList Lignes() const { return SansTagVide(LignesZone()); }

    LedCardSimulator cartes;
    LedsTampon leds{s()};
    TestsLedsTampon tests{s(), leds};
};

struct Appel {
    const char* code;
    bool rapide;
    qint32 led;
};

} // namespace

// Indexes 1 to 3 light, after all off, the chutes the tables give in their order: the frames
// are those of the lighting routine called as each index must call it.
TEST_F(TestsLedsTamponTest, EachIndexLightsItsChutes)
{
    struct Cas {
        const char* nom;
        int index;
        std::function<void()> prepare;
        std::vector<Appel> appels;
        const char* fin;
    };
    const auto goulottes = [this] {
        magasin.Goulotte("T0301", 100, 200, 50, 80);
        magasin.Goulotte("T0302", 150, 200, 50, 0); // not fully set up: fast
        magasin.Goulotte("T0401", 100, 400, 50, 80);
        magasin.Goulotte("T030", 100, 200, 50, 80); // four characters: skipped
    };
    const Cas cas[] = {
        {"every chute", 1, goulottes, {{"T0301", false, 0}, {"T0302", true, 0}, {"T0401", false, 0}},
         "<t> fin allumage toutes leds Zone de chargement"},
        {"diagonal", 2, goulottes, {{"T0301", true, 3}, {"T0401", true, 4}}, "<t> fin allumage des leds 'mode diagonale'"},
        {"boxes", 3,
         [this] {
             Boite("T0401");
             Boite("T0302");
             Boite("T0401");
         },
         {{"T0302", true, 0}, {"T0401", true, 0}}, "<t> fin allumage goulottes avec boites"},
        {"no box", 3, nullptr, {}, "<t> fin allumage goulottes avec boites"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Execute("DELETE FROM ULX_DescGoulottes");
        Execute("DELETE FROM ULX_ListeProduits");
        if (c.prepare)
            c.prepare();
        const qsizetype n = 1 + static_cast<qsizetype>(c.appels.size());
        qsizetype avant = cartes.commandesRecues().size();
        t.op.zone.clear();
        tests.Bt_All_Leds_Tampon_Click(c.index);
        const QStringList obtenues = Trames(avant, n);
        EXPECT_EQ(Lignes().last(), c.fin);
        avant = cartes.commandesRecues().size();
        EXPECT_EQ(leds.AllumeLedGoulotte(QString(), true, false, 0), "Ok");
        for (const Appel& a : c.appels)
            EXPECT_EQ(leds.AllumeLedGoulotte(a.code, false, a.rapide, a.led), "Ok") << a.code;
        EXPECT_EQ(obtenues, Trames(avant, n));
        EXPECT_EQ(obtenues.size(), n);
    }
}

// The first chute the card does not answer stops the walk; the end line is still written.
TEST_F(TestsLedsTamponTest, TheFirstFailureStops)
{
    magasin.Goulotte("T0301", 100, 200, 50, 80);
    magasin.Goulotte("T0302", 150, 200, 50, 80);
    magasin.Goulotte("T0401", 100, 400, 50, 80);
    cartes.fixeDefaut('t', LedCardSimulator::Commande::Allumage, {"", Reponse::Muette}, -1, 1);
    const qsizetype avant = cartes.commandesRecues().size();
    tests.Bt_All_Leds_Tampon_Click(1);
    const QStringList trames = Trames(avant, 3);
    // All off, T0301, then T0302 and its one repeat; T0401 never.
    EXPECT_EQ(trames.size(), 4) << trames.join(' ').toStdString();
    EXPECT_EQ(Lignes().last(), "<t> fin allumage toutes leds Zone de chargement");
}

// With the LED simulation ticked, indexes 0 to 4 send nothing; the socket test still does.
TEST_F(TestsLedsTamponTest, TheSimulationSwitchSilencesAllButTheSocketTest)
{
    magasin.Goulotte("T0301", 100, 200, 50, 80);
    Boite("T0301");
    s().Options().SetValue("ChkSimulLedsChg", true);
    t.op.inputAnswers.enqueue("t0301");
    for (int index : {0, 1, 2, 3, 4})
        tests.Bt_All_Leds_Tampon_Click(index);
    QCoreApplication::processEvents();
    EXPECT_TRUE(cartes.commandesRecues().isEmpty()) << cartes.commandesRecues().join(' ').toStdString();

    t.op.inputAnswers.enqueue("");
    tests.Bt_All_Leds_Tampon_Click(5);
    ASSERT_FALSE(t.op.prompts.isEmpty());
    EXPECT_EQ(t.op.prompts.last().defaultText, "t"); // the first 'T' cabinet, lower case
    s().ArretDemande = true; // the socket test stops after its first socket
    t.op.inputAnswers.enqueue("T");
    tests.Bt_All_Leds_Tampon_Click(5);
    EXPECT_FALSE(Trames(0, 1).isEmpty());
    EXPECT_TRUE(Lignes().last().startsWith("resultat fonction= ")) << Lignes().last().toStdString();
}

// During the cycle the socket test and the Bre2 buttons are refused; the loading zone's index
// 3 runs. Any button is refused while the cards' port waits.
TEST_F(TestsLedsTamponTest, RefusalsDuringTheCycleAndABusyPort)
{
    std::optional<FonctionsEnCours::Garde> cycle(std::in_place, s().Fonctions(), FonctionLongue::CycleAutomatique);
    const qsizetype avant = cartes.commandesRecues().size();
    tests.Bt_All_Leds_Tampon_Click(5);
    tests.Bt_RechCartesBre2_Click();
    tests.Bt_TestBre2_Click();
    EXPECT_EQ(Lignes(), (QStringList{"<t> Test leds tampon impossible: le cycle automatique est en cours",
                                     "<t> Recherche cartes bre2 impossible: le cycle automatique est en cours",
                                     "<t> Test Bre2 impossible: le cycle automatique est en cours"}));
    EXPECT_EQ(cartes.commandesRecues().size(), avant);
    EXPECT_TRUE(t.op.prompts.isEmpty());
    t.op.zone.clear();
    tests.Bt_All_Leds_Tampon_Click(3);
    EXPECT_EQ(Lignes().last(), "<t> fin allumage goulottes avec boites");

    // A click while a chute's exchange waits on the port.
    cycle.reset();
    magasin.Goulotte("T0301", 100, 200, 50, 80);
    cartes.fixeDefaut('t', LedCardSimulator::Commande::Allumage, {"OK", Reponse::Tardive, 300});
    QStringList refus;
    QTimer minuterie;
    minuterie.setInterval(0);
    QObject::connect(&minuterie, &QTimer::timeout, [&] {
        if (refus.isEmpty() && s().Ports().EchangeEnCours(1)) {
            tests.Bt_All_Leds_Tampon_Click(4);
            refus << Lignes().last();
        }
    });
    minuterie.start();
    // Index 3's all-off above goes out without waiting for an answer: it is in first.
    const qsizetype depuis = Trames(0, 1).size();
    EXPECT_EQ(leds.AllumeLedGoulotte("T0301", false, false, 0), "Ok");
    // The chute's own frame only: the refused all-off sent nothing.
    const QStringList trames = Trames(depuis, 2);
    EXPECT_EQ(trames.size(), 1) << trames.join(' ').toStdString();
    EXPECT_EQ(refus, QStringList{"<t> Test leds tampon impossible: le port des cartes leds est occupé"});
}

// The fixed frames of the Bre2 test, byte for byte, each reply shown with its time.
TEST_F(TestsLedsTamponTest, Bre2TestFrames)
{
    const qsizetype avant = cartes.commandesRecues().size();
    tests.Bt_TestBre2_Click();
    const QStringList trames = cartes.commandesRecues().mid(avant);
    ASSERT_FALSE(trames.isEmpty());
    EXPECT_EQ(trames.first(), "VA:");
    EXPECT_EQ(trames.last(), "EA:50AFF1O");
    const QStringList l = Lignes();
    ASSERT_EQ(l.size(), 4) << l.join('\n').toStdString(); // each frame's repeat line, then its result
    EXPECT_TRUE(QRegularExpression("^<t> version carte A10  Err:.*  \\d+ms$").match(l[1]).hasMatch()) << l[1].toStdString();
}

// No Bre2 card: each letter's line ends after its time-out, then the end line.
TEST_F(TestsLedsTamponTest, Bre2SearchWithoutCards)
{
    const qsizetype avant = cartes.commandesRecues().size();
    tests.Bt_RechCartesBre2_Click();
    EXPECT_EQ(cartes.commandesRecues().mid(avant), (QStringList{"?A", "?B", "?C", "?D", "?E", "?F"}));
    QStringList attendues;
    for (const char* l : {"A", "B", "C", "D", "E", "F"})
        attendues << QStringLiteral("Bre2 rech plateau dispo sur : ") + l + "   ";
    attendues << "fin de recherche";
    EXPECT_EQ(Lignes(), attendues);
}

// Cards answering the search: each reply's tray with the letter; a card that keeps answering
// is cut at the bound, an empty payload ends its letter, and the cancel ends the search.
TEST_F(TestsLedsTamponTest, Bre2SearchReplies)
{
    // A keeps answering (100 replies), B answers trays 5 and 12, C's reply has no payload, D's
    // a wrong checksum; E and F have no card.
    QString serieA = "A   ";
    QList<int> cent;
    for (int i = 0; i < 100; ++i) {
        cent << 1 + i % 40;
        if (i < 60)
            serieA += " - A" + (QStringLiteral("00") + QString::number(1 + i % 40)).right(2);
    }
    cartes.ajouteCarteBre2('A', cent);
    cartes.ajouteCarteBre2('B', {5, 12});
    cartes.ajouteCarteBre2('C', {3});
    cartes.fixeDefaut('C', LedCardSimulator::Commande::Bre2Recherche, {"", Reponse::Vide});
    cartes.ajouteCarteBre2('D', {3});
    cartes.fixeDefaut('D', LedCardSimulator::Commande::Bre2Recherche, {"", Reponse::CheckSumFaux});
    {
        const qsizetype avant = cartes.commandesRecues().size();
        tests.Bt_RechCartesBre2_Click();
        QStringList attendues;
        for (const QString& d : {serieA, QStringLiteral("B    - B05 - B12"), QStringLiteral("C   "),
                                 QStringLiteral("D   "), QStringLiteral("E   "), QStringLiteral("F   ")})
            attendues << "Bre2 rech plateau dispo sur : " + d;
        attendues << "fin de recherche";
        EXPECT_EQ(Lignes(), attendues);
        EXPECT_EQ(cartes.commandesRecues().mid(avant), (QStringList{"?A", "?B", "?C", "?D", "?E", "?F"}));
    }
    for (QChar l : {'A', 'C', 'D'})
        cartes.ajouteCarteBre2(l, {});

    // The cancel, raised while B's card answers: the search ends there.
    cartes.effaceDefauts();
    cartes.ajouteCarteBre2('B', {5, 6});
    t.op.zone.clear();
    bool leve = false;
    QTimer minuterie;
    minuterie.setInterval(0);
    QObject::connect(&minuterie, &QTimer::timeout, [&] {
        if (!leve && t.op.zone.contains(" - B05")) {
            leve = true;
            s().ArretDemande = true;
        }
    });
    minuterie.start();
    const qsizetype avant = cartes.commandesRecues().size();
    tests.Bt_RechCartesBre2_Click();
    EXPECT_TRUE(leve);
    EXPECT_EQ(cartes.commandesRecues().mid(avant), (QStringList{"?A", "?B"}));
    // The search ends on the open line, as the line of a letter ends.
    EXPECT_EQ(Lignes().last(), "Bre2 rech plateau dispo sur : B    - B05fin de recherche");
}

// A socket error while the first query waits: the same letter is asked once more, its reads
// waiting as a first query's do (1200 ms, then 1200 - 20·k after tray k); a socket error on
// any later query ends the search.
TEST_F(TestsLedsTamponTest, Bre2SearchRepeatsTheFirstSocketErrorOnce)
{
    struct Cas {
        const char* nom;
        int silences;         // A's card is silent at its first queries, then answers tray 5
        QStringList coupures; // the queries whose read loses the connection, in order
        QStringList trames;
        QList<int> attentes; // the time-outs of the reads that ended without a reply, in order
    };
    const Cas cas[] = {
        {"first query", 1, {"?A"}, {"?A", "?A", "?B", "?C", "?D", "?E", "?F"}, {1200, 1100, 1200, 1200, 1200, 1200, 1200}},
        {"its repeat as well", 2, {"?A", "?A"}, {"?A", "?A"}, {1200, 1200}},
        {"second letter", 1, {"?B"}, {"?A", "?B"}, {1200, 1200}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        cartes.effaceDefauts();
        cartes.ajouteCarteBre2('A', {5});
        cartes.fixeDefaut('A', LedCardSimulator::Commande::Bre2Recherche, {"", Reponse::Muette}, c.silences);
        s().Options().SetValue("Chk_TraceCOMM", true);
        t.op.zone.clear();
        const qsizetype avant = cartes.commandesRecues().size();
        qsizetype coupees = 0;
        QTimer minuterie;
        minuterie.setInterval(0);
        QObject::connect(&minuterie, &QTimer::timeout, [&] {
            // Cut once the query is in, while its read waits (a round after it went out: its
            // trace line, written after it, comes before the read).
            if (coupees >= c.coupures.size() ||
                s().Clock().nowMs() < s().Ports().TabPorts[1].HeureEnvoi + 10)
                return;
            const QString& q = c.coupures[coupees];
            if (cartes.commandesRecues().mid(avant).count(q) > c.coupures.mid(0, coupees).count(q)) {
                ++coupees;
                cartes.device().coupeConnexion();
            }
        });
        minuterie.start();
        tests.Bt_RechCartesBre2_Click();
        minuterie.stop();
        EXPECT_EQ(coupees, c.coupures.size());
        EXPECT_EQ(cartes.commandesRecues().mid(avant), c.trames);

        const QString zone = Lignes().join('\n');
        QList<int> attentes;
        // The reads' traces: "[1] <since the send>ms <read>ms <- <line>".
        static const QRegularExpression lecture(QStringLiteral("<t> \\[1\\] \\d+ms (\\d+)ms <- $"),
                                                QRegularExpression::MultilineOption);
        for (auto it = lecture.globalMatch(zone); it.hasNext();)
            // A read that ends without a reply has waited its time-out and a round of its wait.
            attentes << it.next().captured(1).toInt() / 100 * 100;
        EXPECT_EQ(attentes, c.attentes) << zone.toStdString();
        EXPECT_EQ(zone.count("Erreur winsock (leds Tampon)"), c.coupures.size());
        EXPECT_EQ(zone.contains(" - A05"), c.silences == 1 && c.coupures[0] == "?A");
        EXPECT_TRUE(zone.endsWith("fin de recherche")) << zone.toStdString();
        s().Options().SetValue("Chk_TraceCOMM", false);
    }
}

} // namespace tests_leds_tampon_test
