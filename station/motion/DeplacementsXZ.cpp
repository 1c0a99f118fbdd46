#include "station/motion/DeplacementsXZ.h"

#include "station/core/ActionsEnSortie.h"
#include "station/core/Evenements.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/motion/CommandesXZ.h"
#include "station/motion/ConfigurationXZ.h"
#include "station/motion/GeometrieAxes.h"
#include "station/motion/HomingXZ.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

using namespace ResultatsXZ;

namespace {

const QString kX = QStringLiteral("X");
const QString kZ = QStringLiteral("Z");
const QString kModeCodeurs = QStringLiteral("MemoPosCodeurs");
const QString kModeFronts = QStringLiteral("MemoDetectFronts");
const QString kModeLaser = QStringLiteral("MemoMesuresLaser");
const QString kJournal = QStringLiteral("AvtDeplXZ");
const QString kFichierTrace = QStringLiteral("Traces\\Ulmix_TracCodeurUlmix.txt");

// The controller answering "Err2", or "POM NOk" after a homing that changed nothing, restarts
// the move; these many restarts in one move end it instead of looping for ever.
constexpr int kMaxErr2 = 5;
constexpr int kMaxPomNOk = 3;
// Special moves in one call: a target that times out again after each special move ends the
// alternation with the time-out's text.
constexpr int kMaxSpeciaux = 3;
// Edge reads in one read-out of the PLC's memory: one that never runs empty is a fault.
constexpr int kMaxLecturesFronts = 1000;


qint32 entierPosition(double v)
{
    return static_cast<qint32>(std::lround(v));
}

// A numeric field of the encoder trace: one blank before a value of 0 or more, left-aligned,
// blank-filled and cut to the width.
QString champTrace(qint64 v, int largeur)
{
    return TexteSigne(v).leftJustified(largeur, QLatin1Char(' '), true);
}

// The words of a time-out: the controller's own ('e') or the station's progress watch.
struct MotsTimeOut {
    QString journal;
    QString relance;
    QString erreur;
    QString special;
};

const MotsTimeOut& motsPC()
{
    static const MotsTimeOut m{QStringLiteral("T.O. logiciel PC: "),
                               QStringLiteral(" Relance positionnement après Time Out (logiciel PC)"), PrefixeD09PC,
                               QStringLiteral(")(-->(")};
    return m;
}

const MotsTimeOut& motsTimeOutAutomate()
{
    static const MotsTimeOut m{QStringLiteral("T.O. automate OMRON: "),
                               QStringLiteral(" Relance positionnement après Time Out (automate OMRON)"),
                               PrefixeD09Automate, QStringLiteral(")(-->")};
    return m;
}

} // namespace

DeplacementsXZ::DeplacementsXZ(Station& station, CommandesXZ& xz, ConfigurationXZ& config, HomingXZ& homing)
    : station_(station), xz_(xz), config_(config), homing_(homing)
{
}

// ------------------------------------------------------------------ helpers

void DeplacementsXZ::message(const QString& text)
{
    station_.Messages().AfficheMessage(text, kTagDeplacements);
}

void DeplacementsXZ::messageSuite(const QString& text)
{
    station_.Messages().AfficheMessageSuite(text, kTagDeplacements);
}

void DeplacementsXZ::journal(const QString& detail)
{
    station_.NoteModifProduitsParams(kJournal, QString(), detail, QString());
}

void DeplacementsXZ::attente(int ms)
{
    station_.Messages().Attente(static_cast<float>(ms));
}

bool DeplacementsXZ::simulation() const
{
    return station_.Options().Value(QStringLiteral("ChkSimulDeplXZ"));
}

bool DeplacementsXZ::interruption(QString& resultat)
{
    if (station_.ArretUrgenceDemande) {
        xz_.ArretImmediatAxe(QStringLiteral("*"));
        attente(300);
        xz_.LecturePositionsXZ();
        resultat = D01;
        return true;
    }
    if (station_.ArretDemande) {
        xz_.ArretImmediatAxe(QStringLiteral("*"));
        resultat = D02Annul;
        return true;
    }
    return false;
}

