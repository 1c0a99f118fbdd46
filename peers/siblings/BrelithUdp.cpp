/*
 * Sends a text as one Latin-1 datagram from a short-lived socket, and reports success only when
 * every byte was accepted.
 */
#include "peers/siblings/BrelithUdp.h"

#include <QUdpSocket>

namespace peers {

bool BrelithUdp::envoie(const QString& text, quint16 port, const QHostAddress& depuis, const QHostAddress& vers)
{
    QUdpSocket s;
    if (!s.bind(depuis, 0))
        return false;
    const QByteArray data = text.toLatin1();
    return s.writeDatagram(data, vers, port) == data.size();
}

} // namespace peers
