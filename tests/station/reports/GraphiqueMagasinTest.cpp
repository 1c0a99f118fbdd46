// The store graph without a window: the scale and offsets, the handlers, the placement of
// texts and what the drawing asks of its surface.
#include "station/core/FormatsEdition.h"
#include "station/reports/GraphiqueMagasin.h"
#include "tests/support/MagasinTest.h"
#include "tests/support/TestBases.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace graphique_magasin_test {

namespace {

// What the drawing asked, in order. Texts are 60 twips a character wide, 180 high.
struct Trace {
    // Tells which fields count: a Texte entry uses x1 and y1 and leaves x2 and y2 at 0, while
    // lines and rectangles leave texte empty.
    enum Genre { Ligne, Rectangle, Texte } genre;
    qint32 x1, y1, x2, y2;
    quint32 couleur;
    QString texte;
};

// Records the calls instead of painting, with fixed text sizes, so that expected positions can be
// worked out by hand. The traces cover what was drawn since the last Efface, while the counters
// run on over the life of the object.
class SurfaceTest final : public SurfaceGraphique {
public:
    // The default height is too low for the face at the scale the width allows. Tests that want
    // the width to decide raise it before fitting.
    qint32 largeur = 15000, hauteur = 9000;
    std::vector<Trace> traces;
    int effacements = 0, fins = 0;

    qint32 LargeurTwips() const override { return largeur; }
    qint32 HauteurTwips() const override { return hauteur; }
    void Efface() override
    {
        // Counted apart from the traces, which are dropped here: after two drawings the traces
        // show the second one, but effacements is 2.
        ++effacements;
        traces.clear();
    }
    void Ligne(qint32 x1, qint32 y1, qint32 x2, qint32 y2, quint32 c) override
    {
        traces.push_back({Trace::Ligne, x1, y1, x2, y2, c, {}});
    }
    void Rectangle(qint32 x1, qint32 y1, qint32 x2, qint32 y2, quint32 c) override
    {
        traces.push_back({Trace::Rectangle, x1, y1, x2, y2, c, {}});
    }
    void Texte(qint32 x, qint32 y, const QString& t, quint32 c) override
    {
        traces.push_back({Trace::Texte, x, y, 0, 0, c, t});
    }
    // Width depends on the number of characters alone: "abcd" is 240 twips, a five-letter chute
    // code 300.
    qint32 LargeurTexte(const QString& t) const override { return qint32(60 * t.size()); }
    qint32 HauteurTexte(const QString&) const override { return 180; }
    void Termine() override { ++fins; }

    std::vector<Trace> Textes() const
    {
        std::vector<Trace> r;
        for (const Trace& t : traces)
            if (t.genre == Trace::Texte)
                r.push_back(t);
        return r;
    }
    // Returns the first match, or null when the text was not drawn. The pointer goes into traces,
    // so it must not be kept across another drawing, which clears or grows the vector.
    const Trace* Texte(const QString& t) const
    {
        for (const Trace& x : traces)
            if (x.genre == Trace::Texte && x.texte == t)
                return &x;
        return nullptr;
    }
};

// Gives the graph a known carriage range of 3000 by 2000 mm and a recording surface, so the fitted
// scale can be computed in the tests. Drawing starts when a test calls a handler; the constructor
// asks for none.
class GraphiqueMagasinTest : public ::testing::Test {
protected:
    GraphiqueMagasinTest()
    {
        Parametres& p = t.station->Params();
        p.ParamXZ.XpositionMin = 0;
        p.ParamXZ.XpositionMAX = 3000;
        p.ParamXZ.ZpositionMin = 0;
        p.ParamXZ.ZpositionMAX = 2000;
        // Face 1 uses laser 1 and face 2 laser 3. The offsets differ in sign and size so that a
        // mix-up of lasers, or a forgotten absolute value, changes the fitted scale.
        p.TabLasers[1].OffsetX = -200;
        p.TabLasers[3].OffsetX = 300;
        g.Surface(&s);
        // Called by the drawing at its pauses. The hook is looked up at each call, so a test can
        // set pendant after construction, or clear it again, without touching the graph.
        g.TraiteEvenements = [this] {
            if (pendant)
                pendant();
        };
    }
    // A scale of 10 twips a mm on both axes, store 0 at twips (1000, 8000) on face 1.
    void EchelleSimple()
    {
        // Writes the fields directly, without a handler, so nothing draws and HScroll_Echelle
        // keeps its value. Tests of labels must therefore set the bar themselves. Heights are
        // taken from the bottom: 9000 - 1000 = 8000.
        g.EchelleX = 10;
        g.EchelleZ = 10;
        g.DecalageX = 1000;
        g.DecalageZ = 1000;
    }

    // Must stay before m and g, which are built from its station and database.
    TestStation t;
    Magasin m{t.station->BaseDAO};
    GraphiqueMagasin g{*t.station};
    SurfaceTest s;
    std::function<void()> pendant;
};

} // namespace

// Letters shift the text from a default 20 twips right of the point, and their shifts add up. L
// takes off the width plus 40 (1020 - 280 = 740), X half the width plus 40 (1020 - 160 = 860),
// both together give 580. U raises by the height, Z by half of it. D and R change nothing, and
// case is ignored.
TEST_F(GraphiqueMagasinTest, EcritTextePlacementLettersAddUp)
{
    // "abcd": 240 twips wide, 180 high, written near (1000, 2000).
    const struct {
        const char* placement;
        qint32 x, y;
    } cas[] = {
        {"", 1020, 2000},  {"R", 1020, 2000}, {"DR", 1020, 2000}, {"L", 740, 2000},   {"X", 860, 2000},
        {"LX", 580, 2000}, {"lx", 580, 2000}, {"U", 1020, 1820},  {"Z", 1020, 1910},  {"UZ", 1020, 1730},
        {"UX", 860, 1820}, {"LZ", 740, 1910}, {"RZ", 1020, 1910}, {"DLU", 740, 1820},
    };
    for (const auto& c : cas) {
        // EcritTexte does not erase the surface, so the traces of the previous case would
        // otherwise add to the count.
        s.traces.clear();
        g.EcritTexte(QStringLiteral("abcd"), 0x123456, 1000, 2000, QLatin1String(c.placement));
        ASSERT_EQ(s.traces.size(), 1u) << c.placement;
        EXPECT_EQ(s.traces[0].x1, c.x) << c.placement;
        EXPECT_EQ(s.traces[0].y1, c.y) << c.placement;
        EXPECT_EQ(s.traces[0].couleur, 0x123456u);
    }
}

