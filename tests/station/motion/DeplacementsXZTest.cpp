#include "peers/devices/XzControllerSimulator.h"
#include "station/core/Station.h"
#include "station/motion/Robot.h"
#include "tests/support/ControleurXZ.h"
#include "tests/support/QuandEvenement.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace deplacements_x_z_test {

using peers::Reponse;
using peers::XzControllerSimulator;
using Genre = XzControllerSimulator::Genre;
using Cde = XzControllerSimulator::Commande;
namespace R = ResultatsXZ;

namespace {

// A station with its motion layer on a simulated controller (ControleurXZ.h), the journal and
// the counter display recorded.
struct BancDepl {
    TestStation t;
    Station& s = *t.station;
    XzControllerSimulator sim;
    Robot robot{s};
    QStringList journal;
    std::function<void(const QString&)> surJournal = [](const QString&) {};
    int affichages = 0;
    bool enCoursALAffichage = false;

    explicit BancDepl(Genre genre) : sim(genre)
    {
        EXPECT_EQ(RelieControleurXZ(s, t.clock, sim, genre), "Ok");
        EXPECT_EQ(robot.XZ.LecturePositionsXZ(), "Ok");
        s.SurNoteModifProduitsParams = [this](const QString& quoi, const QString& element, const QString& detail,
                                              const QString& qui) {
            EXPECT_EQ(quoi, "AvtDeplXZ");
            EXPECT_TRUE(element.isEmpty() && qui.isEmpty());
            journal << detail;
            surJournal(detail);
        };
        s.SurAfficheCompteurs = [this] {
            ++affichages;
            enCoursALAffichage = s.Params().ParamXZ.DeplacementEnCours;
        };
    }

    QString depl(qint32 x, qint32 z, const QString& mode = "Depl.Normal")
    {
        const QString r = robot.Depl.demDeplXZ(x, z, mode);
        EXPECT_FALSE(s.Params().ParamXZ.DeplacementEnCours);
        EXPECT_FALSE(r.isEmpty());
        return r;
    }
    QStringList deplacements() const { return sim.commandesRecues().filter(QRegularExpression("^D")); }
    QString parametre(const char* key)
    {
        return s.Params().LitParamChargeur("Compteur", key, "?", "", false);
    }
    bool journalContient(const QString& debut) const
    {
        return std::any_of(journal.begin(), journal.end(), [&](const QString& l) { return l.startsWith(debut); });
    }
    // Runs `action` once, at the first processing of window events (a wait, an exchange)
    // where `condition` holds.
    void quand(std::function<bool()> condition, std::function<void()> action)
    {
        QuandEvenement(&s.Position(), std::move(condition), std::move(action));
    }
    // A move that has not ended after this many exchanges is cancelled, so that a poll
    // without end fails the test instead of hanging it.
    void garde(qsizetype echanges = 2000)
    {
        quand([this, echanges] { return sim.commandesRecues().size() > echanges; }, [this] { s.ArretDemande = true; });
    }
};

} // namespace

// ------------------------------------------------------------------ commands and counters

// The command form follows the controller and the moving axes; the counters are counted and
// saved before the move runs.
TEST(DeplacementsXZ, CommandFormsAndCounters)
{
    struct Case {
        Genre genre;
        qint32 x, z;
        const char* commande;
        double distanceM;
    };
    const Case cases[] = {
        {Genre::Carte, 0, 400, "D@Y00800", 0.3},
        {Genre::Carte, 500, 0, "D@X01000", 0.4},
        {Genre::Carte, 400, 500, "D@*0080001000", 0.5},
        {Genre::Automate, 0, 400, "D@*0000000000000800", 0.3},
        {Genre::Automate, 1100, 0, "D@*0000220000000000", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commande);
        BancDepl b(c.genre);
        b.s.Params().CptDeplacements = 7;
        b.s.Params().CptDistanceParcourue = 1.25;
        EXPECT_EQ(b.depl(c.x, c.z), "Ok");
        EXPECT_EQ(b.deplacements(), QStringList{cde(c.commande)});
        EXPECT_EQ(b.sim.positionX(), c.x ? 2 * c.x : 200);
        EXPECT_EQ(b.sim.positionZ(), c.z ? 2 * c.z : 200);
        EXPECT_EQ(b.s.Position().PositionX(), QString::number(c.x ? c.x : 100));
        EXPECT_DOUBLE_EQ(b.s.Params().CptDistanceParcourue, 1.25 + c.distanceM);
        EXPECT_EQ(b.parametre("NbTotalDeplacement"), "8");
        EXPECT_EQ(b.parametre("DistTotaleParcourue"), QString::number(1.25 + c.distanceM));
        EXPECT_EQ(b.affichages, 1);
        EXPECT_TRUE(b.enCoursALAffichage);
    }
}

