#include "station/learning/CarteLasers.h"

#include "station/core/Station.h"
#include "station/motion/GeometrieAxes.h"
#include "station/stock/Journaux.h"
#include "station/stock/OperationsStock.h"

#include <cmath>
#include <limits>

namespace {

constexpr int kPortCarteLasers = 0;
constexpr int kTimeOutMs = 1500;
const QString kTypeTrame = QStringLiteral("2");
const QString kTagCarteLasers = QStringLiteral("M");

const QString kInconnu = QStringLiteral("Err:L99-inconnu");
const QString kTimeOut = QStringLiteral("Err:L13-Time Out carte Lasers");
const QString kTimeOutMesure = QStringLiteral("Err:L03-Time Out carte Lasers");
const QString kPasEnDetection = QStringLiteral("Err:L11-laser non allumé ou pas en mode detect");
const QString kArretDemande = QStringLiteral("  (appuyer sur 'Annuler' pour arreter la lecture a partir du PC)");

// The board takes a window bound as four digits: anything else would be cut to its last
// four and open a window the operator never set.
constexpr qint32 kMaxFenetre = 9999;

QChar chiffre(qint32 n)
{
    return QChar(static_cast<char16_t>(48 + n));
}

QString quatreChiffres(qint32 v)
{
    return QString::number(v).rightJustified(4, QLatin1Char('0'));
}

// The raw value a reply to "M$" carries: its first four characters, all digits. A reply of
// another shape (short, letters, a sign) is no measurement.
bool valeurBrute(const QString& reponse, qint32& v)
{
    if (reponse.size() < 4)
        return false;
    v = 0;
    for (int i = 0; i < 4; ++i) {
        const QChar c = reponse.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + (c.unicode() - '0');
    }
    return true;
}

// Passes per second since debut; a pass of no measurable length counts as one millisecond.
double cadence(double debut, double maintenant)
{
    const double ms = maintenant - debut;
    return 1000.0 / (ms >= 1.0 ? ms : 1.0);
}

} // namespace

QString CarteLasers::CommandeLaser(qint32 laser, const QString& ordre)
{
    QString copie = ordre;
    return CommandeLaser(laser, copie);
}

