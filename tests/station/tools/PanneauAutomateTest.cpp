/*
 * Clicks the panel's numbered functions against a simulated controller, then compares the
 * displayed lines, the commands received and the simulated registers with what is expected. The
 * index picks the function: 0 reads a PLC register, 1 dumps the block, 2 writes a register, 3
 * shows the version, 4 lists inputs and outputs, 5 reads and 6 writes a drive register. Registers,
 * faults and the operator's answers must be set before the click, because the questions are asked
 * and answered inside it. The table-driven tests build a new bench for each case, so no register,
 * answer or displayed line passes from one case to the next.
 */
#include "tests/station/tools/BancOutils.h"

#include "station/tools/PanneauAutomate.h"
#include "tests/support/DisquePlein.h"

#include <QDir>
#include <QFile>

namespace panneau_automate_test {

using Cde = peers::XzControllerSimulator::Commande;

namespace {

// The panel is built on the station and robot inherited from the bench, which the language
// constructs before this member.
struct BancAutomate : BancOutils {
    PanneauAutomate panneauAutomate{s, robot};
    // Keeps the received commands whose first letter is S and third is W; the dot lets the second
    // character be anything.
    QStringList ecritures() const { return sim.commandesRecues().filter(QRegularExpression(QStringLiteral("^S.W"))); }
    // Answers are taken in the order of the questions, so the list follows the dialogue: for a PLC
    // write, the register and then the value.
    void clic(int index, QStringList reponses)
    {
        for (const QString& r : reponses)
            t.op.inputAnswers.enqueue(r);
        panneauAutomate.Bt_Fonction_OMRON_Click(index);
    }
};

} // namespace

// A register's value line: hexadecimal, five decimal digits, bits by fours.
TEST(PanneauAutomate, ValueLines)
{
    struct Cas {
        quint16 valeur;
        const char* ligne;
    };
    // The values cover all bits set, none set, and a mix that needs leading zeros: 0x04D2 is 1024
    // + 128 + 64 + 16 + 2 = 1234, shown as 01234d and 0000-0100-1101-0010b.
    for (const Cas& c : {Cas{0xFFFF, "     = 0xFFFF   65535d   1111-1111-1111-1111b"},
                         Cas{0x0000, "     = 0x0000   00000d   0000-0000-0000-0000b"},
                         Cas{0x04D2, "     = 0x04D2   01234d   0000-0100-1101-0010b"}}) {
        BancAutomate b;
        b.sim.fixeRegistre(5014, c.valeur);
        b.clic(0, {"5014"});
        EXPECT_EQ(b.t.op.prompts.front().defaultText, "5014");
        const QStringList l = b.lignes();
        // The read gives two lines, the register with its four hexadecimal digits and then the
        // value line, so the first of them is next to last.
        EXPECT_TRUE(l.at(l.size() - 2).endsWith(" lecture registre OMRON (5014) = " +
                                                QStringLiteral("%1").arg(c.valeur, 4, 16, QLatin1Char('0')).toUpper()));
        EXPECT_EQ(l.last(), "  " + QString::fromLatin1(c.ligne));
    }
    // The dump's formatter can be called without a panel; it takes the value as hexadecimal text
    // and pads the register number to five digits.
    EXPECT_EQ(PanneauAutomate::LigneDump(5034, "04D2"), "Reg. 05034 = 0x04D2 - 01234d   0000-0100-1101-0010b");
}

// The dump: every register of the block, into a file only on Yes; a read error ends it after
// its line.
TEST(PanneauAutomate, Dump)
{
    struct Cas {
        MsgAnswer reponse;
        int erreurA; // register whose read fails, 0: none
        int lignesRegistres;
    };
    // The block starts at 5034, so a read that fails at 5050 leaves 5034 to 5049, which is 5050 -
    // 5034 = 16 lines.
    for (const Cas& c : {Cas{MsgAnswer::Yes, 0, 67}, Cas{MsgAnswer::No, 0, 67}, Cas{MsgAnswer::Yes, 5050, 16}}) {
        SCOPED_TRACE(c.erreurA);
        BancAutomate b;
        b.s.VersionsStation.Utilisateur = "Pharmacie du Port";
        b.sim.fixeRegistre(5034, 0x04D2);
        // The silence is tied to one register; the reads before it must still be answered for the
        // 16 lines to appear.
        if (c.erreurA)
            b.sim.fixeDefaut(Cde::LectureRegistre, peers::Reponse{"", peers::Reponse::Muette}, c.erreurA);
        b.t.op.boxAnswers.enqueue(c.reponse);
        b.panneauAutomate.Bt_Fonction_OMRON_Click(1);
        EXPECT_EQ(b.t.op.prompts.front().text, "Voulez-vous mémoriser ces valeurs dans un fichier texte ?");
        const QStringList l = b.lignes();
        const QStringList registres = l.filter(QRegularExpression("^  Reg\\. 0\\d{4} = 0x[0-9A-F]{4} - \\d{5}d   "));
        EXPECT_EQ(registres.size(), c.lignesRegistres);
        EXPECT_EQ(registres.front(), "  Reg. 05034 = 0x04D2 - 01234d   0000-0100-1101-0010b");
        EXPECT_EQ(l.last(), "  fin lecture des registres OMRON");
        // The closing line is shown even after a failed read, which puts the error line just
        // before it.
        if (c.erreurA) {
            EXPECT_TRUE(l.at(l.size() - 2).startsWith("  !!! ERREUR DE LECTURE DES REGISTRES !!!  Err:D21-"));
            EXPECT_TRUE(registres.last().startsWith("  Reg. 05049"));
        }
        // The No case runs after a Yes case, so its check for no file also needs a bench whose
        // Temp directory holds no earlier dump.
        const QStringList fichiers = QDir(b.s.RepertoireBase + "Temp").entryList({"Ulmix_TraceRegOmron *.txt"});
        if (c.reponse == MsgAnswer::No) {
            EXPECT_TRUE(fichiers.isEmpty());
            continue;
        }
        // Stops the test here if the file is absent, since front() on an empty list is undefined.
        ASSERT_EQ(fichiers.size(), 1);
        EXPECT_TRUE(fichiers.front().contains(QRegularExpression("^Ulmix_TraceRegOmron \\d\\d-\\d\\d-\\d{4} \\d{4}\\.txt$")));
        EXPECT_TRUE(Contient(b.zone(), "fichier de sauvegarde = " + b.s.RepertoireBase + "Temp/" + fichiers.front()));
        QFile f(b.s.RepertoireBase + "Temp/" + fichiers.front());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList contenu = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        EXPECT_TRUE(contenu.front().contains(QRegularExpression(
            "^Trace des paramètres Armoire OMRON du \\d\\d-\\d\\d-\\d{4}-\\d\\d:\\d\\d:\\d\\d  \\(Pharmacie du Port\\)$")));
        // One title line, the registers, and the error line if a read failed: 1 + 67 = 68 lines
        // for a full dump, 1 + 16 + 1 = 18 for the one cut short.
        EXPECT_EQ(contenu.size(), 1 + c.lignesRegistres + (c.erreurA ? 1 : 0));
        // The file's lines lack the two leading blanks that the displayed lines have.
        EXPECT_EQ(contenu.at(1), "Reg. 05034 = 0x04D2 - 01234d   0000-0100-1101-0010b");
    }
}

// On a full disk the dump's file is not written, not even in part, and the operator is told;
// the registers are all shown all the same.
TEST(PanneauAutomate, DumpOnAFullDisk)
{
    BancAutomate b;
    DisquePlein disque(b.s.RepertoireBase + "Temp", 1024 * 1024);
    if (!disque.Monte())
        GTEST_SKIP() << "no right to mount a small file system here";
    // Without a disk that is really full, the dump would succeed and the checks below would mean
    // nothing.
    ASSERT_TRUE(disque.Remplit());
    b.t.op.boxAnswers.enqueue(MsgAnswer::Yes);
    b.panneauAutomate.Bt_Fonction_OMRON_Click(1);
    const QStringList l = b.lignes();
    EXPECT_EQ(l.filter(QRegularExpression("^  Reg\\. 0\\d{4} = 0x")).size(), 67);
    ASSERT_GE(l.size(), 2);
    EXPECT_TRUE(l.at(l.size() - 2).contains(" impossible de créer le fichier " + b.s.RepertoireBase + "Temp/Ulmix_TraceRegOmron "))
        << l.join('\n').toStdString();
    EXPECT_EQ(l.last(), "  fin lecture des registres OMRON");
    // A file created but left empty would be listed too, so this also rules out a zero-length
    // leftover.
    EXPECT_TRUE(QDir(b.s.RepertoireBase + "Temp").entryList({"Ulmix_TraceRegOmron *"}, QDir::Files).isEmpty());
}

// Inputs and outputs bit by bit with their notes, then the safety verdict.
TEST(PanneauAutomate, InputsAndOutputs)
{
    BancAutomate b;
    b.sim.fixeRegistre(5097, 0x02C0); // bits 6, 7, 9: laser seen, gripper safe, not armed
    // 0x0021 sets bits 0 and 5, expected below as CIO 1.00 and CIO 1.05.
    b.sim.fixeRegistre(5107, 0x0021);
    b.sim.fixeRegistre(5098, 0x0020); // bit 4 at 0: running
    b.panneauAutomate.Bt_Fonction_OMRON_Click(4);
    const QStringList l = b.lignes();
    // The digits after the dot are the bit number, so 0x0020 in register 5098 gives 1 for output
    // 0.05 and 0 for 0.04. Whole lines are compared, so the two blanks that end a line without a
    // note count.
    for (const char* ligne : {"     - entree CIO 0.06= 1  (interruption laser)", "     - entree CIO 0.07= 1  ",
                              "     - entree CIO 0.08= 0  (non armé ou en A.U.)", "     - entree CIO 0.09= 1  ",
                              "     - entree CIO 0.11= 0  ", "     - entree CIO 1.00= 1  ", "     - entree CIO 1.05= 1  ",
                              "     - SORTIE CIO 0.04= 0  (RUN)", "     - SORTIE CIO 0.05= 1  "})
        EXPECT_TRUE(l.contains(QString::fromUtf8(ligne))) << ligne << "\n" << l.join('\n').toStdString();
    EXPECT_EQ(l.filter("entree CIO 0.").size(), 12);
    EXPECT_EQ(l.filter("entree CIO 1.").size(), 6);
    EXPECT_EQ(l.filter("SORTIE CIO 0.").size(), 4);
    EXPECT_TRUE(l.last().endsWith(" [non Réarmé (appuyer sur le bouton vert)]"));

    // Bits 7, 8 and 9: compared with the first value, the laser bit is cleared and the arming bit
    // is set, which turns the verdict around.
    b.sim.fixeRegistre(5097, 0x0380);
    b.panneauAutomate.Bt_Fonction_OMRON_Click(4);
    EXPECT_EQ(b.lignes().last(), "  Tous les capteurs de deplacement OMRON sont OK pour autoriser un déplacement");
}

// Drive registers: a register typed in hexadecimal, the read shown; a write only after a
// read that succeeded.
TEST(PanneauAutomate, DriveRegisters)
{
    BancAutomate b;
    b.sim.fixeRegistreVariateur(1, 1061, 0x04D2);
    // The h suffix marks hexadecimal: 0x425 is 4 x 256 + 2 x 16 + 5 = 1061, the register prepared
    // above.
    b.clic(5, {"1", "425h"});
    EXPECT_TRUE(b.lignes().last().endsWith(
        " variateur:1  lect registre:1061d 0x425  --> 0x04D2   01234d   0000-0100-1101-0010b"));

    // A typed -1 is stored as the 16-bit pattern 0xFFFF, while the displayed line keeps the text
    // as typed.
    b.clic(6, {"8", "1061", "-1"});
    EXPECT_EQ(b.sim.registreVariateur(8, 1061), 0xFFFF);
    EXPECT_TRUE(b.lignes().last().endsWith(" variateur:8  modif registre:1061d 0x425  valeur:-1   --> Ok"));
    EXPECT_EQ(b.t.op.prompts.last().defaultText, "0");

    b.sim.fixeIssueVariateur(peers::XzControllerSimulator::IssueVariateur::Erreur, 7);
    // The successful write above is already in the history, so only commands from this point on
    // are examined.
    const qsizetype avant = b.ecritures().size();
    b.clic(6, {"1", "1061", "5"});
    EXPECT_TRUE(b.lignes().last().endsWith("DEFAUT COMMUNICATION VARIATEUR"));
    EXPECT_EQ(b.ecritures().mid(avant).filter(QRegularExpression("^S.W05104")).size(), 0);
}

// A PLC register written: -1 as FFFF; a value beyond the register or no number is refused
// with one line and nothing written.
TEST(PanneauAutomate, RegisterWrites)
{
    struct Cas {
        const char* valeur;
        // An int rather than a 16-bit type, so that 0xFFFF stays 65535 and cannot be confused with
        // the -1 marker.
        int ecrite; // -1: nothing written
    };
    // 65535 is the largest value 16 bits hold and 65536 the first beyond; 99999999999 does not
    // even fit a 32-bit integer.
    for (const Cas& c : {Cas{"1234", 1234}, Cas{"-1", 0xFFFF}, Cas{"65535", 0xFFFF}, Cas{"65536", -1},
                         Cas{"70000", -1}, Cas{"abc", -1}, Cas{"99999999999", -1}}) {
        SCOPED_TRACE(c.valeur);
        BancAutomate b;
        b.sim.fixeRegistre(5040, 300);
        b.clic(2, {"5040", c.valeur});
        EXPECT_EQ(b.t.op.prompts.at(1).text, "Valeur (en Décimal) à écrire dans le registre 5040");
        // The proposed value is the register's present content, so the read comes before this
        // question.
        EXPECT_EQ(b.t.op.prompts.at(1).defaultText, "300");
        if (c.ecrite >= 0) {
            EXPECT_EQ(b.sim.registre(5040), c.ecrite);
            EXPECT_TRUE(b.lignes().last().endsWith(" modification registre OMRON (5040) = " + QString::fromLatin1(c.valeur)));
        } else {
            EXPECT_EQ(b.sim.registre(5040), 300);
            EXPECT_TRUE(b.ecritures().isEmpty());
            EXPECT_EQ(b.lignes().filter(QRegularExpression("Err:D27-|non numérique")).size(), 1) << b.zone().toStdString();
        }
    }
}

// A cancelled question ends the function without a line; nothing is written, and a first
// question cancelled sends nothing at all.
TEST(PanneauAutomate, CancelledQuestions)
{
    struct Cas {
        int index;
        QStringList reponses;
        // True when the question is cancelled before the panel has sent any command.
        bool rien;
    };
    // An empty answer stands for Cancel. Functions 2 and 6 cancelled at the value question are not
    // held to silence, since a read precedes that question.
    for (const Cas& c : {Cas{0, {""}, true}, Cas{2, {""}, true}, Cas{5, {""}, true}, Cas{6, {""}, true},
                         Cas{5, {"1", ""}, true}, Cas{2, {"5040", ""}, false}, Cas{6, {"1", "1061", ""}, false}}) {
        SCOPED_TRACE(c.index);
        BancAutomate b;
        const qsizetype commandes = b.sim.commandesRecues().size();
        const QString zone = b.zone();
        b.clic(c.index, c.reponses);
        // Only the drive read's progress marks, no line of the panel's.
        EXPECT_TRUE(b.zone().startsWith(zone) && b.zone().mid(zone.size()).contains(QRegularExpression("^[ .]*$")))
            << b.zone().toStdString();
        if (c.rien) {
            EXPECT_EQ(b.sim.commandesRecues().size(), commandes);
        }
        EXPECT_TRUE(b.ecritures().filter(QRegularExpression("^S.W0(5040|5104)")).isEmpty());
    }
}

// Writes refuse while a move, a gripper function or the cycle runs; the version is shown.
TEST(PanneauAutomate, WritesRefusedWhileBusyAndVersion)
{
    BancAutomate b;
    b.sim.fixeVersion("PLC-XZ 2.4");
    b.panneauAutomate.Bt_Fonction_OMRON_Click(3);
    EXPECT_EQ(b.lignes().last(), "  version firmware: PLC-XZ 2.4");
    // The guard marks the cycle as running for as long as it lives, so it needs a name: an unnamed
    // temporary would be destroyed before the clicks.
    const FonctionsEnCours::Garde cycle(b.s.Fonctions(), FonctionLongue::CycleAutomatique);
    b.clic(2, {"5040", "12"});
    b.clic(6, {"1", "1061", "12"});
    EXPECT_TRUE(b.ecritures().isEmpty());
    EXPECT_EQ(b.lignes().filter("le cycle automatique est en cours").size(), 2);
}

} // namespace panneau_automate_test
