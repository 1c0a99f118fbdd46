/*
 * Wires the geometry learning run and six box and chute tools to their buttons; both objects are
 * captured by reference, so they must outlive the connections made here.
 */
#include "station/core/Station.h"
#include "station/learning/ApprentissageGeometrie.h"
#include "station/learning/OutilsGeometrie.h"
#include "station/ui/FrmUlmix.h"

#include <QPushButton>

void FrmUlmix::AttacheApprentissage(ApprentissageGeometrie& apprentissage, OutilsGeometrie& outils)
{
    RelieBoutons(this, apprentissage,
                 {{"Bt_Exec_Reconnaissance", &ApprentissageGeometrie::Bt_Exec_Reconnaissance_Click}});
    RelieBoutons(this, outils, {
        {"Bt_rechBoiteDiffMemeLieu", &OutilsGeometrie::Bt_rechBoiteDiffMemeLieu_Click},
        {"Bt_RechBoitesEtgDimIncorrectesPourBrelith", &OutilsGeometrie::Bt_RechBoitesEtgDimIncorrectesPourBrelith_Click},
        {"Bt_Supp1BoiteDepuisIndex", &OutilsGeometrie::Bt_Supp1BoiteDepuisIndex_Click},
        {"Bt_SupprimeBoiteEtagere", &OutilsGeometrie::Bt_SupprimeBoiteEtagere_Click},
        {"BT_suppObjetSansParent", &OutilsGeometrie::BT_suppObjetSansParent_Click},
        {"Bt_ListGoulDefautDim", &OutilsGeometrie::Bt_ListGoulDefautDim_Click},
    });
    // Drawn disabled, and nothing enables it: it starts no operation.
    station_.Options().SetEnabled(QStringLiteral("Bt_Verif_TailleGoulottesAutomate"), false);
    // The option model and the widget are each set, so neither relies on a binding to the other;
    // the result of findChild is used unchecked, so the button must be built before this call.
    findChild<QPushButton*>(QStringLiteral("Bt_Verif_TailleGoulottesAutomate"))->setEnabled(false);
}
