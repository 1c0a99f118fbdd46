#include "station/core/DevicePorts.h"

#include "platform/settings/SettingsStore.h"
#include "station/core/Station.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTcpSocket>

#include <cmath>

namespace {

const QChar kEsc(27);
const QChar kCr(13);

QString latin1(const QByteArray& b)
{
    return QString::fromLatin1(b);
}

QByteArray bytes(const QString& s)
{
    return s.toLatin1();
}

struct SerialSettings {
    bool ok = false;
    qint32 baud = 9600;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};

// "9600,n,8,1": baud rate, parity, data bits, stop bits; missing fields keep the defaults.
SerialSettings parseSerialSettings(const QString& text)
{
    SerialSettings s;
    const QStringList parts = text.split(QLatin1Char(','));
    bool ok = true;
    if (!parts.value(0).trimmed().isEmpty()) {
        s.baud = parts.value(0).trimmed().toInt(&ok);
        if (!ok || s.baud <= 0)
            return s;
    }
    if (parts.size() > 1) {
        const QString p = parts[1].trimmed().toLower();
        if (p == QLatin1String("n")) s.parity = QSerialPort::NoParity;
        else if (p == QLatin1String("e")) s.parity = QSerialPort::EvenParity;
        else if (p == QLatin1String("o")) s.parity = QSerialPort::OddParity;
        else if (p == QLatin1String("m")) s.parity = QSerialPort::MarkParity;
        else if (p == QLatin1String("s")) s.parity = QSerialPort::SpaceParity;
        else return s;
    }
    if (parts.size() > 2) {
        const int d = parts[2].trimmed().toInt(&ok);
        if (!ok || d < 5 || d > 8)
            return s;
        s.dataBits = static_cast<QSerialPort::DataBits>(d);
    }
    if (parts.size() > 3) {
        const QString st = parts[3].trimmed();
        if (st == QLatin1String("1")) s.stopBits = QSerialPort::OneStop;
        else if (st == QLatin1String("1.5")) s.stopBits = QSerialPort::OneAndHalfStop;
        else if (st == QLatin1String("2")) s.stopBits = QSerialPort::TwoStop;
        else return s;
    }
    if (parts.size() > 4)
        return s;
    s.ok = true;
    return s;
}

bool formsNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*(\\d+\\.?\\d*|\\.\\d+)\\s*$"));
    return number.match(text).hasMatch();
}

} // namespace

DevicePorts::DevicePorts(Station& station) : station_(station)
{
    for (auto& e : TabPorts)
        e.ModeReception = QStringLiteral("M");
}

DevicePorts::~DevicePorts()
{
    for (int i = 0; i < NbPortsUtiles; ++i) {
        if (serial_[i] && serial_[i]->isOpen())
            serial_[i]->close();
        if (socket_[i])
            socket_[i]->abort();
    }
}

QString DevicePorts::horodatage() const
{
    return Traces::Horodatage(false);
}

void DevicePorts::message(const QString& text)
{
    station_.Messages().AfficheMessage(text, QString());
}

QTcpSocket* DevicePorts::socket(int port)
{
    if (!socket_[port]) {
        auto* s = new QTcpSocket(this);
        s->setObjectName(QStringLiteral("Winsock%1").arg(port));
        connect(s, &QTcpSocket::readyRead, this, [this, port] { DataArrival(port); });
        connect(s, &QTcpSocket::errorOccurred, this, [this, port, s](QAbstractSocket::SocketError e) {
            socketError_[port] = true;
            SocketError(port, NumeroErreurSocket(e), s->errorString());
        });
        socket_[port] = s;
    }
    return socket_[port];
}

QSerialPort* DevicePorts::serial(int port)
{
    if (!serial_[port]) {
        auto* s = new QSerialPort(this);
        s->setObjectName(QStringLiteral("MSComm%1").arg(port));
        connect(s, &QSerialPort::readyRead, this, [this, port] { OnComm(port); });
        serial_[port] = s;
    }
    return serial_[port];
}

