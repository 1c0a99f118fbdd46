/*
 * Turns the buttons of the technician's laser panel into exchanges with the laser board and shows
 * the results in the message list. Clicks that talk to the board first pass Permis, and those that
 * start a read-out then hold an entry in the record of running functions until they return. A stop
 * is split in two: the click notes the laser and raises the cancel, and envoieArret sends the OFF
 * once neither a read-out nor another exchange is in the way. The listings work from what the
 * robot object holds, without an exchange, and the calibration is plain arithmetic on typed
 * answers.
 */
#include "station/tools/OutilsLasers.h"

#include "station/core/DevicePorts.h"
#include "station/core/OperatorInterface.h"
#include "station/core/OptionsModel.h"
#include "station/core/Parametres.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/core/Traces.h"
#include "station/learning/CarteLasers.h"
#include "station/learning/GeometrieMeubles.h"
#include "station/motion/Robot.h"
#include "station/core/FormatsEdition.h"
#include "station/tools/OutilsDeplacement.h"

#include "platform/files/WholeFile.h"

#include <QDir>
#include <QTimer>

#include <cmath>

namespace {

// The busy test and the direct exchanges must name the same port, or a stop would wait on the
// wrong one.
constexpr int kPort = 0;
constexpr int kTimeOutMs = 1500;

// The last `n` digits of a whole number, zeros on the left.
QString Chiffres(qint64 v, int n) { return (QString(n, QLatin1Char('0')) + QString::number(v)).right(n); }

} // namespace

OutilsLasers::OutilsLasers(Station& station, Robot& robot, CarteLasers& lasers, GeometrieMeubles& geometrie)
    : station_(station), robot_(robot), lasers_(lasers), geometrie_(geometrie)
{
}

qint32 OutilsLasers::NumLaser() const
{
    // Position 6 counts from 0: "laser 3" gives 3 and "laser 0 (tous)" gives 0. The window must
    // keep this form of text, as a shorter one holds no digit there and reads as 0, which means
    // all lasers.
    return static_cast<qint32>(ValeurTexte(Cmb_NumLaser.mid(6, 1)));
}

void OutilsLasers::message(const QString& texte) { station_.Messages().AfficheMessage(texte, QString()); }
void OutilsLasers::messageSuite(const QString& texte) { station_.Messages().AfficheMessageSuite(texte, QString()); }

QString OutilsLasers::FichierMesures() const
{
    return station_.RepertoireBase + QStringLiteral("Temp/Ulmix_listeMesureLasers.txt");
}

bool OutilsLasers::Permis(const QString& fonction, bool portLibre)
{
    // The record shows its own refusal, so no line is added here.
    if (station_.Fonctions().Refuse({fonction}))
        return false;
    if (!portLibre || !station_.Ports().EchangeEnCours(kPort))
        return true;
    message(Traces::Horodatage() + QLatin1Char(' ') + fonction + QStringLiteral(" impossible: la carte lasers est occupée"));
    return false;
}

void OutilsLasers::envoieArret()
{
    // Runs after a stop click, after a read-out and on a retry, so it must do nothing when no OFF
    // is owed. While a read-out runs, the OFF is left to the click that started it, which calls
    // again once its flag is down.
    if (!arretEnAttente_ || lectureEnCours_)
        return;
    // Another exchange holds the port (a recording move, an inventory): try again shortly.
    if (station_.Ports().EchangeEnCours(kPort)) {
        // Several stop clicks may leave several retries pending: the first to find the port free
        // clears the flag, and the others then return at once.
        QTimer::singleShot(10, &contexte_, [this] { envoieArret(); });
        return;
    }
    // Cleared before the OFF goes out, so that a stop clicked during this exchange can set it
    // again and is not lost.
    arretEnAttente_ = false;
    const QString r = lasers_.CommandeLaser(laserArret_, QStringLiteral("OFF"));
    message(Traces::Horodatage() + QLatin1Char(' ') + r);
}

