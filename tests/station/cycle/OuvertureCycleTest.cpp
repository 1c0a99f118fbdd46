// The pass's opening on the real operations, against the scripted gripper peer with the
// carriage simulated: the gripper's reset and reference, and what a gripper left in error
// makes of them.
#include "station/cycle/CycleAutomatique.h"
#include "station/cycle/ListeEjections.h"
#include "station/cycle/SuperviseurCycle.h"
#include "station/learning/CarteLasers.h"
#include "tests/support/FixtureBoites.h"
#include "tests/support/PendantAttenteGripper.h"

#include <QTimer>

#include <algorithm>
#include <vector>

namespace ouverture_cycle_test {

using peers::GripperReply;
namespace Op = gripper::GripperOp;

namespace {

class OuvertureCycleTest : public FixtureBoites {
protected:
    OuvertureCycleTest() : FixtureBoites("cy")
    {
        for (const char* nom : {"ChkAutoExeCdeExt", "ChkAutoEventsExceptionnel", "ChkAutoRangeBoiteDuTampon",
                                "ChkAutoReassortInterneAutomate", "ChkAutoInventaireAutomate", "ChkAutoPositionRepos"})
            st().Options().SetValue(QString::fromLatin1(nom), false);
    }

    QString Passe()
    {
        // The operator's stop as soon as the pass lets events run.
        QTimer::singleShot(0, [this] { st().Options().SetValue(QStringLiteral("ChkCycleAuto"), false); });
        bool refaire = true, vider = false;
        return cycle.CycleAutomatique(refaire, vider).Texte;
    }

    Robot robot{st()};
    CarteLasers lasers{st()};
    ListeEjections ejections{st()};
    CycleAuto cycle{st(), robot, lasers, ejections};
};

TEST_F(OuvertureCycleTest, ResetThenReferenceOrTheGrippersOwnStatus)
{
    struct Cas {
        std::int32_t reset, ref;
        const char* resultat;
    };
    const Cas cas[] = {
        {0, 0, "Ok"},
        {3, 0, "Err:F12-sur REF  status= 3"},
        // A gripper left in error answers every command so: never "Ok".
        {-32033, 0, "Err:F12-sur REF  status= -32033"},
    };
    for (const Cas& c : cas) {
        peer->Script(Op::RESET, {GripperReply::WithStatus(c.reset)});
        peer->Script(Op::REF, {GripperReply::WithStatus(c.ref)});
        const std::size_t avant = peer->RequestedOpCodes().size();
        EXPECT_EQ(Passe(), QString::fromLatin1(c.resultat)) << c.reset;
        const auto tout = peer->RequestedOpCodes();
        const std::vector<std::int32_t> ops(tout.begin() + static_cast<std::ptrdiff_t>(avant), tout.end());
        ASSERT_FALSE(ops.empty());
        EXPECT_EQ(ops.front(), Op::RESET) << c.reset;
        EXPECT_EQ(std::count(ops.begin(), ops.end(), Op::REF), c.reset == 0 ? 1 : 0) << c.reset;
        EXPECT_FALSE(st().Options().Value(QStringLiteral("ChkCycleAuto")));
    }
}

// The emergency key pressed while an opening exchange waits for the gripper: nothing more is
// commanded, neither the reference after the reset nor the emptying into the bin, and the pass
// ends as the key stops it.
TEST_F(OuvertureCycleTest, TheEmergencyKeyDuringTheOpeningCommandsNothingMore)
{
    magasin.PoubelleEtRepos();
    Portee();
    SuperviseurCycle superviseur{st(), robot, cycle};
    GripperReply tardive = GripperReply::WithStatus(0);
    tardive.DelayMs = 500;
    for (const std::int32_t pendantOp : {Op::RESET, Op::REF}) {
        SCOPED_TRACE(pendantOp);
        st().ArretDemande = st().ArretUrgenceDemande = false;
        Chariot(1000, 1000);
        peer->Script(Op::RESET, {tardive});
        peer->Script(Op::REF, {tardive});
        const std::size_t avant = peer->RequestedOpCodes().size();
        PendantAttenteGripper pendant(*peer, pendantOp, [&superviseur] { superviseur.Bt_Touche_ArrUrg_Click(); });

        bool refaire = true, vider = true;
        EXPECT_EQ(cycle.CycleAutomatique(refaire, vider).Texte, "Ok") << zone().toStdString();

        EXPECT_TRUE(pendant.Fired());
        const auto tout = peer->RequestedOpCodes();
        const std::vector<std::int32_t> ops(tout.begin() + static_cast<std::ptrdiff_t>(avant), tout.end());
        const std::vector<std::int32_t> attendues =
            pendantOp == Op::RESET ? std::vector<std::int32_t>{Op::RESET} : std::vector<std::int32_t>{Op::RESET, Op::REF};
        EXPECT_EQ(ops, attendues);
        EXPECT_EQ(X(), 1000);
        EXPECT_EQ(Z(), 1000);
    }
}

} // namespace

} // namespace ouverture_cycle_test
