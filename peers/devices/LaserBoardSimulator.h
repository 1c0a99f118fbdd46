#pragma once

#include "peers/devices/DeviceSimulator.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace peers {

// The gripper's laser board behind the station's port 0, on DeviceSimulator's transport (type
// "2" frames, address character "1" by default). It holds the board's state (four lasers on or
// off, the detection windows, the laser in detection mode and its flags, version and supply)
// and answers the board's commands from it:
//   "X$" card laser "1"/"0" "0"  laser on / off ("0": all lasers)       -> "OK"
//   "G$" card laser min4 max4    detection window, detection mode       -> "OK" ("NOK" when malformed)
//   "g$" card                    detection flags: "1"/"0" now, "1"/"0" memorised; "E1" when no
//                                laser is on in detection mode
//   "M$" card laser              raw distance, four digits ("0000" while the laser is off)
//   "V$" card                    version text
//   "C$" card                    supply, four digits, tenths of a volt
// Commands for another card character get no answer. The finger modules on the same port keep
// scripted answers (device().regle), which take precedence over the board's own.
//
// What each laser sees is the scene the test sets: a fixed raw value, a sequence (one value per
// "M$", the last one repeated), or a function (of the carriage position, say) evaluated at each
// request in the board's thread. Until set, a laser sees nothing in its range (9999). Values go
// out clamped to 0..9999; codes 0, 1, 2 and 9000 and above pass as they are. While a
// laser is on in detection mode, the detection signal is "value within the window" and the
// memorised flag keeps any detection since the window was loaded.
class LaserBoardSimulator {
public:
    // The kinds of command, for scripting faults.
    enum class Commande {
        Allumage,     // "X$"
        Fenetre,      // "G$"
        Drapeaux,     // "g$"
        Mesure,       // "M$"
        Version,      // "V$"
        Alimentation, // "C$"
    };

    explicit LaserBoardSimulator(QChar carte = QLatin1Char('1'));
    ~LaserBoardSimulator();
    LaserBoardSimulator(const LaserBoardSimulator&) = delete;
    LaserBoardSimulator& operator=(const LaserBoardSimulator&) = delete;

    // Listens on 127.0.0.1 (port 0: any free port). Returns the port, 0 on failure.
    quint16 ecouteTcp(quint16 port = 0);
    QString ouvrePty();

    void fixeVersion(const QString& version);      // "CTRL LASER V2.1" until set
    void fixeAlimentation(int dixiemesDeVolt);     // 240 until set

    // ---- Scene, per laser 1..4 (a new setting replaces the former one).
    void fixeValeur(int laser, int brut);
    void fixeSequence(int laser, const QList<int>& bruts);
    void fixeFonction(int laser, std::function<int()> brut);

    // ---- State as the commands left it (a test may also set it).
    // Laser 0: all. Unlike "X$", it leaves the detection mode as it is.
    void fixeAllume(int laser, bool allume);
    bool allume(int laser) const;
    // The laser in detection mode (0: none) and its window.
    int laserEnDetection() const;
    int detectMin(int laser) const;
    int detectMax(int laser) const;
    // The detection signal now (the detection laser's value within its window) and the
    // memorised flag (set by what "g$" and that laser's "M$" saw). The signal may be read from
    // any thread; a scene's function is then run there, without the board's state locked.
    bool detection() const;
    bool detectionMemorisee() const;

    // A fault on commands of a kind: the fault's mode applies to the answer (Muette, Tardive,
    // SurReessai: silent, then answered when the same command comes next; CheckSumFaux, Coupee,
    // Brute: the frame without its "/"); a non-empty text replaces the computed payload
    // ("12a4", "12", "E1", "NOK"). It applies after `apres` commands of that kind have been
    // answered normally, to `nombre` of them (< 0: all that follow). The state changes as the
    // command says whatever the answer.
    void fixeDefaut(Commande commande, const Reponse& defaut, int nombre = -1, int apres = 0);
    void effaceDefauts();

    // Commands received so far, in order (checksum removed).
    QStringList commandesRecues() const;
    // The number of "M$" requests answered so far.
    int nbMesures() const;
    DeviceSimulator& device() { return *device_; }

private:
    struct Etat;
    std::shared_ptr<Etat> etat_;
    std::unique_ptr<DeviceSimulator> device_;
};

} // namespace peers
