// Every window whose handlers let events run, closed from inside one of its waits: it hides
// at once, its handler returns into a live window, and it is destroyed afterwards.
#include "peers/devices/LaserBoardSimulator.h"
#include "peers/productbase/TarvexStandIn.h"
#include "platform/settings/SettingsStore.h"
#include "station/core/RechercheProduit.h"
#include "station/boxes/OutilsGripper.h"
#include "station/learning/ReglageFinger.h"
#include "station/loading/PanneauxTampon.h"
#include "station/motion/Robot.h"
#include "station/startup/AstucesDuJour.h"
#include "station/ui/FrmAstuces.h"
#include "station/ui/FrmGraph.h"
#include "station/ui/FrmGraphDeplacements.h"
#include "station/ui/FrmReglageFinger.h"
#include "station/ui/FrmSaisieProd.h"
#include "station/ui/FrmUlmix.h"
#include "tests/support/CarteLasersSimulee.h"
#include "tests/support/StockFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>

namespace fermeture_en_attente_test {

namespace {

using peers::PageTarvex;
using peers::TarvexStandIn;

const QString kCip = QStringLiteral("3400935555551");

class FermetureEnAttente : public StockTest {
protected:
    FermetureEnAttente()
    {
        s().Traduction().InitMessages();
        EXPECT_TRUE(platform::SettingsStore::SaveSetting("VBulmix", "TARVEX", "MotCleProduits",
                                                         TarvexStandIn::MotCleParDefaut));
        EXPECT_NE(tarvex.ecoute(), 0);
        s().Params().URLProduits = tarvex.adresse();
        s().Params().PaysClient = "FR";
        s().Freres().ConnexionInternetOk = true;
        PageTarvex page;
        page.corps = TarvexStandIn::page({{"Status", "Ok"}, {"Cip", kCip}, {"Libelle", "DOLIPRANE 1000"},
                                          {"Largeur", "45"}, {"Longueur", "100"}, {"Hauteur", "30"}});
        tarvex.fiche(kCip, page);
        magasin.Produit(kCip, 45, 30, 100, "DOLIPRANE 500");
        magasin.Boite({{"Cip", kCip}, {"Zone", "G"}, {"Lieu", ""}});
        fenetre.AttachePanneauxTampon(panneaux);
        fenetre.AttacheEditions(panneaux);
        fenetre.AttacheOutilsGripper(outils);
        EXPECT_EQ(RelieCarteLasers(s(), fingers), "Ok");
        const QString astuces = t.env.path("astuces.txt");
        QFile a(astuces);
        EXPECT_TRUE(a.open(QIODevice::WriteOnly));
        a.write("une\r\ndeux\r\n");
        fenetre.AttacheAstuces(this->astuces, [astuces] { return astuces; });
        s().TabAttenteTampon[1].Cip = kCip;

        // A store whose drawing pauses between its cabinets.
        Parametres& p = s().Params();
        p.ParamXZ.XpositionMin = -1000;
        p.ParamXZ.XpositionMAX = 3000;
        p.ParamXZ.ZpositionMin = 0;
        p.ParamXZ.ZpositionMAX = 2000;
        GeometrieGripperDeuxFaces(p, 30);
        for (const QString nom : {"A", "B", "C"})
            magasin.Meuble(nom, "E", 1, 500);

        // A trace of many moves, the one shown at its end: reading it takes many pauses.
        p.CptDeplacements = 2;
        QDir().mkpath(s().RepertoireBase + "Traces");
        QFile f(s().RepertoireBase + "Traces/Ulmix_TracCodeurUlmix.txt");
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray ligne = "        1;      0;    100;     90;      0;      0;a;1312260941;          ;\r\n";
        QByteArray bloc;
        for (int i = 0; i < 1000; ++i)
            bloc += ligne;
        for (int i = 0; i < 150; ++i)
            f.write(bloc);
        f.write("        2;      0;    100;     90;      0;      0;a;1312260941;multi     ;\r\n");
    }

    QPushButton* Bouton(QWidget* w, const char* nom, int index = -1)
    {
        for (QPushButton* b : w->findChildren<QPushButton*>(QLatin1String(nom)))
            if (index < 0 || b->property("index").toInt() == index)
                return b;
        ADD_FAILURE() << nom;
        return nullptr;
    }
    // The window of that class and name the operator has open.
    template <class W>
    W* Ouverte(const char* nom)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<W*>(w); f && f->objectName() == QLatin1String(nom) &&
                                                 !AttentesFenetre::Fermee(f) && f->isVisible())
                return f;
        return nullptr;
    }
    void Clique(const char* nom) { fenetre.findChild<QPushButton*>(QLatin1String(nom))->click(); }

    TarvexStandIn tarvex;
    FrmUlmix fenetre{s()};
    PanneauxTampon panneaux{s()};
    AstucesDuJour astuces;
    peers::LaserBoardSimulator fingers;
    Robot robot{s()};
    OutilsGripper outils{robot};
};

