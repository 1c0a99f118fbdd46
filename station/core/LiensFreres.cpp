/*
 * Sends numbered requests over a TCP link and waits for their replies, and listens on a UDP port
 * for messages from one accepted address. EnvoiMessageBrecom connects if needed, writes the frame
 * and loops while socket events fill ReponseBrecom; jugeReponse then turns that text into a
 * payload or an error. Events are handled during the wait, so requeteEnCours_ marks the link as
 * busy and tells Brecom_DataArrival whether to append or replace. OuvreEcouteBrelith must bind the
 * socket before datagrams can reach Brelith_Message, which sets the flags and runs the window's
 * callbacks. Both links take their address from AdresseIPBrecom.
 */
#include "station/core/LiensFreres.h"

#include "station/core/ActionsEnSortie.h"
#include "station/core/Evenements.h"
#include "station/core/Station.h"
#include "station/core/TcpTransport.h"
#include "station/core/TextHelpers.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QUdpSocket>

#include <limits>

namespace {

// Round of the reply wait, short beside DelaiFinReponse so that the quiet gap is seen.
constexpr float kPasAttente = 20.0f;
// Longest part of an ignored datagram written to the message zone.
constexpr int kLongueurTraceIgnore = 80;

QString horodatage()
{
    return Traces::Horodatage(false);
}

// The address a parameter names: a literal address, else the first IPv4 address of the
// host name; null when it names nothing.
QHostAddress adresseDe(const QString& text)
{
    // A literal address is tried first because it needs no lookup; QHostInfo::fromName blocks the
    // caller until the name is resolved.
    const QHostAddress literal(text.trimmed());
    if (!literal.isNull())
        return literal;
    const QList<QHostAddress> found = QHostInfo::fromName(text.trimmed()).addresses();
    for (const QHostAddress& a : found)
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            return a;
    // A host without an IPv4 address still gives its first address of another kind; null is left
    // for a name that resolves to nothing.
    return found.isEmpty() ? QHostAddress() : found.first();
}

} // namespace

LiensFreres::LiensFreres(Station& station) : station_(station) {}

LiensFreres::~LiensFreres()
{
    // Both sockets are children of this object, so QObject's destructor deletes them. Aborting
    // here closes them while the members used by their handlers still exist.
    if (brecom_)
        brecom_->abort();
    if (brelith_)
        brelith_->abort();
}

void LiensFreres::message(const QString& text)
{
    station_.Messages().AfficheMessage(text, QString());
}

int LiensFreres::EtatBrecom() const
{
    return TcpTransport::EtatDeSocket(brecom_, brecomEnErreur_);
}

int LiensFreres::EtatEcouteBrelith() const
{
    return TcpTransport::EtatDeSocket(brelith_, brelithEnErreur_);
}

quint16 LiensFreres::PortEcouteBrelith() const
{
    return brelith_ && brelith_->state() == QAbstractSocket::BoundState ? brelith_->localPort() : 0;
}

QString LiensFreres::TrameBrecom(qint32 numero, const QString& text)
{
    // Padding on the left and keeping the last six characters gives a fixed width: 42 becomes
    // "@T000042" and 1234567 becomes "@T234567". jugeReponse relies on this width to find the
    // number and the payload.
    return QStringLiteral("@T") + (QStringLiteral("000000") + QString::number(numero)).right(6) + text;
}

int LiensFreres::PortEcoute(const QString& portBase, int numChargeur)
{
    if (portBase.isEmpty())
        return -1;
    // The range is checked on a double, before the conversion to an integer, so that a very large
    // text is refused by its real value.
    const double base = Parametres::ValeurNumerique(portBase);
    if (base < 0 || base > PortUDPMax)
        return -1;
    const int port = Parametres::ValeurEntiere(portBase) + numChargeur;
    // The station number can push an accepted base past the last port: 65530 + 5 gives 65535, but
    // 65530 + 6 gives -1. A negative sum is refused as well.
    return port >= 0 && port <= std::numeric_limits<quint16>::max() ? port : -1;
}

