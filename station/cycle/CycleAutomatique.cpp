/*
 * Drives the robot's unattended work: CycleAutomatique wraps one pass, Passe prepares the gripper,
 * and Boucle walks a fixed table of steps until a step, the cycle box, the cancel flag or too many
 * unsure measures ends it. The steps share an EtatBoucle, which holds the idle clock and the end
 * text, and answer with a Suite that tells the loop where to go. Failures travel as texts, while
 * FinEtape keeps the database error beside them so that the end can be classified. Options, last
 * run times and the restart counter live in the station and so outlast a pass.
 */
#include "station/cycle/CycleAutomatique.h"

#include "station/boxes/MouvementsEnCours.h"
#include "station/core/Evenements.h"
#include "station/core/Sounds.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/cycle/EvenementsExceptionnels.h"
#include "station/learning/CarteLasers.h"
#include "station/motion/GeometrieAxes.h"
#include "station/motion/Robot.h"

#include <QRandomGenerator>

#include <cmath>
#include <exception>

namespace {

// The control each step highlights.
QString ControleEtape(const QString& etape)
{
    // The keys are in capitals because the lookup converts the code first. A code without an entry
    // gives an empty name, which the window takes as no highlight.
    static const QHash<QString, QString> controles{
        {QStringLiteral("CEXT"), QStringLiteral("ChkAutoExeCdeExt")},
        {QStringLiteral("EVENT_EXP"), QStringLiteral("ChkAutoEventsExceptionnel")},
        {QStringLiteral("CHGG"), QStringLiteral("ChkAutoRangeBoiteDuTampon")},
        {QStringLiteral("REAS"), QStringLiteral("ChkAutoReassortInterneAutomate")},
        {QStringLiteral("INVA"), QStringLiteral("ChkAutoInventaireAutomate")},
        {QStringLiteral("REORGANISATION"), QStringLiteral("Chk_AutoReorganisation")},
        {QStringLiteral("DEMO"), QStringLiteral("ChkAutoDemoEtagVersTampon")},
        {QStringLiteral("POSREPOS"), QStringLiteral("ChkAutoPositionRepos")},
        {QStringLiteral("ATTEND"), QStringLiteral("Lbl_TempoFinCycleAuto")},
    };
    return controles.value(etape.toUpper());
}

// The events whose failure holds the cycle: the item stays first for the next pass.
bool ErreurEvenementBloquante(const QString& resultat)
{
    // DecodeErreur needs a place for its detail, but only the code it returns decides here. An
    // error whose code is not in the list does not hold the cycle by itself.
    QString detail;
    static const QStringList codes{QStringLiteral("I99"), QStringLiteral("I04"), QStringLiteral("I03"),
                                   QStringLiteral("G99"), QStringLiteral("G05"), QStringLiteral("G04"),
                                   QStringLiteral("G02"), QStringLiteral("G01")};
    return codes.contains(DecodeErreur(resultat, detail));
}

// Drops the fraction towards zero: 12.9 gives 12 and -12.9 gives -12, where a floor would give
// -13. The value must fit a qint32, since the cast is undefined beyond that range.
qint32 Fix(double v)
{
    return static_cast<qint32>(std::trunc(v));
}

} // namespace

// Members are built in the order the class declares them, not in the order of this list. boites_
// must stay declared ahead of rangement_, remplissage_ and reorganisation_, which are built from
// it.
CycleAuto::CycleAuto(Station& station, Robot& robot, CarteLasers& lasers, ListeEjections& ejections)
    : station_(station), robot_(robot), lasers_(lasers), Message(station.Messages(), QStringLiteral("C")),
      boites_(robot), rangement_(robot, boites_),
      remplissage_(robot, boites_), reorganisation_(robot, boites_), reassort_(robot), inventaire_(station, lasers),
      choix_(station, ejections), ejection_(robot, ejections)
{
    // Held in a replaceable function so that a caller can supply a fixed sequence.
    // EtapeDeplAleatoire relies on the result staying below 1 to keep its positions inside the
    // travel.
    Aleatoire = [] { return QRandomGenerator::global()->generateDouble(); };
}

CycleAuto::~CycleAuto() = default;

