#pragma once

#include "peers/devices/DeviceSimulator.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <QHash>

#include <functional>
#include <memory>

namespace peers {

// The XZ motion controller behind the station's port 3, on DeviceSimulator's transport (type
// "1" frames): the dedicated board or the PLC cabinet. It answers from a state the test sets
// (positions, state letter, registers, E2PROM cells, status digit, captured edges, the drives
// behind the PLC); the carriage does not move by itself. Faults are scripted per kind of
// command: silence, a late answer, an answer on the repeated command only, a line without its
// ESC, or a text in place of the computed answer ("Err2", "POM NOk", "NOK", a broken position).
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

    quint16 ecouteTcp();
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

    // Registers that change while the station polls: called before each PLC register read is
    // answered, with the register's number and the register table, which it may change (the
    // answer is read after it). It runs in the controller's thread with the state locked, so
    // it must not call this object; an empty function removes it.
    using AvantLecture = std::function<void(int registre, QHash<int, quint16>& registres)>;
    void fixeAvantLecture(AvantLecture f);

    // Commands received so far, in order.
    QStringList commandesRecues() const;
    DeviceSimulator& device() { return *device_; }

private:
    struct Etat;
    std::shared_ptr<Etat> etat_;
    std::unique_ptr<DeviceSimulator> device_;
};

} // namespace peers
