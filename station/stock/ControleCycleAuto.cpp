/*
 * Decides whether the automatic cycle may start by itself and counts the chutes it could use. The
 * check runs its tests one after another without stopping at a failure, and a failure appends its
 * fragment to raisons, so the caller gets the whole list at once. The verdict is then read from
 * that text: still equal to its prefix means fit. Both queries share one join from chute to
 * cabinet and keep to the station's charger number.
 */
#include "station/stock/ControleCycleAuto.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

#include <QSqlRecord>

namespace {

// The gripper must have taken this many boxes before the cycle starts by itself.
constexpr qint32 kBoitesGETMin = 100;

// A chute's first character is its cabinet's name, in either case: a piece of a text compares with
// regard to case on the server, whatever its column.
const QString kGoulottesMeubles = QStringLiteral(
    " FROM ULX_DescGoulottes g INNER JOIN ULX_DescMeubles m ON substr(g.CodeGoulotte, 1, 1) = m.NomMeuble");

// NULL and 0 both count as not set, so a coordinate of exactly 0 cannot be told from a missing
// one.
bool NonNul(const QSqlRecord& r, const char* champ)
{
    const QVariant v = r.value(QLatin1String(champ));
    return !v.isNull() && Entier(v) != 0;
}

} // namespace

bool ControleCycleAuto::PositionDefinie(const QString& condition, bool taille)
{
    QList<QSqlRecord> premiere;
    // The condition is pasted into the statement and must stay a literal of this code; only the
    // charger number is bound. LIMIT 1 means the lowest chute code alone is judged: if it lacks
    // PosX, the answer is false even when a later chute is complete.
    if (Echec(station_.BaseDAO.rows(QStringLiteral("SELECT g.PosX, g.PosZ, g.Largeur, g.Hauteur") + kGoulottesMeubles +
                                        QStringLiteral(" WHERE m.CodeChargeur = ? AND ") + condition +
                                        QStringLiteral(" ORDER BY g.CodeGoulotte LIMIT 1"),
                                    {station_.NumChargeur}, premiere)) ||
        premiere.isEmpty())
        return false;
    const QSqlRecord& r = premiere.first();
    return NonNul(r, "PosX") && NonNul(r, "PosZ") && (!taille || (NonNul(r, "Largeur") && NonNul(r, "Hauteur")));
}

bool ControleCycleAuto::ControleAvantCycleAuto(QString& raisons)
{
    DerniereErreur = {};
    const QString debut = QStringLiteral("---> ");
    raisons = debut;
    const InfosVersions& v = station_.VersionsStation;
    const auto& ports = station_.Ports().TabPorts;
    const auto configure = [&](int port) { return !ports[static_cast<std::size_t>(port)].Parametres.isEmpty(); };
    // A component fails when it answered with an error, or when it is configured and never
    // answered at all (its version was left empty).
    const auto composant = [&](const QString& version, bool configure, const char* nom) {
        if (EstErreur(version) || (configure && version.isEmpty()))
            raisons += QStringLiteral("défaut ") + QLatin1String(nom) + QLatin1Char('/');
    };
    // Port 0 stands behind three components, so when it is configured and none of them left a
    // version, three fragments are added.
    composant(v.ctrlLaser, configure(0), "ctrlLaser");
    composant(v.ctrlFinger1, configure(0), "ctrlFinger1");
    composant(v.ctrlFinger2, configure(0), "ctrlFinger2");
    composant(v.ctrlDepl, configure(3), "ctrlDepl");
    composant(v.ctrlLeds, configure(1), "ctrlLeds");
    composant(v.Grevon, !station_.Params().PortGripper.isEmpty(), "Grevon");
    if (station_.Options().Value(QStringLiteral("ChkSimulGlobal")))
        raisons += QStringLiteral(" Mode Simulation/");
    if (station_.Operator().ShiftDown())
        raisons += QStringLiteral(" Touche SHIFT appuyée/");
    if (station_.Params().CptBoitesGET < kBoitesGETMin)
        raisons += QStringLiteral(" NbGET<100/");
    if (!PositionDefinie(QStringLiteral("g.CodeGoulotte LIKE '%-POUB-%'"), true))
        raisons += QStringLiteral(" Pas de POUBELLE défini/");
    if (!PositionDefinie(QStringLiteral("g.CodeGoulotte LIKE '%-REPO-%'"), false))
        raisons += QStringLiteral(" Pas de position REPOS défini/");
    if (!PositionDefinie(QStringLiteral("m.typeMeuble = 'T' AND length(g.CodeGoulotte) = 5"), true))
        raisons += QStringLiteral(" Pas de zone TAMPON défini/");
    // Works only while debut is kept untouched and a failed test adds at least one character.
    if (raisons != debut)
        return false;
    raisons = QStringLiteral("Ok");
    return true;
}

qint32 ControleCycleAuto::NbGoulottesDefinies()
{
    DerniereErreur = {};
    qint32 n = 0;
    // Rows are counted one by one so that events are handled between them; a count begun before a
    // failure is dropped for 0.
    if (Echec(station_.BaseDAO.forEachRow(
            QStringLiteral("SELECT g.CodeGoulotte") + kGoulottesMeubles +
                QStringLiteral(" WHERE g.PosX <> 0 AND g.PosZ <> 0 AND g.Largeur <> 0 AND g.Hauteur <> 0 "
                               "AND m.typeMeuble = 'A' AND m.CodeChargeur = ? ORDER BY g.CodeGoulotte"),
            {station_.NumChargeur}, [&n](const auto&) {
                ++n;
                TraiteEvenements();
                return true;
            })))
        return 0;
    return n;
}
