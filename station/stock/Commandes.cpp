/*
 * Reads and changes the order headers and lines through single SQL statements, plus one
 * transaction for a manual order. A line normally goes from FileEjection to PrendLigne, which
 * takes it out of the queue, then to EcritIssueEjection, which records what left; LibereLigne
 * gives it up instead. Races between programs are settled by the conditions inside the UPDATE
 * statements, not by a lock held here. Each method clears DerniereErreur first, so an error must
 * be read before the next call on the same object.
 */
#include "station/stock/Commandes.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

#include <QSqlRecord>

namespace {

// The join and the conditions of an open line with something left; the queue adds its
// station and status.
const char* const kColonnes =
    "SELECT e.Priorite, e.RefCdeInterne, e.DateReception, e.NomSortieUtilise, e.StatusCde, e.NumTransaction, "
    "d.IndexDetail, d.Cip, d.StatusLigneDetail, d.QaSortirUlmix, d.LigAtraiterPar, d.EtatDemande";
// Ends inside the WHERE clause, so a caller can add only further AND conditions; the parentheses
// keep those from binding to the second status alone. A line whose QaSortirUlmix is NULL fails the
// comparison and stays out.
const char* const kJointure =
    " FROM CdeZentete e INNER JOIN CdeZdetails d ON e.RefCdeInterne = d.RefCdeInterne"
    " WHERE (e.StatusCde = '00' OR e.StatusCde = '01') AND d.QaSortirUlmix >= 1";
// Priorite is compared as text, so "10" comes before "3". Equal priorities go by the header's key,
// then by the line's.
const char* const kOrdre = " ORDER BY e.Priorite, e.RefCdeInterne, d.IndexDetail";

// Reads the columns by position, so their order in kColonnes must match these indexes. A
// thirteenth column, the label, is read only when the query supplies one.
LigneCommande LigneDe(const QSqlRecord& r)
{
    LigneCommande l;
    l.Priorite = NzTexte(r.value(0));
    l.RefCdeInterne = r.value(1).toLongLong();
    l.DateReception = DateHeureBase(r.value(2));
    l.NomSortieUtilise = NzTexte(r.value(3));
    l.StatusCde = NzTexte(r.value(4));
    l.NumTransaction = NzTexte(r.value(5));
    l.IndexDetail = r.value(6).toLongLong();
    l.Cip = NzTexte(r.value(7));
    l.StatusLigneDetail = NzTexte(r.value(8));
    l.QaSortirUlmix = Entier(r.value(9));
    l.LigAtraiterPar = Entier(r.value(10));
    l.EtatDemande = NzTexte(r.value(11));
    if (r.count() > 12)
        l.Libelle = NzTexte(r.value(12));
    return l;
}

} // namespace

bool Commandes::FileEjection(QList<LigneCommande>& lignes, int max)
{
    DerniereErreur = {};
    lignes.clear();
    QString sql = QLatin1String(kColonnes) + QLatin1String(kJointure) +
                  QStringLiteral(" AND d.StatusLigneDetail = '01' AND d.LigAtraiterPar = ?") + QLatin1String(kOrdre);
    // The values are bound by position: the station first, then the limit, as their marks appear
    // in the text.
    QVariantList params{station_.NumChargeur};
    if (max > 0) {
        sql += QStringLiteral(" LIMIT ?");
        params << max;
    }
    // Rows are added as they are read, so a failure partway can leave a partial list; the result
    // has to be checked before the list is used.
    return !Echec(station_.BaseDAO.forEachRow(sql, params, [&lignes](const QSqlRecord& r) {
        lignes << LigneDe(r);
        return true;
    }));
}

// The label comes from a subquery because a join on the product table would repeat an order line
// for each box, three times for three boxes. It must stand right after kColonnes to be the column
// at index 12 that LigneDe expects.
bool Commandes::LignesOuvertes(QList<LigneCommande>& lignes)
{
    DerniereErreur = {};
    lignes.clear();
    // Any box of the product gives its label (which one does not matter).
    const QString sql = QLatin1String(kColonnes) +
                        QStringLiteral(", (SELECT min(p.Libelle) FROM ULX_ListeProduits p WHERE p.Cip = d.Cip)") +
                        QLatin1String(kJointure) + QLatin1String(kOrdre);
    return !Echec(station_.BaseDAO.forEachRow(sql, {}, [&lignes](const QSqlRecord& r) {
        lignes << LigneDe(r);
        return true;
    }));
}