// Turns every ending of Passe, std::exception included, into a text and a NatureFin, then puts the
// window and the lasers in their stopped state. The two flags are only read, so the caller finds
// them unchanged.
FinPasse CycleAuto::CycleAutomatique(bool& RefaireRef, bool& ViderGripper)
{
    QString resultat;
    bool exception = false;
    // Both marks belong to a single pass. Left over from the previous one, they would give this
    // pass's failure the wrong nature.
    erreurFin_ = {};
    sansProgres_ = false;
    try {
        resultat = Passe(RefaireRef, ViderGripper);
    } catch (const std::exception& e) {
        resultat = QStringLiteral("Err:F99-") + QString::fromUtf8(e.what());
        exception = true;
    }
    // The base's error first: records out of step matter whatever else happened meanwhile.
    // The keys are read from their flags, whatever text the interrupted sequence gave.
    NatureFin nature = NatureFin::Appareil;
    // Ok is tested first, so a cancel seen at the head of a turn ends as Aucune. Annulation
    // appears only when a step answered with an error while the cancel flag was up: an ejection
    // broken off that way gives an F03 text with the nature Annulation.
    if (resultat == kOk)
        nature = NatureFin::Aucune;
    else if (erreurFin_.failed())
        nature = NatureFin::Base;
    else if (exception)
        nature = NatureFin::Inconnue;
    else if (station_.ArretUrgenceDemande)
        nature = NatureFin::Urgence;
    else if (station_.ArretDemande)
        nature = NatureFin::Annulation;
    else if (sansProgres_)
        nature = NatureFin::SansProgres;

    // From here on the steps run for every ending, after an exception too. The box is unticked
    // before AfficheEtapeCycle reads it, so the window also drops the box's own highlight.
    station_.Options().SetValue(QStringLiteral("ChkCycleAuto"), false);
    LasersEteints();
    // FIN has no entry in the table of ControleEtape, which is what clears the last step's
    // highlight.
    AfficheEtapeCycle(QStringLiteral("FIN"));
    if (AfficheNomFenetre)
        AfficheNomFenetre(QStringLiteral("ARRET"));
    couleurStatus_ = kRougeClair;
    emit AffichageChange();
    // The sound marks a pass that ended with an error; one stopped by the box or the cancel flag
    // ends silently.
    if (resultat != kOk)
        JoueSon(station_, Son::FinCycleAutomatique);
    station_.LieuEnCoursGripper.clear();
    return {resultat, nature};
}

// Keeps the database error for CycleAutomatique and hands the text back untouched, so a caller can
// wrap its return value in it. An error that did not fail is ignored, and the nature then comes
// from the other tests.
QString CycleAuto::FinEtape(const QString& texte, const platform::DbError& erreur)
{
    if (erreur.failed())
        erreurFin_ = erreur;
    return texte;
}

QString CycleAuto::Passe(bool refaireRef, bool viderGripper)
{
    // The box must be ticked before Boucle starts: its steps read a cleared box as the order to
    // end the pass.
    station_.Options().SetValue(QStringLiteral("ChkCycleAuto"), true);
    if (AfficheNomFenetre)
        AfficheNomFenetre(QStringLiteral("Auto"));
    couleurStatus_ = kVertClair;
    emit AffichageChange();

    // The emergency key may be pressed while an opening exchange waits for the gripper: after
    // it nothing more is commanded, and the pass ends as the key stops it.
    // A cancel, a stop signal, the sibling's order or the program's end asked meanwhile ends the
    // pass as the emergency key does: nothing more is commanded.
    if (refaireRef) {
        qint32 status = 0;
        // The reset counts as done only when the command succeeds and the status is zero; the
        // reference is not attempted otherwise.
        if (!CdeGripper(QStringLiteral("RESET"), status) || status != 0)
            return QStringLiteral("Err:F12-sur REF  status= ") + QString::number(status);
        if (FinDemandee())
            return kOk;
        if (!CdeGripper(QStringLiteral("REF"), status))
            return QStringLiteral("Err:F01-sur REF  status= ") + QString::number(status);
        Attente(1000);
    }
    if (FinDemandee())
        return kOk;
    // A move this station did not see end is settled by the emptying's measure, before the
    // pass takes other work: the emptying is then made whatever the option says.
    if (!viderGripper) {
        MouvementsEnCours mouvements(station_);
        bool attente = false;
        // A false return means the lookup itself failed, so attente says nothing. The pass then
        // ends with the database error instead of starting work without knowing whether a move is
        // pending.
        if (!mouvements.EnAttente(attente))
            return FinEtape(TexteErreurBase(mouvements.DerniereErreur, QStringLiteral("F")), mouvements.DerniereErreur);
        viderGripper = attente;
    }
    // Asked again because the lookup of pending moves may have run since the last check, and the
    // emptying is about to command the gripper.
    if (viderGripper && FinDemandee())
        return kOk;
    if (viderGripper) {
        platform::DbError erreur;
        const QString r = VideGripperDansPoubelle(erreur);
        // Anything other than Ok ends the pass here, warnings included, whereas most later steps
        // stop only on what EstErreur recognises. The loop must not start with a gripper whose
        // emptying is in doubt.
        if (r != kOk)
            return FinEtape(QStringLiteral("Err:F02-vidage gripper (") + r + QLatin1Char(')'), erreur);
    }
    return Boucle();
}

