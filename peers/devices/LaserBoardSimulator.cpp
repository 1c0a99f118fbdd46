/*
 * Simulates a laser board with four lasers and two finger modules, answering command texts that a
 * DeviceSimulator reads from a port. The device's thread hands each command to Etat::repond, which
 * sorts it by its first characters, lets a handler change the state and build the payload, and
 * then lets the scripted faults alter the answer. Test code sets and reads the same state through
 * the public methods, so both sides meet on one mutex. A laser's view may come from a function,
 * and that function is called with the mutex released. On the command side, a laser is switched on
 * before its detection window is set, because the switching command ends a detection on that
 * laser.
 */
#include "peers/devices/LaserBoardSimulator.h"

#include "peers/devices/DefautsCommandes.h"

#include <QMutex>

#include <algorithm>
#include <cctype>
#include <array>
#include <optional>
#include <utility>

namespace peers {

namespace {

// Sizes the laser table and also bounds the single digit that names a laser in a command, so it
// cannot go above 9 without changing the command format.
constexpr int kNbLasers = 4;
// What a laser sees until the test says otherwise: nothing within its range.
constexpr int kRienEnVue = 9999;

bool entre(int brut, int min, int max)
{
    // The reading is brought to the four-digit range first, so the window judges the same number
    // that "M$" sends: 12000 counts as 9999 and lies inside 9000..9999.
    const int v = std::clamp(brut, 0, 9999);
    return min <= v && v <= max;
}

bool chiffres(QStringView s)
{
    // The test for empty matters because all_of is true on an empty range.
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
}

// A number in the board's four-digit field.
QString quatreChiffres(int v)
{
    // Pads with zeros and limits to the field: 240 gives "0240", 12000 gives "9999", -5 gives
    // "0000".
    return QStringLiteral("%1").arg(std::clamp(v, 0, 9999), 4, 10, QLatin1Char('0'));
}

std::optional<LaserBoardSimulator::Commande> genreCommande(QStringView prefixe)
{
    using C = LaserBoardSimulator::Commande;
    // The comparison is case-sensitive: "G$" sets a window while "g$" reads the flags.
    static const std::pair<const char*, C> genres[] = {
        {"X$", C::Allumage}, {"G$", C::Fenetre}, {"g$", C::Drapeaux},
        {"M$", C::Mesure},   {"V$", C::Version}, {"C$", C::Alimentation},
    };
    for (const auto& [texte, genre] : genres)
        if (prefixe == QLatin1String(texte))
            return genre;
    return std::nullopt;
}

} // namespace

// State shared by the public methods and the device's responder, each holding a shared_ptr to it.
// Handlers such as allumage or mesure take the mutex themselves, while helpers such as lecture,
// finDetection, etats, lectures and ecriture expect the caller to hold it.
struct LaserBoardSimulator::Etat {
    // Read without the lock: the constructor sets it before it installs the responder, and nothing
    // changes it afterwards.
    QChar carte;

    // Not recursive: calling a handler that locks, or a public method of the simulator, while
    // holding it would deadlock.
    mutable QMutex mutex;
    QString version = QStringLiteral("CTRL LASER V2.1");
    // In tenths of a volt: 240 stands for 24.0 V and is sent as "0240".
    int alimentation = 240;

    // What one laser sees. A function is shared, so that taking it out from under the lock
    // costs no copy of what it captured.
    struct Scene {
        int valeur = kRienEnVue;
        QList<int> sequence;
        qsizetype pris = 0; // values of the sequence already given by "M$"
        std::shared_ptr<const std::function<int()>> fonction;
    };
    // With both bounds at 0, the window holds just the reading 0 until "G$" sets it.
    struct Laser {
        bool allume = false;
        int min = 0;
        int max = 0;
        Scene scene;
    };
    std::array<Laser, kNbLasers + 1> lasers{}; // 1..4; 0 unused
    // Laser whose window "G$" set last, 0 when there is none. It may name a laser that is off, so
    // detectionActive() checks both.
    int enDetection = 0;
    // Stays true once "g$" or "M$" has found the laser inside its window, until a new "G$" or an
    // "X$" on that laser.
    bool memoire = false;
    int mesures = 0;