int DevicePorts::EtatSocket(int port) const
{
    if (!valid(port))
        return 0;
    return EtatDeSocket(socket_[port], socketError_[port]);
}

int DevicePorts::EtatDeSocket(const QAbstractSocket* s, bool enErreur)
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

int DevicePorts::NumeroErreurSocket(QAbstractSocket::SocketError e)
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
    default: return 10000 + static_cast<int>(e);
    }
}

void DevicePorts::AttendConnexion(Traces& traces, QAbstractSocket& s, const QString& libelle)
{
    const auto enCours = [&s] {
        return s.state() == QAbstractSocket::HostLookupState || s.state() == QAbstractSocket::ConnectingState;
    };
    const double start = traces.Chrono();
    for (int round = 0; enCours(); ++round) {
        // Never wait forever on a host that neither answers nor refuses.
        if (traces.Chrono() - start > DelaiMaxConnexion) {
            s.abort();
            traces.AfficheMessage(Traces::Horodatage(false) +
                                      QStringLiteral(" connexion abandonnée après %1 s (").arg(DelaiMaxConnexion / 1000) +
                                      libelle + QLatin1Char(')'),
                                  QString());
            break;
        }
        QCoreApplication::processEvents();
        traces.AfficheMessageSuite(QStringLiteral("."), QString());
        traces.Attente(round < 20 ? 50.0f : 500.0f);
    }
}

bool DevicePorts::PortSerieOuvert(int port) const
{
    return valid(port) && serial_[port] && serial_[port]->isOpen();
}

// ------------------------------------------------------------------ settings texts

bool DevicePorts::EstPortTCP(const QString& parametres)
{
    // A colon among the first five characters marks a serial text ("6:9600,n,8,1").
    const qsizetype colon = parametres.indexOf(QLatin1Char(':'));
    return !(colon >= 0 && colon < 5);
}

QString DevicePorts::ExtraitAdresseIP(const QString& parametres)
{
    const qsizetype colon = parametres.indexOf(QLatin1Char(':'));
    return colon < 0 ? parametres : parametres.left(colon);
}

QString DevicePorts::ExtraitPortIP(const QString& parametres)
{
    const qsizetype colon = parametres.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString::number(PortTCPDefaut) : parametres.mid(colon + 1);
}

QString DevicePorts::LibelleEtatSocket(int state)
{
    switch (state) {
    case 0: return QStringLiteral("port fermé");
    case 1: return QStringLiteral("port ouvert");
    case 2: return QStringLiteral("port à l'ecoute");
    case 3: return QStringLiteral("port connection en attente");
    case 4: return QStringLiteral("port hote en cours de resolution");
    case 5: return QStringLiteral("port hote resolu");
    case 6: return QStringLiteral("port en cours de connection");
    case 7: return QStringLiteral("port connecté");
    case 8: return QStringLiteral("port Connexion en cours de fermeture par l'homologue");
    case 9: return QStringLiteral("port Erreur");
    default: return QStringLiteral("state n° %1 Etat inconnu").arg(state);
    }
}

QString DevicePorts::CheminPortSerie(int numero)
{
    return platform::SettingsStore::GetSetting(QStringLiteral("VBulmix"), QStringLiteral("PORTS"),
                                               QStringLiteral("COM%1").arg(numero),
                                               QStringLiteral("/dev/ttyS%1").arg(numero - 1));
}

// ------------------------------------------------------------------ frames

QString DevicePorts::CalculCheckSum(const QString& text)
{
    unsigned sum = 0;
    for (const char c : bytes(text))
        sum += static_cast<unsigned char>(c);
    const unsigned check = (256 - sum % 256) % 256;
    return QStringLiteral("%1").arg(check, 2, 16, QLatin1Char('0')).toUpper();
}

QString DevicePorts::Trame(const QString& text, const QString& typeTrame)
{
    if (typeTrame == QLatin1String("2"))
        return kEsc + text + CalculCheckSum(text) + kCr;
    return kEsc + text + kCr;
}

// ------------------------------------------------------------------ open and close

