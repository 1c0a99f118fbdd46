#pragma once

#include "station/stock/OperationsStock.h"

#include <QString>

#include <optional>

// The computer inventory file of the present products (stock in the dispensing machine and
// in the robot), the stock figures of one product, and the shelf lengths of the station.
// One object lives as long as the program: it knows whether an inventory is in preparation.
class Inventaire : public OperationsStock {
public:
    explicit Inventaire(Station& station) : OperationsStock(station) {}

    // The main window's button that starts the inventory; disabled while the file is written.
    static QString NomBouton() { return QStringLiteral("Bt_InventaireInformatique"); }
    // Temp/Ulmix_InvBreUlmix.txt under the base folder.
    QString CheminFichier() const;

    // Writes the inventory file (sorted by code when tri is "cip" in any case, else by label)
    // and opens it for the operator. Refused while one is in preparation or a gripper function
    // runs. A failure is reported in the message zone; the file of the previous run then
    // stays as it was, and the button is enabled again.
    void InventaireInformatique(const QString& tri, bool avecStocksZero, bool robotSeul);
    [[nodiscard]] bool PreparationEnCours() const { return enCours_; }

    // Stock of a product in the machine's chutes; reserve is -1 plus every StockMini above -1
    // (0 or more: the product has a reserve).
    qint32 StockAutomateCip(const QString& cip, qint32& reserve);
    // Boxes of a product in the robot (shelves, gripper, loading zone) of every station.
    qint32 StockRobotCip(const QString& cip);
    // Both of the above in one statement (one exchange on a server): the machine's stock, with
    // reserve and robot set. The inventory reads the same figures of every product at once.
    qint32 StocksCip(const QString& cip, qint32& reserve, qint32& robot);

    // Usable length (mm) of this station's shelf trays, of one cabinet or of all ("*" or "").
    qint32 LineaireUtileEtageres(const QString& meuble, qint32& plateaux);
    // Length (mm) the columns of boxes take on this station's shelves.
    qint32 LineaireOccupeEtageres(qint32& etageres);

private:
    // Writes the file; the empty text, or what went wrong.
    QString EcritFichier(const QString& tri, bool avecStocksZero, bool robotSeul, int& lignes);
    // Runs a product's stock statement, prepared at its first call and kept for the object's
    // life: its callers ask product after product, and on a server a statement prepared for
    // one run costs two more exchanges than the run. One the connection no longer serves (the
    // base closed and opened again) is prepared afresh once before its failure counts.
    platform::DbError ExecStock(const QString& cip);

    std::optional<platform::Query> stocks_;

    bool enCours_ = false;
};
