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
    // A stop asked for during a pause is acted on at once by the check that follows it.
    (void)station_.Messages().AttenteSaufArret(static_cast<float>(ms));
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
        // Where the carriage stopped: the move's answer to the stop, read once it has stopped.
        const DevicePorts::HorsOperation apresArret(station_.Ports(), CommandesXZ::PortXZ);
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
    // The move, its position and edge reads, its restarts and homing are one operation: a stop
    // asked in or between any of its exchanges ends it, none of its frames written after it.
    const DevicePorts::Operation operation(station_.Ports(), CommandesXZ::PortXZ);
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

// One move across its attempts: the target, the mode's flags, the step counts last sent, the
// counts of each kind of restart, and the result so far.
struct DeplacementsXZ::DeplEnCours {
    DeplEnCours(qint32 cibleX, qint32 cibleZ, const QString& modeDepl, QFile& fichierTrace, bool estAutomate)
        : x(cibleX), z(cibleZ), mode(modeDepl), trace(fichierTrace), automate(estAutomate),
          codeurs(modeDepl == kModeCodeurs), fronts(modeDepl == kModeFronts), laser(modeDepl.startsWith(kModeLaser))
    {
    }

    const qint32 x;
    const qint32 z;
    const QString& mode;
    QFile& trace;
    const bool automate;
    const bool codeurs;
    const bool fronts;
    const bool laser;
    // The clock when the encoder trace began.
    qint64 t0 = 0;
    // The axes that move ("X", "Z" or "*"), the command's head, and the target as "x/z".
    QString axes;
    QString cmd;
    QString xz;
    QString resultat = D99Depl;
    int essais = 0;
    bool special = false;
    int speciaux = 0;
    int err2 = 0;
    int pomNOk = 0;
    qint32 sx = 0;
    qint32 sz = 0;
};

QString DeplacementsXZ::deplacement(qint32 x, qint32 z, const QString& mode, QFile& trace)
{
    const ParamDeplXZ& p = station_.Params().ParamXZ;
    PositionChariot& pos = station_.Position();
    DeplEnCours d(x, z, mode, trace, xz_.EstAutomate());

    if (x != 0 || z != 0)
        compteDeplacement(x, z);
    // A stop asked for before the move, while the line is cleared (which may wait for a late
    // answer to pass) or during the pause: no move command goes out after it.
    const auto arrete = [&] { return !simulation() && interruption(d.resultat); };
    if (arrete())
        return d.resultat;
    station_.Ports().VideBuffer(CommandesXZ::PortXZ);
    if (arrete())
        return d.resultat;
    attente(100);
    if (arrete())
        return d.resultat;

    if (d.codeurs)
        d.t0 = ouvreTrace(trace);

    if (simulation())
        return simuleDeplacement(x, z, mode);

    if (!p.ConfigXZValidee) {
        d.resultat = config_.TestValiditeParamDepl();
        if (d.resultat != kOk)
            return d.resultat;
    }
    // Nothing to move: the position is read, no command sent.
    if (x == 0 && z == 0)
        return xz_.LecturePositionsXZ();

    d.axes = z == 0 ? kX : (x == 0 ? kZ : QStringLiteral("*"));
    d.cmd = QStringLiteral("D") + xz_.Adresse();
    d.xz = QString::number(x) + QLatin1Char('/') + QString::number(z);

    Suite suite = Suite::Tentative;
    while (suite != Suite::Fin) {
        if (suite == Suite::Tentative) {
            ++d.essais;
            d.sx = MmVersPas(p, kX, x);
            d.sz = MmVersPas(p, kZ, z);
        }
        QString refus;
        const QString commande = commandeDeplacement(d, refus);
        if (commande.isEmpty())
            return refus;
        suite = envoieEtSuit(d, commande);
    }

    // The edges the PLC kept are read out once the carriage stands, unless the operator stopped it.
    if (d.fronts && d.automate && pos.EtatDepl() == QLatin1String("a") && d.resultat != D01 &&
        d.resultat != D02Annul) {
        const QString lu = lectureFrontsAutomate();
        if (CommandesXZ::EstArret(lu))
            interruption(d.resultat);
        else if (lu != kOk)
            d.resultat = lu;
    }
    return d.resultat;
}

