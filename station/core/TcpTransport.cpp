/*
 * Carries one device port over a QTcpSocket. openLink drops a link that is not closed, starts the
 * connection, and AttendConnexion then waits until the socket has connected or given up; the
 * result text comes from the state reached. Errors arrive through the handler connected in the
 * constructor, which sets enErreur_. That flag makes an unconnected socket read as 9 instead of 0
 * until openLink or closeLink clears it.
 */
#include "station/core/TcpTransport.h"

#include "station/core/Evenements.h"
#include "station/core/Traces.h"

#include <QTcpSocket>

TcpTransport::TcpTransport(int port, Traces& traces) : TcpTransport(port, traces, new QTcpSocket) {}

TcpTransport::TcpTransport(int port, Traces& traces, QTcpSocket* socket)
    : PortTransport(port, traces, socket), socket_(socket)
{
    socket_->setObjectName(QStringLiteral("Winsock%1").arg(port));
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        // waitForReadyRead reports its time-out from inside the call, while waitOnDevice still
        // holds the flag. Other errors during the same wait, such as a close by the remote host,
        // still go through.
        if (attenteOctets_ && e == QAbstractSocket::SocketTimeoutError)
            return;
        // Set before the signal, so a slot that asks for Etat() on an unconnected socket already
        // gets 9.
        enErreur_ = true;
        emit erreur(NumeroErreurSocket(e), socket_->errorString());
    });
}

bool TcpTransport::isReady() const
{
    return socket_->state() == QAbstractSocket::ConnectedState;
}

int TcpTransport::Etat() const
{
    return EtatDeSocket(socket_, enErreur_);
}

int TcpTransport::EtatDeSocket(const QAbstractSocket* s, bool enErreur)
{
    if (!s)
        return 0;
    switch (s->state()) {
    case QAbstractSocket::UnconnectedState: return enErreur ? 9 : 0;
    case QAbstractSocket::HostLookupState: return 4;
    case QAbstractSocket::ConnectingState: return 6;
    case QAbstractSocket::ConnectedState: return 7;
    case QAbstractSocket::BoundState: return 1;
    case QAbstractSocket::ListeningState: return 2;
    case QAbstractSocket::ClosingState: return 8;
    }
    return 9;
}

int TcpTransport::NumeroErreurSocket(QAbstractSocket::SocketError e)
{
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError: return 10061;
    case QAbstractSocket::RemoteHostClosedError: return 10054;
    case QAbstractSocket::HostNotFoundError: return 11001;
    case QAbstractSocket::SocketAccessError: return 10013;
    case QAbstractSocket::SocketResourceError: return 10055;
    case QAbstractSocket::SocketTimeoutError: return 10060;
    case QAbstractSocket::NetworkError: return 10050;
    case QAbstractSocket::AddressInUseError: return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError: return 10049;
    case QAbstractSocket::UnsupportedSocketOperationError: return 10045;
    // Other errors keep their Qt number above 10000: DatagramTooLargeError, 6 in Qt, gives 10006.
    default: return 10000 + static_cast<int>(e);
    }
}

void TcpTransport::AttendConnexion(Traces& traces, QAbstractSocket& s, const QString& libelle)
{
    const auto enCours = [&s] {
        return s.state() == QAbstractSocket::HostLookupState || s.state() == QAbstractSocket::ConnectingState;
    };
    const double start = traces.Chrono();
    // A socket already connected or already failed skips the loop. The first 20 rounds pause about
    // 1 s in all, and the limit is checked between rounds, so the wait can overrun it by one
    // round.
    for (int round = 0; enCours(); ++round) {
        // A stop signal asked for the end of the program: the port stays closed.
        if (Evenements::FinDemandee()) {
            // abort leaves the socket unconnected, so openLink then returns its error text.
            s.abort();
            break;
        }
        // Never wait forever on a host that neither answers nor refuses.
        if (traces.Chrono() - start > DelaiMaxConnexion) {
            s.abort();
            traces.AfficheMessage(Traces::Horodatage(false) +
                                      QStringLiteral(" connexion abandonnée après %1 s (").arg(DelaiMaxConnexion / 1000) +
                                      libelle + QLatin1Char(')'),
                                  QString());
            break;
        }
        Evenements::Traite();
        traces.AfficheMessageSuite(QStringLiteral("."), QString());
        traces.Attente(round < 20 ? 50.0f : 500.0f);
    }
}

QString TcpTransport::openLink(const DescPort& e)
{
    // Includes state 9: a socket left in error is reset too before it is used again.
    if (Etat() != 0) {
        message(QStringLiteral("port ") + e.Libelle + QStringLiteral(" demande close"));
        socket_->abort();
        Evenements::Traite();
    }
    enErreur_ = false;
    message(QStringLiteral("demande connection sur ") + e.AdresseIP + QStringLiteral(" port ") + e.PortIP +
            QLatin1Char(' ') + e.Libelle);
    bool ok = false;
    const int tcpPort = e.PortIP.trimmed().toInt(&ok);
    // A number outside the port range would wrap round onto another port: it finds nothing.
    const bool valide = ok && tcpPort > 0 && tcpPort <= 65535;
    // Text that is no number, or a number out of range, goes on as port 0 and ends in the ordinary
    // failure result. Cast directly, 70000 would have become 4464.
    socket_->connectToHost(e.AdresseIP, valide ? static_cast<quint16>(tcpPort) : 0);
    Evenements::Traite();
    AttendConnexion(traces_, *socket_, e.Libelle);
    return isReady() ? QStringLiteral("Ok") : QStringLiteral("Err: Com reseau Introuvable");
}

void TcpTransport::closeLink(const DescPort& e)
{
    message(Traces::Horodatage(false) + QStringLiteral(" ferme TCPIP(") + QString::number(port_) +
            QStringLiteral(") ") + e.Libelle);
    // abort drops the link at once, with any bytes still unsent; clearing the flag afterwards
    // makes the state read 0 rather than 9.
    socket_->abort();
    enErreur_ = false;
}

void TcpTransport::pushWrites()
{
    // Sends what the socket accepts now without blocking; the remainder stays in its buffer.
    socket_->flush();
}

bool TcpTransport::waitOnDevice(int ms)
{
    attenteOctets_ = true;
    // False means a time-out as well as an error or a lost link; isReady tells them apart.
    const bool arrived = socket_->waitForReadyRead(ms);
    attenteOctets_ = false;
    return arrived;
}
