// The loading zone's LED tests of the test tabs (FrameLedsTampon) and the Bre2 card buttons.
#include "station/ui/FrmUlmix.h"

#include "station/loading/TestsLedsTampon.h"
#include "station/ui/ControlesFenetre.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Fills the LED test frame from a table and links its buttons, with the two Bre2 card buttons, to
// a TestsLedsTampon. RemplitCadreLedsTampon must run before AttacheTestsLeds, which finds the
// buttons by name.
const LibelleBouton kLedsTampon[] = {
    {"Allume une goulotte TAMPON", "test les leds d'une goulotte TAMPON"},
    {"Allume toutes les goulottes TAMPON", "Allume toutes les leds des goulottes tampons reconnues et paramétrées"},
    {"Allume leds en diagonale (sur goul. TAMPON)", "allume une seule led par plateau tampon (= n° du plateau)"},
    {"Allume goulottes TAMPON avec boites", "Allume toutes les goulottes tampons qui contiennent au moins une boite"},
    {"Eteindre toutes les leds", "Eteint toutes les leds tampon"},
    {"Allume une diagonale (tout le meuble prise 1 à 28)",
     "Allume toutes les leds des goulottes tampons (sans attribution de plateaux)"},
};

} // namespace

void FrmUlmix::RemplitCadreLedsTampon()
{
    auto* cadre = findChild<QWidget*>(QStringLiteral("FrameLedsTampon"));
    auto* v = new QVBoxLayout(cadre);
    v->setSpacing(2);
    int i = 0;
    // The buttons share one name, and the index is the row's place in the table: "Eteindre toutes
    // les leds", fifth in the list, sends 4. Inserting a row shifts the numbers after it.
    for (const LibelleBouton& b : kLedsTampon)
        v->addWidget(NouveauControle<QPushButton>(cadre, "Bt_All_Leds_Tampon", b.texte, b.info, i++));
    // The stretch takes the spare height, so the buttons stay packed at the top.
    v->addStretch(1);
}

void FrmUlmix::AttacheTestsLeds(TestsLedsTampon& tests)
{
    // The handlers keep tests by reference, so it must live as long as the buttons can be clicked.
    RelieIndexes(QStringLiteral("Bt_All_Leds_Tampon"), this,
                 [&tests](int index) { tests.Bt_All_Leds_Tampon_Click(index); });
    RelieBoutons(this, tests, {
        {"Bt_RechCartesBre2", &TestsLedsTampon::Bt_RechCartesBre2_Click},
        {"Bt_TestBre2", &TestsLedsTampon::Bt_TestBre2_Click},
    });
}