// ------------------------------------------------------------------ VBbrecom

QString LiensFreres::EnvoiMessageBrecom(const QString& text, int timeout)
{
    if (!requeteEnCours_.isEmpty()) {
        // Sent now, it would read the waiting request's reply or leave its own behind.
        message(horodatage() + QStringLiteral(" requête VBbrecom ") + text +
                QStringLiteral(" refusée: la requête ") + requeteEnCours_ + QStringLiteral(" attend sa réponse"));
        return QStringLiteral("Err:V06-requête VBbrecom déjà en cours");
    }
    requeteEnCours_ = text.isEmpty() ? QStringLiteral("(vide)") : text;
    // The mark has to be removed on every return below, the error ones included; if it stayed,
    // each later request would be refused with V06.
    const ActionEnSortie finRequete([this] { requeteEnCours_.clear(); });

    ReponseBrecom.clear();
    // The counter restarts at 0 after the largest qint32, since adding 1 there would overflow a
    // signed integer.
    CompteurTrameBrecom = CompteurTrameBrecom < std::numeric_limits<qint32>::max() ? CompteurTrameBrecom + 1 : 0;
    const qint32 numero = CompteurTrameBrecom;
    const QByteArray trame = TrameBrecom(numero, text).toLatin1();

    const Parametres& p = station_.Params();
    if (p.PortTCPBrecom.isEmpty() || p.AdresseIPBrecom.isEmpty()) {
        message(QStringLiteral("IMPOSSIBLE D'ENVOYER le message EN TCPIP vers VBbrecom car il manque l'adresse ou le port"));
        return QStringLiteral("Err:V01-pas adr ou port TCP/IP pour VBbrecom");
    }
    // State 7 is the connected state. An open link is reused, so the connection cost is paid by
    // the first request and after a loss.
    if (EtatBrecom() != 7 && ConnexionBrecom() != kOk)
        return QStringLiteral("Err:V02-Connexion Impossible (") + DevicePorts::LibelleEtatSocket(EtatBrecom()) +
               QLatin1Char(')');
    if (EtatBrecom() != 7)
        return QStringLiteral("Err:V02-") + DevicePorts::LibelleEtatSocket(EtatBrecom());

    // Bytes that came before the request cannot be its reply.
    brecom_->readAll();
    // Cleared a second time because connecting handles events, and Brecom_DataArrival may have
    // stored earlier data meanwhile.
    ReponseBrecom.clear();
    const double debut = station_.Messages().Chrono();
    brecom_->write(trame);
    brecom_->flush();
    Evenements::Traite();
    // Two limits apply. With a timeout of 2000, silence ends in V05 at 2000 ms, while a reply that
    // has begun may go on until 3000 ms. A reply that pauses or ends with a NUL leaves the loop
    // sooner.
    while (!reponseComplete()) {
        const double ecoule = station_.Messages().Chrono() - debut;
        if (ReponseBrecom.isEmpty()) {
            if (ecoule >= timeout)
                return QStringLiteral("Err:V05-Time Out sur réponse VBbrecom");
        } else if (ecoule >= timeout + DelaiMaxFinReponse) {
            break; // a reply that never pauses is judged as it stands
        }
        // Events must run during this pause, as it is Brecom_DataArrival that fills ReponseBrecom
        // and makes the loop condition change.
        station_.Messages().Attente(kPasAttente);
    }
    return jugeReponse(numero);
}

bool LiensFreres::reponseComplete() const
{
    // Without this test the quiet gap would be measured from the data of an earlier request, and
    // the wait would end before the first byte.
    if (ReponseBrecom.isEmpty())
        return false;
    // Each new piece restarts the gap: with pieces at 0 and 60 ms and no NUL, the reply is
    // complete at 160 ms.
    return ReponseBrecom.endsWith(QChar(0)) ||
           station_.Messages().Chrono() - derniereReception_ >= DelaiFinReponse;
}

