/*
 * Simulates a two-axis carriage controller, either the register-based Automate or the Carte with
 * its cells and status. Each received command goes through repond, which brings the motion up to
 * the clock, lets analyse change the state and compute the answer, then applies faults and
 * duplicates. Nothing moves in the background: positions are integrated in small steps when a
 * command or a reading asks for them, so those paths take Verrou and call avance first. Until
 * demarreMouvements gives a clock, moves, jogs and homings are acknowledged without effect and the
 * position stays as set.
 */
#include "peers/devices/XzControllerSimulator.h"

#include "platform/clock/Clock.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QRecursiveMutex>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

namespace peers {

namespace {

// A drive is reached through these four registers: the drive and its register are chosen first,
// then a request of 0x1 reads into the value register and 0x10 writes from it.
constexpr int kDrive = 5101;
constexpr int kDriveRegister = 5102;
constexpr int kDriveRequest = 5103;
constexpr int kDriveValue = 5104;
constexpr int kChecksum = 5099;
constexpr int kFlags = 5100;
constexpr int kHomingX = 5014;
constexpr int kHomingZ = 5015;
constexpr int kSafety = 5097;
// Axis 0 is X, axis 1 is Z; the registers of Z are those of X moved by 28.
constexpr int kMaxSpeed[2] = {5034, 5062};
constexpr int kMinSpeed[2] = {5046, 5074};
constexpr int kStopDistance[2] = {5037, 5065};
constexpr int kJogSpeed[2] = {5044, 5072};
// Bit 0x80 of these registers says that the axis has been homed.
constexpr int kHomingDone[2] = {kHomingX, kHomingZ};
constexpr int kHomingProgress[2] = {5016, 5017};
constexpr int kHomingMin[2] = {5055, 5083};
// The maximum is split over two 16-bit registers: 100000 steps is stored as 0x86A0 low and 1 high.
constexpr int kHomingMaxLow[2] = {5056, 5084};
constexpr int kHomingMaxHigh[2] = {5057, 5085};
constexpr int kDetectionCode[2] = {5105, 5106};
// The bits of the board's status that say an axis is homed, X then Z.
constexpr int kBoardZeroBit[2] = {0x8, 0x4};
// Time step of the integration, ms.
constexpr qint64 kPasMs = 10;

// A whole number in n characters as the controller writes it: zeros in front, a minus sign
// first for a negative one.
QString nombre(qint64 v, int n)
{
    // In five characters, 42 gives "00042" and -42 gives "-0042". A number too long for the width
    // is not cut, so the field grows.
    if (v < 0)
        return QLatin1Char('-') + QString::number(-v).rightJustified(n - 1, QLatin1Char('0'));
    return QString::number(v).rightJustified(n, QLatin1Char('0'));
}

QString hex4(quint16 v)
{
    return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper();
}

bool nChiffres(const QString& s, int n)
{
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    return s.size() == n && digits.match(s).hasMatch();
}

bool hexa(const QString& s, int n)
{
    // Both letter cases are accepted from the line, while hex4 writes upper case.
    static const QRegularExpression digits(QStringLiteral("^[0-9A-Fa-f]+$"));
    return s.size() == n && digits.match(s).hasMatch();
}

} // namespace

// Shared by the simulator and the function the device calls. Registers, cells and drive registers
// that were never set read as 0.
struct XzControllerSimulator::Etat {
    Genre genre;
    QChar adresse;

    // Whoever brings the model to the clock's time holds `integration` for the whole of it,
    // the detection signal's evaluations included, and takes it before `mutex`, which guards
    // the state and is let go while the signal runs. Recursive: the signal may read this
    // controller (its position, through a laser board's scene) from the thread that integrates,
    // and then sees the position of the point being evaluated.
    mutable QRecursiveMutex integration;
    mutable QMutex mutex;
    // Members are built in the order they are declared, so integration is locked before mutex, and
    // they are released in reverse. Swapping the two would break the lock order and allow a
    // deadlock.
    struct Verrou {
        QMutexLocker<QRecursiveMutex> integration;
        QMutexLocker<QMutex> etat;
        explicit Verrou(const Etat& e) : integration(&e.integration), etat(&e.mutex) {}
    };
    QString version = QStringLiteral("XZ-V2.1");
    QChar lettre = QLatin1Char('a');
    // Captured positions wait here, oldest first, until "T" + address + "P" takes them one at a
    // time.
    QList<QPair<qint32, qint32>> fronts;
    QHash<int, quint16> registres;
    QHash<int, int> e2prom;
    int statut = 0;
    QHash<QPair<int, int>, quint16> variateurs;
    IssueVariateur issue = IssueVariateur::Terminee;
    quint16 codeErreurVariateur = 0;
    struct Defaut {
        // A negative registre makes the fault apply to the kind of command whatever the register.
        Commande commande;
        int registre;
        Reponse reponse;
    };
    QList<Defaut> defauts;
    AvantLecture avantLecture;
    // The next answer of this kind goes out twice; a late copy waits for the next answer.
    std::optional<QPair<Commande, Doublon>> doublon;
    // Already complete bytes, sent in front of whatever answer comes next, of any kind.
    QByteArray copieEnRetard;