QString CarteLasers::CommandeLaser(qint32 laser, QString& ordre)
{
    if (station_.Options().Value(QStringLiteral("ChkSimulLaser")))
        return QStringLiteral("Ok");
    QString resultat = kInconnu;
    DevicePorts& ports = station_.Ports();
    Traces& m = station_.Messages();
    ports.VideBuffer(kPortCarteLasers);
    ordre = ordre.toUpper();
    if (laser < 0 || laser > 4)
        return resultat;
    const QChar carte = chiffre(station_.Params().AdresseCarteLasers);
    const QString prefixe = carte + QString(chiffre(laser));

    if (ordre == QLatin1String("ON") || ordre == QLatin1String("OFF")) {
        const QString texte = QStringLiteral("X$") + prefixe + (ordre == QLatin1String("ON") ? QLatin1Char('1') : QLatin1Char('0')) +
                              QLatin1Char('0');
        const QString reponse = ports.EnvoiCommande(kPortCarteLasers, texte, kTypeTrame, kTimeOutMs);
        if (reponse.startsWith(QLatin1String("Err:")))
            return kTimeOut;
        return QStringLiteral("Ok");
    }

    if (ordre == QLatin1String("DETECTGOULOTTE")) {
        // Laser 0 sends element 0's window, which holds no laser: the board is the judge.
        const ParamLaser& p = station_.Params().TabLasers[static_cast<size_t>(laser)];
        m.AfficheMessage(QStringLiteral("detect goulotte laser: ") + QString::number(laser) + QStringLiteral(" de ") +
                             QString::number(p.DetectMin) + QStringLiteral(" --> ") + QString::number(p.DetectMax),
                         kTagCarteLasers);
        if (p.DetectMin < 0 || p.DetectMin > kMaxFenetre || p.DetectMax < 0 || p.DetectMax > kMaxFenetre)
            return QStringLiteral("Err:L14-fenêtre de détection hors limites (") + QString::number(p.DetectMin) +
                   QStringLiteral(" --> ") + QString::number(p.DetectMax) + QStringLiteral(", 0 à 9999)");
        const QString reponse = ports.EnvoiCommande(
            kPortCarteLasers, QStringLiteral("G$") + prefixe + quatreChiffres(p.DetectMin) + quatreChiffres(p.DetectMax), kTypeTrame,
            kTimeOutMs);
        if (reponse.startsWith(QLatin1String("Err:")))
            return kTimeOut;
        if (reponse != QLatin1String("OK"))
            return QStringLiteral("Err:L12-") + reponse;
        return QStringLiteral("Ok");
    }

    if (ordre == QLatin1String("LECTUREDETECTCONTINU")) {
        resultat = QStringLiteral("Ok");
        station_.ArretDemande = false;
        while (!station_.ArretDemande) {
            const double debut = m.Chrono();
            qint32 brut = 0;
            (void)MesureLaser(laser, brut, 2);
            const QString reponse = ports.EnvoiCommande(kPortCarteLasers, QStringLiteral("g$") + carte, kTypeTrame, kTimeOutMs);
            m.AfficheMessage(QStringLiteral("clear"), kTagCarteLasers);
            m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" --> ") + reponse + QStringLiteral("   ") + kArretDemande,
                             kTagCarteLasers);
            if (reponse.startsWith(QLatin1String("Err:"))) {
                // A cancel that cut the exchange short is the end the operator asked for.
                if (!station_.ArretDemande)
                    resultat = kTimeOut;
                break;
            }
            if (reponse.startsWith(QLatin1String("E1"))) {
                resultat = kPasEnDetection;
                break;
            }
            const auto drapeau = [&reponse](int i) {
                return reponse.size() > i && reponse.at(i) == QLatin1Char('1');
            };
            m.AfficheMessage(drapeau(0) ? QStringLiteral("  *** DETECTION POSITION ***") : QString(), kTagCarteLasers);
            m.AfficheMessage(drapeau(1) ? QStringLiteral("  --- memoire detection --- ") : QString(), kTagCarteLasers);
            m.AfficheMessage(QStringLiteral("valeur lue brut = ") + QString::number(brut), kTagCarteLasers);
            m.AfficheMessage(QString::number(static_cast<qint64>(std::nearbyint(cadence(debut, m.Chrono())))) +
                                 QStringLiteral(" fois/s"),
                             kTagCarteLasers);
            OperationsStock::TraiteEvenements();
        }
        m.AfficheMessage(QStringLiteral("--- fin demandée ---"), kTagCarteLasers);
        return resultat;
    }

    if (ordre == QLatin1String("LECTURECONTINU")) {
        resultat = QStringLiteral("Ok");
        station_.ArretDemande = false;
        while (!station_.ArretDemande) {
            const double debut = m.Chrono();
            qint32 brut = 0;
            const QString mesure = MesureLaser(laser, brut, 7);
            m.AfficheMessage(QStringLiteral("clear"), kTagCarteLasers);
            m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" --> ") + mesure + QStringLiteral(" mm  [Vbrut=") +
                                 QString::number(brut) + QLatin1Char(']') + kArretDemande,
                             kTagCarteLasers);
            m.AfficheMessage(QStringLiteral("7 prises de mesure par mesure pour calcul moyenne"), kTagCarteLasers);
            if (ports.MesureZ > 0)
                m.AfficheMessage(QStringLiteral("valeur lue en RS232 = ") + QString::number(ports.MesureZ) +
                                     QStringLiteral(" mm"),
                                 kTagCarteLasers);
            if (mesure.startsWith(QLatin1String("Err:"))) {
                if (!station_.ArretDemande)
                    resultat = kTimeOut + QLatin1Char(' ') + mesure;
                break;
            }
            const double parSeconde = std::nearbyint(cadence(debut, m.Chrono()) * 10.0) / 10.0;
            m.AfficheMessage(QString::number(parSeconde) + QStringLiteral(" fois/s"), kTagCarteLasers);
            OperationsStock::TraiteEvenements();
        }
        m.AfficheMessage(QStringLiteral("--- fin mesure demandée ---"), kTagCarteLasers);
        return resultat;
    }

    return resultat;
}

