#pragma once

#include "peers/common/PeerThread.h"
#include "platform/clock/Clock.h"

#include <memory>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>


namespace peers {

// How the stand-in answers one request.
struct RegleBrecom {
    enum Mode {
        Normale,      // "@R" + the request's digits + texte, at once
        NumeroFaux,   // the digits of the next number instead
        EnteteFausse, // "@X" instead of "@R"
        Muette,       // no answer
        Tardive,      // the normal answer after delaiMs
        Coupee,       // the normal answer in `morceaux` pieces, delaiMs apart
        AvecNul,      // the normal answer followed by a NUL
        Coupure,      // drops the connection without answering
    };
    QString texte;
    Mode mode = Normale;
    int delaiMs = 0;
    int morceaux = 3;
};

// The communication program VBbrecom as the station sees it: a loopback TCP server that
// answers the station's numbered requests from a script. It runs in a thread of its own,
// so that it answers while the station waits. Texts are Latin-1 on the wire.
class BrecomStandIn : public QObject {
    Q_OBJECT
public:
    BrecomStandIn();
    ~BrecomStandIn() override;

    // Listens on 127.0.0.1 (port 0: any free port). Returns the port, 0 on failure.
    quint16 ecoute(quint16 port = 0);

    // The answer to a request: the rule of the exact request text, else of its longest
    // scripted prefix, else the rule of the empty text; without any, an empty payload.
    void regle(const QString& requete, const RegleBrecom& regle);

    // Request texts received so far (the frame without "@T" and the digits), and whole frames.
    QStringList requetesRecues() const;
    QStringList tramesRecues() const;
    int nbConnexions() const;

    // Late and cut answers count their delays on this clock (normally the station's virtual
    // clock), not in real time, and the clock moves on only once this stand-in has dealt with
    // what it holds (a request not yet answered, a piece of an answer come due): on a loaded
    // machine its thread may be slow to run, and the station must not judge a reply complete
    // on a silence that a prompt VBbrecom would not have left. The clock must outlive this
    // stand-in.
    void fixeHorloge(platform::VirtualClock& horloge);

    // Reply frame for six digits and a payload.
    static QByteArray trameReponse(const QString& chiffres, const QString& texte);

private:
    class Worker;
    Worker* worker_ = nullptr;
    std::unique_ptr<PeerThread> thread_;
    platform::VirtualClock::Membership pair_;
};

} // namespace peers
