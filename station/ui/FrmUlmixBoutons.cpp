// The row of report, window and program buttons: reports and the user manual through
// station/reports' BoutonsEditions, the parameter editor, the move graph and the store graph windows.
#include "station/ui/FrmUlmix.h"

#include "station/core/Station.h"
#include "station/core/Traductions.h"
#include "station/reports/BoutonsEditions.h"
#include "station/ui/FrmGraph.h"
#include "station/ui/FrmGraphDeplacements.h"
#include "station/ui/FrmParamsChg.h"

#include <QPushButton>

void FrmUlmix::AttacheBoutonsEditions(BoutonsEditions& boutons)
{
    boutons.EditeurParametres = [this] { AfficheEditeurParametres(station_, this); };
    RelieBoutons(this, boutons, {
        {"Bt_Acces_Parametres", &BoutonsEditions::Bt_Acces_Parametres_Click},
        {"Bt_Ed_Nb_ejections", &BoutonsEditions::Bt_Ed_Nb_ejections_Click},
        {"Bt_Ed_Ref_StockMaxUlmixNonAuto", &BoutonsEditions::Bt_Ed_Ref_StockMaxUlmixNonAuto_Click},
        {"Bt_Edition_Bon_Reassort", &BoutonsEditions::Bt_Edition_Bon_Reassort_Click},
        {"Bt_EditionResumePositionBrelith_Ulmix", &BoutonsEditions::Bt_EditionResumePositionBrelith_Ulmix_Click},
        {"Bt_Infos", &BoutonsEditions::Bt_Infos_Click},
        {"Bt_InventaireInformatique", &BoutonsEditions::Bt_InventaireInformatique_Click},
        {"Bt_ManuelUtilisateur", &BoutonsEditions::Bt_ManuelUtilisateur_Click},
    });
    // The move graph, modeless: it shows itself and is destroyed on closing.
    connect(findChild<QPushButton*>(QStringLiteral("Bt_Aff_Graph_deplacements")), &QPushButton::clicked, this, [this] {
        Station& st = station_;
        (void)new FrmGraphDeplacements(st, [&st](QWidget* w) { return st.Traduction().TraduitAuChargement(w); });
    });
    // The store graph: one window, maximised and modeless.
    connect(findChild<QPushButton*>(QStringLiteral("BT_Graphique")), &QPushButton::clicked, this,
            [this] { AfficheGraph(station_); });
}