// A window, the handler of it that waits, and the operator's way of closing it.
struct Cas {
    const char* nom;
    std::function<QWidget*()> ouvre;
    std::function<void(QWidget*)> lance;
    std::function<void(QWidget*)> ferme;
    // What the handler left, checked before the window goes.
    std::function<void(QWidget*)> apres = {};
    // Where one window at a time is shown: the opener asked again inside the wait gives a new
    // window, not the closing one.
    std::function<QWidget*()> rouvre = {};
};

} // namespace

TEST_F(FermetureEnAttente, AWindowClosedInsideItsOwnWaitIsDestroyedOnlyAfterItsHandler)
{
    const auto carte = [this]() -> QWidget* {
        Clique("Bt_Fiche_Produit");
        return Ouverte<FrmSaisieProd>("FrmSaisieProd");
    };
    const auto annulation = [this](QWidget* w) { Bouton(w, "Bt_Fermer", 1)->click(); };
    const auto graphDeplacements = [this]() -> QWidget* { return new FrmGraphDeplacements(s()); };
    const auto fermer = [this](QWidget* w) { Bouton(w, "Bt_Fermer")->click(); };
    // The reading ended at its first pause: the move at the file's end was not reached.
    const auto lectureArretee = [](QWidget* w) {
        EXPECT_EQ(static_cast<FrmGraphDeplacements*>(w)->Graph().lbl_Comment, "");
    };
    const auto lookupFini = [](QWidget* w) {
        EXPECT_TRUE(static_cast<FrmSaisieProd*>(w)->Modele().Infos.startsWith("Tarvex:"));
    };
    const auto graph = [this]() -> QWidget* {
        AfficheGraph(s());
        auto* g = Ouverte<FrmGraph>("FrmGraph");
        QElapsedTimer attente;
        attente.start();
        while (g && g->Graph().NombreDessins() == 0 && attente.elapsed() < 10000)
            QCoreApplication::processEvents();
        return g;
    };
    // Two tips: the opening draws the first, the next draw gives it again and waits; then
    // the draws alternate.
    const auto astuces = [this]() -> QWidget* {
        auto tirages = std::make_shared<int>(0);
        this->astuces.Aleatoire = [tirages] {
            const int i = (*tirages)++;
            return i < 2 || i % 2 == 1 ? 0.1 : 0.6;
        };
        this->astuces.PreviousTipIndex = 0;
        fenetre.AfficheAstuces();
        return Ouverte<FrmAstuces>("frmAstuces");
    };
    const auto fingers = [this]() -> QWidget* {
        Clique("Bt_Reglage_Finger");
        return Ouverte<FrmReglageFinger>("FrmReglageFinger");
    };
    const Cas cas[] = {
        {"card: the online lookup", carte, [this](QWidget* w) { Bouton(w, "Bt_RecupDepuis_Tarvex")->click(); },
         annulation, lookupFini, carte},
        {"card: its refill", carte, [this](QWidget*) { Clique("Bt_Fiche_Produit"); }, annulation, {}, carte},
        {"move graph: MAJ", graphDeplacements, [this](QWidget* w) { Bouton(w, "Bt_MAJ_Graph")->click(); }, fermer,
         lectureArretee},
        {"move graph: previous", graphDeplacements,
         [this](QWidget* w) { Bouton(w, "Bt_ChangeGraph", 0)->click(); }, fermer, lectureArretee},
        {"move graph: next", graphDeplacements, [this](QWidget* w) { Bouton(w, "Bt_ChangeGraph", 1)->click(); },
         fermer, lectureArretee},
        {"store graph: MAJ", graph, [this](QWidget* w) { Bouton(w, "Bt_MAJ")->click(); }, fermer, {}, graph},
        {"tips: the next tip", astuces, [this](QWidget* w) { Bouton(w, "cmdNextTip")->click(); },
         [this](QWidget* w) { Bouton(w, "cmdOK")->click(); }, {}, astuces},
        {"tips: the next tip, Escape", astuces, [this](QWidget* w) { Bouton(w, "cmdNextTip")->click(); },
         [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }},
        {"finger barriers: a full read", fingers, [this](QWidget* w) { Bouton(w, "Bt_lect_Complet")->click(); },
         [](QWidget* w) { w->close(); },
         [](QWidget* w) {
             EXPECT_TRUE(static_cast<FrmReglageFinger*>(w)->Reglage().Modules.Journal.endsWith("aff infos\r\n"));
         },
         fingers},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        QWidget* w = c.ouvre();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isVisible());
        QPointer<QWidget> garde(w), nouvelle;
        bool fermee = false, cachee = false;
        // The operator closes the window at the first round of events inside the handler, and
        // the wait goes on with another round, where a window's deferred deletion would run.
        QTimer::singleShot(0, w, [&] {
            c.ferme(w);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            fermee = true;
            cachee = !garde.isNull() && w->isHidden();
            if (c.rouvre)
                nouvelle = c.rouvre();
        });
        c.lance(w);
        EXPECT_TRUE(fermee);
        EXPECT_TRUE(cachee);
        ASSERT_FALSE(garde.isNull());
        if (c.apres)
            c.apres(w);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(garde.isNull());
        delete garde.data();
        if (c.rouvre) {
            ASSERT_FALSE(nouvelle.isNull());
            EXPECT_TRUE(nouvelle->isVisible());
            delete nouvelle.data();
        }
    }
}

} // namespace fermeture_en_attente_test