// Suivante moves to the next entry, Recommence leaves the table and opens a new turn, and Fin
// returns the text the step left in b. The outer loop has no other way out than these returns.
QString CycleAuto::Boucle()
{
    // The turn's steps in their order, most of them after a fresh look at the cycle box (the
    // pass ends when it is unticked). Each may end the pass or send it back to the ejections
    // at the head of the turn.
    struct EtapeDuTour {
        EtapeTour etape;
        bool siCycleCoche;
    };
    // The ejections carry false because they test the box themselves, before each ejection and
    // after each search. The rest step also carries false: if the box is unticked during the
    // random move, the rest step is still entered, and the check ahead of FinDeTour ends the pass.
    static constexpr EtapeDuTour kEtapes[] = {
        {&CycleAuto::EtapeEjections, false},     {&CycleAuto::EtapeEvenement, true},
        {&CycleAuto::EtapeZoneChargement, true}, {&CycleAuto::EtapeReassort, true},
        {&CycleAuto::EtapeInventaire, true},     {&CycleAuto::EtapeReorganisation, true},
        {&CycleAuto::EtapeDemo, true},           {&CycleAuto::EtapeDeplAleatoire, true},
        {&CycleAuto::EtapeRepos, false},         {&CycleAuto::FinDeTour, true},
    };
    // Created once per pass, not per turn, so that the idle period can span several turns.
    EtatBoucle b;
    for (;;) {
        if (station_.ArretDemande)
            return kOk;
        TeteDeTour();
        for (const EtapeDuTour& e : kEtapes) {
            if (e.siCycleCoche && !CycleCoche())
                return kOk;
            // Tested ahead of each step, so a step that brings the count of unsure measures to the
            // limit is followed by the end of the pass and not by another gripper command.
            if (MesuresSansProgres())
                return FinSansProgres();
            const Suite suite = (this->*e.etape)(b);
            if (suite == Suite::Fin)
                return b.resultat;
            if (suite == Suite::Recommence)
                break;
        }
    }
}

// Lets a step store the end text and leave in one return statement. The text may be Ok, for a pass
// that ends because the box was unticked.
CycleAuto::Suite CycleAuto::Termine(EtatBoucle& b, const QString& texte)
{
    b.resultat = texte;
    return Suite::Fin;
}

bool CycleAuto::FinDemandee() const
{
    // The leading colons reach the global Evenements; without them the name would mean this
    // class's own member holding the event queue's functions.
    return station_.ArretDemande || station_.ArretUrgenceDemande || station_.ArretCycleDemande ||
           station_.Freres().ArretExterne || station_.FinProgrammeDemandee() || ::Evenements::FinDemandee();
}

bool CycleAuto::MesuresSansProgres() const
{
    return robot_.Gripper.MesuresIncertainesDeSuite() >= kMaxMesuresIncertaines;
}

// The flag is what gives the end its own nature; with the text alone it would pass for a device
// failure. At the limit of 5 the text starts with Err:F21-5.
QString CycleAuto::FinSansProgres()
{
    sansProgres_ = true;
    return QStringLiteral("Err:F21-") + QString::number(robot_.Gripper.MesuresIncertainesDeSuite()) +
           QStringLiteral(" mesures du gripper incertaines de suite");
}

bool CycleAuto::Echu(qint64 dernier, qint64 intervalle) const
{
    // The comparison is strict: with a last run at 10000 and an interval of 90000, the duty is not
    // due at 100000 and is due at 100001. Zero counts as never run, which EtapeReorganisation uses
    // to ask for an early repeat.
    return dernier == 0 || Chrono() - static_cast<double>(dernier) > intervalle;
}

void CycleAuto::TeteDeTour()
{
    Message(Traces::Horodatage() + QStringLiteral(" ---  cycle auto  ---"));

    // The links: reported, never holding the pass.
    const QString version = VersionLasers();
    // The version is fetched only to find a fault on the laser link: an answer without the error
    // prefix is not shown. The safety status below is likewise reported only when it is not good.
    if (version.left(4) == QLatin1String("Err:"))
        Message(Traces::Horodatage() + QLatin1Char(' ') + version);
    QString texteSecurite, codesSecurite;
    if (!EtatSecurite(false, texteSecurite, codesSecurite))
        Message(Traces::Horodatage() + QLatin1Char(' ') + texteSecurite);
}

