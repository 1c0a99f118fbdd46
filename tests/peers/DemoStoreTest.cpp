// The demo installation as the station reads it: its store passes the station's own checks
// (the cabinets' definitions, the readiness of the automatic cycle), and what lies beside the
// database (reference base, gripper parameter file and updater, tips, manual) is found where
// the station and the gripper program look for it.

#include "peers/install/Installation.h"
#include "peers/store/MagasinDemo.h"
#include "peers/store/ParametresGripperSimule.h"

#include "gripper/files/GripperParameter.h"
#include "platform/settings/SettingsStore.h"
#include "station/core/AccesService.h"
#include "station/core/OptionCases.h"
#include "station/core/Sounds.h"
#include "station/loading/BonsLivraison.h"
#include "station/loading/ContenuTampon.h"
#include "station/loading/IntroductionTampon.h"
#include "station/loading/LedsTampon.h"
#include "station/loading/PanneauxTampon.h"
#include "station/loading/ValidationTampon.h"
#include "tests/support/CartesLedsSimulees.h"
#include "station/motion/ProgrammeGripper.h"
#include "station/stock/ControleCycleAuto.h"
#include "station/stock/ControleMeubles.h"
#include "tests/support/MagasinTest.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>
#include <QtEndian>

namespace demo_store_test {

namespace {

// A demo installation of station 1 with stand-ins for the built programs, and a station over
// it with its parameters loaded, as after the start-up's parameter step.
class DemoStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(env.path("build")));
        for (const QString& p : {gripper, update})
            ASSERT_TRUE(QFile(p).open(QIODevice::WriteOnly));
        peers::InstallOptions o;
        o.baseFolder = env.baseFolder();
        o.station = 1;
        simulated.gripperProgram = gripper;
        simulated.updateProgram = update;
        o.simulated = simulated;
        o.demoStore = true;
        const peers::InstallResult r = peers::CreateInstallation(o);
        ASSERT_TRUE(r.ok) << r.message.toStdString();

        station = std::make_unique<Station>(op, clock, env.baseFolder());
        station->NumChargeur = 1;
        station->CheminBaseDonnees = r.databasePath;
        ASSERT_TRUE(station->BaseDAO.open(station->CheminBaseDonnees).ok());
        station->Traduction().InitMessages();
        ASSERT_TRUE(station->Params().LectureParametres().ok());
    }
    QStringList Lignes(const QString& sql) { return LignesBase(station->BaseDAO, sql); }

    TestEnvironment env;
    const QString gripper = env.path("build/Grevon_Gripper");
    const QString update = env.path("build/Grevon_Update");
    peers::SimulatedPeers simulated;
    ScriptedOperator op;
    platform::RealClock clock; // the LED cards answer on a real socket
    std::unique_ptr<Station> station;
};

} // namespace

