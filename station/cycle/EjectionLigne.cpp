#include "station/cycle/EjectionLigne.h"

#include "station/boxes/MouvementsEnCours.h"
#include "station/core/OptionCases.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/cycle/ListeEjections.h"
#include "station/motion/Robot.h"
#include "station/stock/Commandes.h"
#include "station/stock/FacesZones.h"
#include "station/stock/TableBoites.h"

#include <QSqlRecord>

#include <algorithm>

namespace {

const QString kProcedure = QStringLiteral("EjecteBoite");
const QString kLignePrise = QStringLiteral("Avt:E21-ligne déjà prise par une autre station");

} // namespace

// What one ejection has found and done so far.
struct EjectionLigne::Ejection {
    qint32 Index = 0;
    QString Lieu;
    qint32 PosX = 0;
    QString Colonne;
    // The run, front box first, and the face each gets on the gripper.
    QList<qint32> Boites, Faces;
    // Length of the run's last box (mm) and the length the emptying measured.
    qint32 A = 0, L = 0;
    // Boxes that left at the exit; Sortie once they have (even when a later step failed).
    qint32 N = 0;
    bool Sortie = false;
    // The last answer of the storing of what the gripper held; empty when it held nothing.
    QString Rangement;
    // The line served, the records of its taking and of its emptying at the exit, which the
    // line's outcome deletes; IssueLaissee when that outcome is the records' to settle (the
    // EMPTY's end not seen, or its rows not written after it): the line then stays taken
    // meanwhile.
    qint32 IndexDetail = 0;
    qint64 MouvementLigne = 0, Mouvement = 0;
    bool IssueLaissee = false;
    // No measure can tell whether the boxes reached the exit: the line stays taken for the
    // operator, its records gone.
    bool AVerifier = false;
};

EjectionLigne::EjectionLigne(Robot& robot, ListeEjections& liste)
    : SuiviErreurBase(QStringLiteral("E")), station_(robot.station), liste_(liste),
      Message(station_.Messages(), kTagEjection, AfficheurMessages::Heure::Avant), boites_(robot), chargement_(robot),
      rangement_(robot, boites_)
{
}

QString EjectionLigne::ResultatEchecTrace(const platform::DbError& erreur)
{
    station_.Messages().TraceErreurBase(kProcedure, erreur);
    return ResultatEchec(erreur);
}

QString EjectionLigne::EjecteBoite(qint32 index, qint32 nbBoites, const QString& sortie, qint32 indexDetail)
{
    // The sequences' errors of an earlier ejection are none of this one's.
    DerniereErreur = {};
    rangement_.DerniereErreur = {};
    chargement_.DerniereErreur = {};
    boites_.DerniereErreur = {};
    QString resultat;
    Ejection e;
    // The line leaves every queue before anything moves; if it cannot be taken nothing moves
    // and it stays waiting. A line another station took meanwhile is left to it.
    bool prise = false;
    platform::DbError erreurPrise;
    if (!PrendLigne(indexDetail, prise, e.MouvementLigne, erreurPrise)) {
        resultat = ResultatEchecTrace(erreurPrise);
    } else if (!prise) {
        Message(QStringLiteral(" ligne ") + TexteEntier(indexDetail) + QStringLiteral(" déjà prise ailleurs"));
        resultat = kLignePrise;
    } else {
        e.IndexDetail = indexDetail;
        // While it is served, the line's record is no move left behind.
        struct EnCours {
            qint64& ligne;
            ~EnCours() { ligne = 0; }
        } enCours{station_.LigneEjectionEnCours = indexDetail};
        resultat = Ejecte(index, nbBoites, sortie, e);
        resultat = EcritIssue(indexDetail, sortie, resultat, e);
    }
    if (EstErreur(resultat) && DerniereErreur.ok()) {
        for (const platform::DbError* e : {&rangement_.DerniereErreur, &chargement_.DerniereErreur, &boites_.DerniereErreur})
            if (e->failed()) {
                DerniereErreur = *e;
                break;
            }
    }
    liste_.MajListeCde();
    return resultat;
}

