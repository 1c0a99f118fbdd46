#pragma once

#include "peers/devices/DeviceSimulator.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <QHash>

#include <functional>
#include <memory>

namespace platform {
class Clock;
}

namespace peers {

// The XZ motion controller behind the station's port 3, on DeviceSimulator's transport (type
// "1" frames): the dedicated board or the PLC cabinet. It answers from a state the test sets
// (positions, state letter, registers, E2PROM cells, status digit, captured edges, the drives
// behind the PLC). Until a clock is given the carriage does not move by itself; with one
// (demarreMouvements) the axes run their moves, jogs and homings on it. Faults are scripted
// per kind of command: silence, a late answer, an answer on the repeated command only, a line
// without its ESC, or a text in place of the computed answer ("Err2", "POM NOk", "NOK", a
// broken position); the motion model has faults of its own (below).
class XzControllerSimulator {
public:
    enum class Genre { Carte, Automate };

    // The kinds of command, for scripting faults.
    enum class Commande {
        Position,         // "P"+a
        Deplacement,      // "D"+a...
        FrontCapte,       // "T"+a+"P"
        Manuel,           // "M"+a...: immediate stop and jog
        Homing,           // "Z"+a...
        Version,          // "V"+a
        EcritureRegistre, // "SW"... or "S"+a+"W"... (PLC)
        LectureRegistre,  // "SR"... or "S"+a+"R"... (PLC)
        EcritureE2prom,   // "S"+a+"W"+3D+3D (board)
        LectureE2prom,    // "S"+a+"R"+3D (board)
        Statut,           // "C"+a (board)
        Parametre,        // "R"+a... (board)
    };

    // How the drives behind the PLC end a register request (register 5103).
    enum class IssueVariateur {
        Terminee, // at once: 5103 reads 0000
        Erreur,   // 5103 reads 00FF, 5104 the error code
        Jamais,   // 5103 keeps the request
    };

    // The registers of the 18 motion parameters, whose XOR register 5099 reads.
    static const QList<int>& RegistresParametres();

    explicit XzControllerSimulator(Genre genre, QChar adresse = QChar(0xF0));
    ~XzControllerSimulator();
    XzControllerSimulator(const XzControllerSimulator&) = delete;
    XzControllerSimulator& operator=(const XzControllerSimulator&) = delete;

    // Listens on 127.0.0.1 (port 0: any free port). Returns the port, 0 on failure.
    quint16 ecouteTcp(quint16 port = 0);
    QString ouvrePty();

    // The answer to "V"+a ("XZ-V1.0" and "XZ-V1.3" make the station use the short register
    // syntax; this controller understands both).
    void fixeVersion(const QString& version);
    // Position in encoder steps and the move-state letter of the "P" reply.
    void fixePosition(qint32 x, qint32 z, QChar etat = QLatin1Char('a'));
    // Appends an edge to the edge memory that "T"+a+"P" reads out, oldest first.
    void ajouteFront(qint32 x, qint32 z);
    qsizetype nbFronts() const;

    void fixeRegistre(int registre, quint16 valeur);
    quint16 registre(int registre) const;
    void fixeCelluleE2prom(int cellule, int valeur);
    int celluleE2prom(int cellule) const;
    // Status digit of the "C" reply, 0 to 15 (bits 3 and 2: mechanical zero made).
    void fixeStatut(int statut);
    void fixeRegistreVariateur(int variateur, int registre, quint16 valeur);
    quint16 registreVariateur(int variateur, int registre) const;
    void fixeIssueVariateur(IssueVariateur issue, quint16 codeErreur = 0);

    // A fault on every command of a kind; for the register commands, registre >= 0 limits it
    // to that register. The fault's mode applies to the answer (Brute: the answer line without
    // its ESC); a non-empty text replaces the computed answer. Register writes take effect
    // whatever the answer.
    void fixeDefaut(Commande commande, const Reponse& defaut, int registre = -1);
    void effaceDefauts();

    // When the copy of a doubled answer goes out: right behind the answer, or just ahead of
    // the answer to the next command, as a reply that comes back late.
    enum class Doublon { Immediat, Tardif };
    // The next answer to a command of this kind goes out twice.
    void doubleReponse(Commande commande, Doublon quand = Doublon::Immediat);

