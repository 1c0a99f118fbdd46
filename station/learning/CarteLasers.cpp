/*
 * Builds the short text frames sent to the laser board and turns its replies into "Ok", a distance
 * or an "Err:" text. CommandeLaser switches a laser, sets its detection window or runs a read-out
 * loop, and both loops call MesureLaser for the values they show. These exchanges go through
 * EchangeCarte on one shared port, and a laser has to be switched on before a measurement can
 * succeed. The two free functions at the end serve operations that also move the carriage: one
 * reserves the right to run, the other turns a place to check into a carriage position.
 */
#include "station/learning/CarteLasers.h"

#include "station/core/LectureNombres.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/motion/GeometrieAxes.h"
#include "station/stock/OperationsStock.h"

#include <cmath>
#include <functional>
#include <limits>

namespace {

constexpr int kPortCarteLasers = 0;
// Applies to each exchange, not to a whole measurement: seven samples may wait seven times, though
// MesureLaser gives up at the first exchange that fails.
constexpr int kTimeOutMs = 1500;
const QString kTypeTrame = QStringLiteral("2");
const QString kTagCarteLasers = QStringLiteral("M");

const QString kInconnu = QStringLiteral("Err:L99-inconnu");
// Stands in for whatever "Err:" text the port returned, so callers of CommandeLaser see this one
// text and not the port's own detail.
const QString kTimeOut = QStringLiteral("Err:L13-Time Out carte Lasers");
const QString kTimeOutMesure = QStringLiteral("Err:L03-Time Out carte Lasers");
const QString kPasEnDetection = QStringLiteral("Err:L11-laser non allumé ou pas en mode detect");
const QString kAideArretLecture = QStringLiteral("  (appuyer sur 'Annuler' pour arreter la lecture a partir du PC)");

// The board takes a window bound as four digits: anything else would be cut to its last
// four and open a window the operator never set.
constexpr qint32 kMaxFenetre = 9999;

// Adds n to 48, the character code of "0", so only 0 to 9 gives a digit. The board address and the
// laser number must both stay in that range, as each takes one character of the frame.
QChar chiffre(qint32 n)
{
    return QChar(static_cast<char16_t>(48 + n));
}

// Pads on the left, so 85 becomes "0085". A longer number is not cut and a minus sign would end up
// among the zeros, hence the range check that DETECTGOULOTTE makes beforehand.
QString quatreChiffres(qint32 v)
{
    return QString::number(v).rightJustified(4, QLatin1Char('0'));
}

// A reply to "M$" is a whole number, signed, with blanks around it as the board may write;
// its raw value is the number its first four characters form.
const RegleNombre kReponseMesure{.signe = true, .blancs = RegleNombre::Blancs::Autour};
const RegleNombre kValeurBrute{.largeur = 4, .signe = true, .blancs = RegleNombre::Blancs::Autour,
                               .sansChiffreZero = true};

// One exchange with the board, run to its answer even when the operator cancels meanwhile:
// a measurement or a switching begun is finished, and the sequence that asked for it sees
// the cancel between its exchanges, not as a board that stopped answering.
QString EchangeCarte(DevicePorts& ports, const QString& texte)
{
    const DevicePorts::SansCoupure entier(ports, kPortCarteLasers);
    return ports.EnvoiCommande(kPortCarteLasers, texte, kTypeTrame, kTimeOutMs);
}

// Passes per second since debut; a pass of no measurable length counts as one millisecond.
double cadence(double debut, double maintenant)
{
    // The one-millisecond floor also avoids a division by zero: a pass of 40 ms gives 25 per
    // second, one of 0 ms gives 1000.
    const double ms = maintenant - debut;
    return 1000.0 / (ms >= 1.0 ? ms : 1.0);
}

// The laser panel's continuous read-out: passe runs until the operator's cancel or until it
// answers false, the window's events handled between two passes, and fin is the last line.
// "Ok", or what passe put into resultat.
QString LectureContinue(Station& station, const QString& fin,
                        const std::function<bool(double debut, QString& resultat)>& passe)
{
    Traces& m = station.Messages();
    QString resultat = kOk;
    // A cancel left over from an earlier function would otherwise end the read-out before its
    // first pass.
    station.ArretDemande = false;
    while (!station.ArretDemande) {
        // The start time is taken here, just before the pass, so the rate shown covers that pass
        // alone and not the event handling after it.
        if (!passe(m.Chrono(), resultat))
            break;
        OperationsStock::TraiteEvenements();
    }
    m.AfficheMessage(fin, kTagCarteLasers);
    return resultat;
}

} // namespace