// Ejections, one after the other while the queue has lines for this station.
CycleAuto::Suite CycleAuto::EtapeEjections(EtatBoucle& b)
{
    qint32 trouve = 0;
    do {
        // Cleared on each round, so unticking the ejections between two boxes leaves it at zero
        // and ends the loop without another search.
        trouve = 0;
        qint32 indexDetail = 0, quantite = 0, nbBoites = 0;
        QString sortie, libelle, colonne;
        if (Coche("ChkAutoExeCdeExt")) {
            AfficheEtapeCycle(QStringLiteral("CEXT"));
            platform::DbError erreur;
            trouve = rechSiEject(indexDetail, sortie, libelle, colonne, quantite, nbBoites, erreur);
            // The error is looked at before trouve, because the result of a failed search does not
            // tell whether a line is waiting.
            if (!erreur.ok())
                return Termine(b, FinEtape(QStringLiteral("Err:F99-") + erreur.text, erreur));
        }
        if (trouve != 0) {
            // The highlight lets window events run, so the operator may have unticked the cycle
            // since the step began. Nothing has been picked up yet, and the pass can stop here.
            if (!CycleCoche())
                return Termine(b, kOk);
            Message(Traces::Horodatage() + QStringLiteral(" charge le gripper avec ") + QString::number(nbBoites) +
                    QLatin1Char('/') + QString::number(quantite) + QStringLiteral(" boite(s) à éjecter (") +
                    colonne + QStringLiteral(" i=") + QString::number(trouve) + QLatin1Char(' ') + libelle +
                    QLatin1Char(')'));
            // Zero marks that work took place; the rest step starts a new idle period when it next
            // sees it.
            b.debutInactif = 0;
            platform::DbError erreur;
            const QString r = EjecteBoite(trouve, nbBoites, sortie, indexDetail, erreur);
            if (EstErreur(r))
                return Termine(b, FinEtape(QStringLiteral("Err:F03-Ej. boite (") + r + QLatin1Char(')'), erreur));
            // Cleared only after an ejection without error, so an ejection that keeps failing does
            // not renew the allowance of restarts.
            station_.NbRelancesCycle = 0;
        }
        if (!CycleCoche())
            return Termine(b, kOk);
    } while (trouve != 0);
    return Suite::Suivante;
}

// One exceptional event per turn, then back to the ejections.
CycleAuto::Suite CycleAuto::EtapeEvenement(EtatBoucle& b)
{
    if (!Coche("ChkAutoEventsExceptionnel"))
        return Suite::Suivante;
    AfficheEtapeCycle(QStringLiteral("EVENT_EXP"));
    // With no queue connected the text stays empty and the step is passed over, just as with an
    // empty queue.
    const QString texte = Evenements.Premier ? Evenements.Premier() : QString();
    if (texte.isEmpty())
        return Suite::Suivante;
    if (Evenements.SelectionnePremier)
        Evenements.SelectionnePremier();
    b.debutInactif = 0;
    Message(Traces::Horodatage() + QStringLiteral(" Events Exceptionnel: ") + texte);
    if (Evenements.AfficheLibelle)
        Evenements.AfficheLibelle(texte, 0x00FFFF);
    platform::DbError erreur;
    const QString r = Evenements.Execute ? Evenements.Execute(texte, erreur) : QStringLiteral("Err:XXX inconnue");
    if (Evenements.AfficheLibelle)
        Evenements.AfficheLibelle((Evenements.Libelle ? Evenements.Libelle() : texte) + QStringLiteral(" --> ") + r,
                                  0xFFFFFF);
    // The base's error holds the item too: its job was not done.
    if (ErreurEvenementBloquante(r) || erreur.failed())
        return Termine(b, FinEtape(QStringLiteral("Err:F07-Inv. (") + r + QLatin1Char(')'), erreur));
    // Also reached when the event gave an error that does not hold the cycle: the item is dropped
    // so that it does not come back at each turn. The text is passed because the list may have
    // changed while the event ran.
    if (Evenements.RetirePremierSi)
        Evenements.RetirePremierSi(texte);
    return Suite::Recommence;
}

