/*
 * Checks the station's foundations: the option boxes with their design values and change signal,
 * the way file names are resolved against the base folder, and a station object built over a test
 * installation. The station tests use a scripted operator, which takes its answers from a queue
 * and records the prompts, so questions can be tested without a screen.
 */
#include "station/core/OptionsModel.h"
#include "station/core/Station.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <optional>

namespace station_test {

TEST(OptionsModel, DesignDefaultsThenChangesNotifiedOnce)
{
    OptionsModel m;
    EXPECT_TRUE(m.Value("Chk_RefusRefAucuneGoulValide"));
    EXPECT_FALSE(m.Value("Chk_UsePUTA3"));
    EXPECT_FALSE(m.Value("ChkSimulDeplXZ"));
    EXPECT_FALSE(m.Value("UnknownBox"));
    EXPECT_EQ(OptionsModel::SavedOptionBoxes().size(), 12);
    EXPECT_EQ(OptionsModel::SavedOptionBoxes().at(4), "Chk_Sens_Intro_ZoneTampon");

    // The spy is attached after the reads above and sees three calls, of which only the first
    // changes a value; hence a count of 1.
    QSignalSpy spy(&m, &OptionsModel::ValueChanged);
    m.SetValue("Chk_UsePUTA3", true);
    m.SetValue("Chk_UsePUTA3", true);               // no change, no signal
    m.SetValue("Chk_RefusRefAucuneGoulValide", true); // already ticked by design
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "Chk_UsePUTA3");
    EXPECT_TRUE(spy.at(0).at(1).toBool());
    EXPECT_TRUE(m.Value("Chk_UsePUTA3"));
}

TEST(StationPaths, BaseFolderAndRelativeNames)
{
    TestEnvironment env;
    EXPECT_EQ(DefaultBaseFolder(), env.baseFolder());
    // Has to come after the check on the test folder, which relies on this variable; without it
    // the default ends in /brelith/.
    qunsetenv("BRELITH_HOME");
    EXPECT_TRUE(DefaultBaseFolder().endsWith("/brelith/"));

    // Backslashes become slashes, a missing slash after the base is added, and an absolute name
    // ignores the base.
    EXPECT_EQ(PathInBase("/srv/brelith/", "Traces\\TracUlmix.txt"), "/srv/brelith/Traces/TracUlmix.txt");
    EXPECT_EQ(PathInBase("/srv/brelith", "Temp/x.txt"), "/srv/brelith/Temp/x.txt");
    EXPECT_EQ(PathInBase("/srv/brelith/", "/etc/other.txt"), "/etc/other.txt");
    EXPECT_TRUE(ProgramVersionText().startsWith("v"));
}

TEST(StationObject, BuiltOverAnInstallation)
{
    TestStation t;
    Station& s = *t.station;
    EXPECT_TRUE(s.BaseDAO.isOpen());
    EXPECT_EQ(s.NumChargeur, 1);
    EXPECT_TRUE(s.RepertoireBase.endsWith('/'));
    // The scripted operator answers from its queue and records the prompt.
    t.op.boxAnswers.enqueue(MsgAnswer::No);
    EXPECT_EQ(s.Operator().MsgBox("Voulez-vous passer en mode simulation ?", MsgButtons::YesNo,
                                  MsgIcon::Question, {}, 1),
              MsgAnswer::No);
    EXPECT_EQ(s.Operator().MsgBox("encore ?", MsgButtons::YesNo, MsgIcon::Question, {}, 1),
              MsgAnswer::No); // unanswered: default button
    // Buttons count from 0, so the 1 passed above makes No the default. The queue was empty for
    // the second question, which is counted here.
    EXPECT_EQ(t.op.unanswered, 1);
    ASSERT_EQ(t.op.prompts.size(), 2);
    EXPECT_EQ(t.op.prompts[0].text, "Voulez-vous passer en mode simulation ?");
    // Waits on the station's clock run in virtual time.
    const auto before = s.Clock().nowMs();
    s.Clock().sleepMs(5000);
    EXPECT_EQ(s.Clock().nowMs() - before, 5000);
}

// Only the operator's Yes to the restart question clears the emergency request; a start that
// finds it unset asks nothing.
TEST(StationObject, RestartAfterEmergencyNeedsTheOperatorsYes)
{
    // One row per situation: the request before, the operator's answer, whether the start goes
    // ahead, the request after, and the number of questions asked.
    struct Cas {
        bool urgence;
        std::optional<MsgAnswer> reponse; // none: the box's default
        bool demarre;
        bool urgenceApres;
        int questions;
    };
    const Cas cas[] = {
        {false, std::nullopt, true, false, 0},
        {true, MsgAnswer::Yes, true, false, 1},
        {true, MsgAnswer::No, false, true, 1},
        {true, std::nullopt, false, true, 1}, // No is the default
    };
    for (const Cas& c : cas) {
        // A new station for each row, so that prompts, queued answers and messages of one row
        // cannot count in the next.
        TestStation t;
        Station& s = *t.station;
        s.ArretUrgenceDemande = c.urgence;
        if (c.reponse)
            t.op.boxAnswers.enqueue(*c.reponse);
        EXPECT_EQ(s.ConfirmeRedemarrageApresArretUrgence("cycle automatique"), c.demarre);
        EXPECT_EQ(s.ArretUrgenceDemande, c.urgenceApres);
        // An assertion that stops the test, because prompts[0] is read below and must exist.
        ASSERT_EQ(t.op.prompts.size(), c.questions);
        if (c.questions == 1) {
            EXPECT_EQ(t.op.prompts[0].buttons, MsgButtons::YesNo);
            EXPECT_EQ(t.op.prompts[0].defaultButton, 1);
            EXPECT_TRUE(t.op.prompts[0].text.contains("cycle automatique"));
            EXPECT_TRUE(t.op.zone.contains(c.demarre ? "acquitté par l'opérateur" : "non démarré"));
        }
    }
}

} // namespace station_test