QString DevicePorts::OuvrePort(int port)
{
    if (!valid(port))
        return QStringLiteral("Err:C01-entrée %1 de la table des ports inconnue").arg(port);
    DescPort& e = TabPorts[port];
    if (estSocket(port)) {
        QTcpSocket* s = socket(port);
        if (EtatSocket(port) != 7) {
            if (EtatSocket(port) != 0) {
                message(QStringLiteral("port ") + e.Libelle + QStringLiteral(" demande close"));
                s->abort();
                QCoreApplication::processEvents();
            }
            socketError_[port] = false;
            message(QStringLiteral("demande connection sur ") + e.AdresseIP + QStringLiteral(" port ") +
                    e.PortIP + QLatin1Char(' ') + e.Libelle);
            bool ok = false;
            const int tcpPort = e.PortIP.trimmed().toInt(&ok);
            s->connectToHost(e.AdresseIP, ok ? static_cast<quint16>(tcpPort) : 0);
            QCoreApplication::processEvents();
            AttendConnexion(station_.Messages(), *s, e.Libelle);
        }
        return EtatSocket(port) == 7 ? QStringLiteral("Ok") : QStringLiteral("Err: Com reseau Introuvable");
    }

    QSerialPort* s = serial(port);
    if (s->isOpen())
        return QStringLiteral("Ok");
    const qsizetype colon = e.Parametres.indexOf(QLatin1Char(':'));
    const QString numberText = colon < 0 ? e.Parametres : e.Parametres.left(colon);
    const QString settingsText = colon < 0 ? QString() : e.Parametres.mid(colon + 1);
    message(horodatage() + QStringLiteral(" ouvre COM(") + QString::number(port) + QStringLiteral(") ") +
            e.Parametres + QLatin1Char(' ') + e.Libelle);
    bool numberOk = false;
    const int numero = numberText.trimmed().toInt(&numberOk);
    if (!numberOk || numero <= 0)
        return QStringLiteral("Err:C01-") + QStringLiteral("Le port COM") + numberText + QLatin1Char(' ') +
               QStringLiteral("est Inconnu");
    const SerialSettings st = parseSerialSettings(settingsText);
    if (!st.ok)
        return QStringLiteral("Err:C01-parametres incorrects (%1) sur COM%2").arg(settingsText).arg(numero);

    s->setPortName(CheminPortSerie(numero));
    s->setBaudRate(st.baud);
    s->setParity(st.parity);
    s->setDataBits(st.dataBits);
    s->setStopBits(st.stopBits);
    s->setFlowControl(QSerialPort::NoFlowControl);
    if (!s->open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError err = s->error();
        const QString why = s->errorString();
        s->clearError();
        if (err == QSerialPort::PermissionError)
            return QStringLiteral("Err:C01-Le port COM%1 est deja utilise").arg(numero);
        if (err == QSerialPort::DeviceNotFoundError)
            return QStringLiteral("Err:C01-Le port COM%1 est Inconnu").arg(numero);
        return QStringLiteral("Err:C01-") + why + QStringLiteral("  (erreur n°%1) sur COM%2")
                                                      .arg(static_cast<int>(err))
                                                      .arg(numero);
    }
    reste_[port].clear();
    return QStringLiteral("Ok");
}

void DevicePorts::FermePort(int port)
{
    if (!valid(port))
        return;
    const DescPort& e = TabPorts[port];
    if (estSocket(port)) {
        message(horodatage() + QStringLiteral(" ferme TCPIP(") + QString::number(port) + QStringLiteral(") ") +
                e.Libelle);
        if (socket_[port])
            socket_[port]->abort();
        socketError_[port] = false;
    } else if (PortSerieOuvert(port)) {
        message(horodatage() + QStringLiteral(" ferme COM(") + QString::number(port) + QStringLiteral(") ") +
                e.Libelle);
        serial_[port]->close();
        reste_[port].clear();
    }
}

