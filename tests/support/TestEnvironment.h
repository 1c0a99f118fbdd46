#pragma once

#include "platform/clock/Clock.h"
#include "station/core/Station.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedOperator.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A private world for one test: a temporary folder that holds the base folder, the settings
// root and the runtime folder of the programs' single-instance locks ($BRELITH_HOME,
// $XDG_CONFIG_HOME and $XDG_RUNTIME_DIR point into it while it lives), so that no station
// running beside the test (a demo, another test) holds the lock a start takes.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();

    bool valid() const { return dir_.isValid(); }
    QString root() const { return dir_.path(); }
    QString baseFolder() const { return dir_.path() + QStringLiteral("/brelith/"); }
    QString configRoot() const { return dir_.path() + QStringLiteral("/config"); }
    QString path(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QByteArray oldHome_, oldConfig_, oldRuntime_;
    bool hadHome_ = false, hadConfig_ = false, hadRuntime_ = false;
};

// A test environment with an installed station (database from the schema, on the engine of the
// run, see TestBases.h; settings) and a Station object over it: scripted operator, database open, and a virtual clock (waits
// return at once) or, for exchanges with real peers, the real clock.
class TestStation {
public:
    enum class Temps { Virtuel, Reel };
    explicit TestStation(int station = 1, Temps temps = Temps::Virtuel);
    ~TestStation();
    TestStation(const TestStation&) = delete;
    TestStation& operator=(const TestStation&) = delete;

    TestEnvironment env;
    ScriptedOperator op;
    platform::VirtualClock clock;
    platform::RealClock realClock;
    QString databasePath;
    std::unique_ptr<Station> station;
};
