#include "station/stock/TableBoites.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

#include <QSqlRecord>

#include <cmath>

namespace {

const QString kPrefixeVue = QStringLiteral("Req_positProdFacade_");

} // namespace

const QString& TableBoites::NomVueFacade()
{
    static const QString nom = QStringLiteral("Req_positProdFacade_V1");
    return nom;
}

qint32 TableBoites::CompteBoites(const QString& zone, const QString& meuble, const QString& cip)
{
    DerniereErreur = {};
    // One product's boxes are found through the product's few rows, not through the
    // station's thousands (the station's index would be taken for its covering columns).
    QString sql = QStringLiteral("SELECT count(*) FROM ULX_ListeProduits WHERE ");
    sql += cip.isEmpty() ? QStringLiteral("CodeChargeur = ?") : QStringLiteral("+CodeChargeur = ?");
    QVariantList params{station_.NumChargeur};
    if (zone.isEmpty()) {
        sql += QStringLiteral(" AND Zone <> 'A'");
    } else {
        sql += QStringLiteral(" AND Zone = ?");
        params << zone;
    }
    // The cabinet is one character of Lieu: a longer name matches nothing.
    if (!meuble.isEmpty()) {
        sql += QStringLiteral(" AND substr(Lieu, 1, 1) = ?");
        params << meuble;
    }
    if (!cip.isEmpty()) {
        sql += QStringLiteral(" AND Cip = ?");
        params << cip;
    }
    // Each form of the count is prepared once for the object's life: the reports count
    // product after product. A statement the connection no longer serves (the base closed
    // and opened again) is prepared afresh once before its failure counts.
    platform::DbError e;
    for (int essai = 0; essai < 2; ++essai) {
        auto requete = compte_.find(sql);
        if (requete == compte_.end()) {
            requete = compte_.emplace(sql, station_.BaseDAO.query()).first;
            e = requete->second.prepare(sql);
            if (e.failed()) {
                compte_.erase(requete);
                break;
            }
            e = requete->second.exec(params);
            break;
        }
        e = requete->second.exec(params);
        if (e.ok())
            break;
        compte_.erase(requete);
    }
    if (Echec(e))
        return 0;
    platform::Query& q = compte_.find(sql)->second;
    const qint32 n = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return n;
}

bool TableBoites::DebutTrace(const QString& tag, const QString& texte, double& debut)
{
    if (tag.isEmpty() && !station_.Options().TraceDetaillee())
        return false;
    debut = std::round(station_.Messages().Chrono());
    station_.Messages().AfficheMessageSuite(Traces::Horodatage(false) + texte, tag);
    return true;
}

void TableBoites::FinTrace(const QString& tag, double debut)
{
    const double ms = std::round(station_.Messages().Chrono()) - debut;
    station_.Messages().AfficheMessage(QStringLiteral(" (") + QString::number(static_cast<qint64>(ms)) +
                                           QStringLiteral("ms)"),
                                       tag);
}

bool TableBoites::executeTrace(const QString& tag, const QString& texte, const QString& sql)
{
    DerniereErreur = {};
    double debut = 0;
    const bool trace = DebutTrace(tag, texte, debut);
    if (Echec(station_.BaseDAO.exec(sql, {station_.NumChargeur})))
        return false;
    if (trace)
        FinTrace(tag, debut);
    return true;
}

bool TableBoites::MajFlagAutomate(const QString& tag)
{
    return executeTrace(
        tag, QStringLiteral(" MAJ du flag automate dans fichier produits..."),
        QStringLiteral("UPDATE ULX_ListeProduits SET FgAutomate = CASE WHEN EXISTS (SELECT 1 FROM posauto p "
                       "WHERE p.CIP = ULX_ListeProduits.Cip AND p.Meuble IS NOT NULL) THEN 1 ELSE 0 END "
                       "WHERE CodeChargeur = ?"));
}

