/*
 * Keeps the hidden tabs as a set of control-and-tab keys and the selected tab per control, so a
 * tab absent from the set shows. A change is stored first and signalled after, and a call that
 * changes nothing is silent, which stops an echo between the model and a bound widget.
 * AfficheOngletsService drives a Station's model through these same calls.
 */
#include "station/core/Onglets.h"

#include "station/core/Station.h"

namespace {

const QString kOngletsPrincipaux = QStringLiteral("SSTab1");
const QString kOngletsMessages = QStringLiteral("SSTab_Msgs");
constexpr int kPremierOngletService = 2;
constexpr int kDernierOngletService = 5;
constexpr int kZoneChargement = 0;

} // namespace

OngletsModel::OngletsModel(QObject* parent) : QObject(parent)
{
    for (int onglet = kPremierOngletService; onglet <= kDernierOngletService; ++onglet)
        caches_.insert(Cle(kOngletsPrincipaux, onglet));
    caches_.insert(Cle(kOngletsMessages, 1));
    caches_.insert(Cle(kOngletsMessages, 2));
}

QString OngletsModel::Cle(const QString& onglets, int onglet)
{
    return onglets + QLatin1Char('/') + QString::number(onglet);
}

bool OngletsModel::Visible(const QString& onglets, int onglet) const
{
    return !caches_.contains(Cle(onglets, onglet));
}

void OngletsModel::SetVisible(const QString& onglets, int onglet, bool visible)
{
    if (Visible(onglets, onglet) == visible)
        return;
    if (visible)
        caches_.remove(Cle(onglets, onglet));
    else
        caches_.insert(Cle(onglets, onglet));
    emit VisibiliteChangee(onglets, onglet, visible);
}

void OngletsModel::Selectionne(const QString& onglets, int onglet)
{
    if (Courant(onglets) == onglet)
        return;
    courant_.insert(onglets, onglet);
    emit OngletSelectionne(onglets, onglet);
}

void AfficheOngletsService(Station& station, bool affiche)
{
    OngletsModel& onglets = station.Onglets();
    if (affiche) {
        for (int onglet = kPremierOngletService; onglet <= kDernierOngletService; ++onglet)
            onglets.SetVisible(kOngletsPrincipaux, onglet, true);
        // The tabs are shown first, so the handlers of this selection find tab 2 already visible.
        onglets.Selectionne(kOngletsPrincipaux, kPremierOngletService);
        return;
    }
    // The selection leaves tabs 2 to 5 before they are hidden: with tab 4 selected it goes to 0,
    // with tab 1 it stays at 1.
    const int courant = onglets.Courant(kOngletsPrincipaux);
    if (courant >= kPremierOngletService && courant <= kDernierOngletService)
        onglets.Selectionne(kOngletsPrincipaux, kZoneChargement);
    for (int onglet = kPremierOngletService; onglet <= kDernierOngletService; ++onglet)
        onglets.SetVisible(kOngletsPrincipaux, onglet, false);
    // Its handler rebuilds the error list for the new state.
    station.Options().SetValue(QStringLiteral("Chk_ForceAffErreur"), false);
}
