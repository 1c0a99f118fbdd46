#include "station/core/OptionCases.h"

#include "platform/settings/SettingsStore.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

#include <QStringList>

#include <utility>

namespace {

const QString kSection = QStringLiteral("PARAMETRES");

QString etat(bool ticked)
{
    return ticked ? QStringLiteral("O") : QStringLiteral("N");
}

} // namespace

void SauveOptionCase(Station& station, const QString& box)
{
    // Option saves report nothing to the operator: a box that cannot be stored keeps its state
    // on the window for this run, and the next start restores the one stored before.
    (void)platform::SettingsStore::SaveSetting(kApplicationReglages, kSection, box, etat(station.Options().Value(box)));
}

void LitOptionCase(Station& station, const QString& box)
{
    OptionsModel& options = station.Options();
    const QString stored = platform::SettingsStore::GetSetting(kApplicationReglages, kSection, box, etat(options.Value(box)));
    // A change runs the box's click handler, which saves the box again.
    options.SetValue(box, stored.toUpper() == QLatin1String("O"));
}

void LitOptionCases(Station& station)
{
    for (const QString& box : OptionsModel::SavedOptionBoxes())
        LitOptionCase(station, box);
}

void ClicCase(Station& station, const QString& box, bool ticked)
{
    OptionsModel& options = station.Options();
    if (box == Traces::CaseMemoTrace) {
        station.Messages().BasculeTrace(ticked);
    } else if (OptionsModel::SavedOptionBoxes().contains(box)) {
        SauveOptionCase(station, box);
    } else if (box == QLatin1String("ChkSimulGlobal")) {
        for (const QString& simulation : OptionsModel::MainSimulationSwitches())
            options.SetValue(simulation, ticked);
    } else if (box == QLatin1String("ChkSimulGripper")) {
        // The sub-switches keep their state while hidden: one left ticked acts again as soon
        // as the gripper is simulated again.
        for (const QString& sousSimulation : OptionsModel::GripperSubSwitches())
            options.SetVisible(sousSimulation, ticked);
    } else if (box == QLatin1String("Chk_ForceAffErreur")) {
        station.AfficheListeErreurs(false);
    }
}

bool EcritCompteur(Parametres& p, const QString& key, const QVariant& value, platform::DbError& error)
{
    // A counter's row is created by the parameter loader; without it the count lives on in
    // memory.
    p.DerniereErreur = {};
    if (p.EcritParamChargeur(key, value) || p.DerniereErreur.ok())
        return true;
    error = p.DerniereErreur;
    return false;
}

namespace {

void SignaleCompteursPerdus(Station& station, const QStringList& lost, const platform::DbError& error)
{
    station.Messages().AfficheMessage(Traces::Horodatage(false) +
                                          QStringLiteral(" ***** ERREUR sauvegarde des compteurs (") +
                                          lost.join(QStringLiteral(", ")) + QStringLiteral("): erreur n° ") +
                                          QString::number(error.number) + QLatin1Char(' ') + error.text,
                                      QString());
}

} // namespace

void SauveCompteurs(Station& station)
{
    Parametres& p = station.Params();
    const std::pair<QString, QVariant> counters[] = {
        {QStringLiteral("DistTotaleParcourue"), p.CptDistanceParcourue},
        {QStringLiteral("NbTotalDeplacement"), p.CptDeplacements},
        {QStringLiteral("NbTotalBoites"), p.CptBoitesGET},
        {QStringLiteral("NbTotalBoitesEJECT"), p.CptBoitesEjectees},
    };
    // Each counter is tried even when one fails: they are the station's usage figures, and
    // whatever is lost must be said.
    QStringList lost;
    platform::DbError error;
    for (const auto& [key, value] : counters)
        if (!EcritCompteur(p, key, value, error))
            lost.append(key);
    if (!lost.isEmpty())
        SignaleCompteursPerdus(station, lost, error);
}

void SauveCompteur(Station& station, const QString& key, const QVariant& value)
{
    platform::DbError error;
    if (!EcritCompteur(station.Params(), key, value, error))
        SignaleCompteursPerdus(station, {key}, error);
}
