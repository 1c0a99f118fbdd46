#include "platform/settings/SettingsStore.h"
#include "station/loading/BonsLivraison.h"
#include "station/loading/ContenuTampon.h"
#include "station/loading/LedsTampon.h"
#include "station/loading/PanneauxTampon.h"
#include "station/motion/Robot.h"
#include "station/startup/AstucesDuJour.h"
#include "station/ui/FrmAstuces.h"
#include "station/ui/FrmGraph.h"
#include "station/ui/FenetreDemarrageUlmix.h"
#include "station/ui/FrmUlmix.h"
#include "station/ui/ZoneChargementUlmix.h"
#include "platform/db/Database.h"
#include "platform/signals/StopSignals.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <optional>
#include <string>
#include <unistd.h>

namespace fenetre_demarrage_test {

namespace {

QString Etat()
{
    return platform::SettingsStore::GetSetting("VBulmix", "EtatProgramme", "EtatUlmix", "(aucun)");
}

// The window with its start and stop, as the program runs them.
struct Programme {
    Programme()
    {
        static int n = 0;
        const std::string prefix = "fd" + std::to_string(getpid()) + "_" + std::to_string(++n) + "_";
        setenv("BRELITH_IPC_PREFIX", prefix.c_str(), 1);
        ts.station->BaseDAO.close();
        // No equipment is configured: the simulation question is declined.
        ts.op.boxAnswers << MsgAnswer::No;
    }
    TestStation ts;
    FrmUlmix w{*ts.station};
    Robot robot{*ts.station};
    FenetreDemarrageUlmix fenetre{w};
    Demarrage d{*ts.station, robot, fenetre};
};

// A stop by the quit button, and one by the system's stop signal: the shutdown runs once,
// after the start has finished, and records the state.
TEST(FenetreDemarrage, ShownWindowStartsAndStops)
{
    for (const bool signal : {false, true}) {
        SCOPED_TRACE(signal);
        Programme p;
        ASSERT_TRUE(BrancheDemarrage(p.w, p.d, QStringLiteral("chg=1")));
        EXPECT_EQ(p.w.windowTitle(), "ULMIX-1 ARRET  " + ProgramVersionText());
        p.w.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.d.InitialisationFaite; }, 30000)) << p.ts.op.zone.toStdString();
        EXPECT_EQ(Etat(), "Open");
        EXPECT_TRUE(p.w.findChild<QTimer*>("Timer1")->isActive());
        EXPECT_TRUE(p.w.findChild<QLineEdit*>("Txt_PassWORD")->isVisible());
        if (signal)
            ::raise(SIGTERM);
        else
            p.w.findChild<QPushButton*>("Bt_Quit")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.ts.op.ended; }, 30000));
        EXPECT_EQ(Etat(), "Close");
        EXPECT_FALSE(p.w.findChild<QTimer*>("Timer1")->isActive());
    }
}

// The loading zone in the start and the stop: the pending batch cancelled, the list in place
// order, a note left open closed at the shutdown with the number its box shows.
TEST(FenetreDemarrage, LoadingZoneIsResetAtTheStartAndItsNoteClosedAtTheStop)
{
    Programme p;
    Station& s = *p.ts.station;
    PanneauxTampon panneaux(s);
    LedsTampon leds(s);
    ContenuTampon contenu(s, panneaux, leds);
    BonsLivraison bons(s, panneaux);
    p.w.AttacheZoneChargement(panneaux, contenu, bons);
    BrancheZoneChargement(p.d, leds, contenu, bons);
    s.TabAttenteTampon[1].Cip = "3400002";
    s.NbBoitesAttente = 1;
    ASSERT_TRUE(BrancheDemarrage(p.w, p.d, QStringLiteral("chg=1")));
    p.w.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.d.InitialisationFaite; }, 30000)) << p.ts.op.zone.toStdString();
    EXPECT_EQ(s.NbBoitesAttente, 0);
    EXPECT_TRUE(p.ts.op.zone.contains(" SUPPRIME attente VALIDATION 3400002 x1 dans "));
    EXPECT_EQ(contenu.Tri(), ContenuTampon::kTriLieu);
    EXPECT_TRUE(p.w.indexed<QRadioButton>("Option_Tri_Contenu_Tampon")[1]->isChecked());
    EXPECT_EQ(contenu.Lignes(), QStringList{"---- VIDE ----"});
    EXPECT_FALSE(p.ts.op.zone.contains("fermeture BL")); // the start's close is silent

    auto* numero = p.w.findChild<QLineEdit*>("Txt_SaisieNumBL");
    QTest::keyClicks(numero, "55");
    p.w.findChild<QPushButton*>("Bt_Ouvre_BL")->click();
    ASSERT_FALSE(bons.BtOuvreVisible());
    p.w.findChild<QPushButton*>("Bt_Quit")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.ts.op.ended; }, 30000));
    EXPECT_TRUE(p.ts.op.zone.contains(" fermeture BL 55 OK (sans HOST)")) << p.ts.op.zone.toStdString();
}