void OutilsLasers::Bt_CdeLaser_Click(int index)
{
    const qint32 n = NumLaser();
    switch (index) {
    case 0: {
        if (!Permis(QStringLiteral("Marche laser")))
            return;
        message(Traces::Horodatage() + QLatin1Char(' ') + lasers_.CommandeLaser(n, QStringLiteral("ON")));
        return;
    }
    case 1: {
        if (!Permis(QStringLiteral("Mesure laser")))
            return;
        // The read-out runs until the operator's cancel: a laser function meanwhile.
        const FonctionsEnCours::Garde fonction(station_.Fonctions(), FonctionLongue::Laser);
        message(QStringLiteral("clear"));
        message(QStringLiteral("mesure en cours ..."));
        qint32 brut = 0;
        const QString m = lasers_.MesureLaser(n, brut, 7);
        message(Traces::Horodatage() + QStringLiteral(" --> ") + m + QStringLiteral(" mm    [Vbrut=") +
                QString::number(brut) + QLatin1Char(']'));
        // After a failed measure no continuous read-out starts; the guard gives the entry back on
        // this return as on the others.
        if (EstErreur(m)) {
            message(QStringLiteral("Annul la mesure suite à une erreur"));
            return;
        }
        // Up for exactly as long as the read-out: a stop click meanwhile skips Permis, which this
        // click's own entry would make refuse, and leaves its OFF to the call below. The flag must
        // be down before that call, or it would return without sending.
        lectureEnCours_ = true;
        (void)lasers_.CommandeLaser(n, QStringLiteral("LECTURECONTINU"));
        lectureEnCours_ = false;
        envoieArret();
        return;
    }
    case 2: {
        if (!Permis(QStringLiteral("Detect goulotte")))
            return;
        // Held through the question too, so that no function which asks the record starts while
        // the operator decides.
        const FonctionsEnCours::Garde fonction(station_.Fonctions(), FonctionLongue::Laser);
        const QString r = lasers_.CommandeLaser(n, QStringLiteral("DETECTGOULOTTE"));
        message(Traces::Horodatage() + QLatin1Char(' ') + r);
        if (r != kOk)
            return;
        if (station_.Operator().MsgBox(QStringLiteral("Voulez-lire en continu l'etat de la détection ?"),
                                       MsgButtons::YesNo) != MsgAnswer::Yes)
            return;
        // The same flag order as for the measure: down again before envoieArret, which sends the
        // OFF of a stop clicked during the read-out.
        lectureEnCours_ = true;
        const QString etat = lasers_.CommandeLaser(n, QStringLiteral("LECTUREDETECTCONTINU"));
        lectureEnCours_ = false;
        message(etat);
        envoieArret();
        return;
    }
    case 3: {
        // A port held by another exchange does not refuse it: the cancel ends that exchange.
        if (!lectureEnCours_ && !Permis(QStringLiteral("Arret laser"), false))
            return;
        // The cancel first, so that a read-out in progress ends; the board's port may be held
        // by that read-out's exchange or another one, which the OFF then follows.
        laserArret_ = n;
        // Set, with the laser number, before the cancel is raised: if the read-out ends during the
        // stop request, its own call to envoieArret already finds the OFF to send.
        arretEnAttente_ = true;
        // A cancel stops the carriage too, at once, whatever moves it.
        (void)station_.DemandeArret(Station::Arret::Annulation);
        envoieArret();
        return;
    }
    case 4: {
        if (!Permis(QStringLiteral("Version carte lasers")))
            return;
        DevicePorts& ports = station_.Ports();
        Traces& m = station_.Messages();
        // The address goes out as one character, 48 being '0': address 1 gives the order "V$1".
        // This holds for addresses 0 to 9.
        const QString adresse = QChar(48 + station_.Params().AdresseCarteLasers);
        ports.VideBuffer(kPort);
        double t0 = m.Chrono();
        const QString version = ports.EnvoiCommande(kPort, QStringLiteral("V$") + adresse, QStringLiteral("2"), kTimeOutMs);
        message(QString::number(static_cast<qint64>(m.Chrono() - t0)) + QStringLiteral("ms  --> ") + version);
        if (EstErreur(version))
            return;
        // Restarted, so that the second time shown covers the supply's exchange alone.
        t0 = m.Chrono();
        const QString alim = ports.EnvoiCommande(kPort, QStringLiteral("C$") + adresse, QStringLiteral("2"), kTimeOutMs);
        messageSuite(QString::number(static_cast<qint64>(m.Chrono() - t0)) + QStringLiteral("ms  --> "));
        // The first four characters of a good answer give the supply in tenths of a volt: "0243"
        // reads as 243 and shows as 24.3 v.
        if (EstErreur(alim))
            message(alim);
        else
            message(TexteNombre(ValeurTexte(alim.left(4)) / 10.0) + QStringLiteral(" v"));
        return;
    }
    case 5: {
        const DeplacementsXZ& d = robot_.Depl;
        message(Traces::Horodatage() + QLatin1Char(' ') + QString::number(d.NbPositionsDetectees) +
                QStringLiteral(" position(s) detectee(s)"));
        // Entries are read from 1, and the second bound keeps the index within the maximum even if
        // the count is larger. Numbers are padded to line up: entry 7 at X 1234 begins "007
        // 01234".
        for (qint32 i = 1; i <= d.NbPositionsDetectees && i <= DeplacementsXZ::NbMaxPositionsDetectees; ++i) {
            const PositionDetectee& p = d.TabPositionsDetectees[static_cast<size_t>(i)];
            message(Chiffres(i, 3) + QStringLiteral("    ") + Chiffres(p.X, 5) + QStringLiteral(" - ") + Chiffres(p.Z, 5) +
                    QStringLiteral("   ---  ") + QString::number(p.Temps).rightJustified(10).right(10) +
                    QStringLiteral("ms"));
        }
        return;
    }
    case 6: {
        const DeplacementsXZ& d = robot_.Depl;
        message(Traces::Horodatage() + QStringLiteral(" Liste des mesures Laser      ") +
                QString::number(d.NbMesuresLaser) + QStringLiteral(" mesure(s)"));
        // With no sample, the file of an earlier move stays as it is.
        if (d.NbMesuresLaser < 1)
            return;
        QDir().mkpath(station_.RepertoireBase + QStringLiteral("Temp"));
        // Written whole: a full disk leaves the earlier measurements' file as it was.
        QByteArray lignes;
        for (qint32 i = 1; i <= d.NbMesuresLaser && i <= DeplacementsXZ::NbMaxMesuresLaser; ++i) {
            const MesureLaserXZ& e = d.TabMesuresLaser[static_cast<size_t>(i)];
            // One sample a line, closed by CR and LF: rank, time, X encoder and measure, for
            // instance "1;250;10432;817".
            lignes += (QString::number(i) + QLatin1Char(';') + QString::number(e.Temps) + QLatin1Char(';') +
                       QString::number(e.XCodeur) + QLatin1Char(';') + QString::number(e.Mesure) +
                       QStringLiteral("\r\n"))
                          .toUtf8();
        }
        if (QString pourquoi; !platform::WriteWholeFile(FichierMesures(), lignes, &pourquoi)) {
            message(Traces::Horodatage() + QStringLiteral(" impossible de créer le fichier ") + FichierMesures() +
                    QStringLiteral(" (") + pourquoi + QLatin1Char(')'));
            return;
        }
        message(Traces::Horodatage() + QStringLiteral(" les mesures sont copiées dans le fichier ") + FichierMesures());
        return;
    }
    default:
        return;
    }
}

