#include "station/boxes/MouvementsEnCours.h"

#include "gripper/records/OperationRecords.h"
#include "station/boxes/ChargementGripper.h"
#include "station/boxes/GoulottesAutomate.h"
#include "station/boxes/ManipulationBoites.h"
#include "station/core/OptionCases.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/motion/Robot.h"
#include "station/stock/Commandes.h"

#include <QDateTime>
#include <QMap>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

const QString kProcedure = QStringLiteral("MouvementsEnCours");
// The state a line left taken by an ejection that ended unseen is released with.
const QString kLigneInterrompue = QStringLiteral("Err: éjection interrompue");

// A measure within this share of the move's shortest box tells one count of boxes from the
// next, as the ejection's count of boxes seen does.
constexpr double kTolerance = 0.45;

// What a length measured aboard says of a move's boxes (longueurMouvement mm, the shortest
// plusCourte), beside autres mm of other boxes the base has aboard: still aboard, gone, or
// neither when the length is near neither figure (or as near both).
MouvementsEnCours::Constat Constate(qint32 longueurVue, qint32 autres, qint32 longueurMouvement, qint32 plusCourte)
{
    using Constat = MouvementsEnCours::Constat;
    const double tolerance = kTolerance * plusCourte;
    const double ecartABord = std::abs(longueurVue - static_cast<double>(autres + longueurMouvement));
    const double ecartPartis = std::abs(longueurVue - static_cast<double>(autres));
    const bool abord = ecartABord <= tolerance;
    const bool partis = ecartPartis <= tolerance;
    if (abord && partis)
        return ecartABord < ecartPartis ? Constat::ABord : ecartPartis < ecartABord ? Constat::Partis : Constat::Indecis;
    return abord ? Constat::ABord : partis ? Constat::Partis : Constat::Indecis;
}

QString ListeIndex(const QList<BoiteEnMouvement>& boites)
{
    QStringList index;
    for (const BoiteEnMouvement& b : boites)
        if (b.Index != 0)
            index << TexteEntier(b.Index);
    return index.join(QStringLiteral(", "));
}

} // namespace

QString SuffixeHistoriquePose(qint32 posY)
{
    const QString signe = posY < 0 ? QStringLiteral("-") : QString();
    return QStringLiteral("/G") + signe + QStringLiteral("%1").arg(std::abs(static_cast<qint64>(posY)), 5, 10, QLatin1Char('0'));
}

QString HistoriqueApresPose(const QString& avant, qint32 posY)
{
    return (avant + SuffixeHistoriquePose(posY)).right(100);
}

struct MouvementsEnCours::Enregistrement {
    qint64 Numero = 0;
    Mouvement M;
};

MouvementsEnCours::MouvementsEnCours(Station& station)
    : OperationsStock(station), Message(station.Messages(), kTagBoites, AfficheurMessages::Heure::Avant)
{
}