// Both targets 0: nothing counted, nothing sent, the position read.
TEST(DeplacementsXZ, NoTargetMovesNothing)
{
    BancDepl b(Genre::Automate);
    EXPECT_EQ(b.depl(0, 0), "Ok");
    EXPECT_TRUE(b.deplacements().isEmpty());
    EXPECT_EQ(b.s.Params().CptDeplacements, 0);
}

// Arrival 2 mm off: accepted without the multi-positioning box, else D17, retried to the
// fourth attempt while the program's own box allows it; the move counts once whatever.
TEST(DeplacementsXZ, ArrivalOutsideTolerance)
{
    struct Case {
        bool multi, multiVB;
        qint32 dx, dz;
        int deplacementsDecales;
        const char* resultat;
        int envois;
    };
    const Case cases[] = {
        {false, true, 4, 0, -1, "Ok", 1},
        {true, false, 4, 0, -1, "Err:D17-tolérance posit (prog VB) dX=2mm", 1},
        {true, true, 4, 0, -1, "Err:D17-tolérance posit (prog VB) dX=2mm", 4},
        {true, true, 0, -6, -1, "Err:D17-tolérance posit (prog VB) dZ=-3mm", 4},
        {true, true, 4, 0, 1, "Ok", 2},
        {true, true, 2, 2, -1, "Ok", 1}, // 1 mm is within tolerance
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resultat + std::to_string(c.envois));
        BancDepl b(Genre::Automate);
        b.s.Options().SetValue("Chk_AutoriseMultiPositionnement", c.multi);
        b.s.Options().SetValue("Chk_AutoriseMultiPositionnementVB", c.multiVB);
        b.sim.fixeEcartArrivee(c.dx, c.dz, c.deplacementsDecales);
        EXPECT_EQ(b.depl(600, 700), c.resultat);
        EXPECT_EQ(b.deplacements().size(), c.envois);
        EXPECT_EQ(b.journal.filter(QRegularExpression("^Err:D17-")).size(), c.envois - 1);
        EXPECT_EQ(b.parametre("NbTotalDeplacement"), "1");
    }
}

// ------------------------------------------------------------------ recovery