    DefautsCommandes defauts;
    // The barrier tables have seven entries so that barriers 1 to 6 index them directly; entry 0
    // is unused.
    struct Finger {
        bool present = true;
        // Empty means the default text built from the module number, such as "FINGER1 V1.4".
        QString version;
        QString drapeaux = QStringLiteral("0000000");
        QString etats = QStringLiteral("000011001");
        // Working setpoints: "H" writes them and "LC" reads them. The eeprom copy changes on a
        // saving write and comes back into ram through redemarreFinger().
        std::array<Consignes, 7> ram{};
        std::array<Consignes, 7> eeprom{};
        std::array<int, 7> recepteur{650, 650, 650, 650, 650, 650, 650};
        std::array<int, 7> courant{300, 300, 300, 300, 300, 300, 300};
        std::array<int, 7> calibrage{50, 50, 50, 50, 50, 50, 50};
        QList<int> temps{16, 32, 48, 64};
    };
    std::array<Finger, 3> fingers{}; // 1..2
    // One box for both modules: it alters the states and receiver readings of each at the moment
    // they are sent, leaving the stored values as they were.
    bool boite = false;

    // What a laser sees, read under the lock; a function is evaluated by vue() once the lock
    // is released, since it may read other simulators (the carriage's position) or this one.
    struct Lecture {
        int valeur = kRienEnVue;
        std::shared_ptr<const std::function<int()>> fonction;
        // Call it with the mutex released, as the function may come back into this simulator and
        // lock it.
        int vue() const { return fonction && *fonction ? (*fonction)() : valeur; }
    };

    // A sequence gives its next value to each "M$" (its last one for ever after); anything
    // else looks at the value last given, the first before any.
    Lecture lecture(int laser, bool mesure)
    {
        // Needs the lock. With the sequence {100, 200}, three "M$" give 100, 200, 200, while pris
        // goes on counting to 3.
        Scene& s = lasers[laser].scene;
        if (s.fonction)
            return {0, s.fonction};
        if (s.sequence.isEmpty())
            return {s.valeur, nullptr};
        const qsizetype dernier = s.sequence.size() - 1;
        if (mesure)
            return {s.sequence.at(std::min(s.pris++, dernier)), nullptr};
        // Looking does not advance the sequence. pris - 1 is the value last given; the clamp turns
        // -1 (nothing given yet) into the first value and a count past the end into the last.
        return {s.sequence.at(std::clamp<qsizetype>(s.pris - 1, 0, dernier)), nullptr};
    }

    // fixeAllume() can switch the laser off and on again without losing the detection or its
    // memory; "X$" ends it for good.
    bool detectionActive() const { return enDetection != 0 && lasers[enDetection].allume; }

    bool dansFenetre(int laser, int brut) const { return entre(brut, lasers[laser].min, lasers[laser].max); }

    void finDetection()
    {
        enDetection = 0;
        memoire = false;
    }

    // premier is the lowest digit accepted: 0 for "X$", where it means every laser, and 1 for
    // commands that need one laser.
    static bool laserValide(QChar c, int premier) { return c >= QChar(48 + premier) && c <= QChar(48 + kNbLasers); }

    // ---- the commands; each returns the payload of its answer.