QString LiensFreres::jugeReponse(qint32 numero) const
{
    QString reponse = ReponseBrecom;
    if (!reponse.startsWith(QLatin1String("@R")))
        return QStringLiteral("Err:V03-erreur d'entete trame VBbrecom");
    // For request 42 the reply "@R000042OK" gives "000042" here, then the payload "OK" from
    // position 8. A late reply to request 41 fails with V04, and so does a reply too short to hold
    // six digits.
    if (reponse.mid(2, 6) != TrameBrecom(numero, QString()).mid(2))
        return QStringLiteral("Err:V04-erreur numéro trame Vbbrecom");
    // The NUL is a terminator, not payload; a single one is removed.
    if (reponse.endsWith(QChar(0)))
        reponse.chop(1);
    return reponse.mid(8);
}

QString LiensFreres::ConnexionBrecom()
{
    if (EtatBrecom() == 7)
        return kOk;
    // The socket is created once and kept for later connections, so its signals are connected a
    // single time.
    if (!brecom_) {
        brecom_ = new QTcpSocket(this);
        brecom_->setObjectName(QStringLiteral("Winsock_brecom"));
        connect(brecom_, &QTcpSocket::readyRead, this, [this] { Brecom_DataArrival(); });
        connect(brecom_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
            brecomEnErreur_ = true;
            Brecom_Error(TcpTransport::NumeroErreurSocket(e), brecom_->errorString());
        });
    }
    Traces& traces = station_.Messages();
    // A socket left in another state, such as connecting or in error, must be dropped first,
    // because connectToHost expects an unconnected socket.
    if (EtatBrecom() != 0) {
        message(horodatage() + QStringLiteral(" port VBbrecom : ") + QStringLiteral("demande close"));
        brecom_->abort();
        Evenements::Traite();
    }
    const Parametres& p = station_.Params();
    traces.AfficheMessageSuite(horodatage() + QStringLiteral(" connexion sur VBbrecom ") + p.AdresseIPBrecom +
                                   QLatin1Char(':') + p.PortTCPBrecom + QLatin1Char(' '),
                               QString());
    // Reset before the attempt, otherwise the error of the previous connection would still count
    // in EtatBrecom.
    brecomEnErreur_ = false;
    const qint32 port = Parametres::ValeurEntiere(p.PortTCPBrecom);
    const bool portValide = port > 0 && port <= std::numeric_limits<quint16>::max();
    // A port outside 1 to 65535 is passed as 0 instead of being cut to 16 bits, which would turn
    // 65616 into port 80.
    brecom_->connectToHost(p.AdresseIPBrecom.trimmed(), portValide ? static_cast<quint16>(port) : 0);
    Evenements::Traite();
    TcpTransport::AttendConnexion(traces, *brecom_, QStringLiteral("VBbrecom"));
    message(QString());
    // The result comes from the socket's state after the wait, so a refusal and a wait that ran
    // out both give V02.
    return EtatBrecom() == 7 ? kOk : QStringLiteral("Err:V02-Connexion IMPOSSIBLE vers VBbrecom");
}

void LiensFreres::FermeConnexionBrecom()
{
    if (brecom_)
        brecom_->abort();
    brecomEnErreur_ = false;
}

void LiensFreres::Brecom_DataArrival()
{
    if (!brecom_)
        return;
    // Latin-1 maps one byte to one character, so a reply can be cut between packets at any byte
    // and still be joined correctly.
    const QString data = QString::fromLatin1(brecom_->readAll());
    if (data.isEmpty())
        return;
    // A waiting request gathers its reply piece by piece; otherwise the last data is kept.
    if (requeteEnCours_.isEmpty())
        ReponseBrecom = data;
    else
        ReponseBrecom += data;
    // This time starts the quiet gap that reponseComplete measures.
    derniereReception_ = station_.Messages().Chrono();
}

void LiensFreres::Brecom_Error(int numero, const QString& description)
{
    message(horodatage() + QStringLiteral(" Err sur port TCP/IP VBbrecom: ") + QString::number(numero) +
            QLatin1Char(' ') + description);
}

