#include "station/cycle/InventaireCycle.h"

#include "station/boxes/ManipulationBoites.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/learning/CarteLasers.h"
#include "station/learning/InventaireLaser.h"
#include "station/stock/CedePlace.h"

#include <QDateTime>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>

namespace {

const QString kTag = QStringLiteral("C");
const QString kTexteJours = QStringLiteral("Txt_NbJoursInventaireAutomate");
const QString kNonNumerique = QStringLiteral("Avt:F21-Nb jours non numérique");

// The most days between two counts; more is taken as this.
constexpr double kJoursMax = 1000;
constexpr double kMsParJour = 86400000.0;

} // namespace

InventaireCycle::InventaireCycle(Station& station, CarteLasers& lasers)
    : OperationsStock(station, QStringLiteral("F")), lasers_(lasers)
{
}

bool InventaireCycle::GoulottesAInventorier(double jours, QList<Goulotte>& liste, qint32& lues)
{
    DerniereErreur = {};
    liste.clear();
    lues = 0;
    // A count dated up to the limit is due; a date never written (Null or empty) sorts first.
    // Far negative day counts only put the limit in the future: bounded so that it stays a date.
    const double ms = std::max(jours, -1.0e6) * kMsParJour;
    const QString limite = platform::SqlDateTime(QDateTime::currentDateTime().addMSecs(-std::llround(ms)));
    const QString posit = PositSql(QStringLiteral("a"));
    const QString sql =
        QStringLiteral("SELECT p.CIP, ") + posit +
        QStringLiteral(" AS Posit "
                       "FROM (((PRODUITS p INNER JOIN posauto a ON p.CIP = a.CIP) "
                       "INNER JOIN ULX_DescMeubles m ON a.Meuble = m.NomMeuble) "
                       "INNER JOIN [base MEUBLES] b ON a.Meuble = b.MEUBLE) "
                       "INNER JOIN ULX_DescGoulottes g ON ") +
        posit +
        QStringLiteral(" = g.CodeGoulotte "
                       "WHERE p.PRESENT <> 0 AND m.typeMeuble = 'A' AND m.CodeChargeur = ? "
                       "AND coalesce(a.DateInventaire, '') <= ? "
                       "ORDER BY Posit, a.nPosAuto");
    // Read row by row: only the kept rows' values are taken.
    platform::Query q = station_.BaseDAO.query();
    if (Echec(q.exec(sql, {station_.NumChargeur, limite})))
        return false;
    while (q.next()) {
        if (liste.size() < kMaxGoulottes)
            liste.append({NzTexte(q.value(0)), NzTexte(q.value(1))});
        ++lues;
        TraiteEvenements();
    }
    q.finish();
    return true;
}

bool InventaireCycle::CedeLaPlace(const QString& texteJours, bool& echec)
{
    CedePlace raison = CedePlace::Non;
    platform::DbError e;
    echec = !RaisonCedePlace(station_, QStringLiteral("ChkAutoInventaireAutomate"), raison, e);
    if (echec) {
        (void)Echec(e);
        return true;
    }
    return raison != CedePlace::Non || station_.Options().Text(kTexteJours) != texteJours;
}

QString InventaireCycle::InventaireAutomate(qint32& nb)
{
    DerniereErreur = {};
    OptionsModel& options = station_.Options();
    Traces& m = station_.Messages();

    // The text as read now: a bounded text differs from it, so this call gives way at its
    // first chute and the next one works with the bound.
    const QString texteJours = options.Text(kTexteJours);
    if (Parametres::ValeurNumerique(texteJours) > kJoursMax)
        options.SetText(kTexteJours, QString::number(kJoursMax));
    const QString texte = options.Text(kTexteJours);
    if (!EstNombre(texte))
        return kNonNumerique;

    const qint64 debut = std::llround(m.Chrono());
    nb = 0;
    QList<Goulotte> liste;
    qint32 lues = 0;
    if (!GoulottesAInventorier(Parametres::ValeurNumerique(texte), liste, lues))
        return ResultatEchec(DerniereErreur);
    if (station_.Options().TraceDetaillee())
        m.AfficheMessage(Traces::Horodatage() + QLatin1Char(' ') + QString::number(liste.size()) +
                             QStringLiteral(" goulotte(s) à inventorier   temps fabrication liste pour inventaire ") +
                             QString::number(std::llround(m.Chrono()) - debut) + QStringLiteral(" ms"),
                         QString());

    QString resultat = QStringLiteral("Ok");
    for (const Goulotte& g : liste) {
        bool echec = false;
        if (CedeLaPlace(texteJours, echec)) {
            if (echec)
                resultat = ResultatEchec(DerniereErreur);
            break;
        }
        const QString r = station_.InventaireGoulotteLaser(g.Cip, g.Posit, false);
        if (station_.Options().TraceDetaillee())
            m.AfficheMessage(QStringLiteral("rep inventaire= ") + r, kTag);
        // A count the base refused to keep stops the duty as a blocking failure does; its
        // statement is kept so that the cycle knows the failure for a database one.
        const platform::DbError base = ErreurBaseDuTexte(r);
        // A count the operator's cancel abandoned (its move stopped) ends the duty as the
        // cancel does, not as a failure that would restart the cycle against the cancel.
        if (!base.failed() && InventaireBloque(r) && station_.ArretDemande)
            break;
        if (InventaireBloque(r) || base.failed()) {
            DerniereErreur = base;
            resultat = QStringLiteral("Err:F07-Inv. (") + r + QLatin1Char(')');
            break;
        }
        station_.NbRelancesCycle = 0;
        ++nb;
        TraiteEvenements();
    }
    // Each count leaves its laser on.
    if (nb >= 1)
        (void)lasers_.CommandeLaser(0, QStringLiteral("OFF"));
    return resultat;
}