    QString allumage(const QString& args)
    {
        // Takes three characters: laser, 0 or 1, and a digit that is checked but has no effect.
        // "210" switches laser 2 on, "000" switches all four off.
        QMutexLocker lock(&mutex);
        if (args.size() != 3 || !laserValide(args.at(0), 0) || (args.at(1) != QLatin1Char('0') && args.at(1) != QLatin1Char('1')) ||
            !args.at(2).isDigit())
            return QStringLiteral("NOK");
        const int laser = args.at(0).digitValue();
        const bool allume = args.at(1) == QLatin1Char('1');
        for (int n = 1; n <= kNbLasers; ++n) {
            if (laser != 0 && n != laser)
                continue;
            lasers[n].allume = allume;
            // Applies to switching on as well as off, so an "X$" sent after "G$" cancels the
            // detection and "g$" then answers "E1".
            if (n == enDetection)
                finDetection();
        }
        return QStringLiteral("OK");
    }

    QString fenetre(const QString& args)
    {
        // Nine digits: "201000500" gives laser 2 the window 100..500. A minimum above the maximum
        // is accepted and makes a window that no reading enters.
        QMutexLocker lock(&mutex);
        if (args.size() != 9 || !laserValide(args.at(0), 1) || !chiffres(QStringView(args).mid(1)))
            return QStringLiteral("NOK");
        const int laser = args.at(0).digitValue();
        lasers[laser].min = args.mid(1, 4).toInt();
        lasers[laser].max = args.mid(5, 4).toInt();
        // Replaces a detection running on another laser and forgets its memory. The laser's power
        // is not checked: on a laser that is off the answer is still "OK", but "g$" gives "E1".
        enDetection = laser;
        memoire = false;
        return QStringLiteral("OK");
    }

    QString drapeaux(const QString& args)
    {
        // Answers two digits: inside the window now, then inside at some look since "G$". The
        // memory is updated before the answer is built, so "10" cannot occur.
        if (!args.isEmpty())
            return QStringLiteral("NOK");
        QMutexLocker lock(&mutex);
        if (!detectionActive())
            return QStringLiteral("E1");
        const int laser = enDetection;
        const Lecture l = lecture(laser, false);
        // The view may be a function that reads this simulator, so it is evaluated without the
        // lock.
        lock.unlock();
        const int brut = l.vue();
        lock.relock();
        // The state may have changed while the lock was free, for example through fixeAllume(), so
        // the detection is checked again before its memory is touched.
        if (laser != enDetection || !detectionActive())
            return QStringLiteral("E1");
        const bool maintenant = dansFenetre(laser, brut);
        memoire = memoire || maintenant;
        return QString(maintenant ? QLatin1Char('1') : QLatin1Char('0')) + (memoire ? QLatin1Char('1') : QLatin1Char('0'));
    }

    QString mesure(const QString& args)
    {
        QMutexLocker lock(&mutex);
        if (args.size() != 1 || !laserValide(args.at(0), 1))
            return QStringLiteral("NOK");
        const int laser = args.at(0).digitValue();
        // A laser that is off reads "0000" and uses up no value of its sequence.
        if (!lasers[laser].allume)
            return quatreChiffres(0);
        const Lecture l = lecture(laser, true);
        lock.unlock();
        const int brut = l.vue();
        lock.relock();
        // A measurement also feeds the memory. With the window 100..500 and the sequence {300,
        // 900}, two "M$" followed by "g$" give "01": outside now, seen inside earlier.
        if (laser == enDetection && detectionActive())
            memoire = memoire || dansFenetre(laser, brut);
        return quatreChiffres(brut);
    }

    // ---- the finger modules