bool Commandes::BoitesCommandables(const QString& code, bool parLieu, QList<BoiteCommandable>& boites)
{
    DerniereErreur = {};
    boites.clear();
    // The column name cannot be bound, so it is chosen between two fixed words, while the code
    // itself stays a bound value. The quotes around index are needed because it is an SQL keyword.
    const QString sql = QStringLiteral("SELECT Cip, Libelle FROM ULX_ListeProduits WHERE (Zone = 'T' OR Zone = 'E') "
                                       "AND CodeChargeur = ? AND %1 = ? ORDER BY \"index\"")
                            .arg(parLieu ? QStringLiteral("Lieu") : QStringLiteral("Cip"));
    return !Echec(station_.BaseDAO.forEachRow(sql, {station_.NumChargeur, code}, [&boites](const QSqlRecord& r) {
        boites << BoiteCommandable{NzTexte(r.value(0)), NzTexte(r.value(1))};
        return true;
    }));
}

// Early returns leave before the commit, and ref stays 0 until the commit has succeeded, so a
// caller never gets the key of an order that was not stored. An empty list still commits a header
// without lines.
bool Commandes::AjouteCommandeManuelle(const QDateTime& moment, const QString& sortie,
                                       const QList<QPair<QString, qint32>>& lignes, qint64& ref)
{
    DerniereErreur = {};
    ref = 0;
    platform::Database& db = station_.BaseDAO;
    platform::Transaction transaction(db);
    if (Echec(transaction.beginError()))
        return false;
    // The header's number comes back from the insert: a server's driver knows no last id.
    QVariant id;
    // NumTransaction is built from the day and time: the 5th at 14:07:09 gives "05140709". It can
    // recur in another month, so RefCdeInterne is the key to rely on. Status '01' makes the order
    // open as soon as it is committed.
    if (Echec(db.value(QStringLiteral("INSERT INTO CdeZentete (DateReception, Transport, Protocole, NumTransaction, "
                                      "Vendeur, Poste, PosteLivraison, Priorite, CodeUtilisateur, ObjetCommande, "
                                      "CompteRendu, NomSortieUtilise, StatusCde, TempsAttente, TempsExecution) "
                                      "VALUES (?, 'INTERNEulmix', 'CDEMANUEL', ?, 'CM', '001', ?, '3', '', '', "
                                      "'ZRETMNL', ?, '01', 0, 0) RETURNING RefCdeInterne"),
                       {platform::SqlDateTime(moment), moment.toString(QStringLiteral("ddHHmmss")), sortie, sortie},
                       id)))
        return false;
    const qint64 nouvelle = id.toLongLong();
    platform::Query q = db.query();
    // Prepared once and run for each product. The quantity is bound twice, as ordered and as still
    // to eject, with both delivered quantities at 0; status '01' and this station's number put the
    // line straight into its queue.
    if (Echec(q.prepare(QStringLiteral("INSERT INTO CdeZdetails (RefCdeInterne, Cip, QteD, QteS, QaSortirUlmix, "
                                       "QsortieUlmix, LigAtraiterPar, StatusLigneDetail, ZoneAttenteProduit, "
                                       "EtatDemande, NumSerie) VALUES (?, ?, ?, 0, ?, 0, ?, '01', '', '', '')"))))
        return false;
    for (const auto& [cip, quantite] : lignes)
        if (Echec(q.exec({nouvelle, cip, quantite, quantite, station_.NumChargeur})))
            return false;
    // Released before the commit, since on some databases a statement still active can make the
    // commit fail.
    q.finish();
    if (Echec(transaction.commit()))
        return false;
    ref = nouvelle;
    return true;
}

// The status is left alone, so the line drops out of this station's queue through LigAtraiterPar
// but still shows in LignesOuvertes while its order is open. True means the statement ran, not
// that a row changed.
bool Commandes::LibereLigne(qint64 indexDetail, const QString& etat)
{
    DerniereErreur = {};
    return !Echec(station_.BaseDAO.exec(
        QStringLiteral("UPDATE CdeZdetails SET LigAtraiterPar = 0, EtatDemande = ? WHERE IndexDetail = ? "
                       "AND LigAtraiterPar = ?"),
        {CoupeEtat(etat), indexDetail, station_.NumChargeur}));
}

bool Commandes::PrendLigne(qint64 indexDetail, const QString& etat, bool& prise)
{
    DerniereErreur = {};
    prise = false;
    int prises = 0;
    if (Echec(station_.BaseDAO.exec(
            QStringLiteral("UPDATE CdeZdetails SET StatusLigneDetail = ?, EtatDemande = ? WHERE IndexDetail = ? "
                           "AND StatusLigneDetail = ? AND LigAtraiterPar = ?"),
            {QString::fromLatin1(LignePrise), CoupeEtat(etat), indexDetail, QString::fromLatin1(LigneEnAttente),
             station_.NumChargeur},
            &prises)))
        return false;
    if (prises > 0) {
        prise = true;
        return true;
    }
    // Not taken: gone (nobody to leave it to), or held by another station or program.
    QVariant reste;
    if (Echec(station_.BaseDAO.value(QStringLiteral("SELECT count(*) FROM CdeZdetails WHERE IndexDetail = ?"),
                                     {indexDetail}, reste)))
        return false;
    // A count of 1 means the line exists but was not won, so prise is false; 0 means it was
    // deleted. The method returns true in both cases, so a caller must check prise as well as the
    // result.
    prise = reste.toInt() == 0;
    return true;
}

