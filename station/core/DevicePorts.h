#pragma once

#include "station/core/DescPort.h"
#include "station/core/TcpTransport.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class Station;
class Traces;

// The device port table and its exchanges: command frames of type "1" (ESC text CR) and "2"
// (ESC text checksum CR), reply lines, reply checks and one retry, and the reception side of
// the event-driven entries (scanner lines, distance frames). Each entry's link, serial port or
// TCP socket, is a PortTransport; everything above the link is written once for both kinds.
class DevicePorts : public QObject {
    Q_OBJECT
public:
    static constexpr int NbEntrees = 6;       // 0..5; entry 5 is reserved and never used
    static constexpr int NbPortsUtiles = 5;   // entries with port objects
    static constexpr int PortTCPDefaut = 10001;
    // An event-driven buffer that grows past this without a complete message is reset.
    static constexpr int TailleMaxBuffer = 4096;
    // Upper bound of a connection wait, in ms.
    static constexpr int DelaiMaxConnexion = TcpTransport::DelaiMaxConnexion;
    explicit DevicePorts(Station& station);
    ~DevicePorts() override;

    std::array<DescPort, NbEntrees> TabPorts;
    std::array<QString, NbEntrees> BuffersReception;
    // Last vertical distance in mm from the distance sensor; 0 after a malformed frame.
    qint32 MesureZ = 0;
    // The loading zone's intake, called with each scanner line.
    std::function<void(const QString& line)> Ajout1ProdEnAttenteTampon;

    QString OuvrePort(int port);
    void FermePort(int port);
    void VideBuffer(int port);
    void EnvoiTrame(int port, const QString& text, const QString& typeTrame);
    // A reply line without its CR, or empty after the time-out. A stop that the operator asks
    // for while the line is awaited (ArretDemande or ArretUrgenceDemande raised meanwhile, or
    // the immediate stop sent on the entry meanwhile) ends the read as the time-out would,
    // unless a SansCoupure holds the entry; a request made before the read began does not.
    QString LireLigne(int port, int timeout);
    // The reply's text, an error text, or ReponseCoupee when a stop cut the read.
    QString LireReponse(int port, const QString& typeTrame, int timeout);
    // What an exchange answers when a stop the operator asked for meanwhile cut it short (its
    // read, its quiet wait, the pause before its retry): no value and no device fault. Its
    // caller acts on the stop.
    static const QString ReponseCoupee;
    static bool EstCoupee(const QString& reponse) { return reponse == ReponseCoupee; }
    // One command and its checked reply, sent again once after 400 ms when the reply is an
    // error. Input left on the link from an earlier exchange is dropped before the command
    // goes out (VideBuffer). After an attempt that timed out, the line must first be quiet for
    // that time-out (the retry or the next command waits): what comes meanwhile is the late
    // answer, dropped and traced, never the next command's; so after an attempt a stop cut short.
    // While it waits, another EnvoiCommande on the same entry (from an
    // event handler) returns "Err: port occupé" at once, without sending. A stop asked for
    // while it waits (a flag raised, or the immediate stop sent on the entry by an event
    // handler) ends it with ReponseCoupee at once, the command unsent when it came first (the
    // last look at the stop is made with nothing able to run before the write: no trace line,
    // reconnection or wait between them), and its read taking no line once the stop was sent:
    // the pause before the retry is cut short too.
    QString EnvoiCommande(int port, const QString& text, const QString& typeTrame, int timeout);
    // The command a stop sends (the immediate stop of the axes): it goes out at once, within
    // the processing that sees the request, whatever the line holds and whatever exchange waits
    // on the entry, and its read is never cut by a stop. The exchange it interrupts there (its
    // read, its quiet wait, its pause) ends at once as cut by the stop, whether a flag was
    // raised or not: its answer would be taken by the stop's read. What the link held before
    // it went out came before the device could answer it, and a line of any other shape than
    // `forme` accepts is the late answer of an exchange cut before: both are dropped and
    // traced, each line once. The reply, or when none fits by the time-out (or the link is
    // lost), the last line dropped or "Err: Time Out". It is tried on the link as it is: a
    // socket whose connection is lost is not connected again, and the stop answers "Err: port
    // non ouvert" at once; the exchange it was asked inside is cut all the same.
    // The commands after it keep the quiet-line rule: the answers it may have left on the way
    // (its own, or a cut exchange's) are dropped before the next command.
    QString EnvoiCommandeArret(int port, const QString& text, const QString& typeTrame, int timeout,
                               const std::function<bool(const QString&)>& forme);
    // Whether the last immediate stop asked on the entry went out on the link (false when the
    // link was down): a stop without its answer was sent and not answered, or not sent.
    [[nodiscard]] bool ArretEcrit(int port) const { return valid(port) && arretEcrit_[port]; }
    // Whether the next command on the entry first waits for a quiet line, and whether a command
    // is waiting for it now.
    [[nodiscard]] bool LigneCalmeAttendue(int port) const { return valid(port) && calmeAttendu_[port] > 0; }
    [[nodiscard]] bool AttenteLigneCalme(int port) const { return valid(port) && attenteCalme_[port]; }
    // While one lives, the entry's reads run to their line or their time-out whatever stop
    // the operator asks for meanwhile: for a device whose exchange is part of a unit of work
    // that is always finished (a laser measurement), the sequence sees the stop between its
    // exchanges instead of a cut reply it would take for the device's fault.
    class SansCoupure {
    public:
        SansCoupure(DevicePorts& ports, int port);
        ~SansCoupure();
        SansCoupure(const SansCoupure&) = delete;
        SansCoupure& operator=(const SansCoupure&) = delete;