// A tie, even at zero, gives face 1. In the case with 3 others, face 2 has one shelf cabinet of
// this station against two on face 1; counting either the other station's or the T cabinets would
// make it 4 and choose face 2.
TEST_F(GraphiqueMagasinTest, LoadOpensTheFaceWithMoreShelfCabinets)
{
    const struct {
        int face1, face2;
        int autres; // shelf cabinets of face 2 on another station, and face-2 cabinets of other types
        int attendue;
    } cas[] = {{1, 2, 0, 2}, {1, 1, 0, 1}, {0, 0, 0, 1}, {2, 1, 3, 1}, {0, 1, 0, 2}};
    for (const auto& c : cas) {
        // A new station for each case, since the cabinets inserted by the previous one would
        // otherwise be counted too.
        TestStation ts;
        Magasin mag(ts.station->BaseDAO);
        Magasin autre(ts.station->BaseDAO, 2);
        int k = 0;
        // Names run on over all the loops of a case, so no two cabinets share one, even across
        // stations.
        const auto nom = [&k] { return QString(QChar(u'A' + k++)); };
        for (int i = 0; i < c.face1; ++i)
            mag.Meuble(nom(), QStringLiteral("E"), 1, 500);
        for (int i = 0; i < c.face2; ++i)
            mag.Meuble(nom(), QStringLiteral("E"), 2, 500);
        for (int i = 0; i < c.autres; ++i) {
            autre.Meuble(nom(), QStringLiteral("E"), 2, 500);
            mag.Meuble(nom(), QStringLiteral("T"), 2, 500);
        }
        GraphiqueMagasin graph(*ts.station);
        SurfaceTest surface;
        graph.Surface(&surface);
        // Set beforehand so that the check below shows Load resets it.
        graph.AfficheCip = true;
        graph.Load();
        EXPECT_EQ(graph.Face, c.attendue) << c.face1 << "/" << c.face2;
        EXPECT_FALSE(graph.AfficheCip);
        // Face 2 is chosen by its button's click, which draws.
        EXPECT_EQ(graph.NombreDessins(), c.attendue == 2 ? 1 : 0);
    }
}

TEST_F(GraphiqueMagasinTest, FittedScaleOnBothFaces)
{
    // A window high enough for the face at the width's scale.
    s.hauteur = 20000;
    // Face 1: laser 1 200 mm off; the window stands for 2 x 200 + 3000 + 100 mm. The bar takes
    // 43, and its change handler sets the scale to 4.3, the offsets scaled with it.
    EXPECT_TRUE(g.InitEchelle());
    // The exact fit, about 4.2857, is kept here, apart from the rounded scale the bar leads to.
    EXPECT_FLOAT_EQ(g.EchelleMini, 15000.0f / 3500.0f);
    EXPECT_EQ(g.HScroll_Echelle, 43);
    EXPECT_FLOAT_EQ(g.EchelleX, 4.3f);
    // Heights are drawn at nine tenths of the horizontal scale once the handler has run.
    EXPECT_FLOAT_EQ(g.EchelleZ, 0.9f * 4.3f);
    EXPECT_EQ(g.NombreDessins(), 1);
    // The abscissa XpositionMin - L lies 50 twips from the left edge, the height
    // ZpositionMin (0) high enough above the bottom for the legend's 13 rows of text (1.2 x 180
    // twips each, more than 25 mm at this scale) and 150 twips under them.
    EXPECT_NEAR(g.XmmVersTwips(-200), 50, 1);
    // 13 rows of 216 twips make 2808, plus 150 gives 2958, so height 0 lies at 17042. At this
    // scale 25 mm are about 97 twips, less than a row of text needs, which is why the text size
    // decides.
    EXPECT_EQ(g.ZmmVersTwips(0), 20000 - (13 * 216 + 150));
    // A second fit gives the bar the value it has: its handler does not run, nothing draws.
    EXPECT_FALSE(g.InitEchelle());
    // Without the handler the scale stays at the exact 4.2857 instead of the bar's rounded 4.3.
    EXPECT_FLOAT_EQ(g.EchelleX, 15000.0f / 3500.0f);
    EXPECT_EQ(g.NombreDessins(), 1);

    // Face 2: laser 3, 300 mm off; the same abscissa 50 twips from the right edge.
    g.Face = 2;
    EXPECT_TRUE(g.InitEchelle());
    EXPECT_FLOAT_EQ(g.EchelleMini, 15000.0f / 3700.0f);
    // The divisor is 2 x 300 + 3000 + 100 = 3700, so the scale is about 4.054 and the bar rounds
    // 40.54 to 41.
    EXPECT_EQ(g.HScroll_Echelle, 41);
    EXPECT_NEAR(g.XmmVersTwips(-300), 15000 - 50, 1);
    // Store millimetres grow to the left on face 2.
    EXPECT_LT(g.XmmVersTwips(1000), g.XmmVersTwips(500));
}

// A window too low for the face at the width's scale takes a smaller one: the face up to the
// carriage's highest reach under the window's controls, and the legend's last row above the
// window's bottom.
TEST_F(GraphiqueMagasinTest, TheFittedScaleHoldsTheFaceAndTheLegendInTheHeight)
{
    // The surface keeps its 9000 twips of height here, so it is the height that limits the scale.
    g.Activate();
    EXPECT_LT(g.EchelleX, 15000.0f / 3500.0f);
    // 2000 mm is ZpositionMAX and the top 1200 twips belong to the controls. The 10 twips are
    // slack in the check.
    EXPECT_GE(g.ZmmVersTwips(2000), 1200 - 10);
    const Trace* derniere = s.Texte(QString::fromUtf8(GraphiqueMagasin::Legende[12].texte));
    ASSERT_NE(derniere, nullptr);
    EXPECT_GE(derniere->y1, 0);
    // A text is placed by its top, so its height of 180 is added to find where the row ends.
    EXPECT_LE(derniere->y1 + 180, 9000);
}

