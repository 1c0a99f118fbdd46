/*
 * Checks how carriage positions are memorised for rest places, bins and exits, and how the buttons
 * that go to them behave. Memorising takes the displayed X and Z, asks for the kind, then if
 * needed the exit number and the cabinet, and inserts or updates a row of ULX_DescGoulottes. The
 * reach buttons start from such rows, so the tests either store them directly or memorise them
 * first. Two stations share the table, and the cabinet letter that starts a code decides which
 * station a row belongs to.
 */
#include "tests/station/tools/BancOutils.h"

namespace positions_particulieres_test {

namespace {

// Station 1's cabinets A (face 1) and B (face 2), station 2's cabinet K.
void Meubles(BancOutils& b)
{
    b.magasin.Meuble("A", "E", 1, 300);
    b.magasin.Meuble("B", "E", 2, 300);
    // Uses the same database under station 2, so its rows lie beside station 1's and a search that
    // ignored the station would find them.
    Magasin(b.s.BaseDAO, 2).Meuble("K", "E", 1, 300);
}

QStringList Positions(BancOutils& b)
{
    // Sorting by code makes the result independent of insertion order; an unset user shows as
    // nothing after the last bar.
    return b.Lignes("SELECT CodeGoulotte, PosX, PosZ, Largeur, Hauteur, usermodif FROM ULX_DescGoulottes ORDER BY 1");
}

} // namespace

// The position shown must be a position inside the travel, limits included.
TEST(PositionsParticulieres, ShownPositionChecked)
{
    struct Cas {
        // A null refusal means the position is accepted and the dialogue goes on to its first
        // question.
        const char *x, *z, *refus;
    };
    // A single zero is not a missing position: 2000/0 is accepted, and 0/350 is refused for the
    // travel, not for absence. The values 2000 and 2001 lie on either side of the upper X limit.
    const Cas cas[] = {
        {"0", "0", "pas de position X ou Z, impossible de mémoriser cette position"},
        {"-", "-", "pas de position X ou Z, impossible de mémoriser cette position"},
        {"2001", "300", "la position affichée est hors Zone de déplacement possible"},
        {"0", "350", "la position affichée est hors Zone de déplacement possible"}, // X min is 50
        {"50", "2000", nullptr},
        {"2000", "0", nullptr},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::string(c.x) + "/" + c.z);
        BancOutils b;
        b.s.Position().SetPositionX(c.x);
        b.s.Position().SetPositionZ(c.z);
        b.outils.Bt_MemoPosition_Click();
        // No answer is queued, so an accepted position stops at the question about the kind, and a
        // refused one at its message box.
        ASSERT_EQ(b.t.op.prompts.size(), 1);
        if (c.refus) {
            EXPECT_EQ(b.t.op.prompts.front().text, c.refus);
            EXPECT_EQ(b.t.op.prompts.front().icon, MsgIcon::Critical);
        } else {
            EXPECT_EQ(b.t.op.prompts.front().kind, ScriptedOperator::Prompt::Input);
        }
    }
}