qint64 DeplacementsXZ::ouvreTrace(QFile& trace)
{
    QDir().mkpath(QFileInfo(trace.fileName()).path());
    if (!trace.open(QIODevice::Append))
        message(Traces::Horodatage() + QStringLiteral(" fichier trace codeurs non ouvert: ") + trace.fileName());
    return station_.Clock().nowMs();
}

QString DeplacementsXZ::simuleDeplacement(qint32 x, qint32 z, const QString& mode)
{
    PositionChariot& pos = station_.Position();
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

QString DeplacementsXZ::commandeDeplacement(const DeplEnCours& d, QString& refus) const
{
    if (d.automate) {
        const CommandesXZ::Champ cx = CommandesXZ::ChampDecimal(d.x != 0 ? d.sx : 0, 8);
        const CommandesXZ::Champ cz = CommandesXZ::ChampDecimal(d.z != 0 ? d.sz : 0, 8);
        if (!cx.ok() || !cz.ok()) {
            refus = cx.ok() ? cz.erreur : cx.erreur;
            return {};
        }
        return d.cmd + QLatin1Char('*') + cx.texte + cz.texte;
    }
    const CommandesXZ::Champ cx = CommandesXZ::ChampDecimal(d.sx, 5);
    const CommandesXZ::Champ cz = CommandesXZ::ChampDecimal(d.sz, 5);
    if ((d.z != 0 && !cz.ok()) || (d.x != 0 && !cx.ok())) {
        refus = cx.ok() || d.x == 0 ? cz.erreur : cx.erreur;
        return {};
    }
    if (d.z == 0)
        return d.cmd + QLatin1Char('X') + cx.texte;
    if (d.x == 0)
        return d.cmd + QLatin1Char('Y') + cz.texte;
    return d.cmd + QLatin1Char('*') + cx.texte + cz.texte;
}

DeplacementsXZ::Suite DeplacementsXZ::envoieEtSuit(DeplEnCours& d, const QString& commande)
{
    PositionChariot& pos = station_.Position();
    // A stop asked for since the last look (during the parameter check's messages, say): the
    // move command never goes out after it.
    if (interruption(d.resultat))
        return Suite::Fin;
    const QString reponse =
        station_.Ports().EnvoiCommande(CommandesXZ::PortXZ, commande, QStringLiteral("1"), CommandesXZ::TimeOutMs);
    if (interruption(d.resultat))
        return Suite::Fin;
    // A stop that raised no flag (a jog key's release) cut the command's exchange: the move
    // ends with the stop's result, as it would in any other read, and the position shown stays.
    if (DevicePorts::EstCoupee(reponse)) {
        d.resultat = xz_.ResultatArret();
        return Suite::Fin;
    }
    if (reponse.startsWith(QLatin1String("Err:"))) {
        pos.SetPositionX(QStringLiteral("-"));
        pos.SetPositionZ(QStringLiteral("-"));
        pos.SetEtatDepl(QStringLiteral("-"));
        pos.SetrepPosition(QStringLiteral("Time Out 'D'"));
        d.resultat = D03;
        return Suite::Fin;
    }
    const QString f = reponse.left(11);
    if (f == QLatin1String("POM NOk"))
        return traitePomNOk(d, f);
    if (f == QLatin1String("Err2"))
        return traiteErr2(d, f);
    if (f != kOk) {
        d.resultat = PrefixeD99 + f;
        return Suite::Fin;
    }

    const FinSuivi fin = suitDeplacement(d);
    if (fin == FinSuivi::Interrompu)
        return Suite::Fin;
    if (fin != FinSuivi::Arrivee)
        return traiteTimeOut(d, fin);
    return traiteArrivee(d);
}

DeplacementsXZ::Suite DeplacementsXZ::traitePomNOk(DeplEnCours& d, const QString& f)
{
    message(Traces::Horodatage() + QStringLiteral(" les POM ne sont pas effectuees ..."));
    if (++d.pomNOk > kMaxPomNOk) {
        d.resultat = PrefixeD99 + f;
        return Suite::Fin;
    }
    // The homing request clears the operator's stop requests; they outlive it here.
    const bool annul = station_.ArretDemande;
    const bool urgence = station_.ArretUrgenceDemande;
    d.resultat = homing_.ControleHoming(d.axes);
    station_.ArretDemande = station_.ArretDemande || annul;
    station_.ArretUrgenceDemande = station_.ArretUrgenceDemande || urgence;
    if (d.resultat != kOk)
        return Suite::Fin;
    if (interruption(d.resultat))
        return Suite::Fin;
    d.essais = 0;
    return Suite::Tentative;
}

DeplacementsXZ::Suite DeplacementsXZ::traiteErr2(DeplEnCours& d, const QString& f)
{
    message(Traces::Horodatage() + QLatin1Char(' ') + f +
            QStringLiteral(" sur demande de deplacement, relance le deplacement"));
    xz_.ArretImmediatAxe(QStringLiteral("*"));
    attente(300);
    xz_.LecturePositionsXZ();
    attente(2000);
    xz_.LecturePositionsXZ();
    if (interruption(d.resultat))
        return Suite::Fin;
    if (++d.err2 >= kMaxErr2) {
        d.resultat = PrefixeD99 + f;
        return Suite::Fin;
    }
    return Suite::Tentative;
}

DeplacementsXZ::FinSuivi DeplacementsXZ::suitDeplacement(DeplEnCours& d)
{
    PositionChariot& pos = station_.Position();
    Evenements::Traite();
    qint64 reference = station_.Clock().nowMs();
    double lx = pos.X();
    double lz = pos.Z();
    for (;;) {
        const QString lu = xz_.LecturePositionsXZ();
        if (interruption(d.resultat))
            return FinSuivi::Interrompu;
        if (lu != kOk) {
            // The carriage runs on where the station no longer sees it: it is stopped.
            xz_.ArretImmediatAxe(QStringLiteral("*"));
            d.resultat = lu;
            return FinSuivi::Interrompu;
        }
        if (d.codeurs)
            ligneTrace(d.trace, d.t0, d.sx, d.sz);
        if (d.laser)
            noteMesureLaser(d.mode);
        const QString etat = pos.EtatDepl();
        const qint64 maintenant = station_.Clock().nowMs();
        if (maintenant > reference + 5000) {
            const bool tourneZ = etat == QLatin1String("d") || etat == QLatin1String("b");
            const bool tourneX = etat == QLatin1String("d") || etat == QLatin1String("c");
            // A carriage that stands while the controller says anything but "arrived" is
            // stalled too, whatever its letter: a letter the station does not know would
            // otherwise be polled for ever. The controller's own time-out ("e") keeps its
            // handling and its words, just below.
            const bool immobile =
                pos.X() == lx && pos.Z() == lz && etat != QLatin1String("a") && etat != QLatin1String("e");
            if ((pos.Z() == lz && tourneZ) || (pos.X() == lx && tourneX) || immobile)
                return FinSuivi::TimeOutPC;
            reference = maintenant;
            lx = pos.X();
            lz = pos.Z();
        }
        if (etat == QLatin1String("e"))
            return FinSuivi::TimeOutAutomate;
        if (etat == QLatin1String("a"))
            return FinSuivi::Arrivee;
        if (!attendPointSuivant(d))
            return FinSuivi::Interrompu;
        Evenements::Traite();
        if (interruption(d.resultat))
            return FinSuivi::Interrompu;
    }
}

bool DeplacementsXZ::attendPointSuivant(DeplEnCours& d)
{
    if (d.fronts && !d.automate) {
        qint32 fx = 0;
        qint32 fz = 0;
        const QString r = lectureFront(fx, fz);
        if (r != kOk) {
            // A read cut by a stop ends the move as the stop, never as the edge read's fault.
            if (!interruption(d.resultat))
                d.resultat = r;
            return false;
        }
        noteFront(fx, fz);
    } else {
        // A stop asked for since the last look (during a laser sample, say) is not waited on.
        if (interruption(d.resultat))
            return false;
        attente(d.fronts ? 1000 : (d.laser || d.codeurs ? 2 : 200));
    }
    return true;
}

DeplacementsXZ::Suite DeplacementsXZ::traiteTimeOut(DeplEnCours& d, FinSuivi fin)
{
    const MotsTimeOut& mots = fin == FinSuivi::TimeOutAutomate ? motsTimeOutAutomate() : motsPC();
    xz_.ArretImmediatAxe(QStringLiteral("*"));
    attente(300);
    xz_.LecturePositionsXZ();
    QString texte;
    QString codes;
    const bool sur = xz_.EtatSecuriteAutomate(true, texte, codes);
    journal(mots.journal + texte);
    if (interruption(d.resultat))
        return Suite::Fin;
    const QString d09 = mots.erreur + codes + QLatin1Char(']');
    if (!sur) {
        d.resultat = d09;
        return Suite::Fin;
    }
    if (d.essais <= 3) {
        message(mots.relance);
        attente(1000);
        if (interruption(d.resultat))
            return Suite::Fin;
        return Suite::Tentative;
    }
    if (d.special || d.speciaux >= kMaxSpeciaux) {
        d.resultat = d09;
        return Suite::Fin;
    }
    return deplacementSpecial(d, mots.special);
}

DeplacementsXZ::Suite DeplacementsXZ::deplacementSpecial(DeplEnCours& d, const QString& fleche)
{
    const ParamDeplXZ& p = station_.Params().ParamXZ;
    const PositionChariot& pos = station_.Position();
    d.special = true;
    ++d.speciaux;
    if (d.x != 0)
        d.sx = MmVersPas(p, kX, BorneXZ(p, kX, d.x + 50));
    if (d.z != 0)
        d.sz = MmVersPas(p, kZ, BorneXZ(p, kZ, d.z + 50));
    const QString diff = QString::number(d.x - entierPosition(pos.X())) + QLatin1Char('/') +
                         QString::number(d.z - entierPosition(pos.Z()));
    journal(QStringLiteral("Dem Depl. Spécial (diff=") + diff + QLatin1Char(')'));
    message(Traces::Horodatage() + QStringLiteral(" demande un déplacement spécial (diff=") + diff + fleche +
            QString::number(PasVersMm(p, kX, d.sx)) + QLatin1Char('/') + QString::number(PasVersMm(p, kZ, d.sz)) +
            QStringLiteral(") ..."));
    attente(1000);
    if (interruption(d.resultat))
        return Suite::Fin;
    return Suite::Envoi;
}

DeplacementsXZ::Suite DeplacementsXZ::traiteArrivee(DeplEnCours& d)
{
    d.resultat = kOk;
    attente(300);
    xz_.LecturePositionsXZ();
    if (interruption(d.resultat))
        return Suite::Fin;
    if (d.special) {
        d.special = false;
        journal(QStringLiteral("Dem Depl Normal (-->") + d.xz + QLatin1Char(')'));
        message(Traces::Horodatage() + QStringLiteral(" redemande le déplacement normal (-->") + d.xz + QLatin1Char(')'));
        attente(1000);
        if (interruption(d.resultat))
            return Suite::Fin;
        return Suite::Tentative;
    }
    if (!station_.Options().Value(QStringLiteral("Chk_AutoriseMultiPositionnement")))
        return Suite::Fin;
    return relanceSiEcart(d);
}

DeplacementsXZ::Suite DeplacementsXZ::relanceSiEcart(DeplEnCours& d)
{
    const PositionChariot& pos = station_.Position();
    const qint32 px = entierPosition(pos.X());
    const qint32 pz = entierPosition(pos.Z());
    if (d.x >= 1 && std::abs(d.x - px) > 1) {
        message(Traces::Horodatage() + QStringLiteral(" ERREUR position X=") + QString::number(px - d.x) +
                QStringLiteral("mm  demande=") + QString::number(d.x));
        d.resultat = PrefixeD17X + QString::number(px - d.x) + QStringLiteral("mm");
    } else if (d.z >= 1 && std::abs(d.z - pz) > 1) {
        message(Traces::Horodatage() + QStringLiteral(" ERREUR position Z=") + QString::number(pz - d.z) +
                QStringLiteral("mm  demande=") + QString::number(d.z));
        d.resultat = PrefixeD17Z + QString::number(pz - d.z) + QStringLiteral("mm");
    } else {
        return Suite::Fin;
    }
    if (d.essais < 4 && !station_.ArretDemande &&
        station_.Options().Value(QStringLiteral("Chk_AutoriseMultiPositionnementVB"))) {
        message(Traces::Horodatage() + QLatin1Char(' ') + QString::number(d.essais + 1) +
                QStringLiteral("eme relance de positionnement ..."));
        journal(d.resultat);
        attente(1000);
        if (interruption(d.resultat))
            return Suite::Fin;
        return Suite::Tentative;
    }
    return Suite::Fin;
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
    if (DevicePorts::EstCoupee(reponse))
        return xz_.ResultatArret();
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
