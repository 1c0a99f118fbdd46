/*
 * Shows one product's card and hands the operator's edits to a SaisieProduit model, which keeps
 * the texts, the flags and the rules. LoadProduits fills the model and shows the window; after
 * each action Affiche copies the model back into the controls. Typed text reaches the model by two
 * routes: eventFilter announces the key first, then textEdited delivers the resulting text.
 * Loading, saving and the button actions that may take time run inside attentes_.Appel, and
 * closeEvent asks the same object whether the close has to wait.
 */
#include "station/ui/FrmSaisieProd.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Design size in twips, at 15 twips a pixel.
constexpr int kLargeur = 7575 / 15;
// Both sizes divide exactly by 15, giving a window of 505 x 437 pixels.
constexpr int kHauteur = 6555 / 15;

// The text is set only on types that have a setText taking a QString. QGroupBox and QListWidget
// have none, so a text passed for them would be dropped without an error; the frame's caption goes
// through setTitle for that reason. The index tells apart controls that share a name, such as the
// two "Bt_Fermer" buttons.
template <class T>
T* Controle(QWidget* parent, const char* nom, const char* texte = nullptr, const char* bulle = nullptr, int index = -1)
{
    auto* c = new T(parent);
    c->setObjectName(QLatin1String(nom));
    if constexpr (requires { c->setText(QString()); }) {
        if (texte)
            c->setText(TexteUtf8(texte));
    }
    if (bulle)
        c->setToolTip(TexteUtf8(bulle));
    if (index >= 0)
        c->setProperty("index", index);
    return c;
}

void ColoreFond(QWidget* w, quint32 rgb)
{
    // Six digits with leading zeros, so 0x0000ff gives "#0000ff" and not "#ff".
    w->setStyleSheet(QStringLiteral("background-color: #%1;").arg(rgb, 6, 16, QLatin1Char('0')));
}

void Texte(QLineEdit* e, const QString& t)
{
    // Affiche runs after each key, and setText moves the cursor to the end and drops the
    // selection. Skipping an equal text lets the operator go on typing in the middle of a field.
    if (e->text() != t)
        e->setText(t);
}

QListWidget* Liste(QWidget* parent, const char* nom, const char* bulle, const char* fond)
{
    auto* l = Controle<QListWidget>(parent, nom, nullptr, bulle);
    QFont f(QStringLiteral("Lucida Console"));
    // The rows line up only in a fixed-pitch font; the hint and the flag steer Qt to another such
    // font where the named one is missing.
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPointSizeF(7.5);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("QListWidget { background-color: %1; }").arg(QLatin1String(fond)));
    // Hidden at first; Affiche shows a list once it has rows.
    l->setVisible(false);
    return l;
}

} // namespace

