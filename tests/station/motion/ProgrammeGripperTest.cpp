// The gripper program's start: the command line reaches the program as a list of arguments,
// no shell reads it, and the program runs in its own folder. Its end: only a copy the station
// launched is signalled, never a process that has its id.

#include "station/motion/ProgrammeGripper.h"

#include "station/core/Station.h"
#include "tests/support/ProcessusEnfant.h"
#include "tests/support/RestesProgrammes.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <optional>
#include <string>

#include <unistd.h>

namespace programme_gripper_test {

namespace {

// Each test gets its own station and its own launcher built on that station, so parameters,
// messages and launch records do not carry over from one test to the next.
class ProgrammeGripperTest : public ::testing::Test {
protected:
    Station& st() { return *ts.station; }
    // The text of messages shown to the operator. It accumulates, so tests that make several calls
    // clear ts.op.zone before the one whose lines they check.
    QString zone() const { return ts.op.zone; }

    // The recording program linked under the name and folder given (made when missing).
    QString Installe(const QString& chemin)
    {
        // QFile::link creates no folders and fails when the name is already taken, so the folder
        // is made first and a test installs a given path once. EXPECT is used because ASSERT
        // cannot return from a function that has a value to give back.
        EXPECT_TRUE(QDir().mkpath(QFileInfo(chemin).path()));
        EXPECT_TRUE(QFile::link(QStringLiteral(ENREGISTRE_ARGUMENTS), chemin));
        return chemin;
    }
    // The arguments the program wrote in its folder, waited for with a generous bound.
    static QStringList Arguments(const QString& dossier)
    {
        // Looking for the file in the given folder also checks where the program ran: started
        // elsewhere, it would leave nothing here and the wait would run out.
        QFile f(dossier + QStringLiteral("/arguments.txt"));
        const QDeadlineTimer limite(30000);
        while (!f.exists() && !limite.hasExpired())
            QThread::msleep(10);
        // Reached without a file once the wait has run out. The marker makes the caller's
        // comparison fail readably, where an empty list could pass for a launch without arguments.
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("<nothing written>")};
        QStringList lignes = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        // Each argument ends with a newline, so the split leaves an empty last element:
        // "-AZ\n-COM9\n" gives "-AZ", "-COM9" and "", and the last is dropped.
        lignes.removeLast();
        f.close();
        // Removed so that the next launch in the same folder is waited for afresh, instead of its
        // caller reading the arguments of the previous one.
        f.remove();
        return lignes;
    }

    // Must stay declared before programme, whose initializer calls st() and so dereferences
    // ts.station. Destruction runs the other way round, so the launcher goes before the station it
    // refers to.
    TestStation ts;
    ProgrammeGripper programme{st()};
};

} // namespace

TEST_F(ProgrammeGripperTest, TheCommandLineOfEachKindOfPort)
{
    // The configured path in its usual form, under the installation's base folder.
    const QString dossier = st().RepertoireBase + QStringLiteral("Grevon");
    Installe(dossier + QStringLiteral("/Grevon_Gripper.exe"));
    st().Params().CheminProgGripper = QStringLiteral("C:\\brelith\\Grevon\\Grevon_Gripper.exe -AZ");
    struct Cas {
        const char* port;
        const char* option;
    };
    // The rows sit on both sides of the boundary: "123", three characters, still gives -COM, while
    // "1234", four characters, gives -IP although it is all digits.
    const Cas cas[] = {{"9", "-COM9"}, {"123", "-COM123"}, {"1234", "-IP1234"}, {"192.168.1.20", "-IP192.168.1.20"}};
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.port);
        st().Params().PortGripper = QString::fromLatin1(c.port);
        // Without this, the line of an earlier row could satisfy the check on the message below.
        ts.op.zone.clear();
        EXPECT_TRUE(programme.LanceProgrammeGripper());
        // The order matters too: the configured options come first and the port option is added
        // after them.
        EXPECT_EQ(Arguments(dossier), (QStringList{QStringLiteral("-AZ"), QString::fromLatin1(c.option)}));
        EXPECT_GT(programme.Pid(), 0);
        EXPECT_TRUE(zone().contains(QStringLiteral(" lance programme GREVON C:\\brelith\\Grevon\\Grevon_Gripper.exe -AZ ") +
                                    QString::fromLatin1(c.option)))
            << zone().toStdString();
    }
    // The station's own current folder is left alone.
    EXPECT_NE(QDir::currentPath(), dossier);
}

