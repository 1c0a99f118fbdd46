/*
 * Exercises the operator's gripper tool buttons against a scripted peer, with the operator's
 * answers queued in advance. A test queues the answers and replies, clicks a button on outils,
 * then checks the text zone, the prompts, the requests the peer received and, for loads and
 * erasures, the box rows. Prompts, zone text and the peer's request log build up within a test, so
 * a loop over cases clears what it compares or notes the request count before the click. A last
 * test, without a fixture, checks how the multi-box answer is read.
 */
#include "station/boxes/OutilsGripper.h"

#include "tests/support/FixtureBoites.h"
#include "tests/support/PendantAttenteGripper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <string>
#include <vector>

namespace outils_gripper_test {

using peers::GripperReply;
namespace Op = gripper::GripperOp;

namespace {

class OutilsGripperTest : public FixtureBoites {
protected:
    // The member outils is constructed before this body runs, so the expected travels below hold
    // only because the tool works from the parameters as they stand at the click, not at its
    // construction.
    OutilsGripperTest() : FixtureBoites("og")
    {
        // The two faces get different finger distances so that the expected travels identify the
        // face: DistDoigtEtagere - DistDoigtGoulottePUTA is 31 - 5 = 26 on face 2 and 90 - 10 = 80
        // on face 1.
        Parametres& p = st().Params();
        p.TabGripper[1].LongTapis = 500;
        p.TabGripper[1].DistCapteurEtagere = 72;
        p.TabGripper[1].DeltaWmax = 160;
        p.TabGripper[2].DistDoigtEtagere = 31;
        p.TabGripper[2].DistDoigtGoulottePUTA = 5;
        // Face 1's CHECK travel would differ: a wrong face shows.
        p.TabGripper[1].DistDoigtEtagere = 90;
        p.TabGripper[1].DistDoigtGoulottePUTA = 10;
    }

    void Reponses(const QStringList& saisies, const QList<MsgAnswer>& boites = {})
    {
        // Answers are appended to two separate queues, one for input boxes and one for message
        // boxes. The order within each queue must follow the order of the questions, but the
        // interleaving of the two kinds doesn't matter.
        for (const QString& s : saisies)
            ts.op.inputAnswers.enqueue(s);
        for (MsgAnswer a : boites)
            ts.op.boxAnswers.enqueue(a);
    }
    // The requests sent from request number depuis on.
    std::vector<gripper::T_Gripper_Operation> Envoyees(std::size_t depuis) const
    {
        // Works on a copy of the peer's log. A start equal to the log's size gives an empty list,
        // which is why callers that use front() assert the size first.
        std::vector<gripper::T_Gripper_Operation> r;
        const auto requetes = peer->Requests();
        for (std::size_t k = depuis; k < requetes.size(); ++k)
            r.push_back(requetes[k].Record);
        return r;
    }
    QStringList DefautsSaisies() const
    {
        // Message boxes are skipped, so the list lines up with the typed answers and not with all
        // the prompts.
        QStringList d;
        for (const auto& p : ts.op.prompts)
            if (p.kind == ScriptedOperator::Prompt::Input)
                d << p.defaultText;
        return d;
    }

    // A shelf cabinet E with a column of n boxes (100 mm long) at E0101, and a gripper whose
    // GETs read nothing back.
    void Etageres(int n)
    {
        // Call this once per test, since it inserts the cabinet row E as well as the boxes. To
        // refill the shelf afterwards, use Colonne alone.
        Portee();
        GripperDeRemplissage();
        Exec(QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, Face, CodeChargeur) "
                            "VALUES ('E', 'E', 1, 1)"));
        Colonne(n);
        st().Options().SetValue(QStringLiteral("Chk_Control_dim_Boites"), false);
        peer->Script(Op::TEST_GET, {GripperReply::Measured(0, 0, 0, 0)});
    }
    // The shelf column alone, again.
    void Colonne(int n)
    {
        // Boxes 100 mm long are placed every 110 mm, which leaves 10 mm between them: PosY is 0,
        // 110, 220 and so on for k = 0, 1, 2.
        for (int k = 0; k < n; ++k)
            Exec(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Largeur, Longueur, Hauteur, CodeChargeur, Zone, "
                                "Lieu, PosX, PosZ, Face, PosY) VALUES ('5551234', 60, 100, 20, 1, 'E', 'E0101', 100, "
                                "500, 1, ?)"),
                 {k * 110});
    }

    OutilsGripper outils{robot};
};