QString CarteLasers::CommandeLaser(qint32 laser, const QString& ordre)
{
    // The copy is a non-const variable, so the call below picks the overload that upper-cases its
    // argument and the caller's text stays as it was.
    QString copie = ordre;
    return CommandeLaser(laser, copie);
}

QString CarteLasers::CommandeLaser(qint32 laser, QString& ordre)
{
    // In simulation the function leaves before the order is upper-cased or checked, so even an
    // unknown order gives "Ok" and the read-outs never start.
    if (station_.Options().Value(QStringLiteral("ChkSimulLaser")))
        return kOk;
    QString resultat = kInconnu;
    DevicePorts& ports = station_.Ports();
    Traces& m = station_.Messages();
    ports.VideBuffer(kPortCarteLasers);
    ordre = ordre.toUpper();
    // Laser 0 passes because it is a valid target for switching; MesureLaser has its own check
    // that starts at 1.
    if (laser < 0 || laser > 4)
        return resultat;
    const QChar carte = chiffre(station_.Params().AdresseCarteLasers);
    const QString prefixe = carte + QString(chiffre(laser));

    if (ordre == QLatin1String("ON") || ordre == QLatin1String("OFF")) {
        // For board address 1 and laser 2, "ON" gives "X$1210" and "OFF" gives "X$1200": address,
        // laser, state, then a fixed 0.
        const QString texte = QStringLiteral("X$") + prefixe + (ordre == QLatin1String("ON") ? QLatin1Char('1') : QLatin1Char('0')) +
                              QLatin1Char('0');
        const QString reponse = EchangeCarte(ports, texte);
        // Only an "Err:" reply counts as a failure here; the content of any other reply is not
        // examined.
        if (reponse.startsWith(QLatin1String("Err:")))
            return kTimeOut;
        return kOk;
    }

    if (ordre == QLatin1String("DETECTGOULOTTE")) {
        // Laser 0 sends element 0's window, which holds no laser: the board is the judge.
        const ParamLaser& p = station_.Params().TabLasers[static_cast<size_t>(laser)];
        m.AfficheMessage(QStringLiteral("detect goulotte laser: ") + QString::number(laser) + QStringLiteral(" de ") +
                             QString::number(p.DetectMin) + QStringLiteral(" --> ") + QString::number(p.DetectMax),
                         kTagCarteLasers);
        // Both bounds are tested before anything is sent, so a refused window leaves the board's
        // current one untouched. The order of the two bounds is not compared.
        if (p.DetectMin < 0 || p.DetectMin > kMaxFenetre || p.DetectMax < 0 || p.DetectMax > kMaxFenetre)
            return QStringLiteral("Err:L14-fenêtre de détection hors limites (") + QString::number(p.DetectMin) +
                   QStringLiteral(" --> ") + QString::number(p.DetectMax) + QStringLiteral(", 0 à 9999)");
        // The frame has no separators, so the fixed widths are what lets it be split: address 1,
        // laser 2 and a window of 50 to 1200 give "G$1200501200".
        const QString reponse =
            EchangeCarte(ports, QStringLiteral("G$") + prefixe + quatreChiffres(p.DetectMin) + quatreChiffres(p.DetectMax));
        if (reponse.startsWith(QLatin1String("Err:")))
            return kTimeOut;
        // Unlike the switching orders, this one needs the exact text "OK"; anything else is handed
        // back behind the L12 code.
        if (reponse != QLatin1String("OK"))
            return QStringLiteral("Err:L12-") + reponse;
        return kOk;
    }

    if (ordre == QLatin1String("LECTUREDETECTCONTINU")) {
        const auto passe = [&](double debut, QString& issue) {
            // Stays 0 when the measurement fails. Its error text is dropped on purpose here, since
            // the detection reply that follows decides whether the read-out goes on.
            qint32 brut = 0;
            (void)MesureLaser(laser, brut, 2);
            const QString reponse = EchangeCarte(ports, QStringLiteral("g$") + carte);
            m.AfficheMessage(QStringLiteral("clear"), kTagCarteLasers);
            m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" --> ") + reponse + QStringLiteral("   ") + kAideArretLecture,
                             kTagCarteLasers);
            if (reponse.startsWith(QLatin1String("Err:"))) {
                // A cancel that cut the exchange short is the end the operator asked for.
                if (!station_.ArretDemande)
                    issue = kTimeOut;
                return false;
            }
            if (reponse.startsWith(QLatin1String("E1"))) {
                issue = kPasEnDetection;
                return false;
            }
            // The size test lets a short reply count as "not detected" instead of reading past its
            // end. A reply of "10" means a detection now and none in memory.
            const auto drapeau = [&reponse](int i) {
                return reponse.size() > i && reponse.at(i) == QLatin1Char('1');
            };
            // An empty line is written when the flag is off, so the lines below keep their place
            // from one pass to the next.
            m.AfficheMessage(drapeau(0) ? QStringLiteral("  *** DETECTION POSITION ***") : QString(), kTagCarteLasers);
            m.AfficheMessage(drapeau(1) ? QStringLiteral("  --- memoire detection --- ") : QString(), kTagCarteLasers);
            m.AfficheMessage(QStringLiteral("valeur lue brut = ") + QString::number(brut), kTagCarteLasers);
            m.AfficheMessage(TexteEntier(ArrondiLong(cadence(debut, m.Chrono()))) +
                                 QStringLiteral(" fois/s"),
                             kTagCarteLasers);
            return true;
        };
        return LectureContinue(station_, QStringLiteral("--- fin demandée ---"), passe);
    }

    if (ordre == QLatin1String("LECTURECONTINU")) {
        const auto passe = [&](double debut, QString& issue) {
            qint32 brut = 0;
            const QString mesure = MesureLaser(laser, brut, 7);
            m.AfficheMessage(QStringLiteral("clear"), kTagCarteLasers);
            m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" --> ") + mesure + QStringLiteral(" mm  [Vbrut=") +
                                 QString::number(brut) + QLatin1Char(']') + kAideArretLecture,
                             kTagCarteLasers);
            m.AfficheMessage(QStringLiteral("7 prises de mesure par mesure pour calcul moyenne"), kTagCarteLasers);
            // A value of zero or less is not shown, so this line appears only when the port object
            // holds a positive distance.
            if (ports.MesureZ > 0)
                m.AfficheMessage(QStringLiteral("valeur lue en RS232 = ") + QString::number(ports.MesureZ) +
                                     QStringLiteral(" mm"),
                                 kTagCarteLasers);
            if (mesure.startsWith(QLatin1String("Err:"))) {
                // On a cancel the result is left alone, so it stays "Ok"; otherwise the
                // measurement's own error follows the general text.
                if (!station_.ArretDemande)
                    issue = kTimeOut + QLatin1Char(' ') + mesure;
                return false;
            }
            // Scaling by ten before rounding keeps one decimal: a pass of 280 ms gives 3.571,
            // shown as 3.6.
            const double parSeconde = std::nearbyint(cadence(debut, m.Chrono()) * 10.0) / 10.0;
            m.AfficheMessage(QString::number(parSeconde) + QStringLiteral(" fois/s"), kTagCarteLasers);
            return true;
        };
        return LectureContinue(station_, QStringLiteral("--- fin mesure demandée ---"), passe);
    }

    // Reached only by an order that matches none of the names above.
    return resultat;
}