TEST_F(ProgrammeGripperTest, NoShellReadsTheCommandLine)
{
    // A quoted path may hold blanks; everything else is passed as it is.
    const QString dossier = st().RepertoireBase + QStringLiteral("dossier avec blanc");
    // The folder's name holds blanks, so the launch works only if the quotes in the configured
    // text keep the path in one piece.
    const QString chemin = Installe(dossier + QStringLiteral("/gripper"));
    // Outside the quotes the text is cut at blanks and nowhere else. A shell would act on the
    // semicolon, ${IFS}, $(...), the backquotes and the pipe, each of which would create a file
    // named piege.
    st().Params().CheminProgGripper =
        QLatin1Char('"') + chemin + QStringLiteral("\" -AZ;touch${IFS}piege1 $(touch piege2) `touch piege3`|touch piege4");
    // The port holds a blank yet must arrive as one argument, which shows that the option is added
    // after the text has been split. Being longer than three characters, it takes the -IP form.
    st().Params().PortGripper = QStringLiteral("9;touch piege5");
    EXPECT_TRUE(programme.LanceProgrammeGripper());
    EXPECT_EQ(Arguments(dossier), (QStringList{"-AZ;touch${IFS}piege1", "$(touch", "piege2)", "`touch", "piege3`|touch",
                                               "piege4", "-IP9;touch piege5"}));
    // Both folders are searched because a shell could have run in the program's folder or in the
    // test's own. Arguments() has already waited for the program, so the launch has taken place by
    // now.
    EXPECT_EQ(QDir(dossier).entryList({QStringLiteral("piege*")}, QDir::Files), QStringList());
    EXPECT_EQ(QDir::current().entryList({QStringLiteral("piege*")}, QDir::Files), QStringList());
}

TEST_F(ProgrammeGripperTest, AMissingPathOrPortStartsNothing)
{
    const QString dossier = st().RepertoireBase + QStringLiteral("Grevon");
    const QString chemin = Installe(dossier + QStringLiteral("/Grevon_Gripper.exe"));
    struct Cas {
        QString chemin, port;
    };
    // One thing is wrong in each row: first a usable path with an empty port, then a usable port
    // with the path "ab". The second shows that a path can be refused as unknown without being
    // empty.
    const Cas cas[] = {{chemin, QString()}, {QStringLiteral("ab"), QStringLiteral("9")}};
    for (const Cas& c : cas) {
        st().Params().CheminProgGripper = c.chemin;
        st().Params().PortGripper = c.port;
        ts.op.zone.clear();
        EXPECT_FALSE(programme.LanceProgrammeGripper());
        EXPECT_TRUE(zone().contains(
            QStringLiteral(" n'ouvre pas GREVON car le nom de programme ou le n° de port est inconnu")));
        EXPECT_FALSE(zone().contains(QStringLiteral("lance programme")));
    }
    // No process id is held when nothing was started, so 0 means that there is no launch.
    EXPECT_EQ(programme.Pid(), 0);
}

// Nothing is started here: the configured text is only taken apart, so the /opt paths need not
// exist.
TEST_F(ProgrammeGripperTest, ThePathsFolderAndOptions)
{
    struct Cas {
        const char* chemin;
        QString programme, dossier;
        QStringList options;
    };
    const QString base = st().RepertoireBase;
    // The third row has separators inside an option, and they must not move the folder: it stays
    // /opt/grevon. ProgrammeMiseAJour() cuts the same kind of text differently, at the last
    // separator of the whole.
    const Cas cas[] = {
        {"C:\\brelith\\Grevon\\Grevon_Gripper.exe -AZ", base + "Grevon/Grevon_Gripper.exe", base + "Grevon", {"-AZ"}},
        {"/opt/grevon/Grevon_Gripper", "/opt/grevon/Grevon_Gripper", "/opt/grevon", {}},
        {"/opt/grevon/Grevon_Gripper -AZ -D/srv/donnees/", "/opt/grevon/Grevon_Gripper", "/opt/grevon",
         {"-AZ", "-D/srv/donnees/"}},
        // A bare name is looked up as programs are; it names no folder.
        {"Grevon_Gripper -AZ", "Grevon_Gripper", "", {"-AZ"}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.chemin);
        st().Params().CheminProgGripper = QString::fromUtf8(c.chemin);
        const ProgrammeGripper::LigneCommande ligne = programme.CommandeProgramme();
        EXPECT_EQ(ligne.programme, c.programme);
        EXPECT_EQ(ligne.options, c.options);
        EXPECT_EQ(programme.DossierProgramme(), c.dossier);
    }
}

