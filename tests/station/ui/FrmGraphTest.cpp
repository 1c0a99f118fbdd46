// The store graph window offscreen: its controls, its handlers, and the pixels of a small
// store drawn on its backing image in a fixed font.
#include "platform/db/schema/Schema.h"
#include "station/reports/BoutonsEditions.h"
#include "station/reports/Editions.h"
#include "station/stock/Inventaire.h"
#include "station/ui/FenetreDemarrageUlmix.h"
#include "station/ui/FrmGraph.h"
#include "station/ui/FrmUlmix.h"
#include "tests/support/MagasinTest.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

namespace frm_graph_test {

namespace {

constexpr quint32 Noir = GraphiqueMagasin::Noir;

class FrmGraphTest : public ::testing::Test {
protected:
    FrmGraphTest()
    {
        Parametres& p = t.station->Params();
        p.ParamXZ.XpositionMin = -1000;
        p.ParamXZ.XpositionMAX = 3000;
        p.ParamXZ.ZpositionMin = 0;
        p.ParamXZ.ZpositionMAX = 2000;
        p.TabLasers[1].OffsetX = -200;
        p.TabLasers[1].InvOffsetZ = 10;
        p.TabLasers[3].OffsetX = 300;
        GeometrieGripperDeuxFaces(p, 30); // belt 500, sensors 50 from the shelf, gripper 160 wide
    }
    ~FrmGraphTest() override { delete fenetre; }

    // The window shown at 800 x 600 pixels in a fixed font, once its first activation drew.
    FrmGraph& Ouvre()
    {
        fenetre = new FrmGraph(*t.station);
        QFont police(QStringLiteral("DejaVu Sans Mono"));
        police.setPixelSize(10);
        fenetre->setFont(police);
        fenetre->resize(800, 600);
        fenetre->show();
        QElapsedTimer attente;
        attente.start();
        while (g().NombreDessins() == 0 && attente.elapsed() < 10000)
            QCoreApplication::processEvents();
        EXPECT_EQ(fenetre->Image().size(), QSize(800, 600));
        return *fenetre;
    }
    GraphiqueMagasin& g() { return fenetre->Graph(); }
    // 2 pixels a mm across, 1.8 up; store (1000, 400) at pixel (100, 300); no texts but the
    // cabinets' and trays' names.
    void Echelle(int face = 1, float decalageZ = -6300)
    {
        g().Face = face;
        g().EchelleX = 30;
        g().EchelleZ = 27;
        g().DecalageX = -28500;
        g().DecalageZ = decalageZ;
        g().ChkLibelles = false;
    }
    // Draws and answers the colour (0xBBGGRR) of the pixel of a store point.
    quint32 Pixel(int x, int z)
    {
        const QPoint p(SurfaceImage::Pixel(g().XmmVersTwips(x)), SurfaceImage::Pixel(g().ZmmVersTwips(z)));
        EXPECT_TRUE(fenetre->Image().rect().contains(p)) << x << ", " << z;
        const QRgb c = fenetre->Image().pixel(p);
        return quint32(qBlue(c)) << 16 | quint32(qGreen(c)) << 8 | quint32(qRed(c));
    }
    void Dessine() { g().Bt_MAJ_Click(); }
    template <class T = QWidget>
    T* Ctl(const char* nom)
    {
        return fenetre->findChild<T*>(QLatin1String(nom));
    }

