#include "peers/devices/XzControllerSimulator.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QRegularExpression>

#include <optional>
#include <utility>

namespace peers {

namespace {

constexpr int kDrive = 5101;
constexpr int kDriveRegister = 5102;
constexpr int kDriveRequest = 5103;
constexpr int kDriveValue = 5104;
constexpr int kChecksum = 5099;
constexpr int kFlags = 5100;
constexpr int kHomingX = 5014;
constexpr int kHomingZ = 5015;

// A whole number in n characters as the controller writes it: zeros in front, a minus sign
// first for a negative one.
QString nombre(qint64 v, int n)
{
    if (v < 0)
        return QLatin1Char('-') + QString::number(-v).rightJustified(n - 1, QLatin1Char('0'));
    return QString::number(v).rightJustified(n, QLatin1Char('0'));
}

QString hex4(quint16 v)
{
    return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper();
}

bool chiffres(const QString& s, int n)
{
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    return s.size() == n && digits.match(s).hasMatch();
}

bool hexa(const QString& s, int n)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9A-Fa-f]+$"));
    return s.size() == n && digits.match(s).hasMatch();
}

} // namespace

struct XzControllerSimulator::Etat {
    Genre genre;
    QChar adresse;

    mutable QMutex mutex;
    QString version = QStringLiteral("XZ-V2.1");
    qint32 x = 0, z = 0;
    QChar lettre = QLatin1Char('a');
    QList<QPair<qint32, qint32>> fronts;
    QHash<int, quint16> registres;
    QHash<int, int> e2prom;
    int statut = 0;
    QHash<QPair<int, int>, quint16> variateurs;
    IssueVariateur issue = IssueVariateur::Terminee;
    quint16 codeErreurVariateur = 0;
    struct Defaut {
        Commande commande;
        int registre;
        Reponse reponse;
    };
    QList<Defaut> defauts;
    AvantLecture avantLecture;

    quint16 lit(int r) const
    {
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
            v &= static_cast<quint16>(~0xC);
        }
        registres[r] = v;
        if (r == kDriveRequest && (v == 0x1 || v == 0x10))
            requeteVariateur(v == 0x10);
    }

    void requeteVariateur(bool ecriture)
    {
        switch (issue) {
        case IssueVariateur::Jamais:
            return;
        case IssueVariateur::Erreur:
            registres[kDriveValue] = codeErreurVariateur;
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
        if (!chiffres(champs.left(5), 5) || (ecriture ? !hexa(champs.mid(5), 4) : champs.size() != 5)) {
            a.reponse = QStringLiteral("NOK");
            return a;
        }
        a.registre = champs.left(5).toInt();
        if (ecriture) {
            ecrit(a.registre, static_cast<quint16>(champs.mid(5).toUInt(nullptr, 16)));
            a.reponse = ok;
        } else {
            if (avantLecture)
                avantLecture(a.registre, registres);
            a.reponse = ok + hex4(lit(a.registre));
        }
        return a;
    }

    std::optional<Analyse> analyse(const QString& cmd)
    {
        const bool automate = genre == Genre::Automate;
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
            return Analyse{Commande::Position, -1, position(x, z) + lettre};
        if (lettre0 == QLatin1Char('V') && reste.isEmpty())
            return Analyse{Commande::Version, -1, version};
        if (lettre0 == QLatin1Char('T') && reste == QLatin1String("P")) {
            const QPair<qint32, qint32> f = fronts.isEmpty() ? QPair<qint32, qint32>(0, 0) : fronts.takeFirst();
            return Analyse{Commande::FrontCapte, -1, position(f.first, f.second)};
        }
        if (lettre0 == QLatin1Char('D'))
            return Analyse{Commande::Deplacement, -1, ok};
        if (lettre0 == QLatin1Char('M'))
            return Analyse{Commande::Manuel, -1, ok};
        if (lettre0 == QLatin1Char('Z'))
            return Analyse{Commande::Homing, -1, ok};
        if (lettre0 == QLatin1Char('S') && !reste.isEmpty()) {
            const bool ecriture = reste.at(0) == QLatin1Char('W');
            if (!ecriture && reste.at(0) != QLatin1Char('R'))
                return std::nullopt;
            if (automate)
                return registreAutomate(ecriture, reste.mid(1), ecriture ? QStringLiteral("SWOK") : QStringLiteral("SR"));
            const QString champs = reste.mid(1);
            Analyse a{ecriture ? Commande::EcritureE2prom : Commande::LectureE2prom, -1, {}};
            if (!chiffres(champs, ecriture ? 6 : 3)) {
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
        if (!automate && lettre0 == QLatin1Char('C') && reste.isEmpty())
            return Analyse{Commande::Statut, -1, QStringLiteral("ST") + QChar(48 + (statut & 0xF))};
        if (!automate && lettre0 == QLatin1Char('R'))
            return Analyse{Commande::Parametre, -1, ok};
        return std::nullopt;
    }

    std::optional<Reponse> repond(const QString& cmd)
    {
        QMutexLocker lock(&mutex);
        const std::optional<Analyse> a = analyse(cmd);
        if (!a)
            return std::nullopt;
        Reponse r{a->reponse};
        for (const Defaut& d : defauts) {
            if (d.commande != a->commande || (d.registre >= 0 && d.registre != a->registre))
                continue;
            r.mode = d.reponse.mode;
            r.delaiMs = d.reponse.delaiMs;
            if (!d.reponse.texte.isEmpty())
                r.texte = d.reponse.texte;
        }
        if (r.mode == Reponse::Brute)
            r.texte = adresse + r.texte + QLatin1Char('\r');
        return r;
    }
};

const QList<int>& XzControllerSimulator::RegistresParametres()
{
    static const QList<int> r = {5034, 5046, 5047, 5040, 5037, 5039, 5042, 5035, 5036,
                                 5062, 5074, 5075, 5068, 5065, 5067, 5070, 5063, 5064};
    return r;
}

XzControllerSimulator::XzControllerSimulator(Genre genre, QChar adresse)
    : etat_(std::make_shared<Etat>()), device_(std::make_unique<DeviceSimulator>(QStringLiteral("1"), adresse))
{
    etat_->genre = genre;
    etat_->adresse = adresse;
    if (genre == Genre::Automate)
        etat_->version = QStringLiteral("PLC-XZ 2.4");
    device_->repondeur([e = etat_](const QString& cmd) { return e->repond(cmd); });
}

XzControllerSimulator::~XzControllerSimulator() = default;

quint16 XzControllerSimulator::ecouteTcp()
{
    return device_->ecouteTcp();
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
    QMutexLocker lock(&etat_->mutex);
    etat_->x = x;
    etat_->z = z;
    etat_->lettre = etat;
}

void XzControllerSimulator::ajouteFront(qint32 x, qint32 z)
{
    QMutexLocker lock(&etat_->mutex);
    etat_->fronts.append({x, z});
}

qsizetype XzControllerSimulator::nbFronts() const
{
    QMutexLocker lock(&etat_->mutex);
    return etat_->fronts.size();
}

void XzControllerSimulator::fixeRegistre(int registre, quint16 valeur)
{
    QMutexLocker lock(&etat_->mutex);
    etat_->registres[registre] = valeur;
}

quint16 XzControllerSimulator::registre(int registre) const
{
    QMutexLocker lock(&etat_->mutex);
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

void XzControllerSimulator::fixeAvantLecture(AvantLecture f)
{
    QMutexLocker lock(&etat_->mutex);
    etat_->avantLecture = std::move(f);
}

QStringList XzControllerSimulator::commandesRecues() const
{
    return device_->commandesRecues();
}

} // namespace peers