void DeplacementsXZ::compteDeplacement(qint32 x, qint32 z)
{
    Parametres& p = station_.Params();
    const double px = station_.Position().X();
    const double pz = station_.Position().Z();
    double d = 0;
    if (x != 0 && z != 0)
        d = std::sqrt((px - x) * (px - x) + (pz - z) * (pz - z));
    else if (x == 0)
        d = std::abs(pz - z);
    else
        d = std::abs(px - x);
    ++p.CptDeplacements;
    p.CptDistanceParcourue = std::round((p.CptDistanceParcourue + d / 1000) * 1000) / 1000;
    // Three decimals at most, without trailing zeros ("12.5", "3").
    const QString distance =
        QString::number(p.CptDistanceParcourue, 'f', 3).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
    const bool distanceEcrite = p.EcritParamChargeur(QStringLiteral("DistTotaleParcourue"), distance);
    const bool nombreEcrit = p.EcritParamChargeur(QStringLiteral("NbTotalDeplacement"), QString::number(p.CptDeplacements));
    if (!distanceEcrite || !nombreEcrit)
        message(Traces::Horodatage() + QStringLiteral(" compteurs de déplacement non enregistrés"));
    station_.AfficheCompteurs();
}

void DeplacementsXZ::ligneTrace(QFile& fichier, qint64 t0, qint32 sx, qint32 sz)
{
    if (!fichier.isOpen())
        return;
    const QString etat = station_.Position().EtatDepl().leftJustified(1, QLatin1Char(' '), true);
    const QString multi =
        station_.Options().Value(QStringLiteral("Chk_AutoriseMultiPositionnement")) ? QStringLiteral("multi") : QString();
    const QString ligne = champTrace(station_.Params().CptDeplacements, 9) + QLatin1Char(';') +
                          champTrace(station_.Clock().nowMs() - t0, 7) + QLatin1Char(';') + champTrace(sx, 7) +
                          QLatin1Char(';') + champTrace(xz_.PosCodeurX, 7) + QLatin1Char(';') + champTrace(sz, 7) +
                          QLatin1Char(';') + champTrace(xz_.PosCodeurZ, 7) + QLatin1Char(';') + etat +
                          QLatin1Char(';') +
                          QDateTime::currentDateTime().toString(QStringLiteral("ddMMyyHHmm")) + QLatin1Char(';') +
                          multi.leftJustified(10, QLatin1Char(' '), true) + QLatin1Char(';') +
                          QStringLiteral("\r\n");
    fichier.write(ligne.toLatin1());
}

void DeplacementsXZ::noteFront(qint32 x, qint32 z)
{
    if ((x != 0 || z != 0) && NbPositionsDetectees < NbMaxPositionsDetectees) {
        ++NbPositionsDetectees;
        TabPositionsDetectees[static_cast<std::size_t>(NbPositionsDetectees)] = {
            x, z, static_cast<qint32>(station_.Clock().nowMs())};
    }
}

void DeplacementsXZ::noteMesureLaser(const QString& mode)
{
    if (NbMesuresLaser >= NbMaxMesuresLaser)
        return;
    qint32 brut = 0;
    const qint32 laser = mode.right(1).toInt();
    const QString r = station_.MesureLaser(laser, brut, 1);
    ++NbMesuresLaser;
    MesureLaserXZ& m = TabMesuresLaser[static_cast<std::size_t>(NbMesuresLaser)];
    m.X = entierPosition(station_.Position().X());
    m.Z = entierPosition(station_.Position().Z());
    m.XCodeur = xz_.PosCodeurX;
    m.Temps = static_cast<qint32>(station_.Clock().nowMs());
    m.Mesure = r.startsWith(QLatin1String("Err:")) ? 0 : entierPosition(PositionChariot::Valeur(r));
}

// ------------------------------------------------------------------ the move