    TestStation t;
    Magasin m{t.station->BaseDAO};
    FrmGraph* fenetre = nullptr;
};

} // namespace

TEST_F(FrmGraphTest, ControlsAndTheirFirstState)
{
    FrmGraph& w = Ouvre();
    EXPECT_EQ(w.windowTitle(), "Graphique");
    EXPECT_EQ(Ctl<QGroupBox>("FrameSelect")->title(), "Selection");
    const struct {
        const char* nom;
        const char* texte;
        bool coche;
        const char* bulle;
    } cases[] = {
        {"ChkZonegripperLaser", "Zone Grip+laser", false, ""},
        {"ChkMeubles", "Meubles", true, ""},
        {"ChkPlateaux", "Plateaux", true, ""},
        {"ChkGoulottes", "Goulottes", true, ""},
        {"ChkDetectLaser", "détect.", false, "affiche les positions detactées par le Laser"},
        {"ChkLibelles", "Libelle/cip", true, "cliquer ici 2 fois pour passer de l'affichage du libellé au CIP"},
        {"ChkBoites", "Boites", true, "affiche toustes les boites contenues sur les étagères"},
        {"Chk_MAJauto", "mise à jour AUTO", false, "raffraichir automatiquement toutes les 10s"},
    };
    for (const auto& c : cases) {
        auto* b = Ctl<QCheckBox>(c.nom);
        ASSERT_TRUE(b) << c.nom;
        EXPECT_EQ(b->text(), QString::fromUtf8(c.texte));
        EXPECT_EQ(b->isChecked(), c.coche) << c.nom;
        EXPECT_EQ(b->toolTip(), QString::fromUtf8(c.bulle));
    }
    EXPECT_EQ(Ctl<QLabel>("Lbl_echelle")->text(), "Echelle");
    auto* barre = Ctl<QScrollBar>("HScroll_Echelle");
    EXPECT_EQ(barre->minimum(), 5);
    EXPECT_EQ(barre->maximum(), 500);
    EXPECT_EQ(Ctl<QLineEdit>("Txt_FiltreCIP")->text(), "** filtre CIP");
    const auto faces = w.findChildren<QRadioButton*>("OptFace");
    ASSERT_EQ(faces.size(), 2);
    EXPECT_EQ(faces[0]->text(), "Face 1");
    EXPECT_EQ(faces[1]->text(), "Face 2");
    EXPECT_TRUE(faces[0]->isChecked());
    EXPECT_EQ(Ctl<QPushButton>("Bt_MAJ")->text(), "MAJ");
    EXPECT_EQ(Ctl<QPushButton>("Bt_MAJ")->palette().color(QPalette::Button), QColor(0xFF, 0xFF, 0xC0));
    EXPECT_EQ(Ctl<QPushButton>("Bt_Fermer")->text(), "Fermer");
    auto* timer = Ctl<QTimer>("Timer1");
    EXPECT_EQ(timer->interval(), 10000);
    EXPECT_TRUE(timer->isActive());

    // The activation: the fitted scale on the bar (800 px = 12000 twips over 4500 mm would
    // give 27; the window's height, which holds the face and the legend below it, gives 26),
    // the filter box hidden, the background black, the drawn families' boxes coloured.
    EXPECT_EQ(barre->value(), 26);
    EXPECT_TRUE(Ctl<QLineEdit>("Txt_FiltreCIP")->isHidden());
    EXPECT_EQ(w.Image().pixel(400, 5), QColor(Qt::black).rgb());
    EXPECT_EQ(Ctl<QCheckBox>("ChkMeubles")->palette().color(QPalette::Window), QColor(Qt::red));
    EXPECT_EQ(Ctl<QCheckBox>("ChkGoulottes")->palette().color(QPalette::Window), QColor(Qt::green));
}

TEST_F(FrmGraphTest, ControlsDriveTheHandlers)
{
    m.Meuble("F", "E", 1, 500);
    Ouvre();
    // The bar: a larger scale about the left edge, drawn.
    const int dessins = g().NombreDessins();
    Ctl<QScrollBar>("HScroll_Echelle")->setValue(60);
    EXPECT_FLOAT_EQ(g().EchelleX, 6.0f);
    EXPECT_EQ(g().NombreDessins(), dessins + 1);
    // A drag pans; the face button then draws with the same scale and offsets.
    const float dx = g().DecalageX;
    QTest::mousePress(fenetre, Qt::LeftButton, {}, QPoint(300, 300));
    QTest::mouseRelease(fenetre, Qt::LeftButton, {}, QPoint(310, 300));
    EXPECT_FLOAT_EQ(g().DecalageX, dx + 150);
    const auto faces = fenetre->findChildren<QRadioButton*>("OptFace");
    faces[1]->click();
    EXPECT_EQ(g().Face, 2);
    EXPECT_FLOAT_EQ(g().DecalageX, dx + 150);
    EXPECT_FLOAT_EQ(g().EchelleX, 6.0f);
    EXPECT_EQ(g().NombreDessins(), dessins + 3);
    // "Boites" shows and hides the filter box; Enter there gives the CIP.
    Ctl<QCheckBox>("ChkBoites")->click();
    EXPECT_TRUE(Ctl<QLineEdit>("Txt_FiltreCIP")->isHidden());
    Ctl<QCheckBox>("ChkBoites")->click();
    EXPECT_FALSE(Ctl<QLineEdit>("Txt_FiltreCIP")->isHidden());
    auto* filtre = Ctl<QLineEdit>("Txt_FiltreCIP");
    filtre->setText("3400930000001");
    QTest::keyClick(filtre, Qt::Key_Return);
    EXPECT_EQ(filtre->text(), "3000000");
    EXPECT_EQ(g().Txt_FiltreCIP, "3000000");
    // "Libelle/cip" twice: the labels switch to the CIP.
    Ctl<QCheckBox>("ChkLibelles")->click();
    Ctl<QCheckBox>("ChkLibelles")->click();
    EXPECT_TRUE(g().AfficheCip);
    Ctl<QCheckBox>("Chk_MAJauto")->click();
    EXPECT_TRUE(g().Chk_MAJauto);
    EXPECT_EQ(g().NombreDessins(), dessins + 3);
    Ctl<QPushButton>("Bt_MAJ")->click();
    EXPECT_EQ(g().NombreDessins(), dessins + 4);
}

TEST_F(FrmGraphTest, MachineChuteColoursFollowItsPlace)
{
    m.Meuble("A", "A", 1, 600);
    m.Goulotte("A0102", 1100, 400, 60, 40);
    Ouvre();
    Echelle();
    platform::Database& db = t.station->BaseDAO;
    const struct {
        const char* posauto; // its values, or none
        quint32 couleur;
    } cas[] = {
        {"'1', 'A', 1, 2, 0, -1", GraphiqueMagasin::VertFonce},
        {"'1', 'A', 1, 2, 0, 0", GraphiqueMagasin::Rouge},
        {"'1', 'A', 1, 2, 3, -1", GraphiqueMagasin::Vert},
        {"'', 'A', 1, 2, 3, -1", GraphiqueMagasin::Cyan},
        {nullptr, GraphiqueMagasin::Cyan},
        // The place's cabinet is taken whole: "AX" 01 02 is another place.
        {"'1', 'AX', 1, 2, 3, -1", GraphiqueMagasin::Cyan},
        // Names compare in either letter case.
        {"'1', 'a', 1, 2, 3, -1", GraphiqueMagasin::Vert},
    };
    for (const auto& c : cas) {
        ASSERT_TRUE(db.exec("DELETE FROM posauto").ok());
        if (c.posauto) {
            ASSERT_TRUE(db.exec(QStringLiteral("INSERT INTO posauto (CIP, Meuble, Rail, Colonne, Stock, StockMini) "
                                               "VALUES (%1)")
                                    .arg(QLatin1String(c.posauto)))
                            .ok());
        }
        Dessine();
        EXPECT_EQ(Pixel(1100, 440), c.couleur) << (c.posauto ? c.posauto : "none");
        EXPECT_EQ(Pixel(1070, 420), c.couleur);
        EXPECT_EQ(Pixel(1100, 420), Noir);
    }
}

TEST_F(FrmGraphTest, SpecialPositionsAndLaserMarks)
{
    m.Meuble("A", "A", 1, 600);
    m.Goulotte("A0102", 1100, 400, 60, 40);
    const struct {
        const char* code;
        int x;
        quint32 couleur;
    } speciaux[] = {{"A-EJEC-01", 1180, GraphiqueMagasin::VertFonce},
                    {"A-POUB-01", 1240, GraphiqueMagasin::Rose},
                    {"A-REPO-01", 1300, GraphiqueMagasin::VertSpecial}};
    for (const auto& s : speciaux)
        m.Goulotte(s.code, s.x, 400, 40, 40);
    Ouvre();
    for (int barre : {149, 150}) {
        Echelle();
        g().HScroll_Echelle = barre;
        Dessine();
        for (const auto& s : speciaux) {
            EXPECT_EQ(Pixel(s.x, 440), s.couleur) << s.code;
            EXPECT_EQ(Pixel(s.x - 1, 410), Noir) << s.code;
        }
        // The machine chute's 2 mm mark at the face's horizontal laser's inventory height.
        EXPECT_EQ(Pixel(1099, 410), barre >= 150 ? GraphiqueMagasin::Blanc : Noir);
    }
}

TEST_F(FrmGraphTest, BoxesBehindTheFrontOneShowTheirShiftedTopEdge)
{
    m.Meuble("F", "E", 1, 500);
    for (int y : {10, 20, 30})
        m.Boite({{"Cip", "1"}, {"Largeur", 60}, {"Hauteur", 40}, {"Zone", "E"}, {"Lieu", "F01"}, {"PosX", 1100},
                 {"PosZ", 400}, {"Face", 1}, {"PosY", y}, {"FgAutomate", 0}});
    m.Boite({{"Cip", "2"}, {"Largeur", 60}, {"Hauteur", 40}, {"Zone", "E"}, {"Lieu", "F01"}, {"PosX", 1300},
             {"PosZ", 400}, {"Face", 1}, {"PosY", 10}});
    // Its product is in the machine: the activation flags the box.
    m.PosAuto("2", "C", 1, 1, 1, -1, 0, "2000-01-01 00:00:00");
    Ouvre();
    Echelle();
    Dessine();
    const quint32 blanc = GraphiqueMagasin::Blanc;
    EXPECT_EQ(Pixel(1100, 440), blanc);
    EXPECT_EQ(Pixel(1070, 420), blanc);
    EXPECT_EQ(Pixel(1100, 443), Noir);
    EXPECT_EQ(Pixel(1100, 446), blanc);
    EXPECT_EQ(Pixel(1100, 449), blanc);
    // Beyond the front box's right side only the shifted edges stand.
    EXPECT_EQ(Pixel(1134, 446), blanc);
    EXPECT_EQ(Pixel(1138, 449), blanc);
    EXPECT_EQ(Pixel(1134, 440), Noir);
    // A box of a product of the machine is yellow.
    EXPECT_EQ(Pixel(1300, 440), GraphiqueMagasin::Jaune);
}

TEST_F(FrmGraphTest, GripperBoxesOnlyInTheTopView)
{
    m.Meuble("F", "E", 1, 500);
    ASSERT_TRUE(t.station->BaseDAO.exec("UPDATE ULX_DescMeubles SET Xbasg = 1000, Xbasd = 1300").ok());
    m.Boite({{"Cip", "1"}, {"Largeur", 60}, {"Longueur", 100}, {"Hauteur", 40}, {"Zone", "G"}, {"Lieu", "F01"},
             {"PosX", 1100}, {"PosZ", 100}, {"Face", 1}, {"PosY", 20}});
    t.station->Position().SetPositionX("1100");
    t.station->Position().SetPositionZ("500");
    Ouvre();
    // 0.6 pixel a mm upwards: heights 150 to -760 in the window.
    const auto echelle = [this](int face) {
        Echelle(face, 7200);
        g().EchelleZ = 9;
    };
    // Face 1: the box 50 + 20 mm from the shown face's side, across the aisle downwards.
    echelle(1);
    Dessine();
    EXPECT_EQ(Pixel(1100, 140), Noir);
    EXPECT_EQ(Pixel(1070, -20), GraphiqueMagasin::Jaune);
    EXPECT_EQ(Pixel(1100, 30), GraphiqueMagasin::Jaune);
    // The footprint (160 wide, 10 mm in from both sides, 600 apart) and the shelf's depth.
    EXPECT_EQ(Pixel(1020, -250), GraphiqueMagasin::Jaune);
    EXPECT_EQ(Pixel(1000, 100), GraphiqueMagasin::Rouge);
    // Face 2: the same box near the other side, the shelf across the aisle.
    echelle(2);
    Dessine();
    EXPECT_EQ(Pixel(1100, 140), Noir);
    EXPECT_EQ(Pixel(1070, -580), GraphiqueMagasin::Jaune);
    EXPECT_EQ(Pixel(1070, -20), Noir);
    EXPECT_EQ(Pixel(1000, -750), GraphiqueMagasin::Rouge);
}

TEST_F(FrmGraphTest, FaceTwoIsMirroredButNotItsTexts)
{
    m.Meuble("F", "E", 1, 500);
    m.Plateau("F01", 1100, 1400, 400, 80, 1);
    Ouvre();
    QImage texte[2];
    for (int face : {1, 2}) {
        ASSERT_TRUE(t.station->BaseDAO.exec("UPDATE ULX_DescMeubles SET Face = ?", {face}).ok());
        Echelle(face);
        Dessine();
        // The tray from its left end, on the right of it on face 1 and on its left on face 2.
        EXPECT_EQ(Pixel(1250, 400), GraphiqueMagasin::Magenta);
        const int gauche = SurfaceImage::Pixel(g().XmmVersTwips(1050)), droite = SurfaceImage::Pixel(g().XmmVersTwips(1150));
        EXPECT_EQ(face == 1 ? gauche < droite : gauche > droite, true);
        // The code "F01" under the left end (above it stand its chutes), read left to right on
        // both faces.
        const int x = SurfaceImage::Pixel(g().XmmVersTwips(1100) + 20);
        const int yHaut = SurfaceImage::Pixel(g().ZmmVersTwips(400)) + 1;
        const QFontMetrics fm(fenetre->font());
        texte[face - 1] = fenetre->Image().copy(x, yHaut, fm.horizontalAdvance("F01"), fm.height());
    }
    EXPECT_EQ(texte[0], texte[1]);
    EXPECT_NE(texte[0], texte[0].mirrored(true, false));
    int encre = 0;
    for (int y = 0; y < texte[0].height(); ++y)
        for (int x = 0; x < texte[0].width(); ++x)
            encre += texte[0].pixel(x, y) == SurfaceImage::Couleur(GraphiqueMagasin::Magenta).rgb();
    EXPECT_GT(encre, 10);
}

// Coming back from another window of the program activates the graph again (the fitted scale
// back); coming back from a dialogue box does not.
TEST_F(FrmGraphTest, FocusBackFromAnotherWindowActivatesAgain)
{
    FrmGraph& w = Ouvre();
    const auto attend = [](const std::function<bool()>& condition) {
        QElapsedTimer attente;
        attente.start();
        while (!condition() && attente.elapsed() < 5000)
            QCoreApplication::processEvents();
        return condition();
    };
    const auto focus = [&](QWidget& f) {
        f.activateWindow();
        return attend([&f] { return QGuiApplication::focusWindow() == f.windowHandle(); });
    };
    ASSERT_TRUE(focus(w));
    const float ajuste = g().DecalageX;
    QDialog dialogue;
    dialogue.show();
    QWidget autre;
    autre.show();
    for (const auto& [fenetre, reactive] : {std::pair<QWidget*, bool>{&dialogue, false}, {&autre, true}}) {
        g().DecalageX = ajuste + 500;
        const int dessins = g().NombreDessins();
        ASSERT_TRUE(focus(*fenetre));
        ASSERT_TRUE(focus(w));
        if (reactive) {
            EXPECT_TRUE(attend([&] { return g().NombreDessins() > dessins; }));
        }
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        // The fitted offset: laser 1 200 mm off, XpositionMin -1000.
        EXPECT_FLOAT_EQ(g().DecalageX, reactive ? g().EchelleMini * 1200 + 50 : ajuste + 500);
        EXPECT_EQ(g().NombreDessins(), dessins + (reactive ? 1 : 0));
    }
}

TEST_F(FrmGraphTest, CloseDuringADrawingEndsItAndThenDestroysTheWindow)
{
    for (const QString nom : {"A", "B", "C"})
        m.Meuble(nom, "E", 1, 500);
    Ouvre();
    QPointer<FrmGraph> garde(fenetre);
    int pauses = 0;
    g().TraiteEvenements = [&] {
        if (++pauses == 1) {
            Ctl<QPushButton>("Bt_Fermer")->click();
            // The timer and the button once more, while the window is closing.
            Ctl<QPushButton>("Bt_MAJ")->click();
        }
        QCoreApplication::processEvents();
    };
    const int dessins = g().NombreDessins();
    Ctl<QPushButton>("Bt_MAJ")->click();
    ASSERT_FALSE(garde.isNull());
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(g().NombreDessins(), dessins + 1);
    EXPECT_TRUE(fenetre->isHidden());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(garde.isNull());
    fenetre = nullptr;
}

TEST_F(FrmGraphTest, LoadedForTranslationReadsNothing)
{
    m.Meuble("P", "E", 2, 500);
    const QString chemin = t.env.path("Traductions.mdb");
    platform::Database traductions;
    ASSERT_TRUE(traductions.createNew(chemin).ok());
    ASSERT_TRUE(platform::ApplySchema(traductions, platform::SchemaKind::Translation).ok());
    Station& s = *t.station;
    s.Params().FichierTraduction = chemin;
    s.Traduction().FormEnTraduction = "FrmGraph";
    FrmUlmix principale(s);
    FenetreDemarrageUlmix demarrage(principale);
    demarrage.ChargeDechargeFenetre("FrmGraph");
    s.Traduction().FormEnTraduction.clear();
    QVariant libelle;
    ASSERT_TRUE(traductions
                    .value("SELECT tdefcaption FROM Traductions WHERE Tformulaire = 'FrmGraph' AND "
                           "Tname = 'Chk_MAJauto'",
                           {}, libelle)
                    .ok());
    EXPECT_EQ(libelle.toString(), QString::fromUtf8("mise à jour AUTO"));
    // Nothing read: face 2 would have been chosen and drawn.
    FrmGraph graph(s, [&s](QWidget* w) {
        s.Traduction().FormEnTraduction = "FrmGraph";
        const bool seul = s.Traduction().TraduitAuChargement(w);
        s.Traduction().FormEnTraduction.clear();
        return seul;
    });
    EXPECT_EQ(graph.Graph().Face, 1);
    EXPECT_EQ(graph.Graph().NombreDessins(), 0);
    FrmGraph charge(s);
    EXPECT_EQ(charge.Graph().Face, 2);
}

TEST_F(FrmGraphTest, MainWindowButtonShowsOneGraphMaximised)
{
    Station& s = *t.station;
    s.Traduction().InitMessages();
    FrmUlmix principale(s);
    Editions editions(s);
    Inventaire inventaire(s);
    BoutonsEditions boutons(s, editions, inventaire);
    principale.AttacheBoutonsEditions(boutons);
    auto* bouton = principale.findChild<QPushButton*>("BT_Graphique");
    bouton->click();
    bouton->click();
    QList<FrmGraph*> graphs;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<FrmGraph*>(w); f && f->isVisible())
            graphs << f;
    ASSERT_EQ(graphs.size(), 1);
    EXPECT_TRUE(graphs[0]->windowState() & Qt::WindowMaximized);
    EXPECT_FALSE(graphs[0]->isModal());
    QPointer<FrmGraph> garde(graphs[0]);
    graphs[0]->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(garde.isNull());
}

} // namespace frm_graph_test