// Stalls, time-outs, the special move, unsafe status, the controller's answers.
TEST(DeplacementsXZ, Recovery)
{
    struct Case {
        const char* nom;
        std::function<void(XzControllerSimulator&)> script;
        qint32 x, z;
        const char* resultat;
        int envois;
        const char* journalise; // a journal entry beginning so, or nullptr
    };
    const Case cases[] = {
        {"X stalled, letter c: three retries, the special move clamped to 2000, its time-out D09",
         [](XzControllerSimulator& s) { s.bloqueAxe('X'); }, 1980, 0, "Err:D09-T.O. depl codeur (PC) []", 5,
         "Dem Depl. Spécial (diff=1880/-100)"},
        {"X stalled for four moves: the special move arrives, then the target",
         [](XzControllerSimulator& s) { s.bloqueAxe('X', 4); }, 1980, 0, "Ok", 6, "Dem Depl Normal (-->1980/0)"},
        {"X still, letter b over a long Z move: no stall",
         [](XzControllerSimulator& s) { s.fixeRegistre(5062, 20); }, 0, 1900, "Ok", 1, nullptr},
        {"Z stalled, letter b", [](XzControllerSimulator& s) { s.bloqueAxe('Z'); }, 0, 1900,
         "Err:D09-T.O. depl codeur (PC) []", 5, "T.O. logiciel PC: "},
        {"controller time-out three times, then arrival",
         [](XzControllerSimulator& s) { s.fixeTimeOutDeplacement(200, 3); }, 900, 900, "Ok", 4,
         "T.O. automate OMRON: "},
        {"controller time-out always", [](XzControllerSimulator& s) { s.fixeTimeOutDeplacement(200); }, 1900, 1900,
         "Err:D09-T.O. depl codeur (OMRON) []", 5, "Dem Depl. Spécial (diff="},
        {"unsafe cabinet ends the first time-out",
         [](XzControllerSimulator& s) {
             s.fixeTimeOutDeplacement(1000);
             s.fixeRegistre(5097, 0x0100);
         },
         900, 900, "Err:D09-T.O. depl codeur (OMRON) [SG AU]", 1,
         "T.O. automate OMRON:  [en secu Gripper (boite coincée ou doigts sorties)] [en Arrêt Urgence ou Porte ouverte]"},
        {"re-arm missing", [](XzControllerSimulator& s) {
             s.bloqueAxe('X');
             s.fixeRegistre(5097, 0x0280);
         },
         900, 0, "Err:D09-T.O. depl codeur (PC) [NR]", 1, nullptr},
        {"letter k with the carriage standing: a stall as of a turning axis, up to D09",
         [](XzControllerSimulator& s) { s.figeLettre('k'); }, 900, 900, "Err:D09-T.O. depl codeur (PC) []", 5,
         "T.O. logiciel PC: "},
        {"letter k for four moves: the special move arrives, then the target",
         [](XzControllerSimulator& s) { s.figeLettre('k', 4); }, 1980, 0, "Ok", 6, "Dem Depl Normal (-->1980/0)"},
        {"Err2 twice, then the move", [](XzControllerSimulator& s) { s.repondErr2(2); }, 900, 900, "Ok", 3, nullptr},
        {"Err2 always: bounded", [](XzControllerSimulator& s) { s.repondErr2(1000); }, 900, 900, "Err:D99-Err2", 5,
         nullptr},
        {"move unanswered", [](XzControllerSimulator& s) { s.fixeDefaut(Cde::Deplacement, {"", Reponse::Muette}); },
         900, 900, "Err:D03-pas reponse carte XZ (Cde 'D')", 2, nullptr}, // sent twice by the port
        {"another answer", [](XzControllerSimulator& s) { s.fixeDefaut(Cde::Deplacement, {"NOK busy axis X"}); },
         900, 900, "Err:D99-NOK busy ax", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nom);
        BancDepl b(Genre::Automate);
        c.script(b.sim);
        b.garde();
        EXPECT_EQ(b.depl(c.x, c.z), c.resultat);
        EXPECT_EQ(b.deplacements().size(), c.envois);
        if (c.journalise) {
            EXPECT_TRUE(b.journalContient(c.journalise)) << b.journal.join('\n').toStdString();
        }
        EXPECT_EQ(b.s.Params().CptDeplacements, 1);
    }
}

// A move answered "POM NOk" homes the controller and starts again from its first attempt; a
// board, whose homing the station does not follow, stops asking after a bounded number.
TEST(DeplacementsXZ, HomingAskedForByTheController)
{
    {
        SCOPED_TRACE("PLC: homed within the stored limits, then the move");
        BancDepl b(Genre::Automate);
        ParamDeplXZ& p = b.s.Params().ParamXZ;
        p.TempsMaxRechPOM = 300;
        // Half a turn of the encoder between the top zero and the end found by the homing.
        p.XpasCodeur = p.ZpasCodeur = 400;
        p.XoffsetZero = p.ZoffsetZero = 90;
        // Found 0 .. 2010 mm: the usable travel 10 .. 2000 stored already, no access code.
        p.XpositionMin = p.ZpositionMin = 10;
        for (const QChar axe : {QLatin1Char('X'), QLatin1Char('Z')})
            b.sim.fixeHoming(axe, {3000, 0, 4020});
        b.sim.exigeHoming(true);
        EXPECT_EQ(b.depl(900, 900), "Ok");
        EXPECT_EQ(b.deplacements().size(), 2);
        EXPECT_EQ(b.sim.commandesRecues().filter(QRegularExpression("^Z")), QStringList{cde("Z@*")});
        EXPECT_TRUE(b.s.Params().ParamXZ.HomingXFait && b.s.Params().ParamXZ.HomingZFait);
        EXPECT_TRUE(b.t.op.zone.contains(" les POM ne sont pas effectuees ...")) << b.t.op.zone.toStdString();
        EXPECT_TRUE(b.t.op.prompts.isEmpty());
    }
    {
        SCOPED_TRACE("board: POM NOk for ever is bounded");
        BancDepl b(Genre::Carte);
        b.sim.exigeHoming(true);
        EXPECT_EQ(b.depl(900, 900), "Err:D99-POM NOk");
        EXPECT_EQ(b.deplacements().size(), 4);
    }
}