QString DeplacementsXZ::demDeplXZ(qint32 x, qint32 z, const QString& mode)
{
    ParamDeplXZ& p = station_.Params().ParamXZ;
    QString resultat = D99Depl;
    const DrapeauLeve enCours(p.DeplacementEnCours);

    QFile trace(PathInBase(station_.RepertoireBase, kFichierTrace));
    try {
        resultat = deplacement(x, z, mode, trace);
    } catch (const ErreurExecution& e) {
        // A target that no step count can hold: the move has not been sent.
        station_.Messages().TraceErreurExecution(QStringLiteral("demDeplXZ"),
                                                 QString::number(x) + QLatin1Char('/') + QString::number(z), e);
    }
    trace.close();
    // A text from below that says nothing is no success either.
    if (resultat.isEmpty())
        resultat = D99Depl;
    return resultat;
}

QString DeplacementsXZ::deplacement(qint32 x, qint32 z, const QString& mode, QFile& trace)
{
    const ParamDeplXZ& p = station_.Params().ParamXZ;
    PositionChariot& pos = station_.Position();
    const bool automate = xz_.EstAutomate();
    const bool codeurs = mode == kModeCodeurs;
    const bool fronts = mode == kModeFronts;
    const bool laser = mode.startsWith(kModeLaser);
    QString resultat = D99Depl;

    if (x != 0 || z != 0)
        compteDeplacement(x, z);
    station_.Ports().VideBuffer(CommandesXZ::PortXZ);
    attente(100);

    qint64 t0 = 0;
    if (codeurs) {
        QDir().mkpath(QFileInfo(trace.fileName()).path());
        if (!trace.open(QIODevice::Append))
            message(Traces::Horodatage() + QStringLiteral(" fichier trace codeurs non ouvert: ") + trace.fileName());
        t0 = station_.Clock().nowMs();
    }

    if (simulation()) {
        messageSuite(QStringLiteral("simul DeplXZ --> X=") + QString::number(x) + QStringLiteral("mm  Z=") +
                     QString::number(z) + QStringLiteral("mm") + QStringLiteral("  mode=") + mode);
        attente(500);
        if (x != 0)
            pos.SetPositionX(QString::number(x));
        if (z != 0)
            pos.SetPositionZ(QString::number(z));
        pos.SetEtatDepl(QStringLiteral("a"));
        pos.SetrepPosition(QStringLiteral("SIMULATION"));
        return kOk;
    }

    if (!p.ConfigXZValidee) {
        resultat = config_.TestValiditeParamDepl();
        if (resultat != kOk)
            return resultat;
    }
    // Nothing to move: the position is read, no command sent.
    if (x == 0 && z == 0)
        return xz_.LecturePositionsXZ();

    const QString axes = z == 0 ? kX : (x == 0 ? kZ : QStringLiteral("*"));
    const QString cmd = QStringLiteral("D") + xz_.Adresse();
    int essais = 0;
    bool special = false;
    int speciaux = 0;
    int err2 = 0;
    int pomNOk = 0;
    qint32 sx = 0;
    qint32 sz = 0;
    const QString xz = QString::number(x) + QLatin1Char('/') + QString::number(z);

    enum class Etape { Tentative, Envoi, Fin };
    Etape etape = Etape::Tentative;
    while (etape != Etape::Fin) {
        if (etape == Etape::Tentative) {
            ++essais;
            sx = MmVersPas(p, kX, x);
            sz = MmVersPas(p, kZ, z);
        }
        etape = Etape::Fin;

        // ---- send
        QString commande;
        if (automate) {
            const CommandesXZ::Champ cx = CommandesXZ::ChampDecimal(x != 0 ? sx : 0, 8);
            const CommandesXZ::Champ cz = CommandesXZ::ChampDecimal(z != 0 ? sz : 0, 8);
            if (!cx.ok() || !cz.ok())
                return cx.ok() ? cz.erreur : cx.erreur;
            commande = cmd + QLatin1Char('*') + cx.texte + cz.texte;
        } else {
            const CommandesXZ::Champ cx = CommandesXZ::ChampDecimal(sx, 5);
            const CommandesXZ::Champ cz = CommandesXZ::ChampDecimal(sz, 5);
            if ((z != 0 && !cz.ok()) || (x != 0 && !cx.ok()))
                return cx.ok() || x == 0 ? cz.erreur : cx.erreur;
            if (z == 0)
                commande = cmd + QLatin1Char('X') + cx.texte;
            else if (x == 0)
                commande = cmd + QLatin1Char('Y') + cz.texte;
            else
                commande = cmd + QLatin1Char('*') + cx.texte + cz.texte;
        }
        const QString reponse = station_.Ports().EnvoiCommande(CommandesXZ::PortXZ, commande, QStringLiteral("1"),
                                                               CommandesXZ::TimeOutMs);
        if (interruption(resultat))
            break;
        if (reponse.startsWith(QLatin1String("Err:"))) {
            pos.SetPositionX(QStringLiteral("-"));
            pos.SetPositionZ(QStringLiteral("-"));
            pos.SetEtatDepl(QStringLiteral("-"));
            pos.SetrepPosition(QStringLiteral("Time Out 'D'"));
            resultat = D03;
            break;
        }
        const QString f = reponse.left(11);
        if (f == QLatin1String("POM NOk")) {
            message(Traces::Horodatage() + QStringLiteral(" les POM ne sont pas effectuees ..."));
            if (++pomNOk > kMaxPomNOk) {
                resultat = PrefixeD99 + f;
                break;
            }
            // The homing request clears the operator's stop requests; they outlive it here.
            const bool annul = station_.ArretDemande;
            const bool urgence = station_.ArretUrgenceDemande;
            resultat = homing_.ControleHoming(axes);
            station_.ArretDemande = station_.ArretDemande || annul;
            station_.ArretUrgenceDemande = station_.ArretUrgenceDemande || urgence;
            if (resultat != kOk)
                break;
            if (interruption(resultat))
                break;
            essais = 0;
            etape = Etape::Tentative;
            continue;
        }
        if (f == QLatin1String("Err2")) {
            message(Traces::Horodatage() + QLatin1Char(' ') + f +
                    QStringLiteral(" sur demande de deplacement, relance le deplacement"));
            xz_.ArretImmediatAxe(QStringLiteral("*"));
            attente(300);
            xz_.LecturePositionsXZ();
            attente(2000);
            xz_.LecturePositionsXZ();
            if (interruption(resultat))
                break;
            if (++err2 >= kMaxErr2) {
                resultat = PrefixeD99 + f;
                break;
            }
            etape = Etape::Tentative;
            continue;
        }
        if (f != kOk) {
            resultat = PrefixeD99 + f;
            break;
        }

        // ---- poll
        Evenements::Traite();
        qint64 reference = station_.Clock().nowMs();
        double lx = pos.X();
        double lz = pos.Z();
        const MotsTimeOut* timeOut = nullptr;
        bool fini = false;
        for (;;) {
            const QString lu = xz_.LecturePositionsXZ();
            if (interruption(resultat)) {
                fini = true;
                break;
            }
            if (lu != kOk) {
                // The carriage runs on where the station no longer sees it: it is stopped.
                xz_.ArretImmediatAxe(QStringLiteral("*"));
                resultat = lu;
                fini = true;
                break;
            }
            if (codeurs)
                ligneTrace(trace, t0, sx, sz);
            if (laser)
                noteMesureLaser(mode);
            const QString etat = pos.EtatDepl();
            const qint64 maintenant = station_.Clock().nowMs();
            if (maintenant > reference + 5000) {
                const bool tourneZ = etat == QLatin1String("d") || etat == QLatin1String("b");
                const bool tourneX = etat == QLatin1String("d") || etat == QLatin1String("c");
                // A carriage that stands while the controller says anything but "arrived" is
                // stalled too, whatever its letter: a letter the station does not know would
                // otherwise be polled for ever. The controller's own time-out ("e") keeps its
                // handling and its words, just below.
                const bool immobile = pos.X() == lx && pos.Z() == lz && etat != QLatin1String("a") &&
                                      etat != QLatin1String("e");
                if ((pos.Z() == lz && tourneZ) || (pos.X() == lx && tourneX) || immobile) {
                    timeOut = &motsPC();
                    break;
                }
                reference = maintenant;
                lx = pos.X();
                lz = pos.Z();
            }
            if (etat == QLatin1String("e")) {
                timeOut = &motsTimeOutAutomate();
                break;
            }
            if (etat == QLatin1String("a"))
                break;
            if (fronts && !automate) {
                qint32 fx = 0;
                qint32 fz = 0;
                const QString r = lectureFront(fx, fz);
                if (r != kOk) {
                    resultat = r;
                    fini = true;
                    break;
                }
                noteFront(fx, fz);
            } else if (fronts) {
                attente(1000);
            } else {
                attente(laser || codeurs ? 2 : 200);
            }
            Evenements::Traite();
            if (interruption(resultat)) {
                fini = true;
                break;
            }
        }
        if (fini)
            break;

        if (timeOut) {
            // ---- time-out: stop, safety, retry, special move
            xz_.ArretImmediatAxe(QStringLiteral("*"));
            attente(300);
            xz_.LecturePositionsXZ();
            QString texte;
            QString codes;
            const bool sur = xz_.EtatSecuriteAutomate(true, texte, codes);
            journal(timeOut->journal + texte);
            if (interruption(resultat))
                break;
            const QString d09 = timeOut->erreur + codes + QLatin1Char(']');
            if (!sur) {
                resultat = d09;
                break;
            }
            if (essais <= 3) {
                message(timeOut->relance);
                attente(1000);
                if (interruption(resultat))
                    break;
                etape = Etape::Tentative;
                continue;
            }
            if (special || speciaux >= kMaxSpeciaux) {
                resultat = d09;
                break;
            }
            special = true;
            ++speciaux;
            if (x != 0)
                sx = MmVersPas(p, kX, BorneXZ(p, kX, x + 50));
            if (z != 0)
                sz = MmVersPas(p, kZ, BorneXZ(p, kZ, z + 50));
            const QString diff = QString::number(x - entierPosition(pos.X())) + QLatin1Char('/') +
                                 QString::number(z - entierPosition(pos.Z()));
            journal(QStringLiteral("Dem Depl. Spécial (diff=") + diff + QLatin1Char(')'));
            message(Traces::Horodatage() + QStringLiteral(" demande un déplacement spécial (diff=") + diff +
                    timeOut->special + QString::number(PasVersMm(p, kX, sx)) + QLatin1Char('/') +
                    QString::number(PasVersMm(p, kZ, sz)) + QStringLiteral(") ..."));
            attente(1000);
            if (interruption(resultat))
                break;
            etape = Etape::Envoi;
            continue;
        }

        // ---- arrival
        resultat = kOk;
        attente(300);
        xz_.LecturePositionsXZ();
        if (interruption(resultat))
            break;
        if (special) {
            special = false;
            journal(QStringLiteral("Dem Depl Normal (-->") + xz + QLatin1Char(')'));
            message(Traces::Horodatage() + QStringLiteral(" redemande le déplacement normal (-->") + xz + QLatin1Char(')'));
            attente(1000);
            if (interruption(resultat))
                break;
            etape = Etape::Tentative;
            continue;
        }
        if (!station_.Options().Value(QStringLiteral("Chk_AutoriseMultiPositionnement")))
            break;
        const qint32 px = entierPosition(pos.X());
        const qint32 pz = entierPosition(pos.Z());
        if (x >= 1 && std::abs(x - px) > 1) {
            message(Traces::Horodatage() + QStringLiteral(" ERREUR position X=") + QString::number(px - x) +
                    QStringLiteral("mm  demande=") + QString::number(x));
            resultat = PrefixeD17X + QString::number(px - x) + QStringLiteral("mm");
        } else if (z >= 1 && std::abs(z - pz) > 1) {
            message(Traces::Horodatage() + QStringLiteral(" ERREUR position Z=") + QString::number(pz - z) +
                    QStringLiteral("mm  demande=") + QString::number(z));
            resultat = PrefixeD17Z + QString::number(pz - z) + QStringLiteral("mm");
        } else {
            break;
        }
        if (essais < 4 && !station_.ArretDemande &&
            station_.Options().Value(QStringLiteral("Chk_AutoriseMultiPositionnementVB"))) {
            message(Traces::Horodatage() + QLatin1Char(' ') + QString::number(essais + 1) +
                    QStringLiteral("eme relance de positionnement ..."));
            journal(resultat);
            attente(1000);
            if (interruption(resultat))
                break;
            etape = Etape::Tentative;
        }
    }

    // The edges the PLC kept are read out once the carriage stands, unless the operator stopped it.
    if (fronts && automate && pos.EtatDepl() == QLatin1String("a") && resultat != D01 && resultat != D02Annul) {
        const QString lu = lectureFrontsAutomate();
        if (lu != kOk)
            resultat = lu;
    }
    return resultat;
}

