#pragma once

// The store's rows in a station database: cabinets, trays, chutes (the loading zone's, the
// dispensing machine's, exits, bins, rest positions), products, boxes and the machine's
// places, written the way the sibling programs' installer and the technician's learning leave
// them. The demo installation and the tests' store fixture lay out their stores with it.

#include "platform/db/Database.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>

namespace peers {

// One row; the column names are quoted, the values bound. Empty when written (in id: its
// counter key, for a table that has one; else its rowid on a file), else what went wrong.
QString InsereLigne(const platform::Database& db, const QString& table, const QVariantMap& colonnes,
                    QVariant* id = nullptr);

// The rows of one station's store. Each call adds rows; a row that cannot be written is
// reported to surErreur (when given) and kept in Erreurs().
class Magasin {
public:
    using SurErreur = std::function<void(const QString&)>;
    explicit Magasin(const platform::Database& db, qint32 station = 1, SurErreur surErreur = {});

    // A cabinet: 'E' shelves, 'A' the dispensing machine, 'T' the loading zone, 'S' exits and
    // bins; the depth its boxes are stored in (0 where none are).
    void Meuble(const QString& nom, const QString& type, qint32 face, qint32 profondeur);
    // Its four corners (mm), as the corner search learns them, and the number of its first tray.
    struct Coins {
        qint32 xGauche = 0, xDroit = 0; // the same X at the top and at the bottom
        qint32 zBas = 0, zHaut = 0;     // the same Z on the left and on the right
        qint32 premierPlateau = 1;
    };
    void CoinsMeuble(const QString& nom, const Coins& coins);
    // A cabinet of the dispensing machine whose chutes are longueur long both for the
    // machine's count of free places and for the station's storing into them.
    void MeubleAutomate(const QString& nom, qint32 face, qint32 longueur);
    // A chute, exit ("<cabinet>-EJEC-nn"), bin ("<cabinet>-POUB-nn") or rest position
    // ("<cabinet>-REPO-nn"), by its mouth.
    void Goulotte(const QString& code, qint32 x, qint32 z, qint32 largeur, qint32 hauteur);
    // A level tray from xGauche to xDroit at Z z.
    void Plateau(const QString& code, qint32 xGauche, qint32 xDroit, qint32 z, qint32 hauteurUtile, qint32 ordre);
    // A loading-zone tray: its type (which fixes its chutes and its LEDs) and the socket of its
    // LED strip when it is not the default one (empty).
    void PlateauTampon(const QString& code, qint32 xGauche, qint32 xDroit, qint32 z, qint32 ordre, const QString& type,
                       const QString& carteLeds = {});
    // A product present and to be loaded, its box largeur x hauteur x longueur mm; its label
    // where given.
    void Produit(const QString& cip, qint32 largeur, qint32 hauteur, qint32 longueur, const QString& libelle = {});
    // A box of this station; the columns the caller gives. Its index.
    qint32 Boite(QVariantMap colonnes);
    // The dispensing machine's place of a product: rail and column of a cabinet, its stock
    // and when it was last counted.
    void PosAuto(const QString& cip, const QString& meuble, qint32 rail, qint32 colonne, qint32 stock,
                 qint32 stockMini, qint32 stockMaxi, const QString& dateInventaire, qint32 ordre = 1);
    // An exit of the sibling programs ("S1"), which the station's eject zone "-EJEC-nn" serves.
    void SortieBrelith(const QString& sortie);
    // A line of the siblings' sales journal.
    void Vente(qint32 numero, const QString& cip, const QString& date, qint32 quantite, const QString& posit);
    // A parameter of this station (ULX_ParamChargeurs), replacing the row of the same key.
    void ParamChargeur(const QString& categorie, const QString& cle, const QString& valeur);
    // Any row.
    QVariant Insere(const QString& table, const QVariantMap& colonnes);

    // The product every store below holds: 50 wide, 30 high, 100 long.
    static inline const QString kCip = QStringLiteral("3400930000001");

    // The pieces of the store below, on face 2. The loading zone B (400 deep) and its chute
    // B0102: X 600, Z 450, 60 wide, 100 high.
    void ZoneChargement();
    // The shelf cabinet F, 500 deep.
    void Etagere();
    // The dispensing machine's cabinet C, its chutes 600 long (five boxes of 100 mm), and the
    // chute C0312 (rail 3, column 12): X 800, Z 500, 60 wide, 40 high.
    void Automate();
    // The exit Y-EJEC-01: X 900, Z 400, 300 wide.
    void Sortie();
    // The bin Z-POUB-01 (X 2500, Z 900, 400 wide) and the rest position Z-REPO-01 (X 100, Z 100).
    void PoubelleEtRepos();
    // A whole store, as a cycle runs over it: every piece above, the shelf's tray F01 (X 1000
    // to 2000, Z 700, 80 high), the product kCip "DOLIPRANE" and its place in C0312, where the
    // machine believes one box lies, counted long ago.
    void Complet();

    qint32 NumStation() const { return station_; }
    const platform::Database& Base() const { return db_; }
    const QStringList& Erreurs() const { return erreurs_; }

private:
    const platform::Database& db_;
    qint32 station_;
    SurErreur surErreur_;
    QStringList erreurs_;
};

} // namespace peers