    // ---- motion model
    struct Axe {
        double pos = 0;     // steps
        double cible = 0;
        // True during moves, jogs and homings alike, and for a blocked axis too, although its
        // position does not change.
        bool tourne = false;
        bool jog = false;
        int sensJog = 1;
        double vitesseJog = 0; // steps per 100 ms
        bool bloque = false;
        // Board speeds: permanent, and the temporary one that replaces the maximum.
        int vMinCarte = 0, vMaxCarte = 0, vTemporaire = 0, arretCarte = 0;
        HomingAxe homing;
        bool homingEnCours = false;
        qint64 homingDebut = 0;
        // A place is not used up: each time the axis crosses it, another edge is captured.
        QList<qint32> lieuxFronts;
        // This count and the similar ones below drop by one per accepted move; a negative count
        // never runs out.
        int blocagesRestants = 0;
    };
    platform::Clock* horloge = nullptr;
    // The time the model has been integrated up to, not the present time.
    qint64 dernier = 0;
    std::array<Axe, 2> axes;
    // Set by fixePosition: its letter is shown until the next motion command.
    bool lettreImposee = true;
    bool timeOutAtteint = false;
    // The model time at which the current move is cut short; -1 when none is due.
    qint64 timeOutA = -1;
    qint64 timeOutApresMs = 0;
    int timeOutsRestants = 0;
    int err2Restants = 0;
    qint32 ecart[2] = {0, 0};
    int ecartsRestants = 0;
    bool homingExige = false;
    // Moves that leave the carriage standing under a letter of the controller's own.
    QChar lettreFigee;
    int figeesRestantes = 0;
    bool figee = false;
    // The detection signal watched during the moves, and its value at the last point looked
    // at (none while the carriage stands).
    std::shared_ptr<const std::function<bool()>> signal;
    std::optional<bool> signalVu;
    bool enIntegration = false;

    // Whatever is not X, in either case, is taken as the Z axis.
    static int indexAxe(QChar a) { return a.toUpper() == QLatin1Char('X') ? 0 : 1; }

    double vitesseMax(int i) const
    {
        // Speeds are in steps per 100 ms. On the board, a temporary speed other than 0 hides the
        // permanent maximum; an unset speed counts as 100 so that a move still ends.
        int v = genre == Genre::Automate ? registres.value(kMaxSpeed[i])
                                         : (axes[i].vTemporaire ? axes[i].vTemporaire : axes[i].vMaxCarte);
        return v > 0 ? v : 100;
    }
    double vitesseMin(int i) const
    {
        const int v = genre == Genre::Automate ? registres.value(kMinSpeed[i]) : axes[i].vMinCarte;
        // Never above the maximum. When unset it is a tenth of the maximum but at least 1: 10 for
        // a maximum of 100, 1 for a maximum of 5.
        return v > 0 ? std::min<double>(v, vitesseMax(i)) : std::max(1.0, vitesseMax(i) / 10);
    }
    double distanceArret(int i) const
    {
        // The distance left to the target from which a move goes on at minimum speed.
        return genre == Genre::Automate ? registres.value(kStopDistance[i]) : axes[i].arretCarte;
    }

    bool homingFait(int i) const
    {
        return genre == Genre::Automate ? (registres.value(kHomingDone[i]) & 0x80) != 0
                                        : (statut & kBoardZeroBit[i]) != 0;
    }

    // Brings the axes to the clock's time. A call made while the signal runs (it reads the
    // position) changes nothing.
    void avance(Verrou& v)
    {
        // Callers hold integration, so enIntegration can only be found set by the thread that is
        // integrating, when the signal itself asks for the position.
        if (!horloge || enIntegration)
            return;
        enIntegration = true;
        const qint64 now = horloge->nowMs();
        while (dernier < now) {
            // A clock 25 ms ahead is caught up in steps of 10, 10 and 5 ms, so the result hardly
            // depends on how often the model is read.
            const qint64 pas = std::min(kPasMs, now - dernier);
            // Decided before the step, because the step that ends a move clears tourne and its
            // travel has to be watched as well.
            const bool guette = signal && deplacementEnCours();
            const std::array<double, 2> avant = {axes[0].pos, axes[1].pos};
            // The value at the starting point serves as reference; without it a change at the
            // first encoder step would go unnoticed.
            if (guette && !signalVu)
                signalVu = evalueSignal(v);
            dernier += pas;
            avancePas(pas);
            if (guette)
                guetteSignal(v, avant);
            // Forgotten at rest, since the scene may change before the next move, which then takes
            // a new reference.
            if (!deplacementEnCours())
                signalVu.reset();
        }
        enIntegration = false;
    }

    // A move or a jog, not a homing.
    bool deplacementEnCours() const
    {
        return std::any_of(axes.begin(), axes.end(), [](const Axe& a) { return a.tourne && !a.homingEnCours; });
    }

    // The signal, run with the state unlocked.
    bool evalueSignal(Verrou& v)
    {
        // This copy keeps the function alive if fixeSignalDetection replaces it while the mutex is
        // released.
        const std::shared_ptr<const std::function<bool()>> f = signal;
        // The signal may read this controller, which takes the mutex; it is not recursive, so
        // calling with it held would deadlock.
        v.etat.unlock();
        const bool s = f && *f && (*f)();
        v.etat.relock();
        return s;
    }