// Each case clicks one button and checks the whole chain: the defaults proposed, then the single
// request that results from the answers. The message box gives the face, Yes for face 1 and No for
// face 2, and face 1 makes the travel negative.
TEST_F(OutilsGripperTest, EachTestButtonSendsItsWordWithTheAskedOrDerivedValues)
{
    // The arguments are width 40, height 25 and length 120, as the pack expected in the case with
    // index 2 shows.
    magasin.Produit(QStringLiteral("5551234"), 40, 25, 120);
    struct Cas {
        int index;
        QStringList saisies;
        QList<MsgAnswer> boites;
        QStringList defauts; // the defaults the input boxes proposed, in order
        std::int32_t op;
        const char* code;
        float L, l, h;
        float course; // FingerPos: the travel, negative on face 1
        float largeur;
        std::int32_t nombre;
        const char* face;
    };
    // An empty product code falls back to the pack 3656072, 105 x 69 x 33. The opening proposed
    // follows the pack's width: 69 + 5 = 74 for the GET and 69 + 4 = 73 for the slot functions,
    // while the stored product of width 40 gives 40 + 5 = 45. The typed value wins over the
    // default, as 200 does over 255. For index 13 there is no face question: a negative travel
    // means face 1, and 0 counts as face 2.
    const Cas cas[] = {
        {0, {"", "255", "74"}, {MsgAnswer::Yes}, {"", "255", "74"}, Op::TEST_GET, "3656072", 105, 69, 33, -255, 74, 1, "1"},
        {1, {"0", "150"}, {MsgAnswer::Yes}, {"", "150"}, Op::TEST_PUTA, "0000000", 0, 0, 0, -25, 150, 1, "1"},
        {2, {"5551234", "200", "45"}, {MsgAnswer::No}, {"", "255", "45"}, Op::TEST_PUTS, "5551234", 120, 40,
         25, 200, 45, 1, "2"},
        {3, {"", "73"}, {MsgAnswer::No}, {"", "73"}, Op::SLOT_CHECK, "3656072", 105, 69, 33, 26, 73, 1, "2"},
        {4, {"", "73"}, {MsgAnswer::Yes}, {"", "73"}, Op::SLOT_PUSH, "3656072", 105, 69, 33, -80, 73, 1, "1"},
        {5, {}, {}, {}, Op::REF, "", 0, 0, 0, 0, 0, 0, "1"},
        {11, {}, {}, {}, Op::EMPTY, "", 0, 0, 0, -744, 160, 1, "1"},
        {12, {"x"}, {}, {"1"}, Op::IDENTIFY_P, "", 0, 0, 0, 1, 0, 1, "2"},
        {13, {"-250", "90"}, {}, {"300", "100"}, Op::MOVE_UNTIL, "", 0, 0, 0, -250, 90, 1, "1"},
        {13, {"0", "100"}, {}, {"300", "100"}, Op::MOVE_UNTIL, "", 0, 0, 0, 0, 100, 1, "2"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.index);
        // Both must be emptied on each turn. Otherwise the defaults of earlier cases would be
        // compared too, and an earlier case's status line would satisfy the check for this one.
        ts.op.prompts.clear();
        ts.op.zone.clear();
        const std::size_t avant = peer->Requests().size();
        Reponses(c.saisies, c.boites);
        outils.Bt_TestFunctionGripper_Click(c.index);
        EXPECT_EQ(ts.op.unanswered, 0);
        EXPECT_EQ(DefautsSaisies(), c.defauts);
        const auto envoyees = Envoyees(avant);
        // This has to stop the test on failure, because front() on an empty vector is undefined.
        ASSERT_EQ(envoyees.size(), 1u);
        const gripper::T_Gripper_Operation& r = envoyees.front();
        EXPECT_EQ(r.OpCode, c.op);
        EXPECT_FLOAT_EQ(r.FingerPos, c.course);
        EXPECT_FLOAT_EQ(r.FingerWidth, c.largeur);
        EXPECT_EQ(r.Pack_List.Nactive, c.nombre);
        // REF carries no pack, so Packs[0] is looked at only when the list has an active entry.
        if (c.nombre > 0) {
            const gripper::T_Pack& p = r.Pack_List.Packs[0];
            EXPECT_EQ(p.Barcode.Text(), c.code);
            EXPECT_FLOAT_EQ(p.Length, c.L);
            EXPECT_FLOAT_EQ(p.Width, c.l);
            EXPECT_FLOAT_EQ(p.Height, c.h);
        }
        Voit(QStringLiteral("mm face=") + QLatin1String(c.face));
        Voit(QStringLiteral("rep=True  status= 0"));
        // Only the questions of 0 and 2 ask for the travel.
        bool questionDeltaL = false;
        for (const auto& p : ts.op.prompts)
            questionDeltaL |= p.text == QStringLiteral("Delta L demandé ?");
        EXPECT_EQ(questionDeltaL, c.index == 0 || c.index == 2);
    }
    Voit(QStringLiteral("5551234 trouvé dans la base produits, --> utilise les valeurs mémorisées pour la fonction"),
         false); // the last case's zone
}