QString CarteLasers::MesureLaser(qint32 laser, qint32& brut, qint32 echantillons)
{
    if (station_.Options().Value(QStringLiteral("ChkSimulLaser")))
        return QStringLiteral("500");
    brut = 0;
    DevicePorts& ports = station_.Ports();
    ports.VideBuffer(kPortCarteLasers);
    if (laser < 1 || laser > 4)
        return kInconnu;
    const ParamLaser& p = station_.Params().TabLasers[static_cast<size_t>(laser)];
    const QString texte = QStringLiteral("M$") + chiffre(station_.Params().AdresseCarteLasers) + chiffre(laser);
    qint64 sommeMm = 0;
    qint64 sommeBrute = 0;
    qint32 nb = 0;
    for (qint32 i = 0; i < echantillons; ++i) {
        const QString reponse = ports.EnvoiCommande(kPortCarteLasers, texte, kTypeTrame, kTimeOutMs);
        if (reponse.startsWith(QLatin1String("Err:")))
            return kTimeOutMesure;
        qint32 v = 0;
        if (!valeurBrute(reponse, v))
            return QStringLiteral("Err:L02-") + reponse;
        if (v == 0)
            return QStringLiteral("Err:L04-laser non allume");
        if (v == 1)
            return QStringLiteral("0");
        if (v == 2)
            return QStringLiteral("Err:L05-laser non connecte");
        if (v >= 3 && v <= 8999) {
            const double mm = static_cast<double>(p.CoefA) * v * v + static_cast<double>(p.CoefB) * v +
                              static_cast<double>(p.CoefC);
            sommeMm += static_cast<qint64>(std::trunc(mm));
            sommeBrute += v;
            ++nb;
        }
        OperationsStock::TraiteEvenements();
    }
    if (nb == 0)
        return QStringLiteral("0");
    brut = static_cast<qint32>(std::nearbyint(static_cast<double>(sommeBrute) / nb));
    return QString::number(static_cast<qint64>(std::nearbyint(static_cast<double>(sommeMm) / nb)));
}

QString CarteLasers::AllumeSeul(qint32 laser)
{
    for (qint32 l = 1; l <= 4; ++l) {
        const QString r = CommandeLaser(l, l == laser ? QStringLiteral("ON") : QStringLiteral("OFF"));
        if (r != QLatin1String("Ok"))
            return r;
    }
    return QStringLiteral("Ok");
}

bool PositionControleLaser(const Parametres& p, qint32 laser, qint64 x, qint64 z, qint32& carriageX,
                           qint32& carriageZ)
{
    const ParamLaser& l = p.TabLasers[static_cast<std::size_t>(laser)];
    const qint64 cx = x - l.OffsetX + l.InvOffsetX;
    const qint64 cz = z - l.OffsetZ + l.InvOffsetZ;
    constexpr qint64 kMin = std::numeric_limits<qint32>::min();
    constexpr qint64 kMax = std::numeric_limits<qint32>::max();
    if (cx < kMin || cx > kMax || cz < kMin || cz > kMax ||
        !DansZoneXZ(p.ParamXZ, QStringLiteral("XZ"), static_cast<qint32>(cx), static_cast<qint32>(cz)))
        return false;
    carriageX = static_cast<qint32>(cx);
    carriageZ = static_cast<qint32>(cz);
    return true;
}

bool DemarrageLaserPermis(Station& station, const QString& fonction, bool enCours, bool urgence)
{
    const auto refuse = [&station, &fonction](const QString& raison) {
        station.Messages().AfficheMessage(
            Traces::Horodatage() + QLatin1Char(' ') + fonction + QStringLiteral(" impossible: ") + raison, QString());
        return false;
    };
    // The lasers and the carriage are one at a time: nothing else may drive them meanwhile.
    if (enCours)
        return refuse(QStringLiteral("une fonction laser est déjà en cours"));
    if (urgence && station.ArretUrgenceDemande)
        return refuse(QStringLiteral("arrêt d'urgence à acquitter"));
    if (station.Options().Value(QStringLiteral("ChkCycleAuto")))
        return refuse(QStringLiteral("le cycle automatique est en cours"));
    Journaux journaux(station);
    return !journaux.RefuseSiFonctionGripper();
}
