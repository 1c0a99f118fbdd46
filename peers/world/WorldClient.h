#pragma once

#include "peers/world/StoreWorld.h"

#include <QString>
#include <QStringList>
#include <QTcpSocket>

#include <optional>

namespace peers {

// A test's end of a store world served by another process (brelith-peers): where a box is,
// every box, the hand on or off, a box put by the test. Blocking, each request waits at most WaitMs.
class WorldClient {
public:
    static constexpr int WaitMs = 3000;

    explicit WorldClient(quint16 port, const QString& host = QStringLiteral("127.0.0.1"));

    // The box as the world has it (for a box in the store: place, x, z, face, depth; for a
    // box gone: the place where it left); none when the world does not know it or does not
    // answer.
    std::optional<WorldBox> where(int id);
    bool setHand(bool on);
    // Every box the world ever knew (those gone with the place where they left), in the order
    // it learnt of them; none when it does not answer.
    std::optional<QList<WorldBox>> boxes();
    // A box standing at box.x, box.z, box.face, box.depth (the world finds its place); id 0
    // gets a number of the world's. The id, 0 when refused.
    int place(const WorldBox& box);

    // The world's last refusal or what went wrong.
    QString lastError() const { return error_; }

private:
    // The reply's words after "OK"; none when the reply is not OK.
    std::optional<QStringList> request(const QString& line);
    // The next line of a reply; none when it did not come.
    std::optional<QString> readLine();

    quint16 port_;
    QString host_;
    QTcpSocket socket_;
    QString error_;
};

} // namespace peers