TEST_F(OutilsGripperTest, AProductFoundAndTheValuesReadAreShown)
{
    // The reply's values are status, width, length and height: 41 comes out as Larg and 118 as
    // Long. They differ from the stored 40 and 120, so the line shown can only come from the
    // measurement.
    magasin.Produit(QStringLiteral("5551234"), 40, 25, 120);
    peer->ScriptOnce(Op::TEST_GET, {GripperReply::Measured(0, 41, 118, 0)});
    Reponses({QStringLiteral("5551234"), QStringLiteral("255"), QStringLiteral("45")}, {MsgAnswer::Yes});
    outils.Bt_TestFunctionGripper_Click(0);
    Voit(QStringLiteral("5551234 trouvé dans la base produits, --> utilise les valeurs mémorisées pour la fonction"));
    Voit(QStringLiteral("Valeurs lues:  Long=118   Larg=41   Haut=0 mm"));

    // A failed operation shows no values, whatever it read.
    ts.op.zone.clear();
    // Same measurements as before with a failing status, so the status alone accounts for the
    // missing line.
    peer->ScriptOnce(Op::TEST_GET, {GripperReply::Measured(-6, 41, 118, 0)});
    Reponses({QString(), QStringLiteral("255"), QStringLiteral("74")}, {MsgAnswer::Yes});
    outils.Bt_TestFunctionGripper_Click(0);
    Voit(QStringLiteral("rep=False  status= -6"));
    Voit(QStringLiteral("Valeurs lues:"), false);
}

// An empty answer is accepted for the product code, which is the first question of 0 and 2, but
// not for a number or for the face. The click then ends without a request and without a "rep="
// result line.
TEST_F(OutilsGripperTest, AnswerThatIsNoNumberOrEmptyEndsTheClickBeforeAnythingIsSent)
{
    struct Cas {
        int index;
        QStringList saisies;
    };
    const Cas cas[] = {
        {0, {"", "255", "abc"}}, // Delta W
        {2, {"", "x"}},          // Delta L
        {2, {"", ""}},
        {12, {""}},              // the face
        {13, {""}},              // the travel
        {13, {"abc"}},           // read as 0 it would still move the belt
        {13, {"-250", ""}},      // the opening
        {13, {"-250", "large"}}, // read as 0 it would shut the arms
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.saisies.join(QLatin1Char('|')).toStdString());
        ts.op.zone.clear();
        // A Yes is queued for every case although 12 and 13 ask no face question. The one left
        // over is dropped after the click so that it can't answer a later case.
        Reponses(c.saisies, {MsgAnswer::Yes});
        outils.Bt_TestFunctionGripper_Click(c.index);
        ts.op.boxAnswers.clear();
        // The log is never reset, so this covers the cases already run as well as the current one.
        EXPECT_TRUE(peer->Requests().empty());
        Voit(QStringLiteral("rep="), false);
    }
    // The zone is cleared at the start of each turn, so this reads the text of the last case,
    // whose opening was "large".
    Voit(QStringLiteral(" valeur non numérique 'large': rien n'est envoyé au gripper"));
}

// The copy has to exist before CALIBRATE goes out, and a failed copy must block the request. The
// order of the two lines in the text zone stands for the order of the two actions.
TEST_F(OutilsGripperTest, CalibrateBacksTheParameterFileUpBeforeItIsSentOrSendsNothing)
{
    QTemporaryDir dossier;
    ASSERT_TRUE(QDir(dossier.path()).mkpath(QStringLiteral("Parameter")));
    QFile xml(dossier.filePath(QStringLiteral("Parameter/GripperParameter.XML")));
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
    xml.write("<Parameter/>");
    xml.close();
    // The path carries an option after the program name. The backup is expected in the Parameter
    // folder beside the program, so the option must not end up in the folder's path.
    st().Params().CheminProgGripper = dossier.filePath(QStringLiteral("Grevon_Gripper")) + QStringLiteral(" -AZ");
    struct Cas {
        QString utilisateur;
        bool sauve;
    };
    // A name too long for a file makes the copy fail, whoever runs the test.
    const Cas cas[] = {{QStringLiteral("DUPONT/X"), true}, {QString(300, QLatin1Char('X')), false}};
    // The successful case has to run first. The failing one expects two files, the original and
    // the first case's backup, and the check on the peer's full list of op codes holds only while
    // a single CALIBRATE has been sent.
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.utilisateur.left(10).toStdString());
        st().UtilisateurSav = c.utilisateur;
        ts.op.zone.clear();
        const std::size_t avant = peer->Requests().size();
        outils.Bt_TestFunctionGripper_Click(7);
        // indexOf gives -1 when the line is missing, which the failing case relies on. In the
        // successful case the larger position is the later line.
        const qsizetype sauvegarde = zone().indexOf(QStringLiteral(" Sauvegarde GripperParameter.XML --> "));
        const qsizetype envoi = zone().indexOf(QStringLiteral(" GRIPPER: CALIBRATE"));
        const QStringList fichiers = QDir(dossier.filePath(QStringLiteral("Parameter"))).entryList(QDir::Files);
        if (c.sauve) {
            EXPECT_GE(sauvegarde, 0) << zone().toStdString();
            EXPECT_GT(envoi, sauvegarde);
            ASSERT_EQ(fichiers.size(), 2);
            // The slash in the user name must come out as an underscore, since it would otherwise
            // be taken as a folder separator in the backup's name.
            EXPECT_EQ(fichiers.filter(QStringLiteral("_DUPONT_X.xml")).size(), 1) << fichiers.join(' ').toStdString();
            EXPECT_EQ(Envoyees(avant).size(), 1u);
            EXPECT_EQ(peer->RequestedOpCodes(), std::vector<std::int32_t>{Op::CALIBRATE});
        } else {
            EXPECT_EQ(sauvegarde, -1);
            EXPECT_EQ(envoi, -1);
            Voit(QStringLiteral(" Err: sauvegarde GripperParameter.XML impossible --> "));
            Voit(QStringLiteral("rien n'est envoyé au gripper"));
            EXPECT_EQ(fichiers.size(), 2);
            EXPECT_TRUE(Envoyees(avant).empty());
        }
    }
}