    // The signal looked at along the last step's travel, at each whole encoder step of the
    // axis that went furthest (the other axis in proportion), so that neither a narrow object
    // nor the place of a change is lost to the step's length; each change captures the
    // carriage where it was seen. The axes stand at each point while the signal runs, and end
    // where the step left them.
    void guetteSignal(Verrou& v, const std::array<double, 2>& avant)
    {
        const std::array<double, 2> apres = {axes[0].pos, axes[1].pos};
        // The axis with the longer travel sets the points, X when both are equal, so neither axis
        // moves more than one step between two points.
        const int p = std::abs(apres[0] - avant[0]) >= std::abs(apres[1] - avant[1]) ? 0 : 1;
        const int o = 1 - p;
        const double a = avant[p];
        const double b = apres[p];
        if (a == b)
            return;
        const double sens = b > a ? 1 : -1;
        // The starting point is left out because it has been looked at already: from 10 to 12.5
        // the points are 11 and 12, and from 12.5 down to 10 they are 12, 11 and 10. The signal is
        // tested again each time, as it may be removed while it runs unlocked.
        for (double k = sens > 0 ? std::floor(a) + 1 : std::ceil(a) - 1; signal && (sens > 0 ? k <= b : k >= b);
             k += sens) {
            axes[p].pos = k;
            // If X goes from 100 to 110 while Z goes from 0 to 5, Z stands at 2 when X is at 104.
            axes[o].pos = avant[o] + (apres[o] - avant[o]) * (k - a) / (b - a);
            const bool s = evalueSignal(v);
            if (signalVu && s != *signalVu)
                fronts.append({qRound(axes[0].pos), qRound(axes[1].pos)});
            signalVu = s;
        }
        axes[0].pos = apres[0];
        axes[1].pos = apres[1];
    }

    void avancePas(qint64 ms)
    {
        for (int i = 0; i < 2; ++i) {
            Axe& a = axes[i];
            // Homing has its own timing and leaves the position alone until it ends, so the travel
            // below is skipped for that axis.
            if (a.homingEnCours)
                avanceHoming(i);
            if (!a.tourne || a.bloque || a.homingEnCours)
                continue;
            const double avant = a.pos;
            if (a.jog) {
                // Speeds cover 100 ms: at 20 steps per 100 ms, a 10 ms step moves the axis by 2. A
                // jog has no target and goes on until it is stopped or replaced.
                a.pos += a.sensJog * a.vitesseJog * static_cast<double>(ms) / 100;
            } else {
                const double reste = std::abs(a.cible - a.pos);
                // Two speeds without a ramp: with a stop distance of 50, the axis drops to minimum
                // speed once 50 steps or fewer remain.
                const double v = reste > distanceArret(i) ? vitesseMax(i) : vitesseMin(i);
                const double d = v * static_cast<double>(ms) / 100;
                // Landing exactly on the target prevents overshoot and lets later comparisons
                // between pos and cible hold.
                if (d >= reste) {
                    a.pos = a.cible;
                    a.tourne = false;
                } else {
                    a.pos += a.cible > a.pos ? d : -d;
                }
            }
            for (const qint32 lieu : a.lieuxFronts) {
                // The start of the step is excluded and its end included, so a place at 100 is
                // captured once when one step goes from 90 to 100 and the next from 100 to 110.
                if ((avant < lieu && lieu <= a.pos) || (a.pos <= lieu && lieu < avant)) {
                    const double autre = axes[1 - i].pos;
                    fronts.append(i == 0 ? QPair<qint32, qint32>(lieu, qRound(autre))
                                         : QPair<qint32, qint32>(qRound(autre), lieu));
                }
            }
        }
        // Compared after the step's travel, so the axes stop where they are at the end of that
        // step; letter 'e' is shown from then on.
        if (timeOutA >= 0 && dernier >= timeOutA) {
            timeOutA = -1;
            timeOutAtteint = true;
            for (Axe& a : axes)
                arrete(a);
        }
    }

    void avanceHoming(int i)
    {
        Axe& a = axes[i];
        const qint64 ecoule = dernier - a.homingDebut;
        // At least 1 ms, because the duration is a divisor below.
        const qint64 duree = std::max<qint64>(1, a.homing.dureeMs);
        // A scripted fault strikes halfway and comes before the normal end. The high bit is added
        // to the progress value, so a homing of 3000 ms failing at 1500 ms leaves 0x8002, and the
        // axis is not marked as homed.
        if (a.homing.codeDefaut && ecoule >= duree / 2) {
            registres[kHomingProgress[i]] |= 0x8000;
            registres[kDetectionCode[i]] = a.homing.codeDefaut;
            a.homingEnCours = false;
            a.tourne = false;
            return;
        }
        if (!a.homing.sansFin && ecoule >= duree) {
            a.homingEnCours = false;
            a.tourne = false;
            // The carriage is at the origin now; the target follows so that no travel remains.
            a.pos = a.cible = 0;
            registres[kHomingProgress[i]] = 0;
            if (genre == Genre::Automate) {
                registres[kHomingDone[i]] |= 0x80;
                const auto max = static_cast<quint32>(a.homing.maxPas);
                registres[kHomingMin[i]] = static_cast<quint16>(a.homing.minPas);
                registres[kHomingMaxLow[i]] = static_cast<quint16>(max & 0xFFFF);
                registres[kHomingMaxHigh[i]] = static_cast<quint16>(max >> 16);
            } else {
                statut |= kBoardZeroBit[i];
            }
            return;
        }
        // With 3000 ms the progress is 1, then 2 from 1000 ms and 3 from 2000 ms. The last modulo
        // matters for a homing without end, which keeps going round these values.
        registres[kHomingProgress[i]] = static_cast<quint16>(1 + (ecoule * 3 / duree) % 3);
    }

