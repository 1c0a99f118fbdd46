// The station program's composition, and what its runs must not leave behind.

#include "station/app/ProgrammeUlmix.h"
#include "tests/support/PrefixeMailbox.h"
#include "tests/support/RestesProgrammes.h"
#include "tests/support/StationSimulee.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <unistd.h>

using namespace station_simulee;

// The start runs every step its hooks give it: an unset hook would silently leave its step
// out of the program's start.
TEST(ProgrammeUlmix, TheCompositionWiresEveryHookOfTheStart)
{
    TestEnvironment env;
    ScriptedOperator op;
    platform::VirtualClock horloge;
    ProgrammeUlmix programme(op, horloge);

    EXPECT_EQ(programme.demarrage.Hooks.NonBranches(), QStringList());
    programme.demarrage.Hooks.GenereOrdrePourGET = nullptr;
    EXPECT_EQ(programme.demarrage.Hooks.NonBranches(), QStringList{QStringLiteral("GenereOrdrePourGET")});
}

// A gripper program a failed run left running, as a station launches it (detached, not a
// child of the test), holding its mailboxes: the test's guard ends it by its id and removes
// what it held. A process id that another program has taken meanwhile is left alone.
TEST(RestesProgrammes, AGripperProgramLeftRunningAndItsMailboxesAreGone)
{
    TestEnvironment env;
    const QString prefixe = QStringLiteral("rp%1_").arg(getpid());
    const QString dossier = env.path(QStringLiteral("grevon")) + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(dossier));
    QProcess lanceur;
    lanceur.setProgram(QStringLiteral(GREVON_GRIPPER));
    lanceur.setArguments({QStringLiteral("-SIM"), QStringLiteral("-D") + dossier});
    lanceur.setProcessEnvironment(Environnement(env.path(QStringLiteral("run")), prefixe));
    qint64 pid = 0;
    ASSERT_TRUE(lanceur.startDetached(&pid));
    const QString boite = QStringLiteral("/dev/shm/") + prefixe + QStringLiteral("MB_Grevon_Gripper_TaskCmd");
    const bool ouvert = AttendQue([&] { return QFile::exists(boite); }, std::chrono::seconds(60));
    {
        RestesProgrammes restes(prefixe);
        restes.Surveille(pid, QStringLiteral(GREVON_GRIPPER));
        restes.Surveille(getpid(), QStringLiteral("/un/autre/programme"));
        ASSERT_TRUE(ouvert);
        ASSERT_TRUE(RestesProgrammes::Execute(pid, QStringLiteral(GREVON_GRIPPER)));
    }
    EXPECT_FALSE(RestesProgrammes::Execute(pid, QStringLiteral(GREVON_GRIPPER)));
    EXPECT_EQ(ObjetsDuPrefixe(prefixe), QStringList());
}
