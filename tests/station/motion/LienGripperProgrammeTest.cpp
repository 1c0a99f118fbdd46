// The station's gripper commands against the real gripper program (in the test process, over
// the simulated drives and their pack world): what a box-handling sequence does with them.

#include "station/motion/LienGripper.h"

#include "gripperlink/GripperLink.h"
#include "tests/support/GripperProgram.h"
#include "tests/support/StationGripperReel.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

// The box of these tests, in whole mm as the station knows it.
constexpr const char* kCip = "3400930000001";
constexpr qint32 kLongueur = 100, kLargeur = 50, kHauteur = 30;
// Face 2 sends the finger travel as it is: the gripper works on the side of its LSP barrier.
constexpr qint32 kFace = 2;
constexpr int kCote = +1;

struct Resultat {
    bool ok = false;
    qint32 status = 0;
    qint32 first = 0, second = 0, third = 0;
};

} // namespace

class LienGripperProgrammeTest : public StationGripperReel {
protected:
    Resultat Cde(const QString& mot, double deltaL = 0, double deltaW = 0, qint32 count = 0)
    {
        Resultat r;
        r.ok = lien.CdeGripper(count > 0 ? QString::fromLatin1(kCip) : QString(), kLongueur, kLargeur, kHauteur, mot,
                               deltaL, deltaW, count, kFace, r.status, r.first, r.second, r.third);
        return r;
    }
    // The row a loading sequence writes for a box now on the gripper.
    void BoiteSurGripper()
    {
        ASSERT_TRUE(st().BaseDAO
                        .exec(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Libelle, Largeur, Longueur, Hauteur, "
                                             "CodeChargeur, Zone, Lieu, PosX, PosZ, Face, PosY) "
                                             "VALUES (?, 'DOLIPRANE', ?, ?, ?, ?, 'G', '', 0, 0, ?, 10)"),
                              {QString::fromLatin1(kCip), kLargeur, kLongueur, kHauteur, st().NumChargeur, kFace})
                        .ok());
    }

    // The gripper program first: the station's gripper library opens its mailboxes under
    // the program's prefix at its first call.
    LienGripper lien{st()};
};

TEST_F(LienGripperProgrammeTest, ReferenceLoadingStoringStateModulesAndVersion)
{
    const Resultat ref = Cde(QStringLiteral("REF"));
    ASSERT_TRUE(ref.ok) << zone().toStdString();
    EXPECT_EQ(ref.status, 0);
    ASSERT_TRUE(programme.WaitUntilIdle());
    EXPECT_EQ(lien.LireStatusGripper(2000), QStringLiteral("Ok"));
    EXPECT_TRUE(zone().contains(QStringLiteral("  REF OK= 1  remote control= "))) << zone().toStdString();

    // A GET of the box standing in front of the belt end: measured length and width.
    programme.PutShelfBox({kLargeur, kHauteur, kLongueur, 0}, kCote);
    const Resultat get = Cde(QStringLiteral("GET"), 300, kLargeur + 10, 1);
    ASSERT_TRUE(get.ok) << zone().toStdString();
    EXPECT_EQ(get.status, 0);
    EXPECT_NEAR(get.first, kLongueur, 5);
    EXPECT_NEAR(get.second, kLargeur, 1);
    EXPECT_EQ(st().Params().CptBoitesGET, 1);
    ASSERT_EQ(programme.OnBelt().size(), 1u);

    // Stored onto the shelf again: the record carries the gripper's box from its row.
    BoiteSurGripper();
    const Resultat pute = Cde(QStringLiteral("PUTE"), 250, kLargeur + 5, 1);
    ASSERT_TRUE(pute.ok) << zone().toStdString();
    EXPECT_EQ(pute.status, 0);
    EXPECT_TRUE(programme.OnBelt().empty());
    ASSERT_TRUE(programme.WaitUntilIdle());

    EXPECT_EQ(lien.LireStatusModulesGripper(2000), QStringLiteral("Ok"));
    for (const char* module : {" module FB  Pos=", " module F1  Pos=", " module B2  Pos="})
        EXPECT_TRUE(zone().contains(QString::fromLatin1(module))) << module;
    EXPECT_EQ(lien.LireVersionGripper(2000), QStringLiteral("Ver 1.367"));
}

TEST_F(LienGripperProgrammeTest, AGripperFallenIntoErrorIsRefusedUntilTheCallerResetsAndReferencesIt)
{
    ASSERT_TRUE(Cde(QStringLiteral("REF")).ok);
    ASSERT_TRUE(programme.WaitUntilIdle());

    // The old PUTA code has no operation in the gripper program: it falls into ERROR and its
    // drive reset answers with status 0, which must not pass for a put.
    st().Options().SetValue(QStringLiteral("Chk_UsePUTA3"), true);
    BoiteSurGripper();
    const Resultat puta = Cde(QStringLiteral("PUTA"), 250, kLargeur + 5, 1);
    EXPECT_FALSE(puta.ok);
    EXPECT_EQ(puta.status, 0);
    EXPECT_TRUE(zone().contains(QStringLiteral(" Err: PUTA(3): le gripper est en ERREUR"))) << zone().toStdString();

    // From then on every command is refused with the gripper's status, and the link does not
    // reference the gripper by itself.
    ASSERT_TRUE(programme.WaitForState(gripper::GripperOp::ERROR));
    const Resultat nop = Cde(QStringLiteral("NOP"));
    EXPECT_FALSE(nop.ok);
    EXPECT_EQ(nop.status, gripper::GripperResult::REFUSED_IN_ERROR);

    // The caller's recovery: RESET, then REF; the gripper works again.
    EXPECT_TRUE(Cde(QStringLiteral("RESET")).ok) << zone().toStdString();
    EXPECT_TRUE(Cde(QStringLiteral("REF")).ok) << zone().toStdString();
    ASSERT_TRUE(programme.WaitUntilIdle());
    const Resultat apres = Cde(QStringLiteral("NOP"));
    EXPECT_TRUE(apres.ok) << zone().toStdString();
    EXPECT_EQ(apres.status, 0);
}