    static void arrete(Axe& a)
    {
        a.tourne = false;
        a.jog = false;
        a.homingEnCours = false;
        // The target is drawn back to the position, so a stopped axis has nothing left to travel.
        a.cible = a.pos;
    }

    bool enMouvement() const
    {
        return std::any_of(axes.begin(), axes.end(), [](const Axe& a) { return a.tourne; });
    }

    QChar lettreCalculee() const
    {
        // Tested in order of priority: a letter set by the test, a frozen one, the time-out, then
        // the letter that tells which axes turn.
        if (lettreImposee || !horloge)
            return lettre;
        if (figee)
            return lettreFigee;
        if (timeOutAtteint)
            return QLatin1Char('e');
        const bool x = axes[0].tourne;
        const bool z = axes[1].tourne;
        if (x && z)
            return QLatin1Char('d');
        if (x)
            return QLatin1Char('c');
        if (z)
            return QLatin1Char('b');
        return QLatin1Char('a');
    }

    // A move command: its targets in steps (nullopt: the axis does not move).
    QString deplacement(const QString& reste)
    {
        // Without a clock the fields are not even read, so a malformed move gets "Ok" too.
        if (!horloge)
            return QStringLiteral("Ok");
        std::optional<qint64> cibles[2];
        // Width of one target field: 5 characters on the board, 8 on the PLC.
        const int n = genre == Genre::Carte ? 5 : 8;
        const auto champ = [](const QString& t, std::optional<qint64>& c) {
            bool ok = false;
            const qint64 v = t.toLongLong(&ok);
            // A zero field is valid and means that the axis stays: on the board "*0120000000"
            // sends X to 1200 and leaves Z alone.
            if (ok && v != 0)
                c = v;
            return ok;
        };
        bool lu = false;
        if (reste.startsWith(QLatin1Char('*')) && reste.size() == 1 + 2 * n)
            lu = champ(reste.mid(1, n), cibles[0]) && champ(reste.mid(1 + n, n), cibles[1]);
        else if (genre == Genre::Carte && reste.size() == 1 + n && reste.at(0) == QLatin1Char('X'))
            lu = champ(reste.mid(1), cibles[0]);
        else if (genre == Genre::Carte && reste.size() == 1 + n && reste.at(0) == QLatin1Char('Y'))
            lu = champ(reste.mid(1), cibles[1]);
        if (!lu)
            return QStringLiteral("NOK");
        // Refusals come before any change below, so a refused move leaves the axes, the letter and
        // the other counts as they were.
        if (err2Restants > 0) {
            --err2Restants;
            return QStringLiteral("Err2");
        }
        for (int i = 0; i < 2; ++i)
            if (cibles[i] && homingExige && !homingFait(i))
                return QStringLiteral("POM NOk");
        lettreImposee = false;
        timeOutAtteint = false;
        timeOutA = -1;
        // Read before the count goes down, so that a count of 1 still freezes this move.
        figee = figeesRestantes != 0;
        if (figeesRestantes > 0)
            --figeesRestantes;
        // The axes are left untouched, and the time-out, offset and blocking counts are not used
        // up by a frozen move.
        if (figee)
            return QStringLiteral("Ok");
        if (timeOutsRestants != 0) {
            // Counted from model time, which avance has just brought to the clock.
            timeOutA = dernier + timeOutApresMs;
            if (timeOutsRestants > 0)
                --timeOutsRestants;
        }
        // Taken once per command, so a move of both axes uses one count and both get their offset.
        const bool ecarte = ecartsRestants != 0;
        if (ecartsRestants > 0)
            --ecartsRestants;
        for (int i = 0; i < 2; ++i) {
            Axe& a = axes[i];
            if (!cibles[i])
                continue;
            a.jog = false;
            a.cible = static_cast<double>(*cibles[i] + (ecarte ? ecart[i] : 0));
            // A move to the present position ends at once instead of showing a moving letter.
            a.tourne = a.cible != a.pos;
            a.bloque = a.blocagesRestants != 0;
            if (a.blocagesRestants > 0)
                --a.blocagesRestants;
            // A blocked axis reports motion without advancing, even when already at its target,
            // until a stop, a time-out or a new command frees it.
            if (a.bloque)
                a.tourne = true;
        }
        return QStringLiteral("Ok");
    }

    // "M" + axis + "S" stops, + "F"/"R" (+ speed on the board) jogs.
    QString manuel(const QString& reste)
    {
        if (!horloge || reste.size() < 2)
            return QStringLiteral("Ok");
        const QChar axe = reste.at(0);
        QList<int> indices;
        if (axe == QLatin1Char('*'))
            indices = {0, 1};
        else if (axe == QLatin1Char('X'))
            indices = {0};
        else if (axe == QLatin1Char('Y'))
            indices = {1};
        else
            return QStringLiteral("NOK");
        const QChar action = reste.at(1);
        lettreImposee = false;
        for (const int i : indices) {
            Axe& a = axes[i];
            if (action == QLatin1Char('S')) {
                arrete(a);
                continue;
            }
            if (action != QLatin1Char('F') && action != QLatin1Char('R'))
                return QStringLiteral("NOK");
            figee = false;
            a.jog = true;
            a.tourne = true;
            a.bloque = false;
            a.sensJog = action == QLatin1Char('F') ? 1 : -1;
            // The PLC's jog speed comes from its register, 400 giving 10 steps per 100 ms; the
            // board's is written after the direction.
            a.vitesseJog = genre == Genre::Automate ? registres.value(kJogSpeed[i]) / 40.0 : reste.mid(2).toInt();
            // Without a usable speed, the jog runs at the axis's minimum, which is at least 1.
            if (a.vitesseJog <= 0)
                a.vitesseJog = vitesseMin(i);
        }
        // A stop clears the time-out letter only once both axes stand still.
        if (action == QLatin1Char('S') && !enMouvement())
            timeOutAtteint = false;
        return QStringLiteral("Ok");
    }