// The window hints ask for a title and a minimise button but no close button, so the card is
// normally left through "Enregistre" or "Annulation". The constructor fills the controls from a
// model without a product and does not show the window; LoadProduits does that.
FrmSaisieProd::FrmSaisieProd(Station& station, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint),
      station_(station), modele_(station)
{
    setObjectName(QStringLiteral("FrmSaisieProd"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Saisie Produit"));
    setFixedSize(kLargeur, kHauteur);

    auto* v = new QVBoxLayout(this);
    frame_ = Controle<QGroupBox>(this, "FrameProduit");
    frame_->setTitle(QStringLiteral("Fiche produit"));
    frame_->setStyleSheet(QStringLiteral("QGroupBox#FrameProduit { background-color: rgb(255, 255, 192); }"));
    v->addWidget(frame_);
    auto* g = new QGridLayout(frame_);

    const auto etiquette = [this](const char* texte) { return new QLabel(TexteUtf8(texte), frame_); };
    cip_ = Controle<QLineEdit>(frame_, "Txt_Cip", nullptr, "Code Cip du produit");
    // The code identifies the product being edited and is shown only, never typed here.
    cip_->setEnabled(false);
    libelle_ = Controle<QLineEdit>(frame_, "Txt_Libelle");
    codeAppel2_ = Controle<QLineEdit>(frame_, "Txt_CodeAppel2", nullptr,
                                      "Code permettant d'appeler ce produit s'il est différent du code Cip");
    largeur_ = Controle<QLineEdit>(frame_, "Txt_Largeur");
    hauteur_ = Controle<QLineEdit>(frame_, "Txt_Hauteur");
    longueur_ = Controle<QLineEdit>(frame_, "Txt_Longueur");
    automatique_ = Controle<QRadioButton>(frame_, "Opt_ModeQmaxUlmix", "mode automatique", nullptr, 1);
    manuel_ = Controle<QRadioButton>(frame_, "Opt_ModeQmaxUlmix", "mode manuel", nullptr, 2);
    qmax_ = Controle<QLineEdit>(frame_, "Txt_QmaxEtagereUlmix");
    aCharger_ = Controle<QCheckBox>(frame_, "Chk_A_Charger", "à Charger");
    present_ = Controle<QCheckBox>(frame_, "Chk_Present", "Présent");
    present_->setEnabled(false);
    dateCreation_ = Controle<QLineEdit>(frame_, "Txt_DateCreation", nullptr, "Date de création de ce produit");
    dateMesure_ = Controle<QLineEdit>(frame_, "Txt_DateControlMesure", nullptr,
                                      "Date de la dernière mesure effectuée par l'Ulmix");
    forceMesure_ = Controle<QPushButton>(frame_, "Bt_ForceMesureAutomatique", "Force mesure",
                                         "force la mesure automatique lors de la prochaine entrée");
    stockBrelith_ = Controle<QLineEdit>(frame_, "Txt_StockBrelith");
    capacite_ = Controle<QLineEdit>(frame_, "Txt_CapaciteAutomate");
    stockUlmix_ = Controle<QLineEdit>(frame_, "Txt_StockUlmix");
    // These values come from the model for information; no handler reads them back.
    for (QLineEdit* e : {dateCreation_, dateMesure_, stockBrelith_, capacite_, stockUlmix_})
        e->setEnabled(false);
    posUlmix_ = Liste(frame_, "Lst_Pos_Ulmix",
                      "Etagère, position X par rapport au poteau GAUCHE, position Y par rapport à l'avant de "
                      "l'étagère, Date Insertion, Date Peremp, n° ulmix, index",
                      "rgb(128, 255, 128)");
    goulBrelith_ = Liste(frame_, "Lst_Goul_Brelith",
                         "Liste des goulottes Automate pour cette référence (posit, stock, dateInv, Défaut Ulmix)",
                         "rgb(255, 192, 255)");
    tarvex_ = Controle<QPushButton>(frame_, "Bt_RecupDepuis_Tarvex", "i", "Récupère les infos depuis Tarvex");
    infos_ = Controle<QLabel>(frame_, "Lbl_Infos");
    enregistre_ = Controle<QPushButton>(frame_, "Bt_Fermer", "Enregistre", nullptr, 0);
    annulation_ = Controle<QPushButton>(frame_, "Bt_Fermer", "Annulation", nullptr, 1);

    // The last control of a row carries the ligne++, so a control added to a row has to go before
    // it or it lands in the next one.
    int ligne = 0;
    g->addWidget(cip_, ligne, 0, 1, 2);
    g->addWidget(tarvex_, ligne++, 3);
    g->addWidget(etiquette("libellé"), ligne, 0);
    g->addWidget(libelle_, ligne++, 1, 1, 3);
    g->addWidget(etiquette("code appel"), ligne, 0);
    g->addWidget(codeAppel2_, ligne++, 1, 1, 3);
    g->addWidget(etiquette("largeur (mm)"), ligne, 0);
    g->addWidget(largeur_, ligne, 1);
    g->addWidget(etiquette("Q maxi Ulmix:"), ligne, 2);
    g->addWidget(automatique_, ligne++, 3);
    g->addWidget(etiquette("hauteur (mm)"), ligne, 0);
    g->addWidget(hauteur_, ligne, 1);
    g->addWidget(manuel_, ligne, 2);
    g->addWidget(qmax_, ligne++, 3);
    g->addWidget(etiquette("longueur (mm)"), ligne, 0);
    g->addWidget(longueur_, ligne, 1);
    g->addWidget(aCharger_, ligne, 2);
    g->addWidget(present_, ligne++, 3);
    g->addWidget(etiquette("D. Création"), ligne, 0);
    g->addWidget(dateCreation_, ligne, 1);
    g->addWidget(etiquette("D. Mesure"), ligne, 2);
    g->addWidget(dateMesure_, ligne++, 3);
    g->addWidget(forceMesure_, ligne++, 3);
    g->addWidget(etiquette("Stock Automate"), ligne, 0);
    g->addWidget(stockBrelith_, ligne, 1);
    g->addWidget(etiquette("Capacité Automate"), ligne, 2);
    g->addWidget(capacite_, ligne++, 3);
    g->addWidget(etiquette("Stock Ulmix"), ligne, 0);
    g->addWidget(stockUlmix_, ligne++, 1);
    g->addWidget(posUlmix_, ligne, 0, 1, 2);
    g->addWidget(goulBrelith_, ligne++, 2, 1, 2);
    g->addWidget(infos_, ligne++, 0, 1, 4);
    g->addWidget(enregistre_, ligne, 2);
    g->addWidget(annulation_, ligne, 3);

    using C = SaisieProduit::Champ;
    // Ties each editable box to the field name that Frappe expects. eventFilter ignores boxes
    // missing from this map, so a new editable field needs an entry here and in the table below.
    frappes_ = {{libelle_, C::Libelle}, {codeAppel2_, C::CodeAppel2}, {largeur_, C::Largeur},
                {hauteur_, C::Hauteur}, {longueur_, C::Longueur},     {qmax_, C::Qmax}};
    const std::pair<QLineEdit*, QString SaisieProduit::*> textes[] = {
        {libelle_, &SaisieProduit::Libelle}, {codeAppel2_, &SaisieProduit::CodeAppel2},
        {largeur_, &SaisieProduit::Largeur}, {hauteur_, &SaisieProduit::Hauteur},
        {longueur_, &SaisieProduit::Longueur}, {qmax_, &SaisieProduit::Qmax}};
    for (auto [boite, champ] : textes) {
        boite->installEventFilter(this);
        // textEdited fires for the operator's edits but not for setText, so Affiche can refill a
        // box without writing into the model again.
        connect(boite, &QLineEdit::textEdited, this, [this, champ](const QString& t) { modele_.*champ = t; });
    }
    for (QRadioButton* option : {automatique_, manuel_}) {
        const int index = option->property("index").toInt();
        // clicked comes from the operator alone, not from setChecked in Affiche. The index, 1 for
        // automatic and 2 for manual, is the one given when the options were created.
        connect(option, &QRadioButton::clicked, this, [this, index] {
            attentes_.Appel([&] {
                modele_.ChoixModeQmax(index);
                Affiche();
            });
        });
    }
    connect(aCharger_, &QCheckBox::clicked, this, [this](bool coche) {
        modele_.ACharger = coche;
        // The model revises the state of its save button after the tick is stored and before
        // Affiche reads it; in another order the button would lag one click behind.
        modele_.AfficheBtEnregistre();
        Affiche();
    });
    connect(forceMesure_, &QPushButton::clicked, this, [this] {
        modele_.ForceMesure();
        Affiche();
    });
    connect(tarvex_, &QPushButton::clicked, this, [this] {
        attentes_.Appel([this] {
            modele_.RecupDepuisTarvex();
            Affiche();
        });
    });
    connect(enregistre_, &QPushButton::clicked, this, [this] { attentes_.Appel([this] { Bt_Fermer_Click(0); }); });
    connect(annulation_, &QPushButton::clicked, this, [this] { attentes_.Appel([this] { Bt_Fermer_Click(1); }); });

    // Load: translated, then (also when loaded only to be translated) its two light steps.
    (void)station_.Traduction().TraduitAuChargement(this);
    modele_.Load();
    Affiche();
}

QString FrmSaisieProd::LoadProduits(const QString& cip)
{
    // A closing card is refilled no more: the caller takes a new one.
    QString resultat = SaisieProduit::ErreurProduit();
    // The result starts as an error, and that is what the caller gets if the body is not run. The
    // frame is hidden while the model reads, so the former product is not taken for the new one.
    attentes_.Appel([&] {
        frame_->setVisible(false);
        resultat = modele_.LoadProduits(cip);
        if (resultat != kOk) {
            // After a failed load only the frame's visibility follows the model; the controls are
            // not refilled and the window is not brought up.
            frame_->setVisible(modele_.FicheVisible);
            return;
        }
        Affiche();
        // A close may have been asked for while the load was running; showing the window then
        // would bring back a card that is on its way out.
        if (!attentes_.Fermeture())
            show();
    });
    return resultat;
}

QString FrmSaisieProd::SaveProduits()
{
    // As in LoadProduits, the error stands unless the save really runs. The card is redrawn
    // whatever the outcome, since the model may have changed its fields or message.
    QString resultat = SaisieProduit::ErreurProduit();
    attentes_.Appel([&] {
        resultat = modele_.SaveProduits();
        Affiche();
    });
    return resultat;
}

void FrmSaisieProd::Affiche()
{
    frame_->setVisible(modele_.FicheVisible);
    Texte(cip_, modele_.Cip);
    Texte(libelle_, modele_.Libelle);
    Texte(codeAppel2_, modele_.CodeAppel2);
    Texte(largeur_, modele_.Largeur);
    Texte(hauteur_, modele_.Hauteur);
    Texte(longueur_, modele_.Longueur);
    Texte(qmax_, modele_.Qmax);
    qmax_->setVisible(modele_.QmaxVisible);
    {
        // No option selected is a state the operator cannot choose: both taken off by hand.
        const QSignalBlocker a(automatique_), m(manuel_);
        // Qt refuses to uncheck the checked button of an exclusive group, so without this a mode
        // that is neither automatic nor manual would leave the former option selected. Exclusivity
        // is restored afterwards for the operator's clicks.
        automatique_->setAutoExclusive(false);
        manuel_->setAutoExclusive(false);
        automatique_->setChecked(modele_.ModeQmax == SaisieProduit::kModeAutomatique);
        manuel_->setChecked(modele_.ModeQmax == SaisieProduit::kModeManuel);
        automatique_->setAutoExclusive(true);
        manuel_->setAutoExclusive(true);
    }
    // The boxes' handlers listen to clicked, which setChecked does not emit, so refreshing them
    // does not call Affiche again.
    aCharger_->setChecked(modele_.ACharger);
    present_->setChecked(modele_.Present);
    Texte(dateCreation_, modele_.DateCreation);
    Texte(dateMesure_, modele_.DateControlMesure);
    ColoreFond(forceMesure_, modele_.CouleurMesure);
    Texte(stockBrelith_, modele_.StockBrelith);
    Texte(capacite_, modele_.CapaciteAutomate);
    Texte(stockUlmix_, modele_.StockUlmix);
    for (auto [liste, lignes] : {std::pair{posUlmix_, &modele_.ListeProdUlmix},
                                 std::pair{goulBrelith_, &modele_.ListeGoulBrelith}}) {
        // Filled again only when they changed, so a key typed keeps where the operator scrolled.
        QStringList affichees;
        for (int i = 0; i < liste->count(); ++i)
            affichees << liste->item(i)->text();
        if (affichees != *lignes) {
            liste->clear();
            liste->addItems(*lignes);
        }
        // An empty list is hidden rather than shown as an empty coloured box.
        liste->setVisible(!lignes->isEmpty());
    }
    tarvex_->setEnabled(modele_.TarvexActif);
    infos_->setText(modele_.Infos);
    enregistre_->setVisible(modele_.EnregistreVisible);
}

// The filter sees a key before the box does: when "7" is typed, Frappe gets "7" while the model
// still holds the text without it, and textEdited follows. Keys without text, such as the arrows,
// are passed over, while Backspace has one and counts. The key is not consumed here, so the box
// still handles it.
bool FrmSaisieProd::eventFilter(QObject* watched, QEvent* event)
{
    auto* boite = qobject_cast<QLineEdit*>(watched);
    if (boite && frappes_.contains(boite)) {
        if (event->type() == QEvent::KeyPress) {
            auto* touche = static_cast<QKeyEvent*>(event);
            const bool entree = touche->key() == Qt::Key_Return || touche->key() == Qt::Key_Enter;
            if (entree || !touche->text().isEmpty()) {
                // Both Enter keys are given as "\r", so the model has one value to test.
                modele_.Frappe(frappes_.value(boite), entree ? QStringLiteral("\r") : touche->text());
                Affiche();
            }
        } else if (event->type() == QEvent::FocusOut && boite == qmax_) {
            // The quantity is brought within bounds only when its box loses the focus; doing it at
            // each key would alter a number still being typed.
            modele_.BorneQmax();
            Affiche();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FrmSaisieProd::Bt_Fermer_Click(int index)
{
    // Index 0 saves first and closes only if the model agrees; index 1 goes straight to the close
    // and saves nothing. Affiche comes before the message box, so the operator sees the card's
    // current state behind it.
    if (index == 0) {
        QString message;
        const bool ferme = modele_.Enregistre(message);
        Affiche();
        if (!ferme) {
            // Refused sizes, or a save that failed: the card stays open with its edits.
            (void)station_.Operator().MsgBox(message, MsgButtons::OkOnly, MsgIcon::Critical);
            return;
        }
    }
    close();
}

void FrmSaisieProd::closeEvent(QCloseEvent* event)
{
    // Ferme is emitted before Differe is asked, so listeners learn of the close at once even if
    // the window has to wait for a running call. The test on Fermeture keeps a close already
    // pending from announcing itself a second time.
    if (!attentes_.Fermeture())
        emit Ferme();
    if (attentes_.Differe(event))
        return;
    QWidget::closeEvent(event);
}
