// Every starter of a long function against every long function running, over the station
// program's own composition: one at a time.

#include "station/app/ProgrammeUlmix.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <functional>
#include <optional>

namespace demarreurs_test {

namespace {

struct Bouton {
    const char* nom;
    std::function<void(ProgrammeUlmix&)> clic;
    // Whether it may run inside a long function: the delivery notes go on beside the cycle and
    // the tools, only not inside a note's own exchange.
    bool aCote = false;
    // The function during which it does nothing at all (its button is hidden).
    std::optional<FonctionLongue> muet = std::nullopt;
};

} // namespace

// While a function runs, each starter writes one refusal line and asks the operator nothing
// (the delivery note opens beside every function but its own exchange); the entry is gone
// once the function has ended.
TEST(Demarreurs, EveryStarterAgainstEveryRunningFunction)
{
    const Bouton demarreurs[] = {
        {"F4", [](ProgrammeUlmix& p) { p.window.Form_KeyDown(Qt::Key_F4, Qt::NoModifier); }, false,
         FonctionLongue::CycleAutomatique},
        {"learning", [](ProgrammeUlmix& p) { p.apprentissage.Bt_Exec_Reconnaissance_Click(); }},
        {"physical inventory", [](ProgrammeUlmix& p) { p.inventaireLaser.Bt_InventairePhysiqueAutomate_Click(); }},
        {"presence check", [](ProgrammeUlmix& p) { p.controlePresence.Bt_Control_PresenceBoiteSurEtagere_Click(); }},
        {"manual move", [](ProgrammeUlmix& p) { p.outilsDeplacement.Bt_Depl_XZ_Manuel_Click(); }},
        {"endurance series", [](ProgrammeUlmix& p) { p.outilsDeplacement.Bt_DeplAleatoire_Click(2); }},
        {"homing", [](ProgrammeUlmix& p) { p.outilsDeplacement.Bt_Zero_Mecanique_Click(2); }},
        {"rest position", [](ProgrammeUlmix& p) { p.outilsDeplacement.Bt_Pos_Repos_Click(); }},
        {"homing flags", [](ProgrammeUlmix& p) { p.outilsDeplacement.Bt_SupprFlagHoming_Click(); }},
        {"gripper test", [](ProgrammeUlmix& p) { p.outilsGripper.Bt_TestFunctionGripper_Click(5); }},
        {"multi-box fill", [](ProgrammeUlmix& p) { p.outilsGripper.Bt_ChargeGripperCompletMB_Click(); }},
        {"laser read-out", [](ProgrammeUlmix& p) { p.outilsLasers.Bt_CdeLaser_Click(1); }},
        {"shelf scan", [](ProgrammeUlmix& p) { p.outilsLasers.Bt_Test_Scan_Etagere_Click(); }},
        {"LED socket test", [](ProgrammeUlmix& p) { p.testsLeds.Bt_All_Leds_Tampon_Click(5); }},
        {"F2", [](ProgrammeUlmix& p) { p.window.Form_KeyDown(Qt::Key_F2, Qt::NoModifier); }, true},
    };
    const FonctionLongue enCours[] = {FonctionLongue::CycleAutomatique, FonctionLongue::Gripper,
                                      FonctionLongue::Laser,            FonctionLongue::Deplacement,
                                      FonctionLongue::OutilGripper,     FonctionLongue::BonLivraison};

    TestEnvironment env;
    ScriptedOperator op;
    platform::VirtualClock horloge;
    ProgrammeUlmix programme(op, horloge);
    Station& s = programme.station;
    s.Params().RetourInvendusVersHost = QStringLiteral("N");
    for (const FonctionLongue f : enCours) {
        for (const Bouton& d : demarreurs) {
            const QString nom = FonctionsEnCours::Nom(f);
            SCOPED_TRACE(std::string(d.nom) + " during " + nom.toStdString());
            op.zone.clear();
            op.prompts.clear();
            {
                const FonctionsEnCours::Garde garde(s.Fonctions(), f);
                d.clic(programme);
                EXPECT_TRUE(op.prompts.isEmpty());
                // Without the sound folder here, a refusal's sound says it is missing.
                QStringList lignes = op.zone.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
                lignes.removeIf([](const QString& l) { return l.contains(QStringLiteral("il manque le fichier son")); });
                if (d.aCote && f != FonctionLongue::BonLivraison) {
                    EXPECT_TRUE(programme.bonsLivraison.BtFermeVisible()) << op.zone.toStdString();
                    EXPECT_TRUE(op.zone.contains(" OK (sans HOST)")) << op.zone.toStdString();
                    programme.bonsLivraison.FermeBL(programme.bonsLivraison.NumBL(), true);
                } else if (d.muet == f) {
                    EXPECT_TRUE(lignes.isEmpty()) << op.zone.toStdString();
                } else {
                    ASSERT_EQ(lignes.size(), 1) << op.zone.toStdString();
                    // The line names what runs (the gripper's and a move's own texts in their words).
                    static const QRegularExpression refus(QStringLiteral("impossible|non démarré|refuse"));
                    EXPECT_TRUE(lignes[0].contains(refus)) << lignes[0].toStdString();
                    const QString nomLigne = f == FonctionLongue::Gripper       ? QStringLiteral("ripper")
                                             : f == FonctionLongue::Deplacement ? QStringLiteral("placement")
                                                                                : nom.section(' ', -1);
                    EXPECT_TRUE(lignes[0].contains(nomLigne)) << lignes[0].toStdString();
                }
            }
            EXPECT_FALSE(s.Fonctions().Courante());
            EXPECT_FALSE(s.FonctionGripperEnCours);
        }
    }
}

// The entry goes with its function on every way out, an exception included; entries set
// inside one another come off in turn, and the gripper's busy flag with its own.
TEST(Demarreurs, TheEntryEndsWithItsFunction)
{
    TestEnvironment env;
    ScriptedOperator op;
    platform::VirtualClock horloge;
    Station s(op, horloge, env.path(QStringLiteral("base")));
    FonctionsEnCours& f = s.Fonctions();
    try {
        const FonctionsEnCours::Garde cycle(f, FonctionLongue::CycleAutomatique);
        const FonctionsEnCours::Garde gripper(f, FonctionLongue::Gripper);
        EXPECT_EQ(f.Courante(), FonctionLongue::Gripper);
        EXPECT_TRUE(s.FonctionGripperEnCours);
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(f.Courante());
    EXPECT_FALSE(s.FonctionGripperEnCours);
    EXPECT_FALSE(f.Refuse({QStringLiteral("x")}));
    EXPECT_TRUE(op.zone.isEmpty());

    std::optional<FonctionsEnCours::Garde> laser = f.Demarre(FonctionLongue::Laser, {});
    ASSERT_TRUE(laser);
    {
        const FonctionsEnCours::Garde gripper(f, FonctionLongue::Gripper);
        EXPECT_TRUE(f.EnCours(FonctionLongue::Laser));
    }
    EXPECT_EQ(f.Courante(), FonctionLongue::Laser);
    EXPECT_FALSE(f.Demarre(FonctionLongue::Deplacement, {}));
    laser.reset();
    EXPECT_FALSE(f.Courante());
}

} // namespace demarreurs_test