TEST_F(GraphiqueMagasinTest, BarBelowTheFittedScaleRefitsAndDrawsOnce)
{
    s.hauteur = 20000; // the width decides the scale
    g.Activate();
    const float echelle = g.EchelleX, dx = g.DecalageX, dz = g.DecalageZ;
    const int barre = g.HScroll_Echelle;
    // Changed after dx was saved, so the comparison below can succeed only if the refit recomputes
    // the offset.
    g.DecalageX += 500; // a pan, lost by the refit
    const int dessins = g.NombreDessins();
    // 20 stands for 2 twips a mm, below the fitted 4.29, so the handler refits instead of zooming
    // out further.
    g.HScroll_Echelle = 20;
    g.HScroll_Echelle_Change();
    EXPECT_EQ(g.HScroll_Echelle, barre);
    EXPECT_FLOAT_EQ(g.EchelleMini, 15000.0f / 3500.0f);
    EXPECT_FLOAT_EQ(g.DecalageZ, dz);
    // The fitted bar value's change gives back the scale and offsets of the activation.
    EXPECT_FLOAT_EQ(g.EchelleX, echelle);
    EXPECT_FLOAT_EQ(g.DecalageX, dx);
    // The refit moves the bar back to 43, whose own change draws. The outer call must not draw a
    // second time.
    EXPECT_EQ(g.NombreDessins(), dessins + 1);
}

TEST_F(GraphiqueMagasinTest, ZoomKeepsTheWindowEdgeOfTheFace)
{
    for (int face : {1, 2}) {
        g.Face = face;
        // Fits again for each face, which also undoes the zoom left by the previous round.
        g.Activate();
        // The store abscissa at the face's edge (left on face 1, right on face 2).
        const double x0 = -double(g.DecalageX) / g.EchelleX;
        // Height 0 depends on the vertical offset alone, so an unchanged value shows that zooming
        // does not scale that offset.
        const qint32 z0 = g.ZmmVersTwips(0);
        // The bar counts tenths of a twip a mm: 120 gives a scale of 12.
        g.HScroll_Echelle = 120;
        g.HScroll_Echelle_Change();
        EXPECT_FLOAT_EQ(g.EchelleX, 12.0f);
        // x0 was chosen so that scale times x0 plus offset is 0. It is still 0 at the new scale
        // only if the offset grew in the same ratio as the scale.
        EXPECT_NEAR(double(g.EchelleX) * x0 + g.DecalageX, 0.0, 0.01) << face;
        EXPECT_EQ(g.ZmmVersTwips(0), z0);
    }
}

// The two axes are judged apart and must move by more than 50 twips. A drag of (50, 51) shifts the
// height alone and still redraws once, while (50, 50) does nothing. On both faces the drawing
// follows the pointer, although the abscissas run in opposite directions.
TEST_F(GraphiqueMagasinTest, LeftDragPansTheDrawingWithThePointer)
{
    const struct {
        int face;
        float dx, dy;
        bool redessine;
    } cas[] = {{1, 100, 0, true}, {2, 100, 0, true}, {1, 0, 100, true}, {2, -100, -100, true},
               {1, 50, 50, false}, {2, -50, 50, false}, {1, 50, 51, true}};
    for (const auto& c : cas) {
        g.Face = c.face;
        // Restores the offsets that the previous case has panned.
        EchelleSimple();
        const qint32 x = g.XmmVersTwips(700), z = g.ZmmVersTwips(300);
        const int dessins = g.NombreDessins();
        g.MouseDown(5000, 4000);
        g.MouseUp(1, 5000 + c.dx, 4000 + c.dy);
        const bool bougeX = std::abs(c.dx) > 50, bougeZ = std::abs(c.dy) > 50;
        EXPECT_EQ(g.XmmVersTwips(700), x + (bougeX ? qint32(c.dx) : 0)) << c.face << " " << c.dx;
        EXPECT_EQ(g.ZmmVersTwips(300), z + (bougeZ ? qint32(c.dy) : 0)) << c.face << " " << c.dy;
        EXPECT_EQ(g.NombreDessins(), dessins + (c.redessine ? 1 : 0));
    }
    // Other buttons: nothing.
    const float dx = g.DecalageX;
    g.MouseDown(0, 0);
    // The move is far beyond the threshold, so it is the button value, neither 1 nor 2, that keeps
    // the view still and raises no prompt.
    g.MouseUp(4, 3000, 3000);
    EXPECT_EQ(g.DecalageX, dx);
    EXPECT_TRUE(t.op.prompts.isEmpty());
}

// Pixels of the drag are turned into store millimetres through the scale, with the sign of the
// store axes: up counts as positive height, and a move to the right is negative on face 2. The
// last figure is the straight distance, as in 30 and 40 giving 50. Whole values are written
// without decimals.
TEST_F(GraphiqueMagasinTest, RightDragMeasures)
{
    const struct {
        int face;
        float dx, dy;
        QString attendu;
    } cas[] = {
        {1, 0, 0, "diff X=0mm   diff Z=0mm    (0mm)"},
        {2, 0, 0, "diff X=0mm   diff Z=0mm    (0mm)"},
        // 300 twips right and 400 up at 10 twips a mm.
        {1, 300, -400, "diff X=30mm   diff Z=40mm    (50mm)"},
        {2, 300, -400, "diff X=-30mm   diff Z=40mm    (50mm)"},
        {1, 125, 0, "diff X=" + TexteDecimal(12.5, 1) + "mm   diff Z=0mm    (" + TexteDecimal(12.5, 1) + "mm)"},
    };
    for (const auto& c : cas) {
        g.Face = c.face;
        EchelleSimple();
        // Emptied for each case, so that index 0 below is this case's own message.
        t.op.prompts.clear();
        g.MouseDown(5000, 4000);
        g.MouseUp(2, 5000 + c.dx, 4000 + c.dy);
        ASSERT_EQ(t.op.prompts.size(), 1);
        EXPECT_EQ(t.op.prompts[0].text, c.attendu);
        EXPECT_EQ(t.op.prompts[0].title, QString());
        EXPECT_EQ(t.op.prompts[0].buttons, MsgButtons::OkOnly);
    }
    EXPECT_EQ(g.NombreDessins(), 0);
}

// Each tick flips AfficheCip between label and CIP, and unticking leaves it as it is, so a user
// unticks and ticks again to change over. The handler does not draw; the choice shows at the next
// drawing.
TEST_F(GraphiqueMagasinTest, ChkLibellesSwitchesTheLabelsOnReTickOnly)
{
    g.ChkLibelles = false;
    g.ChkLibelles_Click();
    EXPECT_FALSE(g.AfficheCip);
    g.ChkLibelles = true;
    g.ChkLibelles_Click();
    EXPECT_TRUE(g.AfficheCip);
    g.ChkLibelles = false;
    g.ChkLibelles_Click();
    EXPECT_TRUE(g.AfficheCip);
    g.ChkLibelles = true;
    g.ChkLibelles_Click();
    EXPECT_FALSE(g.AfficheCip);
    EXPECT_EQ(g.NombreDessins(), 0);
}

