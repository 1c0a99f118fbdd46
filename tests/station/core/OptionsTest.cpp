#include "platform/settings/SettingsStore.h"
#include "station/core/OptionCases.h"
#include "station/core/Sounds.h"
#include "station/core/Station.h"
#include "tests/support/CasLimitesGripper.h"
#include "tests/support/TestEnvironment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <vector>

namespace options_test {

namespace {

QString Stored(const QString& box)
{
    return platform::SettingsStore::GetSetting("VBulmix", "PARAMETRES", box, "<absent>");
}

} // namespace

// Each stored text restored on a box ticked by design and on one unticked by design: the state
// it gives, and what the store holds afterwards (a box whose state changes saves itself again).
TEST(OptionCases, RestoreTicksOnlyOnAnOAndRewritesOnlyWhatChanged)
{
    struct Case {
        const char* stored; // nullptr: nothing stored
        bool ticked;
        const char* afterOnTicked;
        const char* afterOnUnticked;
    };
    const Case cases[] = {
        {nullptr, false, "<absent>", "<absent>"}, // each box keeps its design state
        {"O", true, "O", "O"},
        {"o", true, "o", "O"},
        {"N", false, "N", "N"},
        {"X", false, "N", "X"},
        {"", false, "N", ""},
        {"oui", false, "N", "oui"},
    };
    const QString tickedBox = "Chk_RefusRefAucuneGoulValide";
    const QString untickedBox = "Chk_UsePUTA3";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(nothing)");
        TestStation t;
        Station& s = *t.station;
        if (c.stored) {
            ASSERT_TRUE(platform::SettingsStore::SaveSetting("VBulmix", "PARAMETRES", tickedBox, c.stored));
            ASSERT_TRUE(platform::SettingsStore::SaveSetting("VBulmix", "PARAMETRES", untickedBox, c.stored));
        }
        LitOptionCases(s);
        EXPECT_EQ(s.Options().Value(tickedBox), c.stored ? c.ticked : true);
        EXPECT_EQ(s.Options().Value(untickedBox), c.ticked);
        EXPECT_EQ(Stored(tickedBox), c.afterOnTicked);
        EXPECT_EQ(Stored(untickedBox), c.afterOnUnticked);
    }
}

TEST(OptionCases, FirstRunKeepsDesignStatesAndWritesNothingUntilAClick)
{
    TestStation t;
    Station& s = *t.station;
    LitOptionCases(s);
    for (const QString& box : OptionsModel::SavedOptionBoxes()) {
        SCOPED_TRACE(box.toStdString());
        EXPECT_EQ(s.Options().Value(box), OptionsModel::DesignDefault(box));
        EXPECT_EQ(Stored(box), "<absent>");
    }
    s.Options().SetValue("Chk_ConfirmeValidationClgRapide", true);
    EXPECT_EQ(Stored("Chk_ConfirmeValidationClgRapide"), "O");
    // Switches are never stored.
    s.Options().SetValue("ChkSimulGlobal", true);
    EXPECT_EQ(Stored("ChkSimulGlobal"), "<absent>");
}

// The gripper's four box limits read one way: the leading number, halves to the even
// neighbour, 0 without a number, never below 0 nor above five; "5" until a text is typed.
TEST(LimiteGripper, EveryLimitBoxReadsAsOneWholeNumberWithinZeroToFive)
{
    struct Cas {
        const char* texte;
        qint32 limite;
    };
    std::vector<Cas> cas;
    for (const CasLimiteGripper& c : kCasLimitesGripper)
        cas.push_back({c.texte, c.limite});
    for (const Cas& c : {Cas{"4.5", 4}, Cas{"1.5", 2}, Cas{"0.5", 0}, Cas{"0.6", 1}, Cas{" 3 boites", 3},
                         Cas{"2,7", 2}, Cas{"-2", 0}, Cas{"99999999999", 5}})
        cas.push_back(c);
    OptionsModel o;
    for (const char* boite : {"Txt_NbBMaxSurGripper", "Txt_NbBMaxParGetGripper", "Txt_NbBMaxParPUTGripper",
                              "Txt_NbGETmaxGripper"}) {
        const QString nom = QString::fromLatin1(boite);
        EXPECT_EQ(o.LimiteGripper(nom), 5) << boite;
        for (const Cas& c : cas) {
            o.SetText(nom, QString::fromLatin1(c.texte));
            EXPECT_EQ(o.LimiteGripper(nom), c.limite) << boite << " \"" << c.texte << '"';
        }
    }
}