// The loading zone's boxes, then back to the ejections.
CycleAuto::Suite CycleAuto::EtapeZoneChargement(EtatBoucle& b)
{
    if (!Coche("ChkAutoRangeBoiteDuTampon"))
        return Suite::Suivante;
    AfficheEtapeCycle(QStringLiteral("CHGG"));
    platform::DbError base;
    const QString r = ChargeGripperCompletMB(QStringLiteral("T"), false, QString(), base);
    if (EstErreur(r))
        return Termine(b, FinEtape(QStringLiteral("Err:F04-Chg boite (") + r + QLatin1Char(')'), base));
    // Storing goes ahead on Ok and on the X61 warning alone. Other warnings let the turn continue
    // with the next step, and the idle clock keeps running.
    if (r != kOk && r.left(7) != QLatin1String("Avt:X61"))
        return Suite::Suivante;
    b.debutInactif = 0;
    Message(Traces::Horodatage() + QStringLiteral(" range boite vers Automate ou Etagere ..."));
    // A storing that failed ends the pass with its error even when the operator unticked the
    // cycle meanwhile: the boxes it left on the gripper must not pass for stored.
    const QString erreur = RangeTant(QString(), QString(), true);
    if (!erreur.isEmpty())
        return Termine(b, erreur);
    if (!CycleCoche())
        return Termine(b, kOk);
    return Suite::Recommence;
}

// Internal restock, at most every 90 s from the start of its previous run.
CycleAuto::Suite CycleAuto::EtapeReassort(EtatBoucle& b)
{
    if (!Coche("ChkAutoReassortInterneAutomate") || !Echu(station_.TempsDernierReassort, kIntervalleReassort))
        return Suite::Suivante;
    const double debut = Chrono();
    AfficheEtapeCycle(QStringLiteral("REAS"));
    // Stamped before the work, so the interval counts from the start and a run that fails has used
    // its turn as well. The stamp sits in the station and therefore holds across passes.
    station_.TempsDernierReassort = static_cast<qint64>(std::nearbyint(Chrono()));
    qint32 nbReassortis = 0;
    platform::DbError erreur;
    const QString r = ReassortInterne(nbReassortis, erreur);
    Message(Traces::Horodatage() + QStringLiteral(" fin mode réassort interne Status=") + r + QStringLiteral("   t=") +
            QString::number((Chrono() - debut) / 1000.0, 'f', 1) + QLatin1Char('s'));
    if (EstErreur(r))
        return Termine(b, FinEtape(QStringLiteral("Err:F10-reassort (") + r + QLatin1Char(')'), erreur));
    // A run that moved nothing does not count as work; otherwise the restock, coming back every 90
    // s, would keep postponing the rest position.
    if (nbReassortis > 0)
        b.debutInactif = 0;
    return Suite::Suivante;
}

// Laser count of the dispensing machine's chutes.
CycleAuto::Suite CycleAuto::EtapeInventaire(EtatBoucle& b)
{
    if (!Coche("ChkAutoInventaireAutomate"))
        return Suite::Suivante;
    AfficheEtapeCycle(QStringLiteral("INVA"));
    // An empty number of days switches the count off even with its box ticked.
    if (station_.Options().Text(QStringLiteral("Txt_NbJoursInventaireAutomate")).isEmpty())
        return Suite::Suivante;
    qint32 nb = 0;
    platform::DbError erreur;
    const QString r = InventaireAutomate(nb, erreur);
    if (EstErreur(r))
        return Termine(b, FinEtape(QStringLiteral("Err:F07-inv.Auto (") + r + QLatin1Char(')'), erreur));
    if (nb >= 1)
        b.debutInactif = 0;
    return Suite::Suivante;
}

// Reorganisation of the shelves by height, at most every 6 h.
CycleAuto::Suite CycleAuto::EtapeReorganisation(EtatBoucle& b)
{
    // Done before the box is read, so the gain shown in the options is brought into range at each
    // turn that gets here, even with the duty off.
    BorneGainReorganisation();
    if (!Coche("Chk_AutoReorganisation") || !Echu(station_.TempsDerniereReorganisation, kIntervalleReorganisation))
        return Suite::Suivante;
    AfficheEtapeCycle(QStringLiteral("REORGANISATION"));
    station_.TempsDerniereReorganisation = static_cast<qint64>(std::nearbyint(Chrono()));
    const qint32 gain =
        Parametres::ValeurEntiere(station_.Options().Text(QStringLiteral("Txt_ParamAutoReorganisation")));
    qint32 deplacees = 0;
    platform::DbError erreur;
    const QString r = OptimiseRangementHauteur(gain, deplacees, erreur);
    Message(Traces::Horodatage() + QStringLiteral(" fin de la fonction d'optimisation (Hauteur)  status= ") + r,
            QString());
    if (EstErreur(r))
        return Termine(b, FinEtape(QStringLiteral("Err:F10-reorganisation (") + r + QLatin1Char(')'), erreur));
    // A warning clears the stamp, so Echu finds the duty due at the next turn instead of 6 hours
    // later. An error keeps the stamp.
    if (EstAvertissement(r))
        station_.TempsDerniereReorganisation = 0;
    if (deplacees >= 1)
        b.debutInactif = 0;
    return Suite::Suivante;
}