// The fit divides the width by 3500 mm. 100000 gives 28.57, so the bar takes 286. 1000 gives
// 0.286, whose bar value of 3 is raised to 5, and 2000000 gives 571, whose 5714 is lowered to 500.
TEST_F(GraphiqueMagasinTest, FittedBarValueOutsideTheBarDrawsOnceAtTheFittedScale)
{
    const struct {
        qint32 largeur;
        int barre;
    } cas[] = {{1000, 5}, {100000, 286}, {2000000, 500}};
    for (const auto& c : cas) {
        GraphiqueMagasin graph(*t.station);
        SurfaceTest surface;
        surface.largeur = c.largeur;
        surface.hauteur = c.largeur; // the width decides the scale
        graph.Surface(&surface);
        graph.Activate();
        const float fit = float(c.largeur) / 3500.0f;
        EXPECT_EQ(graph.HScroll_Echelle, c.barre) << c.largeur;
        EXPECT_EQ(graph.NombreDessins(), 1) << c.largeur;
        // Where the bar had to be limited, the scale stays at the exact fit. Taking it from the
        // bar would give 0.5 instead of 0.286 and push the face out of the window.
        if (c.barre == 5 || c.barre == 500) {
            EXPECT_FLOAT_EQ(graph.EchelleX, fit);
            EXPECT_EQ(graph.XmmVersTwips(-200), 50);
        }
    }
}

// The fitted span is twice the laser offset plus the carriage range plus 100 mm. The cases make
// the width 0, the span negative (-3000 + 100), the span exactly 0 (-100 + 100), and the width 0
// again with a span of 100.
TEST_F(GraphiqueMagasinTest, FitWithoutWidthOrSpanKeepsAUsableScale)
{
    const struct {
        qint32 largeur;
        qint32 xMin, xMax, offset;
    } cas[] = {{0, 0, 3000, -200}, {15000, 3000, 0, 0}, {15000, 0, -100, 0}, {0, 0, 0, 0}};
    for (const auto& c : cas) {
        Parametres& p = t.station->Params();
        p.ParamXZ.XpositionMin = c.xMin;
        p.ParamXZ.XpositionMAX = c.xMax;
        p.TabLasers[1].OffsetX = c.offset;
        s.largeur = c.largeur;
        g.Activate();
        EXPECT_TRUE(std::isfinite(g.EchelleX) && g.EchelleX > 0) << c.largeur << " " << c.xMax;
        EXPECT_TRUE(std::isfinite(g.DecalageX));
        // Zooming scales the offset by the ratio of the scales, so a zero or infinite scale left
        // by the fit would show here.
        g.HScroll_Echelle = 100;
        g.HScroll_Echelle_Change();
        EXPECT_TRUE(std::isfinite(g.DecalageX));
        t.op.prompts.clear();
        g.MouseDown(0, 0);
        // Measuring divides the drag by the scale, so an unusable scale would reach the text of
        // the message.
        g.MouseUp(2, 150, 0);
        ASSERT_EQ(t.op.prompts.size(), 1);
        EXPECT_FALSE(t.op.prompts[0].text.contains("nan") || t.op.prompts[0].text.contains("inf"))
            << t.op.prompts[0].text.toStdString();
    }
}

// Requests made while a drawing runs are merged: however many come in, one further drawing follows
// it. They must not start a drawing inside the other, which would erase the surface under it.
TEST_F(GraphiqueMagasinTest, RedrawAskedDuringADrawingRunsOnceAfterIt)
{
    m.Meuble("A", "E", 1, 500);
    m.Meuble("B", "E", 1, 500);
    int profondeur = 0, profondeurMax = 0, demandes = 0;
    pendant = [&] {
        ++profondeur;
        profondeurMax = std::max(profondeurMax, profondeur);
        // Two clicks on "MAJ" and the timer, while the first drawing lets events run.
        if (demandes < 3) {
            ++demandes;
            g.Bt_MAJ_Click();
            // The timer is ignored while this is off, so it is ticked before the timer is fired.
            g.Chk_MAJauto = true;
            g.Timer1_Timer();
        }
        --profondeur;
    };
    g.Bt_MAJ_Click();
    EXPECT_EQ(g.NombreDessins(), 2);
    EXPECT_EQ(s.effacements, 2);
    EXPECT_EQ(s.fins, 2);
    // A nested drawing would call the hook again before the first call had returned, and the depth
    // would reach 2.
    EXPECT_EQ(profondeurMax, 1);
    EXPECT_FALSE(g.DessinEnCours());
}

// Stopping cancels the redraw already asked for as well as the drawing in progress. The surface is
// still told that the drawing ended, so Termine is called once even for a partial picture.
TEST_F(GraphiqueMagasinTest, StoppedDrawingEndsAtItsNextPauseWithoutThePendingRedraw)
{
    for (const QString nom : {"A", "B", "C"})
        m.Meuble(nom, "E", 1, 500);
    int pauses = 0;
    pendant = [&] {
        ++pauses;
        // Asked before the stop on purpose: the stop has to drop a request that is already
        // waiting.
        g.Bt_MAJ_Click();
        g.ArreteDessin();
    };
    g.Bt_MAJ_Click();
    // Three cabinets would give more pauses; a single one shows that nothing went on after the
    // stop.
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(g.NombreDessins(), 1);
    EXPECT_EQ(s.fins, 1);
    EXPECT_FALSE(g.DessinEnCours());
    // The next drawing runs whole.
    pendant = nullptr;
    g.Bt_MAJ_Click();
    EXPECT_EQ(g.NombreDessins(), 2);
    // C is the last cabinet inserted. Its name appearing shows that the earlier stop does not
    // carry over.
    EXPECT_TRUE(s.Texte("C"));
}

TEST_F(GraphiqueMagasinTest, TimerDrawsOnlyWhileAutoIsTicked)
{
    g.Timer1_Timer();
    EXPECT_EQ(g.NombreDessins(), 0);
    g.Chk_MAJauto = true;
    g.Timer1_Timer();
    g.Timer1_Timer();
    EXPECT_EQ(g.NombreDessins(), 2);
}

