// The move graph over a 20 MB encoder trace (270,000 lines, 2,700 moves of 100 polls): one
// draw of a move in the middle of the file, and the previous and next move searches, each of
// which reads the whole file. The events the window processes while it reads are timed too.
// Target: each under 300 ms, with events processed at least every 10 ms of reading
// (max_gap_events_ms).
#include "station/core/TextHelpers.h"
#include "station/tools/GraphDeplacements.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr int kMouvements = 2700;
constexpr int kLignesParMouvement = 100;

// Counts nothing: the draw's cost is the file's reading and its lines' parsing.
struct CanevasMuet final : CanevasGraph {
    long long lignes = 0;
    void Efface() override {}
    void Ligne(float, float, float, float, quint32) override { ++lignes; }
    void Texte(float, float, const QString&) override {}
};

struct Banc {
    TestStation ts;
    GraphDeplacements graph{*ts.station};

    Banc()
    {
        QDir().mkpath(ts.station->RepertoireBase + QStringLiteral("Traces"));
        QFile f(graph.Fichier());
        if (!f.open(QIODevice::WriteOnly))
            return;
        const auto champ = [](qint64 v, int n) { return TexteSigne(v).leftJustified(n, QLatin1Char(' '), true); };
        QByteArray bloc;
        for (int m = 1; m <= kMouvements; ++m) {
            for (int i = 0; i < kLignesParMouvement; ++i) {
                const QString l = champ(m, 9) + QLatin1Char(';') + champ(i * 20, 7) + QLatin1Char(';') + champ(40000, 7) +
                                  QLatin1Char(';') + champ(40000 - (100 - i) * 37, 7) + QLatin1Char(';') +
                                  champ(2000, 7) + QLatin1Char(';') + champ(2000 - (100 - i) * 11, 7) +
                                  QLatin1Char(';') + QLatin1Char(i < 60 ? 'd' : i < 90 ? 'c' : 'a') +
                                  QStringLiteral(";1312260941;multi     ;\r\n");
                bloc += l.toLatin1();
            }
            if (bloc.size() > (1 << 20)) {
                f.write(bloc);
                bloc.clear();
            }
        }
        f.write(bloc);
    }
};

// Runs one draw or search per iteration; reports the longest time between two rounds of event
// processing.
void Mesure(benchmark::State& state, const std::function<void(Banc&, CanevasGraph&)>& fn)
{
    Banc b;
    CanevasMuet c;
    QElapsedTimer horloge;
    horloge.start();
    qint64 dernier = 0, ecartMax = 0;
    QTimer evenements;
    evenements.setInterval(0);
    QObject::connect(&evenements, &QTimer::timeout, [&] {
        const qint64 maintenant = horloge.nsecsElapsed();
        ecartMax = std::max(ecartMax, maintenant - dernier);
        dernier = maintenant;
    });
    evenements.start();
    for (auto _ : state) {
        dernier = horloge.nsecsElapsed();
        fn(b, c);
    }
    state.counters["max_gap_events_ms"] = static_cast<double>(ecartMax) / 1e6;
    state.counters["segments"] = static_cast<double>(c.lignes);
}

void BM_DessinMouvement(benchmark::State& state)
{
    Mesure(state, [](Banc& b, CanevasGraph& c) {
        b.graph.Txt_NumDepl = QString::number(kMouvements / 2);
        b.graph.Bt_MAJ_Graph_Click(c);
    });
}

void BM_Precedent(benchmark::State& state)
{
    Mesure(state, [](Banc& b, CanevasGraph& c) {
        b.graph.Txt_NumDepl = QString::number(kMouvements);
        b.graph.Bt_ChangeGraph_Click(0, c);
    });
}

void BM_Suivant(benchmark::State& state)
{
    Mesure(state, [](Banc& b, CanevasGraph& c) {
        b.graph.Txt_NumDepl = QString::number(kMouvements - 1);
        b.graph.Bt_ChangeGraph_Click(1, c);
    });
}

} // namespace

BENCHMARK(BM_DessinMouvement)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Precedent)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Suivant)->Unit(benchmark::kMillisecond)->Iterations(5);
