#pragma once

#include <QHostAddress>
#include <QString>

namespace peers {

// The datagrams of the dispensing-machine manager VBbrelith, sent to a station's UDP port.
class BrelithUdp {
public:
    static inline const QString Arret = QStringLiteral("@Q-ArretUlmixObligatoire@");
    static inline const QString InternetOk = QStringLiteral("@CnxInternet@Ok@");
    static inline const QString InternetNo = QStringLiteral("@CnxInternet@No@");

    // Sends text (Latin-1) to vers:port from the local address depuis; true when it left.
    static bool envoie(const QString& text, quint16 port,
                       const QHostAddress& depuis = QHostAddress(QHostAddress::LocalHost),
                       const QHostAddress& vers = QHostAddress(QHostAddress::LocalHost));
};

} // namespace peers