void DevicePorts::VideBuffer(int port)
{
    if (!valid(port))
        return;
    BuffersReception[port].clear();
    if (estSocket(port)) {
        if (EtatSocket(port) == 7)
            socket_[port]->readAll();
        return;
    }
    if (!PortSerieOuvert(port))
        return;
    QSerialPort* s = serial_[port];
    s->waitForReadyRead(0); // take what the system already holds
    // A single waiting character stays: it may be the start of the coming reply.
    while (reste_[port].size() + s->bytesAvailable() >= 2) {
        const QByteArray waiting = reste_[port] + s->readAll();
        reste_[port].clear();
        message(horodatage() + QStringLiteral(" Vide le buffer (") + TabPorts[port].Libelle +
                QStringLiteral(") car non vide (=") + latin1(waiting) + QLatin1Char(')'));
        s->waitForReadyRead(0);
    }
}

// ------------------------------------------------------------------ exchange

void DevicePorts::EnvoiTrame(int port, const QString& text, const QString& typeTrame)
{
    if (!valid(port))
        return;
    DescPort& e = TabPorts[port];
    e.DerniereReponse.clear();
    const QByteArray frame = bytes(Trame(text, typeTrame));
    const bool traceComm = station_.Options().Value(QStringLiteral("Chk_TraceCOMM"));
    const QString sendTrace = horodatage() + QStringLiteral(" [") + QString::number(port) +
                              QStringLiteral("] -> ") + text;

    if (estSocket(port)) {
        for (;;) {
            if (EtatSocket(port) == 7) {
                e.HeureEnvoi = station_.Clock().nowMs();
                if (traceComm)
                    message(sendTrace);
                socket_[port]->write(frame);
                socket_[port]->flush();
                QCoreApplication::processEvents();
                return;
            }
            message(horodatage() + QStringLiteral(" -> port WINSOCK non ouvert (") + e.Libelle +
                    QLatin1Char(')'));
            const QString r = OuvrePort(port);
            if (r != QLatin1String("Ok")) {
                message(r);
                return;
            }
            message(QStringLiteral("reessai envoi apres reouverture du port"));
        }
    }
    if (!PortSerieOuvert(port))
        return;
    e.HeureEnvoi = station_.Clock().nowMs();
    if (traceComm)
        message(sendTrace);
    serial_[port]->write(frame);
    serial_[port]->waitForBytesWritten(1000);
}

QString DevicePorts::LireLigne(int port, int timeout)
{
    // The operator's cancel request is left alone: a reply does not undo a cancel.
    if (!valid(port))
        return {};
    const DescPort& e = TabPorts[port];
    const qint64 start = station_.Clock().nowMs();
    QByteArray line;
    bool complete = false;

    if (estSocket(port)) {
        if (EtatSocket(port) != 7) {
            message(horodatage() + QStringLiteral(" <- port WINSOCK non ouvert (") + e.Libelle +
                    QLatin1Char(')'));
            return {};
        }
        QTcpSocket* s = socket_[port];
        for (;;) {
            // One character at a time: the bytes after the CR stay for the next exchange.
            if (s->bytesAvailable() > 0) {
                char c = 0;
                if (s->read(&c, 1) == 1) {
                    if (c == '\r') {
                        complete = true;
                        break;
                    }
                    line += c;
                    continue;
                }
            }
            if (station_.Clock().nowMs() - start > timeout)
                break;
            QCoreApplication::processEvents();
            if (s->bytesAvailable() == 0 && s->state() == QAbstractSocket::ConnectedState)
                s->waitForReadyRead(1);
            if (s->state() != QAbstractSocket::ConnectedState && s->bytesAvailable() == 0)
                station_.Clock().sleepMs(1);
        }
    } else {
        QSerialPort* s = PortSerieOuvert(port) ? serial_[port] : nullptr;
        QByteArray collected = reste_[port];
        reste_[port].clear();
        for (;;) {
            const qsizetype cr = collected.indexOf('\r');
            if (cr >= 0) {
                // Two replies in one read are two lines: keep what follows the CR.
                line = collected.left(cr);
                reste_[port] = collected.mid(cr + 1);
                complete = true;
                break;
            }
            if (station_.Clock().nowMs() - start > timeout)
                break;
            if (s && (s->bytesAvailable() > 0 || s->waitForReadyRead(5)))
                collected += s->readAll();
            else if (!s)
                station_.Clock().sleepMs(5);
        }
        if (!complete)
            line = collected;
    }

    if (station_.Options().Value(QStringLiteral("Chk_TraceCOMM"))) {
        const qint64 now = station_.Clock().nowMs();
        qint64 sinceSend = now - e.HeureEnvoi;
        if (sinceSend > 5000)
            sinceSend = 0;
        message(horodatage() + QStringLiteral(" [") + QString::number(port) + QStringLiteral("] ") +
                QString::number(sinceSend) + QStringLiteral("ms ") + QString::number(now - start) +
                QStringLiteral("ms <- ") + latin1(complete ? line : QByteArray()));
    }
    return complete ? latin1(line) : QString();
}

