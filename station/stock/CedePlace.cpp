/*
 * Decides whether a long duty of the automatic cycle must stop for something more urgent, and
 * turns that reason into the duty's own text. The tests run in a fixed order and the first that
 * holds wins, so with the cycle stopped and the duty's box unticked the reason is FinCycle, not
 * OptionDecochee. Flags and options are asked for again at each call, so a duty has to call before
 * each unit of work to notice a change.
 */
#include "station/stock/CedePlace.h"

#include "station/core/Station.h"
#include "station/stock/TableBoites.h"

bool RaisonCedePlace(Station& station, const QString& option, CedePlace& raison, platform::DbError& erreur)
{
    erreur = {};
    raison = CedePlace::Non;
    const OptionsModel& o = station.Options();
    if (station.ArretDemande) {
        raison = CedePlace::Annulation;
        return true;
    }
    if (!o.Value(QStringLiteral("ChkCycleAuto"))) {
        raison = CedePlace::FinCycle;
        return true;
    }
    if (station.EjectionAfaire && o.Value(QStringLiteral("ChkAutoExeCdeExt"))) {
        raison = CedePlace::Ejection;
        return true;
    }
    // The one test that queries the database, reached only when the earlier ones found nothing and
    // the option is ticked. If the count fails, raison still holds Non, so the returned bool must
    // be looked at first.
    if (o.Value(QStringLiteral("ChkAutoRangeBoiteDuTampon"))) {
        TableBoites table(station);
        const qint32 enAttente = table.CompteBoites(QStringLiteral("T"), QString(), QString());
        if (table.DerniereErreur.failed()) {
            erreur = table.DerniereErreur;
            return false;
        }
        if (enAttente > 0) {
            raison = CedePlace::Tampon;
            return true;
        }
    }
    if (!o.Value(option))
        raison = CedePlace::OptionDecochee;
    return true;
}

bool AvertissementCedePlace(Station& station, const QString& option, const TextesCedePlace& textes,
                            QString& avertissement, platform::DbError& erreur)
{
    CedePlace raison = CedePlace::Non;
    if (!RaisonCedePlace(station, option, raison, erreur))
        return false;
    switch (raison) {
    case CedePlace::Non:
        break;
    case CedePlace::Annulation:
        avertissement = textes.Annulation;
        break;
    case CedePlace::FinCycle:
        avertissement = textes.FinCycle;
        break;
    case CedePlace::Ejection:
        avertissement = textes.Ejection;
        break;
    case CedePlace::Tampon:
        avertissement = textes.Tampon;
        break;
    case CedePlace::OptionDecochee:
        avertissement = textes.OptionDecochee;
        break;
    }
    return true;
}