    QString homing(const QString& reste)
    {
        if (!horloge)
            return QStringLiteral("Ok");
        QList<int> indices;
        if (reste == QLatin1String("*"))
            indices = {0, 1};
        else if (reste == QLatin1String("X"))
            indices = {0};
        else if (reste == QLatin1String("Y"))
            indices = {1};
        else
            return QStringLiteral("NOK");
        // Refused while either axis turns, even one that is not named in this command.
        if (enMouvement())
            return QStringLiteral("Err2");
        lettreImposee = false;
        timeOutAtteint = false;
        figee = false;
        for (const int i : indices) {
            Axe& a = axes[i];
            a.homingEnCours = true;
            a.homingDebut = dernier;
            a.tourne = true;
            a.jog = false;
            // Progress shows 1 as soon as the command is accepted, before any time is integrated,
            // and the code of an earlier failure is cleared.
            registres[kHomingProgress[i]] = 1;
            registres[kDetectionCode[i]] = 0;
        }
        return QStringLiteral("Ok");
    }

    // "R" + axis + code + fields on the board: the speeds and stop distances the model uses.
    void parametreCarte(const QString& reste)
    {
        if (reste.size() < 2)
            return;
        const int i = reste.at(0) == QLatin1Char('X') ? 0 : 1;
        const QChar code = reste.at(1);
        Axe& a = axes[i];
        // "XV010100" sets a minimum of 10 and a maximum of 100 for X. With a final "T" only the
        // maximum is taken, as the temporary one.
        if (code == QLatin1Char('V') && reste.size() >= 8) {
            const int vmin = reste.mid(2, 3).toInt();
            const int vmax = reste.mid(5, 3).toInt();
            if (reste.mid(8) == QLatin1String("T")) {
                a.vTemporaire = vmax;
            } else {
                a.vMinCarte = vmin;
                a.vMaxCarte = vmax;
                // A permanent setting ends the temporary speed.
                a.vTemporaire = 0;
            }
        } else if (code == QLatin1Char('P')) {
            a.arretCarte = reste.mid(2).toInt();
        }
    }

    quint16 lit(int r) const
    {
        // Computed at each reading as the XOR of the parameter registers, so it follows every
        // change and a value stored at this number is not returned. With only 0x0064 and 0x000A
        // set, it gives 0x006E.
        if (r == kChecksum) {
            quint16 x = 0;
            for (const int p : RegistresParametres())
                x ^= registres.value(p);
            return x;
        }
        return registres.value(r);
    }

    void ecrit(int r, quint16 v)
    {
        if (r == kFlags) {
            // Bits 2 and 3 ask the PLC to forget the homing of X, of Z; they do not stay set.
            if (v & 0x4)
                registres[kHomingX] &= static_cast<quint16>(~0x80);
            if (v & 0x8)
                registres[kHomingZ] &= static_cast<quint16>(~0x80);
            // Writing 0x000D clears both homings and stores 0x0001.
            v &= static_cast<quint16>(~0xC);
        }
        registres[r] = v;
        // Comes after the value is stored, because the request's outcome overwrites this same
        // register. The drive, its register and any value must have been written before.
        if (r == kDriveRequest && (v == 0x1 || v == 0x10))
            requeteVariateur(v == 0x10);
    }

    void requeteVariateur(bool ecriture)
    {
        switch (issue) {
        case IssueVariateur::Jamais:
            // The request register keeps its value, so whoever polls it sees a request that never
            // completes.
            return;
        case IssueVariateur::Erreur:
            registres[kDriveValue] = codeErreurVariateur;
            // 0xFF reports failure, with the error code in the value register; 0 reports success.
            registres[kDriveRequest] = 0xFF;
            return;
        case IssueVariateur::Terminee: {
            const QPair<int, int> cle(registres.value(kDrive), registres.value(kDriveRegister));
            if (ecriture)
                variateurs[cle] = registres.value(kDriveValue);
            else
                registres[kDriveValue] = variateurs.value(cle);
            registres[kDriveRequest] = 0;
            return;
        }
        }
    }

    QString position(qint32 px, qint32 pz) const
    {
        const int n = genre == Genre::Carte ? 5 : 8;
        // On the board, 1200 and -35 give "01200-0035"; the fixed widths let the two numbers stand
        // without a separator.
        return nombre(px, n) + nombre(pz, n);
    }

    // The kind of a command, its register for register commands, and the computed answer;
    // nullopt for a command this controller does not answer (another address, unknown).
    struct Analyse {
        Commande commande;
        int registre = -1;
        QString reponse;
    };

