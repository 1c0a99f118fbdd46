#pragma once

#include "station/core/Traces.h"
#include "station/stock/Commandes.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class Station;

// One item of the order list: its text and the line it shows (IndexDetail).
struct LigneListeEjection {
    QString texte;
    qint64 indexDetail = 0;
    qint64 refCde = 0; // its order
};

// The manual entry as the operator left it: the code typed, the quantity typed, the exit
// chosen and the product item chosen. The entry empties and resets what it used.
struct SaisieEjection {
    QString code;
    QString quantite = QStringLiteral("1");
    QString sortie;
    QString produit;
};

// The message tag of the ejections' lines.
inline const QString kTagEjection = QStringLiteral("E");

// The operator's side of the ejection orders: the order list of tab 2 of the message area,
// the deletion of a line, the manual orders for a product or a shelf, the exit list and the
// product list of the manual entry, and the purge of old orders. The window shows this model
// and follows its signals; the tab's visibility and selection go through the tabs model.
class ListeEjections : public QObject {
    Q_OBJECT
public:
    explicit ListeEjections(Station& station);

    // Rebuilds the order list: every open line with something left, every station's.
    void MAJ_list_Ejection_PrgUlmix();
    // "MAJ liste cde": the list rebuilt and the sibling asked to refresh its own.
    void MajListeCde();
    // Double click on the list: the line of item `ligne` deleted (none selected: -1, nothing).
    void SupprimeLigneListe(int ligne);
    // Deletes an order line; its header stays until the purge.
    void SupprimeLigneEjection(qint64 indexDetail);
    // The station's products in stock, one item per product and zone (CmbProdAeject).
    void ChargeListeProduits();
    // The exits of the sibling programs (Cmb_ListeSortiesDispos), the default exit selected.
    void ChargeListeSorties();
    // A manual order for a product (its decoded code), or for every box of a 3-character
    // shelf when no such product is in stock: "Ok", "Err:A01-boite pas en stock", or an
    // "Err:A99-" text with the engine's text when the tables could not be read or written.
    // sortie: empty becomes the default exit; quantite becomes 1 for a shelf.
    QString AjoutDemandeEjection(const QString& code, qint32& quantite, QString& sortie);
    // "Ajout Sélection": the order of the entry, its outcome in MsgSaisieEjectBoite().
    void AjoutSelectEject(SaisieEjection& saisie);
    // Deletes the orders received more than `jours` days ago and the lines left without order.
    void PurgeDemandesEjection(qint32 jours);

    // Order list item and product list item, in their fixed columns.
    static QString TexteLigne(const LigneCommande& l);
    static QString TexteProduit(const QString& libelle, const QString& cip, qint32 nbBoites, bool fgAutomate);
    // The CIP of a product list item (characters 32 to 44).
    static QString CipDuProduit(const QString& item);

    // What the window shows.
    [[nodiscard]] const QList<LigneListeEjection>& Lignes() const { return lignes_; }
    [[nodiscard]] const QString& TitreOnglet() const { return titreOnglet_; }
    // The window gives the tab's caption as designed.
    void SetTitreOnglet(const QString& titre) { titreOnglet_ = titre; }
    [[nodiscard]] const QStringList& Sorties() const { return sorties_; }
    [[nodiscard]] bool SortiesEnRouge() const { return sortiesEnRouge_; }
    // Index of the selected exit, -1 when the list is empty.
    [[nodiscard]] int SortieSelectionnee() const { return sortieSelectionnee_; }
    [[nodiscard]] const QStringList& Produits() const { return produits_; }
    [[nodiscard]] const QString& MsgSaisieEjectBoite() const { return msgSaisie_; }

    // The current date and time (orders received, purge cut-off).
    std::function<QDateTime()> Maintenant = [] { return QDateTime::currentDateTime(); };

signals:
    void ListeChanged();
    void SortiesChanged();
    void ProduitsChanged();
    void SaisieChanged();

private:
    // The engine's failure in the message zone.
    QString erreurBase(const QString& procedure, const platform::DbError& e);

    Station& station_;
    // Lines tagged "E" unless a call names another tag, each beginning with the time of day.
    const AfficheurMessages Message;
    QList<LigneListeEjection> lignes_;
    QString titreOnglet_;
    // The tab's caption before any count was added, kept from the first list with items.
    QString titreSauve_;
    QStringList sorties_;
    bool sortiesEnRouge_ = false;
    int sortieSelectionnee_ = -1;
    QStringList produits_;
    QString msgSaisie_;
    // The order the message above announces, until none of its lines waits any more.
    qint64 refAnnoncee_ = 0;
    QString codeAnnonce_;
    qint64 derniereRef_ = 0; // the order the last AjoutDemandeEjection made
};