QString LiensFreres::RafraichitListeCdes()
{
    return EnvoiMessageBrecom(QStringLiteral("CD_REFRESH_LISTE_CDES"), 2000);
}

// An empty result means that no command is configured or that the reply had an empty payload;
// failures come back as "Err:" texts.
QString LiensFreres::DemandeDecalageTapis()
{
    const QString cde = station_.Params().CdeDecalageTapis;
    if (cde.isEmpty()) {
        message(horodatage() + QStringLiteral(" pas de décalage du tapis Tampon"));
        return {};
    }
    station_.Messages().AfficheMessageSuite(horodatage() + QStringLiteral(" décalage du tapis Tampon... "), QString());
    const QString result = EnvoiMessageBrecom(QStringLiteral("CD_VAR@") + cde, 2000);
    message(result);
    return result;
}

QString LiensFreres::AllumeLedsARBrelith(const QString& chute)
{
    if (!station_.Options().Value(QStringLiteral("Chk_AllumeLedsARbrelithSiPasUlmix")))
        return {};
    // The chute is sent twice, on both sides of the "@": chute 12 gives "DL12@12". With the option
    // off nothing is sent and the result is empty.
    return EnvoiMessageBrecom(QStringLiteral("DL") + chute + QLatin1Char('@') + chute, 2000);
}

// ------------------------------------------------------------------ VBbrelith

void LiensFreres::OuvreEcouteBrelith()
{
    Parametres& p = station_.Params();
    // Each turn tries the current address. The loop repeats after the operator has answered about
    // an unavailable address, and ends on success, on missing or out-of-range settings, or on
    // another error.
    for (;;) {
        if (p.PortUDPBrelith.isEmpty() || p.AdresseIPBrecom.isEmpty())
            return;
        const int port = PortEcoute(p.PortUDPBrelith, station_.NumChargeur);
        if (port < 0)
            return;
        if (!brelith_) {
            brelith_ = new QUdpSocket(this);
            brelith_->setObjectName(QStringLiteral("WinsockVBbrelith"));
            connect(brelith_, &QUdpSocket::readyRead, this, [this] { Brelith_DataArrival(); });
            connect(brelith_, &QUdpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
                brelithEnErreur_ = true;
                if (!brelithOuverture_)
                    Brelith_Error(TcpTransport::NumeroErreurSocket(e), brelith_->errorString());
            });
        }
        // A bound UDP socket cannot be bound again, so a reopening starts from a closed one. The
        // sender list is emptied too, and nobody is accepted until the bind succeeds.
        brelith_->abort();
        brelithEnErreur_ = false;
        expediteurs_.clear();

        const QHostAddress locale = adresseDe(p.AdresseIPBrecom);
        brelithOuverture_ = true;
        // One listener per port: a second program on it is an error, not a silent share.
        const bool ok = !locale.isNull() &&
                        brelith_->bind(locale, static_cast<quint16>(port), QAbstractSocket::DontShareAddress);
        brelithOuverture_ = false;
        if (ok) {
            // The address listened on is also the single accepted sender, so datagrams have to
            // come from that same address.
            expediteurs_ = {locale};
            message(horodatage() + QStringLiteral(" Ouvre port UDP pour écouter VBBreliTh (") +
                    QHostInfo::localHostName() + QStringLiteral("   ") + brelith_->localAddress().toString() +
                    QLatin1Char(':') + QString::number(port) + QLatin1Char(')'));
            return;
        }
        // With a null address bind was never called and the socket holds no error of its own, so
        // the matching error is supplied here.
        const QAbstractSocket::SocketError erreur =
            locale.isNull() ? QAbstractSocket::SocketAddressNotAvailableError : brelith_->error();
        if (erreur == QAbstractSocket::SocketAddressNotAvailableError) {
            const QString texte =
                QStringLiteral("Adresse IP non disponible à partir de ce PC: ") + p.AdresseIPBrecom +
                QStringLiteral("\r\r") + QStringLiteral("  'OUI' - utiliser temporairement l'adresse locale 127.0.0.1") +
                QStringLiteral("\r") + QStringLiteral("  'NON' - ne pas utiliser temporairement de connexion réseau");
            const MsgAnswer r = station_.Operator().MsgBox(texte, MsgButtons::YesNo, MsgIcon::Critical);
            // This changes the shared parameter, so the TCP link follows the answer too. After
            // "No" the address is empty: the next turn returns without a listener, and
            // EnvoiMessageBrecom answers V01.
            p.AdresseIPBrecom = r == MsgAnswer::Yes ? QStringLiteral("127.0.0.1") : QString();
            continue;
        }
        // Other failures, such as a port already in use, cannot be cured by another address, so
        // the program is ended.
        station_.Operator().MsgBox(QStringLiteral("Erreur n° ") +
                                       QString::number(TcpTransport::NumeroErreurSocket(erreur)) +
                                       QStringLiteral(" à l'ouverture du port UDP écouter VBbrelith") +
                                       QStringLiteral("\r") + brelith_->errorString(),
                                   MsgButtons::OkOnly, MsgIcon::Critical);
        station_.FinProgramme(1);
        return;
    }
}