// The kind's answer, the exit's number, and what is created or updated.
TEST(PositionsParticulieres, CreateAndUpdate)
{
    struct Cas {
        const char* nom;
        QStringList reponses;
        QStringList avant; // code, x, z, largeur, hauteur of rows present
        // The whole table expected afterwards, in the same form plus the user who made the change.
        QStringList apres;
        const char* message;
    };
    // Exit numbers become two upper-case characters: 1 gives 01, a gives 0A, 123 keeps its last
    // two, 23. The underscore is a one-character wildcard in SQL LIKE; taken as a pattern, _1
    // would match the stored 01 and overwrite it. When the station has one row of the kind, it is
    // updated without asking for a cabinet; two rows are refused. An updated bin keeps its width
    // of 800 and gets height 145, while a new one is 1000 by 145.
    const Cas cas[] = {
        {"r is R, new rest", {"r", "a"}, {}, {"A-REPO-01|1200|300|0|0|tech"},
         "Création de l'élément A-REPO-01 effectué    =>  1200 / 300"},
        {"PR ends", {"PR"}, {}, {}, nullptr},
        {"empty ends", {""}, {}, {}, nullptr},
        {"new bin", {"P", "B"}, {}, {"B-POUB-01|1200|300|1000|145|tech"}, "Création de l'élément B-POUB-01"},
        {"new exit 1", {"E", "1", "A"}, {}, {"A-EJEC-01|1200|300|300|200|tech"}, nullptr},
        {"new exit a", {"E", "a", "A"}, {}, {"A-EJEC-0A|1200|300|300|200|tech"}, nullptr},
        {"new exit 123", {"E", "123", "A"}, {}, {"A-EJEC-23|1200|300|300|200|tech"}, nullptr},
        {"exit number cancelled", {"E", ""}, {}, {}, nullptr},
        {"a wildcard in the exit number matches itself only", {"E", "_1", "A"}, {"A-EJEC-01|10|20|300|200"},
         {"A-EJEC-01|10|20|300|200|", "A-EJEC-_1|1200|300|300|200|tech"}, "Création de l'élément A-EJEC-_1"},
        {"two letters for the cabinet", {"P", "AB"}, {}, {}, nullptr},
        {"bin updated", {"P"}, {"A-POUB-01|800|900|800|50"}, {"A-POUB-01|1200|300|800|145|tech"},
         "Modification de l'élément A-POUB-01 effectué  800 / 900  =>  1200 / 300"},
        {"rest updated", {"R"}, {"B-REPO-01|10|20|500|500"}, {"B-REPO-01|1200|300|0|0|tech"}, nullptr},
        {"two bins", {"P"}, {"A-POUB-01|800|900|800|50", "B-POUB-01|10|20|30|40"},
         {"A-POUB-01|800|900|800|50|", "B-POUB-01|10|20|30|40|"},
         "Impossible de modifier cette élément car il y a 2 dans la base de données\r\r (il faut d'abord supprimer "
         "l'élément en trop)"},
        {"another station's row is not this one's", {"P", "A"}, {"K-POUB-01|10|20|30|40"},
         {"A-POUB-01|1200|300|1000|145|tech", "K-POUB-01|10|20|30|40|"}, nullptr},
        {"a letter of no cabinet", {"R", "Q"}, {}, {"Q-REPO-01|1200|300|0|0|tech"}, nullptr},
        {"another station's cabinet refused", {"R", "k"}, {}, {}, "Le meuble K appartient au chargeur 2"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        BancOutils b;
        Meubles(b);
        // This name goes into usermodif, which tells rows written by the click from those stored
        // beforehand, whose user is empty.
        b.s.UtilisateurSav = "tech";
        for (const QString& ligne : c.avant) {
            const QStringList f = ligne.split('|');
            b.magasin.Goulotte(f[0], f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt());
        }
        b.s.Position().SetPositionX("1200");
        b.s.Position().SetPositionZ("300");
        for (const QString& r : c.reponses)
            b.t.op.inputAnswers.enqueue(r);
        b.outils.Bt_MemoPosition_Click();
        QStringList attendu = c.apres;
        // Comparing the full table also proves that rows the click should leave alone are
        // unchanged.
        EXPECT_EQ(Positions(b), attendu);
        const auto& prompts = b.t.op.prompts;
        // Without an expected text, a creation from an empty table must still be announced, and a
        // dialogue that writes nothing must end on a question rather than a message. The remaining
        // updates are judged by their rows alone.
        if (c.message) {
            EXPECT_TRUE(Contient(prompts.last().text, c.message));
        } else if (!c.apres.isEmpty() && c.avant.isEmpty()) {
            EXPECT_TRUE(prompts.last().text.startsWith("Création de l'élément "));
        } else if (c.apres.isEmpty()) {
            EXPECT_EQ(prompts.last().kind, ScriptedOperator::Prompt::Input);
        }
    }
}

// A letter of no cabinet is written, but this station's searches do not see it: the next
// memorise of the kind creates again.
TEST(PositionsParticulieres, ALetterOfNoCabinetIsUnseenByThisStation)
{
    BancOutils b;
    Meubles(b);
    b.s.Position().SetPositionX("1200");
    b.s.Position().SetPositionZ("300");
    // Two answers for each click. If the second click found Q-REPO-01, it would update that row
    // without asking for a cabinet, and A-REPO-01 would not exist.
    for (const char* r : {"R", "Q", "R", "A"})
        b.t.op.inputAnswers.enqueue(r);
    b.outils.Bt_MemoPosition_Click();
    b.outils.Bt_MemoPosition_Click();
    EXPECT_EQ(b.Lignes("SELECT CodeGoulotte FROM ULX_DescGoulottes ORDER BY 1"), (QStringList{"A-REPO-01", "Q-REPO-01"}));
}

// The exits of this station are listed with the first as the default; an unknown exit takes
// the lowest; the belt shift's reply (empty: a blank) ends the line.
TEST(PositionsParticulieres, EjectTest)
{
    struct Cas {
        const char* nom;
        bool sorties;
        const char* reponse;
        // Null when the question is cancelled: no move is expected, and the line is not checked.
        const char* ligneFin; // after the time stamp
    };
    const Cas cas[] = {
        {"exit 02", true, "2", " "},
        {"unknown exit", true, "7", " "},
        {"no exit", false, "01", " Err:R04-Position éjection non déclarée (S=01)"},
        {"cancelled", true, "", nullptr},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        BancOutils b;
        Meubles(b);
        b.s.Params().TabGripper[1].DeltaWmax = 100;
        b.s.Params().TabGripper[2].DeltaWmax = 100;
        if (c.sorties) {
            // Exit 02 is stored before 01, so the expected list order and the default cannot come
            // from insertion order. K-EJEC-03 belongs to station 2 and must not appear.
            b.magasin.Goulotte("B-EJEC-02", 900, 400, 300, 100);
            b.magasin.Goulotte("A-EJEC-01", 700, 500, 200, 120);
            Magasin(b.s.BaseDAO, 2).Goulotte("K-EJEC-03", 10, 10, 10, 10);
        }
        b.t.op.inputAnswers.enqueue(c.reponse);
        b.outils.Bt_Pos_EjectionUlmix_Click();
        ASSERT_EQ(b.t.op.prompts.size(), 1);
        const auto& p = b.t.op.prompts.front();
        if (c.sorties) {
            EXPECT_EQ(p.defaultText, "01");
            // The face comes from the exit's cabinet: A is on face 1 and B on face 2, as set by
            // Meubles.
            EXPECT_EQ(p.text, "n° de la zone d'éjection Ulmix à tester ?\r\n\r\n"
                              "01  -  700/500 200x120 face=1\r\n02  -  900/400 300x100 face=2\r\n");
        } else {
            EXPECT_EQ(p.defaultText, "01");
        }
        if (!c.ligneFin) {
            EXPECT_TRUE(b.deplacements().isEmpty());
            continue;
        }
        const QString derniere = b.lignes().last();
        // The length allows two leading characters, a ten-character time stamp and the expected
        // ending; a blank ending alone would also match a longer line.
        EXPECT_TRUE(derniere.endsWith(QString::fromUtf8(c.ligneFin)) && derniere.size() == 2 + 10 + QString::fromUtf8(c.ligneFin).size())
            << derniere.toStdString();
        if (c.sorties) {
            // Exit 7 does not exist, so the carriage goes to exit 01 at X 700.
            EXPECT_EQ(b.X(), std::string(c.nom) == "exit 02" ? 900 : 700);
        }
    }
}

// The three reach buttons refuse with their own line while a move runs; memorise does not.
TEST(PositionsParticulieres, ReachButtonsRefuseDuringAMove)
{
    BancOutils b;
    Meubles(b);
    b.magasin.Goulotte("A-REPO-01", 700, 500, 0, 0);
    // The flag alone stands for a running move; no command has been sent to the carriage.
    b.s.Params().ParamXZ.DeplacementEnCours = true;
    b.outils.Bt_Pos_Repos_Click();
    b.outils.Bt_Pos_EjectionUlmix_Click();
    b.outils.Bt_Pos_Poubelle_Click();
    const QStringList l = b.lignes();
    EXPECT_TRUE(l.at(l.size() - 3).endsWith(" refuse cette demande de position de repos car deplacement deja en cours"));
    EXPECT_TRUE(l.at(l.size() - 2).endsWith(" refuse cette demande de position EJECT car deplacement deja en cours"));
    EXPECT_TRUE(l.at(l.size() - 1).endsWith(" refuse cette demande de position POUBELLE car deplacement deja en cours"));
    EXPECT_TRUE(b.deplacements().isEmpty());
    // The refusal comes before any question, so the eject button does not ask for an exit number.
    EXPECT_TRUE(b.t.op.prompts.isEmpty());

    b.s.Position().SetPositionX("1200");
    b.s.Position().SetPositionZ("300");
    // One answer is enough, because the station already has a rest position and it is updated in
    // place.
    b.t.op.inputAnswers.enqueue("R");
    b.outils.Bt_MemoPosition_Click();
    EXPECT_EQ(b.Lignes("SELECT PosX FROM ULX_DescGoulottes WHERE CodeGoulotte = 'A-REPO-01'"), QStringList{"1200"});

    b.s.Params().ParamXZ.DeplacementEnCours = false;
    b.outils.Bt_Pos_Repos_Click();
    // The carriage reaches the X just memorised, 1200, and not the 700 stored at the start.
    EXPECT_EQ(b.X(), 1200);
    EXPECT_TRUE(b.lignes().last().endsWith(" Ok"));
}

} // namespace positions_particulieres_test
