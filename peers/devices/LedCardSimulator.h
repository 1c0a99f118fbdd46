#pragma once

#include "peers/devices/DeviceSimulator.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace peers {

// The loading zone's LED cards behind the station's port 1, on DeviceSimulator's transport
// (type "2" frames). One card per cabinet letter (as the station sends it, lower case), each
// with 28 sockets, one strip of LEDs on each. Positions and spans travel as one character,
// 48 + the number. The cards answer:
//   "D" card socket mode "1" first span   lights span LEDs from first on the socket's strip;
//                                          mode "C" normal, "R" fast                 -> "OK"
//   "D**T"                                 every LED of every card off             -> nothing
//   "V" card "1"                           the card's version text
// A card that is missing, a socket outside 1..28 or a malformed command get no answer.
// One personality (repondEteintTout) answers "D**T" all the same: an answer nobody reads,
// which lies on the line as a stale reply for whatever the station reads next.
class LedCardSimulator {
public:
    enum class Commande {
        Allumage,   // "D" + card ...
        EteintTout, // "D**T"
        Version,    // "V" + card + "1"
        // Bre2 cards:
        Bre2Recherche, // "?" + letter
        Bre2Version,   // "V" + letter + chr(48 + card number)
        Bre2Ordre,     // "E" + letter + ...
    };
    // What one socket shows: a run of LEDs and the mode it was lit in.
    struct Allumage {
        int premiere = 0;
        int etendue = 0;
        QChar mode;
        bool operator==(const Allumage&) const = default;
    };

    explicit LedCardSimulator(QChar adresse = QLatin1Char('1'));
    ~LedCardSimulator();
    LedCardSimulator(const LedCardSimulator&) = delete;
    LedCardSimulator& operator=(const LedCardSimulator&) = delete;

    quint16 ecouteTcp(quint16 port = 0);
    QString ouvrePty();

    // A card for a cabinet letter (any case); "LEDS V1.0 <letter>" until a version is given.
    void ajouteCarte(QChar lettre, const QString& version = QString());
    void repondEteintTout(bool oui);
    // A Bre2 card on a letter (upper case): "?" + letter is answered by one frame per tray, in
    // order, each payload the character of code 48 + tray; its version request ("V" + letter +
    // any character) by `version`, its orders ("E" + letter + ...) by "OK".
    void ajouteCarteBre2(QChar lettre, const QList<int>& plateaux, const QString& version = QStringLiteral("BRE2 V1.0"));

    // What a socket shows now, in the order the runs were lit (a run lit again keeps its
    // place, with its new span and mode); empty when dark or unknown.
    QList<Allumage> allumees(QChar carte, int prise) const;
    // The sockets of a card that show anything, in socket order.
    QList<int> prisesAllumees(QChar carte) const;
    // Number of "D**T" received.
    int nbEteintTout() const;

    // A fault on the commands of a kind, for one card (a null QChar: any card; "D**T" belongs
    // to none): the mode applies to the answer (Muette; Tardive; SurReessai: silent, answered
    // when the same command comes again; CheckSumFaux; Coupee; Brute: texte sent raw, a
    // garbage line), a non-empty texte replaces the answer. It applies after `apres` commands
    // of that kind and card have been answered normally, to `nombre` of them (< 0: all).
    // The LEDs change as the command says whatever the answer.
    void fixeDefaut(QChar carte, Commande commande, const Reponse& defaut, int nombre = -1, int apres = 0);
    void effaceDefauts();

    // Every frame received so far, in order (checksum removed).
    QStringList commandesRecues() const;
    DeviceSimulator& device() { return *device_; }

private:
    struct Etat;
    std::shared_ptr<Etat> etat_;
    std::unique_ptr<DeviceSimulator> device_;
};

} // namespace peers