TEST_F(DemoStoreTest, StorePassesTheStationsChecks)
{
    const Parametres& p = station->Params();
    const ParamDeplXZ& xz = p.ParamXZ;

    // Every cabinet defined as the checks want it, inside the travel.
    op.zone.clear();
    ControleMeubles(*station).ControleDefinitionMeubles(QStringLiteral("*"));
    EXPECT_EQ(op.zone, QString());
    EXPECT_EQ(Lignes("SELECT NomMeuble || typeMeuble || Face FROM ULX_DescMeubles ORDER BY NomMeuble"),
              (QStringList{"BT1", "FE1", "GE2"}));

    // The readiness check, every device having answered its version: nothing missing.
    InfosVersions& v = station->VersionsStation;
    for (QString* version : {&v.ctrlLaser, &v.ctrlFinger1, &v.ctrlFinger2, &v.ctrlDepl, &v.ctrlLeds, &v.Grevon})
        *version = QStringLiteral("V1.0");
    QString raisons;
    EXPECT_TRUE(ControleCycleAuto(*station).ControleAvantCycleAuto(raisons)) << raisons.toStdString();
    EXPECT_EQ(raisons, "Ok");
    // ... and with a configured device silent, it is the only reason.
    v.ctrlLeds.clear();
    EXPECT_FALSE(ControleCycleAuto(*station).ControleAvantCycleAuto(raisons));
    EXPECT_EQ(raisons, "---> défaut ctrlLeds/");

    // No simulation is offered: every device entry and the gripper are configured, on loopback.
    const auto& ports = station->Ports().TabPorts;
    const quint16 attendus[] = {simulated.lasersPort, simulated.ledsPort, simulated.scannerPort, simulated.xzPort,
                                simulated.laserZPort};
    for (int entree = 0; entree <= 4; ++entree) {
        EXPECT_EQ(ports[entree].AdresseIP, "127.0.0.1") << entree;
        EXPECT_EQ(ports[entree].PortIP, QString::number(attendus[entree])) << entree;
    }
    EXPECT_FALSE(p.PortGripper.isEmpty());
    EXPECT_EQ(p.URLProduits, QStringLiteral("http://127.0.0.1:%1").arg(simulated.tarvexPort));
    EXPECT_NE(p.RetourInvendusVersHost, "O");

    // The fast cabinet, and every chute and special position within the travel.
    EXPECT_EQ(xz.XvitesseMAX, peers::ArmoireRapide::VitesseMax);
    EXPECT_EQ(xz.Xcoef, peers::ArmoireRapide::Coef);
    EXPECT_EQ(xz.XdistanceArret, peers::ArmoireRapide::DistanceArret);
    EXPECT_EQ(xz.XpositionMAX, peers::MagasinDemo::XMax);
    EXPECT_EQ(Lignes(QStringLiteral("SELECT CodeGoulotte FROM ULX_DescGoulottes WHERE PosX < %1 OR PosX > %2 OR "
                                    "PosZ < %3 OR PosZ > %4")
                         .arg(xz.XpositionMin)
                         .arg(xz.XpositionMAX)
                         .arg(xz.ZpositionMin)
                         .arg(xz.ZpositionMAX)),
              QStringList());
    EXPECT_GE(p.CptBoitesGET, 100);
    EXPECT_EQ(p.TabGripper[2].LongTapis, peers::GeometrieGripperSimule::LongTapis);
    EXPECT_EQ(p.TabGripper[1].OffsetZget, peers::GeometrieGripperSimule::OffsetZget);

    // Every loading-zone chute on a tray whose type lights its LEDs; the exits with their zones.
    EXPECT_EQ(Lignes("SELECT g.CodeGoulotte FROM ULX_DescGoulottes g LEFT JOIN ULX_DescPlateaux t ON "
                     "substr(g.CodeGoulotte, 1, 3) = t.CodePlateau WHERE g.CodeGoulotte LIKE 'B____' AND "
                     "(t.TypeEtagere IS NULL OR t.OrdrePlateau IS NULL)"),
              QStringList());
    EXPECT_EQ(Lignes("SELECT count(*) FROM ULX_DescGoulottes WHERE length(CodeGoulotte) = 5"), QStringList{"33"});
    EXPECT_EQ(Lignes("SELECT Sortie FROM [base SORTIES] ORDER BY Sortie"), (QStringList{"S1", "S2"}));
    EXPECT_EQ(Lignes("SELECT CodeGoulotte FROM ULX_DescGoulottes WHERE CodeGoulotte LIKE '%-%' ORDER BY 1"),
              (QStringList{"B-REPO-01", "G-EJEC-01", "G-EJEC-02", "G-POUB-01"}));
}

