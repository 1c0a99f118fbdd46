// The window during a wait for another station's row, on each engine: the station's write waits
// about 1.5 s for a row another connection holds, its watch running the window's events (a
// timer of 10 ms stands for them) as the station's does; at the wait's first message (a second
// in) an event reads the base, as the window does when it shows something. Each iteration opens
// its connection anew, as a station just started: nothing is open beside it yet.
// Reported, in ms: the longest pause between two ticks of the timer over the wait (`pause_max_ms`
// over the iterations, `pause_p50_ms` their median), and the one across the first message and
// its read (`message_max_ms`); goal: under 100 ms on both engines. Argument: the number of busy
// loops running beside (0, or three per processor: a machine loaded three times over).
// The bases: BasesBench.h. Without a server the server's entries are skipped.
#include "bench/BasesBench.h"
#include "platform/db/Database.h"
#include "tests/support/ChangementTenu.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using bases_bench::Moteur;
using bases_bench::TexteServeur;

// The base of the waits: one row, on one engine.
platform::DbError Remplit(const QString& base, Moteur moteur)
{
    platform::Database db;
    platform::DbError e = moteur == Moteur::Serveur ? db.open(base) : db.createNew(base);
    if (e.ok())
        e = db.exec(QStringLiteral("CREATE TABLE t (name text, n integer)"));
    if (e.ok())
        e = db.exec(QStringLiteral("INSERT INTO t VALUES ('compteur', 0)"));
    return e;
}

// Loops that keep processors busy while they live.
class Charge {
public:
    explicit Charge(int boucles)
    {
        for (int i = 0; i < boucles; ++i)
            fils_.emplace_back([this] {
                volatile unsigned long long n = 0;
                while (!fin_.load(std::memory_order_relaxed))
                    n = n + 1;
            });
    }
    ~Charge()
    {
        fin_ = true;
        for (std::thread& f : fils_)
            f.join();
    }
    Charge(const Charge&) = delete;
    Charge& operator=(const Charge&) = delete;

private:
    std::atomic<bool> fin_{false};
    std::vector<std::thread> fils_;
};

struct Pauses {
    qint64 attente = 0; // the longest over the wait
    qint64 message = 0; // the one across the first message and its read
    qint64 dureeMs = 0;
    QString erreur;
};

// One wait on a connection opened anew.
Pauses UneAttente(const QString& base)
{
    Pauses out;
    platform::Database db;
    if (const platform::DbError e = db.open(base); e.failed()) {
        out.erreur = e.text;
        return out;
    }
    ChangementTenu autre(base, QStringLiteral("UPDATE t SET n = n + 1 WHERE name = 'compteur'"));
    if (!autre.Tenu()) {
        out.erreur = QStringLiteral("the other connection holds nothing");
        return out;
    }
    QElapsedTimer chrono;
    std::vector<qint64> tops;
    tops.reserve(512);
    QTimer fenetre;
    fenetre.setTimerType(Qt::PreciseTimer);
    QObject::connect(&fenetre, &QTimer::timeout, [&] { tops.push_back(chrono.elapsed()); });
    qint64 dit = -1;
    qint64 lu = -1;
    QString lecture;
    (void)db.setLockWatch([&](const platform::LockWait& w) {
        if (w.tell && dit < 0) {
            dit = chrono.elapsed();
            // The window shows the message and reads the base for what it shows.
            QVariant n;
            const platform::DbError e = db.value(QStringLiteral("SELECT count(*) FROM t"), {}, n);
            if (e.failed())
                lecture = e.text;
            lu = chrono.elapsed();
        }
        QCoreApplication::processEvents();
        if (dit >= 0 && chrono.elapsed() - dit >= 500)
            autre.Lache();
    });
    chrono.start();
    fenetre.start(10);
    platform::DbError e;
    {
        platform::Transaction t(db);
        e = t.beginError();
        if (e.ok())
            e = db.exec(QStringLiteral("UPDATE t SET n = n + 10 WHERE name = ?"), {QStringLiteral("compteur")});
        if (e.ok())
            e = t.commit();
    }
    out.dureeMs = chrono.elapsed();
    fenetre.stop();
    (void)autre.Fin();
    if (e.failed() || !lecture.isEmpty() || dit < 0) {
        out.erreur = e.failed() ? e.text : !lecture.isEmpty() ? lecture : QStringLiteral("the wait was never told");
        return out;
    }
    for (std::size_t i = 1; i < tops.size(); ++i) {
        const qint64 pause = tops[i] - tops[i - 1];
        out.attente = std::max(out.attente, pause);
        if (tops[i] >= lu && tops[i - 1] <= dit)
            out.message = std::max(out.message, pause);
    }
    return out;
}

void Mesure(benchmark::State& state, Moteur moteur)
{
    if (moteur == Moteur::Serveur && TexteServeur().isEmpty()) {
        state.SkipWithError("no server: BRELITH_BENCH_SERVER is not set");
        return;
    }
    bases_bench::Base base(moteur, QStringLiteral("banc_pause"));
    if (base.erreur.isEmpty())
        base.erreur = Remplit(base.texte, moteur).text;
    if (!base.erreur.isEmpty()) {
        state.SkipWithError(base.erreur.toStdString().c_str());
        return;
    }
    const Charge charge(int(state.range(0)));
    std::vector<qint64> pauses;
    qint64 message = 0;
    for (auto _ : state) {
        const Pauses p = UneAttente(base.texte);
        if (!p.erreur.isEmpty()) {
            state.SkipWithError(p.erreur.toStdString().c_str());
            return;
        }
        pauses.push_back(p.attente);
        message = std::max(message, p.message);
        state.SetIterationTime(double(p.dureeMs) / 1000.0);
    }
    std::sort(pauses.begin(), pauses.end());
    state.counters["pause_max_ms"] = double(pauses.back());
    state.counters["pause_p50_ms"] = double(pauses[pauses.size() / 2]);
    state.counters["message_max_ms"] = double(message);
}

void BM_PauseFichier(benchmark::State& state)
{
    Mesure(state, Moteur::Fichier);
}

void BM_PauseServeur(benchmark::State& state)
{
    Mesure(state, Moteur::Serveur);
}

int Boucles()
{
    return 3 * int(std::max(1U, std::thread::hardware_concurrency()));
}

} // namespace

BENCHMARK(BM_PauseFichier)->Arg(0)->Arg(Boucles())->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PauseServeur)->Arg(0)->Arg(Boucles())->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
