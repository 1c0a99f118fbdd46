#include "station/boxes/OrdrePrise.h"

#include "station/core/Evenements.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

#include <cmath>

namespace {

const QString kG = QStringLiteral("G");

} // namespace

OrdrePrise::OrdrePrise(Station& station) : station_(station) {}

bool OrdrePrise::Numerote(const QString& zone, QString& etape, double& finInit)
{
    platform::Database& db = station_.BaseDAO;
    etape = QStringLiteral("init");
    // Read and written under one write lock and without any wait, so that no other writer
    // and no window event sees the zone half numbered.
    platform::Transaction t(db);
    DerniereErreur = t.beginError();
    if (DerniereErreur.failed())
        return false;
    // Every box of a column gets its number below: only those outside any column are
    // cleared here, and only the numbers that change are written.
    DerniereErreur = db.exec(QStringLiteral("UPDATE ULX_ListeProduits SET ordreGET = 0 WHERE Zone = ? AND CodeChargeur = ? "
                                            "AND (Lieu IS NULL OR PosX IS NULL)"),
                             {zone, station_.NumChargeur});
    if (DerniereErreur.failed())
        return false;
    finInit = station_.Messages().Chrono();

    // A zone without a column (the loading zone between deliveries, looked at in every turn
    // of the automatic cycle) has nothing to sort: the sort's work tables alone cost more
    // than the rest of the cycle's idle turn.
    QVariant colonne;
    DerniereErreur = db.value(QStringLiteral("SELECT 1 FROM ULX_ListeProduits WHERE Zone = ? AND CodeChargeur = ? "
                                             "AND Lieu IS NOT NULL AND PosX IS NOT NULL LIMIT 1"),
                              {zone, station_.NumChargeur}, colonne);
    if (DerniereErreur.failed())
        return false;
    if (!colonne.isValid()) {
        DerniereErreur = t.commit();
        return DerniereErreur.ok();
    }

    etape = QStringLiteral("tri");
    // Columns by their narrowest box, then place and X; the boxes of a column from the front.
    // Boxes without a place or an X belong to no column and keep 0.
    DerniereErreur = db.exec(
        QStringLiteral("UPDATE ULX_ListeProduits SET ordreGET = n.ordre, RangFacade = n.rang FROM "
                       "(SELECT i, row_number() OVER (ORDER BY MinDelargeur, Lieu, PosX, PosY, i) AS ordre, "
                       "row_number() OVER (PARTITION BY Lieu, PosX ORDER BY PosY, i) AS rang FROM "
                       "(SELECT \"index\" AS i, Lieu, PosX, PosY, "
                       "Min(largeur) OVER (PARTITION BY Lieu, PosX) AS MinDelargeur FROM ULX_ListeProduits "
                       "WHERE Zone = ? AND CodeChargeur = ? AND Lieu IS NOT NULL AND PosX IS NOT NULL) AS c) n "
                       "WHERE ULX_ListeProduits.\"index\" = n.i "
                       "AND (ordreGET IS DISTINCT FROM n.ordre OR RangFacade IS DISTINCT FROM n.rang)"),
        {zone, station_.NumChargeur});
    if (DerniereErreur.failed())
        return false;
    DerniereErreur = t.commit();
    return DerniereErreur.ok();
}

void OrdrePrise::GenereOrdrePourGET(const QString& zone)
{
    Traces& m = station_.Messages();
    const double debut = std::round(m.Chrono());
    const auto trace = [&](const QString& quoi, double ms) {
        if (station_.Options().TraceDetaillee())
            m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" Temps génération OrdreGet ") + quoi +
                                 QLatin1Char('\'') + zone + QStringLiteral("' : ") +
                                 QString::number(static_cast<qint64>(std::round(ms))) + QStringLiteral(" ms"),
                             kG);
    };
    for (int essai = 0; essai <= NbReprises; ++essai) {
        QString etape;
        double finInit = debut;
        const bool fait = Numerote(zone, etape, finInit);
        // The window's events wait until the zone is committed or rolled back.
        Evenements::Traite();
        if (fait) {
            trace(QStringLiteral("INIT "), finInit - debut);
            trace(QString(), m.Chrono() - debut);
            return;
        }
        m.TraceErreurExecution(QStringLiteral("GenereOrdrePourGET"), etape,
                               ErreurExecution{DerniereErreur.number, DerniereErreur.text, QStringLiteral("BaseDAO")});
    }
}