    static QString decimal4(int v) { return quatreChiffres(v); }
    static QString hexa4(int v)
    {
        // Keeps the low 16 bits so that the field stays at four digits: 650 gives "028A", -1 gives
        // "FFFF".
        return QStringLiteral("%1").arg(static_cast<unsigned>(v) & 0xFFFFu, 4, 16, QLatin1Char('0')).toUpper();
    }
    static bool hexa(QStringView s)
    {
        return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) {
                   // The range test comes before the cast: without it U+0141 would be cut down to
                   // 0x41 and pass as "A".
                   return c.unicode() < 128 && std::isxdigit(static_cast<unsigned char>(c.unicode())) != 0;
               });
    }
    // Callers check the text with hexa() first, since toInt gives 0 for text it cannot read.
    static int valeurHexa(QStringView s) { return s.toString().toInt(nullptr, 16); }

    // What a crossing barrier's receiver reads while a box stands between the fingers.
    static int masquee(int v) { return v / 8; }

    // Six fields of four decimal digits, barriers 1 to 6 in order.
    QString lectures(const Finger& f, bool recepteur) const
    {
        QString t;
        for (int b = 1; b <= 6; ++b) {
            int v = recepteur ? f.recepteur[static_cast<std::size_t>(b)] : f.courant[static_cast<std::size_t>(b)];
            // The box dims the receivers of barriers 3 to 6, not the emitter currents: a receiver
            // at 650 is sent as "0081".
            if (recepteur && boite && b >= 3)
                v = masquee(v);
            // Readings go out as they are, above 1023 included, in their four digits.
            t += decimal4(v);
        }
        return t;
    }

    QString etats(const Finger& f) const
    {
        // Works on a copy, so the stored states come back when the box goes. The default
        // "000011001" becomes "001100001" with a box. The size test in the loop allows for a
        // shorter text set by fixeFingerEtats().
        QString e = f.etats;
        if (boite) // the crossing barriers see the box: LSI, LSO on, FS1, FS2 (inverted) off
            for (int p = 3; p <= 6 && p <= e.size(); ++p)
                e[p - 1] = p <= 4 ? QLatin1Char('1') : QLatin1Char('0');
        return e;
    }

    std::optional<Reponse> repondFinger(const QString& cmd)
    {
        // The caller has checked that there are at least three characters: letter, "%", module. An
        // unknown module or command returns nullopt, so the device stays silent instead of
        // answering "NOK".
        const QChar module = cmd.at(2);
        if (module != QLatin1Char('1') && module != QLatin1Char('2'))
            return std::nullopt;
        const int n = module.digitValue();
        // Held to the end, which suits the helpers called below since none of them locks.
        QMutexLocker lock(&mutex);
        Finger& f = fingers[static_cast<std::size_t>(n)];
        const QString args = cmd.mid(3);
        Reponse r;
        Commande genre = Commande::FingerVersion;
        const QChar c = cmd.at(0);
        if (c == QLatin1Char('V') && args.isEmpty()) {
            genre = Commande::FingerVersion;
            r.texte = f.version.isEmpty() ? QStringLiteral("FINGER%1 V1.4").arg(n) : f.version;
        } else if (c == QLatin1Char('L') && args == QLatin1String("2")) {
            genre = Commande::FingerDrapeaux;
            r.texte = f.drapeaux;
        } else if (c == QLatin1Char('L') && args == QLatin1String("E")) {
            genre = Commande::FingerEtats;
            r.texte = etats(f);
        } else if (c == QLatin1Char('L') && args == QLatin1String("B")) {
            genre = Commande::FingerRecepteurs;
            r.texte = lectures(f, true);
        } else if (c == QLatin1Char('L') && args == QLatin1String("I")) {
            genre = Commande::FingerCourants;
            r.texte = lectures(f, false);
        } else if (c == QLatin1Char('L') && args == QLatin1String("1")) {
            genre = Commande::FingerTemps;
            for (int t : f.temps)
                r.texte += hexa4(t);
        } else if (c == QLatin1Char('L') && args == QLatin1String("3")) {
            genre = Commande::FingerCalibrage;
            for (int b = 1; b <= 6; ++b)
                r.texte += hexa4(f.calibrage[static_cast<std::size_t>(b)]);
        } else if (c == QLatin1Char('L') && args.size() == 3 && args.at(0) == QLatin1Char('C')) {
            genre = Commande::FingerConsignes;
            // The barrier number is two hexadecimal digits, as in "C03". Text that is not
            // hexadecimal becomes 0 and so falls into the "NOK" case.
            const int b = hexa(QStringView(args).mid(1)) ? valeurHexa(QStringView(args).mid(1)) : 0;
            if (b < 1 || b > 6) {
                r.texte = QStringLiteral("NOK");
            } else {
                const Consignes& k = f.ram[static_cast<std::size_t>(b)];
                // Setpoints are read back in decimal although "H" writes them in hexadecimal: a
                // value written as "028A" comes back as "0650".
                r.texte = decimal4(k.courant) + decimal4(k.recepMin) + decimal4(k.recepMax) + decimal4(k.controleMin) +
                          decimal4(k.controleMax);
            }
        } else if (c == QLatin1Char('H')) {
            genre = Commande::FingerEcriture;
            r.texte = ecriture(f, args);
        } else {
            return std::nullopt;
        }
        // The command has already been carried out here, so an "H" write to an absent module is
        // stored even though its answer is silenced.
        if (!f.present)
            r.mode = Reponse::Muette;
        (void)defauts.applique(static_cast<int>(genre), module, cmd, r);
        return r;
    }

    // "E" m bb Ic Imin Imax or "R" m bb Rmin Rmax, values in four hexadecimal digits.
    static QString ecriture(Finger& f, const QString& args)
    {
        const bool emetteur = args.startsWith(QLatin1Char('E'));
        const bool recepteur = args.startsWith(QLatin1Char('R'));
        // One letter, one save flag, two digits of barrier, then three values of four digits (16
        // in all) or two values (12 in all).
        const qsizetype longueur = emetteur ? 16 : 12;
        if ((!emetteur && !recepteur) || args.size() != longueur ||
            (args.at(1) != QLatin1Char('0') && args.at(1) != QLatin1Char('1')) || !hexa(QStringView(args).mid(2)))
            return QStringLiteral("NOK");
        const int b = valeurHexa(QStringView(args).mid(2, 2));
        if (b < 1 || b > 6)
            return QStringLiteral("NOK");
        Consignes& k = f.ram[static_cast<std::size_t>(b)];
        if (emetteur) {
            // "E103012C00640320" gives barrier 3 a current of 300 and control limits of 100 and
            // 800, and saves them.
            k.courant = valeurHexa(QStringView(args).mid(4, 4));
            k.controleMin = valeurHexa(QStringView(args).mid(8, 4));
            k.controleMax = valeurHexa(QStringView(args).mid(12, 4));
        } else {
            k.recepMin = valeurHexa(QStringView(args).mid(4, 4));
            k.recepMax = valeurHexa(QStringView(args).mid(8, 4));
        }
        // Saves the barrier's whole record, not just the fields of this command: receiver limits
        // written earlier with flag 0 are saved too by an "E" write with flag 1.
        if (args.at(1) == QLatin1Char('1'))
            f.eeprom[static_cast<std::size_t>(b)] = k;
        return QStringLiteral("OK");
    }

    // The answer to a command of this board, nullopt for a command it does not answer.
    std::optional<Reponse> repond(const QString& cmd)
    {
        // Must come before the board test, because a finger command carries its module number
        // where a board command carries the board's character.
        if (cmd.size() >= 3 && cmd.at(1) == QLatin1Char('%'))
            return repondFinger(cmd);
        // A command for another board gets no answer at all.
        if (cmd.size() < 3 || cmd.at(2) != carte)
            return std::nullopt;
        const std::optional<Commande> genre = genreCommande(QStringView(cmd).left(2));
        if (!genre)
            return std::nullopt;
        const QString args = cmd.mid(3);
        Reponse r;
        // The lock is not held here, since the handlers take it themselves.
        switch (*genre) {
        case Commande::Allumage: r.texte = allumage(args); break;
        case Commande::Fenetre: r.texte = fenetre(args); break;
        case Commande::Drapeaux: r.texte = drapeaux(args); break;
        case Commande::Mesure: r.texte = mesure(args); break;
        case Commande::Version: {
            // Has its own block so that the lock is released before the one taken after the
            // switch.
            QMutexLocker lock(&mutex);
            r.texte = args.isEmpty() ? version : QStringLiteral("NOK");
            break;
        }
        case Commande::Alimentation: {
            QMutexLocker lock(&mutex);
            r.texte = args.isEmpty() ? quatreChiffres(alimentation) : QStringLiteral("NOK");
            break;
        }
        default: // the finger modules' kinds, answered by repondFinger
            return std::nullopt;
        }
        // Faults come after the handler, so a command whose answer is silenced has still acted: a
        // mute "X$" does switch the laser.
        QMutexLocker lock(&mutex);
        (void)defauts.applique(static_cast<int>(*genre), QChar(), cmd, r);
        // Counts each "M$" whose answer is not mute, including those answered "NOK" or read from a
        // laser that is off.
        if (*genre == Commande::Mesure && r.mode != Reponse::Muette)
            ++mesures;
        return r;
    }

};