qint64 MouvementsEnCours::Note(const Mouvement& m)
{
    DerniereErreur = {};
    platform::Database& db = station_.BaseDAO;
    // Inside the caller's transaction when one is open: the record then goes with what it writes.
    std::optional<platform::Transaction> t;
    if (!db.inTransaction()) {
        t.emplace(db);
        if (Echec(t->beginError()))
            return 0;
    }
    QVariant dernier;
    if (Echec(db.value(QStringLiteral("SELECT coalesce(max(Mouvement), 0) FROM ULX_MouvementsEnCours WHERE CodeChargeur = ?"),
                       {station_.NumChargeur}, dernier)))
        return 0;
    const qint64 numero = dernier.toLongLong() + 1;
    const QString maintenant = platform::SqlDateTime(QDateTime::currentDateTime());
    // A command without boxes (the emptying of an empty gripper) is recorded all the same: its
    // record says a move was under way.
    QList<BoiteEnMouvement> boites = m.Boites;
    if (boites.isEmpty())
        boites << BoiteEnMouvement{};
    for (const BoiteEnMouvement& b : std::as_const(boites)) {
        const bool vidage = m.Commande == QLatin1String("EMPTY");
        if (Echec(db.exec(QStringLiteral("INSERT INTO ULX_MouvementsEnCours (CodeChargeur, Mouvement, Commande, DateMouvement, "
                                         "indexBoite, Longueur, Zone, Lieu, Face, PosX, PosZ, PosY, histodepl, Supprime, "
                                         "nPosAuto, IndexDetail, Sortie, Colonne) "
                                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                          {station_.NumChargeur, numero, m.Commande, maintenant, b.Index, b.Longueur,
                           vidage ? QString() : b.Zone, vidage ? m.Lieu : b.Lieu, b.Face, b.PosX, b.PosZ, b.PosY,
                           b.SuffixeHisto, m.Supprime ? 1 : 0, m.NumPosAuto, m.IndexDetail, m.Sortie, m.Colonne})))
            return 0;
    }
    if (t && Echec(t->commit()))
        return 0;
    return numero;
}

bool MouvementsEnCours::Efface(qint64 numero)
{
    DerniereErreur = {};
    if (numero <= 0)
        return true;
    return !Echec(station_.BaseDAO.exec(
        QStringLiteral("DELETE FROM ULX_MouvementsEnCours WHERE CodeChargeur = ? AND Mouvement = ?"),
        {station_.NumChargeur, numero}));
}

void MouvementsEnCours::Abandonne(qint64 numero)
{
    if (!Efface(numero))
        station_.Messages().TraceErreurBase(kProcedure, DerniereErreur);
}

bool MouvementsEnCours::EnAttente(bool& attente)
{
    DerniereErreur = {};
    attente = false;
    QVariant n;
    if (Echec(station_.BaseDAO.value(QStringLiteral("SELECT count(*) FROM ULX_MouvementsEnCours WHERE CodeChargeur = ?"),
                                     {station_.NumChargeur}, n)))
        return false;
    attente = n.toLongLong() > 0;
    return true;
}

bool MouvementsEnCours::Regle(Robot& robot, ManipulationBoites& boites, qint32 longueurVue, qint64 sauf,
                              const std::optional<LienGripper::ReponseAnterieure>& reponse)
{
    DerniereErreur = {};
    QList<QSqlRecord> lignes;
    if (Echec(station_.BaseDAO.rows(
            QStringLiteral("SELECT Mouvement, Commande, indexBoite, Longueur, Zone, Lieu, Face, PosX, PosZ, PosY, histodepl, "
                           "Supprime, nPosAuto, IndexDetail, Sortie, Colonne FROM ULX_MouvementsEnCours "
                           "WHERE CodeChargeur = ? AND Mouvement <> ? ORDER BY Mouvement, ID_mouvement"),
            {station_.NumChargeur, sauf}, lignes)))
        return false;
    QMap<qint64, Enregistrement> mouvements;
    for (const QSqlRecord& r : std::as_const(lignes)) {
        Enregistrement& e = mouvements[r.value(0).toLongLong()];
        e.Numero = r.value(0).toLongLong();
        e.M.Commande = NzTexte(r.value(1)).toUpper();
        e.M.Supprime = Entier(r.value(11)) != 0;
        e.M.NumPosAuto = Entier(r.value(12));
        e.M.IndexDetail = r.value(13).toLongLong();
        e.M.Sortie = NzTexte(r.value(14));
        e.M.Colonne = NzTexte(r.value(15));
        BoiteEnMouvement b;
        b.Index = Entier(r.value(2));
        b.Longueur = Entier(r.value(3));
        b.Zone = NzTexte(r.value(4));
        b.Lieu = NzTexte(r.value(5));
        b.Face = Entier(r.value(6));
        b.PosX = Entier(r.value(7));
        b.PosZ = Entier(r.value(8));
        b.PosY = Entier(r.value(9));
        b.SuffixeHisto = NzTexte(r.value(10));
        if (e.M.Commande == QLatin1String("EMPTY"))
            e.M.Lieu = b.Lieu;
        if (b.Index != 0)
            e.M.Boites << b;
    }
    // An order line's record is settled after the moves of its boxes, which write its outcome
    // when its boxes reached the exit or did not; the line an ejection of this station serves
    // now is no line left behind.
    for (const Enregistrement& e : std::as_const(mouvements))
        if (e.M.Commande != QLatin1String(kLigne) && !regle(robot, boites, e, longueurVue, reponse))
            return false;
    for (const Enregistrement& e : std::as_const(mouvements))
        if (e.M.Commande == QLatin1String(kLigne) && e.M.IndexDetail != station_.LigneEjectionEnCours &&
            !regleLigne(e))
            return false;
    return true;
}

bool MouvementsEnCours::regleLigne(const Enregistrement& e)
{
    platform::Transaction t(station_.BaseDAO);
    if (Echec(t.beginError()))
        return false;
    // Still taken by this station: its boxes never reached the exit (their emptying would have
    // written the line's outcome), and the line is released as a failed ejection's is.
    Commandes commandes(station_);
    QList<QSqlRecord> lignes;
    if (Echec(station_.BaseDAO.rows(QStringLiteral("SELECT StatusLigneDetail FROM CdeZdetails WHERE IndexDetail = ? AND "
                                                   "LigAtraiterPar = ?"),
                                    {e.M.IndexDetail, station_.NumChargeur}, lignes)))
        return false;
    const bool prise = !lignes.isEmpty() && NzTexte(lignes.front().value(0)) == QLatin1String(Commandes::LignePrise);
    if (prise && !commandes.LibereLigne(e.M.IndexDetail, kLigneInterrompue)) {
        DerniereErreur = commandes.DerniereErreur;
        return false;
    }
    if (!Efface(e.Numero) || Echec(t.commit()))
        return false;
    if (prise)
        Message(QStringLiteral(" éjection interrompue de la ligne ") + TexteEntier(e.M.IndexDetail) +
                QStringLiteral(": ligne rendue (") + kLigneInterrompue + QLatin1Char(')'));
    return true;
}

bool MouvementsEnCours::regle(Robot& robot, ManipulationBoites& boites, const Enregistrement& e, qint32 longueurVue,
                              const std::optional<LienGripper::ReponseAnterieure>& reponse)
{
    platform::Database& db = station_.BaseDAO;
    const Mouvement& m = e.M;
    const bool get = m.Commande == QLatin1String("GET");
    const bool pose = m.Commande == QLatin1String("PUTA") || m.Commande == QLatin1String("PUTE");
    const bool ligne = m.Commande == QLatin1String("EMPTY") && m.IndexDetail > 0;
    // A command that moved no box (the emptying of an empty gripper) leaves nothing to settle.
    if (m.Boites.isEmpty())
        return Efface(e.Numero);

    // The boxes aboard beside the move's, as the base holds them.
    QList<QSqlRecord> aBord;
    if (Echec(db.rows(QStringLiteral("SELECT \"index\", Longueur FROM ULX_ListeProduits WHERE CodeChargeur = ? AND Zone = 'G'"),
                      {station_.NumChargeur}, aBord)))
        return false;
    QList<qint32> index;
    qint32 longueurMouvement = 0, plusCourte = 0;
    for (const BoiteEnMouvement& b : m.Boites) {
        index << b.Index;
        longueurMouvement += b.Longueur;
        plusCourte = plusCourte == 0 ? b.Longueur : std::min(plusCourte, b.Longueur);
    }
    qint32 autres = 0;
    for (const QSqlRecord& r : std::as_const(aBord))
        if (!index.contains(Entier(r.value(0))))
            autres += Entier(r.value(1));

    Constat constat = Constate(longueurVue, autres, longueurMouvement, plusCourte);
    // The cut command's own late answer, when the link met it, tells what the length does not.
    if (constat == Constat::Indecis && reponse && LienGripper::RepondA(m.Commande, reponse->OpCode)) {
        const bool fait = reponse->Status == gripper::GripperResult::OK ||
                          (pose && reponse->Status == gripper::GripperResult::PUT_NOPACK_GRAB);
        const bool sansBoite = get && ChargementGripper::Absence(reponse->Status) >= 0;
        if (fait)
            constat = get ? Constat::ABord : Constat::Partis;
        else if (sansBoite)
            constat = Constat::Partis;
        Message(QStringLiteral(" réponse tardive du ") + m.Commande + QStringLiteral(" interrompu: status=") +
                TexteEntier(reponse->Status));
    }

    const QString lieu = m.Commande == QLatin1String("EMPTY")
                             ? m.Lieu
                             : m.Boites.front().Lieu + QLatin1Char('-') + TexteEntier(m.Boites.front().PosX);
    const QString quoi = QStringLiteral(" ") + m.Commande + QStringLiteral(" interrompu") +
                         (lieu.isEmpty() ? QString() : QStringLiteral(" (") + lieu + QLatin1Char(')')) +
                         (ligne ? QStringLiteral(" ligne ") + TexteEntier(m.IndexDetail) : QString()) +
                         QStringLiteral(" boite(s) ") + ListeIndex(m.Boites) + QStringLiteral(": ") +
                         TexteEntier(longueurVue) + QStringLiteral(" mm vus sur le gripper");

    if (constat == Constat::Indecis) {
        // Said once: the record goes, the rows stay as the base has them.
        Message(quoi + QStringLiteral(" pour ") + TexteEntier(autres) + QStringLiteral(" ou ") +
                TexteEntier(autres + longueurMouvement) + QStringLiteral(" mm attendus, à vérifier: ") + lieu +
                QStringLiteral(" boite(s) ") + ListeIndex(m.Boites));
        // A line whose boxes may have reached the exit stays taken for the operator to check.
        if (ligne && Echec(db.exec(QStringLiteral("DELETE FROM ULX_MouvementsEnCours WHERE CodeChargeur = ? AND "
                                                  "Commande = ? AND IndexDetail = ?"),
                                   {station_.NumChargeur, QString::fromLatin1(kLigne), m.IndexDetail})))
            return false;
        return Efface(e.Numero);
    }

    sortiesEcrites_ = 0;
    platform::Transaction t(db);
    if (Echec(t.beginError()))
        return false;
    QString issue;
    if (get) {
        // Taken: the boxes went with the emptying, and so do their rows.
        if (constat == Constat::ABord) {
            if (!supprimeLignes(e))
                return false;
            issue = QStringLiteral("boite(s) prise(s), parties avec le vidage");
        } else {
            issue = QStringLiteral("boite(s) restée(s) à leur place");
        }
    } else if (pose) {
        if (constat == Constat::Partis) {
            if (!ecritPose(robot, boites, e))
                return false;
            issue = QStringLiteral("boite(s) posée(s)");
        } else {
            issue = QStringLiteral("boite(s) restée(s) sur le gripper, parties avec le vidage");
        }
    } else if (m.Commande == QLatin1String("EMPTY")) {
        if (constat == Constat::Partis) {
            if (!supprimeLignes(e) || (ligne && !ecritSortie(e)))
                return false;
            issue = ligne ? QStringLiteral("boite(s) sortie(s) ") + m.Sortie : QStringLiteral("boite(s) vidée(s)");
        } else {
            if (ligne) {
                Commandes commandes(station_);
                if (!commandes.LibereLigne(m.IndexDetail, QStringLiteral("Err:E03-defaut vide gripper (") + m.Commande +
                                                              QStringLiteral(" interrompu)"))) {
                    DerniereErreur = commandes.DerniereErreur;
                    return false;
                }
            }
            issue = QStringLiteral("boite(s) restée(s) sur le gripper, parties avec le vidage");
        }
    }
    if (!Efface(e.Numero) || Echec(t.commit())) {
        sortiesEcrites_ = 0;
        return false;
    }
    if (sortiesEcrites_ > 0) {
        station_.Params().CptBoitesEjectees += sortiesEcrites_;
        sortiesEcrites_ = 0;
        station_.AfficheCompteurs();
    }
    Message(quoi + QStringLiteral(" --> ") + issue);
    return true;
}

bool MouvementsEnCours::supprimeLignes(const Enregistrement& e)
{
    for (const BoiteEnMouvement& b : e.M.Boites)
        if (Echec(station_.BaseDAO.exec(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE \"index\" = ?"), {b.Index})))
            return false;
    return true;
}