QString CarteLasers::MesureLaser(qint32 laser, qint32& brut, qint32 echantillons)
{
    // Returns before brut is written, so in simulation the caller's initial raw value remains.
    if (station_.Options().Value(QStringLiteral("ChkSimulLaser")))
        return QStringLiteral("500");
    // Cleared first so that every error return below leaves 0 and not a value from an earlier
    // measurement.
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
        const QString reponse = EchangeCarte(ports, texte);
        if (reponse.startsWith(QLatin1String("Err:")))
            return kTimeOutMesure;
        // The whole reply must be a number before its first four characters are used; otherwise a
        // text starting with digits could pass as a distance.
        if (!LitNombre(reponse, kReponseMesure))
            return QStringLiteral("Err:L02-") + reponse;
        // Four characters hold no more than 9999, nor less than -999.
        const auto v = static_cast<qint32>(LitNombre(reponse, kValeurBrute).value_or(0));
        // Raw values 0, 1 and 2 are states, not distances. Any of them ends the series at once and
        // discards the samples already added.
        if (v == 0)
            return QStringLiteral("Err:L04-laser non allume");
        if (v == 1)
            return QStringLiteral("0");
        if (v == 2)
            return QStringLiteral("Err:L05-laser non connecte");
        // Values outside this range, negative ones included, are skipped without an error, and nb
        // counts only the samples kept. With seven samples and two skipped, the means divide by
        // five.
        if (v >= 3 && v <= 8999) {
            const double mm = static_cast<double>(p.CoefA) * v * v + static_cast<double>(p.CoefB) * v +
                              static_cast<double>(p.CoefC);
            // Each sample loses its fraction before the sum, so 499.9 and 500.2 add up to 999 and
            // not 1000.1.
            sommeMm += static_cast<qint64>(std::trunc(mm));
            sommeBrute += v;
            ++nb;
        }
        OperationsStock::TraiteEvenements();
    }
    // Also the result when echantillons is zero or negative, and it prevents a division by zero
    // below.
    if (nb == 0)
        return QStringLiteral("0");
    brut = ArrondiEntier(static_cast<double>(sommeBrute) / nb);
    return TexteEntier(ArrondiLong(static_cast<double>(sommeMm) / nb));
}