LaserBoardSimulator::LaserBoardSimulator(QChar carte)
    : etat_(std::make_shared<Etat>()), device_(std::make_unique<DeviceSimulator>(QStringLiteral("2"), carte))
{
    // Must be set before the responder is installed, which reads it without the lock.
    etat_->carte = carte;
    // The device outlives no call of its responder: its thread stops before it goes.
    device_->repondeur([e = etat_, d = device_.get()](const QString& cmd) {
        // The lambda shares ownership of the state but holds the device by plain pointer, since
        // the device owns the lambda. repond() can lock because the responder is called with no
        // lock held.
        std::optional<Reponse> r = e->repond(cmd);
        // A raw answer: the board's frame without its leading "/".
        if (r && r->mode == Reponse::Brute)
            r->texte = QString::fromLatin1(d->trameReponse(r->texte).mid(1));
        return r;
    });
}

LaserBoardSimulator::~LaserBoardSimulator() = default;

quint16 LaserBoardSimulator::ecouteTcp(quint16 port)
{
    return device_->ecouteTcp(port);
}

QString LaserBoardSimulator::ouvrePty()
{
    return device_->ouvrePty();
}

void LaserBoardSimulator::fixeVersion(const QString& version)
{
    QMutexLocker lock(&etat_->mutex);
    etat_->version = version;
}