// Enter cleans the typed text. Blanks are trimmed, and the characters of an unshifted French digit
// row become their digits: é, ' and ( give 2, 4 and 5. A code of 13 digits loses its first five
// and its last, so "3400930000001" becomes "3000000". Seven digits stay, and so does any text
// under another key.
TEST_F(GraphiqueMagasinTest, EnterInTheFilterBoxGivesTheCipWithoutDrawing)
{
    int changes = 0;
    g.EtatChange = [&] { ++changes; };
    const struct {
        const char* saisi;
        int touche;
        const char* attendu;
    } cas[] = {{" é'( ", 13, "245"}, {"3400930000001", 13, "3000000"}, {"3400930000001", 65, "3400930000001"},
               {"1234567", 13, "1234567"}};
    for (const auto& c : cas) {
        changes = 0;
        g.Txt_FiltreCIP = QString::fromUtf8(c.saisi);
        g.Txt_FiltreCIP_KeyPress(c.touche);
        EXPECT_EQ(g.Txt_FiltreCIP, QString::fromUtf8(c.attendu));
        // EtatChange is raised once when the text really changes and not at all otherwise.
        EXPECT_EQ(changes, g.Txt_FiltreCIP == QString::fromUtf8(c.saisi) ? 0 : 1);
    }
    EXPECT_EQ(g.NombreDessins(), 0);
}

TEST_F(GraphiqueMagasinTest, ChkBoitesShowsTheFilterBoxAndActivationHidesIt)
{
    g.Activate();
    EXPECT_FALSE(g.FiltreVisible);
    g.ChkBoites = false;
    g.ChkBoites_Click();
    EXPECT_FALSE(g.FiltreVisible);
    g.ChkBoites = true;
    g.ChkBoites_Click();
    EXPECT_TRUE(g.FiltreVisible);
    // The one drawing is the activation's; ticking the box shows the filter field without drawing.
    EXPECT_EQ(g.NombreDessins(), 1);
}

TEST_F(GraphiqueMagasinTest, ActivationRefreshesTheBoxesMachineFlag)
{
    m.Meuble("F", "E", 1, 500);
    m.Produit(Magasin::kCip, 50, 30, 100, "DOLIPRANE");
    m.PosAuto(Magasin::kCip, "C", 3, 12, 1, -1, 0, "2000-01-01 00:00:00");
    // Stored with the flag at 0 although its product has a machine place, so the 1 read below can
    // only come from the refresh done on activation.
    m.Boite({{"Cip", Magasin::kCip}, {"Zone", "E"}, {"Lieu", "F01"}, {"PosX", 1000}, {"PosZ", 700}, {"Face", 1},
             {"PosY", 10}, {"FgAutomate", 0}});
    g.Activate();
    EXPECT_EQ(LignesBase(t.station->BaseDAO, "SELECT FgAutomate FROM ULX_ListeProduits"), QStringList{"1"});
    EXPECT_TRUE(t.op.zone.contains("x ")) << t.op.zone.toStdString();
    EXPECT_TRUE(t.op.zone.contains(" MAJ du flag automate dans fichier produits..."));
}

// The zero mark and the legend do not depend on the options: they must appear with all boxes off
// as with all on.
TEST_F(GraphiqueMagasinTest, ZeroMarkLegendAndBackgrounds)
{
    EchelleSimple();
    for (bool tout : {false, true}) {
        g.ChkZonegripperLaser = g.ChkDetectLaser = tout;
        g.ChkMeubles = g.ChkPlateaux = g.ChkGoulottes = g.ChkBoites = tout;
        // Emptied so that the map compared at the end holds just what this drawing put in: nothing
        // for unticked boxes, one colour for each ticked one.
        g.FondsCases.clear();
        g.Bt_MAJ_Click();
        ASSERT_TRUE(s.Texte(QString::fromUtf8("zéro absolu")));
        EXPECT_EQ(s.Texte(QString::fromUtf8("zéro absolu"))->couleur, GraphiqueMagasin::Cyan);
        for (int i = 1; i <= 13; ++i) {
            const auto& l = GraphiqueMagasin::Legende[i - 1];
            const Trace* texte = s.Texte(QString::fromUtf8(l.texte));
            ASSERT_TRUE(texte) << l.texte;
            EXPECT_EQ(texte->couleur, l.couleur);
            // "RZ": 20 twips right of (260, 12 - 25 i), its middle on that height.
            EXPECT_EQ(texte->x1, g.XmmVersTwips(260) + 20);
            EXPECT_EQ(texte->y1, g.ZmmVersTwips(12 - 25 * i) - 90);
        }
        const std::map<QString, quint32> fonds = {
            {"ChkMeubles", GraphiqueMagasin::Rouge},         {"ChkPlateaux", GraphiqueMagasin::Magenta},
            {"ChkGoulottes", GraphiqueMagasin::Vert},        {"ChkBoites", GraphiqueMagasin::Blanc},
            {"ChkZonegripperLaser", GraphiqueMagasin::Cyan}, {"ChkDetectLaser", GraphiqueMagasin::Jaune}};
        EXPECT_EQ(g.FondsCases, tout ? fonds : decltype(fonds)());
    }
}

// Where a line of text is taller than 25 mm at the scale, the legend's rows stand further
// apart, each text beside its colour's rectangle; at a scale that leaves room they stand 25
// mm apart (above).
TEST_F(GraphiqueMagasinTest, LegendRowsNeverRunIntoEachOther)
{
    // A row needs 216 twips. 25 mm give 250, 100 and 12.5 twips at these scales, so the first
    // keeps the plain spacing and the other two must spread the rows.
    for (const float echelle : {10.0f, 4.0f, 0.5f}) {
        SCOPED_TRACE(echelle);
        EchelleSimple();
        g.EchelleX = echelle;
        g.EchelleZ = echelle;
        // With these off, the legend is the only source of rectangles, which the count of 13
        // relies on.
        g.ChkMeubles = g.ChkPlateaux = g.ChkGoulottes = g.ChkBoites = false;
        g.Bt_MAJ_Click();
        std::vector<Trace> rectangles;
        for (const Trace& x : s.traces)
            if (x.genre == Trace::Rectangle)
                rectangles.push_back(x);
        ASSERT_EQ(rectangles.size(), 13u);
        qint32 basPrecedent = 0;
        for (int i = 1; i <= 13; ++i) {
            const Trace* texte = s.Texte(QString::fromUtf8(GraphiqueMagasin::Legende[i - 1].texte));
            ASSERT_TRUE(texte);
            if (i > 1) {
                EXPECT_GE(texte->y1, basPrecedent) << i;
            }
            basPrecedent = texte->y1 + 180;
            // The rectangle of the same rank must contain the middle of the text. Its corners may
            // come in either vertical order, hence the min and max.
            const qint32 milieu = texte->y1 + 90;
            const Trace& r = rectangles[std::size_t(i - 1)];
            EXPECT_TRUE(std::min(r.y1, r.y2) <= milieu && milieu <= std::max(r.y1, r.y2)) << i;
        }
    }
}