bool MouvementsEnCours::ecritPose(Robot& robot, ManipulationBoites& boites, const Enregistrement& e)
{
    platform::Database& db = station_.BaseDAO;
    const QString maintenant = platform::SqlDateTime(QDateTime::currentDateTime());
    qint32 posees = 0;
    for (const BoiteEnMouvement& b : e.M.Boites) {
        QList<QSqlRecord> lignes;
        if (Echec(db.rows(QStringLiteral("SELECT histodepl FROM ULX_ListeProduits WHERE \"index\" = ?"), {b.Index}, lignes)))
            return false;
        if (lignes.isEmpty())
            continue;
        ++posees;
        if (e.M.Supprime) {
            if (Echec(db.exec(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE \"index\" = ?"), {b.Index})))
                return false;
            continue;
        }
        if (Echec(db.exec(QStringLiteral("UPDATE ULX_ListeProduits SET histodepl = ?, Zone = ?, Face = ?, Lieu = ?, "
                                         "PosX = ?, PosZ = ?, PosY = ?, DateModif = ?, usermodif = 'gripperP' "
                                         "WHERE \"index\" = ?"),
                          {(NzTexte(lignes.front().value(0)) + b.SuffixeHisto).right(100), b.Zone, b.Face, b.Lieu, b.PosX,
                           b.PosZ, b.PosY, maintenant, b.Index})))
            return false;
    }
    if (posees > 0 && e.M.NumPosAuto > 0) {
        GoulottesAutomate goulottes(robot, boites);
        qint32 ancien = 0;
        if (goulottes.AjoutStockGoulotte(posees, e.M.NumPosAuto, ancien) != kOk) {
            DerniereErreur = goulottes.DerniereErreur;
            return false;
        }
    }
    return true;
}