void LaserBoardSimulator::fixeAlimentation(int dixiemesDeVolt)
{
    QMutexLocker lock(&etat_->mutex);
    etat_->alimentation = dixiemesDeVolt;
}

namespace {

bool laserScene(int laser)
{
    // Leaves out 0, which has a slot in the table but is no laser; callers ignore such a number or
    // return a neutral value.
    return laser >= 1 && laser <= kNbLasers;
}

} // namespace

void LaserBoardSimulator::fixeValeur(int laser, int brut)
{
    if (!laserScene(laser))
        return;
    QMutexLocker lock(&etat_->mutex);
    // Replaces the whole scene, so an earlier sequence or function no longer applies.
    etat_->lasers[laser].scene = {brut, {}, 0, nullptr};
}

void LaserBoardSimulator::fixeSequence(int laser, const QList<int>& bruts)
{
    if (!laserScene(laser))
        return;
    QMutexLocker lock(&etat_->mutex);
    // Starts again at the first value. An empty list leaves the laser with nothing in view, 9999.
    etat_->lasers[laser].scene = {kRienEnVue, bruts, 0, nullptr};
}

void LaserBoardSimulator::fixeFonction(int laser, std::function<int()> brut)
{
    if (!laserScene(laser))
        return;
    // An empty function becomes a null pointer, so the laser sees 9999. The function runs in the
    // device's thread for "g$" and "M$" and in the caller's for detection(), so it must cope with
    // both.
    auto f = brut ? std::make_shared<const std::function<int()>>(std::move(brut)) : nullptr;
    QMutexLocker lock(&etat_->mutex);
    etat_->lasers[laser].scene = {kRienEnVue, {}, 0, std::move(f)};
}

