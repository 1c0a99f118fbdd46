#pragma once

#include "station/reports/SaisieProduit.h"
#include "station/ui/AttentesFenetre.h"

#include <QHash>
#include <QString>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class Station;

// The product card: one product shown and edited beside its boxes and machine chutes. Not
// modal, no close box: it closes through "Enregistre" or "Annulation", and each closing
// destroys it (the next card is loaded afresh), once its handlers have returned: the lookup
// and the refill let events run, and a close may come from inside them. Its Load runs when
// it is built: the translation, then, also when it is loaded only to be translated, the
// information line and the lookup button.
class FrmSaisieProd : public QWidget {
    Q_OBJECT
public:
    explicit FrmSaisieProd(Station& station, QWidget* parent = nullptr);

    // Fills and shows the card: "Ok", or the model's "Err:" text (nothing shown then).
    // On an open card it refills it without a new Load.
    QString LoadProduits(const QString& cip);
    QString SaveProduits();

    SaisieProduit& Modele() { return modele_; }

signals:
    // The card has closed (saved or cancelled).
    void Ferme();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Affiche();
    void Bt_Fermer_Click(int index);

    Station& station_;
    SaisieProduit modele_;
    QGroupBox* frame_ = nullptr;
    QHash<QLineEdit*, SaisieProduit::Champ> frappes_;
    QLineEdit *cip_, *libelle_, *codeAppel2_, *largeur_, *hauteur_, *longueur_, *qmax_;
    QLineEdit *dateCreation_, *dateMesure_, *stockBrelith_, *capacite_, *stockUlmix_;
    QRadioButton *automatique_, *manuel_;
    QCheckBox *aCharger_, *present_;
    QPushButton *forceMesure_, *tarvex_, *enregistre_, *annulation_;
    QListWidget *posUlmix_, *goulBrelith_;
    QLabel* infos_ = nullptr;
    AttentesFenetre attentes_{*this};
};