void LiensFreres::FermeEcouteBrelith()
{
    if (EtatEcouteBrelith() == 0)
        return;
    brelith_->abort();
    brelithEnErreur_ = false;
    message(horodatage() + QStringLiteral(" fermeture du port UDP d'écoute VBbrelith"));
}

void LiensFreres::Brelith_DataArrival()
{
    // All waiting datagrams are read in one go, because QUdpSocket does not signal readyRead again
    // for new ones while one is still unread.
    while (brelith_ && brelith_->hasPendingDatagrams()) {
        const QNetworkDatagram d = brelith_->receiveDatagram();
        Brelith_Message(QString::fromLatin1(d.data()), d.senderAddress());
    }
}

bool LiensFreres::expediteurAutorise(const QHostAddress& sender) const
{
    for (const QHostAddress& a : expediteurs_)
        if (a.isEqual(sender, QHostAddress::ConvertV4MappedToIPv4))
            return true;
    return false;
}

void LiensFreres::Brelith_Message(const QString& datagram, const QHostAddress& sender)
{
    if (!expediteurAutorise(sender)) {
        // Only the sibling may stop the station or change what it shows.
        message(horodatage() + QStringLiteral(" UDP ignoré de ") + sender.toString() + QStringLiteral(" : ") +
                DevicePorts::trsfChaineRecuEnLisible(datagram.left(kLongueurTraceIgnore)));
        return;
    }
    const QString texte = datagram.trimmed();
    if (texte.startsWith(QLatin1String("@Q-ArretUlmixObligatoire@"))) {
        message(horodatage() + QStringLiteral(" ARRET DEMANDE par VBbrelith en UDP"));
        // Set before the callbacks run, so that they can already see that the stop was ordered
        // from outside.
        ArretExterne = true;
        // With the automatic cycle ticked its stop action alone is run, even if none is set; the
        // quit action is for the other case.
        if (station_.Options().Value(QStringLiteral("ChkCycleAuto"))) {
            if (ActionArretCycleAuto)
                ActionArretCycleAuto();
        } else if (ActionQuitter) {
            ActionQuitter();
        }
    } else if (texte.startsWith(QLatin1String("@CnxInternet@Ok@"))) {
        // The callback runs before ConnexionInternetOk changes, so it must go by its argument and
        // not by that field.
        if (AfficheImageInternet)
            AfficheImageInternet(true);
        ConnexionInternetOk = true;
    } else if (texte.startsWith(QLatin1String("@CnxInternet@No@"))) {
        if (AfficheImageInternet)
            AfficheImageInternet(false);
        ConnexionInternetOk = false;
    } else {
        message(horodatage() + QStringLiteral(" UDP=") + texte);
    }
}

void LiensFreres::Brelith_Error(int numero, const QString& description)
{
    message(horodatage() + QStringLiteral(" erreur UDP n°") + QString::number(numero) + QStringLiteral(" - ") +
            description);
}