QStringList gAvertissements;

// A close with the store graph open and its automatic refresh ticked, its timer quickened so
// that it would tick in every wait of the shutdown: the graph closes before the shutdown's
// first step, and nothing reads the base after the shutdown has closed it (no error in the
// message zone, no driver warning).
TEST(FenetreDemarrage, ACloseWithTheStoreGraphOnAutoRefreshReadsNothingAfterTheBaseCloses)
{
    Programme p;
    ASSERT_TRUE(BrancheDemarrage(p.w, p.d, QStringLiteral("chg=1")));
    p.w.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.d.InitialisationFaite; }, 30000)) << p.ts.op.zone.toStdString();
    AfficheGraph(*p.ts.station);
    QPointer<FrmGraph> graph;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* g = qobject_cast<FrmGraph*>(w))
            graph = g;
    ASSERT_TRUE(graph);
    graph->findChild<QCheckBox*>("Chk_MAJauto")->setChecked(true);
    auto* timer = graph->findChild<QTimer*>("Timer1");
    timer->setInterval(20);
    timer->start();
    QTest::qWait(100); // a few refreshes while the base is open
    ASSERT_FALSE(p.ts.op.zone.contains("DessineGraphique")) << p.ts.op.zone.toStdString();

    gAvertissements.clear();
    const QtMessageHandler avant = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        gAvertissements << m;
    });
    p.w.findChild<QPushButton*>("Bt_Quit")->click();
    const bool fini = QTest::qWaitFor([&] { return p.ts.op.ended; }, 30000);
    QTest::qWait(100); // events still run until the program has ended
    qInstallMessageHandler(avant);
    ASSERT_TRUE(fini);
    EXPECT_FALSE(p.ts.op.zone.contains("Driver not loaded")) << p.ts.op.zone.toStdString();
    EXPECT_FALSE(p.ts.op.zone.contains("DessineGraphique")) << p.ts.op.zone.toStdString();
    EXPECT_TRUE(gAvertissements.filter("database not open").isEmpty()) << gAvertissements.join('\n').toStdString();
    EXPECT_TRUE(!graph || !graph->isVisible());
    EXPECT_EQ(Etat(), "Close");
}

// A tips file left as it was at the last start: the start-up shows the tips window, through
// the main window, when the setting asks for it, and only the "!" button otherwise.
TEST(FenetreDemarrage, TipsWindowAtStartupFollowsTheSetting)
{
    for (const bool montre : {true, false}) {
        SCOPED_TRACE(montre);
        Programme p;
        Station& s = *p.ts.station;
        const QByteArray contenu = "astuce un\r\nastuce deux\r\n";
        {
            QFile f(s.RepertoireBase + QStringLiteral("TrucsEtAstucesUlmix.txt"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(contenu);
        }
        ASSERT_TRUE(platform::SettingsStore::SaveSetting("VBulmix", "PARAMETRES", "SizeOfTips",
                                                         QString::number(contenu.size())));
        ASSERT_TRUE(platform::SettingsStore::SaveSetting("VBulmix", "PARAMETRES", "ShowTipsAtStartup",
                                                         montre ? "1" : "0"));
        AstucesDuJour astuces;
        astuces.Aleatoire = [] { return 0.7; };
        p.w.AttacheAstuces(astuces, [&p] { return p.d.FichierAstuces; });
        ASSERT_TRUE(BrancheDemarrage(p.w, p.d, QStringLiteral("chg=1")));
        p.w.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.d.InitialisationFaite; }, 30000)) << p.ts.op.zone.toStdString();
        EXPECT_TRUE(p.w.findChild<QPushButton*>("Bt_AfficheAstucesDuJour")->isVisible());
        const QList<FrmAstuces*> ouvertes = p.w.findChildren<FrmAstuces*>();
        if (montre) {
            ASSERT_EQ(ouvertes.size(), 1);
            EXPECT_TRUE(ouvertes[0]->isVisible());
            EXPECT_FALSE(ouvertes[0]->isModal());
            EXPECT_EQ(ouvertes[0]->findChild<QLabel*>("lblTipText")->text(), "astuce deux");
        } else {
            EXPECT_TRUE(ouvertes.isEmpty());
        }
        p.w.findChild<QPushButton*>("Bt_Quit")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.ts.op.ended; }, 30000));
    }
}

