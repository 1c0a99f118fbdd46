#include "station/core/Station.h"
#include "station/learning/ApprentissageGeometrie.h"
#include "station/learning/OutilsGeometrie.h"
#include "station/ui/FrmUlmix.h"

#include <QPushButton>

#include <utility>

void FrmUlmix::AttacheApprentissage(ApprentissageGeometrie& apprentissage, OutilsGeometrie& outils)
{
    const auto bouton = [this](const char* nom) { return findChild<QPushButton*>(QString::fromLatin1(nom)); };
    connect(bouton("Bt_Exec_Reconnaissance"), &QPushButton::clicked, this,
            [&apprentissage] { apprentissage.Bt_Exec_Reconnaissance_Click(); });
    const std::pair<const char*, void (OutilsGeometrie::*)()> outilsBoutons[] = {
        {"Bt_rechBoiteDiffMemeLieu", &OutilsGeometrie::Bt_rechBoiteDiffMemeLieu_Click},
        {"Bt_RechBoitesEtgDimIncorrectesPourBrelith", &OutilsGeometrie::Bt_RechBoitesEtgDimIncorrectesPourBrelith_Click},
        {"Bt_Supp1BoiteDepuisIndex", &OutilsGeometrie::Bt_Supp1BoiteDepuisIndex_Click},
        {"Bt_SupprimeBoiteEtagere", &OutilsGeometrie::Bt_SupprimeBoiteEtagere_Click},
        {"BT_suppObjetSansParent", &OutilsGeometrie::BT_suppObjetSansParent_Click},
        {"Bt_ListGoulDefautDim", &OutilsGeometrie::Bt_ListGoulDefautDim_Click},
    };
    for (const auto& [nom, action] : outilsBoutons)
        connect(bouton(nom), &QPushButton::clicked, this, [&outils, action = action] { (outils.*action)(); });
    // Drawn disabled, and nothing enables it: it starts no operation.
    station_.Options().SetEnabled(QStringLiteral("Bt_Verif_TailleGoulottesAutomate"), false);
    bouton("Bt_Verif_TailleGoulottesAutomate")->setEnabled(false);
}