bool EjectionLigne::PrendLigne(qint32 indexDetail, bool& prise, qint64& mouvement, platform::DbError& erreur)
{
    // Taken with its record, or not at all: an ejection that ends unseen (the station killed,
    // the base lost) leaves the record, and the line is given its outcome when the station is
    // back.
    mouvement = 0;
    platform::Transaction t(station_.BaseDAO);
    if ((erreur = t.beginError()).failed())
        return false;
    Commandes commandes(station_);
    if (!commandes.PrendLigne(indexDetail,
                              QStringLiteral("en cours de traitement par l'ulmix ") + TexteEntier(station_.NumChargeur),
                              prise)) {
        erreur = commandes.DerniereErreur;
        return false;
    }
    if (!prise)
        return true;
    MouvementsEnCours mouvements(station_);
    Mouvement ligne;
    ligne.Commande = QString::fromLatin1(kLigne);
    ligne.IndexDetail = indexDetail;
    const qint64 numero = mouvements.Note(ligne);
    if (numero == 0) {
        erreur = mouvements.DerniereErreur;
        prise = false;
        return false;
    }
    if ((erreur = t.commit()).failed()) {
        prise = false;
        return false;
    }
    mouvement = numero;
    return true;
}

QString EjectionLigne::RangeBoite(QString& destination, QString& exclus, const QString& lieuEvite)
{
    return rangement_.Range1BoiteDuGripper(destination, exclus, lieuEvite);
}

bool EjectionLigne::BoitesSurGripper(qint32& nb)
{
    TableBoites table(station_);
    nb = table.CompteBoites(QStringLiteral("G"), QString(), QString());
    if (table.DerniereErreur.failed()) {
        boites_.DerniereErreur = table.DerniereErreur;
        return false;
    }
    return true;
}

QString EjectionLigne::GripperOccupe(const Ejection& e)
{
    qint32 nb = 0;
    if (!BoitesSurGripper(nb))
        return ResultatEchecTrace(boites_.DerniereErreur);
    if (nb <= 0)
        return {};
    // The storing's last answer tells why they stayed.
    return DefautVidageGripper(e.Rangement.isEmpty() ? TexteEntier(nb) + QStringLiteral(" boite(s) sur le gripper") : e.Rangement);
}

bool EjectionLigne::VideGripper(QString& reponse)
{
    reponse.clear();
    qint32 nb = 0;
    if (!BoitesSurGripper(nb))
        return false;
    if (nb <= 0)
        return true;
    reponse = rangement_.RangeToutLeGripper([this] {
        QString destination, exclus;
        return RangeBoite(destination, exclus, QString());
    });
    return true;
}