TEST_F(DemoStoreTest, ProductsBoxesAndSales)
{
    // The products the siblings know are in PRODUITS with their shelf boxes; the others only
    // in the reference base, which holds them all.
    QStringList produits, boites, references;
    for (const peers::ProduitDemo& d : peers::MagasinDemo::Produits()) {
        if (!d.referenceSeule)
            produits << d.cip;
        for (int b = 0; b < d.boitesEtagere; ++b)
            boites << d.cip;
        references << d.cip;
        // What the station decides with: the box fits some loading-zone chute.
        EXPECT_EQ(Lignes(QStringLiteral("SELECT count(*) > 0 FROM ULX_DescGoulottes WHERE length(CodeGoulotte) = 5 "
                                        "AND Largeur >= %1 AND Hauteur > %2")
                             .arg(d.largeur + 5)
                             .arg(d.hauteur)),
                  QStringList{"1"})
            << d.cip.toStdString();
        // A lone box in a loading-zone chute stands at the chute's depth less its length, and
        // the station stores a box at a shelf's back: the simulated gripper reaches it there,
        // and it fits with the intake's margin.
        EXPECT_EQ(Lignes(QStringLiteral("SELECT count(*) FROM ULX_DescMeubles WHERE TypeMeuble IN ('T', 'E') AND "
                                        "(Profondeur - %1 > %2 OR Profondeur - 30 < %1)")
                             .arg(d.longueur)
                             .arg(peers::GeometrieGripperSimule::PriseProfondeurMax)),
                  QStringList{"0"})
            << d.cip.toStdString();
    }
    EXPECT_EQ(Lignes("SELECT CIP FROM PRODUITS ORDER BY CIP"), produits);
    EXPECT_EQ(Lignes("SELECT Cip FROM ULX_ListeProduits WHERE Zone = 'E' AND CodeChargeur = 1 ORDER BY Cip"), boites);
    EXPECT_EQ(Lignes("SELECT count(*) FROM ULX_ListeProduits l LEFT JOIN ULX_DescPlateaux t ON l.Lieu = t.CodePlateau "
                     "WHERE t.CodePlateau IS NULL OR l.PosX < min(t.posXgauche, t.posXdroit) OR "
                     "l.PosX > max(t.posXgauche, t.posXdroit)"),
              QStringList{"0"});
    EXPECT_GE(Lignes("SELECT DISTINCT Vdate FROM JNLVENTE WHERE Vposit = '#@@@01'").size(), 5);

    const QString chemin = CheminLocal(station->RepertoireBase, station->Params().CheminBaseReference);
    EXPECT_EQ(QFileInfo(chemin).absoluteFilePath(), QFileInfo(peers::ReferenceBasePath(env.baseFolder())).absoluteFilePath());
    platform::Database reference;
    ASSERT_TRUE(reference.open(chemin).ok()) << chemin.toStdString();
    EXPECT_EQ(LignesBase(reference, "SELECT [cip ocp] FROM produittramelix ORDER BY 1"), references);
}

TEST_F(DemoStoreTest, GripperFilesTipsAndManual)
{
    // The gripper program's parameter file for the simulated gripper, in the folder the
    // station starts it in; its updater beside it.
    ProgrammeGripper programme(*station);
    gripper::T_SharedRecord<gripper::T_Gripper_Parameter> lus;
    gripper::T_Grevon_GripperPar fichier(programme.DossierProgramme() + QStringLiteral("/Parameter"), lus);
    ASSERT_TRUE(fichier.LoadFromXML(fichier.FileName())) << fichier.LastError().toStdString();
    const gripper::T_Gripper_Parameter attendus = SimulatedGripperParameters(platform::tml::WorldGeometry{});
    EXPECT_GT(lus.Get().CB_LightBarrier_Dist, 0);
    EXPECT_EQ(lus.Get().CB_LightBarrier_Dist, attendus.CB_LightBarrier_Dist);
    EXPECT_EQ(lus.Get().Finger_Length, attendus.Finger_Length);
    EXPECT_EQ(lus.Get().IDENTIFY_Offset_Width, attendus.IDENTIFY_Offset_Width);
    EXPECT_EQ(QFileInfo(programme.ProgrammeMiseAJour().programme).symLinkTarget(), QFileInfo(update).absoluteFilePath());

    // The option that would ask before creating a product of the reference base.
    EXPECT_EQ(platform::SettingsStore::GetSetting("VBulmix", "PARAMETRES", "Chk_Confirm_Creat_New_Ref"), "N");

    // The tips the start-up shows, and the manual behind "?".
    // (the start-up's own name of the tips file)
    QFile astuces(station->RepertoireBase + QStringLiteral("TrucsEtAstucesUlmix.txt"));
    ASSERT_TRUE(astuces.open(QIODevice::ReadOnly));
    EXPECT_GE(astuces.readAll().count('\n'), 3);
    EXPECT_TRUE(QFileInfo(station->RepertoireBase + station->Params().FichierManuel).isFile())
        << station->Params().FichierManuel.toStdString();
}

