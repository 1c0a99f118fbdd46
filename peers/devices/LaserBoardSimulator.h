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
        // The finger modules ("%1", "%2").
        FingerDrapeaux,    // "L%f2"
        FingerEtats,       // "L%fE"
        FingerVersion,     // "V%f"
        FingerConsignes,   // "L%fCbb"
        FingerRecepteurs,  // "L%fB"
        FingerCourants,    // "L%fI"
        FingerTemps,       // "L%f1"
        FingerCalibrage,   // "L%f3"
        FingerEcriture,    // "H%f..."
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

    // A fault on commands of a kind for one finger module only (0: either).
    void fixeDefautFinger(int finger, Commande commande, const Reponse& defaut, int nombre = -1, int apres = 0);

    // ---- The two finger modules (class "%", module "1" or "2"), each with six barriers
    // (1 RS1, 2 RS2, 3 LSI, 4 LSO, 5 FS1, 6 FS2):
    //   "L%f2"  error flags, one digit per position (7: SYNC)      "L%fE"  logical states
    //   "V%f"   version text
    //   "L%fCbb" setpoints of barrier bb (hex): current, receiver min and max, current control
    //           min and max, four decimal digits each
    //   "L%fB", "L%fI"  receiver and emitter current readings of the six barriers, four
    //           decimal digits each (a box between the fingers lowers the crossing barriers'
    //           receiver readings and turns their states)
    //   "L%f1", "L%f3"  execution times and calibration values, four hexadecimal digits each
    //   "H%fE" m bb Ic Imin Imax, "H%fR" m bb Rmin Rmax (hex)  setpoint writes -> "OK"
    //           ("NOK" when malformed); m "1" also keeps them in the EEPROM, which a restart
    //           of the module loads again.
    // A module that is absent answers nothing.
    struct Consignes {
        int courant = 40, recepMin = 200, recepMax = 900, controleMin = 10, controleMax = 60;
    };
    void fixeFingerPresent(int finger, bool present);
    void fixeFingerVersion(int finger, const QString& version);
    void fixeFingerDrapeaux(int finger, const QString& drapeaux); // "0000000" until set
    void fixeFingerEtats(int finger, const QString& etats);       // "000011001" until set
    void fixeFingerConsignes(int finger, int barriere, const Consignes& c); // RAM and EEPROM
    Consignes fingerConsignes(int finger, int barriere) const;
    Consignes fingerConsignesEeprom(int finger, int barriere) const;
    // Receiver reading (650 until set), emitter current reading (300), calibration value (50).
    void fixeFingerLectures(int finger, int barriere, int recepteur, int courant, int calibrage);
    void fixeFingerTemps(int finger, const QList<int>& temps); // 4 values until set
    void fixeBoiteEntreDoigts(bool boite);
    // The module restarts: its setpoints are those of its EEPROM again.
    void redemarreFinger(int finger);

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