QString EjectionLigne::Ejecte(qint32 index, qint32 nbBoites, const QString& sortie, Ejection& e)
{
    // The boxes the gripper still holds go first; a warning (a full chute) ends the storing
    // without ending the ejection.
    if (!VideGripper(e.Rangement))
        return ResultatEchecTrace(boites_.DerniereErreur);
    if (EstErreur(e.Rangement))
        return DefautVidageGripper(e.Rangement);
    if (index == 0)
        return kOk;

    QList<QSqlRecord> premiere;
    const platform::DbError lu = station_.BaseDAO.rows(
        QStringLiteral("SELECT Lieu, PosX FROM ULX_ListeProduits WHERE \"index\" = ?"), {index}, premiere);
    if (lu.failed())
        return ResultatEchecTrace(lu);
    if (premiere.isEmpty())
        return QStringLiteral("Err:E01-index boite inconnu i=") + TexteEntier(index);
    e.Index = index;
    e.Lieu = NzTexte(premiere.front().value(0));
    e.PosX = Entier(premiere.front().value(1));
    e.Colonne = CleColonne(premiere.front().value(0), premiere.front().value(1));

    FacesZones faces(station_);
    qint32 xSortie = 0;
    qint32 face = faces.FaceZoneEjection(sortie, xSortie);
    if (faces.DerniereErreur.failed())
        return ResultatEchecTrace(faces.DerniereErreur);
    if (face == 0)
        face = 1;

    // The run: from the first box backwards, as many as asked and one GET takes.
    const qint32 nbMax = std::min(nbBoites, ChargementGripper::NbMaxParGet(station_));
    bool atteinte = false;
    // Read whole before the walk: a window event handled during it may run statements of its
    // own, which a server connection cannot run while it still sends the rows.
    QList<QSqlRecord> rangee;
    const platform::DbError colonne = station_.BaseDAO.rows(
        QStringLiteral("SELECT \"index\", Longueur FROM ULX_ListeProduits WHERE Lieu = ? AND PosX = ? "
                       "ORDER BY PosY, \"index\""),
        {e.Lieu, e.PosX}, rangee);
    if (colonne.failed())
        return ResultatEchecTrace(colonne);
    for (const QSqlRecord& r : std::as_const(rangee)) {
        OperationsStock::TraiteEvenements();
        const qint32 i = Entier(r.value(0));
        atteinte = atteinte || i == index;
        if (!atteinte)
            continue;
        e.Boites << i;
        e.Faces << face;
        e.A = Entier(r.value(1));
        if (e.Boites.size() >= nbMax)
            break;
    }

    const QString degage = DegageColonne(e);
    if (!degage.isEmpty())
        return degage;

    const QString occupe = GripperOccupe(e);
    if (!occupe.isEmpty())
        return occupe;
    qint32 nb = static_cast<qint32>(e.Boites.size());
    bool largeurIncorrecte = false, nombreIncorrect = false;
    const QString charge = chargement_.ChargeNBoitesDansGripper(nb, e.Boites, e.Faces, largeurIncorrecte, nombreIncorrect);
    // A limit lowered while the blocking boxes moved makes the GET take fewer than the run:
    // only the GET's boxes are gone or ejected, the others still stand on the shelf.
    if (chargement_.NbBoitesGET() > 0 && chargement_.NbBoitesGET() < nb) {
        nb = chargement_.NbBoitesGET();
        e.Boites.resize(nb);
        e.Faces.resize(nb);
    }
    if (charge.startsWith(QLatin1String("Avt:X23"))) {
        for (qint32 i : std::as_const(e.Boites))
            boites_.SupprimeBoite(i, QStringLiteral("car absent sur l'étagère"));
        return QStringLiteral("Avt:E20-Pas de boite(s) à l'emplacement spécifié");
    }
    if (charge != kOk)
        return QStringLiteral("Err:E02-defaut chargement gripper (") + charge + QLatin1Char(')');

    QString sortieVidage = sortie;
    boites_.LigneEjection = {e.IndexDetail, sortie, e.Colonne};
    const QString vidage = boites_.VideGripperSurZoneEject(sortieVidage, e.L);
    boites_.LigneEjection = {};
    e.Mouvement = boites_.MouvementEjection;
    e.IssueLaissee = boites_.IssueLaisseeAuMouvement;
    e.AVerifier = boites_.LigneAVerifier;
    if (e.AVerifier)
        return DefautVidageGripper(vidage);
    QString resultat = kOk;
    if (vidage != kOk) {
        resultat = DefautVidageGripper(vidage);
        // Boxes whose rows the emptying already deleted have left the gripper: they count.
        qint32 restantes = 0;
        if (!BoitesSurGripper(restantes) || restantes > 0)
            return resultat;
    }
    e.Sortie = true;
    e.N = nb;
    bool corrige = false;
    e.N = NbBoitesVidees(nb, e.L, e.A, corrige);
    if (corrige) {
        Message(QStringLiteral(" longlu(EMPTY)=") + TexteEntier(e.L) + QStringLiteral(" mm au lieu de ") + TexteEntier(qint64{e.A} * nb) +
                QStringLiteral(" mm"));
        Message(QStringLiteral(" --> corrige le nb de boite sortie à ") + TexteEntier(e.N));
    }
    if (e.N == 0)
        Message(QStringLiteral(" aucune boite vue au vidage en sortie ") + sortieVidage + QStringLiteral(": ligne ") +
                TexteEntier(e.IndexDetail) + QStringLiteral(" non servie"));
    if (resultat == kOk)
        (void)station_.Freres().DemandeDecalageTapis();
    return resultat;
}

QString EjectionLigne::DegageColonne(const Ejection& e)
{
    for (;;) {
        QList<QSqlRecord> devant;
        const platform::DbError lu =
            station_.BaseDAO.rows(QStringLiteral("SELECT \"index\" FROM ULX_ListeProduits WHERE Lieu = ? AND PosX = ? "
                                                 "ORDER BY PosY, \"index\" LIMIT 1"),
                                  {e.Lieu, e.PosX}, devant);
        if (lu.failed())
            return ResultatEchecTrace(lu);
        if (devant.isEmpty())
            return {};
        const qint32 bloquante = Entier(devant.front().value(0));
        if (bloquante == e.Index)
            return {};

        Message(QStringLiteral(" produit pas en facade (id=") + TexteEntier(bloquante) + QStringLiteral(" --> déplacement"));
        const QString occupe = GripperOccupe(e);
        if (!occupe.isEmpty())
            return occupe;
        const QString charge = chargement_.Charge1BoiteDansGripper(bloquante);
        if (charge.startsWith(QLatin1String("Avt:X23"))) {
            boites_.SupprimeBoite(bloquante, QStringLiteral(" car absent sur l'étagere"));
            return QStringLiteral("Avt:E20-Pas de boite à l'emplacement spécifié");
        }
        if (charge != kOk)
            return QStringLiteral("Err:E02-defaut charg gripper (") + charge + QLatin1Char(')');
        // Never back onto the run's tray or chute: it would stand in front of the run again.
        QString destination;
        QString exclus = e.Colonne;
        const QString range = RangeBoite(destination, exclus, e.Lieu);
        if (range != kOk)
            return DefautVidageGripper(range);
    }
}

