#include "tests/station/tools/BancOutils.h"

#include "station/core/TextHelpers.h"
#include "station/tools/GraphDeplacements.h"

#include <QDir>
#include <QFile>

#include <vector>

namespace graph_deplacements_test {

namespace {

// What the graph drew, in order.
struct Trace {
    enum Genre { Efface, Ligne, Texte } genre;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    quint32 couleur = 0;
    QString texte;
    bool operator==(const Trace& o) const
    {
        return genre == o.genre && x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2 && couleur == o.couleur &&
               texte == o.texte;
    }
};

struct CanevasEnregistreur : CanevasGraph {
    std::vector<Trace> traces;
    void Efface() override { traces.push_back({Trace::Efface, 0, 0, 0, 0, 0, {}}); }
    void Ligne(float x1, float y1, float x2, float y2, quint32 couleur) override
    {
        traces.push_back({Trace::Ligne, x1, y1, x2, y2, couleur, {}});
    }
    void Texte(float x, float y, const QString& texte) override { traces.push_back({Trace::Texte, x, y, 0, 0, 0, texte}); }
    // What was drawn after the axes, the grid and the zero line (1 + 1 + 2 x 41 + 1 items).
    std::vector<Trace> mouvement() const
    {
        return traces.size() > 85 ? std::vector<Trace>(traces.begin() + 85, traces.end()) : std::vector<Trace>{};
    }
};

Trace L(float x1, float y1, float x2, float y2, quint32 c) { return {Trace::Ligne, x1, y1, x2, y2, c, {}}; }

// A line of the encoder trace file as the move writes it.
QString LigneCodeur(qint64 numero, qint64 ms, qint64 cx, qint64 px, qint64 cz, qint64 pz, char lettre,
                    const char* multi = "")
{
    const auto champ = [](qint64 v, int n) { return TexteSigne(v).leftJustified(n, ' ', true); };
    return champ(numero, 9) + ';' + champ(ms, 7) + ';' + champ(cx, 7) + ';' + champ(px, 7) + ';' + champ(cz, 7) + ';' +
           champ(pz, 7) + ';' + QChar(lettre) + ';' + "1312260941" + ';' + QString(multi).leftJustified(10, ' ') + ";\r\n";
}

struct BancGraph {
    TestStation t;
    Station& s = *t.station;
    GraphDeplacements graph{s};
    CanevasEnregistreur c;

