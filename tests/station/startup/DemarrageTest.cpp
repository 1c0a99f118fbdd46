#include "station/startup/Demarrage.h"

#include "gripper/records/OperationRecords.h"
#include "gripperlink/GripperLink.h"
#include "peers/gripper/ScriptedGripper.h"
#include "platform/settings/SettingsStore.h"
#include "station/motion/Robot.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <memory>
#include <string>
#include <unistd.h>

using platform::SettingsStore;

namespace {

// Each test works under its own mailbox and lock prefix, set before anything uses one.
struct Prefixe {
    Prefixe()
    {
        static int n = 0;
        const std::string prefix = "dm" + std::to_string(getpid()) + "_" + std::to_string(++n) + "_";
        setenv("BRELITH_IPC_PREFIX", prefix.c_str(), 1);
    }
};

class FenetreEnregistree : public FenetreDemarrage {
public:
    void Titre(const QString& caption) override { titre = caption; }
    void EditeurParametres() override { appels << QStringLiteral("EditeurParametres"); }
    void TimerActif(bool on) override { appels << (on ? QStringLiteral("Timer on") : QStringLiteral("Timer off")); }
    void FinInitialisation() override { appels << QStringLiteral("FinInitialisation"); }
    void AfficheAstuces() override { appels << QStringLiteral("AfficheAstuces"); }
    void UtilisateurEnClair(const QString& name) override { appels << QStringLiteral("EnClair ") + name; }
    QString titre;
    QStringList appels;
};

QString Etat()
{
    return SettingsStore::GetSetting("VBulmix", "EtatProgramme", "EtatUlmix", "(aucun)");
}

void Ecrit(const QString& path, const QByteArray& contenu)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(contenu);
}

QByteArray Lit(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(absent)");
}

// The message zone's lines of the tag "*", without the tag and the time stamp.
QStringList Lignes(const QString& zone)
{
    QStringList out;
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d"));
    for (QString l : zone.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        if (!l.startsWith(QLatin1String("* ")))
            continue;
        l = l.mid(2);
        l.remove(stamp);
        out << l;
    }
    return out;
}

class DemarrageTest : public ::testing::Test {
protected:
    DemarrageTest() { ts.station->BaseDAO.close(); }
    ~DemarrageTest() override
    {
        peer.reset();
        gripperlink::Close_GripperLink();
    }
    Station& st() { return *ts.station; }
    QString base() const { return ts.env.baseFolder(); }

    Prefixe prefixe;
    TestStation ts;
    Robot robot{st()};
    FenetreEnregistree fenetre;
    Demarrage d{st(), robot, fenetre};
    std::unique_ptr<peers::ScriptedGripper> peer;
};

TEST(ValeurVersion, ThreeDigitsPerPart)
{
    const struct {
        const char* texte;
        qint32 valeur;
    } cas[] = {
        {"v3.5.37", 3005037},   {"V3.5.37 (14/12/2026)", 3005037}, {"3.5.37", 3005037}, {"", 0},
        {"v", 0},               {"1234.5.6", 234005006},           {"v3.10.0", 3010000}, {"v3.5.36", 3005036},
        {"12345", 345},         {"3.5", 3005000},                  {"V3.5.3x", 300503},
    };
    for (const auto& c : cas)
        EXPECT_EQ(Demarrage::ValeurVersion(QString::fromUtf8(c.texte)), c.valeur) << c.texte;
    EXPECT_GT(Demarrage::ValeurVersion("v3.10.0"), Demarrage::ValeurVersion(Demarrage::VersionMiniBrelith));
}

TEST_F(DemarrageTest, CommandLineSelectsTheStation)
{
    const struct {
        const char* ligne;
        int station; // 0: refused
    } cas[] = {{"", 1}, {"-x chg=3", 3}, {"CHG=12", 1}, {"CHG=0", 0}, {"CHG=x", 0}, {"CHG=", 0}, {"a CHG=4 CHG=2", 4}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.ligne);
        TestStation t;
        Robot r(*t.station);
        FenetreEnregistree f;
        Demarrage essai(*t.station, r, f);
        const bool ok = essai.Chargement(QString::fromLatin1(c.ligne));
        EXPECT_EQ(ok, c.station != 0);
        if (c.station != 0) {
            EXPECT_EQ(t.station->NumChargeur, c.station);
            EXPECT_EQ(f.titre, QStringLiteral("ULMIX-%1 ARRET  ").arg(c.station) + ProgramVersionText());
            EXPECT_TRUE(t.op.prompts.isEmpty());
        } else {
            EXPECT_TRUE(t.op.ended);
            ASSERT_EQ(t.op.prompts.size(), 1);
            EXPECT_EQ(t.op.prompts[0].text, "Defaut de n° de chargeur");
            EXPECT_EQ(t.op.prompts[0].icon, MsgIcon::Critical);
        }
        // The load step itself never records a state.
        EXPECT_EQ(Etat(), "(aucun)");
    }
}

TEST_F(DemarrageTest, EmptyDatabasePathEndsWithoutState)
{
    ASSERT_TRUE(SettingsStore::SaveSetting("VBbrecom", "GENERAL", "BaseFicDefaut", ""));
    EXPECT_FALSE(d.Chargement(QString()));
    EXPECT_TRUE(ts.op.ended);
    ASSERT_EQ(ts.op.prompts.size(), 1);
    EXPECT_EQ(ts.op.prompts[0].text, "Vous devez lancer VBbrelith pour creer le chemin de la base de données");
    EXPECT_EQ(Etat(), "(aucun)");
}

