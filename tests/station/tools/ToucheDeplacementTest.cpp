#include "tests/station/tools/BancOutils.h"

#include "station/core/OptionCases.h"

namespace touche_deplacement_test {

using Genre = BancOutils::Genre;
using Cde = peers::XzControllerSimulator::Commande;

// The arrow keys jog the axis of the key in the direction the PC's face gives, at the speed
// of the scroll bar; each press stops the cycle, raises the cancel and stops the axes first.
TEST(ToucheDeplacement, DirectionsBySideOfThePC)
{
    struct Cas {
        const char *touche, *face, *commande;
    };
    const Cas cas[] = {
        {"Haut", "1", "M@YF015"},   {"Bas", "1", "M@YR015"},    {"Droit", "1", "M@XR015"},
        {"Gauche", "1", "M@XF015"}, {"Droit", "2", "M@XF015"},  {"Gauche", "2", "M@XR015"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::string(c.touche) + c.face);
        BancOutils b(Genre::Carte);
        b.s.Params().FacePC = c.face;
        b.s.Options().SetValue("ChkCycleAuto", true);
        b.s.LieuEnCoursGripper = "A01";
        const qsizetype avant = b.sim.commandesRecues().size();
        b.outils.Key_MouseDown(c.touche);
        EXPECT_EQ(b.sim.commandesRecues().mid(avant), cdes({"M@*S", c.commande}));
        EXPECT_TRUE(b.s.ArretDemande);
        EXPECT_FALSE(b.s.Options().Value("ChkCycleAuto"));
        EXPECT_TRUE(b.s.LieuEnCoursGripper.isEmpty());
        b.outils.Key_MouseUp();
        EXPECT_EQ(b.sim.commandesRecues().last(), cde("P@"));
        EXPECT_EQ(b.sim.commandesRecues().filter(QRegularExpression("^M.\\*S$")).size(), 2);
    }
}

// The label says "vitesse" until the speed first changes, then the share of 255; the speed
// reaches the controller unchanged.
TEST(ToucheDeplacement, SpeedLabelAndSpeedSent)
{
    BancOutils b(Genre::Carte);
    EXPECT_EQ(b.panneau.LabelVitesse, "vitesse");
    for (const auto& [valeur, libelle] : {std::pair{15, "5%"}, std::pair{64, "25%"}, std::pair{1, "0%"}}) {
        b.outils.HSvitesse_Change(valeur);
        EXPECT_EQ(b.panneau.LabelVitesse, libelle);
    }
    b.outils.HSvitesse_Change(64);
    b.outils.Key_MouseDown("Haut");
    EXPECT_EQ(b.sim.commandesRecues().last(), cde("M@YF064"));
}

// A jog the controller refused shows its text; the release still stops both axes, and a stop
// that fails shows its text without reading the position.
TEST(ToucheDeplacement, ReleaseStopsEvenAfterAFailedJog)
{
    BancOutils b(Genre::Carte);
    b.sim.device().fixeHorloge(b.t.clock);
    // The press's own stop is answered (late); the jog command after it is refused.
    b.sim.fixeDefaut(Cde::Manuel, {"", peers::Reponse::Tardive, 40});
    b.quand([&b] { return b.sim.commandesRecues().endsWith(cde("M@*S")); },
            [&b] {
                b.sim.effaceDefauts();
                b.sim.fixeDefaut(Cde::Manuel, peers::Reponse{"NOK"});
            });
    b.outils.Key_MouseDown("Bas");
    EXPECT_TRUE(Contient(b.zone(), ResultatsXZ::PrefixeD08));
    const qsizetype avant = b.sim.commandesRecues().size();
    b.outils.Key_MouseUp();
    const QStringList apres = b.sim.commandesRecues().mid(avant);
    EXPECT_FALSE(apres.filter(QRegularExpression("^M.\\*S$")).isEmpty());
    EXPECT_TRUE(apres.filter(QRegularExpression("^P")).isEmpty());
    EXPECT_TRUE(Contient(b.zone(), ResultatsXZ::PrefixeD07));

    b.sim.effaceDefauts();
    b.s.Options().SetValue("ChkCycleAuto", true);
    b.outils.KeySTOP_Click();
    EXPECT_FALSE(b.s.Options().Value("ChkCycleAuto"));
    EXPECT_TRUE(b.s.ArretDemande);
    EXPECT_EQ(b.sim.commandesRecues().last(), cde("P@"));
}

// The board is asked one homing of the axes; the PLC forgets their homing first and the
// homing is supervised to its end.
TEST(ToucheDeplacement, HomingPerCabinetType)
{
    for (const Genre genre : {Genre::Carte, Genre::Automate}) {
        BancOutils b(genre);
        // Homings that find the stored travel, 10 .. 2000 mm, with the top zero mid-turn.
        ParamDeplXZ& p = b.s.Params().ParamXZ;
        p.TempsMaxRechPOM = 30;
        p.XpasCodeur = p.ZpasCodeur = 400;
        p.XoffsetZero = p.ZoffsetZero = 90;
        p.XpositionMin = p.ZpositionMin = 10;
        for (const int registre : {5034, 5062})
            b.sim.fixeRegistre(registre, 2000);
        for (const QChar axe : {QLatin1Char('X'), QLatin1Char('Z')})
            b.sim.fixeHoming(axe, {300, 0, 4020});
        b.s.ArretDemande = true;
        b.outils.Bt_Zero_Mecanique_Click(2);
        const QStringList cdes = b.sim.commandesRecues();
        EXPECT_EQ(cdes.filter(QRegularExpression("^Z.\\*$")).size(), 1) << cdes.join(' ').toStdString();
        if (genre == Genre::Automate) {
            EXPECT_LT(cdes.indexOf(QRegularExpression("^S.W05100")), cdes.indexOf(QRegularExpression("^Z.\\*$")));
        }
        EXPECT_TRUE(Contient(b.zone(), " réponse à la fonction de HOMING = Ok"));
    }
}

// The continuous reading reads until an arrow key is pressed, then says it ended.
TEST(ToucheDeplacement, ContinuousReadingEndsOnAnArrowPress)
{
    BancOutils b(Genre::Carte);
    b.s.ArretDemande = true;
    b.quand([&b] { return b.sim.commandesRecues().filter(QRegularExpression("^P")).size() >= 4; },
            [&b] { b.outils.Key_MouseDown("Haut"); });
    b.outils.Bt_LectureCapteursFinCourse_Click();
    EXPECT_GE(b.sim.commandesRecues().filter(QRegularExpression("^P")).size(), 4);
    EXPECT_TRUE(Contient(b.zone(), "  ccc"));
    // The closing line continues the line of the reads' marks, whose tag it shares, unless the
    // jog's own line came between.
    EXPECT_TRUE(b.lignes().last().endsWith("fin lecture capteurs")) << b.zone().toStdString();
    EXPECT_TRUE(b.s.ArretDemande);
}

// The counters are saved first; whatever the answer to the homing flags' question, the
// parameters are reloaded and sent, and only Yes removes the flags.
TEST(ToucheDeplacement, SendingTheParametersAfterEitherAnswer)
{
    for (const MsgAnswer reponse : {MsgAnswer::No, MsgAnswer::Yes}) {
        BancOutils b;
        // The reload reads the controller's port from the parameters: the simulator's.
        const DescPort& port = b.s.Ports().TabPorts[3];
        (void)b.s.Params().LitParamChargeur("Communication", "ComChargeur", "", "", true);
        ASSERT_TRUE(b.s.Params().EcritParamChargeur("ComChargeur", port.AdresseIP + ":" + port.PortIP));
        b.s.Params().CptDeplacements = 42;
        b.s.Params().ParamXZ.HomingXFait = b.s.Params().ParamXZ.HomingZFait = true;
        b.t.op.boxAnswers.enqueue(reponse);
        b.outils.Bt_EnvoiConfigCarteDeplacements_Click();
        ASSERT_FALSE(b.t.op.prompts.isEmpty());
        EXPECT_EQ(b.t.op.prompts.front().text, "Voulez-vous supprimer les flags de HOMING ?");
        EXPECT_EQ(b.s.Params().LitParamChargeur("Compteur", "NbTotalDeplacement", "?", "", false), "42");
        EXPECT_EQ(b.s.Params().CptDeplacements, 42);
        EXPECT_FALSE(b.zone().contains("demande connection")) << "the zone was cleared";
        EXPECT_GE(b.sim.commandesRecues().filter(QRegularExpression("^S.W050[3-9]")).size(), 10) << b.zone().toStdString();
        EXPECT_EQ(b.s.Params().ParamXZ.HomingXFait, reponse == MsgAnswer::No);
    }
}

// A release that comes while the jog command is still being exchanged (a quick click) stops
// the axes at once, never leaving the axis jogging; one that comes while the press's own stop
// goes out starts no jog at all.
TEST(ToucheDeplacement, QuickReleaseStopsAfterTheJogCommand)
{
    for (const Genre genre : {Genre::Carte, Genre::Automate}) {
        for (const bool pendantLeJog : {true, false}) {
            SCOPED_TRACE(pendantLeJog ? "during the jog's exchange" : "during the press's stop");
            BancOutils b(genre);
            b.sim.device().fixeHorloge(b.t.clock);
            b.sim.fixeDefaut(Cde::Manuel, {"", peers::Reponse::Tardive, 40});
            const qsizetype avant = b.sim.commandesRecues().size();
            const auto jogRecu = [&b, avant] {
                return !b.sim.commandesRecues().mid(avant).filter(QRegularExpression("^M.YF")).isEmpty();
            };
            if (pendantLeJog)
                b.quand([&] { return jogRecu() && b.s.Ports().EchangeEnCours(3); }, [&b] { b.outils.Key_MouseUp(); });
            else
                b.quand([] { return true; }, [&b] { b.outils.Key_MouseUp(); });
            b.outils.Key_MouseDown("Haut");
            const QStringList apres = b.sim.commandesRecues().mid(avant);
            const qsizetype jog = apres.indexOf(QRegularExpression("^M.YF.*"));
            const qsizetype arret = apres.lastIndexOf(QRegularExpression("^M.\\*S$"));
            EXPECT_EQ(apres.first(), cde("M@*S"));
            if (pendantLeJog) {
                ASSERT_GE(jog, 0) << apres.join(' ').toStdString();
                EXPECT_GT(arret, jog) << apres.join(' ').toStdString();
            } else {
                EXPECT_EQ(jog, -1) << apres.join(' ').toStdString();
                EXPECT_EQ(apres.filter(QRegularExpression("^M.\\*S$")).size(), 1) << apres.join(' ').toStdString();
            }
            EXPECT_FALSE(b.zone().contains("occup"));
        }
    }
}

// An emergency stop left set: every start that moves or reads the carriage asks for its
// acknowledgement first; No (the default) starts nothing and keeps the request.
TEST(ToucheDeplacement, EmergencyLeftSetStartsNothingOnNo)
{
    struct Cas {
        const char* nom;
        std::function<void(OutilsDeplacement&)> clic;
    };
    const Cas cas[] = {
        {"homing", [](OutilsDeplacement& o) { o.Bt_Zero_Mecanique_Click(2); }},
        {"continuous reading", [](OutilsDeplacement& o) { o.Bt_LectureCapteursFinCourse_Click(); }},
        {"parameters", [](OutilsDeplacement& o) { o.Bt_EnvoiConfigCarteDeplacements_Click(); }},
        {"series", [](OutilsDeplacement& o) { o.Bt_DeplAleatoire_Click(2); }},
        {"rest position", [](OutilsDeplacement& o) { o.Bt_Pos_Repos_Click(); }},
        {"bin", [](OutilsDeplacement& o) { o.Bt_Pos_Poubelle_Click(); }},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        BancOutils b;
        b.s.ArretUrgenceDemande = true;
        b.t.op.boxAnswers.enqueue(MsgAnswer::No);
        b.t.op.boxAnswers.enqueue(MsgAnswer::No);
        const qsizetype avant = b.sim.commandesRecues().size();
        c.clic(b.outils);
        EXPECT_EQ(b.sim.commandesRecues().size(), avant);
        EXPECT_TRUE(b.s.ArretUrgenceDemande);
        ASSERT_FALSE(b.t.op.prompts.isEmpty());
        EXPECT_TRUE(b.t.op.prompts.last().text.startsWith(QString::fromUtf8("L'arrêt d'urgence a été demandé.")));
        EXPECT_TRUE(b.lignes().last().endsWith(QString::fromUtf8("non démarré: arrêt d'urgence non acquitté")));
    }
}

// Removing the homing flags writes the PLC's flags at once; the belt shift without its
// parameter says so.
TEST(ToucheDeplacement, HomingFlagsAndBeltShift)
{
    BancOutils b;
    b.outils.Bt_SupprFlagHoming_Click();
    EXPECT_FALSE(b.sim.commandesRecues().filter(QRegularExpression("^S.W05100")).isEmpty());
    b.outils.Bt_Test_Decalage_TapisTampon_Click();
    EXPECT_TRUE(b.lignes().last().endsWith(QString::fromUtf8(" pas de décalage du tapis Tampon")));
}

} // namespace touche_deplacement_test