// The special move goes 50 mm beyond the target, held within the travel; an axis that does
// not move keeps 0 steps.
TEST(DeplacementsXZ, SpecialMoveTarget)
{
    BancDepl b(Genre::Automate);
    b.sim.bloqueAxe('X', 4);
    EXPECT_EQ(b.depl(1980, 0), "Ok");
    const QStringList d = b.deplacements();
    ASSERT_EQ(d.size(), 6);
    EXPECT_EQ(d[3], cde("D@*0000396000000000"));
    EXPECT_EQ(d[4], cde("D@*0000400000000000"));
    EXPECT_EQ(d[5], cde("D@*0000396000000000"));
    EXPECT_EQ(b.sim.positionX(), 3960);
    EXPECT_EQ(b.sim.positionZ(), 200);
}

// A target that times out after every special move, which arrives: the alternation ends with
// the time-out's text instead of running until the operator cancels.
TEST(DeplacementsXZ, SpecialAndNormalAlternationIsBounded)
{
    BancDepl b(Genre::Automate);
    b.sim.bloqueAxe('X', 4);
    b.surJournal = [&b](const QString& detail) {
        if (detail.startsWith("Dem Depl. Spécial"))
            b.sim.bloqueAxe('X', 0);
        else if (detail.startsWith("Dem Depl Normal"))
            b.sim.bloqueAxe('X', -1);
    };
    EXPECT_EQ(b.depl(1980, 0), "Err:D09-T.O. depl codeur (PC) []");
    EXPECT_EQ(b.journal.filter(QRegularExpression("^Dem Depl. Spécial")).size(), 3);
    EXPECT_EQ(b.deplacements().size(), 10);
}

