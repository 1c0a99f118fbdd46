/*
 * Records which long functions run and turns away the starters that conflict with them. Garde adds
 * an entry to pile_ and its destructor takes it out, while Courante combines those entries with
 * two flags held by the station. Refuse and RefuseSi consult that state and pass a conflict to
 * refus, which writes the line; Demarre checks first, then hands the caller a Garde to keep.
 */
#include "station/core/FonctionsEnCours.h"

#include "station/core/Sounds.h"
#include "station/core/Station.h"

#include <algorithm>
#include <utility>

FonctionsEnCours::Garde::Garde(FonctionsEnCours& record, FonctionLongue fonction)
    : record_(&record), fonction_(fonction)
{
    // The entry goes in before the flag changes: if push_back throws, no destructor runs and the
    // flag is still untouched.
    record.pile_.push_back(fonction);
    if (fonction == FonctionLongue::Gripper) {
        // The earlier value is kept for nesting: an inner Gripper guard saves true and puts true
        // back, leaving the outer one to restore what it found.
        gripperAvant_ = record.station_.FonctionGripperEnCours;
        record.station_.FonctionGripperEnCours = true;
    }
}

// The source loses its record, so its destructor does nothing and the entry is removed once, by
// the new owner.
FonctionsEnCours::Garde::Garde(Garde&& autre) noexcept
    : record_(std::exchange(autre.record_, nullptr)), fonction_(autre.fonction_), gripperAvant_(autre.gripperAvant_)
{
}

FonctionsEnCours::Garde::~Garde()
{
    if (!record_)
        return;
    std::vector<FonctionLongue>& pile = record_->pile_;
    // Searches from the end, so that among duplicates the innermost entry goes. base() points one
    // past the element found, hence the std::next: in {cycle, Gripper, laser}, releasing Gripper
    // erases index 1.
    const auto it = std::find(pile.rbegin(), pile.rend(), fonction_);
    if (it != pile.rend())
        pile.erase(std::next(it).base());
    if (fonction_ == FonctionLongue::Gripper)
        record_->station_.FonctionGripperEnCours = gripperAvant_;
}

std::optional<FonctionLongue> FonctionsEnCours::Courante() const
{
    if (station_.Params().ParamXZ.DeplacementEnCours)
        return FonctionLongue::Deplacement;
    if (station_.FonctionGripperEnCours)
        return FonctionLongue::Gripper;
    // Reached when neither flag is set. The front is the outermost function: with a laser check
    // inside the cycle, the cycle is reported.
    if (!pile_.empty())
        return pile_.front();
    return std::nullopt;
}

bool FonctionsEnCours::EnCours(FonctionLongue fonction) const
{
    // The flag alone is enough, even with no Gripper entry in pile_.
    if (fonction == FonctionLongue::Gripper && station_.FonctionGripperEnCours)
        return true;
    return std::find(pile_.begin(), pile_.end(), fonction) != pile_.end();
}

QString FonctionsEnCours::Nom(FonctionLongue fonction)
{
    switch (fonction) {
    case FonctionLongue::CycleAutomatique: return QStringLiteral("cycle automatique");
    case FonctionLongue::Gripper: return QStringLiteral("Gripper");
    case FonctionLongue::Laser: return QStringLiteral("laser");
    case FonctionLongue::Deplacement: return QStringLiteral("déplacement");
    case FonctionLongue::OutilGripper: return QStringLiteral("outil gripper");
    case FonctionLongue::BonLivraison: return QStringLiteral("bon de livraison");
    }
    return QString();
}

bool FonctionsEnCours::Refuse(const Demarreur& demarreur)
{
    const std::optional<FonctionLongue> courante = Courante();
    if (!courante)
        return false;
    refus(*courante, demarreur);
    return true;
}

bool FonctionsEnCours::RefuseSi(FonctionLongue fonction, const Demarreur& demarreur)
{
    if (!EnCours(fonction))
        return false;
    refus(fonction, demarreur);
    return true;
}

void FonctionsEnCours::refus(FonctionLongue courante, const Demarreur& demarreur)
{
    QString ligne;
    switch (courante) {
    case FonctionLongue::Gripper:
        ligne = demarreur.refusGripper.isEmpty()
                    ? QStringLiteral(" fonction impossible à démarrer car une fonction Gripper est en cours")
                    : demarreur.refusGripper;
        break;
    case FonctionLongue::Deplacement:
        if (!demarreur.refusDeplacement.isEmpty())
            ligne = demarreur.refusDeplacement;
        else if (!demarreur.fonction.isEmpty())
            ligne = QLatin1Char(' ') + demarreur.fonction + QStringLiteral(" impossible: un déplacement est déjà en cours");
        break;
    case FonctionLongue::CycleAutomatique:
        if (!demarreur.fonction.isEmpty())
            ligne = QLatin1Char(' ') + demarreur.fonction + QStringLiteral(" impossible: le cycle automatique est en cours");
        break;
    case FonctionLongue::Laser:
        if (!demarreur.fonction.isEmpty())
            ligne = QLatin1Char(' ') + demarreur.fonction + QStringLiteral(" impossible: une fonction laser est déjà en cours");
        break;
    case FonctionLongue::OutilGripper:
    case FonctionLongue::BonLivraison:
        break;
    }
    // Still empty for an unnamed starter, a gripper tool or a delivery note; this general line
    // keeps such a refusal from being blank.
    if (ligne.isEmpty())
        ligne = QStringLiteral(" fonction impossible à démarrer car une fonction ") + Nom(courante) +
                QStringLiteral(" est en cours");
    station_.Messages().AfficheMessage(Traces::Horodatage() + ligne, QString());
    if (courante == FonctionLongue::Gripper && demarreur.sonRefusGripper)
        (void)JoueSon(station_, Son::bonjour_wav);
}

std::optional<FonctionsEnCours::Garde> FonctionsEnCours::Demarre(FonctionLongue fonction, const Demarreur& demarreur)
{
    if (Refuse(demarreur))
        return std::nullopt;
    // Built in place in the optional. The entry lasts as long as the caller keeps the result;
    // dropping it removes the entry at once.
    return std::optional<Garde>(std::in_place, *this, fonction);
}
