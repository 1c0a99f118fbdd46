#include "tests/support/TestEnvironment.h"

#include "peers/install/Installation.h"

#include <gtest/gtest.h>

#include <QDir>

TestEnvironment::TestEnvironment()
{
    hadHome_ = qEnvironmentVariableIsSet("BRELITH_HOME");
    hadConfig_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    oldHome_ = qgetenv("BRELITH_HOME");
    oldConfig_ = qgetenv("XDG_CONFIG_HOME");
    QDir().mkpath(configRoot());
    qputenv("BRELITH_HOME", baseFolder().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", configRoot().toLocal8Bit());
}

TestEnvironment::~TestEnvironment()
{
    if (hadHome_)
        qputenv("BRELITH_HOME", oldHome_);
    else
        qunsetenv("BRELITH_HOME");
    if (hadConfig_)
        qputenv("XDG_CONFIG_HOME", oldConfig_);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

TestStation::TestStation(int number, Temps temps)
{
    peers::InstallOptions o;
    o.baseFolder = env.baseFolder();
    o.station = number;
    const peers::InstallResult r = peers::CreateInstallation(o);
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    databasePath = r.databasePath;
    station = std::make_unique<Station>(op, temps == Temps::Reel ? static_cast<platform::Clock&>(realClock)
                                                                     : static_cast<platform::Clock&>(clock),
                                         env.baseFolder());
    station->NumChargeur = number;
    station->CheminBaseDonnees = databasePath;
    const platform::DbError e = station->BaseDAO.open(databasePath);
    EXPECT_TRUE(e.ok()) << e.text.toStdString();
}