// Demonstration: boxes from the shelves to the loading zone.
CycleAuto::Suite CycleAuto::EtapeDemo(EtatBoucle& b)
{
    // Counts from 1 and is raised after each batch, before the comparison. With 3 in the options,
    // the loop goes on at 2 and 3 and leaves at 4, so three batches are moved; with 0, one batch
    // still is.
    qint32 compteurDemo = 1;
    if (!Coche("ChkAutoDemoEtagVersTampon"))
        return Suite::Suivante;
    AfficheEtapeCycle(QStringLiteral("DEMO"));
    for (;;) {
        Message(QStringLiteral("charge Gripper depuis Etagere (démo)..."));
        platform::DbError base;
        const QString r = ChargeGripperCompletMB(QStringLiteral("E"), false, QStringLiteral("T"), base);
        if (EstErreur(r))
            return Termine(b, FinEtape(QStringLiteral("Err:F08-Demo (") + r + QLatin1Char(')'), base));
        // An answer that is neither Ok nor an error is shown for a second, then the turn restarts
        // at the ejections without reaching the steps after this one.
        if (r != kOk) {
            Message(r);
            Attente(1000);
            return Suite::Recommence;
        }
        b.debutInactif = 0;
        Message(QStringLiteral("range boite vers Tampon (démo) ..."));
        // The last argument is false: demonstration moves do not renew the allowance of restarts,
        // unlike the storing of the loading zone.
        const QString erreur = RangeTant(QStringLiteral("T"), station_.ListeGoulAttenteValidation, false);
        if (!erreur.isEmpty())
            return Termine(b, erreur);
        if (!CycleCoche())
            return Termine(b, kOk);
        ++compteurDemo;
        // Looked at between two batches, with the gripper's storing finished, so a waiting order
        // does not have to sit through the remaining demonstration cycles.
        if ((Coche("ChkAutoExeCdeExt") && station_.EjectionAfaire) || !Coche("ChkAutoDemoEtagVersTampon"))
            return Suite::Recommence;
        if (!(Parametres::ValeurNumerique(station_.Options().Text(QStringLiteral("Txt_NbCycleDemo"))) >= compteurDemo))
            return Suite::Suivante;
    }
}

// Random move of the carriage, a demonstration of the axes.
CycleAuto::Suite CycleAuto::EtapeDeplAleatoire(EtatBoucle& b)
{
    if (!Coche("ChkDemoDeplAleatoire"))
        return Suite::Suivante;
    const ParamDeplXZ& p = station_.Params().ParamXZ;
    // Draws a position at least 100 inside both ends, then rounds it down to a multiple of 100.
    // With limits 0 and 5000, a draw of 0.99 gives 4752 + 100 = 4852, then 4800. The margin keeps
    // the rounding from falling below the lower limit, provided the travel is longer than 200.
    qint32 x = Fix(Aleatoire() * (p.XpositionMAX - p.XpositionMin - 200) + p.XpositionMin + 100);
    x = x / 100 * 100;
    x = BorneXZ(p, QStringLiteral("X"), x);
    qint32 z = Fix(Aleatoire() * (p.ZpositionMAX - p.ZpositionMin - 200) + p.ZpositionMin + 100);
    z = z / 100 * 100;
    z = BorneXZ(p, QStringLiteral("Z"), z);
    station_.Messages().AfficheMessageSuite(Traces::Horodatage() + QStringLiteral(" position demandée : X=") +
                                                QString::number(x) + QStringLiteral("  Z=") + QString::number(z) +
                                                QStringLiteral(" ...   "),
                                            QStringLiteral("C"));
    const QString r = demDeplXZ(x, z);
    // The move touches no database statement, so the text goes to Termine directly, without
    // FinEtape.
    if (r != kOk)
        return Termine(b, QStringLiteral("Err:Fxx-depl (") + r + QLatin1Char(')'));
    return Suite::Suivante;
}

