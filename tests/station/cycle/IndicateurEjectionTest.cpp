#include "station/cycle/IndicateurEjection.h"
#include "tests/support/FixtureCommandes.h"

namespace indicateur_ejection_test {

namespace {

using peers::EnteteFrere;
using peers::LigneFrere;

class IndicateurEjectionTest : public CommandesTest {
protected:
    // One tick; whether it played the sound.
    bool Tick()
    {
        t.op.zone.clear();
        indicateur.Timer1_Timer();
        return SonJoue("EjectionUlmixEnAttente");
    }
    void AttendCache()
    {
        EXPECT_FALSE(indicateur.Visible());
        EXPECT_FALSE(s().EjectionAfaire);
        EXPECT_EQ(indicateur.CompteurTopsEjection(), 0);
    }

    IndicateurEjection indicateur{s(), liste};
};

TEST_F(IndicateurEjectionTest, LinesThisStationDoesNotServeLeaveTheLabelHidden)
{
    struct Cas {
        const char* nom;
        const char* statusCde;
        LigneFrere ligne;
    };
    const Cas cas[] = {
        {"another station", "01", {"3597552", 1, 2, "01", ""}},
        {"no station", "01", {"3597552", 1, 0, "01", ""}},
        {"nothing left", "01", {"3597552", 0, 1, "01", ""}},
        {"line taken", "01", {"3597552", 1, 1, "00", ""}},
        {"order closed", "02", {"3597552", 1, 1, "01", ""}},
    };
    for (const Cas& c : cas) {
        EnteteFrere e;
        e.statusCde = c.statusCde;
        ASSERT_NE(freres.ajouteCommande(e, c.ligne), 0) << c.nom;
        EXPECT_FALSE(Tick()) << c.nom;
        AttendCache();
    }
    // Without an order, a line is not served either.
    freres.ajouteLigne(9999, {"3597552", 1, 1, "01", ""});
    EXPECT_FALSE(Tick());
    AttendCache();
}

TEST_F(IndicateurEjectionTest, ShowsGreenWithASoundThenBlinksAndSoundsAgainEveryTwentyTicks)
{
    EXPECT_FALSE(Tick());
    AttendCache();

    EnteteFrere e;
    e.priorite = "2";
    e.sortie = "S2";
    freres.ajouteCommande(e, {"3597560", 1, 1, "01", ""});
    e.priorite = "1";
    e.sortie = "S1";
    freres.ajouteCommande(e, {"3597552", 3, 1, "01", ""});

    EXPECT_TRUE(Tick());
    EXPECT_TRUE(indicateur.Visible());
    EXPECT_TRUE(s().EjectionAfaire);
    EXPECT_EQ(indicateur.BackColor(), IndicateurEjection::kVert);
    EXPECT_EQ(indicateur.ToolTipText(), "3x 3597552 sortie=S1");
    // The order list was filled and its tab shown, since the tab was hidden.
    EXPECT_EQ(liste.Lignes().size(), 2);
    EXPECT_TRUE(s().Onglets().Visible("SSTab_Msgs", 2));

    EXPECT_FALSE(Tick());
    EXPECT_EQ(indicateur.BackColor(), IndicateurEjection::kJaune);
    EXPECT_EQ(indicateur.CompteurTopsEjection(), 2);
    for (int top = 3; top <= 20; ++top)
        EXPECT_FALSE(Tick()) << top;
    EXPECT_EQ(indicateur.CompteurTopsEjection(), 20);
    EXPECT_EQ(indicateur.BackColor(), IndicateurEjection::kJaune);
    EXPECT_TRUE(Tick()) << "tick 21";
    EXPECT_EQ(indicateur.CompteurTopsEjection(), 1);
    EXPECT_EQ(indicateur.BackColor(), IndicateurEjection::kVert);

    // The queue empties while the label is yellow: hidden at the next tick, and the next
    // showing starts again with the sound.
    EXPECT_FALSE(Tick());
    EXPECT_EQ(indicateur.BackColor(), IndicateurEjection::kJaune);
    Execute("UPDATE CdeZdetails SET QaSortirUlmix = 0");
    EXPECT_FALSE(Tick());
    AttendCache();
    Execute("UPDATE CdeZdetails SET QaSortirUlmix = 1");
    EXPECT_TRUE(Tick());
    EXPECT_EQ(indicateur.CompteurTopsEjection(), 1);
    EXPECT_EQ(indicateur.ToolTipText(), "1x 3597552 sortie=S1");
}

// While the order tables cannot be read the label keeps its state, and the trace tells the
// failure once, not at every tick; the first tick that reads them again says so once, and a
// new failure is told again.
TEST_F(IndicateurEjectionTest, AFailingReadIsTracedOnceAndItsRecoveryOnce)
{
    const QString echec = QStringLiteral(" Erreur d'execution dans: Timer1");
    const QString retour = QStringLiteral(" Timer1: lecture des commandes à éjecter rétablie");
    ASSERT_NE(freres.ajouteCommande({}, {"3597552", 1, 1, "01", ""}), 0);
    EXPECT_TRUE(Tick());
    struct Etape {
        const char* nom;
        bool panne; // the order lines' table out of reach
        int ticks;
        int echecs, retours; // told since the first tick
    };
    const Etape etapes[] = {
        {"the base goes away", true, 5, 1, 0},
        {"it comes back", false, 3, 1, 1},
        {"it goes away again", true, 4, 2, 1},
        {"and comes back again", false, 2, 2, 2},
    };
    t.op.zone.clear();
    bool enPanne = false;
    for (const Etape& e : etapes) {
        SCOPED_TRACE(e.nom);
        if (e.panne != enPanne)
            Execute(e.panne ? "ALTER TABLE CdeZdetails RENAME TO CdeZdetailsAbsente"
                            : "ALTER TABLE CdeZdetailsAbsente RENAME TO CdeZdetails");
        enPanne = e.panne;
        for (int k = 0; k < e.ticks; ++k)
            indicateur.Timer1_Timer();
        EXPECT_EQ(t.op.zone.count(echec), e.echecs) << t.op.zone.toStdString();
        EXPECT_EQ(t.op.zone.count(retour), e.retours) << t.op.zone.toStdString();
        // The label shows the line throughout: a failed read changes nothing.
        EXPECT_TRUE(indicateur.Visible());
        EXPECT_TRUE(s().EjectionAfaire);
    }
}

} // namespace

} // namespace indicateur_ejection_test