// A stop signal at each moment a box can hold the start or a routine, with nobody at the
// screen to answer it: the box closes as Escape would, the routine returns, and the program
// ends (through the shutdown, its state recorded, once the start had begun).
TEST(FenetreDemarrage, AStopSignalEndsTheProgramWhateverBoxHoldsIt)
{
    // A signal nobody handles would end the test program itself.
    platform::OnStopSignals({});
    QTcpServer ferme;
    ASSERT_TRUE(ferme.listen(QHostAddress::LocalHost, 0));
    const quint16 portFerme = ferme.serverPort();
    ferme.close(); // the LED cards' connection is refused
    struct Cas {
        const char* moment;
        QString ligneCommande;
        bool leds;          // the LED cards configured on the refused port
        bool apresDemarrage; // the box is a routine's, once the start has ended
        QString boite;      // the beginning of the box's text
        int code;           // the program's exit code
        bool arret;         // the shutdown ran and recorded the state
    };
    const Cas cas[] = {
        {"the start refuses the station number", "chg=9", false, false, "Defaut de n° de chargeur", 1, false},
        {"the LED cards' connection refused", "chg=1", true, false, "", 0, true},
        {"the simulation question", "chg=1", false, false, "Voulez-vous passer en mode simulation ?", 0, true},
        {"a routine's question after the start", "chg=1", false, true, "Voulez-vous continuer ?", 0, true},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.moment);
        Programme p;
        if (c.leds) {
            platform::Database base;
            ASSERT_TRUE(base.open(p.ts.databasePath).ok());
            ASSERT_TRUE(base.exec("INSERT OR REPLACE INTO ULX_ParamChargeurs (CodeChargeur, Categorie, CodeVariable, "
                                  "Valeur) VALUES (1, 'Communication', 'ComLeds', ?)",
                                  {QStringLiteral("127.0.0.1:%1").arg(portFerme)})
                            .ok());
        }
        qsizetype modalesDepuis = 0; // the boxes asked from then on are nobody's to answer
        const auto signalDansLaBoite = [&p, &modalesDepuis] {
            modalesDepuis = p.ts.op.prompts.size();
            p.ts.op.boitesModales = true;
            p.ts.op.whileAsked = [](const ScriptedOperator::Prompt&) {
                QTimer::singleShot(50, [] { ::raise(SIGTERM); });
            };
        };
        if (!c.apresDemarrage)
            signalDansLaBoite();
        const bool branche = BrancheDemarrage(p.w, p.d, c.ligneCommande);
        std::optional<MsgAnswer> reponse;
        if (branche) {
            p.w.show();
            if (c.apresDemarrage) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return p.d.InitialisationFaite; }, 30000));
                signalDansLaBoite();
                QTimer::singleShot(0, [&] {
                    reponse = p.ts.station->Operator().MsgBox("Voulez-vous continuer ?", MsgButtons::YesNo);
                });
            }
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.ts.op.ended; }, 60000)) << p.ts.op.zone.toStdString();
        ASSERT_FALSE(p.ts.op.prompts.isEmpty());
        EXPECT_TRUE(p.ts.op.prompts.last().text.startsWith(c.boite)) << p.ts.op.prompts.last().text.toStdString();
        EXPECT_EQ(p.ts.op.fermeesParArret, p.ts.op.prompts.size() - modalesDepuis);
        EXPECT_EQ(p.ts.op.exitCode, c.code);
        EXPECT_EQ(Etat() == "Close", c.arret) << Etat().toStdString();
        if (c.apresDemarrage) {
            EXPECT_EQ(reponse, MsgAnswer::No); // the routine had its answer before the end
        }
    }
}

} // namespace

} // namespace fenetre_demarrage_test