void OutilsLasers::Bt_Test_Scan_Etagere_Click()
{
    // The scan moves the carriage: nothing else may move it or drive the gripper meanwhile.
    // An emergency stop left set is not cleared here: the scan's move ends on it.
    if (!Permis(QStringLiteral("Test scan étagère")))
        return;
    // Taken before the question, so that the permission just given still holds once the shelf name
    // has been typed.
    const FonctionsEnCours::Garde fonction(station_.Fonctions(), FonctionLongue::Laser);
    const QString etagere = station_.Operator().InputBox(QStringLiteral("nom de l'etagere à scanner (MRR)")).toUpper();
    if (etagere.isEmpty())
        return;
    message(geometrie_.ScanEtagere(etagere, true));
    // The listing does not pass Permis, so it runs although this click still holds its own entry.
    // It follows the scan whatever text the scan returned.
    Bt_CdeLaser_Click(6);
}

// A caller may use a, b and c only on true: the first refusal leaves them untouched, while the
// last one comes after they have been written.
bool OutilsLasers::CoefsLaser(const double r[3], const double d[3], double& a, double& b, double& c)
{
    const double r1 = r[0], r2 = r[1], r3 = r[2];
    const double d1 = d[0], d2 = d[1], d3 = d[2];
    // The formulas divide by the first two readings and by the three differences, so these must
    // not be 0; a third reading of 0 is refused as well.
    if (r1 == 0 || r2 == 0 || r3 == 0 || r1 == r2 || r1 == r3 || r2 == r3)
        return false;
    // Each of these combines two of the equations d = a·r² + b·r + c so that a drops out. Readings
    // 1, 2, 3 with distances 6, 11, 18 give e12 = -13 and e13 = -36, then c = 3, b = 2 and a = 1.
    const double e12 = r1 * r1 * d2 - r2 * r2 * d1;
    const double e13 = r1 * r1 * d3 - r3 * r3 * d1;
    // Here the b terms cancel between e12 and e13. The order matters: b needs c, and a needs both.
    c = ((r1 - r2) * r2 * e13 - (r1 - r3) * r3 * e12) / ((r2 - r3) * (r1 - r2) * (r1 - r3) * r1);
    b = (e12 - (r1 * r1 - r2 * r2) * c) / ((r1 - r2) * r1 * r2);
    a = (d1 - c - r1 * b) / (r1 * r1);
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

void OutilsLasers::ArrondiCoefs(double& a, double& b, double& c)
{
    // Cuts towards zero, so 12.9 gives 12. The two others add half a unit of their last place
    // before the cut: b = 1.2346 becomes 1235.1, then 1235, and shows as 1.235.
    c = std::trunc(c);
    b = std::trunc(1000.0 * b + 0.5) / 1000.0;
    a = std::trunc(100000.0 * a + 0.5) / 100000.0;
}

void OutilsLasers::Bt_Calcul_Coef_Laser_ABC_Click()
{
    struct Question {
        const char* invite;
        const char* titre;
        const char* propose;
    };
    // The order counts: raw reading, then millimetres, for each point, so that answers 2i and 2i +
    // 1 belong to point i in the loops below.
    static const Question questions[6] = {
        {"valeur lue pour 1 boite dans la goulotte", "1 boite", "817"},
        {"valeur mesurée (en mm) pour 1 boite dans la goulotte", "1 boite", "1085"},
        {"valeur lue pour la goulotte à moitié", "moitié", "532"},
        {"valeur mesurée (en mm) pour la goulotte à moitié", "moitié", "646"},
        {"valeur lue pour la goulotte pleine", "pleine", "215"},
        {"valeur mesurée (en mm) pour la goulotte pleine", "pleine", "237"},
    };
    static const char* const resumes[3] = {"goulotte vide (1 boite) ", "goulotte à moitiée ", "goulotte pleine "};
    message(QStringLiteral("clear"));
    QString reponses[6];
    for (int i = 0; i < 6; ++i) {
        const Question& q = questions[i];
        reponses[i] = station_.Operator().InputBox(QString::fromUtf8(q.invite), QString::fromUtf8(q.titre),
                                                   QString::fromUtf8(q.propose));
        // One empty answer gives up the whole calculation; only the message list has changed by
        // then.
        if (reponses[i].isEmpty())
            return;
        // An odd index completes a pair: i = 3 shows the second summary with answers 2 and 3.
        if (i % 2 == 1)
            message(QString::fromUtf8(resumes[i / 2]) + reponses[i - 1] + QStringLiteral(" --> ") + reponses[i] +
                    QStringLiteral(" mm"));
    }
    double r[3];
    double d[3];
    for (int i = 0; i < 3; ++i) {
        if (!LitNombre(reponses[2 * i].trimmed(), r[i]) || !LitNombre(reponses[2 * i + 1].trimmed(), d[i])) {
            message(QStringLiteral("calcul impossible: chaque réponse doit être un nombre"));
            return;
        }
    }
    double a = 0, b = 0, c = 0;
    if (!CoefsLaser(r, d, a, b, c)) {
        message(QStringLiteral("calcul impossible: les trois valeurs lues doivent être différentes et non nulles"));
        return;
    }
    // Rounded after the calculation, so that b and a are derived from the full c and not from its
    // whole part. The coefficients are only shown: this click stores them nowhere.
    ArrondiCoefs(a, b, c);
    message(QStringLiteral("a=") + TexteNombre(a) + QStringLiteral("      b=") + TexteNombre(b) +
            QStringLiteral("     c=") + TexteNombre(c));
}