TEST_F(DemarrageTest, MissingDatabaseFileRecordsCloseOnly)
{
    const QString absent = ts.env.path("absente.db");
    ASSERT_TRUE(SettingsStore::SaveSetting("VBbrecom", "GENERAL", "BaseFicDefaut", absent));
    EXPECT_FALSE(d.Chargement(QString()));
    EXPECT_TRUE(ts.op.ended);
    ASSERT_EQ(ts.op.prompts.size(), 1);
    EXPECT_EQ(ts.op.prompts[0].text, "le fichier de base de données " + absent + " est absent");
    EXPECT_EQ(Etat(), "Close");
    EXPECT_FALSE(ts.op.zone.contains("Fermeture")) << ts.op.zone.toStdString();
}

TEST_F(DemarrageTest, OldTracesMovedAndLegacyFilesDeleted)
{
    QDir().mkpath(base() + "Traces");
    Ecrit(base() + "TracUlmix.txt", "ancienne trace\r\n");
    Ecrit(base() + "Traces/TracUlmix.txt", "courante\r\n");
    Ecrit(base() + "TracUlmix007.old", "sept");
    Ecrit(base() + "InvBreUlmix.txt", "x");
    Ecrit(base() + "TracUlmix.sav", "x");
    ASSERT_TRUE(d.Chargement(QString()));
    EXPECT_FALSE(QFile::exists(base() + "TracUlmix.txt"));
    EXPECT_TRUE(Lit(base() + "Traces/TracUlmix.txt").startsWith("ancienne trace")) << Lit(base() + "Traces/TracUlmix.txt").toStdString();
    EXPECT_EQ(Lit(base() + "Traces/TracUlmix007.old"), "sept");
    EXPECT_FALSE(QFile::exists(base() + "TracUlmix007.old"));
    EXPECT_FALSE(QFile::exists(base() + "InvBreUlmix.txt"));
    EXPECT_FALSE(QFile::exists(base() + "TracUlmix.sav"));
    for (const char* dossier : {"Technique", "Temp", "Traces"})
        EXPECT_TRUE(QFileInfo(base() + dossier).isDir()) << dossier;
    EXPECT_TRUE(st().Messages().TraceOuverte());
    EXPECT_EQ(Etat(), "(aucun)");
}

TEST_F(DemarrageTest, SecondInstanceWritesNoStateAndLeavesTheTracesAlone)
{
    Demarrage premiere(st(), robot, fenetre);
    ASSERT_FALSE(premiere.AutreInstance());
    ASSERT_TRUE(SettingsStore::SaveSetting("VBulmix", "EtatProgramme", "EtatUlmix", "Open"));
    Ecrit(base() + "TracUlmix.txt", "trace de la premiere\r\n");
    EXPECT_FALSE(d.Chargement(QString()));
    EXPECT_TRUE(ts.op.ended);
    EXPECT_TRUE(ts.op.prompts.isEmpty());
    EXPECT_EQ(Etat(), "Open");
    EXPECT_EQ(Lit(base() + "TracUlmix.txt"), "trace de la premiere\r\n");
    EXPECT_FALSE(st().Messages().TraceOuverte());
}

TEST_F(DemarrageTest, ShutdownClosesInOrderAndRecordsTheState)
{
    for (const bool avecGripper : {false, true}) {
        SCOPED_TRACE(avecGripper);
        TestStation t2;
        t2.station->BaseDAO.close();
        Robot r2(*t2.station);
        FenetreEnregistree f2;
        Demarrage arret(*t2.station, r2, f2);
        ASSERT_TRUE(arret.Chargement(QString()));
        ASSERT_TRUE(t2.station->BaseDAO.open(t2.databasePath).ok());
        ASSERT_TRUE(t2.station->Params().LectureParametres().ok());
        t2.station->Params().PortGripper = avecGripper ? QStringLiteral("9") : QString();
        std::unique_ptr<peers::ScriptedGripper> p2;
        if (avecGripper)
            p2 = std::make_unique<peers::ScriptedGripper>(&t2.clock);
        QString etatPendant;
        int appelsLaser = 0;
        arret.Hooks.CommandeLaser = [&](qint32 laser, const QString& cde) {
            ++appelsLaser;
            EXPECT_EQ(laser, 0);
            EXPECT_EQ(cde, "OFF");
            etatPendant = Etat();
            // A stop order handled during the shutdown's waits.
            arret.Dechargement();
        };
        t2.op.zone.clear();
        arret.Dechargement();
        EXPECT_EQ(etatPendant, "Fermeture en cours");
        EXPECT_EQ(Etat(), "Close");
        EXPECT_EQ(appelsLaser, 1);
        EXPECT_TRUE(t2.op.ended);
        EXPECT_FALSE(t2.station->BaseDAO.isOpen());
        EXPECT_FALSE(t2.station->Messages().TraceOuverte());
        const QStringList attendu = {
            " Fermeture du programme ULMIX demandée...",
            " mémorisation des compteurs",
            " fermeture des ports de communications",
            " fermeture de la base",
            avecGripper ? "rep=True  status= 0" : " NE FERME PAS GREVON car n° com inconnu",
            " ferme la trace",
            " fin programme",
        };
        EXPECT_EQ(Lignes(t2.op.zone), attendu);
        if (avecGripper) {
            ASSERT_EQ(p2->RequestedOpCodes().size(), 1u);
            EXPECT_EQ(p2->RequestedOpCodes()[0], gripper::GripperOp::CLOSE);
        }
        p2.reset();
        gripperlink::Close_GripperLink();
    }
}

} // namespace
