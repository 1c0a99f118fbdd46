// The laser frame of the test tabs: the laser selector, the board's orders and read-outs, the
// listings of the last recording move and the calibration; the shelf scan test beside the
// recognition tools.
#include "station/ui/FrmUlmix.h"

#include "station/tools/OutilsLasers.h"
#include "station/ui/ControlesFenetre.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>

namespace {

// Fills the laser frame and links it to an OutilsLasers. RemplitCadreLasers creates the selector
// and the order buttons; AttacheOutilsLasers finds them by name, so it must run afterwards. The
// chosen laser is not passed with each order: its text is copied into the tools object whenever
// the selection changes.
const LibelleBouton kCdeLaser[] = {
    {"Marche", "Allume le laser selectionner ci-dessus"},
    {"Mesure", "permet de mesurer la distance face au laser allumé et selectionner ci-dessus"},
    {"Detect Goulotte", "permet de tester la détection de goulottes / meubles / étageres"},
    {"Arret", "Eteint le laser selectionner ci-dessus"},
    {"version / alim24", "Affiche la version du module laser et affiche la tension d'alimentation"},
    {"Liste des positions détect.", "Affiche la liste de toutes les positions detectées"},
    {"Liste des mesures Laser", "Affiche la liste des mesures lasers faite pendant un déplacement"},
};

} // namespace

void FrmUlmix::RemplitCadreLasers()
{
    auto* cadre = findChild<QWidget*>(QStringLiteral("FrameLaser"));
    auto* g = new QGridLayout(cadre);
    g->setSpacing(2);
    auto* choix = NouveauControle<QComboBox>(cadre, "Cmb_NumLaser", nullptr,
                                             "choississez d'abord le n° de laser puis appliquer lui une action");
    // The tools receive the item's text, not its row, so rewording an item changes the value they
    // get.
    choix->addItems({QStringLiteral("laser 1"), QStringLiteral("laser 2"), QStringLiteral("laser 3"),
                     QStringLiteral("laser 4"), QStringLiteral("laser 0 (tous)")});
    g->addWidget(choix, 0, 0, 1, 2);
    int i = 0;
    for (const LibelleBouton& b : kCdeLaser) {
        // Here the index is the row's place in kCdeLaser: reordering the table changes which order
        // a button sends. Row 0 holds the selector, hence the 1 added.
        g->addWidget(NouveauControle<QPushButton>(cadre, "Bt_CdeLaser", b.texte, b.info, i), 1 + i / 2, i % 2);
        ++i;
    }
    // (i + 1) / 2 rounds up, so a last row that is half full is counted. With seven buttons it
    // gives 4: they fill rows 1 to 4, this button takes row 5, and the empty row 6 absorbs the
    // spare height.
    g->addWidget(NouveauControle<QPushButton>(cadre, "Bt_Calcul_Coef_Laser_ABC", "Calcul les coefs laser A, B et C",
                                              "Permet de calculer les coeficient de correction pour les lasers"),
                 1 + (i + 1) / 2, 0, 1, 2);
    g->setRowStretch(2 + (i + 1) / 2, 1);
    // Nothing gives it a function.
    findChild<QPushButton*>(QStringLiteral("Bt_test_rechXTampon"))->setEnabled(false);
}

void FrmUlmix::AttacheOutilsLasers(OutilsLasers& outils)
{
    auto* choix = findChild<QComboBox*>(QStringLiteral("Cmb_NumLaser"));
    // The selector already had its first item before the signal was connected, so the starting
    // value has to be copied by hand.
    outils.Cmb_NumLaser = choix->currentText();
    connect(choix, &QComboBox::currentTextChanged, this, [&outils](const QString& t) { outils.Cmb_NumLaser = t; });
    RelieIndexes(QStringLiteral("Bt_CdeLaser"), this, [&outils](int index) { outils.Bt_CdeLaser_Click(index); });
    RelieBoutons(this, outils, {
        {"Bt_Calcul_Coef_Laser_ABC", &OutilsLasers::Bt_Calcul_Coef_Laser_ABC_Click},
        {"Bt_Test_Scan_Etagere", &OutilsLasers::Bt_Test_Scan_Etagere_Click},
    });
}