    // Registers that change while the station polls: called before each PLC register read is
    // answered, with the register's number and the register table, which it may change (the
    // answer is read after it). It runs in the controller's thread with the state locked, so
    // it must not call this object; an empty function removes it.
    using AvantLecture = std::function<void(int registre, QHash<int, quint16>& registres)>;
    void fixeAvantLecture(AvantLecture f);

    // Commands received so far, in order.
    QStringList commandesRecues() const;

    // ---- Motion model, on the clock given (normally the station's virtual clock).
    //
    // A move ("D") runs each axis with a non-zero target to it at the axis's maximum speed,
    // then over its stop distance at its minimum speed; speeds are in steps per 100 ms. The
    // PLC takes them from its registers (5034 maximum, 5046 minimum, 5037 stop distance; Z
    // 28 further), the board from its "R" commands (XV/YV minimum and maximum, XP/YP stop
    // distance; a trailing "T" sets a temporary speed until the next permanent one). An
    // unset maximum speed counts as 100, an unset minimum as a tenth of the maximum. The
    // state letter follows the axes: "a" still, "b" Z turning, "c" X turning, "d" both, "e"
    // after the controller's own time-out. A jog ("M" axis "F"/"R") runs until the axis's
    // stop ("M" axis "S"); the PLC's jog speed is register 5044 (5072) / 40. A homing ("Z")
    // turns the axis for its duration while its progress word (5016, 5017) counts 1, 2, 3;
    // then the axis is at step 0, bit 7 of 5014 (5015) is set and the limits found are in
    // 5055-5057 (5083-5085); on the board the status bits 3 (X) and 2 (Z) are set. The
    // safety word 5097 starts safe (0380) unless the test set it.
    void demarreMouvements(platform::Clock& horloge);

    // How the homing of one axis goes.
    struct HomingAxe {
        qint64 dureeMs = 3000;
        qint32 minPas = 0;      // limits found, in steps
        qint32 maxPas = 0;
        bool sansFin = false;   // the progress word counts for ever
        quint16 codeDefaut = 0; // non-zero: halfway the detection fails (bit 15, code in 5105/5106)
    };
    // axe 'X' or 'Z'.
    void fixeHoming(QChar axe, const HomingAxe& homing);
    // Moves of an axis whose homing is not done are answered "POM NOk".
    void exigeHoming(bool exige);
    // The next n moves (n < 0: all) leave the axis where it is while it shows as turning.
    void bloqueAxe(QChar axe, int nbDeplacements = -1);
    // In the next n moves (n < 0: all) the controller gives up after apresMs: axes stopped, "e".
    void fixeTimeOutDeplacement(qint64 apresMs, int nbDeplacements = -1);
    // The next n move commands are answered "Err2" and start nothing.
    void repondErr2(int nbDeplacements);
    // The next n moves (n < 0: all) leave the carriage standing while the "P" reply shows
    // this letter, a state of the controller's own that the station does not know.
    void figeLettre(QChar lettre, int nbDeplacements = -1);
    // The next n moves (n < 0: all) land this many steps beside their targets.
    void fixeEcartArrivee(qint32 dxPas, qint32 dzPas, int nbDeplacements = -1);
    // An edge at this step of the axis: whenever the axis passes it, the position is captured
    // into the edge memory.
    void ajouteLieuFront(QChar axe, qint32 pas);
    // A detection signal (a laser board's, say), looked at during the moves and jogs at every
    // encoder step of the travel: at each change the carriage position is captured into the
    // edge memory, as the board's detection input does on the controller. It runs without
    // this controller's state locked, in whatever thread brings the model to the clock's time,
    // and may read this controller: its position is then the point being looked at. An empty
    // function removes it.
    void fixeSignalDetection(std::function<bool()> signal);
    // The axes' positions in steps and the state letter as the "P" reply would give them now.
    qint32 positionX() const;
    qint32 positionZ() const;
    QChar lettreEtat() const;
    DeviceSimulator& device() { return *device_; }

private:
    struct Etat;
    std::shared_ptr<Etat> etat_;
    std::unique_ptr<DeviceSimulator> device_;
};

} // namespace peers