QString DevicePorts::LireReponse(int port, const QString& typeTrame, int timeout)
{
    const QString line = LireLigne(port, timeout);
    if (line.size() < 2)
        return QStringLiteral("Err: Time Out");
    if (typeTrame == QLatin1String("1")) {
        if (line.at(0) != kEsc)
            return QStringLiteral("Err: ne commence pas par ESC");
        return line.mid(2);
    }
    if (typeTrame == QLatin1String("2")) {
        if (line.at(0) != QLatin1Char('/'))
            return QStringLiteral("Err: ne commence pas par '/'");
        if (line.size() < 4)
            return QStringLiteral("Err: check sum incorrecte");
        const QString body = line.mid(1, line.size() - 3);
        if (CalculCheckSum(body) != line.right(2))
            return QStringLiteral("Err: check sum incorrecte");
        return line.mid(2, line.size() - 4);
    }
    return QStringLiteral("Err: Time Out");
}

QString DevicePorts::EnvoiCommande(int port, const QString& text, const QString& typeTrame, int timeout)
{
    if (!valid(port))
        return QStringLiteral("Err: port non ouvert");
    if (!estSocket(port) && !PortSerieOuvert(port))
        return QStringLiteral("Err: port non ouvert");
    EnvoiTrame(port, text, typeTrame);
    const QString first = LireReponse(port, typeTrame, timeout);
    if (!first.startsWith(QLatin1String("Err:")))
        return first;
    station_.Messages().Attente(400);
    message(horodatage() + QStringLiteral(" envoi cde vers ") + TabPorts[port].Libelle +
            QStringLiteral(" pour le 2ème essais"));
    EnvoiTrame(port, text, typeTrame);
    return LireReponse(port, typeTrame, timeout);
}

// ------------------------------------------------------------------ reception events

QString DevicePorts::trsfChaineRecuEnLisible(const QString& text)
{
    QString out;
    for (const QChar ch : text) {
        const ushort c = ch.unicode();
        switch (c) {
        case 0: out += QStringLiteral("Nul/"); break;
        case 1: out += QStringLiteral("Soh/"); break;
        case 2: out += QStringLiteral("Stx/"); break;
        case 3: out += QStringLiteral("Etx/"); break;
        case 5: out += QStringLiteral("Enq/"); break;
        case 6: out += QStringLiteral("Ack/"); break;
        case 10: out += QStringLiteral("Lf/"); break;
        case 13: out += QStringLiteral("Cr/"); break;
        case 16: out += QStringLiteral("Dle/"); break;
        case 17: out += QStringLiteral("Xon/"); break;
        case 19: out += QStringLiteral("Xoff/"); break;
        case 21: out += QStringLiteral("Nak/"); break;
        case 27: out += QStringLiteral("Esc/"); break;
        default:
            if (c < 32 || c > 126)
                out += QLatin1Char('&') + QString::number(c) + QLatin1Char('&');
            else
                out += ch;
        }
    }
    return out;
}

