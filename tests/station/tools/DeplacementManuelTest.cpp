#include "tests/station/tools/BancOutils.h"

#include "gripper/records/OperationRecords.h"

#include <functional>

namespace deplacement_manuel_test {

using Genre = BancOutils::Genre;

namespace {

// The store the targets are read from: cabinet A on face 1 with its tray A01 from X 1000 to
// 2000 rising from Z 700 to 900, cabinet B on face 2 with chute B0102 and tray B01 from X 1800
// down to 800 at Z 600, cabinet C on face 1 without trays, box 12 on face 2.
void MagasinCibles(BancOutils& b)
{
    b.magasin.Meuble("A", "E", 1, 300);
    b.magasin.Meuble("B", "E", 2, 300);
    b.magasin.Meuble("C", "E", 1, 300);
    b.magasin.Goulotte("B0102", 600, 450, 60, 100);
    b.magasin.Plateau("B01", 1800, 800, 600, 80, 2);
    InsereLigne(b.s.BaseDAO, "ULX_DescPlateaux",
                {{"CodePlateau", "A01"}, {"posXgauche", 1000}, {"posXdroit", 2000}, {"posZgauche", 700}, {"posZdroit", 900}});
    InsereLigne(b.s.BaseDAO, "ULX_DescPlateaux",
                {{"CodePlateau", "A02"}, {"posXgauche", 1000}, {"posXdroit", 1000}, {"posZgauche", 700}, {"posZdroit", 900}});
    InsereLigne(b.s.BaseDAO, "ULX_ListeProduits",
                {{"index", 12}, {"CodeChargeur", 1}, {"Zone", "E"}, {"PosX", 1500}, {"PosZ", 1200}, {"Largeur", 40}, {"Face", 2}});
    ParamLaser& l3 = b.s.Params().TabLasers[3];
    l3.OffsetX = 30;
    l3.OffsetZ = 20;
    ParamLaser& l4 = b.s.Params().TabLasers[4];
    l4.OffsetX = -40;
    l4.OffsetZ = 60;
    l4.InvOffsetX = 5;
    l4.InvOffsetZ = 7;
    b.s.Params().TabGripper[2].OffsetZget = 25;
}

} // namespace

// Every way of giving a target, and the offsets: where the carriage goes (an axis not moved
// stays at 100 mm), the request line, the face shown and whether the unknown-code box came.
TEST(DeplacementManuel, TargetsAndOffsets)
{
    struct Cas {
        const char* nom;
        const char *x, *z, *code;
        int option;
        const char* face;
        qint32 attenduX, attenduZ;
        const char* requete; // the end of the request line
        const char* faceMontree;
        bool inconnu;
    };
    const Cas cas[] = {
        {"min", "min", "0", "", 0, "Face 1", 50, 100, "(face= 1) vers 50/0", "Face 1", false},
        {"X 0, Z 1400", "0", "1400", "", 0, "Face 1", 100, 1400, "(face= 1) vers 0/1400", "Face 1", false},
        {"rounded, text as 0", "1000.5", "abc", "", 0, "Face 1", 1000, 100, "(face= 1) vers 1000/0", "Face 1", false},
        {"chute on face 2, offset GET", "0", "0", "b0102 ", 6, "Face 1", 600, 475, "(avec offsetGET de Z=25) vers 600/475",
         "Face 2", false},
        {"box index", "0", "0", "12", 0, "Face 1", 1500, 1200, "(face= 2) vers 1500/1200", "Face 2", false},
        {"shelf, relative", "0", "0", "A01-250", 0, "Face 2", 1250, 750, "(face= 1) vers 1250/750", "Face 1", false},
        {"shelf, absolute", "0", "0", "A01-1500", 0, "Face 2", 1500, 800, "(face= 1) vers 1500/800", "Face 1", false},
        {"shelf on face 2, mirrored", "0", "0", "B01-250", 0, "Face 1", 1550, 600, "(face= 2) vers 1550/600", "Face 2",
         false},
        {"tray missing: X alone", "0", "0", "C05-300", 0, "Face 1", 300, 100, "(face= 1) vers 300/0", "Face 1", true},
        {"no number after the dash", "0", "0", "A01-", 0, "Face 1", 100, 100, nullptr, "Face 1", true},
        {"tray of no length", "0", "0", "A02-300", 0, "Face 1", 100, 100, nullptr, "Face 1", true},
        {"laser H on face 2", "1000", "800", "", 2, "Face 2", 970, 780, "(laser Horizontal n°3) vers 970/780", "Face 2",
         false},
        {"laser 25 on face 2", "1000", "800", "", 3, "Face 2", 1040, 740, "(laser 25° n°4) vers 1040/740", "Face 2", false},
        {"inventory 25 on face 2", "1000", "800", "", 5, "Face 2", 1045, 747, "(inventaire laser 25° n°4) vers 1045/747",
         "Face 2", false},
        {"offset only on a moved axis", "1000", "0", "", 6, "Face 2", 1000, 100, "(avec offsetGET de Z=25) vers 1000/0",
         "Face 2", false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        BancOutils b;
        MagasinCibles(b);
        b.panneau.Txt_PosX_manuel = QString::fromUtf8(c.x);
        b.panneau.Txt_PosZ_manuel = QString::fromUtf8(c.z);
        b.panneau.Txt_CodeGoul_manuel = QString::fromUtf8(c.code);
        b.panneau.Opt_depl_manuel = c.option;
        b.panneau.Cmb_ChoixFace = QString::fromUtf8(c.face);
        b.outils.Bt_Depl_XZ_Manuel_Click();
        EXPECT_EQ(b.X(), c.attenduX);
        EXPECT_EQ(b.Z(), c.attenduZ);
        if (c.requete) {
            EXPECT_TRUE(Contient(b.zone(), QStringLiteral(" demande déplacement ") + QString::fromUtf8(c.requete)));
            EXPECT_TRUE(Contient(b.zone(), QStringLiteral(" Positionnement X et/ou Z terminé")));
        } else {
            EXPECT_TRUE(b.deplacements().isEmpty());
        }
        EXPECT_EQ(b.panneau.Cmb_ChoixFace, QString::fromUtf8(c.faceMontree));
        const bool boite = !b.t.op.prompts.isEmpty() && b.t.op.prompts.front().text == "Code goulotte ou index inconnu";
        EXPECT_EQ(boite, c.inconnu);
    }
}

// The limits are written into the box on the click; a relative entry becomes the position
// plus the value, held within the limits.
TEST(DeplacementManuel, LimitsAndRelativeEntries)
{
    BancOutils b;
    ParamDeplXZ& p = b.s.Params().ParamXZ;
    p.XpositionMin = 950;
    p.XpositionMAX = 2000;
    p.ZpositionMin = 30;
    b.panneau.Txt_PosX_manuel = "Max";
    b.panneau.Txt_PosZ_manuel = "MIN";
    b.outils.Bt_Depl_XZ_Manuel_Click();
    EXPECT_EQ(b.panneau.Txt_PosX_manuel, "2000");
    EXPECT_EQ(b.panneau.Txt_PosZ_manuel, "30");

    struct Cas {
        const char *saisie, *attendu;
    };
    for (const Cas& c : {Cas{"+100", "1300"}, Cas{"+900", "2000"}, Cas{"-400", "950"}, Cas{"1500", "1500"},
                         Cas{"+abc", "+abc"}, Cas{"3000", "3000"}}) {
        SCOPED_TRACE(c.saisie);
        b.Place(1200, 500);
        b.panneau.Txt_PosX_manuel = c.saisie;
        b.outils.Txt_PosX_manuel_LostFocus();
        EXPECT_EQ(b.panneau.Txt_PosX_manuel, c.attendu);
    }
    b.panneau.Txt_PosZ_manuel = "-20";
    b.outils.Txt_PosZ_manuel_LostFocus();
    EXPECT_EQ(b.panneau.Txt_PosZ_manuel, "480");
}

// Entering coordinates selects "brut", hides the face list and empties the code; entering a
// code zeroes the coordinates.
TEST(DeplacementManuel, FocusHandlersAndFaceList)
{
    BancOutils b;
    b.outils.Opt_depl_manuel_Click(6);
    EXPECT_TRUE(b.panneau.Cmb_ChoixFaceVisible);
    b.panneau.Txt_CodeGoul_manuel = "B0102";
    b.outils.Txt_PosZ_manuel_GotFocus();
    EXPECT_EQ(b.panneau.Opt_depl_manuel, 0);
    EXPECT_FALSE(b.panneau.Cmb_ChoixFaceVisible);
    EXPECT_TRUE(b.panneau.Txt_CodeGoul_manuel.isEmpty());
    b.panneau.Txt_PosX_manuel = "1200";
    b.outils.Txt_CodeGoul_manuel_GotFocus();
    EXPECT_EQ(b.panneau.Txt_PosX_manuel, "0");
    EXPECT_EQ(b.panneau.Txt_PosZ_manuel, "0");
}

// The fingers open to the chute's width only after a move that answered "Ok", with the status
// of the gripper's answer on a "D" line; a failed move shows its text and opens nothing.
TEST(DeplacementManuel, FingersAfterTheMoveOnly)
{
    for (const bool echec : {false, true}) {
        SCOPED_TRACE(echec);
        BancOutils b;
        MagasinCibles(b);
        peers::ScriptedGripper& g = b.Gripper();
        g.Script(gripper::GripperOp::MOVE_UNTIL, {peers::GripperReply::WithStatus(0)});
        if (echec)
            b.sim.repondErr2(10);
        b.panneau.Txt_CodeGoul_manuel = "B0102";
        b.panneau.Opt_depl_manuel = 7;
        b.outils.Bt_Depl_XZ_Manuel_Click();
        const auto requetes = g.Requests();
        if (echec) {
            EXPECT_TRUE(requetes.empty());
            EXPECT_TRUE(Contient(b.zone(), "reponse = Err:"));
            continue;
        }
        ASSERT_EQ(requetes.size(), 1u);
        EXPECT_EQ(requetes[0].Record.OpCode, gripper::GripperOp::MOVE_UNTIL);
        EXPECT_FLOAT_EQ(requetes[0].Record.FingerPos, 5.0f);
        EXPECT_FLOAT_EQ(requetes[0].Record.FingerWidth, 60.0f);
        EXPECT_TRUE(Contient(b.zone(), "D Positionne les fingers face à B0102 (Largeur=60 mm)"));
        EXPECT_TRUE(Contient(b.zone(), " réponse du gripper= 0"));
    }
}

// A cancel during the move ends it with "reponse = " and the cancel's text, on an empty tag.
TEST(DeplacementManuel, CancelledMove)
{
    BancOutils b;
    b.panneau.Txt_PosX_manuel = "1800";
    b.quand([&b] { return b.s.Params().ParamXZ.DeplacementEnCours; }, [&b] { b.s.ArretDemande = true; });
    b.outils.Bt_Depl_XZ_Manuel_Click();
    EXPECT_TRUE(Contient(b.zone(), "  reponse = " + ResultatsXZ::D02Annul));
    EXPECT_NE(b.X(), 1800);
}

// An emergency stop left set is acknowledged before anything moves: No (the default) moves
// nothing and keeps it; Yes clears it and moves.
TEST(DeplacementManuel, EmergencyLeftSetAsksTheOperator)
{
    for (const MsgAnswer reponse : {MsgAnswer::No, MsgAnswer::Yes}) {
        BancOutils b;
        b.s.ArretUrgenceDemande = true;
        b.t.op.boxAnswers.enqueue(reponse);
        b.panneau.Txt_PosX_manuel = "1800";
        b.outils.Bt_Depl_XZ_Manuel_Click();
        ASSERT_EQ(b.t.op.prompts.size(), 1);
        EXPECT_EQ(b.t.op.prompts.front().defaultButton, 1);
        const bool oui = reponse == MsgAnswer::Yes;
        EXPECT_EQ(b.s.ArretUrgenceDemande, !oui);
        EXPECT_EQ(b.X(), oui ? 1800 : 100);
        EXPECT_EQ(b.deplacements().isEmpty(), !oui);
    }
}

// Nothing starts while a move, a gripper function or the cycle runs: one line, nothing sent.
TEST(DeplacementManuel, RefusedWhileSomethingElseRuns)
{
    struct Cas {
        std::optional<FonctionLongue> occupe;
        const char* ligne;
    };
    const Cas cas[] = {
        {std::nullopt, "un déplacement est déjà en cours"},
        {FonctionLongue::Gripper, "une fonction Gripper est en cours"},
        {FonctionLongue::CycleAutomatique, "le cycle automatique est en cours"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.ligne);
        BancOutils b;
        if (!c.occupe)
            b.s.Params().ParamXZ.DeplacementEnCours = true;
        std::optional<FonctionsEnCours::Garde> occupe;
        if (c.occupe)
            occupe.emplace(b.s.Fonctions(), *c.occupe);
        const qsizetype avant = b.sim.commandesRecues().size();
        b.panneau.Txt_PosX_manuel = "1800";
        b.outils.Bt_Depl_XZ_Manuel_Click();
        b.outils.Bt_Zero_Mecanique_Click(2);
        b.outils.Bt_DeplAleatoire_Click(0);
        EXPECT_EQ(b.sim.commandesRecues().size(), avant);
        EXPECT_EQ(b.lignes().filter(QString::fromUtf8(c.ligne)).size(), 3) << b.zone().toStdString();
    }
}

// The move button takes the focus from a relative entry, whose conversion reads the position:
// a click let through meanwhile moves to the converted target, never to the typed offset.
TEST(DeplacementManuel, ClickDuringTheRelativeConversion)
{
    BancOutils b;
    b.Place(1200, 500);
    b.panneau.Txt_PosX_manuel = "+100";
    b.quand([] { return true; }, [&b] { b.outils.Bt_Depl_XZ_Manuel_Click(); });
    b.outils.Txt_PosX_manuel_LostFocus();
    EXPECT_EQ(b.panneau.Txt_PosX_manuel, "1300");
    EXPECT_EQ(b.X(), 1300);
    EXPECT_EQ(b.deplacements().size(), 1);
}

} // namespace deplacement_manuel_test
