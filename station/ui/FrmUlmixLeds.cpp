// The loading zone's LED tests of the test tabs (FrameLedsTampon) and the Bre2 card buttons.
#include "station/ui/FrmUlmix.h"

#include "station/loading/TestsLedsTampon.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct BoutonLeds {
    const char* texte;
    const char* info;
};

const BoutonLeds kLedsTampon[] = {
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
    for (const BoutonLeds& b : kLedsTampon) {
        auto* bouton = new QPushButton(QString::fromUtf8(b.texte), cadre);
        bouton->setObjectName(QStringLiteral("Bt_All_Leds_Tampon"));
        bouton->setProperty("index", i++);
        bouton->setToolTip(QString::fromUtf8(b.info));
        v->addWidget(bouton);
    }
    v->addStretch(1);
}

void FrmUlmix::AttacheTestsLeds(TestsLedsTampon& tests)
{
    for (QPushButton* bouton : indexed<QPushButton>(QStringLiteral("Bt_All_Leds_Tampon"))) {
        const int index = bouton->property("index").toInt();
        connect(bouton, &QPushButton::clicked, this, [&tests, index] { tests.Bt_All_Leds_Tampon_Click(index); });
    }
    connect(findChild<QPushButton*>(QStringLiteral("Bt_RechCartesBre2")), &QPushButton::clicked, this,
            [&tests] { tests.Bt_RechCartesBre2_Click(); });
    connect(findChild<QPushButton*>(QStringLiteral("Bt_TestBre2")), &QPushButton::clicked, this,
            [&tests] { tests.Bt_TestBre2_Click(); });
}