// A reply that arrives too late stays in the buffer and could be taken for the answer to a later
// request. The read button takes it out, and the drain button discards it.
TEST_F(OutilsGripperTest, TheBufferReadTakesAReplyLeftAfterItsWaitAndTheDrainEmptiesIt)
{
    // The NOP's answer comes after its 2000 ms: the test gives up, the reply stays behind.
    GripperReply tardive = GripperReply::WithStatus(0);
    // With a wait of 2000 ms the reply is due at 2300. The test function gives up at 2000, and the
    // 500 ms added to the clock afterwards bring it to 2500, past the due time.
    tardive.DelayMs = LienGripper::AttenteNOP + 300;
    peer->ScriptOnce(Op::IDLE, {tardive});
    outils.Bt_TestFunctionGripper_Click(6);
    Voit(QStringLiteral("rep=False  status= -99"));
    // The peer puts it once the virtual clock has passed its time: it is left in the buffer.
    ts.clock.advance(500);
    // The peer puts its reply asynchronously, so the read must not start before the count shows it
    // has been put. Reading earlier could time out on a reply still on its way.
    ASSERT_TRUE(peers::ScriptedGripper::WaitFor([&] { return peer->RepliesPut() == 1; }));
    outils.Bt_lect_contenuDLL_Click();
    Voit(QStringLiteral(" lecture contenu Buffer DLL: OK"));
    ts.op.zone.clear();
    // The first read consumed the only reply, so the same click now times out.
    outils.Bt_lect_contenuDLL_Click();
    Voit(QStringLiteral(" lecture contenu Buffer DLL: Err TimeOut"));

    gripper::T_Gripper_Operation reste;
    reste.OpCode = Op::IDLE;
    peer->PutStaleReply(reste);
    ASSERT_TRUE(peers::ScriptedGripper::WaitFor([&] { return peer->RepliesPut() == 2; }));
    outils.Bt_VideBufferGripper_Click();
    // Cleared after the drain, so the timeout checked next can only come from the read.
    ts.op.zone.clear();
    outils.Bt_lect_contenuDLL_Click();
    Voit(QStringLiteral(" lecture contenu Buffer DLL: Err TimeOut"));
}

// Each limit is held between 1 and 5, and text that is no number counts as 1. The two GET limits
// are also capped by the gripper's current maximum, while the PUT limit isn't.
TEST_F(OutilsGripperTest, TheLimitsKeepTheirRangeOnEveryChange)
{
    OptionsModel& o = st().Options();
    const QString sur = QStringLiteral("Txt_NbBMaxSurGripper"), parGet = QStringLiteral("Txt_NbBMaxParGetGripper"),
                  getMax = QStringLiteral("Txt_NbGETmaxGripper"), parPut = QStringLiteral("Txt_NbBMaxParPUTGripper");
    for (const QString& n : {sur, parGet, getMax, parPut})
        EXPECT_EQ(o.Text(n), QStringLiteral("5"));
    struct Cas {
        QString nom;
        const char* saisie;
        const char* texte;
    };
    // The order matters because each entry starts from the values left by those before it. Once
    // sur is 3, parGet typed as 4 and getMax typed as 9 both become 3, whereas parPut typed as 7
    // becomes 5.
    const Cas cas[] = {
        {sur, "", "1"},     {sur, "8", "5"},       {sur, "0", "1"},      {sur, "3", "3"},
        {parGet, "4", "3"}, {getMax, "9", "3"},    {parGet, "2", "2"},   {parGet, "-1", "1"},
        {parPut, "7", "5"}, {parPut, "abc", "1"},  {parPut, "4", "4"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom.toStdString() + " " + c.saisie);
        o.SetText(c.nom, QString::fromLatin1(c.saisie));
        EXPECT_EQ(o.Text(c.nom), QString::fromLatin1(c.texte));
    }
    // A lower maximum later leaves the other limits until they are edited; the box handling
    // reads what the boxes hold.
    o.SetText(parGet, QStringLiteral("3"));
    // The cap applies when a limit is edited, not when the maximum drops: parGet stays at 3 with
    // sur at 2, and LimiteGripper returns that 3 unchanged.
    o.SetText(sur, QStringLiteral("2"));
    EXPECT_EQ(o.Text(parGet), QStringLiteral("3"));
    EXPECT_EQ(o.LimiteGripper(parGet), 3);
    EXPECT_EQ(o.LimiteGripper(sur), 2);
}