bool TableBoites::GenereRangFacade(const QString& tag)
{
    // One statement: the ranks are written together, and only where they changed, so that
    // the restock, which renumbers before each product, does not rewrite the whole station.
    // A column is a place and an X, a missing one read as empty; equal depths by entry order.
    return executeTrace(
        tag, QStringLiteral(" Generation RangFacade en cours ..."),
        QStringLiteral("UPDATE ULX_ListeProduits SET RangFacade = r.rang FROM "
                       "(SELECT \"index\" AS i, row_number() OVER (PARTITION BY coalesce(Lieu, ''), "
                       "coalesce(CAST(PosX AS TEXT), '') ORDER BY PosY, \"index\") AS rang FROM ULX_ListeProduits "
                       "WHERE CodeChargeur = ?) AS r WHERE ULX_ListeProduits.\"index\" = r.i AND "
                       "ULX_ListeProduits.RangFacade IS DISTINCT FROM r.rang"));
}

bool TableBoites::PrepareVueFacade()
{
    platform::Database& db = station_.BaseDAO;
    QStringList vues;
    if (Echec(db.views(vues)))
        return false;
    bool presente = false;
    for (const QString& nom : std::as_const(vues)) {
        // Names of the base ignore letter case, as the engine does.
        if (nom.compare(NomVueFacade(), Qt::CaseInsensitive) == 0) {
            presente = true;
        } else if (nom.startsWith(kPrefixeVue, Qt::CaseInsensitive)) {
            // An older form of the view: the search must not join it.
            station_.Messages().AfficheMessage(
                Traces::Horodatage(false) + QStringLiteral(" suppression de la requete ") + nom, QString());
            QString echappe = nom;
            echappe.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            if (Echec(db.exec(QStringLiteral("DROP VIEW \"%1\"").arg(echappe))))
                return false;
        }
    }
    if (presente)
        return true;
    station_.Messages().AfficheMessage(
        Traces::Horodatage(false) + QStringLiteral(" Création de la requete ") + NomVueFacade(), QString());
    return !Echec(db.exec(
        QStringLiteral("CREATE VIEW %1 AS SELECT ULX_ListeProduits.Lieu, ULX_ListeProduits.PosZ, ULX_ListeProduits.PosX, "
                       "Min(ULX_ListeProduits.PosY) AS MinDePosY FROM ULX_ListeProduits "
                       "GROUP BY ULX_ListeProduits.Lieu, ULX_ListeProduits.PosZ, ULX_ListeProduits.PosX")
            .arg(NomVueFacade())));
}

qint32 TableBoites::RechPositionFacade(qint32 largeur, qint32 hauteur, qint32 profondeur, const QString& zone,
                                       qint32 face, const QString& colonneExclue, const QString& lieuEvite)
{
    DerniereErreur = {};
    if (!PrepareVueFacade())
        return 0;
    qint32 trouve = 0;
    const platform::DbError e = station_.BaseDAO.forEachRow(
        QStringLiteral("SELECT p.\"index\", p.Lieu, p.PosX, (p.Largeur - ?) + (p.Hauteur - ?) AS diff "
                       "FROM ULX_ListeProduits p INNER JOIN %1 f ON p.PosZ = f.PosZ AND p.PosX = f.PosX "
                       "AND p.Lieu = f.Lieu AND p.PosY = f.MinDePosY "
                       "WHERE p.Largeur >= ? AND p.Hauteur >= ? AND f.MinDePosY >= ? AND p.Zone = ? AND p.Face = ? "
                       "AND p.CodeChargeur = ? ORDER BY diff, p.\"index\"")
            .arg(NomVueFacade()),
        {largeur, hauteur, largeur, hauteur, profondeur, zone, face, station_.NumChargeur},
        [&](const QSqlRecord& r) {
            if (CleColonne(r.value(1), r.value(2)) == colonneExclue ||
                (!lieuEvite.isEmpty() && NzTexte(r.value(1)) == lieuEvite))
                return true;
            trouve = r.value(0).toInt();
            return false;
        });
    if (Echec(e))
        return 0;
    return trouve;
}