// A stop the operator asks for during a wait stops both axes and ends the move with its own
// text, whatever the move was doing.
TEST(DeplacementsXZ, EmergencyAndCancelStopBothAxes)
{
    struct Case {
        const char* nom;
        bool urgence;
        std::function<void(XzControllerSimulator&)> script;
        std::function<bool(BancDepl&)> quand;
        const char* resultat;
    };
    const auto roule = [](BancDepl& b) { return b.sim.lettreEtat() != 'a'; };
    const Case cases[] = {
        {"emergency while polling", true, [](XzControllerSimulator&) {}, roule, "Err:D01-ArretUrgence"},
        {"cancel while polling", false, [](XzControllerSimulator&) {}, roule, "Err:D02-Annul\r\n"},
        {"emergency between Err2 restarts", true, [](XzControllerSimulator& s) { s.repondErr2(1000); },
         [](BancDepl& b) { return b.deplacements().size() >= 2; }, "Err:D01-ArretUrgence"},
        {"cancel between Err2 restarts", false, [](XzControllerSimulator& s) { s.repondErr2(1000); },
         [](BancDepl& b) { return b.deplacements().size() >= 2; }, "Err:D02-Annul\r\n"},
        {"cancel during a time-out's retry", false, [](XzControllerSimulator& s) { s.bloqueAxe('X'); },
         [](BancDepl& b) { return !b.journal.isEmpty(); }, "Err:D02-Annul\r\n"},
        {"emergency after arrival", true, [](XzControllerSimulator&) {},
         [](BancDepl& b) { return b.sim.positionX() == 3800; }, "Err:D01-ArretUrgence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nom);
        BancDepl b(Genre::Automate);
        c.script(b.sim);
        qsizetype avantArret = -1;
        b.quand([&b, &c] { return c.quand(b); },
                [&] {
                    avantArret = b.sim.commandesRecues().size();
                    (c.urgence ? b.s.ArretUrgenceDemande : b.s.ArretDemande) = true;
                });
        EXPECT_EQ(b.depl(1900, 1900), c.resultat);
        ASSERT_GE(avantArret, 0);
        EXPECT_TRUE(b.sim.commandesRecues().mid(avantArret).contains(cde("M@*S")));
        EXPECT_EQ(b.sim.lettreEtat(), 'a');
        const qint32 x = b.sim.positionX();
        b.t.clock.advance(5000);
        EXPECT_EQ(b.sim.positionX(), x);
        EXPECT_LT(b.deplacements().size(), 5);
    }
}

// A position read lost while the carriage runs ends the move with D04, both axes stopped:
// the station no longer knows where the carriage is going.
TEST(DeplacementsXZ, APositionReadLostMidMoveStopsBothAxes)
{
    BancDepl b(Genre::Automate);
    qsizetype avantPerte = -1;
    b.quand([&b] { return b.sim.lettreEtat() != 'a'; },
            [&b, &avantPerte] {
                avantPerte = b.sim.commandesRecues().size();
                b.sim.fixeDefaut(Cde::Position, {"", Reponse::Muette});
            });
    EXPECT_EQ(b.depl(1900, 1900), R::D04);
    ASSERT_GE(avantPerte, 0);
    const QStringList apres = b.sim.commandesRecues().mid(avantPerte);
    ASSERT_FALSE(apres.isEmpty());
    EXPECT_EQ(apres.last(), cde("M@*S"));
    EXPECT_EQ(b.sim.lettreEtat(), 'a');
    const qint32 x = b.sim.positionX();
    b.t.clock.advance(5000);
    EXPECT_EQ(b.sim.positionX(), x);
}

// A reply that comes twice on the board's edge-capture move, whose poll has no wait. The copy
// right behind the reply is dropped before the next command goes out, and the move arrives.
// A copy that comes late, ahead of the next position reply, is no position: the move ends
// with that read's error, both axes stopped. Either way the exchanges after it are in step.
TEST(DeplacementsXZ, AReplyThatComesTwiceNeverShiftsTheExchanges)
{
    using Doublon = XzControllerSimulator::Doublon;
    struct Case {
        const char* nom;
        Doublon quand;
        QString resultat;
    };
    const Case cases[] = {
        {"copy right behind", Doublon::Immediat, "Ok"},
        {"copy ahead of the next reply", Doublon::Tardif, R::D99Positions},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nom);
        BancDepl b(Genre::Carte);
        // Each edge read takes a little time, as on a real line, so the carriage runs.
        b.sim.fixeDefaut(Cde::FrontCapte, {"", Reponse::Tardive, 15});
        b.sim.doubleReponse(Cde::FrontCapte, c.quand);
        b.garde(400);
        EXPECT_EQ(b.depl(0, 400, "MemoDetectFronts"), c.resultat);
        EXPECT_FALSE(b.s.ArretDemande);
        if (c.quand == Doublon::Tardif) {
            EXPECT_EQ(b.sim.commandesRecues().last(), cde("M@*S"));
            EXPECT_EQ(b.sim.lettreEtat(), 'a');
        } else {
            EXPECT_EQ(b.sim.positionZ(), 800);
        }
        b.sim.effaceDefauts();
        EXPECT_EQ(b.robot.XZ.LecturePositionsXZ(), "Ok");
        EXPECT_EQ(b.s.Position().repPosition(), QString::number(b.sim.positionX()).rightJustified(5, '0') +
                                                     QString::number(b.sim.positionZ()).rightJustified(5, '0') + "a");
        qint32 x = 7, z = 7;
        EXPECT_EQ(b.robot.Depl.LitPositionDetectee(x, z), "Ok");
        EXPECT_EQ(x, 0);
        EXPECT_EQ(z, 0);
    }
}

// ------------------------------------------------------------------ modes