TEST_F(ProgrammeGripperTest, TheParameterFileIsBackedUpUnderTheMomentAndTheUser)
{
    const QString dossier = st().RepertoireBase + QStringLiteral("Grevon");
    // The parameter file is found through the configured program path: its folder is Parameter,
    // inside the program's own folder.
    st().Params().CheminProgGripper = QStringLiteral("C:\\brelith\\Grevon\\Grevon_Gripper.exe -AZ");
    st().UtilisateurSav = QStringLiteral("sav1");
    ASSERT_TRUE(QDir().mkpath(dossier + QStringLiteral("/Parameter")));

    // No parameter file: nothing, not even a line.
    EXPECT_TRUE(programme.SauveParametresGripper());
    // The text is not cleared before this check, so it also relies on the station starting without
    // messages.
    EXPECT_EQ(zone(), QString());
    EXPECT_EQ(QDir(dossier + QStringLiteral("/Parameter")).entryList(QDir::Files), QStringList());

    QFile source(dossier + QStringLiteral("/Parameter/GripperParameter.XML"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("<Parametres/>");
    source.close();
    EXPECT_TRUE(programme.SauveParametresGripper());
    // The underscore in the pattern leaves out the source file itself, so only backups are
    // counted.
    const QStringList copies =
        QDir(dossier + QStringLiteral("/Parameter")).entryList({QStringLiteral("GripperParameter.XML_*")}, QDir::Files);
    // ASSERT, because copies[0] is read below and would be out of range on an empty list.
    ASSERT_EQ(copies.size(), 1);
    // The twelve digits are the local time as yyMMddHHmmss: 5 March 2031 at 14:07:09 gives
    // 310305140709. The user's name follows.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^GripperParameter\\.XML_\\d{12}_sav1\\.xml$")).match(copies[0]).hasMatch())
        << copies[0].toStdString();
    QFile copie(dossier + QStringLiteral("/Parameter/") + copies[0]);
    ASSERT_TRUE(copie.open(QIODevice::ReadOnly));
    EXPECT_EQ(copie.readAll(), "<Parametres/>");
    EXPECT_TRUE(zone().contains(QStringLiteral(" Sauvegarde GripperParameter.XML --> .../Parameter/") + copies[0]))
        << zone().toStdString();
}

// A separator in the user's name stays out of the backup's path; a copy that fails is said,
// with its cause, and never announced as done.
TEST_F(ProgrammeGripperTest, TheBackupFailsOnlyWhenTheCopyDoesAndSaysWhy)
{
    const QString parametres = st().RepertoireBase + QStringLiteral("Grevon/Parameter");
    st().Params().CheminProgGripper = QStringLiteral("C:\\brelith\\Grevon\\Grevon_Gripper.exe -AZ");
    ASSERT_TRUE(QDir().mkpath(parametres));
    QFile source(parametres + QStringLiteral("/GripperParameter.XML"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("<Parametres/>");
    source.close();
    // Lists files alone, so the folders planted for CibleDossier do not count as backups.
    const auto copies = [&parametres] {
        return QDir(parametres).entryList({QStringLiteral("GripperParameter.XML_*")}, QDir::Files);
    };
    // Empties the folder of what the previous row left, planted folders included, but keeps
    // GripperParameter.XML, which has no underscore after its name. It needs the folder to be
    // writable again, which the guard below sees to at the end of each row.
    const auto nettoie = [&parametres] {
        for (const QFileInfo& i : QDir(parametres).entryInfoList({QStringLiteral("GripperParameter.XML_*")},
                                                                 QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
            EXPECT_TRUE(i.isDir() ? QDir(i.filePath()).removeRecursively() : QFile::remove(i.filePath()));
    };
    // The ways in which a copy is made to fail: its name is taken by a folder, its folder refuses
    // new entries, or its name is longer than the file system accepts.
    enum class Echec { Aucun, CibleDossier, DossierLectureSeule, NomTropLong };
    struct Cas {
        QString utilisateur;
        Echec echec;
        const char* suffixe; // of the backup made
    };
    // Both kinds of separator become an underscore and dots are kept: ../..\a/ gives .._.._a_, so
    // the name can no longer climb out of the folder. The 300 letters of the last row exceed the
    // 255 bytes that usual file systems allow for a name.
    const Cas cas[] = {
        {QStringLiteral("DUPONT/X"), Echec::Aucun, "_DUPONT_X.xml"},
        {QStringLiteral("../..\\a/"), Echec::Aucun, "_.._.._a_.xml"},
        {QStringLiteral("X"), Echec::CibleDossier, ""},
        {QStringLiteral("X"), Echec::DossierLectureSeule, ""},
        {QString(300, QLatin1Char('X')), Echec::NomTropLong, ""},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.utilisateur.left(20).toStdString() + " " + std::to_string(int(c.echec)));
        // Root is not held back by the permission bits, so the copy would succeed and the row
        // would fail for no good reason.
        if (c.echec == Echec::DossierLectureSeule && ::geteuid() == 0) {
            std::printf("read-only folder row skipped: root writes into it anyway\n");
            continue;
        }
        nettoie();
        st().UtilisateurSav = c.utilisateur;
        if (c.echec == Echec::CibleDossier) {
            // The backup's name, for this second and the next few, is taken by a folder.
            const QDateTime maintenant = QDateTime::currentDateTime();
            // The backup takes its own time when it is called, perhaps a second or more after this
            // one. Five names are taken: starting at 14:07:58, those of 14:07:58 to 14:08:02.
            for (int s = 0; s < 5; ++s) {
                ASSERT_TRUE(QDir(parametres).mkdir(QStringLiteral("GripperParameter.XML_") +
                                                   maintenant.addSecs(s).toString(QStringLiteral("yyMMddHHmmss")) +
                                                   QStringLiteral("_X.xml")));
            }
        }
        if (c.echec == Echec::DossierLectureSeule) {
            // Read and execute rights still let the source be found and read; without the write
            // right no new entry can be made, so it is the copy that fails.
            ASSERT_TRUE(QFile::setPermissions(parametres, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        // Gives the write right back however the row ends, including an ASSERT that returns early.
        // Otherwise the next cleaning, and the removal of the station's folder, could not delete
        // anything in it.
        const auto rend = qScopeGuard([&parametres] {
            QFile::setPermissions(parametres, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        ts.op.zone.clear();
        const bool fait = programme.SauveParametresGripper();
        // The result has to be true in the rows without a planned failure and false in the others.
        EXPECT_EQ(fait, c.echec == Echec::Aucun);
        if (fait) {
            ASSERT_EQ(copies().size(), 1);
            EXPECT_TRUE(copies()[0].endsWith(QLatin1String(c.suffixe))) << copies()[0].toStdString();
            EXPECT_TRUE(zone().contains(QStringLiteral(" Sauvegarde GripperParameter.XML --> .../Parameter/") + copies()[0]))
                << zone().toStdString();
        } else {
            // A failed copy must not leave a partial file that could later be taken for a backup.
            EXPECT_TRUE(copies().isEmpty());
            EXPECT_FALSE(zone().contains(QStringLiteral(" Sauvegarde GripperParameter.XML -->"))) << zone().toStdString();
            EXPECT_TRUE(zone().contains(QStringLiteral(" Err: sauvegarde GripperParameter.XML impossible --> .../Parameter/")))
                << zone().toStdString();
        }
    }
}

TEST_F(ProgrammeGripperTest, TheUpdaterIsTakenAtTheLastSeparatorOfTheWholeText)
{
    const QString base = st().RepertoireBase;
    struct Cas {
        QString chemin;
        QString programme;
        QString dossier;
    };
    // In the second row the last separator is the one before x, so everything up to
    // /opt/g/Grevon_Gripper -D/data is taken as the folder. A program directly under the root
    // keeps "/" as its folder, and a bare name, having no separator, gives two empty texts.
    const Cas cas[] = {
        {QStringLiteral("C:\\brelith\\Grevon\\Grevon_Gripper.exe -AZ"), base + QStringLiteral("Grevon/Grevon_Update"),
         base + QStringLiteral("Grevon")},
        // A separator inside the options counts: the updater is looked for there.
        {QStringLiteral("/opt/g/Grevon_Gripper -D/data/x"), QStringLiteral("/opt/g/Grevon_Gripper -D/data/Grevon_Update"),
         QStringLiteral("/opt/g/Grevon_Gripper -D/data")},
        {QStringLiteral("/Grevon_Gripper"), QStringLiteral("/Grevon_Update"), QStringLiteral("/")},
        // The installer quotes a path with blanks; the quotes are not part of it.
        {QStringLiteral("\"/opt/my store/Grevon/Grevon_Gripper\" -AZ -COM1"),
         QStringLiteral("/opt/my store/Grevon/Grevon_Update"), QStringLiteral("/opt/my store/Grevon")},
        {QStringLiteral("\"C:\\brelith\\Grevon\\Grevon_Gripper.exe\" -AZ"), base + QStringLiteral("Grevon/Grevon_Update"),
         base + QStringLiteral("Grevon")},
        {QStringLiteral("Grevon_Gripper -AZ"), QString(), QString()},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.chemin.toStdString());
        st().Params().CheminProgGripper = c.chemin;
        const ProgrammeGripper::MiseAJour m = programme.ProgrammeMiseAJour();
        EXPECT_EQ(m.programme, c.programme);
        EXPECT_EQ(m.dossier, c.dossier);
    }
}

TEST_F(ProgrammeGripperTest, TheUpdaterGetsThePortOptionAloneAndRunsInItsFolder)
{
    const QString dossier = st().RepertoireBase + QStringLiteral("Grevon");
    // The updater is installed without an extension, the name ProgrammeMiseAJour() gives whether
    // or not the gripper program has .exe.
    Installe(dossier + QStringLiteral("/Grevon_Update"));
    st().Params().CheminProgGripper = QStringLiteral("C:\\brelith\\Grevon\\Grevon_Gripper -AZ");
    const QString avant = QDir::currentPath();
    for (const char* port : {"9", "COM", "10.0.0.7"}) {
        SCOPED_TRACE(port);
        st().Params().PortGripper = QString::fromLatin1(port);
        ASSERT_TRUE(programme.LanceMiseAJour());
        // One argument is expected: -AZ from the configured path belongs to the gripper program
        // and is not handed on.
        EXPECT_EQ(Arguments(dossier), QStringList{programme.OptionPort()});
        QFile f(dossier + QStringLiteral("/dossier.txt"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The canonical path is compared because a process reports its current folder with links
        // resolved, and the temporary folder may be reached through one.
        EXPECT_EQ(QString::fromUtf8(f.readAll()).trimmed(), QDir(dossier).canonicalPath());
    }
    EXPECT_EQ(QDir::currentPath(), avant);
    st().Params().PortGripper = QStringLiteral("COM");
    // The port's text is added as it is, so a port already written COM gives the prefix twice.
    // With three characters it is still on the -COM side.
    EXPECT_EQ(programme.OptionPort(), QStringLiteral("-COMCOM"));
    // A bare name gives no folder in which to look for the updater, so the launch is refused.
    st().Params().CheminProgGripper = QStringLiteral("Grevon_Gripper");
    EXPECT_FALSE(programme.LanceMiseAJour());
}

// The record of a launch names a process by its id; once that copy has ended another process
// may get the id. The station's end of its gripper program must reach the copy it launched and
// nothing else: a process under the id that started before the launch, or runs another
// program, is not it, nor is anything once the copy has gone.
TEST_F(ProgrammeGripperTest, TheShutdownSignalsOnlyTheCopyItLaunched)
{
    // The test's own executable with links resolved, the form in which the system reports what a
    // process runs.
    const QString test = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const QString autre = QStringLiteral(ENREGISTRE_ARGUMENTS);
    // Says what stands under the recorded id when the shutdown comes; only Lance is a copy that
    // may be signalled.
    enum class Sous { AvantLeLancement, AutreProgramme, FiniDepuis, Lance };
    struct Cas {
        const char* nom;
        Sous sous;
        bool signale;
    };
    const Cas cas[] = {
        {"a process started before the launch has the id", Sous::AvantLeLancement, false},
        {"a process running another program has the id", Sous::AutreProgramme, false},
        {"the launched copy has ended since", Sous::FiniDepuis, false},
        {"the launched copy stays", Sous::Lance, true},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        ProcessusEnfant enfant(false, false);
        ASSERT_GT(enfant.pid, 0);
        // Read from the running child, because the first case needs the start moment the system
        // holds for it.
        const std::optional<ProcessusLance::Identite> identite = ProcessusLance::Identite::De(enfant.pid);
        ASSERT_TRUE(identite.has_value());
        switch (c.sous) {
        case Sous::AvantLeLancement: {
            // The launch comes a clock tick after the process under the id started.
            const QDeadlineTimer limite(30000);
            // Waits until the clock is strictly past the child's start: if that is 500, the loop
            // ends at 501. With equal values the record would not be later than the process, and
            // the case would test nothing.
            while (ProcessusLance::Maintenant() <= identite->debut && !limite.hasExpired())
                QThread::msleep(1);
            // The program is the test's own here, so that the start moment is what tells the child
            // from the recorded launch.
            programme.Retient(ProcessusLance(enfant.pid, ProcessusLance::Maintenant(), test));
            break;
        }
        case Sous::AutreProgramme:
            // Here the recorded moment is the child's own and the program is what differs.
            programme.Retient(ProcessusLance(enfant.pid, enfant.depuis, autre));
            break;
        case Sous::FiniDepuis:
            programme.Retient(enfant.Lance());
            // The record must match while the child lives; otherwise the later refusal could come
            // from a bad record instead of from the child's end.
            ASSERT_TRUE(programme.DernierEnCours());
            ASSERT_TRUE(enfant.Tue());
            break;
        case Sous::Lance:
            programme.Retient(enfant.Lance());
            break;
        }
        EXPECT_EQ(programme.DernierEnCours(), c.signale);
        ts.op.zone.clear();
        // True means there was nothing to end; false means a copy was still running and had to be
        // signalled.
        EXPECT_EQ(programme.TermineProgramme(0), !c.signale);
        const QString ligne =
            QStringLiteral(" programme GREVON (pid %1) toujours en cours: arrêté par SIGTERM").arg(enfant.pid);
        EXPECT_EQ(zone().contains(ligne), c.signale) << zone().toStdString();
        if (!c.signale) {
            EXPECT_FALSE(zone().contains(QStringLiteral("arrêté par"))) << zone().toStdString();
        }
        // The first signal that reached the process is the one it ended by.
        ASSERT_TRUE(enfant.Tue());
        EXPECT_EQ(enfant.SignalDeFin(), c.signale ? SIGTERM : SIGKILL);
        // The record is dropped whether or not a signal was sent, so the next row starts without a
        // launch.
        EXPECT_FALSE(programme.ALance());
    }
}

// What the station launched from its configured path is the copy it holds, whether the path
// names the file through a link or is a name looked up as programs are.
TEST_F(ProgrammeGripperTest, TheCopyLaunchedIsHeldAndEndedWhateverItsPathSays)
{
    // Keeps the shell running until it is signalled. The quoted loop reaches sh as one argument
    // after -c, and the port option added behind it merely becomes the shell's $0. The sleeps are
    // short so that one left behind by the ended shell soon finishes.
    const QString boucle = QStringLiteral(" -c \"while :; do sleep 0.1; done\"");
    const QString lien = st().RepertoireBase + QStringLiteral("Grevon/Grevon_Gripper");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(lien).path()));
    // The process will run the file behind /bin/sh, not one named Grevon_Gripper, so recognising
    // the copy by its configured path as written would fail.
    ASSERT_TRUE(QFile::link(QStringLiteral("/bin/sh"), lien));
    st().Params().PortGripper = QStringLiteral("9");
    for (const QString& chemin : {lien, QStringLiteral("sh")}) {
        SCOPED_TRACE(chemin.toStdString());
        st().Params().CheminProgGripper = chemin + boucle;
        ASSERT_TRUE(programme.LanceProgrammeGripper());
        // Kept in a local because TermineProgramme() drops the record, while the id is still
        // needed for the message, the wait and the guard.
        const qint64 pid = programme.Pid();
        // A copy that a failure leaves running does not outlive the test.
        const auto restes = qScopeGuard([&] {
            if (RestesProgrammes::Execute(pid, QStandardPaths::findExecutable(chemin)))
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        });
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(programme.DernierEnCours());
        ts.op.zone.clear();
        // False, because the copy was still running and had to be signalled.
        EXPECT_FALSE(programme.TermineProgramme(0));
        EXPECT_TRUE(zone().contains(
            QStringLiteral(" programme GREVON (pid %1) toujours en cours: arrêté par SIGTERM").arg(pid)))
            << zone().toStdString();
        // SIGTERM is only sent by the call above; the process ends a little later, so its
        // disappearance is waited for within a bound.
        const QDeadlineTimer limite(30000);
        while (ProgrammeGripper::ProcessusEnCours(pid) && !limite.hasExpired())
            QThread::msleep(10);
        EXPECT_FALSE(ProgrammeGripper::ProcessusEnCours(pid));
    }
}

} // namespace programme_gripper_test