void DevicePorts::appendReceived(int port, const QByteArray& data)
{
    QString& buffer = BuffersReception[port];
    for (const char c : data) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 32 || u == 13)
            buffer += QChar(u);
    }
    if (buffer.size() > TailleMaxBuffer) {
        message(horodatage() + QStringLiteral(" [") + QString::number(port) +
                QStringLiteral("] buffer de réception plein (") + QString::number(buffer.size()) +
                QStringLiteral(" caractères sans fin de message) : vidé"));
        buffer.clear();
    }
}

void DevicePorts::OnComm(int port)
{
    if (!valid(port) || TabPorts[port].ModeReception != QLatin1String("E") || !PortSerieOuvert(port))
        return;
    QSerialPort* s = serial_[port];
    QString trace;
    while (s->bytesAvailable() > 0) {
        const QByteArray data = s->readAll();
        appendReceived(port, data);
        trace += trsfChaineRecuEnLisible(latin1(data));
    }
    if (station_.Options().Value(QStringLiteral("Chk_Trace_Detaillee")))
        message(QStringLiteral("[") + QString::number(port) + QStringLiteral("] ") +
                QString::number(station_.Messages().Chrono(), 'f', 0) + QStringLiteral(" <- ") + trace);
    AnalyseChaineRecu(port);
}

void DevicePorts::DataArrival(int port)
{
    // Data of an "M" entry stays in the socket for the command exchange.
    if (!valid(port) || TabPorts[port].ModeReception != QLatin1String("E") || !socket_[port])
        return;
    const QByteArray data = socket_[port]->readAll();
    appendReceived(port, data);
    if (station_.Options().Value(QStringLiteral("Chk_Trace_Detaillee")))
        message(QStringLiteral("[") + QString::number(port) + QStringLiteral("] ") +
                QString::number(station_.Messages().Chrono(), 'f', 0) + QStringLiteral(" <- ") +
                trsfChaineRecuEnLisible(latin1(data)) + QStringLiteral("  cumul=") +
                trsfChaineRecuEnLisible(BuffersReception[port]));
    AnalyseChaineRecu(port);
}

void DevicePorts::SocketError(int port, int numero, const QString& description)
{
    if (!valid(port))
        return;
    message(horodatage() + QStringLiteral(" Erreur winsock (") + TabPorts[port].Libelle +
            QStringLiteral(") n°") + QString::number(numero) + QLatin1Char(' ') + description);
    TabPorts[port].DerniereReponse =
        QStringLiteral("Err: WINSOCK n°") + QString::number(numero) + QLatin1Char(' ') + description;
}

void DevicePorts::AnalyseChaineRecu(int canal)
{
    if (canal < 0 || canal >= NbEntrees)
        return;
    for (;;) {
        bool found = false;
        QString& buffer = BuffersReception[canal];
        if (canal == 2) {
            const qsizetype cr = buffer.indexOf(kCr);
            if (cr >= 0) {
                found = true;
                const QString line = buffer.left(cr);
                buffer = buffer.mid(cr + 1);
                message(QStringLiteral("[") + QString::number(canal) + QStringLiteral("] chaine recu = ") + line);
                if (Ajout1ProdEnAttenteTampon)
                    Ajout1ProdEnAttenteTampon(line);
            }
        } else if (canal == 4) {
            const qsizetype mm = buffer.indexOf(QLatin1String("mm"));
            if (mm >= 0) {
                found = true;
                const QString frame = mm >= 7 ? buffer.mid(mm - 7, 9) : QString();
                buffer = buffer.mid(mm + 2);
                const QString digits = frame.mid(1, 6);
                if (frame.size() == 9 && frame.at(0) == QLatin1Char('+') && formsNumber(digits))
                    MesureZ = static_cast<qint32>(std::nearbyint(digits.trimmed().toDouble()));
                else
                    MesureZ = 0;
                message(horodatage() + QStringLiteral(" mesure Z = ") + QString::number(MesureZ) +
                        QStringLiteral(" mm"));
            }
        }
        QCoreApplication::processEvents();
        if (!found)
            break;
    }
}