    private:
        DevicePorts& ports_;
        int port_;
    };
    // One operation of the device made of several exchanges (a jog and its speed writes, a
    // move and its position reads, a homing, a transfer, a register request): while one lives
    // on the entry, each exchange there weighs the stops asked since the operation began, not
    // since its own began. A stop asked in or between its exchanges ends it: every exchange
    // after that answers ReponseCoupee, its command unsent. The stops the routine sends itself
    // (the immediate stop before a restart) are not asked stops. Nested ones count from the
    // outermost.
    class Operation {
    public:
        Operation(DevicePorts& ports, int port);
        ~Operation();
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;
        // Whether a stop was asked since the operation began.
        [[nodiscard]] bool Arretee() const;

    private:
        DevicePorts& ports_;
        int port_;
    };
    // While one lives, the entry's exchanges weigh the stops from their own start again, the
    // operation around them set aside: for what a routine does once it has acted on a stop (the
    // position read after the emergency's stop), its answer to that stop, not the operation's
    // work.
    class HorsOperation {
    public:
        HorsOperation(DevicePorts& ports, int port);
        ~HorsOperation();
        HorsOperation(const HorsOperation&) = delete;
        HorsOperation& operator=(const HorsOperation&) = delete;

    private:
        DevicePorts& ports_;
        int port_;
    };
    // Whether an EnvoiCommande on the entry waits for its reply now: what would start another
    // exchange there (a timer's poll, a click) holds back rather than be refused.
    [[nodiscard]] bool EchangeEnCours(int port) const { return valid(port) && echangeEnCours_[port]; }

    // Cuts complete messages out of an entry's receive buffer and handles them one after the
    // other, in the order they came, whatever arrival events run while one is handled.
    void AnalyseChaineRecu(int canal);

    // Socket state as the numbers 0..9 (closed ... connected = 7 ... error = 9).
    int EtatSocket(int port) const;
    bool PortSerieOuvert(int port) const;

    static QString CalculCheckSum(const QString& text);
    static QString Trame(const QString& text, const QString& typeTrame);
    static bool EstPortTCP(const QString& parametres);
    static QString ExtraitAdresseIP(const QString& parametres);
    static QString ExtraitPortIP(const QString& parametres);
    static QString LibelleEtatSocket(int state);
    static QString trsfChaineRecuEnLisible(const QString& text);

    // Reception events (public so that the window and tests can raise them).
    void OnComm(int port);
    void DataArrival(int port);
    void SocketError(int port, int numero, const QString& description);

private:
    // Every wait of the layer processes pending events, then waits this long at most (ms).
    static constexpr int PasAttente = 10;