    void Ecrit(const QStringList& lignes)
    {
        QDir().mkpath(s.RepertoireBase + "Traces");
        QFile f(graph.Fichier());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
        for (const QString& l : lignes)
            f.write(l.toLatin1());
    }
    void Dessine(const char* numero)
    {
        c.traces.clear();
        graph.Txt_NumDepl = numero;
        graph.Bt_MAJ_Graph_Click(c);
    }
};

} // namespace

// The fields by their columns; a cut or garbled line is no line.
TEST(GraphDeplacements, Columns)
{
    const QByteArray ligne = LigneCodeur(12, 1200, 5000, 4990, -30, 70, 'c', "multi").toLatin1();
    EXPECT_EQ(ligne.indexOf(';'), 9);
    LigneTraceCodeur c;
    ASSERT_TRUE(GraphDeplacements::LitLigne(ligne.constData(), ligne.size(), c));
    EXPECT_EQ(c.numero, 12);
    EXPECT_EQ(c.temps, 1200);
    EXPECT_EQ(c.cibleX, 5000);
    EXPECT_EQ(c.codeurX, 4990);
    EXPECT_EQ(c.cibleZ, -30);
    EXPECT_EQ(c.codeurZ, 70);
    EXPECT_EQ(c.lettre, 'c');
    EXPECT_EQ(c.date, "1312260941");
    EXPECT_EQ(c.multi, "multi     ");
    for (const QByteArray& mauvaise : {ligne.left(40), ligne.left(73), QByteArray(ligne).replace(20, 1, "x"),
                                       QByteArray(ligne).replace(9, 1, " "), QByteArray(ligne).replace(55, 1, "-")}) {
        SCOPED_TRACE(mauvaise.toStdString());
        EXPECT_FALSE(GraphDeplacements::LitLigne(mauvaise.constData(), mauvaise.size(), c));
    }
}

// Axes, grid and zero line, then per line of the move a tick, the two segments from the
// previous line (a point for the first) and a marker where the letter changes.
TEST(GraphDeplacements, Drawing)
{
    BancGraph b;
    b.Ecrit({LigneCodeur(6, 0, 0, 0, 0, 0, 'a'), LigneCodeur(7, 1000, 5000, 5000, 300, 800, 'b', "multi"),
             LigneCodeur(7, 1200, 5000, 4990, 300, 300, 'b'), "garbled line\r\n",
             LigneCodeur(7, 1240, 5000, 4990, 300, 300, 'b').left(30) + "\r\n",
             LigneCodeur(7, 1300, 5000, 5004, 300, 299, 'c'), LigneCodeur(8, 0, 1, 2, 3, 4, 'a')});
    b.Dessine("7");
    const auto& t = b.c.traces;
    ASSERT_GE(t.size(), 85u);
    EXPECT_EQ(t[0].genre, Trace::Efface);
    EXPECT_EQ(t[1], L(350, 1000, 350, 9000, GraphDeplacements::Noir));
    EXPECT_EQ(t[2], L(300, 5000 - 200 * 40, 15350, 5000 - 200 * 40, GraphDeplacements::Blanc));
    EXPECT_EQ(t[3], (Trace{Trace::Texte, 0, 5000 - 200 * 40 - 100, 0, 0, 0, "-200"}));
    EXPECT_EQ(t[84], L(15350, 5000, 350, 5000, GraphDeplacements::Noir));
    const float x1 = 350 + 1000 * 2.5f, x2 = 3350, x3 = 350 + 1300 * 2.5f;
    const std::vector<Trace> attendu = {
        // first line: Z 500 steps short, drawn as -100 at Zs 40
        L(x1, 4950, x1, 5050, 0), L(x1, 5000, x1, 5000, GraphDeplacements::Bleu),
        L(x1, 1000, x1, 1000, GraphDeplacements::Rouge), L(x1, 4000, x1, 6000, 0xFFFF00),
        L(x2, 4950, x2, 5050, 0), L(x1, 5000, x2, 5400, GraphDeplacements::Bleu),
        L(x1, 1000, x2, 5000, GraphDeplacements::Rouge),
        L(x3, 4950, x3, 5050, 0), L(x2, 5400, x3, 5000 - 4 * 40, GraphDeplacements::Bleu),
        L(x2, 5000, x3, 5040, GraphDeplacements::Rouge), L(x3, 4000, x3, 6000, 0x00FF00),
    };
    EXPECT_EQ(b.c.mouvement(), attendu);
    EXPECT_EQ(b.graph.lbl_Comment, "13/12/26 09:41 multi     ");
}

// A move without lines: the axes and grid, an empty comment.
TEST(GraphDeplacements, MoveWithoutLines)
{
    BancGraph b;
    b.Dessine("3");
    EXPECT_EQ(b.c.traces.size(), 85u);
    EXPECT_TRUE(b.graph.lbl_Comment.isEmpty());
    b.Ecrit({LigneCodeur(2, 0, 0, 0, 0, 0, 'a')});
    b.Dessine("3");
    EXPECT_TRUE(b.c.mouvement().empty());
}

// Previous and next move numbers of the file; at either end the number stays and the move is
// drawn again.
TEST(GraphDeplacements, PreviousAndNext)
{
    BancGraph b;
    b.Ecrit({LigneCodeur(3, 0, 0, 0, 0, 0, 'a'), LigneCodeur(3, 5, 0, 0, 0, 0, 'a'), LigneCodeur(5, 0, 0, 0, 0, 0, 'a'),
             LigneCodeur(9, 0, 0, 0, 0, 0, 'a')});
    struct Cas {
        const char* depuis;
        int index;
        const char* attendu;
    };
    for (const Cas& c : {Cas{"5", 0, "3"}, Cas{"5", 1, "9"}, Cas{"3", 0, "3"}, Cas{"9", 1, "9"}, Cas{"4", 1, "5"},
                         Cas{"100", 0, "9"}, Cas{"7", 0, "5"}}) {
        SCOPED_TRACE(std::string(c.depuis) + " " + std::to_string(c.index));
        b.graph.Txt_NumDepl = c.depuis;
        b.c.traces.clear();
        b.graph.Bt_ChangeGraph_Click(c.index, b.c);
        EXPECT_EQ(b.graph.Txt_NumDepl, c.attendu);
        EXPECT_GE(b.c.traces.size(), 85u + 4u);
    }
}

// A scale of 0 or no number is refused and the last one kept; another scale is used as typed.
TEST(GraphDeplacements, Scales)
{
    BancGraph b;
    b.Ecrit({LigneCodeur(1, 1000, 10, 0, 0, 0, 'a')});
    b.graph.Txt_Xcoef = "1";
    b.graph.Txt_Zcoef = "10";
    b.Dessine("1");
    EXPECT_EQ(b.c.mouvement().at(0), L(1350, 4950, 1350, 5050, 0));
    EXPECT_EQ(b.c.mouvement().at(1), L(1350, 5100, 1350, 5100, GraphDeplacements::Bleu));
    for (const char* mauvaise : {"0", "abc", ""}) {
        b.graph.Txt_Xcoef = mauvaise;
        b.graph.Txt_Zcoef = mauvaise;
        b.Dessine("1");
        EXPECT_EQ(b.graph.Txt_Xcoef, "1");
        EXPECT_EQ(b.graph.Txt_Zcoef, "10");
        EXPECT_EQ(b.c.mouvement().at(1), L(1350, 5100, 1350, 5100, GraphDeplacements::Bleu));
    }
}

// A move recorded by the manual panel in "mémo pos codeurs" is the move the graph opens on.
TEST(GraphDeplacements, DrawsAMoveThePanelRecorded)
{
    BancOutils b;
    b.s.Params().CptDeplacements = 40;
    b.panneau.Opt_MemoPos_Ou_Codeurs = 2;
    b.panneau.Txt_PosX_manuel = "300";
    b.panneau.Txt_PosZ_manuel = "200";
    b.outils.Bt_Depl_XZ_Manuel_Click();
    ASSERT_EQ(b.X(), 300);
    GraphDeplacements graph(b.s);
    CanevasEnregistreur c;
    graph.Load(c);
    EXPECT_EQ(graph.Txt_NumDepl, "41");
    const std::vector<Trace> m = c.mouvement();
    ASSERT_GE(m.size(), 8u);
    EXPECT_EQ(m[0].x1, 350 + 0 * 2.5f);
    // The last poll stands on the target: both deviations 0.
    EXPECT_EQ(m[m.size() - 2].y2, 5000) << m.size();
    EXPECT_FALSE(graph.lbl_Comment.isEmpty());
}

} // namespace graph_deplacements_test