// ------------------------------------------------------------------ captured edges

QString DeplacementsXZ::lectureFrontsAutomate()
{
    QString resultat = kOk;
    messageSuite(Traces::Horodatage() + QStringLiteral(" lecture des positions mémorisées dans automate OMRON "));
    QString lu;
    int lectures = 0;
    for (;;) {
        messageSuite(QStringLiteral("."));
        qint32 fx = 0;
        qint32 fz = 0;
        lu = lectureFront(fx, fz);
        if (lu != kOk) {
            resultat = lu;
            break;
        }
        noteFront(fx, fz);
        Evenements::Traite();
        if (fx == 0 && fz == 0)
            break;
        if (++lectures >= kMaxLecturesFronts) {
            lu = resultat = PrefixeD99 + QStringLiteral("mémoire des positions détectées sans fin");
            break;
        }
    }
    messageSuite(QStringLiteral("(") + QString::number(NbPositionsDetectees) + QStringLiteral(") ") + lu);
    return resultat;
}

QString DeplacementsXZ::lectureFront(qint32& x, qint32& z)
{
    QString reponse;
    const QString r = litFront(x, z, reponse);
    // A reply that holds no position ends the move with its own text, never an empty one.
    if (r.isEmpty())
        return PrefixeD99 + reponse.left(11);
    return r;
}