bool MouvementsEnCours::ecritSortie(const Enregistrement& e)
{
    platform::Database& db = station_.BaseDAO;
    // Only a line this station still holds taken: one released meanwhile may be another's now.
    QList<QSqlRecord> lignes;
    if (Echec(db.rows(QStringLiteral("SELECT LigAtraiterPar, StatusLigneDetail FROM CdeZdetails WHERE IndexDetail = ?"),
                      {e.M.IndexDetail}, lignes)))
        return false;
    if (lignes.isEmpty() || Entier(lignes.front().value(0)) != station_.NumChargeur ||
        NzTexte(lignes.front().value(1)) != QLatin1String(Commandes::LignePrise)) {
        Message(QStringLiteral(" ligne ") + TexteEntier(e.M.IndexDetail) +
                QStringLiteral(" plus prise par cette station: issue de l'éjection non écrite"));
        return true;
    }
    const auto n = static_cast<qint32>(e.M.Boites.size());
    IssueEjection issue;
    issue.EtatDemande = kOk;
    issue.StatusLigneDetail = QString::fromLatin1(Commandes::LigneEnAttente);
    issue.Sortie = true;
    issue.Sorties = n;
    issue.ZoneAttenteProduit = TexteEntier(station_.NumChargeur) + QLatin1Char('T') + e.M.Sortie;
    issue.Colonne = e.M.Colonne;
    Commandes commandes(station_);
    if (!commandes.EcritIssueEjection(e.M.IndexDetail, issue)) {
        DerniereErreur = commandes.DerniereErreur;
        return false;
    }
    // The count in memory follows once the transaction has committed.
    platform::DbError erreur;
    if (!EcritCompteur(station_.Params(), QStringLiteral("NbTotalBoitesEJECT"),
                       TexteEntier(station_.Params().CptBoitesEjectees + n), erreur))
        return !Echec(erreur);
    sortiesEcrites_ = n;
    return true;
}
