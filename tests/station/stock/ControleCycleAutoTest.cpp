/*
 * Tests the readiness check made before an automatic cycle, and the count of usable chutes of the
 * dispensing machine. The fixture builds a station that passes; a table of cases then breaks it
 * and compares both the verdict and the text of the reasons. The check reads shared station state
 * (component versions, ports, options, counters) as well as the cabinet and chute tables, so the
 * loop has to restore all of it between cases. The chute count is tested apart, on cabinets added
 * to the same ready station.
 */
#include "station/stock/ControleCycleAuto.h"
#include "tests/support/StockFixture.h"

#include <functional>

namespace controle_cycle_auto_test {

namespace {

class ControleCycleAutoTest : public StockTest {
protected:
    // Built with the fixture, before SetUp fills the station, so the verdicts below rest on what
    // is read at the call and not at construction.
    ControleCycleAuto controle{s()};

    // A station fit for the cycle: every component answered, the gripper has taken 100
    // boxes, and cabinet T holds a bin, a rest position and a loading-zone chute.
    void SetUp() override
    {
        // A reference, so the writes reach the station's own versions. The cases break a component
        // either with a text starting with "Err:" or by clearing its version.
        InfosVersions& v = s().VersionsStation;
        v.ctrlLaser = v.ctrlFinger1 = v.ctrlFinger2 = v.ctrlLeds = v.Grevon = "v1.0";
        v.ctrlDepl = "XZ 2.1";
        // 100 is the lowest count accepted: the case with 99 is refused with "NbGET<100".
        s().Params().CptBoitesGET = 100;
        Meuble("T", "T", 1);
        Goulotte("T-POUB-01", 1500, 600, 400, 100);
        Goulotte("T-REPO-01", 2000, 300, 0, 0);
        Goulotte("T0101", 1200, 800, 60, 80);
    }
    void Meuble(const QString& nom, const QString& type, int station)
    {
        // CodeChargeur carries the station. The checks run for station 1, so a cabinet given 2 has
        // to be ignored by them.
        Insere("ULX_DescMeubles", {{"NomMeuble", nom}, {"typeMeuble", type}, {"CodeChargeur", station}});
    }
    void Goulotte(const QString& code, const QVariant& x, const QVariant& z, const QVariant& largeur,
                  const QVariant& hauteur)
    {
        // The row holds neither station nor cabinet type: the first letter of the code ties the
        // chute to its cabinet, as U-POUB-01 to cabinet U.
        Insere("ULX_DescGoulottes",
               {{"CodeGoulotte", code}, {"PosX", x}, {"PosZ", z}, {"Largeur", largeur}, {"Hauteur", hauteur}});
    }
    // Non-empty parameters make a component count as configured. Only then is an empty version a
    // fault.
    void Port(int i, const QString& parametres) { s().Ports().TabPorts[static_cast<std::size_t>(i)].Parametres = parametres; }
};

} // namespace

TEST_F(ControleCycleAutoTest, ReasonsOfEachCondition)
{
    struct Cas {
        const char* quoi;
        std::function<void()> change;
        const char* raisons; // nullptr: ready
    };
    // The lambdas capture the fixture and act when the loop calls them, each on a station that has
    // just been made ready again.
    const Cas cas[] = {
        {"all met", [] {}, nullptr},
        {"laser error", [this] { s().VersionsStation.ctrlLaser = "Err:L01-pas de reponse"; }, "défaut ctrlLaser/"},
        {"finger 2 error", [this] { s().VersionsStation.ctrlFinger2 = "Err:x"; }, "défaut ctrlFinger2/"},
        {"LED error", [this] { s().VersionsStation.ctrlLeds = "Err:x"; }, "défaut ctrlLeds/"},
        {"gripper error", [this] { s().VersionsStation.Grevon = "Err: TimeOut version grevon"; }, "défaut Grevon/"},
        // A configured component that never answered left its version empty.
        {"silent finger on port 0",
         [this] {
             Port(0, "6:9600,n,8,1");
             s().VersionsStation.ctrlFinger1.clear();
         },
         "défaut ctrlFinger1/"},
        {"silent XZ controller on port 3",
         [this] {
             Port(3, "127.0.0.1:5000");
             s().VersionsStation.ctrlDepl.clear();
         },
         "défaut ctrlDepl/"},
        {"silent LED cards on port 1",
         [this] {
             Port(1, "2:9600,n,8,1");
             s().VersionsStation.ctrlLeds.clear();
         },
         "défaut ctrlLeds/"},
        {"gripper port set, no version",
         [this] {
             // The gripper is configured by its own parameter, not by an entry of TabPorts.
             s().Params().PortGripper = "9";
             s().VersionsStation.Grevon.clear();
         },
         "défaut Grevon/"},
        {"components not configured and silent",
         [this] {
             // The same silence as in the four cases above, but with no port set: a component that
             // is not configured may stay silent, and the station is ready.
             InfosVersions& v = s().VersionsStation;
             v.ctrlLaser = v.ctrlFinger1 = v.ctrlFinger2 = v.ctrlDepl = v.ctrlLeds = v.Grevon = QString();
         },
         nullptr},
        {"simulation", [this] { s().Options().SetValue("ChkSimulGlobal", true); }, " Mode Simulation/"},
        {"SHIFT held", [this] { t.op.shift = true; }, " Touche SHIFT appuyée/"},
        {"99 boxes taken", [this] { s().Params().CptBoitesGET = 99; }, " NbGET<100/"},
        {"bin width 0", [this] { Execute("UPDATE ULX_DescGoulottes SET Largeur = 0 WHERE CodeGoulotte = 'T-POUB-01'"); },
         " Pas de POUBELLE défini/"},
        {"bin height empty",
         [this] { Execute("UPDATE ULX_DescGoulottes SET Hauteur = NULL WHERE CodeGoulotte = 'T-POUB-01'"); },
         " Pas de POUBELLE défini/"},
        {"only the first bin counts",
         [this] {
             // A Z of 0 makes the first bin undefined. The second one is complete and still does
             // not stand in for it.
             Execute("UPDATE ULX_DescGoulottes SET PosZ = 0 WHERE CodeGoulotte = 'T-POUB-01'");
             Goulotte("T-POUB-02", 1500, 600, 400, 100);
         },
         " Pas de POUBELLE défini/"},
        {"bin of another station only",
         [this] {
             Execute("DELETE FROM ULX_DescGoulottes WHERE CodeGoulotte = 'T-POUB-01'");
             Meuble("U", "T", 2);
             Goulotte("U-POUB-01", 1500, 600, 400, 100);
         },
         " Pas de POUBELLE défini/"},
        {"rest position X 0", [this] { Execute("UPDATE ULX_DescGoulottes SET PosX = 0 WHERE CodeGoulotte = 'T-REPO-01'"); },
         " Pas de position REPOS défini/"},
        {"trays only in the loading zone",
         [this] {
             // T01 has the place and size of the chute it replaces; only its 3-character code
             // keeps it from counting as a loading-zone chute.
             Execute("DELETE FROM ULX_DescGoulottes WHERE CodeGoulotte = 'T0101'");
             Goulotte("T01", 1200, 800, 60, 80);
         },
         " Pas de zone TAMPON défini/"},
        {"5-character chute of a shelf cabinet",
         [this] {
             // E0101 has the right code length and valid sizes, but its cabinet is of type E, so
             // it does not count either.
             Execute("DELETE FROM ULX_DescGoulottes WHERE CodeGoulotte = 'T0101'");
             Meuble("E", "E", 1);
             Goulotte("E0101", 1200, 800, 60, 80);
         },
         " Pas de zone TAMPON défini/"},
        {"several, in order",
         [this] {
             // The faults are set in the reverse of the expected order, which shows that the order
             // of the text comes from the check and not from the order of events.
             Execute("DELETE FROM ULX_DescGoulottes");
             s().Params().CptBoitesGET = 0;
             t.op.shift = true;
             s().Options().SetValue("ChkSimulGlobal", true);
             s().VersionsStation.Grevon = "Err:x";
             s().VersionsStation.ctrlLaser = "Err:x";
         },
         "défaut ctrlLaser/défaut Grevon/ Mode Simulation/ Touche SHIFT appuyée/ NbGET<100/ Pas de POUBELLE défini/"
         " Pas de position REPOS défini/ Pas de zone TAMPON défini/"},
    };
    for (const Cas& c : cas) {
        c.change();
        QString raisons;
        const bool pret = controle.ControleAvantCycleAuto(raisons);
        EXPECT_EQ(pret, c.raisons == nullptr) << c.quoi;
        // The reasons follow one arrow and each ends with a slash, as in "---> défaut ctrlLaser/".
        // A ready station gives "Ok", not an empty text.
        EXPECT_EQ(raisons, c.raisons ? "---> " + QString::fromUtf8(c.raisons) : QStringLiteral("Ok")) << c.quoi;
        // A refusal is a normal answer: the error stays clear even when reasons are given.
        EXPECT_TRUE(controle.DerniereErreur.ok()) << c.quoi;
        // Back to the ready station for the next case.
        TearDown();
        // SetUp inserts its rows again, so both tables must be empty first or the ready station
        // would hold its cabinet and chutes twice.
        Execute("DELETE FROM ULX_DescGoulottes");
        Execute("DELETE FROM ULX_DescMeubles");
        // SetUp does not touch the ports, the gripper port, the simulation option or the SHIFT
        // key. Left as they are, they would add their reasons to the following cases.
        for (DescPort& p : s().Ports().TabPorts)
            p.Parametres.clear();
        s().Params().PortGripper.clear();
        s().Options().SetValue("ChkSimulGlobal", false);
        t.op.shift = false;
        SetUp();
    }
}

// A chute counts when its cabinet is of type A and belongs to this station, and when its X, Z,
// width and height are all non-zero.
TEST_F(ControleCycleAutoTest, DefinedChutesOfTheDispensingMachine)
{
    Meuble("A", "A", 1);
    Meuble("B", "A", 2);
    Meuble("E", "E", 1);
    // A0101 and A0102 are complete. The next four each have a single 0, in X, Z, width and height
    // in turn, so that each value is shown to be required by itself: 6 chutes in A, 2 counted.
    Goulotte("A0101", 10, 10, 60, 80);
    Goulotte("A0102", 10, 10, 60, 80);
    Goulotte("A0103", 0, 10, 60, 80);
    Goulotte("A0104", 10, 0, 60, 80);
    Goulotte("A0105", 10, 10, 0, 80);
    Goulotte("A0106", 10, 10, 60, 0);
    Goulotte("B0101", 10, 10, 60, 80); // another station's
    Goulotte("E0101", 10, 10, 60, 80); // shelves
    EXPECT_EQ(controle.NbGoulottesDefinies(), 2); // with T0101 of the loading zone left out
}

} // namespace controle_cycle_auto_test