void LaserBoardSimulator::fixeAllume(int laser, bool allume)
{
    QMutexLocker lock(&etat_->mutex);
    // 0 means all lasers, and a number out of range matches none. Unlike "X$", this leaves the
    // window, the detection and its memory in place.
    for (int n = 1; n <= kNbLasers; ++n)
        if (laser == 0 || n == laser)
            etat_->lasers[n].allume = allume;
}

bool LaserBoardSimulator::allume(int laser) const
{
    if (!laserScene(laser))
        return false;
    QMutexLocker lock(&etat_->mutex);
    return etat_->lasers[laser].allume;
}

int LaserBoardSimulator::laserEnDetection() const
{
    QMutexLocker lock(&etat_->mutex);
    // Still names the laser after fixeAllume() has switched it off.
    return etat_->enDetection;
}

int LaserBoardSimulator::detectMin(int laser) const
{
    if (!laserScene(laser))
        return 0;
    QMutexLocker lock(&etat_->mutex);
    return etat_->lasers[laser].min;
}

int LaserBoardSimulator::detectMax(int laser) const
{
    if (!laserScene(laser))
        return 0;
    QMutexLocker lock(&etat_->mutex);
    return etat_->lasers[laser].max;
}

bool LaserBoardSimulator::detection() const
{
    // Gives the present state without advancing a sequence or setting the memory. The window is
    // copied together with the reading, so the comparison needs no lock once the view has been
    // evaluated.
    QMutexLocker lock(&etat_->mutex);
    if (!etat_->detectionActive())
        return false;
    const int laser = etat_->enDetection;
    const int min = etat_->lasers[laser].min;
    const int max = etat_->lasers[laser].max;
    const Etat::Lecture l = etat_->lecture(laser, false);
    lock.unlock();
    return entre(l.vue(), min, max);
}

bool LaserBoardSimulator::detectionMemorisee() const
{
    QMutexLocker lock(&etat_->mutex);
    // Reflects what "g$" and "M$" have found; a true result from detection() does not set it.
    return etat_->memoire;
}

void LaserBoardSimulator::fixeDefaut(Commande commande, const Reponse& defaut, int nombre, int apres)
{
    // Board commands have no module, so the null character is given here just as repond() gives
    // it.
    QMutexLocker lock(&etat_->mutex);
    etat_->defauts.ajoute(static_cast<int>(commande), QChar(), defaut, nombre, apres);
}

void LaserBoardSimulator::fixeDefautFinger(int finger, Commande commande, const Reponse& defaut, int nombre, int apres)
{
    QMutexLocker lock(&etat_->mutex);
    // Finger 0: either module.
    etat_->defauts.ajoute(static_cast<int>(commande), finger == 0 ? QChar() : QChar(u'0' + finger), defaut, nombre,
                          apres);
}

namespace {

// These two tests also guard the table indexes, where slot 0 exists but is unused.
bool fingerValide(int finger) { return finger == 1 || finger == 2; }
bool barriereValide(int barriere) { return barriere >= 1 && barriere <= 6; }

} // namespace

void LaserBoardSimulator::fixeFingerPresent(int finger, bool present)
{
    if (!fingerValide(finger))
        return;
    QMutexLocker lock(&etat_->mutex);
    // An absent module keeps its state and can still be set up; its answers are made mute.
    etat_->fingers[static_cast<std::size_t>(finger)].present = present;
}

void LaserBoardSimulator::fixeFingerVersion(int finger, const QString& version)
{
    if (!fingerValide(finger))
        return;
    QMutexLocker lock(&etat_->mutex);
    // An empty text brings back the default version.
    etat_->fingers[static_cast<std::size_t>(finger)].version = version;
}

void LaserBoardSimulator::fixeFingerDrapeaux(int finger, const QString& drapeaux)
{
    if (!fingerValide(finger))
        return;
    QMutexLocker lock(&etat_->mutex);
    etat_->fingers[static_cast<std::size_t>(finger)].drapeaux = drapeaux;
}

