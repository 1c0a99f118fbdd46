#pragma once

// A store world over a station base laid out by the store fixture, with the carriage where
// the test puts it, and a plain line client for its port.

#include "peers/world/StoreWorld.h"
#include "tests/support/MagasinTest.h"
#include "tests/support/TestEnvironment.h"

#include <QTcpSocket>

#include <atomic>
#include <memory>

// The station's encoder coefficient in these tests: 2 steps per mm.
inline constexpr double kMmPerStep = 0.5;

class WorldSetup {
public:
    TestStation t{1, TestStation::Temps::Reel};
    Magasin magasin{t.station->BaseDAO};
    std::atomic<double> carriageX{0}, carriageZ{0};
    std::unique_ptr<peers::StoreWorld> world;
    quint16 port = 0;

    // The store of the fixture on face 2 (loading zone B0102, tray F01, exit Y-EJEC-01, bin
    // Z-POUB-01), a tray G01 of face 1 in front of F01, and the station's coefficients.
    void Store()
    {
        magasin.Complet();
        magasin.Meuble(QStringLiteral("G"), QStringLiteral("E"), 1, 500);
        magasin.Plateau(QStringLiteral("G01"), 1000, 2000, 700, 80, 1);
        for (const char* coef : {"Xcoef", "Zcoef"})
            InsereLigne(t.station->BaseDAO, QStringLiteral("ULX_ParamChargeurs"), {{QStringLiteral("CodeChargeur"), 1},
                                                                  {QStringLiteral("CodeVariable"), QLatin1String(coef)},
                                                                  {QStringLiteral("Valeur"), QString::number(kMmPerStep)}});
    }

    // Starts the world over the base as it is now.
    void Start()
    {
        world = std::make_unique<peers::StoreWorld>(t.databasePath, 1, [this] {
            return std::pair{static_cast<qint32>(carriageX / kMmPerStep), static_cast<qint32>(carriageZ / kMmPerStep)};
        });
        port = world->listen();
        ASSERT_NE(port, 0);
        ASSERT_EQ(world->problem(), QString());
    }

    void CarriageAt(double x, double z)
    {
        carriageX = x;
        carriageZ = z;
    }

    // A box row of station 1 in a place.
    qint32 BoxRow(const QString& zone, const QString& lieu, int x, int z, int depth, int face, int station = 1)
    {
        return magasin.Boite({{QStringLiteral("Cip"), Magasin::kCip},
                              {QStringLiteral("Largeur"), 50},
                              {QStringLiteral("Hauteur"), 30},
                              {QStringLiteral("Longueur"), 100},
                              {QStringLiteral("Zone"), zone},
                              {QStringLiteral("Lieu"), lieu},
                              {QStringLiteral("PosX"), x},
                              {QStringLiteral("PosZ"), z},
                              {QStringLiteral("PosY"), depth},
                              {QStringLiteral("Face"), face},
                              {QStringLiteral("CodeChargeur"), station}});
    }
};

class WorldTest : public ::testing::Test, public WorldSetup {};

// One connection to the world, a request and its reply lines at a time.
class LineClient {
public:
    explicit LineClient(quint16 port)
    {
        socket_.connectToHost(QStringLiteral("127.0.0.1"), port);
        EXPECT_TRUE(socket_.waitForConnected(3000));
    }
    // Sends text as it is (a request line ends with '\n') and reads n lines.
    QStringList Send(const QByteArray& text, int n = 1)
    {
        socket_.write(text);
        socket_.flush();
        QStringList lines;
        while (lines.size() < n) {
            if (!socket_.canReadLine() && !socket_.waitForReadyRead(3000))
                break;
            while (lines.size() < n && socket_.canReadLine())
                lines << QString::fromLatin1(socket_.readLine()).trimmed();
        }
        return lines;
    }
    // The whole reply to FRONT: "OK <n>" and its n lines.
    QStringList Front()
    {
        QStringList lines = Send("FRONT\n");
        const int n = lines.value(0).section(QLatin1Char(' '), 1).toInt();
        while (lines.size() < n + 1) {
            if (!socket_.canReadLine() && !socket_.waitForReadyRead(3000))
                break;
            lines << QString::fromLatin1(socket_.readLine()).trimmed();
        }
        return lines;
    }
    // Whether the world has closed the connection (waits for it a while).
    bool Closed()
    {
        if (socket_.state() == QAbstractSocket::ConnectedState)
            socket_.waitForDisconnected(3000);
        return socket_.state() != QAbstractSocket::ConnectedState;
    }

private:
    QTcpSocket socket_;
};