// The statement is built piece by piece, and each piece must add its values in the order of its
// marks, or later values would land in the wrong columns.
bool Commandes::EcritIssueEjection(qint64 indexDetail, const IssueEjection& issue)
{
    DerniereErreur = {};
    // Every right-hand side reads the stored row, so the quantities move relative to what a
    // sibling may have changed meanwhile.
    QString sql = QStringLiteral("UPDATE CdeZdetails SET EtatDemande = ?");
    QVariantList params{CoupeEtat(issue.EtatDemande)};
    if (!issue.StatusLigneDetail.isEmpty()) {
        sql += QStringLiteral(", StatusLigneDetail = ?");
        params << issue.StatusLigneDetail;
    }
    // Relative amounts keep another program's change: with 3 to eject and 2 out, 1 remains.
    // coalesce is needed because NULL minus or joined to anything stays NULL. The column is
    // appended with a blank, "A1 " becoming "A1 B2 ", and the text is cut at LongueurEtat from its
    // start, so the oldest entries are the ones kept.
    if (issue.Sortie) {
        sql += QStringLiteral(", ZoneAttenteProduit = ?, QaSortirUlmix = coalesce(QaSortirUlmix, 0) - ?, "
                              "QsortieUlmix = coalesce(QsortieUlmix, 0) + ?, "
                              "ZoneGeoInterne = substr(coalesce(ZoneGeoInterne, '') || ?, 1, ?)");
        params << issue.ZoneAttenteProduit << issue.Sorties << issue.Sorties << issue.Colonne + QLatin1Char(' ')
               << LongueurEtat;
    }
    // The two branches exclude each other so that LigAtraiterPar is assigned only once. The CASE
    // repeats the subtraction because it sees the quantity from before this update: 3 stored and 3
    // out gives 0 and releases the line, 3 stored and 2 out keeps the station.
    if (issue.Libere) {
        sql += QStringLiteral(", LigAtraiterPar = 0");
    } else if (issue.Sortie) {
        sql += QStringLiteral(", LigAtraiterPar = CASE WHEN coalesce(QaSortirUlmix, 0) - ? <= 0 THEN 0 "
                              "ELSE LigAtraiterPar END");
        params << issue.Sorties;
    }
    sql += QStringLiteral(" WHERE IndexDetail = ?");
    params << indexDetail;
    return !Echec(station_.BaseDAO.exec(sql, params));
}

bool Commandes::SupprimeLigneEjection(qint64 indexDetail)
{
    DerniereErreur = {};
    if (indexDetail <= 0)
        return true;
    return !Echec(station_.BaseDAO.exec(QStringLiteral("DELETE FROM CdeZdetails WHERE IndexDetail = ?"), {indexDetail}));
}

// The comparison is strict, so an order received exactly at the limit is kept, and one with a NULL
// date is never listed.
bool Commandes::EntetesAnterieurs(const QDateTime& limite, QList<qint64>& refs)
{
    DerniereErreur = {};
    refs.clear();
    return !Echec(station_.BaseDAO.forEachRow(
        QStringLiteral("SELECT RefCdeInterne FROM CdeZentete WHERE DateReception < ? ORDER BY RefCdeInterne"),
        {platform::SqlDateTime(limite)}, [&refs](const QSqlRecord& r) {
            refs << r.value(0).toLongLong();
            return true;
        }));
}

// Names only the header, so its lines are left for SupprimeLignesOrphelines, which should run
// after the last header of a purge is deleted.
bool Commandes::SupprimeEntete(qint64 ref)
{
    DerniereErreur = {};
    return !Echec(station_.BaseDAO.exec(QStringLiteral("DELETE FROM CdeZentete WHERE RefCdeInterne = ?"), {ref}));
}

bool Commandes::SupprimeLignesOrphelines(int& n)
{
    DerniereErreur = {};
    n = 0;
    // NOT EXISTS also catches a line whose RefCdeInterne is NULL, since it equals no header's key;
    // such a line is deleted and counted too.
    return !Echec(station_.BaseDAO.exec(QStringLiteral("DELETE FROM CdeZdetails WHERE NOT EXISTS (SELECT 1 FROM "
                                                       "CdeZentete e WHERE e.RefCdeInterne = CdeZdetails.RefCdeInterne)"),
                                        {}, &n));
}