// Narrow chutes whose names would run into each other show every other name (none cut into
// another on its row); at a larger scale they show them all.
TEST_F(GraphiqueMagasinTest, ChuteNamesNeverRunIntoEachOther)
{
    // A name is 300 twips wide. On tray 3 the chutes stand 40 mm apart, which is 200 twips at
    // scale 5, so names 1, 3, 5, 7 and 9 remain; at scale 8 it is 320 and all nine fit. On tray 2
    // the 80 mm step gives at least 400, so its names are all shown at both scales.
    m.Meuble("B", "T", 1, 600);
    QStringList noms;
    for (int i = 1; i <= 9; ++i) {
        noms << QStringLiteral("B030%1").arg(i);
        m.Goulotte(noms.last(), 500 + 40 * i, 300, 38, 40); // 5 letters: 300 twips
        m.Goulotte(QStringLiteral("B020%1").arg(i), 500 + 80 * i, 600, 78, 40);
    }
    const struct {
        int barre;
        int sur3; // names shown on tray 3
    } cas[] = {{50, 5}, {80, 9}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.barre);
        EchelleSimple();
        g.HScroll_Echelle = c.barre;
        // Set along with the bar because its change handler is not called here; otherwise the
        // scale would stay at 10.
        g.EchelleX = g.EchelleZ = float(c.barre) / 10.0f;
        g.ChkLibelles = true;
        g.Bt_MAJ_Click();
        std::vector<Trace> rang3;
        int rang2 = 0;
        for (const Trace& x : s.Textes()) {
            if (noms.contains(x.texte))
                rang3.push_back(x);
            else if (x.texte.startsWith(QLatin1String("B020")))
                ++rang2;
        }
        EXPECT_EQ(int(rang3.size()), c.sur3);
        EXPECT_EQ(rang2, 9);
        // The names come from left to right, so comparing neighbours is enough to prove that none
        // overlaps another.
        for (std::size_t i = 1; i < rang3.size(); ++i)
            EXPECT_GE(rang3[i].x1, rang3[i - 1].x1 + 300) << rang3[i].texte.toStdString();
    }
}

// The scale stays at 10 in all the cases, so the differences come from the bar and the two
// options. Chute codes appear from a bar of 50 and box labels from 100, and none of them without
// ChkLibelles, even at 500. A label has a capital first letter and is cut according to the width
// of its box, whereas a CIP is written whole.
TEST_F(GraphiqueMagasinTest, LabelsAndCodesFollowTheBarAndTheOptions)
{
    m.Meuble("A", "A", 1, 600);
    m.Goulotte("A0102", 500, 300, 60, 40);
    m.Meuble("F", "E", 1, 500);
    m.Boite({{"Cip", "3400930000001"}, {"Libelle", "DOLIPRANE 1000MG CPR BTE 8 ET PLUS"}, {"Largeur", 35},
             {"Hauteur", 30}, {"Zone", "E"}, {"Lieu", "F01"}, {"PosX", 1000}, {"PosZ", 700}, {"Face", 1},
             {"PosY", 10}});
    m.Boite({{"Cip", "3400930000002"}, {"Libelle", "efferalgan 500mg comprimes effervescents"}, {"Largeur", 140},
             {"Hauteur", 30}, {"Zone", "E"}, {"Lieu", "F01"}, {"PosX", 1500}, {"PosZ", 700}, {"Face", 1},
             {"PosY", 10}});
    const struct {
        int barre;
        bool libelles, cip;
        bool code;
        QStringList etiquettes;
    } cas[] = {
        {49, true, false, false, {}},
        {50, true, false, true, {}},
        {99, true, false, true, {}},
        {100, true, false, true, {"Doliprane ", "Efferalgan 500mg comp"}},
        {100, true, true, true, {"3400930000001", "3400930000002"}},
        {500, false, false, false, {}},
    };
    for (const auto& c : cas) {
        EchelleSimple();
        g.HScroll_Echelle = c.barre;
        g.ChkLibelles = c.libelles;
        g.AfficheCip = c.cip;
        g.Bt_MAJ_Click();
        EXPECT_EQ(s.Texte("A0102") != nullptr, c.code) << c.barre;
        // The boxes' white texts longer than their indexes, right of the legend.
        QStringList etiquettes;
        for (const Trace& x : s.Textes())
            if (x.couleur == GraphiqueMagasin::Blanc && x.texte.size() > 3 && x.x1 > g.XmmVersTwips(700))
                etiquettes << x.texte;
        EXPECT_EQ(etiquettes, c.etiquettes) << c.barre;
    }
}

