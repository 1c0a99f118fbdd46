/*
 * Drives the report buttons through their click methods and checks what the operator is asked,
 * which lines reach the message zone, which document is opened and which program is started.
 * Callbacks installed by the fixture count the openings of the parameter editor and record
 * launches, so neither an editor nor a process is started. Answers to question boxes are queued
 * before the click that consumes them. Prompts and zone lines pile up on the test operator, so a
 * test clears them where it must look at one click alone.
 */
#include "station/reports/BoutonsEditions.h"

#include "station/stock/Inventaire.h"
#include "tests/station/reports/FixtureEditions.h"
#include "tests/support/LignesMessages.h"

#include <QDir>

namespace boutons_editions_test {

namespace {

class BoutonsEditionsTest : public EditionsTest {
protected:
    BoutonsEditionsTest()
    {
        s().Traduction().InitMessages();
        boutons.EditeurParametres = [this] { ++editeurs; };
        // Program and arguments go into one list, program first, so a test sees exactly where one
        // argument ends and the next begins. Returning true reports a successful start.
        boutons.Lance = [this](const QString& programme, const QStringList& arguments) {
            lances << QStringList{programme} + arguments;
            return true;
        };
    }
    QStringList Questions() const
    {
        QStringList l;
        for (const auto& p : t.op.prompts)
            l << p.text;
        return l;
    }
    QStringList Lignes() const { return SansTagVide(LignesZone()); }

    // Declared before boutons because members are built in declaration order and boutons receives
    // it in its constructor.
    Inventaire inventaire{s()};
    BoutonsEditions boutons{s(), editions, inventaire};
    int editeurs = 0;
    QList<QStringList> lances;
};

} // namespace

// The voucher asks nothing and passes "*", "*", "*", "LIBELLE": every cabinet, by label.
TEST_F(BoutonsEditionsTest, VoucherWithoutQuestion)
{
    boutons.Bt_Edition_Bon_Reassort_Click();
    EXPECT_TRUE(t.op.prompts.isEmpty());
    ASSERT_EQ(t.op.documentsOuverts.size(), 1);
    EXPECT_TRUE(t.op.documentsOuverts[0].endsWith("Ulmix_BonReassort.txt")) << t.op.documentsOuverts[0].toStdString();
}

// Yes to "robot only" skips the zero-stock question; No asks it, with the program's title.
TEST_F(BoutonsEditionsTest, InventoryQuestions)
{
    const QString q67 = "Voulez-vous trier le fichier inventaire par CIP ?";
    const QString q68 = "Voulez-vous seulement les produits ULMIX SEUL ?";
    const QString q69 = "Voulez-vous inclure dans le fichier inventaire les stocks à zéro ?";
    struct Cas {
        QList<MsgAnswer> reponses;
        QStringList questions;
    };
    const Cas cas[] = {
        {{MsgAnswer::Yes, MsgAnswer::Yes}, {q67, q68}},
        {{MsgAnswer::No, MsgAnswer::No, MsgAnswer::Yes}, {q67, q68, q69}},
    };
    for (const Cas& c : cas) {
        // Both cases share one station, so prompts left by the first would be compared with the
        // questions of the second.
        t.op.prompts.clear();
        for (MsgAnswer r : c.reponses)
            t.op.boxAnswers.enqueue(r);
        boutons.Bt_InventaireInformatique_Click();
        EXPECT_EQ(Questions(), c.questions);
        ASSERT_GE(t.op.prompts.size(), 2);
        EXPECT_EQ(t.op.prompts[1].defaultButton, 1);
        EXPECT_EQ(t.op.unanswered, 0);
    }
}

// Refused during a gripper function, open after; the counts not yet saved survive the
// parameters read again after the editor.
TEST_F(BoutonsEditionsTest, ParametersRefusedDuringAGripperFunction)
{
    ASSERT_TRUE(s().Params().LectureParametres().ok());
    // Emptied so that the two lines counted below come from the refused click alone.
    t.op.zone.clear();
    s().FonctionGripperEnCours = true;
    boutons.Bt_Acces_Parametres_Click();
    EXPECT_EQ(editeurs, 0);
    const QStringList l = Lignes();
    ASSERT_EQ(l.size(), 2);
    EXPECT_EQ(l[0], "<t> fonction (ouverture param) impossible à démarrer car une fonction Gripper est "
                    "en cours *-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*");
    EXPECT_TRUE(l[1].endsWith("/bonjour.wav")) << l[1].toStdString(); // the sound, missing here
    s().FonctionGripperEnCours = false;
    // Changed in memory after the read above, so the value differs from what was loaded when the
    // editor click reads the parameters again.
    s().Params().CptDeplacements = 4321;
    boutons.Bt_Acces_Parametres_Click();
    EXPECT_EQ(editeurs, 1);
    EXPECT_EQ(s().Params().CptDeplacements, 4321);
}

// The manual: a missing file, a file without association, then started with its document
// as one argument.
TEST_F(BoutonsEditionsTest, UserManual)
{
    s().Params().FichierManuel = "Manuel Ulmix.pdf";
    const QString document = s().RepertoireBase + "Manuel Ulmix.pdf";
    // A leftover document would keep the first click out of its missing-file branch.
    QFile::remove(document);
    boutons.CheminExecutable = [](const QString&) { return QString(); };
    boutons.Bt_ManuelUtilisateur_Click();
    {
        QFile f(document);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    boutons.Bt_ManuelUtilisateur_Click();
    boutons.CheminExecutable = [](const QString&) { return QStringLiteral("/usr/bin/lecteur pdf"); };
    boutons.Bt_ManuelUtilisateur_Click();
    EXPECT_EQ(Lignes(), (QStringList{"<t> Fichier ABSENT: " + document,
                                     "<t> Pas d'association définie ou fichier introuvable",
                                     "<t> Ouvre le manuel utilisateur"}));
    // Only the third click launches. Both paths contain a space and still stay whole: one element
    // for the program, one for the document.
    EXPECT_EQ(lances, (QList<QStringList>{{"/usr/bin/lecteur pdf", document}}));
}

} // namespace boutons_editions_test
