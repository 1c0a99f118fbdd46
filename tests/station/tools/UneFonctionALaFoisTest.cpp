// A click that lands inside another long function's wait: the motion tools and the gripper
// tools over one station, the carriage simulated, the scripted gripper answering.

#include "station/boxes/ManipulationBoites.h"
#include "station/boxes/OutilsGripper.h"
#include "station/learning/CarteLasers.h"
#include "station/tools/OutilsDeplacement.h"
#include "tests/support/FixtureBoites.h"
#include "tests/support/QuandEvenement.h"

namespace une_fonction_a_la_fois_test {

namespace {

namespace Op = gripper::GripperOp;
using peers::GripperReply;

class UneFonctionALaFois : public FixtureBoites {
protected:
    UneFonctionALaFois() : FixtureBoites("ufaf")
    {
        Portee();
        st().Options().SetValue(QStringLiteral("ChkSimulLaser"), true);
    }

    // Runs action at the first processing of events where condition holds; fired tells.
    void Quand(std::function<bool()> condition, std::function<void()> action)
    {
        QuandEvenement(&st().Position(), std::move(condition), [this, action = std::move(action)] {
            fired = true;
            action();
        });
    }
    // Nothing but the tool itself runs: no gripper exchange, no move under way.
    bool EntreDeux() { return !st().FonctionGripperEnCours && !st().Params().ParamXZ.DeplacementEnCours; }

    ManipulationBoites boites{robot};
    CarteLasers lasers{st()};
    PanneauDeplacements panneau;
    OutilsDeplacement deplacements{st(), robot, boites, lasers, panneau};
    OutilsGripper outils{robot};
    bool fired = false;
};

} // namespace

// A manual move clicked while the multi-box filling runs, between its gripper exchanges and
// its moves: refused, the carriage never sent to the typed target.
TEST_F(UneFonctionALaFois, AManualMoveDuringTheMultiBoxFillIsRefused)
{
    GripperDeRemplissage();
    Exec(QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, Face, CodeChargeur) VALUES ('E', 'E', 1, 1)"));
    for (int k = 0; k < 3; ++k)
        Exec(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Largeur, Longueur, Hauteur, CodeChargeur, Zone, Lieu, "
                            "PosX, PosZ, Face, PosY) VALUES ('5551234', 60, 100, 20, 1, 'E', 'E0101', 100, 500, 1, ?)"),
             {k * 110});
    st().Options().SetValue(QStringLiteral("Chk_Control_dim_Boites"), false);
    peer->Script(Op::TEST_GET, {GripperReply::Measured(0, 0, 0, 0)});
    panneau.Txt_PosX_manuel = QStringLiteral("4000");
    Quand([this] { return outils.OutilEnCours() && EntreDeux() && Requetes(Op::TEST_GET) > 0; },
          [this] { deplacements.Bt_Depl_XZ_Manuel_Click(); });
    ts.op.inputAnswers.enqueue(QStringLiteral("2"));
    outils.Bt_ChargeGripperCompletMB_Click();
    EXPECT_TRUE(fired);
    EXPECT_EQ(PaquetsGet(0), std::vector<std::int32_t>{3});
    Voit(QStringLiteral(" fonction impossible à démarrer car une fonction outil gripper est en cours"));
    Voit(QStringLiteral("vers 4000/"), false);
    EXPECT_NE(X(), 4000);
}

// A gripper tool clicked in the endurance series' pause between two moves: refused, nothing
// sent to the gripper.
TEST_F(UneFonctionALaFois, AGripperToolInTheEnduranceSeriesPauseIsRefused)
{
    panneau.Txt_NbCycles = QStringLiteral("2");
    deplacements.Aleatoire = [] { return 0.5; };
    Quand([this] { return zone().contains(QStringLiteral("Positionnement X")) && EntreDeux(); },
          [this] { outils.Bt_TestFunctionGripper_Click(5); });
    deplacements.Bt_DeplAleatoire_Click(0);
    EXPECT_TRUE(fired);
    EXPECT_TRUE(peer->Requests().empty());
    Voit(QStringLiteral(" fonction impossible à démarrer car une fonction déplacement est en cours"));
    Voit(QStringLiteral("fin du test Aléatoire"));
}

} // namespace une_fonction_a_la_fois_test
