#pragma once

// A station whose port 0 is the simulated laser board (and its finger modules) on loopback
// TCP answering at once, its parameters loaded: the bench of the board's exchanges.

#include "peers/devices/LaserBoardSimulator.h"
#include "tests/support/CarteLasersSimulee.h"
#include "tests/support/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <string>

namespace bench {

struct BancCarteLasers {
    TestStation ts;
    Station& s = *ts.station;
    peers::LaserBoardSimulator carte;

    // Loads the parameters and connects port 0; false, with the benchmark skipped and the
    // reason (naming `appareil`), when either fails.
    bool Prepare(benchmark::State& state, const char* appareil)
    {
        if (!s.Params().LectureParametres().ok()) {
            state.SkipWithError("parameters not loaded");
            return false;
        }
        if (RelieCarteLasers(s, carte) != QLatin1String("Ok")) {
            state.SkipWithError((std::string("cannot connect to ") + appareil).c_str());
            return false;
        }
        return true;
    }
};

} // namespace bench
