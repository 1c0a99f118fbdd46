#pragma once

#include "station/stock/OperationsStock.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// The product card's data and rules: one product of PRODUITS as the station sees it, its
// boxes in the robot and its chutes in the dispensing machine, the operator's edits, the
// lookup in the online product base and the save with its journal rows. The window shows
// these fields and hands its events here; nothing here knows a widget.
class SaisieProduit : public OperationsStock {
public:
    explicit SaisieProduit(Station& station) : OperationsStock(station) {}

    // Colours of the measure button (0xRRGGBB).
    static constexpr quint32 kRouge = 0xFF0000;  // measure due, a measure fault recorded
    static constexpr quint32 kCyan = 0x00FFFF;   // measure due
    static constexpr quint32 kVert = 0x00FF00;   // measured lately
    // Quantity modes: none selected, automatic (1), manual (2).
    static constexpr int kModeAucun = 0, kModeAutomatique = 1, kModeManuel = 2;
    // What the card returns for a product it cannot show or save.
    static QString ErreurProduit() { return QStringLiteral("Err:XXX"); }

    // The card's boxes, as shown and as typed.
    QString Cip, Libelle, CodeAppel2, Largeur, Hauteur, Longueur, Qmax;
    int ModeQmax = kModeAucun;
    bool QmaxVisible = false;
    bool ACharger = false, Present = false;
    QString DateCreation, DateControlMesure;
    QString StockBrelith, CapaciteAutomate, StockUlmix;
    QString Infos;
    quint32 CouleurMesure = kCyan;
    bool EnregistreVisible = false;
    bool TarvexActif = true;
    bool FicheVisible = false;
    // The two lists; a list shows only when it has lines.
    QStringList ListeProdUlmix, ListeGoulBrelith;

    // The measure as loaded (Null once cleared) and its fault record (empty once cleared).
    QVariant DateMesureBoite;
    QString ErreurMesureBoite;

    // Today, for the saved date and time.
    std::function<QDateTime()> Maintenant = [] { return QDateTime::currentDateTime(); };

    // What the window's Load does besides translating: the information line emptied, the
    // lookup button off with "Tarvex: pas de connexion" while the internet link is down.
    void Load();
    // Fills the card with the product: "Ok", or ErreurProduit() when PRODUITS has no row for
    // it (nothing is changed then). A failing statement gives its result text likewise.
    QString LoadProduits(const QString& cip);
    // Writes the card back: "Ok", or ErreurProduit() when the CIP is blank or has no row, an
    // "Err:" text naming the field when the quantity is not a number, or the engine's text
    // when a statement failed; the product and its journal rows are written together or not
    // at all.
    QString SaveProduits();

    // The robot's boxes of the product in every station, and its machine chutes.
    void MAJ_Liste_Prod_Ulmix(const QString& cip);
    void MAJ_Liste_Goul_Brelith(const QString& cip);

    // Shows the quantity's mode from the quantity box.
    void AfficheModeQmax();
    // The operator chose a mode (1 automatic, 2 manual).
    void ChoixModeQmax(int index);
    // The quantity box left: held within -1 .. 999.
    void BorneQmax();

    // The card's boxes that react to keys.
    enum class Champ { Libelle, CodeAppel2, Largeur, Hauteur, Longueur, Qmax };
    // A key typed into a box (the character as typed; "\r" for Enter).
    void Frappe(Champ champ, const QString& caractere);
    // "Force mesure": the next intake measures the box again.
    void ForceMesure();
    // A change of a check box or any other edit: the save button shows.
    void AfficheBtEnregistre() { EnregistreVisible = true; }
    // "i": the product's label, call code and sizes from the online product base; dropped
    // when the card was refilled with another product during the lookup.
    void RecupDepuisTarvex();

    // "Enregistre": the sizes checked, then saved. True when the card may close; otherwise
    // message holds what the operator is told (the card keeps its edits).
    bool Enregistre(QString& message);

private:
    void ClearMesure();
};
