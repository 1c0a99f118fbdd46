#include "tests/support/TestEnvironment.h"

#include "peers/install/Installation.h"
#include "tests/support/TestBases.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

namespace {

// A station database made once per test program and station number and copied by every
// fixture: building one costs far more than copying it. A file lies beside the test program;
// a template older than its program is made again, so a changed schema or installer is never
// served from an old file. Several test processes may make it at once: each writes its own
// file and renames it into place, so a reader never sees half a database. On the server, each
// test process makes its own, dropped when it ends.
QString TemplateDatabase(int station)
{
    if (testbases::OnServer()) {
        static QMap<int, QString> made;
        if (made.contains(station))
            return made.value(station);
        QString error;
        const QString base = testbases::NewBase({}, QStringLiteral("modele%1").arg(station), error);
        if (base.isEmpty() || !(error = peers::CreateStationDatabase(base, station)).isEmpty()) {
            ADD_FAILURE() << "cannot make the template database: " << error.toStdString();
            return {};
        }
        made.insert(station, base);
        return base;
    }
    const QFileInfo program(QCoreApplication::applicationFilePath());
    const QString path = program.absoluteFilePath() +
                         QStringLiteral(".station%1.template.db").arg(station);
    const QFileInfo existing(path);
    if (existing.exists() && existing.lastModified() >= program.lastModified())
        return path;
    const QString scratch = path + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
    QFile::remove(scratch);
    const QString error = peers::CreateStationDatabase(scratch, station);
    if (!error.isEmpty()) {
        ADD_FAILURE() << "cannot make the template database: " << error.toStdString();
        return {};
    }
    // rename() replaces an existing file atomically; QFile::rename would refuse.
    if (std::rename(QFile::encodeName(scratch).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(scratch);
        return {};
    }
    return path;
}

} // namespace

TestEnvironment::TestEnvironment()
{
    hadHome_ = qEnvironmentVariableIsSet("BRELITH_HOME");
    hadConfig_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    hadRuntime_ = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    oldHome_ = qgetenv("BRELITH_HOME");
    oldConfig_ = qgetenv("XDG_CONFIG_HOME");
    oldRuntime_ = qgetenv("XDG_RUNTIME_DIR");
    QDir().mkpath(configRoot());
    qputenv("BRELITH_HOME", baseFolder().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", configRoot().toLocal8Bit());
    const QString runtime = dir_.filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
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
    if (hadRuntime_)
        qputenv("XDG_RUNTIME_DIR", oldRuntime_);
    else
        qunsetenv("XDG_RUNTIME_DIR");
}

TestStation::TestStation(int number, Temps temps)
{
    peers::InstallOptions o;
    o.baseFolder = env.baseFolder();
    o.station = number;
    QString error;
    QDir().mkpath(QDir(env.baseFolder()).filePath(QStringLiteral("Base")));
    o.databasePath = testbases::CopyBase(TemplateDatabase(number), QDir(env.baseFolder()).filePath(QStringLiteral("Base")),
                                         QStringLiteral("basefic"), error);
    EXPECT_FALSE(o.databasePath.isEmpty()) << error.toStdString();
    o.databaseMade = true;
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

TestStation::~TestStation()
{
    station.reset();
    testbases::DropBase(databasePath);
}