QString CarteLasers::AllumeSeul(qint32 laser)
{
    for (qint32 l = 1; l <= 4; ++l) {
        // For laser 3 the board gets OFF, OFF, ON, OFF. A number outside 1 to 4 matches none, so
        // all four are switched off.
        const QString r = CommandeLaser(l, l == laser ? QStringLiteral("ON") : QStringLiteral("OFF"));
        if (r != kOk)
            return r;
    }
    return kOk;
}

bool PositionControleLaser(const Parametres& p, qint32 laser, qint64 x, qint64 z, qint32& carriageX,
                           qint32& carriageZ)
{
    // The laser number is not checked here and must be a valid index of TabLasers.
    const ParamLaser& l = p.TabLasers[static_cast<std::size_t>(laser)];
    // The sum is done in 64 bits so it cannot wrap before the range test. With x 1200, OffsetX 150
    // and InvOffsetX 20, the carriage goes to 1070.
    const qint64 cx = x - l.OffsetX + l.InvOffsetX;
    const qint64 cz = z - l.OffsetZ + l.InvOffsetZ;
    constexpr qint64 kMin = std::numeric_limits<qint32>::min();
    constexpr qint64 kMax = std::numeric_limits<qint32>::max();
    // The limits come first because the casts passed to DansZoneXZ are only meaningful once both
    // values fit 32 bits. On refusal carriageX and carriageZ keep their old values.
    if (cx < kMin || cx > kMax || cz < kMin || cz > kMax ||
        !DansZoneXZ(p.ParamXZ, QStringLiteral("XZ"), static_cast<qint32>(cx), static_cast<qint32>(cz)))
        return false;
    carriageX = static_cast<qint32>(cx);
    carriageZ = static_cast<qint32>(cz);
    return true;
}

std::optional<FonctionsEnCours::Garde> DemarreFonctionLaser(Station& station, const QString& fonction, bool urgence)
{
    // The lasers and the carriage are one at a time: nothing else may drive them meanwhile.
    if (station.Fonctions().Refuse({fonction, {}, {}, false}))
        return std::nullopt;
    if (urgence && station.ArretUrgenceDemande) {
        station.Messages().AfficheMessage(Traces::Horodatage() + QLatin1Char(' ') + fonction +
                                              QStringLiteral(" impossible: arrêt d'urgence à acquitter"),
                                          QString());
        return std::nullopt;
    }
    // Builds the guard directly inside the optional. The caller must keep the returned value for
    // as long as the function runs, since dropping it ends the entry.
    return std::optional<FonctionsEnCours::Garde>(std::in_place, station.Fonctions(), FonctionLongue::Laser);
}
