#include "tests/station/tools/BancOutils.h"

#include "gripper/records/OperationRecords.h"

#include <QQueue>

namespace depl_aleatoires_test {

using Cde = peers::XzControllerSimulator::Commande;

namespace {

// The random numbers of a series, in turn (the last one again when they run out).
void Aleatoires(BancOutils& b, QList<double> valeurs)
{
    auto file = std::make_shared<QQueue<double>>();
    for (double v : valeurs)
        file->enqueue(v);
    b.outils.Aleatoire = [file] { return file->size() > 1 ? file->dequeue() : file->head(); };
}

QStringList Demandes(const BancOutils& b)
{
    QStringList d;
    static const QRegularExpression re(QStringLiteral(" position (\\d+) demandée : X=(.*) \\.\\.\\.   "));
    for (const QString& l : b.lignes()) {
        const auto m = re.match(l);
        if (m.hasMatch())
            d << m.captured(1) + ":" + m.captured(2);
    }
    return d;
}

} // namespace

// Random targets lie on the 100 mm steps at least 100 mm inside the travel; "min/M" goes to
// the ends in turn, and the next series goes on where the last one stopped.
TEST(DeplAleatoires, Targets)
{
    BancOutils b;
    ParamDeplXZ& p = b.s.Params().ParamXZ;
    p.XpositionMin = 950;
    p.XpositionMAX = 2000;
    p.ZpositionMin = 100;
    p.ZpositionMAX = 1500;
    Aleatoires(b, {0.0, 0.9999, 0.4});
    b.panneau.Txt_NbCycles = "3";
    b.outils.Bt_DeplAleatoire_Click(0);
    EXPECT_EQ(Demandes(b), (QStringList{"1: 1000  Z= 0", "2: 1800  Z= 0", "3: 1300  Z= 0"}));
    EXPECT_EQ(b.lignes().last(), "  fin du test Aléatoire");

    b.s.Options().SetValue("Chk_DeplAleatoire_Min_Max", true);
    b.outils.Bt_DeplAleatoire_Click(2);
    EXPECT_EQ(Demandes(b), (QStringList{"1: 1000  Z= 150", "2: 1950  Z= 1450", "3: 1000  Z= 150"}));
    b.panneau.Txt_NbCycles = "1";
    b.outils.Bt_DeplAleatoire_Click(1);
    EXPECT_EQ(Demandes(b), (QStringList{"1: 0  Z= 1450"}));
    EXPECT_EQ(b.Z(), 1450);
    EXPECT_EQ(b.X(), 1000);
}

// One axis: the differences in mm and steps and the verdict on the direction of the move.
TEST(DeplAleatoires, SingleAxisReportAndVerdict)
{
    struct Cas {
        const char* nom;
        int index;
        qint32 depart;   // mm, both axes
        qint32 ecartPas; // where the move lands beside its target
        const char* fin;
    };
    const Cas cas[] = {
        {"forward, exact", 0, 100, 0, "     Positionnement X terminé (0/----)   0 pas  FRW"},
        {"forward, short", 0, 100, -3, "     Positionnement X terminé (-1/----)   -3 pas  FRW trop court"},
        {"forward, long", 0, 100, 3, "     Positionnement X terminé (2/----)   3 pas  FRW trop long"},
        {"backward, long", 0, 1900, -3, "     Positionnement X terminé (-1/----)   -3 pas  REV trop long"},
        {"backward, short", 1, 1900, 3, "     Positionnement Z terminé (-----/2)   3 pas  REV trop court"},
        {"same spot", 1, 1000, 0, "     Positionnement Z terminé (-----/0)   0 pas  REV"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        BancOutils b;
        // Landing 1.5 mm off is taken as it is, without a tolerance fault or a new positioning.
        b.s.Options().SetValue("Chk_AutoriseMultiPositionnement", false);
        b.s.Options().SetValue("Chk_AutoriseMultiPositionnementVB", false);
        ParamDeplXZ& p = b.s.Params().ParamXZ;
        p.XpositionMin = p.ZpositionMin = 0;
        p.XpositionMAX = p.ZpositionMAX = 2000; // random 0.5 gives 1000
        b.Place(c.depart, c.depart);
        b.sim.fixeEcartArrivee(c.index == 0 ? c.ecartPas : 0, c.index == 1 ? c.ecartPas : 0, 1);
        b.panneau.Txt_NbCycles = "1";
        b.outils.Bt_DeplAleatoire_Click(c.index);
        const QStringList l = b.lignes();
        ASSERT_GE(l.size(), 2);
        EXPECT_TRUE(l.at(l.size() - 2).endsWith(QString::fromUtf8(c.fin))) << l.join('\n').toStdString();
        EXPECT_TRUE(l.at(l.size() - 2).contains(QRegularExpression(" position 1 demandée : X=.* \\.\\.\\.   t=\\d+ms ")));
    }
}

// Both axes: the speed over the distance travelled, then the differences.
TEST(DeplAleatoires, BothAxesReportTheSpeed)
{
    BancOutils b;
    b.s.Params().ParamXZ.XpositionMin = 0;
    b.panneau.Txt_NbCycles = "2";
    b.outils.Bt_DeplAleatoire_Click(2);
    const QStringList l = b.lignes();
    ASSERT_EQ(l.size(), 3) << l.join('\n').toStdString();
    for (int i : {0, 1})
        EXPECT_TRUE(l[i].contains(QRegularExpression("ms   \\d+(\\.\\d+)?m/s     Positionnement X et Z terminé \\(0/0\\)$")))
            << l[i].toStdString();
    EXPECT_EQ(l[2], "  fin du test Aléatoire");
}

// No cycles to run: the zone cleared and the closing line, nothing moved.
TEST(DeplAleatoires, NoCycles)
{
    for (const char* n : {"0", "abc", "-2"}) {
        BancOutils b;
        b.panneau.Txt_NbCycles = n;
        b.outils.Bt_DeplAleatoire_Click(2);
        EXPECT_EQ(b.lignes(), QStringList{"  fin du test Aléatoire"});
        EXPECT_TRUE(b.deplacements().isEmpty());
    }
}

// A move that fails ends the series after five blanks and its text, without a report.
TEST(DeplAleatoires, AFailedMoveEndsTheSeries)
{
    BancOutils b;
    b.panneau.Txt_NbCycles = "5";
    Aleatoires(b, {0.5, 0.0});
    b.quand([&] { return b.s.Params().ParamXZ.DeplacementEnCours && b.deplacements().size() == 2; },
            [&] { b.s.ArretDemande = true; });
    b.outils.Bt_DeplAleatoire_Click(0);
    // The answer of the move the stop cut short may come while the cancel waits for a quiet
    // line: it is traced as ignored, within the move's line.
    const QStringList l = b.lignes();
    const QString tout = l.join('\n');
    EXPECT_EQ(tout.count("demandée"), 2) << tout.toStdString();
    EXPECT_TRUE(tout.contains("ms      " + ResultatsXZ::D02Annul.trimmed() + "\n  fin du test Aléatoire"))
        << tout.toStdString();
    EXPECT_EQ(l.last(), "  fin du test Aléatoire");
}

// With "Check", a CHECK of an invented box follows each move: a box found (-2) goes on, a
// gripper in error ends the series with "Erreur Gripper".
TEST(DeplAleatoires, GripperCheckAfterEachMove)
{
    BancOutils b;
    b.s.Options().SetValue("Chk_ApresDeplAleatoire", true);
    ParamGripper& g = b.s.Params().TabGripper[1];
    g.DistDoigtEtagere = 30;
    g.DistDoigtGoulottePUTA = 10;
    Aleatoires(b, {0.5, 0.3, 0.5, 0.9});
    peers::ScriptedGripper& gr = b.Gripper();
    gr.ScriptOnce(gripper::GripperOp::SLOT_CHECK, {peers::GripperReply::WithStatus(-2)});
    gr.Script(gripper::GripperOp::SLOT_CHECK, {peers::GripperReply::WithStatus(-32033)});
    b.panneau.Txt_NbCycles = "5";
    b.outils.Bt_DeplAleatoire_Click(0);
    const auto r = gr.Requests();
    ASSERT_EQ(r.size(), 2u) << b.zone().toStdString();
    // w = 0.3 x 80 + 20 = 44, by fives 40; then 0.9: 92 -> 90.
    EXPECT_FLOAT_EQ(r[0].Record.FingerWidth, 44.0f);
    EXPECT_FLOAT_EQ(r[1].Record.FingerWidth, 94.0f);
    EXPECT_EQ(r[0].Record.Pack_List.Nactive, 1);
    EXPECT_FLOAT_EQ(r[0].Record.Pack_List.Packs[0].Width, 40.0f);
    EXPECT_FLOAT_EQ(r[0].Record.Pack_List.Packs[0].Length, 100.0f);
    EXPECT_FLOAT_EQ(r[0].Record.Pack_List.Packs[0].Height, 30.0f);
    EXPECT_TRUE(Contient(b.zone(), " le CHECK indique la presence d'une boite"));
    const QStringList l = b.lignes();
    EXPECT_EQ(l.at(l.size() - 2), "  Erreur Gripper");
    EXPECT_EQ(l.last(), "  fin du test Aléatoire");
    EXPECT_EQ(b.deplacements().size(), 2);
}

} // namespace depl_aleatoires_test