    bool valid(int port) const { return port >= 0 && port < NbPortsUtiles; }
    bool estSocket(int port) const { return !TabPorts[port].AdresseIP.isEmpty(); }
    // The entry's link, made on first use for the entry's kind (and made anew when the kind
    // has changed since).
    PortTransport& lien(int port);
    // One round of a wait on a link: up to PasAttente ms for bytes, the rest of the round
    // slept on the station's clock.
    void attendOctets(PortTransport& lien);
    // The operator's stop requests as they stood when a wait began.
    class DemandesArret;
    // Before a command goes out on the entry: when an exchange there ended without its answer,
    // waits until the line has been quiet for that exchange's time-out. What arrives meanwhile
    // is its answer come late, or part of it: dropped and traced, and the quiet starts again.
    // False, the quiet still owed, when a stop asked for since `arrets` cut the wait.
    bool attendLigneCalme(int port, const DemandesArret* arrets = nullptr);
    // LireLigne and LireReponse cut by a stop asked for since `arrets`, their time-out counted
    // from `depuis` (clock ms): from the frame's write for a command's reply, so that what ran
    // between the write and the read (its trace line, the events) does not widen the window.
    QString lireLigne(int port, int timeout, const DemandesArret& arrets, qint64 depuis);
    QString lireReponse(int port, const QString& typeTrame, int timeout, const DemandesArret& arrets,
                        qint64 depuis);
    // Connects a lost socket again (its waits let events run); false when the link is not up.
    bool relie(int port);
    // Writes the frame on the link as it is, then traces it: nothing before the write lets
    // events run.
    void ecritTrame(int port, const QString& text, const QString& typeTrame);
    // A command's frame once the line is quiet, its old input dropped and its link up: Coupe,
    // unsent, when a stop asked for since `arrets` came before the write (the last look at it
    // is made with nothing able to run before the write); NonEnvoye on a link that could not
    // be made.
    enum class Envoi { Envoye, NonEnvoye, Coupe };
    Envoi envoiSaufArret(int port, const QString& text, const QString& typeTrame, const DemandesArret& arrets);
    // Drops what the link holds, traced as a late answer; whether there was anything.
    bool jetteRecu(int port);
    // The pause before a retry: false, cut short, when a stop was asked for since `arrets`.
    bool pauseSaufArret(int ms, const DemandesArret& arrets);
    // Handles an arrival event of the entry's link once that event has returned.
    void planifieReception(int port, bool tcp);
    // Takes what an event-driven entry received, traces it and cuts out its messages.
    void recoit(int port, bool traceCumul);
    void appendReceived(int port, const QByteArray& data);
    void message(const QString& text);
    QString horodatage() const;

    Station& station_;
    std::array<std::unique_ptr<PortTransport>, NbPortsUtiles> liens_{};
    // Per entry, the SansCoupure objects alive.
    std::array<int, NbPortsUtiles> sansCoupure_{};
    // Entries whose command exchange (EnvoiCommande) is waiting for its reply.
    std::array<bool, NbPortsUtiles> echangeEnCours_{};
    // Per entry, whether its last read ended without its line (its time-out, or a stop), and
    // whether a stop cut it: the marks of that read only, set anew by each read (a read on a
    // lost link has neither).
    std::array<bool, NbPortsUtiles> lectureEchue_{};
    std::array<bool, NbPortsUtiles> lectureCoupee_{};
    // Per entry, the immediate stops sent so far: an exchange that one was sent inside is cut.
    std::array<quint64, NbPortsUtiles> arretsEnvoyes_{};
    // Per entry, whether the last immediate stop asked there was written on the link.
    std::array<bool, NbPortsUtiles> arretEcrit_{};
    // Per entry, the operations alive, and the stops as they stood when the outermost began.
    struct EtatArrets {
        bool arret = false;
        bool urgence = false;
        quint64 demandes = 0;
    };
    EtatArrets etatArrets() const;
    std::array<int, NbPortsUtiles> operations_{};
    // Per entry, the HorsOperation objects alive.
    std::array<int, NbPortsUtiles> horsOperation_{};
    std::array<EtatArrets, NbPortsUtiles> debutOperation_{};
    // Per entry, the time-out of the last command exchange that ended without its answer while
    // the line has not been quiet that long since (0: none), and when it ended.
    std::array<qint64, NbPortsUtiles> calmeAttendu_{};
    std::array<qint64, NbPortsUtiles> finSansReponse_{};
    // Entries whose command waits for a quiet line now.
    std::array<bool, NbPortsUtiles> attenteCalme_{};
    // Entries whose arrival is waiting to be handled.
    std::array<bool, NbPortsUtiles> receptionPrevue_{};
    // Entries whose message, cut out of the buffer, is not handed over yet.
    std::array<bool, NbEntrees> messageEnRemise_{};
    // Links of entries that changed kind since they were made.
    std::vector<std::unique_ptr<PortTransport>> misDeCote_;
};