// The rest position, once per idle period, 30 s after the last unit of work.
CycleAuto::Suite CycleAuto::EtapeRepos(EtatBoucle& b)
{
    if (!Coche("ChkAutoPositionRepos"))
        return Suite::Suivante;
    // The idle period starts when this step first finds the zero, not at the exact end of the
    // work. Turns sent back to the ejections do not get here and so do not start it.
    if (b.debutInactif == 0) {
        b.debutInactif = static_cast<qint64>(std::nearbyint(Chrono()));
        b.reposFait = false;
    }
    // With a period begun at 100000, the move is made at the first visit after 130000. reposFait
    // then blocks further moves until some work puts debutInactif back to zero.
    if (!b.reposFait && Chrono() > static_cast<double>(b.debutInactif + kDelaiRepos)) {
        AfficheEtapeCycle(QStringLiteral("POSREPOS"));
        b.reposFait = true;
        const QString r = DeplGripperPositionRepos();
        if (EstErreur(r))
            return Termine(b, QStringLiteral("Err:F09-repos (") + r + QLatin1Char(')'));
    }
    return Suite::Suivante;
}

// End of the turn.
CycleAuto::Suite CycleAuto::FinDeTour(EtatBoucle& /*b*/)
{
    // Reaching this point means a whole turn went by without a failure, which also renews the
    // allowance of restarts.
    station_.NbRelancesCycle = 0;
    AfficheEtapeCycle(QStringLiteral("ATTEND"));
    // With the random moves on, the pause is skipped so that they follow one another.
    if (!Coche("ChkDemoDeplAleatoire"))
        Attente(2000);
    return Suite::Suivante;
}

// Hands RangementGripper one function that stores a box and two that watch the round. A warning
// ends the storing without counting as a failure: the returned text is then empty.
QString CycleAuto::RangeTant(const QString& destination, const QString& exclus, bool travail)
{
    platform::DbError erreur;
    TourRangement tour;
    // The box is read again for each box on the gripper, so unticking the cycle can stop the
    // storing partway.
    tour.Continue = [this] { return CycleCoche(); };
    tour.Reponse = [this, travail](const QString& r) {
        if (travail && !EstErreur(r))
            station_.NbRelancesCycle = 0;
    };
    const QString r = rangement_.RangeToutLeGripper(
        [&] {
            // Emptied before each box, so that the error given to FinEtape is the one of the last
            // storing tried.
            erreur = {};
            return Range1BoiteDuGripper(destination, exclus, erreur);
        },
        tour);
    if (EstErreur(r))
        return FinEtape(QStringLiteral("Err:F05-Rg boite (") + r + QLatin1Char(')'), erreur);
    return QString();
}

void CycleAuto::BorneGainReorganisation()
{
    OptionsModel& options = station_.Options();
    const QString nom = QStringLiteral("Txt_ParamAutoReorganisation");
    // The text is rewritten only when out of range: 3 becomes 5, 350 becomes 200, and 12 stays as
    // the operator typed it.
    if (Parametres::ValeurNumerique(options.Text(nom)) < 5)
        options.SetText(nom, QStringLiteral("5"));
    if (Parametres::ValeurNumerique(options.Text(nom)) > 200)
        options.SetText(nom, QStringLiteral("200"));
}

// The fields are set before the signal, because the window reads them back when it receives it.
// Window events then run inside this call, so options can change under a running step, which is
// why the steps read the boxes again afterwards.
void CycleAuto::AfficheEtapeCycle(const QString& etape)
{
    tempoVisible_ = false;
    cycleSurligne_ = CycleCoche();
    surligne_ = ControleEtape(etape);
    if (surligne_ == QLatin1String("Lbl_TempoFinCycleAuto"))
        tempoVisible_ = true;
    emit AffichageChange();
    OperationsStock::TraiteEvenements();
    Attente(100);
}

bool CycleAuto::Coche(const char* nom) const
{
    // Read from the options at each call and not kept, so an untick takes effect at the next test.
    return station_.Options().Value(QString::fromLatin1(nom));
}

bool CycleAuto::CycleCoche() const
{
    return Coche("ChkCycleAuto");
}

double CycleAuto::Chrono() const
{
    return station_.Messages().Chrono();
}

void CycleAuto::Attente(float ms)
{
    station_.Messages().Attente(ms);
}

// ------------------------------------------------------------------ the operations

bool CycleAuto::CdeGripper(const QString& mot, qint32& status)
{
    qint32 premier = 0, second = 0, troisieme = 0;
    // Sends a command word alone, with the other arguments empty, zero or fixed. The three further
    // results are dropped; callers see only the success and the status.
    return robot_.Gripper.CdeGripper(QString(), 0, 0, 0, mot, 0, 0, 0, 1, status, premier, second, troisieme);
}

