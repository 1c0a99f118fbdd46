// The main window's loading-zone frames: the contents list and the delivery notes.
#include "station/ui/FrmUlmix.h"

#include "station/core/Station.h"
#include "station/loading/BonsLivraison.h"
#include "station/loading/ContenuTampon.h"
#include "station/loading/LedsTampon.h"
#include "station/loading/PanneauxTampon.h"
#include "station/startup/Demarrage.h"
#include "station/ui/ControlesFenetre.h"
#include "station/ui/DessinGripper.h"
#include "station/ui/ZoneChargementUlmix.h"

#include <QCheckBox>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>

#include <functional>

namespace {

// Builds the contents list and the delivery-note form of the loading zone and keeps them in step
// with their models. BuildCadresZoneChargement creates the controls, then AttacheZoneChargement
// finds them by name and connects them. Clicks and typed text go to ContenuTampon or
// BonsLivraison; these signal a change, and the handlers read the new state back into the widgets.
// BrancheZoneChargement stands apart from the window and gives the startup sequence its entry
// points into the same models.
void FondColore(QWidget* w, quint32 couleur)
{
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    // Two roles are set because the radio buttons show the Window colour behind them, while the
    // list and the text box paint their field with Base.
    p.setColor(QPalette::Window, DessinGripper::Couleur(couleur));
    p.setColor(QPalette::Base, DessinGripper::Couleur(couleur));
    w->setPalette(p);
}

// Runs an action when the widget takes the focus.
class SurFocus : public QObject {
public:
    SurFocus(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // A filter runs before the widget handles the event, so the action comes first; the event
        // is then passed on and the focus is taken as usual.
        if (e->type() == QEvent::FocusIn)
            action_();
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void()> action_;
};

} // namespace

// Both frames must already exist under page, without a layout. Initial states are set here, before
// handlers are attached, so they trigger no action in the models.
void FrmUlmix::BuildCadresZoneChargement(QWidget* page)
{
    auto* contenu = page->findChild<QGroupBox*>(QStringLiteral("Frame_LstContenuTampon"));
    auto* g = new QGridLayout(contenu);
    g->setSpacing(4);
    g->addWidget(NouveauControle<QRadioButton>(contenu, "Option_Tri_Contenu_Tampon", "Tri Date", nullptr, 0), 0, 0);
    g->addWidget(NouveauControle<QRadioButton>(contenu, "Option_Tri_Contenu_Tampon", "Tri Lieu", nullptr, 1), 0, 1);
    g->addWidget(NouveauControle<QLabel>(contenu, "Lbl_NbBoitesDansTampon", "0", "Nombre de boites dans la Zone Tampon"), 0, 2);
    auto* allume = NouveauControle<QPushButton>(contenu, "Bt_AllumeGoulottesAvecBoites", nullptr,
                                                "allume toutes les goulottes TAMPON qui ont au moins une boite validée "
                                                "(attention la goulotte en attente de validation sera aussi annulée)");
    allume->setIcon(style()->standardIcon(QStyle::SP_DialogYesButton));
    g->addWidget(allume, 0, 3);
    auto* efface = NouveauControle<QPushButton>(contenu, "Bt_EffaceContenuTampon", nullptr, "Efface des produits de la zone Tampon");
    efface->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    g->addWidget(efface, 0, 4);
    auto* liste = NouveauControle<QListWidget>(contenu, "Lst_ContenuTampon");
    QFont fixe = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixe.setPointSizeF(7.5);
    liste->setFont(fixe);
    g->addWidget(liste, 1, 0, 1, 5);
    g->addWidget(NouveauControle<QLabel>(contenu, "Lbl_DoubleClick_Supp_Boite",
                                         "faire double click pour supprimer dernière boite d'un lieu"),
                 2, 0, 1, 5);
    // The search starts from the window, so page must already belong to it. The first match is
    // "Tri Date", which was created first.
    findChildren<QRadioButton*>(QStringLiteral("Option_Tri_Contenu_Tampon")).front()->setChecked(true);

    auto* bl = page->findChild<QGroupBox*>(QStringLiteral("Frame_saisieBL"));
    auto* b = new QGridLayout(bl);
    b->setSpacing(4);
    b->addWidget(NouveauControle<QLabel>(bl, "Lbl_NumBL", "n° de votre bon de commande"), 0, 0, 1, 2);
    b->addWidget(NouveauControle<QLineEdit>(bl, "Txt_SaisieNumBL"), 1, 0, 1, 2);
    b->addWidget(NouveauControle<QPushButton>(bl, "Bt_Ouvre_BL", "Début de livraison", "[F2]"), 2, 0);
    auto* ferme = NouveauControle<QPushButton>(bl, "Bt_Ferme_BL", "Fin de livraison");
    // Hidden until the models say otherwise: the EtatChanged handler later shows or hides the open
    // and close buttons separately.
    ferme->setVisible(false);
    b->addWidget(ferme, 2, 1);
    auto* host = NouveauControle<QCheckBox>(bl, "Chk_BLversHOST", "infos vers HOST");
    host->setEnabled(false);
    b->addWidget(host, 3, 0);
    b->addWidget(NouveauControle<QCheckBox>(bl, "Chk_RepriseBL", "Reprise de BL",
                                            "Continue la livraison (sans envoi d'ouverture du BL sur le HOST (après une "
                                            "coupure de liaison avec le HOST)). Attention ce BL ne doit être fermer sur le HOST"),
                 3, 1);
    auto* reception = NouveauControle<QRadioButton>(bl, "Opt_TypeLivraison", "Réception de commande", nullptr, 0);
    FondColore(reception, BonsLivraison::kCouleurReception);
    auto* retour = NouveauControle<QRadioButton>(bl, "Opt_TypeLivraison", "Retour article Invendu / réserve", nullptr, 1);
    FondColore(retour, BonsLivraison::kCouleurRetour);
    // Radio buttons with the same parent exclude each other, so this choice and the sort choice in
    // the other frame stay independent.
    retour->setChecked(true);
    b->addWidget(reception, 4, 0, 1, 2);
    b->addWidget(retour, 5, 0, 1, 2);
}

// Apart from finding the widgets, nothing is read from the models here: the controls keep their
// built state until the first signal. This must therefore be connected before the models emit a
// change that has to be seen.
void FrmUlmix::AttacheZoneChargement(PanneauxTampon& panneaux, ContenuTampon& contenu, BonsLivraison& bons)
{
    auto* forceRgt = findChild<QWidget*>(QStringLiteral("Bt_ForceRgtProduit"));
    connect(&panneaux, &PanneauxTampon::BtForceRgtProduitChanged, this,
            [forceRgt, &panneaux] { forceRgt->setVisible(panneaux.BtForceRgtProduitVisible()); });

    // The contents list.
    auto* cadre = findChild<QWidget*>(QStringLiteral("Frame_LstContenuTampon"));
    auto* liste = findChild<QListWidget*>(QStringLiteral("Lst_ContenuTampon"));
    auto* nombre = findChild<QLabel*>(QStringLiteral("Lbl_NbBoitesDansTampon"));
    connect(&contenu, &ContenuTampon::ListeChanged, this, [&contenu, cadre, liste] {
        // The list is rebuilt whole at each change, so the current row and the selection do not
        // survive a refresh.
        liste->clear();
        liste->addItems(contenu.Lignes());
        FondColore(liste, contenu.Couleur());
        cadre->setVisible(contenu.FrameVisible());
    });
    connect(&contenu, &ContenuTampon::NbBoitesChanged, this, [&contenu, nombre] { nombre->setText(contenu.NbBoites()); });
    // The line's text is all that identifies the entry, so the model has to recognise the lines it
    // supplied through Lignes().
    connect(liste, &QListWidget::itemDoubleClicked, &contenu,
            [&contenu](QListWidgetItem* item) { contenu.Lst_ContenuTampon_DblClick(item->text()); });
    RelieIndexes<QRadioButton>(QStringLiteral("Option_Tri_Contenu_Tampon"), &contenu,
                               [&contenu](int index) { contenu.Option_Tri_Contenu_Tampon_Click(index); });
    RelieBoutons(&contenu, contenu, {
        {"Bt_Raffraichir_Liste_Contenu_Tampon", &ContenuTampon::Bt_Raffraichir_Liste_Contenu_Tampon_Click},
        {"Bt_EffaceContenuTampon", &ContenuTampon::Bt_EffaceContenuTampon_Click},
        {"Bt_AllumeGoulottesAvecBoites", &ContenuTampon::Bt_AllumeGoulottesAvecBoites_Click},
    });

    // The delivery notes.
    auto* numero = findChild<QLineEdit*>(QStringLiteral("Txt_SaisieNumBL"));
    auto* ouvre = findChild<QPushButton*>(QStringLiteral("Bt_Ouvre_BL"));
    auto* ferme = findChild<QPushButton*>(QStringLiteral("Bt_Ferme_BL"));
    auto* reprise = findChild<QCheckBox*>(QStringLiteral("Chk_RepriseBL"));
    auto* saisieCode = findChild<QWidget*>(QStringLiteral("Frame_saisieCodeProduitLivraison"));
    auto* code = findChild<QLineEdit*>(QStringLiteral("Txt_CodeCipAintroduire"));
    const QList<QRadioButton*> types = indexed<QRadioButton>(QStringLiteral("Opt_TypeLivraison"));
    // The widget pointers and the list of types are captured by copy, since they are locals of
    // this function; the model is held by reference.
    connect(&bons, &BonsLivraison::EtatChanged, this, [=, &bons] {
        // Writing only a different text matters while the operator types: setText moves the cursor
        // to the end, even when the text is the same.
        if (numero->text() != bons.NumBL())
            numero->setText(bons.NumBL());
        numero->setEnabled(bons.NumBLActif());
        ouvre->setVisible(bons.BtOuvreVisible());
        ferme->setVisible(bons.BtFermeVisible());
        reprise->setVisible(bons.RepriseVisible());
        if (reprise->isChecked() != bons.Reprise()) {
            // setChecked emits toggled, though not clicked; the blocker keeps a change that comes
            // from the model from being announced as a new one.
            const QSignalBlocker bloque(reprise);
            reprise->setChecked(bons.Reprise());
        }
        for (QRadioButton* t : types) {
            const int index = t->property("index").toInt();
            t->setEnabled(bons.TypeActif(index));
            // Only the matching button is checked; exclusivity unchecks the other. If
            // TypeLivraison() matches neither index, the choice stays as it is.
            if (index == bons.TypeLivraison() && !t->isChecked()) {
                const QSignalBlocker bloque(t);
                t->setChecked(true);
            }
        }
        saisieCode->setVisible(bons.SaisieCodeVisible());
        FondColore(code, bons.CouleurSaisieCode());
    });
    connect(&bons, &BonsLivraison::FocusNumBL, this, [this, numero] {
        // isHidden reads the frame's own flag, so the focus request is dropped only when the frame
        // itself was hidden, not when it sits on another tab.
        if (!findChild<QWidget*>(QStringLiteral("Frame_saisieBL"))->isHidden())
            numero->setFocus();
    });
    connect(&bons, &BonsLivraison::SelectionNumBL, this, [numero] { numero->setSelection(0, 50); });
    // The filter belongs to the box and is destroyed with it, but its action refers to bons, which
    // must last as long.
    numero->installEventFilter(new SurFocus(numero, [&bons] { bons.Txt_SaisieNumBL_GotFocus(); }));
    // textEdited ignores setText, so the number written by the EtatChanged handler does not come
    // back to the model as typing, which would make a loop.
    connect(numero, &QLineEdit::textEdited, &bons, [&bons](const QString& t) { bons.SaisieNumBL(t); });
    connect(ouvre, &QPushButton::clicked, &bons, [&bons] { bons.Bt_Ouvre_BL_Click(); });
    connect(ferme, &QPushButton::clicked, &bons, [&bons] { bons.Bt_Ferme_BL_Click(); });
    // clicked carries the new state and comes from a user's action, not from setChecked, so
    // refreshing the box does not call the model again.
    connect(reprise, &QCheckBox::clicked, &bons, [&bons](bool coche) { bons.Chk_RepriseBL_Click(coche); });
    RelieIndexes<QRadioButton>(QStringLiteral("Opt_TypeLivraison"), &bons,
                               [&bons](int index) { bons.Opt_TypeLivraison_Click(index); });
}

// The hooks keep references to the three models, which must outlive any call that startup makes.
// They have to be set before startup reaches the steps that use them.
void BrancheZoneChargement(Demarrage& demarrage, LedsTampon& leds, ContenuTampon& contenu, BonsLivraison& bons)
{
    // Taken by reference so that the assignments below change the startup object's own hooks; on a
    // copy they would be lost.
    HooksDemarrage& h = demarrage.Hooks;
    h.VersionCartesLeds = [&leds] { leds.VersionCartesLeds(); };
    h.SupprimeAttenteValidation = [&contenu] { contenu.SupprimeAttenteValidation(); };
    h.FermeBL = [&bons](const QString& numero, bool silencieux) { bons.FermeBL(numero, silencieux); };
}