QString EjectionLigne::EcritIssue(qint32 indexDetail, const QString& sortie, const QString& resultat,
                                  const Ejection& e)
{
    if (e.AVerifier) {
        Message(QStringLiteral(" ligne ") + TexteEntier(indexDetail) +
                QStringLiteral(" laissée prise: mesure du gripper incertaine au GET et au vidage, boite(s) à vérifier en sortie ") +
                sortie + QStringLiteral(" ou à leur place"));
        return resultat;
    }
    if (e.IssueLaissee) {
        // Whether the boxes reached the exit is known only once the gripper is emptied and
        // measured: the line stays taken until then, and its record settles it.
        Message(QStringLiteral(" ligne ") + TexteEntier(indexDetail) +
                QStringLiteral(" laissée en cours: son issue sera écrite au prochain vidage du gripper"));
        return resultat;
    }
    IssueEjection issue;
    issue.EtatDemande = resultat;
    if (resultat == kOk)
        issue.StatusLigneDetail = QString::fromLatin1(Commandes::LigneEnAttente);
    else if (resultat.left(7) == QLatin1String("Avt:E20"))
        issue.StatusLigneDetail = QString::fromLatin1(Commandes::LigneEnAttente);
    else
        issue.Libere = true;
    if (e.Sortie || resultat == kOk) {
        issue.Sortie = true;
        issue.Sorties = e.N;
        issue.ZoneAttenteProduit = TexteEntier(station_.NumChargeur) + QLatin1Char('T') + sortie;
        issue.Colonne = e.Colonne;
    }

    // The boxes have left whatever the tables say next: the count keeps them, and a total
    // not stored now is stored with its next write.
    Parametres& p = station_.Params();
    if (e.Sortie)
        p.CptBoitesEjectees += e.N;

    // A refusal may pass (the base busy for a moment): said, then written once more.
    platform::DbError erreur = EcritIssueEtTotal(indexDetail, issue, e);
    if (erreur.failed()) {
        station_.Messages().TraceErreurBase(kProcedure, erreur);
        erreur = EcritIssueEtTotal(indexDetail, issue, e);
    }
    if (erreur.failed() && e.Mouvement != 0) {
        // The emptying's record keeps the outcome: it is written, the count with it, once the
        // base answers again, before the next pass takes other work. The line stays taken.
        if (e.Sortie)
            p.CptBoitesEjectees -= e.N;
        return ResultatEchecTrace(erreur);
    }
    if (e.Sortie)
        station_.AfficheCompteurs();
    if (erreur.ok())
        return resultat;
    // An outcome the line does not hold must not pass for a success, and the line must not
    // stay taken by an ejection that has ended: released, it can be given back and served.
    // Released with its record's deletion: if that cannot be written either, the record stays
    // and releases the line once the base answers again.
    const QString echec = ResultatEchecTrace(erreur);
    const QString issueFinale = EstErreur(resultat) ? resultat : echec;
    platform::Transaction liberation(station_.BaseDAO);
    Commandes commandes(station_);
    MouvementsEnCours mouvements(station_);
    if (liberation.beginError().failed())
        station_.Messages().TraceErreurBase(kProcedure, liberation.beginError());
    else if (!commandes.LibereLigne(indexDetail, issueFinale))
        station_.Messages().TraceErreurBase(kProcedure, commandes.DerniereErreur);
    else if (!mouvements.Efface(e.MouvementLigne))
        station_.Messages().TraceErreurBase(kProcedure, mouvements.DerniereErreur);
    else if (const platform::DbError fin = liberation.commit(); fin.failed())
        station_.Messages().TraceErreurBase(kProcedure, fin);
    return issueFinale;
}

platform::DbError EjectionLigne::EcritIssueEtTotal(qint32 indexDetail, const IssueEjection& issue, const Ejection& e)
{
    const bool total = e.Sortie;
    // Rolled back on return unless committed, before the caller says anything.
    platform::Transaction transaction(station_.BaseDAO);
    if (transaction.beginError().failed())
        return transaction.beginError();
    Parametres& p = station_.Params();
    platform::DbError erreur;
    if (total && !EcritCompteur(p, QStringLiteral("NbTotalBoitesEJECT"), TexteEntier(p.CptBoitesEjectees), erreur))
        return erreur;
    Commandes commandes(station_);
    if (!commandes.EcritIssueEjection(indexDetail, issue))
        return commandes.DerniereErreur;
    MouvementsEnCours mouvements(station_);
    if (!mouvements.Efface(e.Mouvement) || !mouvements.Efface(e.MouvementLigne))
        return mouvements.DerniereErreur;
    return transaction.commit();
}
