#include "station/startup/Demarrage.h"

#include "gripper/records/OperationRecords.h"
#include "gripperlink/GripperLink.h"
#include "peers/gripper/ScriptedGripper.h"
#include "platform/db/schema/Schema.h"
#include "platform/settings/SettingsStore.h"
#include "station/boxes/OutilsGripper.h"
#include "station/motion/Robot.h"
#include "station/startup/LigneCommande.h"
#include "station/startup/ServicesDemarrage.h"
#include "tests/support/ChangementTenu.h"
#include "tests/support/DeclencheurRefus.h"
#include "tests/support/PendantAttenteGripper.h"
#include "tests/support/ProcessusEnfant.h"
#include "tests/support/RestesProgrammes.h"
#include "tests/support/PrefixeMailbox.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTimer>
#include <QTest>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace demarrage_test {

using platform::SettingsStore;

namespace {

// Each test works under its own mailbox and lock prefix, set before anything uses one.
struct Prefixe : PrefixeMailbox {
    Prefixe() : PrefixeMailbox("dm") {}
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

// A start-up of its own over a fresh station whose base is not open yet, as the program finds
// it at its start; a test names its parts: auto& [t, r, f, dm] = ...
struct DemarrageSeul {
    TestStation t;
    // The base is closed before anything is built over the station.
    Robot r{(t.station->BaseDAO.close(), *t.station)};
    FenetreEnregistree f;
    Demarrage dm{*t.station, r, f};
};

// The gripper configured on station 1 of this base (its port entry set), so that the start
// acquires it.
void GripperConfigure(const QString& databasePath)
{
    platform::Database db;
    ASSERT_TRUE(db.open(databasePath).ok());
    ASSERT_TRUE(db.exec("INSERT OR REPLACE INTO ULX_ParamChargeurs (CodeChargeur, Categorie, CodeVariable, Valeur) "
                        "VALUES (1, 'Communication', 'ComGripper', '9')")
                    .ok());
}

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

TEST_F(DemarrageTest, CountersLabel)
{
    Parametres& p = st().Params();
    p.CptDeplacements = 12;
    p.CptDistanceParcourue = 3.25;
    p.CptBoitesGET = 7;
    p.CptBoitesEjectees = 5;
    p.CptBoitesEntrees = 9;
    EXPECT_EQ(d.TexteCompteurs(),
              "12 mvts\r\n3.25 m\r\n7 boites (GET)\r\n5 boites éject.\r\n9 boites Zone Chg");
    // A long distance keeps its three decimals.
    p.CptDistanceParcourue = 12345.678;
    EXPECT_TRUE(d.TexteCompteurs().contains("\r\n12345.678 m\r\n")) << d.TexteCompteurs().toStdString();
}

TEST_F(DemarrageTest, ProgramAssociatedWithADocument)
{
    const QString data = ts.env.path("data");
    qputenv("XDG_DATA_HOME", data.toLocal8Bit());
    QDir().mkpath(data + "/applications");
    QDir().mkpath(ts.env.configRoot());
    const QString lecteur = ts.env.path("lecteur");
    Ecrit(lecteur, "#!/bin/sh\n");
    QFile::setPermissions(lecteur, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    Ecrit(data + "/applications/lecteur.desktop",
          ("[Desktop Entry]\nType=Application\nName=Lecteur\nExec=" + lecteur + " %f\n").toUtf8());
    Ecrit(ts.env.configRoot() + "/mimeapps.list", "[Default Applications]\napplication/pdf=lecteur.desktop;\n");
    const QString manuel = ts.env.path("manuel.pdf");
    Ecrit(manuel, "%PDF-1.4\n");
    EXPECT_EQ(Demarrage::CheminExecutable(manuel), lecteur);
    EXPECT_EQ(Demarrage::CheminExecutable(ts.env.path("absent.pdf")), "");
    const QString autre = ts.env.path("donnees.brelith-inconnu");
    Ecrit(autre, QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(Demarrage::CheminExecutable(autre), "");
    qunsetenv("XDG_DATA_HOME");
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

// What the program refuses before it starts: an argument other than CHG=... and PARAM=...
// (any letter case); the station number's value is the start's to check.
TEST(LigneCommande, AnArgumentOtherThanTheStationsOwnIsUnknown)
{
    const struct {
        QStringList arguments;
        QString inconnu;
    } cas[] = {
        {{}, ""},
        {{"chg=3", "Param=", "PARAM=oui", "CHG=x"}, ""},
        {{"-x", "chg=3"}, "-x"},
        {{"CHG=2", "CHG"}, "CHG"},
        {{"PARAM"}, "PARAM"},
        {{"--help"}, "--help"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(ArgumentInconnu(c.arguments), c.inconnu);
    }
}

TEST_F(DemarrageTest, ParamOptionOpensTheEditorBeforeTheStart)
{
    class Editeur : public FenetreEnregistree {
    public:
        explicit Editeur(Station& s) : s_(s) {}
        void EditeurParametres() override
        {
            utilisateur = s_.UtilisateurSav;
            baseOuverte = s_.BaseDAO.isOpen();
        }
        Station& s_;
        QString utilisateur;
        bool baseOuverte = true;
    } editeur(st());
    Demarrage dm(st(), robot, editeur);
    ASSERT_TRUE(dm.Chargement("CHG=1 param=x"));
    EXPECT_EQ(editeur.utilisateur, "Params");
    EXPECT_FALSE(editeur.baseOuverte);
    EXPECT_TRUE(st().UtilisateurSav.isEmpty());
    EXPECT_FALSE(st().Params().CheminProgGripper.isEmpty()); // the parameters were read
    ASSERT_EQ(ts.op.prompts.size(), 1);
    EXPECT_EQ(ts.op.prompts[0].text, "Appuyer sur 'OK' pour démarrer le programme ULMIX");
    EXPECT_EQ(ts.op.prompts[0].icon, MsgIcon::Information);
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

// A connection text is read as the server's library reads it and never shown as written: the
// start that refuses it names the base by its masked form alone, in the message zone, the
// message box and the traces alike. The keyword form is a server's text too.
TEST(DemarrageTexteServeur, ARefusedConnectionTextIsNeverShownAsWritten)
{
    const std::pair<const char*, const char*> cas[] = {
        {"postgresql://ulmix:Sekr?3tA6@host/brelith", "mot de passe"},
        {"postgresql://h/b?sslmode=prefer%09password=Sekr3t", "illisible"},
        {"postgresql://h/b?application_name=st%0Apassword%3DSekr3t", "valeur de 'application_name'"},
        {"postgresql://h/b?user=ulmix?password=Sekr3tC1", "illisible"},
        {"host=h dbname=b password=Sekr3t", "mot de passe"},
        {"postgresql://station:Qv9@Sekr4Xp8Tz@db.example.org/stock", "mot de passe"},
        // Meant as a server's text however mistyped: never looked for as a file.
        {"postgresql:/ulmix:Sekr7Wx@/brelith", "illisible"},
        {"\xEF\xBB\xBFpostgresql://u:Sekr3t@h/b", "mot de passe"},
        {"host-addr=h password=Sekr3t", "illisible"},
        // A password holding '/': the library would read its tail as the base.
        {"postgresql://station:2024/Sekr7x@db.example.org", "« @ »"},
        // A server's text whose scheme was forgotten: never looked for as a file either.
        {"db.example.org:5432/stock?user=u&password=Sekr3t", "sans « postgresql:// »"},
        {"u:Sekr3t@h/stock", "sans « postgresql:// »"},
    };
    for (const auto& [texte, raison] : cas) {
        SCOPED_TRACE(texte);
        DemarrageSeul seul;
        auto& [t, r, f, dm] = seul;
        ASSERT_TRUE(SettingsStore::SaveSetting("VBbrecom", "GENERAL", "BaseFicDefaut", texte));
        if (dm.Chargement(QString()))
            dm.Activation();
        const QString montre = platform::ShownBaseText(texte);
        EXPECT_EQ(montre, QStringLiteral("postgresql://…"));
        EXPECT_TRUE(t.op.zone.contains(" ouverture de la base " + montre)) << t.op.zone.toStdString();
        ASSERT_EQ(t.op.prompts.size(), 1) << t.op.zone.toStdString();
        const QString boite = t.op.prompts[0].text;
        EXPECT_TRUE(boite.contains(montre) && boite.contains(raison)) << boite.toStdString();
        EXPECT_TRUE(t.op.ended);
        QStringList vus{t.op.zone, boite};
        QDirIterator fichiers(t.env.baseFolder(), QDir::Files, QDirIterator::Subdirectories);
        while (fichiers.hasNext()) {
            QFile fichier(fichiers.next());
            if (fichier.open(QIODevice::ReadOnly))
                vus << QString::fromUtf8(fichier.readAll());
        }
        for (const QString& vu : vus)
            EXPECT_FALSE(vu.contains("Sekr")) << vu.toStdString();
        dm.Dechargement();
    }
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

// A shutdown asked while the automatic cycle runs is handed to the cycle, which stops and
// asks for it again once it has ended: nothing closes in between.
TEST_F(DemarrageTest, ShutdownDuringTheCycleWaitsForItsEnd)
{
    DemarrageSeul seul;
    auto& [t2, r2, f2, arret] = seul;
    ASSERT_TRUE(arret.Chargement(QString()));
    ASSERT_TRUE(t2.station->BaseDAO.open(t2.databasePath).ok());
    bool cycleEnCours = true;
    arret.Hooks.ReporteFin = [&] { return cycleEnCours; };
    arret.Dechargement();
    EXPECT_NE(Etat(), "Close");
    EXPECT_FALSE(t2.op.ended);
    EXPECT_TRUE(t2.station->BaseDAO.isOpen());
    EXPECT_TRUE(t2.op.zone.contains("fermeture demandée pendant le cycle automatique"));
    cycleEnCours = false;
    arret.Dechargement();
    EXPECT_EQ(Etat(), "Close");
    EXPECT_TRUE(t2.op.ended);
}

// A shutdown asked during the cycle with the jog mark set: left set with nothing moving (a
// refused jog, a press whose stop went unanswered, before the cycle started), it neither
// raises the cancel nor sends a stop, so the cycle's running step goes on to its end; a press
// made inside the cycle, which raised the cancel itself, may have left a jog running, and the
// carriage stops at once. Once the cycle has ended, the shutdown stops the axes before the
// ports close whichever way the mark was left.
TEST_F(DemarrageTest, AJogMarkLeftSetDoesNotCutTheCycleAShutdownWaitsFor)
{
    for (const bool appuiPendantLeCycle : {false, true}) {
        SCOPED_TRACE(appuiPendantLeCycle);
        DemarrageSeul seul;
        auto& [t2, r2, f2, arret] = seul;
        ASSERT_TRUE(arret.Chargement(QString()));
        ASSERT_TRUE(t2.station->BaseDAO.open(t2.databasePath).ok());
        Station& s = *t2.station;
        int arrets = 0;
        const int proprietaire = 0;
        s.EnregistreArretAxes(&proprietaire, [&arrets](bool& envoye) {
            ++arrets;
            envoye = true;
            return QStringLiteral("Err:D07-muet"); // unanswered: the mark stays
        });
        s.JogEnCours = true;
        s.ArretDemande = appuiPendantLeCycle;
        bool cycleEnCours = true;
        arret.Hooks.ReporteFin = [&] { return cycleEnCours; };
        arret.Dechargement();
        EXPECT_TRUE(t2.op.zone.contains("fermeture demandée pendant le cycle automatique"));
        EXPECT_EQ(arrets, appuiPendantLeCycle ? 1 : 0);
        EXPECT_EQ(s.ArretDemande, appuiPendantLeCycle);
        EXPECT_FALSE(t2.op.ended);

        cycleEnCours = false;
        const int avant = arrets;
        arret.Dechargement();
        EXPECT_EQ(arrets, avant + 1);
        EXPECT_TRUE(t2.op.ended);
        s.RetireArretAxes(&proprietaire);
    }
}

TEST_F(DemarrageTest, ShutdownClosesInOrderAndRecordsTheState)
{
    for (const bool avecGripper : {false, true}) {
        SCOPED_TRACE(avecGripper);
        DemarrageSeul seul;
        auto& [t2, r2, f2, arret] = seul;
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
        // The sibling's stop order ended this run, and comes again while the shutdown waits.
        t2.station->Freres().ArretExterne = avecGripper;
        int ordres = 0;
        QTimer::singleShot(0, [&] {
            ++ordres;
            arret.Dechargement();
        });
        t2.op.zone.clear();
        arret.Dechargement();
        EXPECT_EQ(ordres, 1);
        EXPECT_EQ(etatPendant, "Fermeture en cours");
        EXPECT_EQ(Etat(), "Close");
        EXPECT_EQ(appelsLaser, 1);
        EXPECT_TRUE(t2.op.ended);
        EXPECT_FALSE(t2.station->BaseDAO.isOpen());
        EXPECT_FALSE(t2.station->Messages().TraceOuverte());
        QStringList attendu = {
            " Fermeture du programme ULMIX demandée...",
            " mémorisation des compteurs",
            " fermeture des ports de communications",
            " fermeture de la base",
            avecGripper ? "rep=True  status= 0" : " NE FERME PAS GREVON car n° com inconnu",
            " ferme la trace",
            " fin programme",
        };
        if (avecGripper)
            attendu.insert(1, " Fin de programme demandée par un ordre EXTERNE");
        EXPECT_EQ(Lignes(t2.op.zone), attendu);
        if (avecGripper) {
            ASSERT_EQ(p2->RequestedOpCodes().size(), 1u);
            EXPECT_EQ(p2->RequestedOpCodes()[0], gripper::GripperOp::CLOSE);
        }
        p2.reset();
        gripperlink::Close_GripperLink();
    }
}

// A stop order handled while a gripper command waits (here a GET of a box-handling sequence)
// is remembered: the command gets its answer and its caller goes on with the cancel raised;
// once the caller has returned to the event loop the shutdown runs and its CLOSE reaches the
// gripper program.
TEST_F(DemarrageTest, AStopDuringAGetWaitRunsOnceTheGetHasItsAnswerAndItsCallerHasReturned)
{
    ASSERT_TRUE(d.Chargement(QString()));
    ASSERT_TRUE(st().BaseDAO.open(ts.databasePath).ok());
    ASSERT_TRUE(st().Params().LectureParametres().ok());
    st().Params().PortGripper = QStringLiteral("9");
    peer = std::make_unique<peers::ScriptedGripper>(&ts.clock);
    peers::GripperReply get = peers::GripperReply::Measured(0, 40, 120, 0);
    get.DelayMs = 3000;
    peer->Script(gripper::GripperOp::TEST_GET, {get});
    ts.op.zone.clear();

    const PendantAttenteGripper pendant(*peer, gripper::GripperOp::TEST_GET, [this] { d.Dechargement(); });
    qint32 status = 7, longueur = 0, largeur = 0, zero = 0;
    const bool ok = robot.Gripper.CdeGripper(QStringLiteral("3400930000001"), 120, 40, 30, QStringLiteral("GET"), 0,
                                             0, 1, 2, status, longueur, largeur, zero);
    EXPECT_TRUE(pendant.Fired());
    EXPECT_TRUE(ok) << ts.op.zone.toStdString();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(longueur, 120);
    EXPECT_TRUE(st().ArretDemande);
    EXPECT_FALSE(ts.op.ended);
    EXPECT_EQ(peer->RequestedOpCodes(), std::vector<std::int32_t>{gripper::GripperOp::TEST_GET});
    EXPECT_TRUE(QTest::qWaitFor([this] { return ts.op.ended; }, 10000));
    EXPECT_EQ(Etat(), "Close");
    EXPECT_EQ(peer->RequestedOpCodes(),
              (std::vector<std::int32_t>{gripper::GripperOp::TEST_GET, gripper::GripperOp::CLOSE}));
    const QString z = ts.op.zone;
    const qsizetype differe = z.indexOf(" fermeture demandée pendant une fonction Gripper: elle suivra sa fin");
    const qsizetype reponse = z.indexOf(" ms  reponse=OK");
    const qsizetype fermeture = z.indexOf(" Fermeture du programme ULMIX demandée...");
    EXPECT_GE(differe, 0) << z.toStdString();
    EXPECT_LT(differe, reponse);
    EXPECT_LT(reponse, fermeture);
    EXPECT_TRUE(Lignes(z).contains("rep=True  status= 0")) << z.toStdString();
    EXPECT_FALSE(z.contains("impossible à démarrer"));
}

} // namespace

namespace {

// Every hook of the start records its call; the counting ones answer fixed figures.
void Cable(Demarrage& d, QStringList& j)
{
    HooksDemarrage& h = d.Hooks;
    auto b = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    h.LanceProgrammeGripper = [&j] { j << "LanceProgrammeGripper"; };
    h.ReinitEtat = [&j] { j << "ReinitEtat"; };
    h.NbGoulottesDefinies = [&j] { j << "NbGoulottesDefinies"; return qint32(4); };
    h.ChargeListeSorties = [&j] { j << "ChargeListeSorties"; };
    h.AfficheListeErreurs = [&j, b](bool v) { j << "AfficheListeErreurs " + b(v); };
    h.CompteBoites = [&j](const QString& zone) {
        j << "CompteBoites " + zone;
        return qint32(QStringLiteral("GTEA").indexOf(zone));
    };
    h.CompteRefUlmixSeul = [&j](qint32& boites) { j << "CompteRefUlmixSeul"; boites = 5; return qint32(2); };
    h.VersionCartesLeds = [&j] { j << "VersionCartesLeds"; };
    h.PurgeDemandesEjection = [&j](qint32 n) { j << "PurgeDemandesEjection " + QString::number(n); };
    h.PurgeErreurs = [&j](qint32 n) { j << "PurgeErreurs " + QString::number(n); };
    h.ControleDefinitionMeubles = [&j](const QString& m) { j << "ControleDefinitionMeubles " + m; };
    h.SupprimeAttenteValidation = [&j] { j << "SupprimeAttenteValidation"; };
    h.GenereOrdrePourGET = [&j](const QString& z) { j << "GenereOrdrePourGET " + z; };
    h.MajFlagAutomate = [&j](const QString& t) { j << "MajFlagAutomate " + t; };
    h.CommandeLaser = [&j](qint32 l, const QString& c) { j << "CommandeLaser " + QString::number(l) + " " + c; };
    h.AfficheOngletsService = [&j, b](bool v) { j << "AfficheOngletsService " + b(v); };
    h.AfficheMsgTampon = [&j](const QString& t, quint32 rgb) { j << "AfficheMsgTampon " + t + " " + QString::number(rgb, 16); };
    h.AfficheClavierTampon = [&j, b](bool v) { j << "AfficheClavierTampon " + b(v); };
    h.FermeBL = [&j, b](const QString& n, bool silencieux) { j << "FermeBL '" + n + "' " + b(silencieux); };
    h.EditionInfos = [&j, b](bool v) { j << "EditionInfos " + b(v); };
    h.ControleAvantCycleAuto = [&j](QString& raisons) {
        j << "ControleAvantCycleAuto";
        raisons = "pas de goulotte";
        return false;
    };
    h.DemarreCycleComplet = [&j] { j << "DemarreCycleComplet"; };
}

class ActivationTest : public DemarrageTest {
protected:
    ActivationTest()
    {
        Cable(d, journal);
        EXPECT_TRUE(sql.open(ts.databasePath).ok());
    }
    // A station parameter of this station, or a general one, set before the start.
    void ParamStation(const QString& key, const QString& value)
    {
        ASSERT_TRUE(sql.exec("INSERT OR REPLACE INTO ULX_ParamChargeurs (CodeChargeur, Categorie, CodeVariable, "
                             "Valeur) VALUES (1, 'Communication', ?, ?)",
                             {key, value})
                        .ok());
    }
    void ParamBrecom(const QString& cat, const QString& key, const QString& value)
    {
        ASSERT_TRUE(sql.exec("DELETE FROM ParamInitBRECOM WHERE CodeVariable = ?", {key}).ok());
        ASSERT_TRUE(sql.exec("INSERT INTO ParamInitBRECOM (Categorie, CodeVariable, Valeur) VALUES (?, ?, ?)",
                             {cat, key, value})
                        .ok());
    }
    QString Brecom(const QString& key)
    {
        QVariant v;
        EXPECT_TRUE(sql.value("SELECT Valeur FROM ParamInitBRECOM WHERE CodeVariable = ?", {key}, v).ok());
        return v.toString();
    }
    void Demarre(const QString& ligne = QString())
    {
        ASSERT_TRUE(d.Chargement(ligne));
        d.Activation();
    }

    platform::Database sql;
    QStringList journal;
};

TEST_F(ActivationTest, SimulatedStationStartsInOrder)
{
    ts.op.boxAnswers << MsgAnswer::No;
    st().SaisieTamponEnCours = true; // an input left unfinished by the last run
    // The window activated again while the sequence runs.
    d.Hooks.ChargeListeSorties = [this] {
        journal << "ChargeListeSorties";
        d.Activation();
    };
    Demarre();
    const QStringList zone = {
        " version logiciel PrjULMIX: " + ProgramVersionText() + " (" + Demarrage::CommentaireVersion() + ")",
        " il faut VBbrelith au minimum v3.5.37",
        " ouverture de la base " + ts.databasePath,
        " Armoire type : OMRON",
        " CodePaysClient=",
        " création du meuble '@' dans la basefic...",
        " 3 boite(s) dans Automate   2 boite(s) dans Etageres   1 boite(s) dans zone de charg.   0 boite(s) dans Gripper",
        " 2 référence(s) Ulmix Seul pour 5 boite(s)",
        " NE REDUIT pas GREVON car n° COM inconnu",
        " fin initialisation",
        " Ne démarre pas le cycle automatique pour la ou les raisons suivantes:",
        "  pas de goulotte",
    };
    EXPECT_EQ(Lignes(ts.op.zone), zone) << ts.op.zone.toStdString();
    const QStringList hooks = {
        "ReinitEtat",
        "AfficheOngletsService false",
        "AfficheMsgTampon initialisation en cours ... ffffff",
        "AfficheClavierTampon false",
        "FermeBL '' true",
        "NbGoulottesDefinies",
        "ChargeListeSorties",
        "AfficheListeErreurs false",
        "LanceProgrammeGripper",
        "CompteBoites A",
        "CompteBoites E",
        "CompteBoites T",
        "CompteBoites G",
        "CompteRefUlmixSeul",
        "PurgeDemandesEjection 10",
        "PurgeErreurs 60",
        "ControleDefinitionMeubles *",
        "SupprimeAttenteValidation",
        "MajFlagAutomate *",
        "EditionInfos false",
        "AfficheMsgTampon fin initialisation ffffff",
        "ControleAvantCycleAuto",
    };
    EXPECT_EQ(journal, hooks);
    ASSERT_EQ(ts.op.prompts.size(), 1);
    EXPECT_EQ(ts.op.prompts[0].text, "Voulez-vous passer en mode simulation ?\r  (attention, les boites seront "
                                     "reelement déplacer informatiquement)");
    EXPECT_EQ(ts.op.prompts[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(ts.op.prompts[0].defaultButton, 1);
    EXPECT_FALSE(st().Options().Value("ChkSimulGlobal"));
    EXPECT_EQ(fenetre.appels, QStringList({"Timer on", "FinInitialisation"}));
    EXPECT_TRUE(d.InitialisationFaite);
    EXPECT_FALSE(st().SaisieTamponEnCours);
    EXPECT_EQ(Etat(), "Open");
    EXPECT_EQ(Brecom("versionPrjULMIX"), ProgramVersionText() + " (" + Demarrage::CommentaireVersion() + ")");
    EXPECT_EQ(Brecom("versionPrgDeplXZ"), "OMRON ");
    EXPECT_FALSE(ts.op.ended);

    // A later activation (back from a secondary window) runs nothing.
    const QString avant = ts.op.zone;
    journal.clear();
    d.Activation();
    EXPECT_EQ(ts.op.zone, avant);
    EXPECT_TRUE(journal.isEmpty());
}

// Two stations starting at once on one base: the other one creates the conveyor's cabinet '@'
// between this one's look and its insert (a trigger stands in for it). The start goes on.
TEST_F(ActivationTest, TheConveyorCabinetMadeMeanwhileByAnotherStationIsNoError)
{
    ts.op.boxAnswers << MsgAnswer::No;
    ASSERT_TRUE(sql.exec("CREATE TRIGGER autre_station BEFORE INSERT ON [base MEUBLES] WHEN NEW.MEUBLE = '@' AND "
                         "(SELECT count(*) FROM [base MEUBLES] WHERE MEUBLE = '@') = 0 BEGIN "
                         "INSERT INTO [base MEUBLES] (MEUBLE, TypeMeuble) VALUES ('@', ''); END")
                    .ok());
    Demarre();
    EXPECT_TRUE(ts.op.zone.contains(" création du meuble '@' dans la basefic...")) << ts.op.zone.toStdString();
    EXPECT_FALSE(ts.op.zone.contains("meuble '@' : erreur")) << ts.op.zone.toStdString();
    EXPECT_TRUE(ts.op.zone.contains(" fin initialisation")) << ts.op.zone.toStdString();
}

// Another program holds a read and a write on the base for longer than the file's busy wait
// while the station starts on a base whose table of moves lacks its last columns: the start says
// the base is busy, tries again, goes on once the base is free, and the columns are there once.
TEST_F(ActivationTest, AStartBesideAProgramHoldingTheBaseWaitsAndGoesOn)
{
    for (const char* colonne : {"LongueurVue", "IssueVidage"}) {
        ASSERT_TRUE(sql.exec(QStringLiteral("ALTER TABLE ULX_MouvementsEnCours DROP COLUMN %1").arg(colonne)).ok());
    }
    std::atomic<bool> tenue{false};
    platform::DbError autre;
    std::thread programme([&] {
        platform::Database o;
        autre = o.open(ts.databasePath);
        if (autre.ok())
            autre = o.begin();
        QVariant n;
        if (autre.ok())
            autre = o.value("SELECT count(*) FROM ULX_MouvementsEnCours", {}, n);
        if (autre.ok())
            autre = o.exec("INSERT INTO ULX_MemoDetect (familleObjet, PosX, PosZ) VALUES ('autre', 1, 2)");
        tenue = true;
        std::this_thread::sleep_for(std::chrono::seconds(7));
        if (autre.ok())
            autre = o.commit();
    });
    while (!tenue)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ts.op.boxAnswers << MsgAnswer::No;
    Demarre();
    programme.join();
    ASSERT_TRUE(autre.ok()) << autre.text.toStdString();
    EXPECT_TRUE(ts.op.zone.contains(" base occupée par un autre programme")) << ts.op.zone.toStdString();
    EXPECT_TRUE(ts.op.zone.contains(" fin initialisation")) << ts.op.zone.toStdString();
    EXPECT_FALSE(ts.op.ended);
    QList<QSqlRecord> colonnes;
    ASSERT_TRUE(sql.rows("SELECT name FROM pragma_table_info('ULX_MouvementsEnCours') WHERE name IN "
                         "('LongueurVue', 'IssueVidage')",
                         {}, colonnes)
                    .ok());
    EXPECT_EQ(colonnes.size(), 2);
}

// A base installed before the table of moves in flight: the start makes it and says so. Two
// stations started at once on such a base: the other one makes it while this one waits its
// turn, and this one says nothing of a table it did not make.
class TableMouvementsTest : public ActivationTest {
protected:
    void DemarreSansTable(bool autreStation)
    {
        ASSERT_TRUE(sql.exec("DROP TABLE ULX_MouvementsEnCours").ok());
        std::atomic<bool> tenue{!autreStation}, relache{false};
        platform::DbError autre;
        std::thread station2;
        if (autreStation) {
            station2 = std::thread([&] {
                platform::Database o;
                autre = o.open(ts.databasePath);
                if (autre.ok())
                    autre = o.begin();
                if (autre.ok())
                    autre = platform::ApplySchema(o, platform::SchemaKind::Station);
                tenue = true;
                // Until this station is told the base is busy, 60 s at most.
                for (int i = 0; i < 6000 && !relache; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (autre.ok())
                    autre = o.commit();
            });
        }
        while (!tenue)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The start's wait for the base runs the events: the other station lets go once told.
        QTimer regard;
        regard.setInterval(5);
        QObject::connect(&regard, &QTimer::timeout, [&] {
            if (ts.op.zone.contains(" base occupée par un autre programme"))
                relache = true;
        });
        regard.start();
        ts.op.boxAnswers << MsgAnswer::No;
        Demarre();
        relache = true;
        if (station2.joinable())
            station2.join();
        ASSERT_TRUE(autre.ok()) << autre.text.toStdString();
        EXPECT_TRUE(ts.op.zone.contains(" fin initialisation")) << ts.op.zone.toStdString();
        EXPECT_EQ(ts.op.zone.contains(" base occupée par un autre programme"), autreStation)
            << ts.op.zone.toStdString();
        EXPECT_EQ(ts.op.zone.count(" table ULX_MouvementsEnCours créée"), autreStation ? 0 : 1)
            << ts.op.zone.toStdString();
        EXPECT_TRUE(sql.tableExists("ULX_MouvementsEnCours"));
    }
};

TEST_F(TableMouvementsTest, AStationAloneMakesItAndSaysSo)
{
    DemarreSansTable(false);
}

TEST_F(TableMouvementsTest, AStationBesideAnotherThatMadeItSaysNothing)
{
    DemarreSansTable(true);
}

TEST_F(ActivationTest, AbnormalEndOfTheLastRunIsReported)
{
    ASSERT_TRUE(SettingsStore::SaveSetting("VBulmix", "EtatProgramme", "EtatUlmix", "Fermeture en cours"));
    Demarre();
    EXPECT_TRUE(Lignes(ts.op.zone).contains(" Le programme Ulmix redemarre suite a une fermeture ANORMALE du programme "
                                            "(etat=Fermeture en cours)"));
    EXPECT_EQ(Etat(), "Open");
}

// A program's version that the base does not take (another program holding it past the bound,
// here a refusal standing for it) is shown as any failed write, and the start goes on.
TEST_F(ActivationTest, AVersionTheBaseDoesNotTakeIsShown)
{
    for (const QString& s : testbases::RefusalTrigger(
             "refus_version", "BEFORE UPDATE ON ParamInitBRECOM WHEN new.CodeVariable = 'versionPrgDeplXZ'",
             "base occupée par un autre programme"))
        ASSERT_TRUE(sql.exec(s).ok()) << s.toStdString();
    ASSERT_TRUE(sql.exec("INSERT INTO ParamInitBRECOM (Categorie, CodeVariable, Valeur) VALUES ('VERSION', "
                         "'versionPrgDeplXZ', 'ancienne')")
                    .ok());
    Demarre();
    EXPECT_TRUE(ts.op.zone.contains(QStringLiteral(" Erreur d'execution dans: EcritParamBrecom versionPrgDeplXZ")))
        << ts.op.zone.toStdString();
    EXPECT_TRUE(ts.op.zone.contains(QStringLiteral("base occupée par un autre programme"))) << ts.op.zone.toStdString();
    EXPECT_TRUE(Lignes(ts.op.zone).contains(" fin initialisation"));
}

TEST_F(ActivationTest, OldOrMissingSiblingVersionRefusesTheStart)
{
    for (const char* version : {"v3.5.36", ""}) {
        SCOPED_TRACE(version);
        DemarrageSeul seul;
        auto& [t, r, f, dm] = seul;
        ASSERT_TRUE(t.station->BaseDAO.open(t.databasePath).ok());
        ASSERT_TRUE(t.station->BaseDAO.exec("UPDATE ParamInitBRECOM SET Valeur = ? WHERE CodeVariable = 'versionVBbrelith'",
                                            {QString::fromLatin1(version)})
                        .ok());
        t.station->BaseDAO.close();
        ASSERT_TRUE(dm.Chargement(QString()));
        dm.Activation();
        ASSERT_EQ(t.op.prompts.size(), 1);
        EXPECT_EQ(t.op.prompts[0].text, "Cette version d'Ulmix requère une version plus récente du programme "
                                        "VBbrelith (>= v3.5.37)");
        EXPECT_EQ(t.op.prompts[0].icon, MsgIcon::Critical);
        EXPECT_TRUE(t.op.ended);
        EXPECT_FALSE(dm.InitialisationFaite);
        EXPECT_EQ(Etat(), "Close");
        EXPECT_TRUE(Lignes(t.op.zone).contains(" fin programme"));
        EXPECT_FALSE(Lignes(t.op.zone).contains(" fin initialisation"));
    }
}

TEST_F(ActivationTest, CtrlKeepsTheProgramInFrench)
{
    ParamBrecom("FICHIER", "BaseTraductionUlmix", "Traduction/anglais");
    ts.op.ctrl = true;
    Demarre();
    const QStringList l = Lignes(ts.op.zone);
    EXPECT_TRUE(l.contains(" ------- ce Programme va rester en FRANCAIS -------"));
    EXPECT_FALSE(ts.op.zone.contains("traduction:"));
    EXPECT_TRUE(st().Params().FichierTraduction.isEmpty());
}

TEST_F(ActivationTest, TranslationLoadsEachSecondaryWindowUnderItsName)
{
    ParamBrecom("FICHIER", "BaseTraductionUlmix", "Traduction/anglais");
    class Traduite : public FenetreEnregistree {
    public:
        explicit Traduite(Station& s) : s_(s) {}
        void TraduitFenetrePrincipale() override { appels << "FrmUlmix '" + s_.Traduction().FormEnTraduction + "'"; }
        void ChargeDechargeFenetre(const QString& name) override
        {
            appels << name + " '" + s_.Traduction().FormEnTraduction + "'";
        }
        Station& s_;
    } traduite(st());
    Demarrage dm(st(), robot, traduite);
    Cable(dm, journal);
    ts.op.boxAnswers << MsgAnswer::Ok << MsgAnswer::No;
    ASSERT_TRUE(dm.Chargement(QString()));
    dm.Activation();
    const QStringList fenetres = {"FrmUlmix ''",          "FrmListe 'FrmListe'",
                                  "FrmAstuces 'FrmAstuces'", "FrmGraph 'FrmGraph'",
                                  "FrmGraphDeplacements 'FrmGraphDeplacements'", "FrmParamsChg 'FrmParamsChg'",
                                  "FrmReglageFinger 'FrmReglageFinger'", "FrmSaisieProd 'FrmSaisieProd'"};
    EXPECT_EQ(traduite.appels.mid(0, fenetres.size()), fenetres);
    EXPECT_TRUE(st().Traduction().FormEnTraduction.isEmpty());
    const QStringList l = Lignes(ts.op.zone);
    EXPECT_TRUE(l.contains(" traduction: " + base() + "Traduction/anglais.mdb")) << ts.op.zone.toStdString();
    EXPECT_TRUE(l.contains(" Traduction en cours: FrmUlmix"));
    EXPECT_TRUE(l.contains(" Traduction en cours: FrmSaisieProd"));
}

TEST_F(ActivationTest, SimulationAcceptedWhenEquipmentIsMissing)
{
    ts.op.boxAnswers << MsgAnswer::Yes;
    Demarre();
    EXPECT_TRUE(st().Options().Value("ChkSimulGlobal"));
    EXPECT_TRUE(Lignes(ts.op.zone).contains(" ********* FORCE LE MODE SIMULATION ***********"));
    EXPECT_EQ(st().UtilisateurSav, "SIMULATEUR");
    EXPECT_TRUE(fenetre.appels.contains("EnClair SIMULATEUR"));
    EXPECT_TRUE(journal.contains("AfficheOngletsService true"));
}

TEST_F(ActivationTest, ChangedTipsFileForcesTheTipsOnce)
{
    Ecrit(base() + "TrucsEtAstucesUlmix.txt", "astuce 1\r\n");
    ASSERT_TRUE(SettingsStore::SaveSetting("VBulmix", "PARAMETRES", "SizeOfTips", "3"));
    ASSERT_TRUE(SettingsStore::SaveSetting("VBulmix", "PARAMETRES", "ShowTipsAtStartup", "0"));
    Demarre();
    EXPECT_TRUE(Lignes(ts.op.zone).contains(" force l'affichage des astuces car le fichier des astuces est modifié"));
    EXPECT_TRUE(fenetre.appels.contains("AfficheAstuces"));
    EXPECT_EQ(SettingsStore::GetSetting("VBulmix", "PARAMETRES", "SizeOfTips"), "10");
    EXPECT_EQ(SettingsStore::GetSetting("VBulmix", "PARAMETRES", "ShowTipsAtStartup"), "1");
}

TEST_F(ActivationTest, AcquiredGripperRecordsItsVersionAndIsClosedAtTheEnd)
{
    ParamStation("ComGripper", "9");
    peer = std::make_unique<peers::ScriptedGripper>(&ts.clock);
    peers::GripperReply version;
    version.RawCode = "V2.1.0";
    peer->Script(gripper::GripperOp::SW_VERSION, {version});
    QStringList notes;
    st().SurNoteModifProduitsParams = [&](const QString& quoi, const QString& element, const QString& detail,
                                          const QString& qui) { notes << quoi + "|" + element + "|" + detail + "|" + qui; };
    Demarre();
    const QStringList l = Lignes(ts.op.zone);
    EXPECT_TRUE(l.contains(" True status GREVON=0")) << ts.op.zone.toStdString();
    EXPECT_TRUE(l.contains(" lecture version grevon... V2.1.0")) << ts.op.zone.toStdString();
    EXPECT_EQ(st().VersionsStation.Grevon, "V2.1.0");
    EXPECT_EQ(Brecom("versionPrgGREVON"), "V2.1.0");
    EXPECT_TRUE(notes.contains("MajProg|prgGREVON| --> V2.1.0|")) << notes.join("\n").toStdString();
    EXPECT_EQ(peer->RequestedOpCodes().front(), gripper::GripperOp::ACQUIRE);

    d.Dechargement();
    EXPECT_EQ(peer->RequestedOpCodes().back(), gripper::GripperOp::CLOSE);
    EXPECT_EQ(Etat(), "Close");
}

// The same stop during the start's acquisition: the station waits for the gripper program's
// answer to ACQUIRE, the start goes no further, and once it has returned the station shuts
// down (CLOSE answered) and sees that the program it launched ends.
TEST_F(ActivationTest, AStopDuringTheAcquisitionWaitClosesTheGripperProgramOnceItHasAnswered)
{
    ParamStation("ComGripper", "9");
    ProcessusEnfant lance(false, false);
    ASSERT_GT(lance.pid, 0);
    d.Hooks.LanceProgrammeGripper = [&] {
        journal << "LanceProgrammeGripper";
        robot.Programme.Retient(lance.Lance());
    };
    peer = std::make_unique<peers::ScriptedGripper>(&ts.clock);
    peers::GripperReply acquis;
    acquis.DelayMs = 3000;
    peer->Script(gripper::GripperOp::ACQUIRE, {acquis});
    const PendantAttenteGripper pendant(*peer, gripper::GripperOp::ACQUIRE, [this] { d.Dechargement(); });
    Demarre();
    EXPECT_TRUE(pendant.Fired());
    EXPECT_TRUE(QTest::qWaitFor([this] { return ts.op.ended; }, 10000));
    EXPECT_FALSE(d.InitialisationFaite);
    EXPECT_EQ(Etat(), "Close");
    EXPECT_EQ(peer->RequestedOpCodes(),
              (std::vector<std::int32_t>{gripper::GripperOp::ACQUIRE, gripper::GripperOp::CLOSE}));
    const QStringList l = Lignes(ts.op.zone);
    EXPECT_TRUE(l.contains(" fermeture demandée pendant une fonction Gripper: elle suivra sa fin")) << ts.op.zone.toStdString();
    EXPECT_TRUE(l.contains("rep=True  status= 0")) << ts.op.zone.toStdString();
    EXPECT_FALSE(l.contains(" lecture status Grevon... Ok"));
    EXPECT_EQ(l.count(" fin programme"), 1);
    // The launched program did not end on its CLOSE: the station ended it.
    EXPECT_TRUE(ts.op.zone.contains(QStringLiteral(" programme GREVON (pid %1) toujours en cours: arrêté par SIGTERM").arg(lance.pid)))
        << ts.op.zone.toStdString();
    EXPECT_TRUE(lance.Recolte());
}

namespace {

// A station started to its end beside the scripted gripper program (which answers its CLOSE,
// or not), its launch of the gripper program recording the child as the copy it launched.
void DemarreAvecLance(DemarrageSeul& seul, QStringList& j, const ProcessusEnfant& lance, bool repondClose,
                      std::unique_ptr<peers::ScriptedGripper>& p)
{
    auto& [t, r, f, dm] = seul;
    Cable(dm, j);
    ASSERT_NO_FATAL_FAILURE(GripperConfigure(t.databasePath));
    dm.Hooks.LanceProgrammeGripper = [&r, &lance] { r.Programme.Retient(lance.Lance()); };
    p = std::make_unique<peers::ScriptedGripper>(&t.clock);
    if (!repondClose)
        p->Script(gripper::GripperOp::CLOSE, {});
    ASSERT_TRUE(dm.Chargement(QString()));
    dm.Activation();
    ASSERT_TRUE(dm.InitialisationFaite);
}

} // namespace

// The shutdown never leaves the gripper program it launched running: given 5 s to end after
// answering its CLOSE, or none when it did not answer, it is then ended by SIGTERM, and by
// SIGKILL when it is still there 3 s later.
TEST_F(ActivationTest, TheShutdownEndsTheLaunchedGripperProgramThatStays)
{
    struct Cas {
        const char* nom;
        bool repondClose;
        bool ignoreTERM;
        bool finit;
        const char* rep;
        bool term;
        std::optional<bool> kill; // not asserted when the child's end after SIGTERM decides it
    };
    const Cas cas[] = {
        {"ended after its CLOSE", true, false, true, "rep=True  status= 0", false, false},
        {"stays after its CLOSE", true, false, false, "rep=True  status= 0", true, std::nullopt},
        {"no answer to its CLOSE", false, false, false, "rep=False  status= -99", true, std::nullopt},
        {"deaf to SIGTERM", true, true, false, "rep=True  status= 0", true, true},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        DemarrageSeul seul;
        auto& [t, r, f, dm] = seul;
        QStringList j;
        ProcessusEnfant lance(c.ignoreTERM, c.finit);
        ASSERT_GT(lance.pid, 0);
        if (c.finit)
            lance.AttendFin();
        std::unique_ptr<peers::ScriptedGripper> p;
        ASSERT_NO_FATAL_FAILURE(DemarreAvecLance(seul, j, lance, c.repondClose, p));
        dm.Dechargement();
        EXPECT_TRUE(t.op.ended);
        EXPECT_EQ(Etat(), "Close");
        const QStringList l = Lignes(t.op.zone);
        EXPECT_TRUE(l.contains(QString::fromUtf8(c.rep))) << t.op.zone.toStdString();
        const QString quoi = QStringLiteral(" programme GREVON (pid %1) toujours en cours: arrêté par ").arg(lance.pid);
        EXPECT_EQ(t.op.zone.contains(quoi + "SIGTERM"), c.term) << t.op.zone.toStdString();
        if (c.kill) {
            EXPECT_EQ(t.op.zone.contains(quoi + "SIGKILL"), *c.kill) << t.op.zone.toStdString();
        }
        EXPECT_TRUE(lance.Recolte());
        p.reset();
        gripperlink::Close_GripperLink();
    }
}

// The gripper program may be launched again from the tools: after the first copy has gone, or
// while it runs (the new copy then ends at once on the program's single-instance lock). The
// shutdown sees to the copies the station launched, whoever launched them: the one that stays
// is waited for and signalled under its own id, the one that has ended is not.
TEST_F(ActivationTest, TheShutdownEndsTheCopyLaunchedFromTheToolsToo)
{
    struct Cas {
        const char* nom;
        bool premiereReste;
        const char* relance;
        bool repondClose;
        const char* rep;
    };
    const Cas cas[] = {
        {"the start's copy has gone, the tools' copy stays", false, "/bin/sh -c \"while :; do sleep 0.1; done\"",
         false, "rep=False  status= -99"},
        {"the start's copy stays, the tools' copy has ended", true, "/bin/true", true, "rep=True  status= 0"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        DemarrageSeul seul;
        auto& [t, r, f, dm] = seul;
        QStringList j;
        ProcessusEnfant premiere(false, !c.premiereReste);
        ASSERT_GT(premiere.pid, 0);
        if (!c.premiereReste)
            premiere.AttendFin();
        std::unique_ptr<peers::ScriptedGripper> p;
        ASSERT_NO_FATAL_FAILURE(DemarreAvecLance(seul, j, premiere, c.repondClose, p));

        t.station->Params().CheminProgGripper = QString::fromUtf8(c.relance);
        OutilsGripper outils(r);
        outils.Bt_Lance_Prog_Grevon_Click();
        const qint64 seconde = r.Programme.Pid();
        // A copy that a failure leaves running does not outlive the test.
        const auto restes = qScopeGuard([&] {
            if (RestesProgrammes::Execute(seconde, QStringLiteral("/bin/sh")))
                ::kill(static_cast<pid_t>(seconde), SIGKILL);
        });
        ASSERT_GT(seconde, 0);
        ASSERT_NE(seconde, premiere.pid);
        if (c.premiereReste) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !ProgrammeGripper::ProcessusEnCours(seconde); }, 30000));
        }

        dm.Dechargement();
        EXPECT_TRUE(t.op.ended);
        EXPECT_TRUE(Lignes(t.op.zone).contains(QString::fromUtf8(c.rep))) << t.op.zone.toStdString();
        const QString quoi = QStringLiteral(" programme GREVON (pid %1) toujours en cours: arrêté par SIGTERM");
        const qint64 reste = c.premiereReste ? premiere.pid : seconde;
        const qint64 fini = c.premiereReste ? seconde : premiere.pid;
        EXPECT_TRUE(t.op.zone.contains(quoi.arg(reste))) << t.op.zone.toStdString();
        EXPECT_FALSE(t.op.zone.contains(quoi.arg(fini))) << t.op.zone.toStdString();
        if (c.premiereReste) {
            EXPECT_TRUE(premiere.Recolte());
            EXPECT_EQ(premiere.SignalDeFin(), SIGTERM);
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !ProgrammeGripper::ProcessusEnCours(seconde); }, 30000));
        }
        p.reset();
        gripperlink::Close_GripperLink();
    }
}

// The station's start can reach its acquisition before the gripper program it launched has
// opened its mailboxes; a request put then is dropped by the program as an earlier run's
// leftover. The acquisition waits for the program to hold them.
TEST_F(ActivationTest, TheAcquisitionWaitsForTheLaunchedGripperProgramToOpenItsMailboxes)
{
    ParamStation("ComGripper", "9");
    ProcessusEnfant lance(false, false);
    ASSERT_GT(lance.pid, 0);
    std::int64_t lancement = -1;
    d.Hooks.LanceProgrammeGripper = [&] {
        lancement = ts.clock.nowMs();
        robot.Programme.Retient(lance.Lance());
    };
    // The program comes up a second after its launch, on the station's clock.
    QTimer demarrage;
    demarrage.setInterval(0);
    QObject::connect(&demarrage, &QTimer::timeout, [&] {
        if (peer || lancement < 0 || ts.clock.nowMs() < lancement + 1000)
            return;
        peer = std::make_unique<peers::ScriptedGripper>(&ts.clock, true);
        demarrage.stop();
    });
    demarrage.start();
    Demarre();
    ASSERT_TRUE(peer);
    EXPECT_TRUE(Lignes(ts.op.zone).contains(" True status GREVON=0")) << ts.op.zone.toStdString();
    ASSERT_FALSE(peer->RequestedOpCodes().empty());
    EXPECT_EQ(peer->RequestedOpCodes().front(), gripper::GripperOp::ACQUIRE);
    d.Dechargement();
    EXPECT_TRUE(lance.Recolte());
}

// A gripper program started cold still runs its drives' first cycles when the start acquires
// it, and refuses in that state every operation the cycle's first pass would send. So the
// automatic start waits, a bounded time, for the program's state record to leave INIT; a
// stop during that wait is obeyed and no cycle starts.
TEST_F(ActivationTest, TheAutomaticStartWaitsForTheGripperProgramToLeaveItsInitialState)
{
    const struct Cas {
        const char* nom;
        std::int64_t sortieInitMs; // after the acquisition; -1: never
        bool arretPendantAttente;
        bool cycleDemarre;
        std::int64_t attenteMinMs, attenteMaxMs; // from the acquisition to the cycle's start
        // The program starved of the processor this long after its version answer: the wait's
        // first state reads come too late.
        std::int64_t famineMs = 0;
    } cas[] = {
        // The scripted program's thread sleeps on the same virtual clock, so on a busy machine
        // the test may see the acquisition late and the clock run ahead between two of its
        // turns, and a state read the program does not answer in time ends the wait: the
        // bounds only say that the wait did not outlast its cause. That the start waits at
        // all is the wait's line and the stop case.
        {"leaves INIT after 3 s", 3000, false, true, 0, Demarrage::AttenteFinInitGripper - 1},
        {"already out of INIT", 0, false, true, 0, 600},
        {"stays in INIT", -1, false, true, 0, Demarrage::AttenteFinInitGripper + 1000},
        {"stop during the wait", -1, true, false, 0, 0},
        {"first state reads answered late", 3000, false, true, 0, Demarrage::AttenteFinInitGripper - 1, 1000},
    };
    // A case whose wait never saw the program's state (every read answered too late on a very
    // busy machine) says nothing: it is run again, up to three times.
    const auto essai = [this](const Cas& c, bool dernier, bool& rejoue) {
        rejoue = false;
        DemarrageSeul seul;
        auto& [t, r, f, dm] = seul;
        QStringList j;
        Cable(dm, j);
        ASSERT_NO_FATAL_FAILURE(GripperConfigure(t.databasePath));
        dm.Hooks.ControleAvantCycleAuto = [](QString&) { return true; };
        std::optional<std::int64_t> debutCycle;
        auto p = std::make_unique<peers::ScriptedGripper>(&t.clock);
        gripper::T_GSM init;
        init.State = gripper::GripperOp::INIT;
        gripper::T_GSM pret;
        pret.State = gripper::GripperOp::IDLE;
        pret.Acquired = 1;
        p->SetState(c.sortieInitMs == 0 ? pret : init);
        if (c.famineMs > 0)
            p->StarveAfterReply(gripper::GripperOp::SW_VERSION, c.famineMs);
        dm.Hooks.DemarreCycleComplet = [&] { debutCycle = t.clock.nowMs(); };
        // The program leaves INIT this long after it answered the acquisition, on the
        // station's clock; or the operator stops the station once the wait has begun.
        std::optional<std::int64_t> acquis;
        bool arrete = false;
        QTimer programme;
        programme.setInterval(0);
        QObject::connect(&programme, &QTimer::timeout, [&] {
            if (!acquis && t.op.zone.contains(" True status GREVON=0"))
                acquis = t.clock.nowMs();
            if (!acquis)
                return;
            if (c.sortieInitMs > 0 && t.clock.nowMs() >= *acquis + c.sortieInitMs)
                p->SetState(pret);
            if (c.arretPendantAttente && !arrete && t.op.zone.contains(" attente fin initialisation GREVON...")) {
                arrete = true;
                dm.Dechargement();
            }
        });
        programme.start();
        ASSERT_TRUE(dm.Chargement(QString()));
        dm.Activation();
        programme.stop();
        ASSERT_TRUE(acquis);
        if (!dernier && c.sortieInitMs != 0 && !t.op.zone.contains(" attente fin initialisation GREVON...")) {
            rejoue = true;
            dm.Dechargement();
            p.reset();
            gripperlink::Close_GripperLink();
            return;
        }
        EXPECT_EQ(debutCycle.has_value(), c.cycleDemarre) << t.op.zone.toStdString();
        if (c.cycleDemarre && debutCycle) {
            EXPECT_GE(*debutCycle - *acquis, c.attenteMinMs) << t.op.zone.toStdString();
            EXPECT_LE(*debutCycle - *acquis, c.attenteMaxMs) << t.op.zone.toStdString();
        }
        // One line says the wait, only when there was one.
        EXPECT_EQ(t.op.zone.count(" attente fin initialisation GREVON..."), c.sortieInitMs == 0 ? 0 : 1)
            << t.op.zone.toStdString();
        if (c.arretPendantAttente) {
            EXPECT_TRUE(arrete);
            EXPECT_TRUE(QTest::qWaitFor([&t] { return t.op.ended; }, 10000));
            EXPECT_EQ(Etat(), "Close");
        } else {
            dm.Dechargement();
        }
        p.reset();
        gripperlink::Close_GripperLink();
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        bool rejoue = true;
        for (int fois = 1; rejoue && fois <= 3 && !HasFatalFailure(); ++fois)
            essai(c, fois == 3, rejoue);
    }
}

// A gripper program that is alive but slow at the start (a machine busy at boot), or still
// running the command of a station that was stopped (it drops the requests sent meanwhile),
// is no faulty gripper: the start waits for the command to end and asks again, within its
// wait for the program. Only a program that stays silent (or busy) through that wait is called
// faulty, with message 72, and the cycle does not start.
TEST_F(ActivationTest, ALateOrBusyGripperProgramIsAskedAgainAndOnlyASilentOneIsFaulty)
{
    namespace Op = gripper::GripperOp;
    using peers::GripperReply;
    using peers::ScriptedGripper;
    GripperReply version;
    version.RawCode = "V2.1.0";
    const auto tard = [](GripperReply r, std::int64_t ms) {
        r.DelayMs = ms;
        return r;
    };
    const struct Cas {
        const char* nom;
        std::function<void(ScriptedGripper&)> prepare;
        bool acquis;
        const char* attente; // the line that tells the start's wait, if any
        // The earlier command's reply the start met, kept: code, status, length, width.
        std::optional<std::array<qint32, 4>> anterieure;
    } cas[] = {
        {"ACQUIRE answered late once",
         [&](ScriptedGripper& p) { p.ScriptOnce(Op::ACQUIRE, {tard({}, 6000)}); }, true,
         " pas de réponse de GREVON à temps: nouvelle demande ACQUIRE", std::nullopt},
        {"state answered late at the status read", [](ScriptedGripper& p) { p.StarveAfterReply(Op::ACQUIRE, 2000); },
         true, " pas de réponse de GREVON à temps: nouvelle demande status", std::nullopt},
        {"version answered late once",
         [&](ScriptedGripper& p) { p.ScriptOnce(Op::SW_VERSION, {tard(version, 2000)}); }, true,
         " pas de réponse de GREVON à temps: nouvelle demande version", std::nullopt},
        {"busy with a stopped station's GET",
         [](ScriptedGripper& p) { p.BusyWith(Op::TEST_GET, 3000, GripperReply::Measured(-6, 41, 120, 0)); }, true,
         " GREVON occupé (opération 6): attente de sa fin...", std::array<qint32, 4>{Op::TEST_GET, -6, 120, 41}},
        {"busy through the wait",
         [](ScriptedGripper& p) { p.BusyWith(Op::TEST_GET, 10 * Demarrage::AttenteFinInitGripper); }, false,
         " GREVON occupé (opération 6): attente de sa fin...", std::nullopt},
        // A state read left unanswered in the middle (a loaded machine) lets the first request
        // out; the program is still named busy only once.
        {"busy through the wait, one state read unanswered",
         [](ScriptedGripper& p) {
             p.BusyWith(Op::TEST_GET, 10 * Demarrage::AttenteFinInitGripper);
             p.SilenceStateRequests(2, 1);
         },
         false, " GREVON occupé (opération 6): attente de sa fin...", std::nullopt},
        {"silent throughout",
         [](ScriptedGripper& p) {
             p.SetState(gripper::T_GSM{}, 0, true);
             p.Script(Op::ACQUIRE, {});
             p.Script(Op::SW_VERSION, {});
         },
         false, nullptr, std::nullopt},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        DemarrageSeul seul;
        auto& [t, r, f, dm] = seul;
        QStringList j;
        Cable(dm, j);
        ASSERT_NO_FATAL_FAILURE(GripperConfigure(t.databasePath));
        // The cycle is refused for a gripper without its version, as the check before the
        // automatic cycle does.
        Station& station = *t.station;
        dm.Hooks.ControleAvantCycleAuto = [&station](QString& raisons) {
            const QString& v = station.VersionsStation.Grevon;
            raisons = v.isEmpty() || v.startsWith(QLatin1String("Err")) ? QStringLiteral("---> défaut Grevon/")
                                                                        : QStringLiteral("Ok");
            return raisons == QLatin1String("Ok");
        };
        bool cycle = false;
        dm.Hooks.DemarreCycleComplet = [&cycle] { cycle = true; };
        auto p = std::make_unique<ScriptedGripper>(&t.clock);
        p->Script(Op::SW_VERSION, {version});
        c.prepare(*p);
        const std::int64_t debut = t.clock.nowMs();
        ASSERT_TRUE(dm.Chargement(QString()));
        dm.Activation();
        const std::int64_t duree = t.clock.nowMs() - debut;
        const QString zone = t.op.zone;
        const QStringList l = Lignes(zone);
        const QString msg72 = t.station->Traduction().Message(72);
        bool boite72 = false;
        for (const auto& prompt : t.op.prompts)
            boite72 = boite72 || prompt.text == msg72 + QStringLiteral(" (status=-99)");
        EXPECT_EQ(cycle, c.acquis) << zone.toStdString();
        EXPECT_EQ(boite72, !c.acquis) << zone.toStdString();
        if (c.acquis) {
            EXPECT_TRUE(l.contains(" True status GREVON=0")) << zone.toStdString();
            EXPECT_FALSE(l.contains(" False status GREVON=-99")) << zone.toStdString();
            EXPECT_TRUE(l.contains(" lecture status Grevon... Ok")) << zone.toStdString();
            EXPECT_TRUE(l.contains(" lecture version grevon... V2.1.0")) << zone.toStdString();
            EXPECT_EQ(t.station->VersionsStation.Grevon, "V2.1.0");
        } else {
            EXPECT_TRUE(l.contains(" False status GREVON=-99")) << zone.toStdString();
            // Called faulty only once the wait for the program has run out.
            EXPECT_GE(duree, Demarrage::AttenteFinInitGripper) << zone.toStdString();
        }
        if (c.attente) {
            EXPECT_EQ(l.count(QString::fromUtf8(c.attente)), 1) << zone.toStdString();
        }
        if (c.anterieure) {
            const auto a = r.Gripper.PrendReponseAnterieure();
            ASSERT_TRUE(a.has_value()) << zone.toStdString();
            EXPECT_EQ((std::array<qint32, 4>{a->OpCode, a->Status, a->Longueur, a->Largeur}), *c.anterieure);
        }
        dm.Dechargement();
        p.reset();
        gripperlink::Close_GripperLink();
    }
}

TEST_F(ActivationTest, FailingPortEndsTheStartThroughTheShutdown)
{
    ParamStation("ComGripper", "9");
    ParamStation("ComLeds", "99:9600,n,8,1");
    ASSERT_TRUE(SettingsStore::SaveSetting("VBulmix", "PORTS", "COM99", ts.env.path("pas-de-port")));
    peer = std::make_unique<peers::ScriptedGripper>(&ts.clock);
    Demarre();
    ASSERT_EQ(ts.op.prompts.size(), 1);
    EXPECT_NE(ts.op.prompts[0].text, "Ok");
    EXPECT_TRUE(ts.op.ended);
    EXPECT_FALSE(d.InitialisationFaite);
    EXPECT_EQ(Etat(), "Close");
    EXPECT_FALSE(journal.contains("CompteBoites A") && journal.contains("SupprimeAttenteValidation"));
    EXPECT_TRUE(journal.contains("LanceProgrammeGripper"));
    // The launched gripper program is closed by the shutdown.
    EXPECT_EQ(peer->RequestedOpCodes(), std::vector<std::int32_t>{gripper::GripperOp::CLOSE});
}

TEST_F(ActivationTest, SilentXZControllerLeavesItsVersionEmpty)
{
    QTcpServer muet;
    ASSERT_TRUE(muet.listen(QHostAddress::LocalHost, 0));
    ParamStation("ComChargeur", QStringLiteral("127.0.0.1:%1").arg(muet.serverPort()));
    Demarre();
    EXPECT_TRUE(Lignes(ts.op.zone).contains("      *********  Pas de reponse de l'automate de déplacement 1  ***********"))
        << ts.op.zone.toStdString();
    EXPECT_TRUE(st().VersionsStation.ctrlDepl.isEmpty());
    EXPECT_EQ(Brecom("versionPrgDeplXZ"), "OMRON ");
    EXPECT_TRUE(d.InitialisationFaite);
}

// A database error late in the start ends the program without the shutdown; the gripper
// program launched by then is closed first: by its own command when it answers, and by a
// signal when it stays.
TEST_F(ActivationTest, DatabaseErrorEndsTheStartAndStopsTheLaunchedGripperProgram)
{
    for (const bool repond : {true, false}) {
        SCOPED_TRACE(repond);
        DemarrageSeul seul;
        auto& [t, r, f, dm] = seul;
        qint64 pid = 0;
        dm.Hooks.LanceProgrammeGripper = [&pid, &r] {
            const quint64 depuis = ProcessusLance::Maintenant();
            EXPECT_TRUE(QProcess::startDetached("sleep", {"60"}, QString(), &pid));
            r.Programme.Retient(ProcessusLance(pid, depuis, QStandardPaths::findExecutable("sleep")));
        };
        platform::Database db;
        ASSERT_TRUE(db.open(t.databasePath).ok());
        ASSERT_TRUE(db.exec("INSERT OR REPLACE INTO ULX_ParamChargeurs (CodeChargeur, Categorie, CodeVariable, Valeur) "
                            "VALUES (1, 'Communication', 'ComGripper', ?)",
                            {repond ? QStringLiteral("9") : QString()})
                        .ok());
        std::unique_ptr<peers::ScriptedGripper> p;
        if (repond)
            p = std::make_unique<peers::ScriptedGripper>(&t.clock);
        ASSERT_TRUE(dm.Chargement(QString()));
        // The box table goes missing after the launch.
        dm.Hooks.CompteRefUlmixSeul = [&db](qint32&) {
            EXPECT_TRUE(db.exec("DROP TABLE ULX_ListeProduits").ok());
            return qint32(0);
        };
        t.op.boxAnswers << MsgAnswer::No;
        dm.Activation();
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(t.op.ended);
        EXPECT_FALSE(dm.InitialisationFaite);
        bool erreur = false;
        for (const auto& pr : t.op.prompts)
            erreur = erreur || (pr.text.startsWith("erreur n° 3078 ") && pr.icon == MsgIcon::Critical);
        EXPECT_TRUE(erreur);
        EXPECT_EQ(Etat(), "Open");
        EXPECT_FALSE(Lignes(t.op.zone).contains(" fin programme"));
        // Closed by its command when it answers; ended (or left a zombie for its reaper) by a
        // signal when it stays all the same.
        auto fini = [pid] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
        };
        if (repond) {
            EXPECT_EQ(p->RequestedOpCodes().back(), gripper::GripperOp::CLOSE);
        }
        EXPECT_TRUE(QTest::qWaitFor(fini, 10000));
        p.reset();
        gripperlink::Close_GripperLink();
    }
}

// The gripper link found unusable during the shutdown ends the program from inside it: the
// trace is closed and the state recorded all the same.
TEST_F(DemarrageTest, ShutdownEndedFromInsideStillRecordsTheState)
{
    ASSERT_TRUE(d.Chargement(QString()));
    st().Params().PortGripper = "9";
    // No mailbox can be made under a name holding a '/'.
    setenv("BRELITH_IPC_PREFIX", "pas/de/boite", 1);
    // What the program leaves at the moment it ends.
    QString etatFinal;
    bool traceOuverte = true;
    const std::function<void()> avant = st().AvantFinProgramme;
    st().AvantFinProgramme = [&] {
        avant();
        etatFinal = Etat();
        traceOuverte = st().Messages().TraceOuverte();
    };
    d.Dechargement();
    ASSERT_FALSE(ts.op.prompts.isEmpty());
    EXPECT_TRUE(ts.op.prompts[0].text.startsWith("Erreur n°")) << ts.op.prompts[0].text.toStdString();
    EXPECT_TRUE(ts.op.ended);
    EXPECT_EQ(etatFinal, "Close");
    EXPECT_FALSE(traceOuverte);
    const QStringList l = Lignes(ts.op.zone);
    EXPECT_EQ(l.count(" fin programme"), 1) << ts.op.zone.toStdString();
    EXPECT_TRUE(l.contains(" ferme la trace"));
}

// The start's counts and checks served by the stock tables: a failing statement is reported
// in the message zone, not shown as an empty store or a passed check alone.
TEST_F(DemarrageTest, FailingStockServicesAreReported)
{
    ASSERT_TRUE(st().BaseDAO.open(ts.databasePath).ok());
    BrancheServicesDemarrage(d, st(), robot);
    for (const char* table : {"ULX_ListeProduits", "ULX_DescGoulottes", "ULX_DescMeubles"})
        ASSERT_TRUE(st().BaseDAO.exec(QStringLiteral("DROP TABLE ") + table).ok());
    HooksDemarrage& h = d.Hooks;
    QString raisons;
    const std::pair<const char*, std::function<void()>> services[] = {
        {"CompteBoites", [&] { EXPECT_EQ(h.CompteBoites("E"), 0); }},
        {"NbGoulottesDefinies", [&] { EXPECT_EQ(h.NbGoulottesDefinies(), 0); }},
        {"ControleDefinitionMeubles", [&] { h.ControleDefinitionMeubles("*"); }},
        {"ControleAvantCycleAuto", [&] { EXPECT_FALSE(h.ControleAvantCycleAuto(raisons)); }},
        // Box handling's question to the stock, which the start-up wires with the rest.
        {"CalculPlacesDispoAutomate",
         [&] {
             qint32 face = 9;
             EXPECT_EQ(st().CalculPlacesDispoAutomate("3400930000017", face), 0);
             EXPECT_EQ(face, 0);
         }},
    };
    for (const auto& [procedure, appel] : services) {
        SCOPED_TRACE(procedure);
        ts.op.zone.clear();
        appel();
        EXPECT_TRUE(ts.op.zone.contains(QStringLiteral(" Erreur d'execution dans: ") + procedure))
            << ts.op.zone.toStdString();
        EXPECT_TRUE(ts.op.zone.contains("     numero 3078 ")) << ts.op.zone.toStdString();
    }
}

// A start's write that another program holds past the bound: the operator reads what the start
// waits for while it waits, and the write's failure is reported as any failing service of the
// start is.
TEST_F(DemarrageTest, AStartsWriteHeldByAnotherProgramIsToldAndReported)
{
    ASSERT_TRUE(st().BaseDAO.open(ts.databasePath).ok());
    BrancheServicesDemarrage(d, st(), robot);
    ts.op.zone.clear();
    {
        ChangementTenu autre(ts.databasePath, QStringLiteral("UPDATE ULX_ListeProduits SET FgAutomate = FgAutomate"));
        ASSERT_TRUE(autre.Tenu());
        d.Hooks.MajFlagAutomate(QStringLiteral("*"));
        EXPECT_TRUE(autre.Tenu());
    }
    EXPECT_EQ(ts.op.zone.count(QStringLiteral(" base occupée par une autre station ou un autre programme : attente de "
                                              "ULX_ListeProduits (5 s au plus)")),
              1)
        << ts.op.zone.toStdString();
    EXPECT_TRUE(ts.op.zone.contains(QStringLiteral(" Erreur d'execution dans: MajFlagAutomate")))
        << ts.op.zone.toStdString();
}

TEST_F(DemarrageTest, OldGripperTracesPurged)
{
    const QString g = base() + "Grevon";
    QDir().mkpath(g + "/Protocol");
    st().Params().CheminProgGripper = g + "/Grevon_Gripper";
    const QString recent = QDate::currentDate().toString("yyMMdd") + "_0800_";
    const struct {
        QString nom;
        bool supprime;
    } fichiers[] = {
        {"100101_0800_Grevon_Gripper_Trace.txt", true},  {"100101_0800_Grevon_Gripper_Error.txt", true},
        {"100101_0800_Grevon_Gripper_Other.txt", false}, {recent + "Grevon_Gripper_Trace.txt", false},
        {"notes.txt", false},                            {"100101_08000_Grevon_Gripper_Trace.txt", false},
    };
    for (const auto& f : fichiers)
        Ecrit(g + "/Protocol/" + f.nom, "x");
    d.PurgeTracesGripper();
    for (const auto& f : fichiers) {
        EXPECT_EQ(QFile::exists(g + "/Protocol/" + f.nom), !f.supprime) << f.nom.toStdString();
        EXPECT_EQ(ts.op.zone.contains("   - suppression du fichier " + g + "\\protocol\\" + f.nom), f.supprime)
            << f.nom.toStdString();
    }
}

} // namespace

} // namespace demarrage_test