// Every tool listed must refuse under each of the three occupations and name the one that blocks
// it. A tool added to the class belongs in outilsTestes if it must not start while the station is
// busy.
TEST_F(OutilsGripperTest, NoToolStartsWhileAGripperFunctionAMoveOrTheCycleRunsButTheLaunch)
{
    // Declared outside the lambdas because the guard holds the automatic cycle as running for as
    // long as it lives. It is emplaced by the third occupation and released by reset at the end of
    // the turn.
    std::optional<FonctionsEnCours::Garde> cycle;
    const std::pair<std::function<void()>, const char*> occupations[] = {
        {[this] { st().FonctionGripperEnCours = true; }, "Gripper"},
        {[this] { st().Params().ParamXZ.DeplacementEnCours = true; }, "déplacement"},
        {[&cycle, this] { cycle.emplace(st().Fonctions(), FonctionLongue::CycleAutomatique); }, "cycle automatique"},
    };
    const std::function<void()> outilsTestes[] = {
        [this] { outils.Bt_TestFunctionGripper_Click(6); }, [this] { outils.Bt_test_Click(); },
        [this] { outils.Bt_LireStatusGrevon_Click(); },      [this] { outils.Bt_lect_contenuDLL_Click(); },
        [this] { outils.Bt_VideBufferGripper_Click(); },     [this] { outils.BT_Charge1BoiteDansGripper_Click(); },
        [this] { outils.Bt_ChargeGripperComplet_Click(); },  [this] { outils.Bt_ChargeGripperCompletMB_Click(); },
        [this] { outils.Bt_Range1BoiteDuGripper_Click(); },  [this] { outils.Bt_RangeTousLeGripper_Click(); },
        [this] { outils.Bt_VideCompletGripperSurZoneEject_Click(); },
        [this] { outils.Bt_EffaceGripperSeulTable_Click(); }, [this] { outils.Bt_MAJ_FirmwareModuleGripper_Click(); },
    };
    int k = 0;
    for (const auto& [occupe, nom] : occupations) {
        SCOPED_TRACE(k++);
        occupe();
        for (const auto& outil : outilsTestes) {
            ts.op.zone.clear();
            outil();
            Voit(QStringLiteral(" fonction impossible à démarrer car une fonction ") + QString::fromUtf8(nom) +
                 QStringLiteral(" est en cours"));
        }
        // The launch exchanges nothing: it runs (and says why it starts nothing here).
        st().Params().PortGripper.clear();
        outils.Bt_Lance_Prog_Grevon_Click();
        Voit(QStringLiteral(" n'ouvre pas GREVON car le nom de programme ou le n° de port est inconnu"));
        // All three states are released whichever one was set, so that the next turn has a single
        // occupation and the name in the refusal is unambiguous.
        st().FonctionGripperEnCours = false;
        st().Params().ParamXZ.DeplacementEnCours = false;
        cycle.reset();
    }
    // Checked over the whole test: a refusal comes before any question to the operator and before
    // any exchange with the gripper.
    EXPECT_TRUE(peer->Requests().empty());
    EXPECT_TRUE(ts.op.prompts.isEmpty());
}

// Events are still handled while a tool waits for its reply, so a second button can be clicked in
// the middle of the first one's work. The second must be refused and the first must still finish
// normally.
TEST_F(OutilsGripperTest, AClickDuringAnotherToolsWaitIsRefused)
{
    // The test's NOP waits for its answer; a store-all clicked meanwhile must not start.
    GripperReply tardive = GripperReply::WithStatus(0);
    // Long enough for the wait to be entered, yet below the NOP's limit of 2000 ms, so the first
    // test still ends with rep=True.
    tardive.DelayMs = 500;
    peer->ScriptOnce(Op::IDLE, {tardive});
    // Must exist before the click, because the callback runs during the wait inside it. Fired()
    // then confirms that the second click really took place.
    PendantAttenteGripper pendant(*peer, Op::IDLE, [this] { outils.Bt_RangeTousLeGripper_Click(); });
    outils.Bt_TestFunctionGripper_Click(6);
    EXPECT_TRUE(pendant.Fired());
    Voit(QStringLiteral(" fonction impossible à démarrer car une fonction Gripper est en cours"));
    Voit(QStringLiteral(" début rangement gripper"), false);
    Voit(QStringLiteral("rep=True  status= 0"));
}

