#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>

class QTcpSocket;
class QUdpSocket;
class Station;

// The links to the sibling programs: requests to the communication program VBbrecom over
// one TCP connection, and the messages of the dispensing-machine manager VBbrelith on a
// UDP port. Texts travel as Latin-1 bytes both ways.
//
// A request frame is "@T" + six digits + request text; the reply "@R" + the same six digits
// + payload, sometimes ended by a NUL. The reply has no length, so it is taken as complete
// when it ends with a NUL, or when nothing more has come for DelaiFinReponse ms: a reply
// that the network cuts into several packets is judged whole, not on its first piece.
class LiensFreres : public QObject {
    Q_OBJECT
public:
    // Quiet time after the last byte that ends a reply without a NUL, in ms.
    static constexpr int DelaiFinReponse = 100;
    // A reply still streaming at the end of the wait gets at most this much longer, in ms.
    static constexpr int DelaiMaxFinReponse = 1000;
    // Highest base UDP port accepted.
    static constexpr int PortUDPMax = 65530;

    explicit LiensFreres(Station& station);
    ~LiensFreres() override;

    // Data received for the request under way (emptied when a request starts).
    QString ReponseBrecom;
    // Running request number; the frame carries its last six digits.
    qint32 CompteurTrameBrecom = 0;
    // VBbrelith has ordered the station program to stop.
    bool ArretExterne = false;
    // VBbrelith reports the internet link up.
    bool ConnexionInternetOk = false;

    // Set by the window: the stop button of the automatic cycle, the quit button, and the
    // internet picture (shown with true, hidden with false).
    std::function<void()> ActionArretCycleAuto;
    std::function<void()> ActionQuitter;
    std::function<void(bool visible)> AfficheImageInternet;

    // Sends a request and returns the reply payload, or an "Err:V0x-" text. Only one request
    // at a time: one started from an event handled during another's wait is refused (V06)
    // without being sent, so that it can neither take nor spoil the first one's reply.
    QString EnvoiMessageBrecom(const QString& text, int timeout);
    // Connects to VBbrecom when not connected: "Ok" or a V02 error.
    QString ConnexionBrecom();
    // Closes the TCP link (shutdown).
    void FermeConnexionBrecom();
    // Opens the UDP listener on the base port + station number at AdresseIPBrecom.
    void OuvreEcouteBrelith();
    void FermeEcouteBrelith();

    QString RafraichitListeCdes();
    QString DemandeDecalageTapis();
    QString AllumeLedsARBrelith(const QString& chute);

    // Socket states as the numbers 0..9 of the port layer.
    int EtatBrecom() const;
    int EtatEcouteBrelith() const;
    // The UDP port the listener is bound to; 0 when closed.
    quint16 PortEcouteBrelith() const;

    // The request frame of a request number.
    static QString TrameBrecom(qint32 numero, const QString& text);
    // Listening port of a station for a base port text; -1 when the base is out of range.
    static int PortEcoute(const QString& portBase, int numChargeur);

    // Socket events (public so that tests can raise them as the sockets would).
    void Brecom_DataArrival();
    void Brecom_Error(int numero, const QString& description);
    void Brelith_DataArrival();
    void Brelith_Message(const QString& datagram, const QHostAddress& sender);
    void Brelith_Error(int numero, const QString& description);

private:
    void message(const QString& text);
    [[nodiscard]] bool reponseComplete() const;
    QString jugeReponse(qint32 numero) const;
    [[nodiscard]] bool expediteurAutorise(const QHostAddress& sender) const;

    Station& station_;
    QTcpSocket* brecom_ = nullptr;
    QUdpSocket* brelith_ = nullptr;
    bool brecomEnErreur_ = false;
    bool brelithEnErreur_ = false;
    // Set while the listener binds: a failed bind is reported by its own message box.
    bool brelithOuverture_ = false;
    // The request whose reply is awaited; empty when none.
    QString requeteEnCours_;
    // Clock value of the last reply byte.
    double derniereReception_ = 0;
    // Where datagrams are accepted from: the configured sibling address, resolved at opening.
    QList<QHostAddress> expediteurs_;
};
