// One command exchange with a device on loopback TCP: the layer's own cost per round trip.
// Target: under 1 ms per exchange (the wire alone takes 25 ms at 9600 baud).
#include "peers/devices/DeviceSimulator.h"
#include "platform/clock/Clock.h"
#include "station/core/Station.h"
#include "tests/support/ScriptedOperator.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace {

void BM_EnvoiCommandeRoundTrip(benchmark::State& state)
{
    QTemporaryDir dir;
    ScriptedOperator op;
    platform::RealClock clock;
    Station station(op, clock, dir.path());
    DevicePorts& ports = station.Ports();

    peers::DeviceSimulator sim(QStringLiteral("2"));
    sim.regle(QStringLiteral("LV01"), {QStringLiteral("L1 v4.07 12345678")});
    DescPort& e = ports.TabPorts[0];
    e.Libelle = QStringLiteral("control Lasers");
    e.AdresseIP = QStringLiteral("127.0.0.1");
    e.PortIP = QString::number(sim.ecouteTcp());
    if (ports.OuvrePort(0) != QLatin1String("Ok")) {
        state.SkipWithError("cannot connect to the simulator");
        return;
    }
    for (auto _ : state) {
        const QString r = ports.EnvoiCommande(0, QStringLiteral("LV01"), QStringLiteral("2"), 1500);
        if (r.startsWith(QLatin1String("Err:"))) {
            state.SkipWithError("exchange failed");
            break;
        }
        op.zone.clear();
    }
}

} // namespace

BENCHMARK(BM_EnvoiCommandeRoundTrip)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
