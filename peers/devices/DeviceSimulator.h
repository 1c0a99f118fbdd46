#pragma once

#include "peers/common/PeerThread.h"
#include "platform/clock/Clock.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>


namespace peers {

// How the simulated device answers one command.
struct Reponse {
    enum Mode {
        Normale,       // answers at once
        Muette,        // never answers
        Tardive,       // answers after delaiMs
        SurReessai,    // stays silent the first time, answers when the command comes again
        CheckSumFaux,  // a type "2" answer whose checksum is wrong
        Coupee,        // the answer line in three pieces, delaiMs apart
        Brute,         // sends `texte` as it is, no framing (broken or odd lines)
        Vide,          // a frame with nothing between the address character and the end
    };
    QString texte;
    Mode mode = Normale;
    int delaiMs = 0;
    // Bytes that go out in the same write as the answer, just ahead of it (alone at once when
    // there is no answer): a copy of an earlier answer that comes back late.
    QByteArray avant{};
};

// A device on the station's port table: it reads command frames (ESC text [checksum] CR),
// answers each from a script, and can send unsolicited text (scanner lines, distance frames).
// It runs in a thread of its own, so that it answers while the station blocks in a read.
// Reachable as a loopback TCP server or through the master side of a pseudo-terminal.
class DeviceSimulator : public QObject {
    Q_OBJECT
public:
    // typeTrame "1" (answers ESC addr payload CR) or "2" (answers / addr payload checksum CR).
    explicit DeviceSimulator(const QString& typeTrame = QStringLiteral("1"), QChar adresse = QLatin1Char('1'));
    ~DeviceSimulator() override;

    // Listens on 127.0.0.1 (port 0: any free port). Returns the port, 0 on failure.
    quint16 ecouteTcp(quint16 port = 0);
    // Serves the master side of a pseudo-terminal; returns the slave's device path, or empty.
    QString ouvrePty();

    // Answer for one command (exact text, checksum removed); an empty command matches any
    // command without a rule of its own on a device without an answering function.
    void regle(const QString& commande, const Reponse& reponse);
    // Computes the answer of a command that no rule names (a device with state of its own);
    // no answer when it gives none. It runs in the device's thread, with no lock held.
    using Repondeur = std::function<std::optional<Reponse>(const QString& commande)>;
    void repondeur(Repondeur r);
    // Sends raw bytes to the connected station (unsolicited text).
    void envoie(const QByteArray& data);
    // Drops the TCP connection (the station must reopen it at its next send).
    void coupeConnexion();
    // Late and split answers count their delays on this clock (normally the station's
    // virtual clock), not in real time: a late answer then comes at a known point of the
    // station's own waits. The clock must outlive this device. It also follows the clock
    // (suitHorloge).
    void fixeHorloge(platform::Clock& horloge);
    // On a virtual clock, time moves on only once this device has answered what it holds (a
    // command not yet read or being answered, a late answer come due): on a loaded machine its
    // thread may be slow to run, and the station's waits must not pass time meanwhile that a
    // quick device would not have let pass. The clock must outlive this device; a real clock
    // changes nothing.
    void suitHorloge(platform::Clock& horloge);

    // Commands received so far, in order (checksum removed).
    QStringList commandesRecues() const;
    int nbConnexions() const;
    // When each connection ended (the station closed it, dropped it or this device cut it),
    // oldest first: the order in which the station closes its ports.
    std::vector<std::chrono::steady_clock::time_point> deconnexions() const;

    // Frame of an answer as this device sends it.
    QByteArray trameReponse(const QString& payload, bool checksumFaux = false) const;

private:
    class Worker;
    Worker* worker_ = nullptr;
    std::unique_ptr<PeerThread> thread_;
    platform::VirtualClock* horlogeVirtuelle_ = nullptr;
    platform::VirtualClock::Membership pair_;
};

} // namespace peers