QString DeplacementsXZ::litFront(qint32& x, qint32& z, QString& reponse)
{
    reponse = station_.Ports().EnvoiCommande(CommandesXZ::PortXZ, QStringLiteral("T") + xz_.Adresse() +
                                                                      QLatin1Char('P'),
                                             QStringLiteral("1"), CommandesXZ::TimeOutMs);
    if (reponse.startsWith(QLatin1String("Err:")))
        return D05;
    x = 0;
    z = 0;
    // The two counts laid out as in a position reply; what follows them is not read.
    qint32 px = 0;
    qint32 pz = 0;
    if (!CommandesXZ::PasReponse(reponse, xz_.ChiffresParAxe(), px, pz))
        return {};
    const ParamDeplXZ& p = station_.Params().ParamXZ;
    try {
        x = PasVersMm(p, kX, px);
        z = PasVersMm(p, kZ, pz);
    } catch (const ErreurExecution& e) {
        station_.Messages().TraceErreurExecution(QStringLiteral("LitPositionDetectee"), reponse, e);
        x = 0;
        z = 0;
        return {};
    }
    return kOk;
}

QString DeplacementsXZ::LitPositionDetectee(qint32& x, qint32& z)
{
    QString reponse;
    return litFront(x, z, reponse);
}

QString DeplacementsXZ::RazPositionsDetectees()
{
    if (simulation()) {
        message(Traces::Horodatage() + QStringLiteral(" simul RAZ memo interruption détect position"));
        return kOk;
    }
    messageSuite(Traces::Horodatage() + QStringLiteral(" éfface toutes les anciennes positions détectées "));
    QString resultat;
    qint32 x = 0;
    qint32 z = 0;
    if (!xz_.EstAutomate()) {
        messageSuite(QStringLiteral("."));
        resultat = LitPositionDetectee(x, z);
    } else {
        int lectures = 0;
        do {
            messageSuite(QStringLiteral("."));
            x = 0;
            z = 0;
            resultat = LitPositionDetectee(x, z);
            if (resultat.startsWith(QLatin1String("Err:")))
                break;
            Evenements::Traite();
            if (++lectures >= kMaxLecturesFronts && (x != 0 || z != 0)) {
                resultat = PrefixeD99 + QStringLiteral("mémoire des positions détectées sans fin");
                break;
            }
        } while (x != 0 || z != 0);
    }
    message(resultat);
    return resultat;
}
