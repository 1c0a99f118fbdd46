#include "station/core/OptionCases.h"

#include "platform/settings/SettingsStore.h"
#include "station/core/Station.h"

namespace {

const QString kApp = QStringLiteral("VBulmix");
const QString kSection = QStringLiteral("PARAMETRES");

QString etat(bool ticked)
{
    return ticked ? QStringLiteral("O") : QStringLiteral("N");
}

} // namespace

void SauveOptionCase(Station& station, const QString& box)
{
    platform::SettingsStore::SaveSetting(kApp, kSection, box, etat(station.Options().Value(box)));
}

void LitOptionCase(Station& station, const QString& box)
{
    OptionsModel& options = station.Options();
    const QString stored = platform::SettingsStore::GetSetting(kApp, kSection, box, etat(options.Value(box)));
    // A change runs the box's click handler, which saves the box again.
    options.SetValue(box, stored.toUpper() == QLatin1String("O"));
}

void SauveCompteurs(Station& station)
{
    Parametres& p = station.Params();
    p.EcritParamChargeur(QStringLiteral("DistTotaleParcourue"), p.CptDistanceParcourue);
    p.EcritParamChargeur(QStringLiteral("NbTotalDeplacement"), p.CptDeplacements);
    p.EcritParamChargeur(QStringLiteral("NbTotalBoites"), p.CptBoitesGET);
    p.EcritParamChargeur(QStringLiteral("NbTotalBoitesEJECT"), p.CptBoitesEjectees);
}