// Like the wrappers below that carry an error, copies the helper's last error out right after the
// call. It is copied whatever the answer, as FinEtape keeps only a failed one.
QString CycleAuto::VideGripperDansPoubelle(platform::DbError& erreur)
{
    QString poubelle;
    const QString r = boites_.VideGripperDansPoubelle(true, poubelle);
    erreur = boites_.DerniereErreur;
    return r;
}

QString CycleAuto::VersionLasers()
{
    return robot_.XZ.VersionModuleLaser();
}

bool CycleAuto::EtatSecurite(bool trace, QString& texte, QString& codes)
{
    return robot_.XZ.EtatSecuriteAutomate(trace, texte, codes);
}

qint32 CycleAuto::rechSiEject(qint32& indexDetail, QString& sortie, QString& libelle, QString& colonne,
                              qint32& quantite, qint32& nbBoites, platform::DbError& erreur)
{
    // The search answers with a number, so erreur is the only sign of a failure. An error left
    // from an earlier search would otherwise be able to end the pass.
    choix_.DerniereErreur = {};
    const qint32 trouve = choix_.rechSiEject(indexDetail, sortie, libelle, colonne, quantite, nbBoites);
    erreur = choix_.DerniereErreur;
    return trouve;
}

QString CycleAuto::EjecteBoite(qint32 index, qint32 nbBoites, const QString& sortie, qint32 indexDetail,
                               platform::DbError& erreur)
{
    const QString r = ejection_.EjecteBoite(index, nbBoites, sortie, indexDetail);
    erreur = ejection_.DerniereErreur;
    return r;
}

QString CycleAuto::ChargeGripperCompletMB(const QString& source, bool reassort, const QString& destination,
                                          platform::DbError& erreur)
{
    const QString r = remplissage_.ChargeGripperCompletMB(source, reassort, destination);
    erreur = remplissage_.DerniereErreur;
    return r;
}

QString CycleAuto::Range1BoiteDuGripper(const QString& destination, const QString& exclus, platform::DbError& erreur)
{
    // Local copies are handed over so that the caller's strings stay as they are: RangeTant passes
    // the same destination and exclusions again for each box.
    QString d = destination, e = exclus;
    const QString r = rangement_.Range1BoiteDuGripper(d, e);
    erreur = rangement_.DerniereErreur;
    return r;
}

QString CycleAuto::ReassortInterne(qint32& nbReassortis, platform::DbError& erreur)
{
    const QString r = reassort_.ReassortInterne(false, false, false, nbReassortis);
    erreur = reassort_.DerniereErreur;
    return r;
}

QString CycleAuto::InventaireAutomate(qint32& nb, platform::DbError& erreur)
{
    const QString r = inventaire_.InventaireAutomate(nb);
    erreur = inventaire_.DerniereErreur;
    return r;
}

QString CycleAuto::OptimiseRangementHauteur(qint32 gain, qint32& deplacees, platform::DbError& erreur)
{
    const QString r = reorganisation_.OptimiseRangementHauteur(gain, false, false, deplacees);
    erreur = reorganisation_.DerniereErreur;
    return r;
}

QString CycleAuto::demDeplXZ(qint32 x, qint32 z)
{
    return robot_.Depl.demDeplXZ(x, z, QStringLiteral("Depl.Normal"));
}

QString CycleAuto::DeplGripperPositionRepos()
{
    QString numero = QStringLiteral("01");
    return boites_.DeplGripperPositionRepos(numero);
}

void CycleAuto::LasersEteints()
{
    lasers_.CommandeLaser(0, QStringLiteral("OFF"));
}

// The functions keep a reference to evenements, so the queue must outlive the use of these
// functions by the cycle. Calling this again simply replaces them.
void BrancheFileEvenements(CycleAuto& cycle, EvenementsExceptionnels& evenements)
{
    CycleAuto::FileEvenements& f = cycle.Evenements;
    // The empty test comes first because front() on an empty list is undefined; the empty text
    // tells EtapeEvenement that there is nothing to run.
    f.Premier = [&evenements] { return evenements.Items().isEmpty() ? QString() : evenements.Items().front(); };
    f.SelectionnePremier = [&evenements] { evenements.Selectionne(0); };
    f.Execute = [&evenements](const QString& item, platform::DbError& erreur) {
        return evenements.ExecuteEvenementExceptionnel(item, erreur);
    };
    f.AfficheLibelle = [&evenements](const QString& texte, quint32 couleur) {
        evenements.AfficheLibelle(texte, couleur);
    };
    f.Libelle = [&evenements] { return evenements.Libelle(); };
    f.RetirePremierSi = [&evenements](const QString& texte) { evenements.RetirePremierSi(texte); };
}
