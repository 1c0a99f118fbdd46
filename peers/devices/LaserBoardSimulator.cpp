#include "peers/devices/LaserBoardSimulator.h"

#include "peers/devices/DefautsCommandes.h"

#include <QMutex>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace peers {

namespace {

constexpr int kNbLasers = 4;
// What a laser sees until the test says otherwise: nothing within its range.
constexpr int kRienEnVue = 9999;

bool entre(int brut, int min, int max)
{
    const int v = std::clamp(brut, 0, 9999);
    return min <= v && v <= max;
}

bool chiffres(QStringView s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
}

// A number in the board's four-digit field.
QString quatreChiffres(int v)
{
    return QStringLiteral("%1").arg(std::clamp(v, 0, 9999), 4, 10, QLatin1Char('0'));
}

std::optional<LaserBoardSimulator::Commande> genreCommande(QStringView prefixe)
{
    using C = LaserBoardSimulator::Commande;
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

struct LaserBoardSimulator::Etat {
    QChar carte;

    mutable QMutex mutex;
    QString version = QStringLiteral("CTRL LASER V2.1");
    int alimentation = 240;

    // What one laser sees. A function is shared, so that taking it out from under the lock
    // costs no copy of what it captured.
    struct Scene {
        int valeur = kRienEnVue;
        QList<int> sequence;
        qsizetype pris = 0; // values of the sequence already given by "M$"
        std::shared_ptr<const std::function<int()>> fonction;
    };
    struct Laser {
        bool allume = false;
        int min = 0;
        int max = 0;
        Scene scene;
    };
    std::array<Laser, kNbLasers + 1> lasers{}; // 1..4; 0 unused
    int enDetection = 0;
    bool memoire = false;
    int mesures = 0;

    DefautsCommandes defauts;

    // What a laser sees, read under the lock; a function is evaluated by vue() once the lock
    // is released, since it may read other simulators (the carriage's position) or this one.
    struct Lecture {
        int valeur = kRienEnVue;
        std::shared_ptr<const std::function<int()>> fonction;
        int vue() const { return fonction && *fonction ? (*fonction)() : valeur; }
    };

    // A sequence gives its next value to each "M$" (its last one for ever after); anything
    // else looks at the value last given, the first before any.
    Lecture lecture(int laser, bool mesure)
    {
        Scene& s = lasers[laser].scene;
        if (s.fonction)
            return {0, s.fonction};
        if (s.sequence.isEmpty())
            return {s.valeur, nullptr};
        const qsizetype dernier = s.sequence.size() - 1;
        if (mesure)
            return {s.sequence.at(std::min(s.pris++, dernier)), nullptr};
        return {s.sequence.at(std::clamp<qsizetype>(s.pris - 1, 0, dernier)), nullptr};
    }

    bool detectionActive() const { return enDetection != 0 && lasers[enDetection].allume; }

    bool dansFenetre(int laser, int brut) const { return entre(brut, lasers[laser].min, lasers[laser].max); }

    void finDetection()
    {
        enDetection = 0;
        memoire = false;
    }

    static bool laserValide(QChar c, int premier) { return c >= QChar(48 + premier) && c <= QChar(48 + kNbLasers); }

    // ---- the commands; each returns the payload of its answer.

    QString allumage(const QString& args)
    {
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
            if (n == enDetection)
                finDetection();
        }
        return QStringLiteral("OK");
    }

    QString fenetre(const QString& args)
    {
        QMutexLocker lock(&mutex);
        if (args.size() != 9 || !laserValide(args.at(0), 1) || !chiffres(QStringView(args).mid(1)))
            return QStringLiteral("NOK");
        const int laser = args.at(0).digitValue();
        lasers[laser].min = args.mid(1, 4).toInt();
        lasers[laser].max = args.mid(5, 4).toInt();
        enDetection = laser;
        memoire = false;
        return QStringLiteral("OK");
    }

    QString drapeaux(const QString& args)
    {
        if (!args.isEmpty())
            return QStringLiteral("NOK");
        QMutexLocker lock(&mutex);
        if (!detectionActive())
            return QStringLiteral("E1");
        const int laser = enDetection;
        const Lecture l = lecture(laser, false);
        lock.unlock();
        const int brut = l.vue();
        lock.relock();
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
        if (!lasers[laser].allume)
            return quatreChiffres(0);
        const Lecture l = lecture(laser, true);
        lock.unlock();
        const int brut = l.vue();
        lock.relock();
        if (laser == enDetection && detectionActive())
            memoire = memoire || dansFenetre(laser, brut);
        return quatreChiffres(brut);
    }

    // The answer to a command of this board, nullopt for a command it does not answer.
    std::optional<Reponse> repond(const QString& cmd)
    {
        if (cmd.size() < 3 || cmd.at(2) != carte)
            return std::nullopt;
        const std::optional<Commande> genre = genreCommande(QStringView(cmd).left(2));
        if (!genre)
            return std::nullopt;
        const QString args = cmd.mid(3);
        Reponse r;
        switch (*genre) {
        case Commande::Allumage: r.texte = allumage(args); break;
        case Commande::Fenetre: r.texte = fenetre(args); break;
        case Commande::Drapeaux: r.texte = drapeaux(args); break;
        case Commande::Mesure: r.texte = mesure(args); break;
        case Commande::Version: {
            QMutexLocker lock(&mutex);
            r.texte = args.isEmpty() ? version : QStringLiteral("NOK");
            break;
        }
        case Commande::Alimentation: {
            QMutexLocker lock(&mutex);
            r.texte = args.isEmpty() ? quatreChiffres(alimentation) : QStringLiteral("NOK");
            break;
        }
        }
        QMutexLocker lock(&mutex);
        (void)defauts.applique(static_cast<int>(*genre), QChar(), cmd, r);
        if (*genre == Commande::Mesure && r.mode != Reponse::Muette)
            ++mesures;
        return r;
    }

};

LaserBoardSimulator::LaserBoardSimulator(QChar carte)
    : etat_(std::make_shared<Etat>()), device_(std::make_unique<DeviceSimulator>(QStringLiteral("2"), carte))
{
    etat_->carte = carte;
    // The device outlives no call of its responder: its thread stops before it goes.
    device_->repondeur([e = etat_, d = device_.get()](const QString& cmd) {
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
    return laser >= 1 && laser <= kNbLasers;
}

} // namespace

void LaserBoardSimulator::fixeValeur(int laser, int brut)
{
    if (!laserScene(laser))
        return;
    QMutexLocker lock(&etat_->mutex);
    etat_->lasers[laser].scene = {brut, {}, 0, nullptr};
}

void LaserBoardSimulator::fixeSequence(int laser, const QList<int>& bruts)
{
    if (!laserScene(laser))
        return;
    QMutexLocker lock(&etat_->mutex);
    etat_->lasers[laser].scene = {kRienEnVue, bruts, 0, nullptr};
}

void LaserBoardSimulator::fixeFonction(int laser, std::function<int()> brut)
{
    if (!laserScene(laser))
        return;
    auto f = brut ? std::make_shared<const std::function<int()>>(std::move(brut)) : nullptr;
    QMutexLocker lock(&etat_->mutex);
    etat_->lasers[laser].scene = {kRienEnVue, {}, 0, std::move(f)};
}

void LaserBoardSimulator::fixeAllume(int laser, bool allume)
{
    QMutexLocker lock(&etat_->mutex);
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
    return etat_->memoire;
}

void LaserBoardSimulator::fixeDefaut(Commande commande, const Reponse& defaut, int nombre, int apres)
{
    QMutexLocker lock(&etat_->mutex);
    etat_->defauts.ajoute(static_cast<int>(commande), QChar(), defaut, nombre, apres);
}

void LaserBoardSimulator::effaceDefauts()
{
    QMutexLocker lock(&etat_->mutex);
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
