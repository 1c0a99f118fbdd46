#pragma once

#include "station/core/PortTransport.h"

#include <QAbstractSocket>

class QTcpSocket;

// A device port entry on a TCP client socket: host AdresseIP, port PortIP.
class TcpTransport final : public PortTransport {
    Q_OBJECT
public:
    // Upper bound of a connection wait, in ms.
    static constexpr int DelaiMaxConnexion = 10000;

    TcpTransport(int port, Traces& traces);

    bool isReady() const override;
    // Socket state as the numbers 0..9 (closed ... connected = 7 ... error = 9).
    int Etat() const;

    // State number 0..9 of any socket; enErreur: an error was reported since it last connected.
    static int EtatDeSocket(const QAbstractSocket* s, bool enErreur);
    // The Windows socket error number of an error, as messages and traces have always shown.
    static int NumeroErreurSocket(QAbstractSocket::SocketError e);
    // Waits while s resolves or connects, a dot per round on the open message line (50 ms
    // rounds, 500 ms after the 20th); gives up after DelaiMaxConnexion with a message naming
    // libelle.
    static void AttendConnexion(Traces& traces, QAbstractSocket& s, const QString& libelle);

signals:
    // A socket error, with its Windows number and description.
    void erreur(int numero, const QString& description);

protected:
    QString openLink(const DescPort& entry) override;
    void closeLink(const DescPort& entry) override;
    void pushWrites() override;
    bool waitOnDevice(int ms) override;

private:
    TcpTransport(int port, Traces& traces, QTcpSocket* socket);

    QTcpSocket* socket_;
    bool enErreur_ = false;
    // Set while this side waits for bytes: the socket reports the end of such a wait as a
    // time-out error, which is no fault of the link.
    bool attenteOctets_ = false;
};