TEST_F(OutilsGripperTest, AnEmergencyStopIsAcknowledgedBeforeAToolMovesAnything)
{
    // Both flags are set because an acknowledged stop has to clear the two of them, as the last
    // part of the test checks.
    st().ArretUrgenceDemande = true;
    st().ArretDemande = true;
    Reponses({}, {MsgAnswer::No});
    outils.Bt_TestFunctionGripper_Click(5);
    EXPECT_TRUE(peer->Requests().empty());
    // Answering No leaves the stop pending, so the next tool that moves something has to ask
    // again.
    EXPECT_TRUE(st().ArretUrgenceDemande);
    ASSERT_EQ(ts.op.prompts.size(), 1);
    EXPECT_EQ(ts.op.prompts.front().defaultButton, 1); // No

    // The buffer read and the drain move nothing: they leave it to be acknowledged.
    outils.Bt_lect_contenuDLL_Click();
    outils.Bt_VideBufferGripper_Click();
    EXPECT_TRUE(st().ArretUrgenceDemande);
    EXPECT_EQ(ts.op.prompts.size(), 1);

    // No to a load's question starts nothing either.
    Reponses({}, {MsgAnswer::No});
    outils.BT_Charge1BoiteDansGripper_Click();
    EXPECT_EQ(ts.op.prompts.size(), 2); // the confirmation only, no index asked

    Reponses({}, {MsgAnswer::Yes});
    outils.Bt_TestFunctionGripper_Click(5);
    EXPECT_FALSE(st().ArretUrgenceDemande);
    EXPECT_FALSE(st().ArretDemande);
    // This is the full list since the test began, so it also proves that none of the earlier
    // clicks sent anything.
    EXPECT_EQ(peer->RequestedOpCodes(), std::vector<std::int32_t>{Op::REF});
}

TEST_F(OutilsGripperTest, EmptyingOntoAnExitClearsACancelLeftFromBefore)
{
    // A cancel pressed before the click would stop the emptying at its first look.
    st().ArretDemande = true;
    // The empty answer to the exit question ends the click before any request, yet the old cancel
    // is already cleared by then.
    Reponses({QString()});
    outils.Bt_VideCompletGripperSurZoneEject_Click();
    EXPECT_FALSE(st().ArretDemande);
    ASSERT_EQ(ts.op.prompts.size(), 1);
    EXPECT_EQ(ts.op.prompts[0].text, QStringLiteral("N° de la zone d'éjection"));
    EXPECT_EQ(ts.op.prompts[0].defaultText, QStringLiteral("01"));
    EXPECT_TRUE(peer->Requests().empty());
}

TEST_F(OutilsGripperTest, StoringAllOfAnEmptyGripperAndErasingWithoutMove)
{
    // Typed in lower case and expected as 'J' in the start line, so the answer is put in upper
    // case before use.
    Reponses({QStringLiteral("j")});
    outils.Bt_RangeTousLeGripper_Click();
    QStringList lignes = zone().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Keeps only the lines indented by two spaces. The checks below count from the end of the
    // list, so the other lines would shift them.
    lignes.removeIf([](const QString& l) { return !l.startsWith(QLatin1String("  ")); });
    ASSERT_GE(lignes.size(), 3);
    EXPECT_TRUE(lignes[lignes.size() - 3].endsWith(QStringLiteral(" début rangement gripper vers 'J' ..."))) << zone().toStdString();
    EXPECT_EQ(lignes[lignes.size() - 2], QStringLiteral("  Avt:R22-gripper vide"));
    EXPECT_TRUE(lignes.last().endsWith(QStringLiteral(" fin rangement gripper")));

    // Erase, No to the bin: this station's gripper rows only, nothing moves.
    magasin.Boite({{QStringLiteral("Zone"), QStringLiteral("G")}, {QStringLiteral("cip"), Magasin::kCip}});
    // A gripper row of station 2, which must survive: the erase is limited to the station's own
    // CodeChargeur as well as to zone G.
    magasin.Boite({{QStringLiteral("Zone"), QStringLiteral("G")}, {QStringLiteral("cip"), Magasin::kCip},
                   {QStringLiteral("CodeChargeur"), 2}});
    magasin.Boite({{QStringLiteral("Zone"), QStringLiteral("E")}, {QStringLiteral("cip"), Magasin::kCip}});
    // Yes confirms the erase and No declines the bin, so the rows go without any movement.
    Reponses({}, {MsgAnswer::Yes, MsgAnswer::No});
    outils.Bt_EffaceGripperSeulTable_Click();
    EXPECT_EQ(Lignes(QStringLiteral("SELECT CodeChargeur, Zone FROM ULX_ListeProduits ORDER BY CodeChargeur, Zone")),
              (QStringList{QStringLiteral("1|E"), QStringLiteral("2|G")}));
    EXPECT_TRUE(peer->Requests().empty());
    EXPECT_EQ(ts.op.unanswered, 0);
    // Anything but Yes to the first question erases nothing.
    magasin.Boite({{QStringLiteral("Zone"), QStringLiteral("G")}, {QStringLiteral("cip"), Magasin::kCip}});
    Reponses({}, {MsgAnswer::No});
    outils.Bt_EffaceGripperSeulTable_Click();
    // The two rows are station 2's, kept by the first erase, and the one just inserted for this
    // station.
    EXPECT_EQ(Lignes(QStringLiteral("SELECT count(*) FROM ULX_ListeProduits WHERE Zone = 'G'")), QStringList{"2"});
}