// Boxes at the same place are ordered by PosY, not by insertion. The nearest is a full rectangle,
// and the ones behind add a single line above it, so a stack stays readable.
TEST_F(GraphiqueMagasinTest, BoxesBehindTheFirstShowTheirTopEdgeAndStepTheirIndex)
{
    m.Meuble("F", "E", 1, 500);
    QList<qint32> index;
    for (int y : {30, 10, 20})
        index << m.Boite({{"Cip", "1"}, {"Libelle", "x"}, {"Largeur", 60}, {"Hauteur", 40}, {"Zone", "E"},
                          {"Lieu", "F01"}, {"PosX", 1000}, {"PosZ", 700}, {"Face", 1}, {"PosY", y}});
    EchelleSimple();
    // Set high because EchelleSimple leaves the bar alone, and the indexes are expected to be
    // written.
    g.HScroll_Echelle = 100;
    g.Bt_MAJ_Click();
    std::vector<Trace> blanches;
    // The abscissa test leaves out the legend's white entries, which stand at about 260 mm.
    for (const Trace& x : s.traces)
        if (x.couleur == GraphiqueMagasin::Blanc && x.genre != Trace::Texte && x.x1 > g.XmmVersTwips(700))
            blanches.push_back(x);
    ASSERT_EQ(blanches.size(), 3u);
    EXPECT_EQ(blanches[0].genre, Trace::Rectangle);
    EXPECT_EQ(blanches[0].x1, g.XmmVersTwips(970));
    EXPECT_EQ(blanches[0].y2, g.ZmmVersTwips(740));
    for (int i : {2, 3}) {
        const Trace& l = blanches[std::size_t(i - 1)];
        EXPECT_EQ(l.genre, Trace::Ligne);
        // The box is 60 mm wide around 1000, so 970 to 1030. The second box's line is shifted by 6
        // mm, to 976 and 1036 at height 746, the third by 9 mm. The indexes below start from a
        // shift of 0 instead.
        EXPECT_EQ(l.x1, g.XmmVersTwips(970 + 3 * i));
        EXPECT_EQ(l.x2, g.XmmVersTwips(1030 + 3 * i));
        EXPECT_EQ(l.y1, g.ZmmVersTwips(740 + 3 * i));
        EXPECT_EQ(l.y2, l.y1);
    }
    // The indexes in PosY order, 0, 10 and 20 mm above PosZ, 3 mm apart; "UR".
    const qint32 rangs[] = {index[1], index[2], index[0]};
    for (int i = 1; i <= 3; ++i) {
        const Trace* x = s.Texte(QString::number(rangs[i - 1]));
        ASSERT_TRUE(x) << i;
        EXPECT_EQ(x->x1, g.XmmVersTwips(970 + 3 * (i - 1)) + 20);
        EXPECT_EQ(x->y1, g.ZmmVersTwips(700 + 10 * (i - 1)) - 180);
    }
}

// An empty text or one that begins with an asterisk means no filter and is left as typed. Other
// texts are decoded first, the field then shows the decoded form, and the boxes whose CIP equals
// it are drawn. The text with quotes becomes "4 OR 44=4", which matches no product, so no box
// appears.
TEST_F(GraphiqueMagasinTest, FilterIsBoundAndSelectsItsProduct)
{
    m.Meuble("F", "E", 1, 500);
    for (const auto& [cip, x] : {std::pair{"12434", 1000}, std::pair{"3400930000001", 1500}, std::pair{"999", 2000}})
        m.Boite({{"Cip", cip}, {"Libelle", "x"}, {"Largeur", 60}, {"Hauteur", 40}, {"Zone", "E"}, {"Lieu", "F01"},
                 {"PosX", x}, {"PosZ", 700}, {"Face", 1}, {"PosY", 10}});
    const struct {
        const char* filtre;
        QList<qint32> x;
        const char* apres;
    } cas[] = {
        {"** filtre CIP", {1000, 1500, 2000}, "** filtre CIP"},
        {"", {1000, 1500, 2000}, ""},
        // The decoding reads the apostrophe as the digit of its key; the CIP is bound anyway.
        {"12'34", {1000}, "12434"},
        {"' OR ''='", {}, "4 OR 44=4"},
        {" 999 ", {2000}, "999"},
        {"*999", {1000, 1500, 2000}, "*999"},
    };
    for (const auto& c : cas) {
        EchelleSimple();
        g.Txt_FiltreCIP = QString::fromUtf8(c.filtre);
        g.Bt_MAJ_Click();
        // PosX is the middle of a box, so the mean of the rectangle's two edges finds it again and
        // tells which products were drawn.
        QList<qint32> x;
        for (const Trace& r : s.traces)
            if (r.genre == Trace::Rectangle && r.couleur == GraphiqueMagasin::Blanc && r.x1 > g.XmmVersTwips(700))
                x << (r.x1 + r.x2) / 2;
        QList<qint32> attendu;
        for (qint32 v : c.x)
            attendu << g.XmmVersTwips(v);
        EXPECT_EQ(x, attendu) << c.filtre;
        EXPECT_EQ(g.Txt_FiltreCIP, QString::fromUtf8(c.apres));
    }
    EXPECT_FALSE(t.op.zone.contains("####")) << t.op.zone.toStdString();
}

// A tray's name and the name of the chute at its left end, both drawn, do not run into each
// other.
TEST_F(GraphiqueMagasinTest, ATraysNameLeavesItsFirstChutesNameClear)
{
    platform::Database& db = t.station->BaseDAO;
    ASSERT_TRUE(db.exec("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, Face, CodeChargeur) VALUES ('B', 'A', 1, 1)").ok());
    ASSERT_TRUE(db.exec("INSERT INTO ULX_DescPlateaux (CodePlateau, posXgauche, posZgauche, posXdroit, posZdroit, "
                        "PrioriteNonBrelith) VALUES ('B01', 0, 100, 1000, 100, 0)")
                    .ok());
    ASSERT_TRUE(db.exec("INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ, Largeur, Hauteur) "
                        "VALUES ('B0107', 15, 100, 30, 100)")
                    .ok());
    g.ChkMeubles = g.ChkBoites = false;
    g.ChkPlateaux = g.ChkGoulottes = g.ChkLibelles = true;
    EchelleSimple();
    // High enough for both kinds of name to be written, without which the test would have nothing
    // to compare.
    g.HScroll_Echelle = 500;
    g.Bt_MAJ_Click();
    const Trace* plateau = s.Texte("B01");
    const Trace* goulotte = s.Texte("B0107");
    ASSERT_NE(plateau, nullptr);
    ASSERT_NE(goulotte, nullptr);
    // Rebuilds the area of a text from its origin with the same sizes the drawing was given. Areas
    // that merely touch do not count as intersecting.
    const auto zone = [this](const Trace* t) { return QRect(t->x1, t->y1, s.LargeurTexte(t->texte), s.HauteurTexte(t->texte)); };
    EXPECT_FALSE(zone(plateau).intersects(zone(goulotte)));
}