// The encoder trace: one fixed-width line per poll, CR LF ended.
TEST(DeplacementsXZ, EncoderTraceLines)
{
    BancDepl b(Genre::Automate);
    b.s.Params().CptDeplacements = 11;
    b.s.Options().SetValue("Chk_AutoriseMultiPositionnement", true);
    ASSERT_EQ(b.depl(300, 0, "MemoPosCodeurs"), "Ok");
    QFile f(b.s.RepertoireBase + "Traces/Ulmix_TracCodeurUlmix.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lignes = f.readAll().split('\n');
    ASSERT_GE(lignes.size(), 3);
    EXPECT_TRUE(lignes.last().isEmpty());
    for (qsizetype i = 0; i + 1 < lignes.size(); ++i) {
        const QByteArray& l = lignes[i];
        ASSERT_EQ(l.size(), 75) << l.constData();
        EXPECT_TRUE(l.startsWith(" 12      ;"));
        EXPECT_EQ(l.mid(18, 8), " 600   ;");
        EXPECT_EQ(l.mid(34, 8), " 0     ;");
        EXPECT_EQ(l.mid(63, 12), "multi     ;\r");
    }
    const QByteArray& derniere = lignes[lignes.size() - 2];
    EXPECT_EQ(derniere.mid(26, 8), " 600   ;");
    EXPECT_EQ(derniere.mid(50, 2), "a;");
}

// Edges: on the PLC read out after arrival, the 201st read but not kept; on the board one
// read per poll. A reply without a position never ends the move with "".
TEST(DeplacementsXZ, CapturedEdges)
{
    {
        BancDepl b(Genre::Automate);
        b.robot.Depl.NbPositionsDetectees = 0;
        for (int i = 1; i <= 201; ++i)
            b.sim.ajouteLieuFront('X', 200 + 4 * i);
        EXPECT_EQ(b.depl(700, 0, "MemoDetectFronts"), "Ok");
        EXPECT_EQ(b.robot.Depl.NbPositionsDetectees, 200);
        EXPECT_EQ(b.robot.Depl.TabPositionsDetectees[1].X, 102);
        EXPECT_EQ(b.robot.Depl.TabPositionsDetectees[200].X, 500);
        EXPECT_EQ(b.sim.nbFronts(), 0);
    }
    {
        BancDepl b(Genre::Carte);
        // Each position read takes a little time, as on a real line.
        b.sim.fixeDefaut(Cde::Position, {"", Reponse::Tardive, 15});
        for (const int pas : {300, 500, 700})
            b.sim.ajouteLieuFront('Z', pas);
        EXPECT_EQ(b.depl(0, 400, "MemoDetectFronts"), "Ok");
        ASSERT_EQ(b.robot.Depl.NbPositionsDetectees, 3);
        EXPECT_EQ(b.robot.Depl.TabPositionsDetectees[3].Z, 350);
        EXPECT_EQ(b.robot.Depl.TabPositionsDetectees[3].X, 100);
    }
    {
        BancDepl b(Genre::Automate);
        b.sim.fixeDefaut(Cde::FrontCapte, {"0000x0000000000ab"});
        EXPECT_EQ(b.depl(700, 0, "MemoDetectFronts"), "Err:D99-0000x000000");
    }
    {
        // A PLC whose edge memory never runs empty.
        BancDepl b(Genre::Automate);
        b.sim.fixeDefaut(Cde::FrontCapte, {"0000000200000002"});
        EXPECT_TRUE(b.depl(700, 0, "MemoDetectFronts").startsWith("Err:D99-"));
        EXPECT_EQ(b.robot.Depl.NbPositionsDetectees, 200);
        EXPECT_TRUE(b.robot.Depl.RazPositionsDetectees().startsWith("Err:D99-"));
    }
}

TEST(DeplacementsXZ, EdgeReadAndReset)
{
    BancDepl b(Genre::Carte);
    b.sim.ajouteFront(100, 240);
    qint32 x = 7, z = 7;
    EXPECT_EQ(b.robot.Depl.LitPositionDetectee(x, z), "Ok");
    EXPECT_EQ(x, 50);
    EXPECT_EQ(z, 120);
    b.sim.fixeDefaut(Cde::FrontCapte, {"12x4500001"});
    EXPECT_EQ(b.robot.Depl.LitPositionDetectee(x, z), "");
    EXPECT_EQ(x, 0);
    b.sim.fixeDefaut(Cde::FrontCapte, {"", Reponse::Muette});
    x = z = 7;
    EXPECT_EQ(b.robot.Depl.LitPositionDetectee(x, z), R::D05);
    EXPECT_EQ(x, 7);

    BancDepl plc(Genre::Automate);
    for (int i = 1; i <= 3; ++i)
        plc.sim.ajouteFront(i, i);
    EXPECT_EQ(plc.robot.Depl.RazPositionsDetectees(), "Ok");
    EXPECT_EQ(plc.sim.commandesRecues().count(cde("T@P")), 4);
    EXPECT_EQ(plc.sim.nbFronts(), 0);
}

// An edge reply holds the two step counts as a position reply does (board 5 + 5 digits, PLC
// 8 + 8; what follows them is not read). A reply shorter than that, or with another character
// among its digits, holds no edge: both outputs 0 and the empty result.
TEST(DeplacementsXZ, OnlyRepliesOfTheEdgesShapeAreRead)
{
    struct Case {
        Reponse reponse;
        const char* resultat;
        qint32 x, z;
    };
    struct Controleur {
        Genre genre;
        std::vector<Case> cases;
    };
    const Controleur controleurs[] = {
        {Genre::Carte,
         {
             {{"0012300450"}, "Ok", 62, 225},
             {{"0012300450a"}, "Ok", 62, 225},
             {{"001230045"}, "", 0, 0},
             {{"001230"}, "", 0, 0},
             {{"00123004x0"}, "", 0, 0},
             {{" 012300450"}, "", 0, 0},
             {{"", Reponse::Vide}, "", 0, 0},
         }},
        {Genre::Automate,
         {
             {{"0000012300000450"}, "Ok", 62, 225},
             {{"000001230"}, "", 0, 0},
             {{"000001230000045"}, "", 0, 0},
             {{"0000012300000-45"}, "", 0, 0},
             {{"", Reponse::Vide}, "", 0, 0},
         }},
    };
    for (const Controleur& k : controleurs) {
        BancDepl b(k.genre);
        for (const Case& c : k.cases) {
            SCOPED_TRACE((k.genre == Genre::Carte ? "board '" : "PLC '") + c.reponse.texte.toStdString() + "'");
            b.sim.effaceDefauts();
            b.sim.fixeDefaut(Cde::FrontCapte, c.reponse);
            qint32 x = 7, z = 7;
            EXPECT_EQ(b.robot.Depl.LitPositionDetectee(x, z), c.resultat);
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(z, c.z);
        }
    }
}

// Laser samples: one per poll with the mode's laser, 0 for a failed one, no more than 2000.
TEST(DeplacementsXZ, LaserSamples)
{
    BancDepl b(Genre::Automate);
    b.sim.fixeRegistre(5034, 1);
    b.sim.fixeRegistre(5046, 1);
    int mesures = 0;
    b.s.SurMesureLaser = [&](qint32 laser, qint32& brut, qint32 echantillons) {
        EXPECT_EQ(laser, 3);
        EXPECT_EQ(echantillons, 1);
        brut = 0;
        return ++mesures == 1 ? QString("Err:L01-pas de mesure") : QString("123");
    };
    EXPECT_EQ(b.depl(250, 0, "MemoMesuresLaser3"), "Ok");
    EXPECT_EQ(b.robot.Depl.NbMesuresLaser, 2000);
    EXPECT_EQ(mesures, 2000);
    EXPECT_EQ(b.robot.Depl.TabMesuresLaser[1].Mesure, 0);
    EXPECT_EQ(b.robot.Depl.TabMesuresLaser[2].Mesure, 123);
    EXPECT_GT(b.robot.Depl.TabMesuresLaser[2000].XCodeur, 200);
}

// Simulation: the labels take the non-zero targets; the move still counts.
TEST(DeplacementsXZ, SimulatedMove)
{
    BancDepl b(Genre::Carte);
    b.s.Options().SetValue("ChkSimulDeplXZ", true);
    b.s.Position().SetPositionZ("777");
    EXPECT_EQ(b.depl(150, 0), "Ok");
    EXPECT_EQ(b.s.Position().PositionX(), "150");
    EXPECT_EQ(b.s.Position().PositionZ(), "777");
    EXPECT_EQ(b.s.Position().repPosition(), "SIMULATION");
    EXPECT_EQ(b.s.Params().CptDeplacements, 1);
    EXPECT_TRUE(b.deplacements().isEmpty());
}

} // namespace deplacements_x_z_test
