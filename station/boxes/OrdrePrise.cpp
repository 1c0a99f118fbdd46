#include "station/boxes/OrdrePrise.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

#include <QCoreApplication>
#include <QSqlRecord>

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
    DerniereErreur = db.exec(QStringLiteral("UPDATE ULX_ListeProduits SET ordreGET = 0 WHERE Zone = ? AND CodeChargeur = ?"),
                             {zone, station_.NumChargeur});
    if (DerniereErreur.failed())
        return false;
    finInit = station_.Messages().Chrono();

    etape = QStringLiteral("tri");
    // Columns by their narrowest box, then place and X; the boxes of a column from the front.
    // The join leaves out boxes without a place or an X: they keep 0.
    QList<QSqlRecord> boites;
    DerniereErreur = db.rows(
        QStringLiteral("SELECT b.\"index\", b.Lieu, b.PosX FROM ULX_ListeProduits b INNER JOIN "
                       "(SELECT Lieu, PosX, Min(largeur) AS MinDelargeur FROM ULX_ListeProduits "
                       "WHERE Zone = ? AND CodeChargeur = ? GROUP BY Lieu, PosX) c "
                       "ON b.Lieu = c.Lieu AND b.PosX = c.PosX "
                       "WHERE b.Zone = ? AND b.CodeChargeur = ? "
                       "ORDER BY c.MinDelargeur, c.Lieu, c.PosX, b.PosY, b.\"index\""),
        {zone, station_.NumChargeur, zone, station_.NumChargeur}, boites);
    if (DerniereErreur.failed())
        return false;
    platform::Query maj = db.query();
    DerniereErreur = maj.prepare(QStringLiteral("UPDATE ULX_ListeProduits SET ordreGET = ?, RangFacade = ? WHERE \"index\" = ?"));
    if (DerniereErreur.failed())
        return false;
    qint32 n = 0, rang = 0;
    QVariant lieu, posX;
    for (const QSqlRecord& b : boites) {
        // Lieu compares without regard to case, as the grouping did.
        const bool memeColonne = rang > 0 && b.value(2) == posX &&
                                 b.value(1).toString().compare(lieu.toString(), Qt::CaseInsensitive) == 0;
        rang = memeColonne ? rang + 1 : 1;
        lieu = b.value(1);
        posX = b.value(2);
        DerniereErreur = maj.exec({++n, rang, b.value(0)});
        if (DerniereErreur.failed())
            return false;
    }
    maj.finish();
    DerniereErreur = t.commit();
    return DerniereErreur.ok();
}

void OrdrePrise::GenereOrdrePourGET(const QString& zone)
{
    Traces& m = station_.Messages();
    const double debut = std::round(m.Chrono());
    const auto trace = [&](const QString& quoi, double ms) {
        if (station_.Options().Value(QStringLiteral("Chk_Trace_Detaillee")))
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
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        if (fait) {
            trace(QStringLiteral("INIT "), finInit - debut);
            trace(QString(), m.Chrono() - debut);
            return;
        }
        m.TraceErreurExecution(QStringLiteral("GenereOrdrePourGET"), etape,
                               ErreurExecution{DerniereErreur.number, DerniereErreur.text, QStringLiteral("BaseDAO")});
    }
}