    std::optional<Analyse> registreAutomate(bool ecriture, const QString& champs, const QString& ok)
    {
        Analyse a{ecriture ? Commande::EcritureRegistre : Commande::LectureRegistre, -1, {}};
        // Register numbers take five digits and values four hexadecimal ones: "SW0503400C8" puts
        // 200 in register 5034. On a malformed command registre stays -1, so a fault limited to
        // one register does not apply.
        if (!nChiffres(champs.left(5), 5) || (ecriture ? !hexa(champs.mid(5), 4) : champs.size() != 5)) {
            a.reponse = QStringLiteral("NOK");
            return a;
        }
        a.registre = champs.left(5).toInt();
        if (ecriture) {
            ecrit(a.registre, static_cast<quint16>(champs.mid(5).toUInt(nullptr, 16)));
            a.reponse = ok;
        } else {
            // Runs before the value is looked up and with the mutex held, so it must not call a
            // method of this simulator that locks it. Readings through registre() do not run it.
            if (avantLecture)
                avantLecture(a.registre, registres);
            a.reponse = ok + hex4(lit(a.registre));
        }
        return a;
    }

    std::optional<Analyse> analyse(const QString& cmd)
    {
        const bool automate = genre == Genre::Automate;
        // These two forms carry no address, so they have to be recognised before the address
        // check.
        if (automate && cmd.startsWith(QLatin1String("SW")))
            return registreAutomate(true, cmd.mid(2), QStringLiteral("WOK"));
        if (automate && cmd.startsWith(QLatin1String("SR")))
            return registreAutomate(false, cmd.mid(2), QStringLiteral("R"));
        if (cmd.size() < 2 || cmd.at(1) != adresse)
            return std::nullopt;
        const QChar lettre0 = cmd.at(0);
        const QString reste = cmd.mid(2);
        const QString ok = QStringLiteral("Ok");
        if (lettre0 == QLatin1Char('P') && reste.isEmpty())
            return Analyse{Commande::Position, -1,
                           position(qRound(axes[0].pos), qRound(axes[1].pos)) + lettreCalculee()};
        if (lettre0 == QLatin1Char('V') && reste.isEmpty())
            return Analyse{Commande::Version, -1, version};
        if (lettre0 == QLatin1Char('T') && reste == QLatin1String("P")) {
            // The oldest capture is removed by being read; an empty queue answers with zeros for
            // both axes.
            const QPair<qint32, qint32> f = fronts.isEmpty() ? QPair<qint32, qint32>(0, 0) : fronts.takeFirst();
            return Analyse{Commande::FrontCapte, -1, position(f.first, f.second)};
        }
        if (lettre0 == QLatin1Char('D'))
            return Analyse{Commande::Deplacement, -1, deplacement(reste)};
        if (lettre0 == QLatin1Char('M'))
            return Analyse{Commande::Manuel, -1, manuel(reste)};
        if (lettre0 == QLatin1Char('Z'))
            return Analyse{Commande::Homing, -1, homing(reste)};
        if (lettre0 == QLatin1Char('S') && !reste.isEmpty()) {
            const bool ecriture = reste.at(0) == QLatin1Char('W');
            if (!ecriture && reste.at(0) != QLatin1Char('R'))
                return std::nullopt;
            if (automate)
                return registreAutomate(ecriture, reste.mid(1), ecriture ? QStringLiteral("SWOK") : QStringLiteral("SR"));
            const QString champs = reste.mid(1);
            Analyse a{ecriture ? Commande::EcritureE2prom : Commande::LectureE2prom, -1, {}};
            // A write is three digits of cell and three of value: "012150" puts 150 in cell 12.
            if (!nChiffres(champs, ecriture ? 6 : 3)) {
                a.reponse = QStringLiteral("NOK");
                return a;
            }
            a.registre = champs.left(3).toInt();
            if (ecriture) {
                e2prom[a.registre] = champs.mid(3).toInt();
                a.reponse = ok;
            } else {
                a.reponse = nombre(e2prom.value(a.registre), 3);
            }
            return a;
        }
        // The low four bits travel as one character: a status of 0xC, both axes homed, gives
        // "ST<".
        if (!automate && lettre0 == QLatin1Char('C') && reste.isEmpty())
            return Analyse{Commande::Statut, -1, QStringLiteral("ST") + QChar(48 + (statut & 0xF))};
        if (!automate && lettre0 == QLatin1Char('R')) {
            parametreCarte(reste);
            return Analyse{Commande::Parametre, -1, ok};
        }
        return std::nullopt;
    }