// A cancel doesn't cut the load in progress: its GET is completed and ends with Ok. The test then
// stops before the store that would follow, and a single GET is sent.
TEST_F(OutilsGripperTest, TheEnduranceTestEndsOnACancelFromAnEvent)
{
    Etageres(1);
    GripperReply tardive = GripperReply::Measured(0, 0, 0, 0);
    tardive.DelayMs = 300;
    // Takes the place of the immediate reply scripted by Etageres. The 300 ms delay gives the
    // cancel a wait to arrive in.
    peer->Script(Op::TEST_GET, {tardive});
    // The operator cancels while the first load's GET waits for its answer.
    PendantAttenteGripper pendant(*peer, Op::TEST_GET, [this] { st().ArretDemande = true; });
    outils.Bt_test_Click();
    EXPECT_TRUE(pendant.Fired());
    QStringList lignes = zone().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    lignes.removeIf([](const QString& l) { return !l.startsWith(QLatin1String("  ")); });
    ASSERT_GE(lignes.size(), 2);
    EXPECT_TRUE(lignes[lignes.size() - 2].endsWith(QStringLiteral(" Ok"))) << zone().toStdString();
    EXPECT_EQ(lignes.last(), QStringLiteral("  fin du test"));
    Voit(QStringLiteral(" début rangement gripper ..."), false);
    EXPECT_EQ(Requetes(Op::TEST_GET), 1);
}

TEST_F(OutilsGripperTest, TheMultiBoxFillTakesAShelfColumnWithinTheTypedLimits)
{
    struct Cas {
        const char* surGripper;
        std::int32_t paquets;
        int restent;
    };
    // Seven short boxes: one GET of five (the pack list's most), two left behind; a maximum
    // of three typed into its box: three aboard.
    const Cas cas[] = {{"5", 5, 2}, {"3", 3, 4}};
    bool premier = true;
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.surGripper);
        // Rows on the gripper from the previous case would count against its maximum, so both
        // zones are emptied before the shelf is filled again.
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        if (premier)
            Etageres(7);
        else
            Colonne(7);
        premier = false;
        st().Options().SetText(QStringLiteral("Txt_NbBMaxSurGripper"), QString::fromLatin1(c.surGripper));
        const std::size_t avant = peer->Requests().size();
        // Answer 2 selects the shelves as the source, without the restocking filter.
        Reponses({QStringLiteral("2")});
        outils.Bt_ChargeGripperCompletMB_Click();
        // One GET must take all the boxes. The two counts that follow add up to the seven
        // inserted, 5 + 2 then 3 + 4, so no row is lost or doubled.
        EXPECT_EQ(PaquetsGet(avant), std::vector<std::int32_t>{c.paquets});
        EXPECT_EQ(Lignes(QStringLiteral("SELECT count(*) FROM ULX_ListeProduits WHERE Zone = 'E'")),
                  QStringList{QString::number(c.restent)});
        EXPECT_EQ(Lignes(QStringLiteral("SELECT count(*) FROM ULX_ListeProduits WHERE Zone = 'G'")),
                  QStringList{QString::number(c.paquets)});
    }
}

TEST_F(OutilsGripperTest, TheEnduranceTestEndsOnAFailedLoad)
{
    magasin.Etagere();
    magasin.Plateau(QStringLiteral("F01"), 1000, 2000, 700, 80, 1);
    magasin.Produit(Magasin::kCip, 50, 30, 100);
    // A failed load ends it at once.
    outils.Bt_test_Click();
    Voit(QStringLiteral("Debut du test, pour arreter le test appuyer sur le bouton 'Annuler'"));
    Voit(QStringLiteral("fin du test"));
    // The missing store line shows that the loop ends right after the failed load and doesn't go
    // on to the storing half of its cycle.
    Voit(QStringLiteral(" début rangement gripper ..."), false);
}