void LaserBoardSimulator::fixeFingerEtats(int finger, const QString& etats)
{
    if (!fingerValide(finger))
        return;
    QMutexLocker lock(&etat_->mutex);
    // Stored as given; the box's effect is laid over it when the states are sent.
    etat_->fingers[static_cast<std::size_t>(finger)].etats = etats;
}

void LaserBoardSimulator::fixeFingerConsignes(int finger, int barriere, const Consignes& c)
{
    if (!fingerValide(finger) || !barriereValide(barriere))
        return;
    QMutexLocker lock(&etat_->mutex);
    auto& f = etat_->fingers[static_cast<std::size_t>(finger)];
    // Both copies are set, so redemarreFinger() does not undo the setting.
    f.ram[static_cast<std::size_t>(barriere)] = c;
    f.eeprom[static_cast<std::size_t>(barriere)] = c;
}

LaserBoardSimulator::Consignes LaserBoardSimulator::fingerConsignes(int finger, int barriere) const
{
    if (!fingerValide(finger) || !barriereValide(barriere))
        return {};
    QMutexLocker lock(&etat_->mutex);
    return etat_->fingers[static_cast<std::size_t>(finger)].ram[static_cast<std::size_t>(barriere)];
}

LaserBoardSimulator::Consignes LaserBoardSimulator::fingerConsignesEeprom(int finger, int barriere) const
{
    if (!fingerValide(finger) || !barriereValide(barriere))
        return {};
    QMutexLocker lock(&etat_->mutex);
    // Differs from fingerConsignes() after a write with flag 0, until redemarreFinger() or a
    // saving write makes them equal.
    return etat_->fingers[static_cast<std::size_t>(finger)].eeprom[static_cast<std::size_t>(barriere)];
}

void LaserBoardSimulator::fixeFingerLectures(int finger, int barriere, int recepteur, int courant, int calibrage)
{
    if (!fingerValide(finger) || !barriereValide(barriere))
        return;
    QMutexLocker lock(&etat_->mutex);
    auto& f = etat_->fingers[static_cast<std::size_t>(finger)];
    const auto b = static_cast<std::size_t>(barriere);
    // Give the reading without a box, as the division by 8 is applied when it is sent.
    f.recepteur[b] = recepteur;
    f.courant[b] = courant;
    f.calibrage[b] = calibrage;
}

void LaserBoardSimulator::fixeFingerTemps(int finger, const QList<int>& temps)
{
    if (!fingerValide(finger))
        return;
    QMutexLocker lock(&etat_->mutex);
    // The answer has four hexadecimal digits per entry, whatever the length of the list: the
    // default 16, 32, 48, 64 is sent as "0010002000300040".
    etat_->fingers[static_cast<std::size_t>(finger)].temps = temps;
}

void LaserBoardSimulator::fixeBoiteEntreDoigts(bool boite)
{
    QMutexLocker lock(&etat_->mutex);
    etat_->boite = boite;
}

void LaserBoardSimulator::redemarreFinger(int finger)
{
    if (!fingerValide(finger))
        return;
    QMutexLocker lock(&etat_->mutex);
    auto& f = etat_->fingers[static_cast<std::size_t>(finger)];
    // Setpoints written with flag 0 are lost, as after a power cut; flags, states and readings
    // stay.
    f.ram = f.eeprom;
}

void LaserBoardSimulator::effaceDefauts()
{
    QMutexLocker lock(&etat_->mutex);
    // Clears the faults of the board and of both modules, but a module made absent by
    // fixeFingerPresent() stays absent.
    etat_->defauts.efface();
}

QStringList LaserBoardSimulator::commandesRecues() const
{
    return device_->commandesRecues();
}

int LaserBoardSimulator::nbMesures() const
{
    QMutexLocker lock(&etat_->mutex);
    return etat_->mesures;
}

} // namespace peers