    std::optional<Reponse> repond(const QString& cmd)
    {
        Verrou v(*this);
        // Time is settled first, so the command meets the carriage where it is now and new orders
        // do not act on time already past.
        avance(v);
        const std::optional<Analyse> a = analyse(cmd);
        if (!a)
            return std::nullopt;
        Reponse r{a->reponse};
        // The command has already taken effect here; faults alter the answer alone. They are
        // applied in the order they were added, so the last one that matches decides the mode, and
        // the last non-empty text wins.
        for (const Defaut& d : defauts) {
            if (d.commande != a->commande || (d.registre >= 0 && d.registre != a->registre))
                continue;
            r.mode = d.reponse.mode;
            r.delaiMs = d.reponse.delaiMs;
            if (!d.reponse.texte.isEmpty())
                r.texte = d.reponse.texte;
        }
        // A raw answer gets the address and the carriage return but no leading escape character.
        if (r.mode == Reponse::Brute)
            r.texte = adresse + r.texte + QLatin1Char('\r');
        // Emptied before a new duplicate is prepared, so a late copy made below waits for the
        // following answer instead of joining this one.
        if (!copieEnRetard.isEmpty()) {
            r.avant = copieEnRetard;
            copieEnRetard.clear();
        }
        // A silent answer does not use up the duplicate, which stays armed for the next one of its
        // kind.
        if (doublon && doublon->first == a->commande && r.mode != Reponse::Muette) {
            const QByteArray copie = octets(r);
            if (doublon->second == Doublon::Immediat)
                r.avant += copie;
            else
                copieEnRetard = copie;
            doublon.reset();
        }
        return r;
    }