// Three situations follow each other: updater missing, updater present, and no port. Only the last
// stops before the gripper program is asked to close.
TEST_F(OutilsGripperTest, TheFirmwareUpdateClosesTheGripperProgramAndStartsTheUpdaterBesideIt)
{
    QTemporaryDir dossier;
    st().Params().CheminProgGripper = dossier.filePath(QStringLiteral("Grevon_Gripper")) + QStringLiteral(" -AZ");
    st().Params().PortGripper = QStringLiteral("9");
    // No updater yet: the program is still asked to close, and an unanswered close goes on.
    peer->Script(Op::CLOSE, {});
    const std::int64_t avant = ts.clock.nowMs();
    outils.Bt_MAJ_FirmwareModuleGripper_Click();
    // Measured on the virtual clock: at least 8000 ms must have passed by the end of the click.
    EXPECT_GE(ts.clock.nowMs() - avant, 5000 + 3000);
    EXPECT_EQ(peer->RequestedOpCodes(), std::vector<std::int32_t>{Op::CLOSE});
    Voit(QStringLiteral(" demande la fermeture du programme GREVON..."));
    Voit(QStringLiteral("rep=False  status= -99"));
    ASSERT_EQ(ts.op.prompts.size(), 2);
    // The updater is looked for in the gripper program's folder, without the " -AZ" option. The
    // reminder to restart the program appears even when the updater is missing.
    EXPECT_EQ(ts.op.prompts[0].text, QStringLiteral("Il manque le programme ") + dossier.filePath(QStringLiteral("Grevon_Update")));
    EXPECT_EQ(ts.op.prompts[0].icon, MsgIcon::Critical);
    EXPECT_EQ(ts.op.prompts[1].text, QStringLiteral("Pensez à relancer le programme GREVON après la Mise à jour du Firmware"));

    // With the updater beside it: started with the port option, in its folder.
    ASSERT_TRUE(QFile::link(QStringLiteral(GREVON_UPDATE), dossier.filePath(QStringLiteral("Grevon_Update"))));
    ts.op.prompts.clear();
    ts.op.zone.clear();
    peer->Script(Op::CLOSE, {GripperReply::WithStatus(0)});
    outils.Bt_MAJ_FirmwareModuleGripper_Click();
    Voit(QStringLiteral("rep=True  status= 0"));
    Voit(QStringLiteral(" lance programme de MAJ firmware des modules du Gripper ") +
         dossier.filePath(QStringLiteral("Grevon_Update")) + QStringLiteral(" -COM9"));
    ASSERT_EQ(ts.op.prompts.size(), 1); // the reminder only
    // The started program leaves its arguments in this file. Finding it in the temporary folder
    // shows that the process was given that folder as its working directory.
    QFile arguments(dossier.filePath(QStringLiteral("arguments.txt")));
    // The updater is a separate process, so its file is waited for, with a much longer limit than
    // for the peer's replies.
    ASSERT_TRUE(peers::ScriptedGripper::WaitFor([&] { return arguments.exists(); }, 30000));
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(arguments.readAll()), QStringLiteral("-COM9\n"));

    // Without a port: the line and the box, nothing sent.
    st().Params().PortGripper.clear();
    ts.op.prompts.clear();
    const std::size_t envoyees = peer->Requests().size();
    outils.Bt_MAJ_FirmwareModuleGripper_Click();
    Voit(QStringLiteral(" le chemin, le programme de mise à jour Firmware Gripper ou le n° de COM est absent"));
    ASSERT_EQ(ts.op.prompts.size(), 1);
    EXPECT_EQ(ts.op.prompts[0].text, QStringLiteral("Vous n'avez pas defini de n° de COM pour le Gripper"));
    EXPECT_EQ(peer->Requests().size(), envoyees);
}

} // namespace

// Answers 1 and 3 take the loading zone T, 2 and 4 the shelves E, and 3 and 4 add the restocking
// filter. The whole answer is compared: "13" matches neither 1 nor 3 and falls back, like "X", to
// the shelves without a filter.
TEST(OutilsGripperSource, TheMultiBoxAnswerChoosesSourceAndFilter)
{
    struct Cas {
        const char* reponse;
        const char* source;
        bool reassort;
    };
    const Cas cas[] = {{"1", "T", false}, {"2", "E", false}, {"3", "T", true},
                       {"4", "E", true},  {"X", "E", false}, {"13", "E", false}};
    for (const Cas& c : cas) {
        QString source;
        // Starts as true so that the cases expecting false prove that the function writes the
        // value instead of leaving it alone.
        bool reassort = true;
        OutilsGripper::SourceChargementMB(QString::fromLatin1(c.reponse), source, reassort);
        EXPECT_EQ(source, QString::fromLatin1(c.source)) << c.reponse;
        EXPECT_EQ(reassort, c.reassort) << c.reponse;
    }
}

} // namespace outils_gripper_test
