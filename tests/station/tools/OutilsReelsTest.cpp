// The motion tools end to end against the real gripper program in the test process over the
// simulated drives, the carriage on the fast PLC cabinet in real time.

#include "station/boxes/ManipulationBoites.h"
#include "station/learning/CarteLasers.h"
#include "station/tools/OutilsDeplacement.h"
#include "tests/support/FixtureReelle.h"

class OutilsReelsTest : public FixtureReelle {
protected:
    void Installe() override
    {
        GeometrieGripper();
        st().Options().SetValue(QStringLiteral("ChkSimulLaser"), true);
        Prepare();
    }
    int Lignes(const QString& morceau) const { return int(zone().count(morceau)); }

    ManipulationBoites boites{robot};
    CarteLasers lasers{st()};
    PanneauDeplacements panneau;
    OutilsDeplacement outils{st(), robot, boites, lasers, panneau};
};

// A series with "Check": each move is followed by a CHECK whose clamps open 4 mm wider than the
// invented box, which the gripper takes as a fit; the series runs to its end.
TEST_F(OutilsReelsTest, CheckSeries)
{
    st().Options().SetValue(QStringLiteral("Chk_ApresDeplAleatoire"), true);
    double r = 0.1;
    outils.Aleatoire = [&r] { return r = r >= 0.9 ? 0.1 : r + 0.2; };
    panneau.Txt_NbCycles = QStringLiteral("3");
    outils.Bt_DeplAleatoire_Click(0);
    EXPECT_EQ(Lignes(QStringLiteral(" GRIPPER: CHECK 1x boite(s): cip=1111111 L=100mm")), 3) << zone().toStdString();
    EXPECT_EQ(Lignes(QStringLiteral("Erreur Gripper")), 0) << zone().toStdString();
    EXPECT_EQ(Lignes(QStringLiteral("Positionnement X terminé")), 3);
    EXPECT_EQ(Lignes(QStringLiteral("  fin du test Aléatoire")), 1) << zone().toStdString();
}

// A manual move to a chute with the PUTA offset opens the fingers to the chute's width there.
TEST_F(OutilsReelsTest, FingersOpenedAtAChute)
{
    magasin.Meuble(QStringLiteral("B"), QStringLiteral("A"), 2, 300);
    magasin.Goulotte(QStringLiteral("B0102"), 600, 450, 60, 100);
    panneau.Txt_CodeGoul_manuel = QStringLiteral("B0102");
    panneau.Opt_depl_manuel = 7;
    outils.Bt_Depl_XZ_Manuel_Click();
    EXPECT_TRUE(zone().contains(QStringLiteral("D Positionne les fingers face à B0102 (Largeur=60 mm)")))
        << zone().toStdString();
    EXPECT_TRUE(zone().contains(QStringLiteral(" réponse du gripper= 0"))) << zone().toStdString();
    EXPECT_EQ(plc.positionX(), 1200);
    EXPECT_EQ(plc.positionZ(), 2 * (450 + 30));
}