TEST_F(DemoStoreTest, EverySoundTheStationPlaysIsAToneInItsSoundFolder)
{
    QSet<QString> noms;
    QSet<QByteArray> tons;
    QSet<QString> fichiers;
    for (const Son son : TousLesSons()) {
        const QString nom = NomSon(son);
        EXPECT_FALSE(nom.isEmpty()) << static_cast<int>(son);
        noms.insert(nom);
        const QString chemin = CheminSon(station->RepertoireSons, nom);
        QFile f(chemin);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << chemin.toStdString();
        const QByteArray wav = f.readAll();
        ASSERT_GT(wav.size(), 44) << chemin.toStdString();
        const auto u16 = [&wav](int at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
        const auto u32 = [&wav](int at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
        // A 16-bit mono PCM file whose sizes agree with its length, of 100 to 300 ms.
        EXPECT_EQ(wav.left(4), "RIFF");
        EXPECT_EQ(u32(4), wav.size() - 8);
        EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
        EXPECT_EQ(u32(16), 16u);
        EXPECT_EQ(u16(20), 1);
        EXPECT_EQ(u16(22), 1);
        const quint32 frequence = u32(24);
        EXPECT_EQ(u32(28), frequence * 2);
        EXPECT_EQ(u16(32), 2);
        EXPECT_EQ(u16(34), 16);
        EXPECT_EQ(wav.mid(36, 4), "data");
        EXPECT_EQ(u32(40), wav.size() - 44u);
        EXPECT_GE(u32(40), frequence / 10 * 2);
        EXPECT_LE(u32(40), frequence * 3 / 10 * 2);
        if (!fichiers.contains(chemin))
            tons.insert(wav.mid(44));
        fichiers.insert(chemin);

        op.zone.clear();
        EXPECT_TRUE(JoueSon(*station, son));
        EXPECT_FALSE(op.zone.contains(QStringLiteral("il manque le fichier son"))) << op.zone.toStdString();
    }
    EXPECT_EQ(noms.size(), static_cast<int>(Son::Nombre)) << "two sounds of the list share a name";
    EXPECT_EQ(tons.size(), fichiers.size()) << "two files sound the same";
}

TEST_F(DemoStoreTest, TheReadmesServiceCodeOpensTheServiceTabs)
{
    // The personal code the README gives for the demo, with the installation's constants.
    QString utilisateur;
    EXPECT_TRUE(ControleCodeUtilisateur(QStringLiteral("DEMO/FNQFK"), utilisateur, ConstantesService::Lire()));
    EXPECT_EQ(utilisateur, "DEMO");
}

TEST_F(DemoStoreTest, AProductOfTheReferenceBaseIsTakenInWithoutAQuestion)
{
    Station& s = *station;
    LitOptionCases(s); // as the start-up restores the option boxes
    peers::LedCardSimulator cartes;
    cartes.ajouteCarte(QLatin1Char('b'));
    ASSERT_EQ(RelieCartesLeds(s, cartes), "Ok");
    PanneauxTampon panneaux{s};
    LedsTampon leds{s};
    ContenuTampon contenu{s, panneaux, leds};
    BonsLivraison bons{s, panneaux};
    ValidationTampon validation{s, panneaux, leds, contenu, bons};
    IntroductionTampon intro{s, panneaux, leds, contenu, bons, validation};

    // A return, the type the window starts with, opened without the HOST.
    bons.SaisieNumBL(QStringLiteral("77"));
    bons.Bt_Ouvre_BL_Click();
    EXPECT_TRUE(op.zone.contains(QStringLiteral(" Ouverture du BL 77 OK (sans HOST)"))) << op.zone.toStdString();

    // A product only the reference base knows: created, a chute of its size chosen and lit.
    const peers::ProduitDemo& smecta = peers::MagasinDemo::Produits()[4];
    ASSERT_TRUE(smecta.referenceSeule);
    intro.Txt_CodeCipAintroduire_Entree(smecta.ean13); // as the scanner reads the box
    EXPECT_EQ(op.prompts.size(), 0) << op.prompts.value(0).text.toStdString();
    ASSERT_EQ(s.NbBoitesAttente, 1) << panneaux.MsgTampon().toStdString() << op.zone.toStdString();
    EXPECT_EQ(Lignes("SELECT LIBELLE || '|' || LargBoite || '|' || LongBoite FROM PRODUITS WHERE CIP = '" + smecta.cip + "'"),
              QStringList{QStringLiteral("%1|%2|%3").arg(smecta.libelle).arg(smecta.largeur).arg(smecta.longueur)});
    EXPECT_EQ(Lignes("SELECT count(*) FROM MemoModifProduitsParams WHERE QuoiModif = 'ProdCREAT'"), QStringList{"1"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cartes.prisesAllumees(QLatin1Char('b')).isEmpty(); }, 3000));

    // Validated with the code of the keypad's key: one zone 'T' row, one reception row.
    intro.Txt_CodeCipAintroduire_Entree(QStringLiteral("9999921"));
    EXPECT_EQ(s.NbBoitesAttente, 0);
    const QStringList rangee = Lignes("SELECT Lieu FROM ULX_ListeProduits WHERE Zone = 'T' AND Cip = '" + smecta.cip + "'");
    ASSERT_EQ(rangee.size(), 1);
    EXPECT_EQ(Lignes("SELECT count(*) FROM ULX_DescGoulottes WHERE CodeGoulotte = '" + rangee[0] + "' AND Largeur >= " +
                     QString::number(smecta.largeur + 5)),
              QStringList{"1"});
    EXPECT_EQ(Lignes("SELECT TypeReception FROM JnlReceptionProduits WHERE Cip = '" + smecta.cip + "'"),
              QStringList{"5-O"});
    EXPECT_EQ(op.prompts.size(), 0);
}

TEST(DemoStoreInstall, RefusedWithoutTheSimulatedPeers)
{
    TestEnvironment env;
    peers::InstallOptions o;
    o.baseFolder = env.baseFolder();
    o.demoStore = true;
    const peers::InstallResult r = peers::CreateInstallation(o);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(QFileInfo::exists(peers::DefaultDatabasePath(env.baseFolder())));
}

TEST(DemoStoreInstall, KeepsASoundFileThatIsThereAlready)
{
    TestEnvironment env;
    const QString dossier = CheminLocal(env.baseFolder(), PathFichSonParDefaut());
    ASSERT_TRUE(QDir().mkpath(dossier));
    const QString propre = CheminSon(dossier, NomSon(Son::TrefInconnue));
    QFile f(propre);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("the pharmacy's own recording");
    f.close();

    peers::InstallOptions o;
    o.baseFolder = env.baseFolder();
    o.simulated = peers::SimulatedPeers{};
    o.demoStore = true;
    const peers::InstallResult r = peers::CreateInstallation(o);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "the pharmacy's own recording");
    EXPECT_TRUE(QFileInfo(CheminSon(dossier, NomSon(Son::TproduitPerime))).isFile());
}

} // namespace demo_store_test