// Each table gets a row with as many NULLs as its keys allow. The drawing must read them as 0 and
// go on to the next family, rather than stop at the first incomplete row.
TEST_F(GraphiqueMagasinTest, MissingValuesDrawAsZeroAndTheDrawingGoesOn)
{
    platform::Database& db = t.station->BaseDAO;
    ASSERT_TRUE(db.exec("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, Face, CodeChargeur) "
                        "VALUES ('A', NULL, 1, 1), ('B', 'A', NULL, 1)")
                    .ok());
    ASSERT_TRUE(db.exec("INSERT INTO ULX_DescPlateaux (CodePlateau, posXgauche, posZgauche, posXdroit, posZdroit, "
                        "PrioriteNonBrelith) VALUES ('A01', NULL, NULL, NULL, NULL, NULL)")
                    .ok());
    // The server's key refuses a chute without a code.
    ASSERT_TRUE(db.exec(testbases::OnServer() ? "INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ, Largeur, Hauteur) "
                                                "VALUES ('A0101', NULL, NULL, NULL, NULL)"
                                              : "INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ, Largeur, Hauteur) "
                                                "VALUES ('A0101', NULL, NULL, NULL, NULL), (NULL, 1, 1, 1, 1)")
                    .ok());
    ASSERT_TRUE(db.exec("INSERT INTO posauto (CIP, Meuble, Rail, Colonne, Stock, StockMini) "
                        "VALUES ('1', 'A', 1, 1, NULL, NULL)")
                    .ok());
    ASSERT_TRUE(db.exec("INSERT INTO ULX_ListeProduits (Cip, Libelle, Largeur, Hauteur, Longueur, CodeChargeur, Zone, "
                        "Lieu, PosX, PosZ, Face, PosY) VALUES (NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL, "
                        "NULL, 1, NULL), (NULL, NULL, NULL, NULL, NULL, 1, 'G', NULL, NULL, NULL, NULL, NULL)")
                    .ok());
    ASSERT_TRUE(db.exec("INSERT INTO ULX_MemoDetect (familleObjet, PosX, PosZ) VALUES ('XgoulA01', NULL, NULL), "
                        "(NULL, 1, 1)")
                    .ok());
    // Not a number, as when no position is known; the zone of the gripper must still be drawn.
    t.station->Position().SetPositionX("-");
    t.station->Position().SetPositionZ("-");
    g.ChkZonegripperLaser = g.ChkDetectLaser = true;
    EchelleSimple();
    g.HScroll_Echelle = 500;
    g.Bt_MAJ_Click();
    EXPECT_EQ(s.fins, 1);
    // Every family drew its rows, up to the detections at the very end.
    EXPECT_TRUE(s.Texte("A"));
    EXPECT_TRUE(s.Texte("A01"));
    EXPECT_TRUE(s.Texte("A0101"));
    EXPECT_TRUE(s.Texte("Zone Gripper"));
    // The detections come last, so the last trace shows that the drawing reached its end. It is
    // the mark of the detection without coordinates, placed at 0 and starting 5 mm to its left.
    // The row without a family comes after it in the table and leaves no mark.
    const Trace& derniere = s.traces.back();
    EXPECT_EQ(derniere.couleur, GraphiqueMagasin::Jaune);
    EXPECT_EQ(derniere.x1, g.XmmVersTwips(-5));
    EXPECT_EQ(derniere.y1, g.ZmmVersTwips(0));
    EXPECT_FALSE(t.op.zone.contains("####")) << t.op.zone.toStdString();
}

// A detection's name gives its kind and the letter of its cabinet. The kind ties it to the
// matching box, and the cabinet must be on the face shown: both Q entries are left out, since Q is
// on face 2. Case is ignored, so "xGOULa02" counts with "XgoulA01", which makes 4 marks with all
// boxes on.
TEST_F(GraphiqueMagasinTest, DetectionFamiliesFollowTheirBoxesAndTheirCabinetLetter)
{
    m.Meuble("A", "A", 1, 600);
    m.Meuble("P", "E", 1, 500);
    m.Meuble("Q", "E", 2, 500);
    ASSERT_TRUE(t.station->BaseDAO
                    .exec("INSERT INTO ULX_MemoDetect (familleObjet, PosX, PosZ) VALUES "
                          "('XgoulA01', 100, 100), ('xGOULa02', 110, 100), ('ZplateauP-1', 200, 200), "
                          "('XmeubleP-1', 300, 300), ('XmeubleQ-1', 400, 400), ('XgoulQ01', 500, 500)")
                    .ok());
    const struct {
        bool goulottes, plateaux, meubles;
        int marques;
    } cas[] = {{true, true, true, 4}, {true, false, false, 2}, {false, true, false, 1}, {false, false, true, 1}};
    for (const auto& c : cas) {
        EchelleSimple();
        g.ChkDetectLaser = true;
        g.ChkGoulottes = c.goulottes;
        g.ChkPlateaux = c.plateaux;
        g.ChkMeubles = c.meubles;
        g.Bt_MAJ_Click();
        int lignes = 0;
        for (const Trace& x : s.traces)
            lignes += x.genre == Trace::Ligne && x.couleur == GraphiqueMagasin::Jaune;
        // A mark is made of two yellow lines. The legend's yellow sample is a rectangle and is not
        // counted.
        EXPECT_EQ(lignes, 2 * c.marques);
    }
}

TEST_F(GraphiqueMagasinTest, AFarCornerKeepsItsSideOfTheWindow)
{
    // 99,999,999 mm at 500 twips a mm lies far beyond any whole twips number: it is drawn at
    // the window's far edge, never wrapped round to the other side.
    const qint32 loin = 99'999'999;
    // The product, 49,999,999,500, is far above the 2,147,483,647 a qint32 holds, so the
    // conversion has to limit the value before it narrows it.
    g.EchelleX = 500;
    g.EchelleZ = 500;
    g.DecalageX = 0;
    g.DecalageZ = 0;
    for (int face : {1, 2}) {
        SCOPED_TRACE(face);
        g.Face = face;
        const qint32 zero = g.XmmVersTwips(0);
        if (face == 1) {
            EXPECT_GT(g.XmmVersTwips(loin), zero);
            EXPECT_LT(g.XmmVersTwips(-loin), zero);
        } else {
            // Abscissas grow to the left on face 2, so the expected sides are exchanged.
            EXPECT_LT(g.XmmVersTwips(loin), zero);
            EXPECT_GT(g.XmmVersTwips(-loin), zero);
        }
        // Heights grow upwards while twips grow downwards, so a far height must give the smaller
        // number, on both faces alike.
        EXPECT_LT(g.ZmmVersTwips(loin), g.ZmmVersTwips(0));
        EXPECT_GT(g.ZmmVersTwips(-loin), g.ZmmVersTwips(0));
    }
}

} // namespace graphique_magasin_test
