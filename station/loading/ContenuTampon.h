#pragma once

#include "platform/db/Database.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class LedsTampon;
class PanneauxTampon;
class Station;

// The list of this station's loading-zone boxes the main window shows (newest first grouped
// by delivery note, or one line per chute), the deletions made from it, and the cancel of the
// boxes pending validation. The window mirrors the list, its label and its frame, and hands
// the model its clicks.
class ContenuTampon : public QObject {
    Q_OBJECT
public:
    ContenuTampon(Station& station, PanneauxTampon& panneaux, LedsTampon& leds);

    static constexpr quint32 kCouleurTriDate = 0xC0FFFF;
    static constexpr quint32 kCouleurTriLieu = 0x80FFFF;
    static constexpr int kTriDate = 0;
    static constexpr int kTriLieu = 1;

    // Rebuilds the list, its box count and the frame's visibility. A failed read is one line
    // in the message zone; the list keeps what it had by then.
    void AfficheContenuTampon();
    // Cancels the boxes pending validation: the pending state emptied, every LED off, the
    // delivery-note frame back. Nothing was written for them, so nothing is deleted.
    void SupprimeAttenteValidation();
    // Deletes this station's loading-zone boxes whose place begins with the filter (any letter
    // case; empty: all), but those of the place the gripper is loading from, in one
    // transaction; then rebuilds the list.
    void SupprimeProduitsZoneChargement(const QString& filtre);

    // Handlers. The sort options (0 by date, 1 by place; the start-up selects 1) and the
    // refresh button rebuild the list.
    void Option_Tri_Contenu_Tampon_Click(int index);
    void Bt_Raffraichir_Liste_Contenu_Tampon_Click();
    // Deletes the newest box of the chute of a line.
    void Lst_ContenuTampon_DblClick(const QString& ligne);
    void Bt_EffaceContenuTampon_Click();
    // Cancels the pending boxes, then lights the chutes that hold boxes.
    void Bt_AllumeGoulottesAvecBoites_Click();
    // The LED test buttons of the main window (index 3: the chutes that hold loading-zone
    // boxes). Unset: nothing is lit.
    std::function<void(int index)> Bt_All_Leds_Tampon_Click;

    [[nodiscard]] int Tri() const { return tri_; }
    [[nodiscard]] const QStringList& Lignes() const { return lignes_; }
    [[nodiscard]] const QString& NbBoites() const { return nbBoites_; }
    [[nodiscard]] quint32 Couleur() const { return couleur_; }
    [[nodiscard]] bool FrameVisible() const { return frameVisible_; }

signals:
    void ListeChanged();
    void NbBoitesChanged();

private:
    void nbBoites(const QString& texte);
    // Add the lines of one order and count the boxes; the failed read, if any.
    platform::DbError remplitParDate(qint32& boites);
    platform::DbError remplitParLieu(qint32& boites);

    Station& station_;
    PanneauxTampon& panneaux_;
    LedsTampon& leds_;
    int tri_ = kTriDate;
    QStringList lignes_;
    QString nbBoites_ = QStringLiteral("0");
    quint32 couleur_ = kCouleurTriDate;
    bool frameVisible_ = false;
};

// Box handling's refresh of the list after it took boxes from the zone or put boxes into it
// (Station::AfficheContenuTampon) reaches this list.
void BrancheContenuTampon(Station& station, ContenuTampon& contenu);
