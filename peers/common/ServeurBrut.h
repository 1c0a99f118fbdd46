#pragma once

#include <QTcpServer>

#include <functional>

namespace peers {

// Hands over each connection as its bare descriptor: the peer reads its socket itself, so that
// what it has not yet taken can be told from another thread. Header only.
class ServeurBrut : public QTcpServer {
public:
    std::function<void(int)> connexion;

protected:
    void incomingConnection(qintptr descripteur) override { connexion(static_cast<int>(descripteur)); }
};

} // namespace peers