    // The bytes of an answer as they go out on the line.
    QByteArray octets(const Reponse& r) const
    {
        if (r.mode == Reponse::Brute)
            return r.texte.toLatin1();
        const QString payload = r.mode == Reponse::Vide ? QString() : r.texte;
        // For address 1 and payload "Ok", the bytes are 27, '1', 'O', 'k' and 13.
        return (QString(QChar(27)) + adresse + payload + QLatin1Char('\r')).toLatin1();
    }
};

// Nine registers of X, then the same nine of Z, each 28 higher. These are the ones the checksum
// covers, so adding one changes what it reads.
const QList<int>& XzControllerSimulator::RegistresParametres()
{
    static const QList<int> r = {5034, 5046, 5047, 5040, 5037, 5039, 5042, 5035, 5036,
                                 5062, 5074, 5075, 5068, 5065, 5067, 5070, 5063, 5064};
    return r;
}

XzControllerSimulator::XzControllerSimulator(Genre genre, QChar adresse)
    : etat_(std::make_shared<Etat>()), device_(std::make_unique<DeviceSimulator>(QStringLiteral("1"), adresse))
{
    // Genre has no default value and decides how commands are parsed, so it is set before the
    // device gets its answering function.
    etat_->genre = genre;
    etat_->adresse = adresse;
    if (genre == Genre::Automate)
        etat_->version = QStringLiteral("PLC-XZ 2.4");
    device_->repondeur([e = etat_](const QString& cmd) { return e->repond(cmd); });
}

XzControllerSimulator::~XzControllerSimulator() = default;

quint16 XzControllerSimulator::ecouteTcp(quint16 port)
{
    return device_->ecouteTcp(port);
}

QString XzControllerSimulator::ouvrePty()
{
    return device_->ouvrePty();
}

void XzControllerSimulator::fixeVersion(const QString& version)
{
    QMutexLocker lock(&etat_->mutex);
    etat_->version = version;
}

void XzControllerSimulator::fixePosition(qint32 x, qint32 z, QChar etat)
{
    Etat::Verrou v(*etat_);
    // Travel up to now is settled first; otherwise the time elapsed would be applied to the new
    // position.
    etat_->avance(v);
    for (Etat::Axe& a : etat_->axes)
        Etat::arrete(a);
    etat_->axes[0].pos = etat_->axes[0].cible = x;
    etat_->axes[1].pos = etat_->axes[1].cible = z;
    etat_->lettre = etat;
    etat_->lettreImposee = true;
    // The carriage was placed, not driven, so the jump must not count as a change of the signal.
    etat_->signalVu.reset();
}

void XzControllerSimulator::ajouteFront(qint32 x, qint32 z)
{
    QMutexLocker lock(&etat_->mutex);
    etat_->fronts.append({x, z});
}

qsizetype XzControllerSimulator::nbFronts() const
{
    Etat::Verrou v(*etat_);
    // Edges crossed since the last command are captured now, so the count is current.
    etat_->avance(v);
    return etat_->fronts.size();
}

void XzControllerSimulator::fixeRegistre(int registre, quint16 valeur)
{
    QMutexLocker lock(&etat_->mutex);
    // Stored directly, without the effects of a write from the line: no drive request starts and
    // the flag bits 2 and 3 stay as given.
    etat_->registres[registre] = valeur;
}

quint16 XzControllerSimulator::registre(int registre) const
{
    Etat::Verrou v(*etat_);
    etat_->avance(v);
    // Goes through lit, so the checksum register gives the computed value here as well.
    return etat_->lit(registre);
}

void XzControllerSimulator::fixeCelluleE2prom(int cellule, int valeur)
{
    QMutexLocker lock(&etat_->mutex);
    etat_->e2prom[cellule] = valeur;
}

int XzControllerSimulator::celluleE2prom(int cellule) const
{
    QMutexLocker lock(&etat_->mutex);
    return etat_->e2prom.value(cellule);
}

void XzControllerSimulator::fixeStatut(int statut)
{
    QMutexLocker lock(&etat_->mutex);
    // Replaces the whole status, including the bits that say the axes are homed.
    etat_->statut = statut;
}

void XzControllerSimulator::fixeRegistreVariateur(int variateur, int registre, quint16 valeur)
{
    QMutexLocker lock(&etat_->mutex);
    etat_->variateurs[{variateur, registre}] = valeur;
}

quint16 XzControllerSimulator::registreVariateur(int variateur, int registre) const
{
    QMutexLocker lock(&etat_->mutex);
    return etat_->variateurs.value({variateur, registre});
}

void XzControllerSimulator::fixeIssueVariateur(IssueVariateur issue, quint16 codeErreur)
{
    QMutexLocker lock(&etat_->mutex);
    etat_->issue = issue;
    etat_->codeErreurVariateur = codeErreur;
}

void XzControllerSimulator::fixeDefaut(Commande commande, const Reponse& defaut, int registre)
{
    QMutexLocker lock(&etat_->mutex);
    etat_->defauts.append({commande, registre, defaut});
}

void XzControllerSimulator::effaceDefauts()
{
    QMutexLocker lock(&etat_->mutex);
    etat_->defauts.clear();
}

void XzControllerSimulator::doubleReponse(Commande commande, Doublon quand)
{
    QMutexLocker lock(&etat_->mutex);
    // One duplicate can be armed at a time; a second call replaces the first.
    etat_->doublon = qMakePair(commande, quand);
}

void XzControllerSimulator::fixeAvantLecture(AvantLecture f)
{
    QMutexLocker lock(&etat_->mutex);
    etat_->avantLecture = std::move(f);
}

QStringList XzControllerSimulator::commandesRecues() const
{
    return device_->commandesRecues();
}

// ------------------------------------------------------------------ motion model

void XzControllerSimulator::demarreMouvements(platform::Clock& horloge)
{
    {
        QMutexLocker lock(&etat_->mutex);
        // Only the address is kept, so the clock must outlive its use by the model.
        etat_->horloge = &horloge;
        // Motion starts from this instant; time the clock counted earlier moves nothing.
        etat_->dernier = horloge.nowMs();
        // A cabinet that runs starts safe: emergency stop released, re-armed, gripper safety clear.
        if (!etat_->registres.contains(kSafety))
            etat_->registres[kSafety] = 0x0380;
    }
    // The axes run on that clock: it must not move on while a command waits for its answer.
    device_->suitHorloge(horloge);
}

void XzControllerSimulator::fixeHoming(QChar axe, const HomingAxe& homing)
{
    QMutexLocker lock(&etat_->mutex);
    etat_->axes[Etat::indexAxe(axe)].homing = homing;
}

void XzControllerSimulator::exigeHoming(bool exige)
{
    QMutexLocker lock(&etat_->mutex);
    etat_->homingExige = exige;
}

void XzControllerSimulator::bloqueAxe(QChar axe, int nbDeplacements)
{
    QMutexLocker lock(&etat_->mutex);
    // A count of 2 blocks the next two moves of this axis; 0 ends the scripting but does not free
    // an axis already blocked.
    etat_->axes[Etat::indexAxe(axe)].blocagesRestants = nbDeplacements;
}

void XzControllerSimulator::fixeTimeOutDeplacement(qint64 apresMs, int nbDeplacements)
{
    QMutexLocker lock(&etat_->mutex);
    // The delay is measured from the moment a move is accepted, and each such move starts it
    // afresh.
    etat_->timeOutApresMs = apresMs;
    etat_->timeOutsRestants = nbDeplacements;
}

void XzControllerSimulator::repondErr2(int nbDeplacements)
{
    QMutexLocker lock(&etat_->mutex);
    // Unlike the other counts, a negative one has no effect here.
    etat_->err2Restants = nbDeplacements;
}

void XzControllerSimulator::figeLettre(QChar lettre, int nbDeplacements)
{
    QMutexLocker lock(&etat_->mutex);
    etat_->lettreFigee = lettre;
    etat_->figeesRestantes = nbDeplacements;
}

void XzControllerSimulator::fixeEcartArrivee(qint32 dxPas, qint32 dzPas, int nbDeplacements)
{
    QMutexLocker lock(&etat_->mutex);
    // Added to the target itself, so the axis stops off the requested place and its position reads
    // so.
    etat_->ecart[0] = dxPas;
    etat_->ecart[1] = dzPas;
    etat_->ecartsRestants = nbDeplacements;
}

void XzControllerSimulator::fixeSignalDetection(std::function<bool()> signal)
{
    // An empty function becomes a null pointer, which turns the watching off altogether.
    auto f = signal ? std::make_shared<const std::function<bool()>>(std::move(signal)) : nullptr;
    QMutexLocker lock(&etat_->mutex);
    etat_->signal = std::move(f);
    // A value from the former signal must not be compared with the new one, or the replacement
    // could pass for an edge.
    etat_->signalVu.reset();
}

void XzControllerSimulator::ajouteLieuFront(QChar axe, qint32 pas)
{
    QMutexLocker lock(&etat_->mutex);
    etat_->axes[Etat::indexAxe(axe)].lieuxFronts.append(pas);
}

qint32 XzControllerSimulator::positionX() const
{
    Etat::Verrou v(*etat_);
    etat_->avance(v);
    // The model keeps fractions of a step; readings give the nearest whole one, as the position
    // command does.
    return qRound(etat_->axes[0].pos);
}

qint32 XzControllerSimulator::positionZ() const
{
    Etat::Verrou v(*etat_);
    etat_->avance(v);
    return qRound(etat_->axes[1].pos);
}

QChar XzControllerSimulator::lettreEtat() const
{
    Etat::Verrou v(*etat_);
    // Needed before the letter is computed, since a move may have ended or timed out since the
    // last command.
    etat_->avance(v);
    return etat_->lettreCalculee();
}

} // namespace peers