TEST(SimulationSwitches, GlobalSetsTheFourAndTheGripperShowsItsSubSwitchesWhichKeepTheirState)
{
    TestStation t;
    OptionsModel& o = t.station->Options();
    const QStringList& main = OptionsModel::MainSimulationSwitches();
    const QStringList& sub = OptionsModel::GripperSubSwitches();
    auto expect = [&](bool mainTicked, bool subShown) {
        for (const QString& name : main)
            EXPECT_EQ(o.Value(name), mainTicked) << name.toStdString();
        for (const QString& name : sub)
            EXPECT_EQ(o.Visible(name), subShown) << name.toStdString();
    };
    expect(false, false); // every run starts with nothing simulated

    o.SetValue("ChkSimulGlobal", true);
    expect(true, true);
    o.SetValue("ChkSimulPUTerreurSeparation", true);

    o.SetValue("ChkSimulGlobal", false);
    expect(false, false);
    EXPECT_TRUE(o.Value("ChkSimulPUTerreurSeparation")); // hidden, not unticked
    EXPECT_FALSE(o.Value("ChkSimulGetNoBox"));

    // One switch alone moves neither the global switch nor the others.
    o.SetValue("ChkSimulGripper", true);
    EXPECT_FALSE(o.Value("ChkSimulGlobal"));
    EXPECT_FALSE(o.Value("ChkSimulDeplXZ"));
    for (const QString& name : sub)
        EXPECT_TRUE(o.Visible(name));
    EXPECT_TRUE(o.Value("ChkSimulPUTerreurSeparation"));

    // Unticking the global switch unticks a switch ticked on its own too.
    o.SetValue("ChkSimulGlobal", true);
    o.SetValue("ChkSimulGlobal", false);
    expect(false, false);
}

TEST(AfficheOngletsService, ShowsAndSelectsTheServiceTabsOrHidesThemAndUnticksAffErr)
{
    TestStation t;
    Station& s = *t.station;
    OngletsModel& tabs = s.Onglets();
    QSignalSpy rebuilds(&s.Erreurs(), &ListeErreurs::Changed);
    auto serviceShown = [&](bool shown) {
        for (int tab = 2; tab <= 5; ++tab)
            EXPECT_EQ(tabs.Visible("SSTab1", tab), shown) << tab;
        for (int tab : {0, 1, 6})
            EXPECT_TRUE(tabs.Visible("SSTab1", tab)) << tab;
    };
    serviceShown(false); // locked from the start
    EXPECT_FALSE(tabs.Visible("SSTab_Msgs", 1));

    AfficheOngletsService(s, true);
    serviceShown(true);
    EXPECT_EQ(tabs.Courant("SSTab1"), 2);

    tabs.Selectionne("SSTab1", 4);
    s.Options().SetValue("Chk_ForceAffErreur", true);
    rebuilds.clear();
    AfficheOngletsService(s, false);
    serviceShown(false);
    EXPECT_EQ(tabs.Courant("SSTab1"), 0);
    EXPECT_FALSE(s.Options().Value("Chk_ForceAffErreur"));
    EXPECT_EQ(rebuilds.count(), 1); // rebuilt once, layout kept
    EXPECT_NE(s.Erreurs().ModeListeErreurs, "C");

    // Locking again with "Aff Err" unticked leaves the error list and a tab that stays shown alone.
    tabs.Selectionne("SSTab1", 6);
    AfficheOngletsService(s, false);
    EXPECT_EQ(rebuilds.count(), 1);
    EXPECT_EQ(tabs.Courant("SSTab1"), 6);
}

TEST(ListeSons, FilesOfTheFolderInOrderWithoutRegardToCase)
{
    TestEnvironment env;
    const QString dir = env.path("sons");
    ASSERT_TRUE(QDir().mkpath(dir + "/sous-dossier"));
    for (const char* name : {"b.wav", "A.wav", "c", ".cache", "Bip.mp3"}) {
        QFile f(dir + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(ListeSons(dir), QStringList({"A.wav", "b.wav", "Bip.mp3", "c"}));
    EXPECT_TRUE(ListeSons(env.path("absent")).isEmpty());
    EXPECT_TRUE(ListeSons(QString()).isEmpty());
}

} // namespace options_test
