#pragma once

#include "platform/db/Database.h"
#include "station/stock/OperationsStock.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class ManipulationBoites;
class Robot;
class Station;

// The box the multi-box filling has taken alone onto the empty gripper because its product
// is due for a size check: its row's index, product and recorded sizes (mm). The check may
// change Largeur and Longueur; the filling goes on with the changed values.
struct BoiteAMesurer {
    qint32 Index = 0;
    QString Cip;
    qint32 Largeur = 0, Hauteur = 0, Longueur = 0;
};

// What the filling does after the check.
struct IssueMesure {
    // Empty: the filling goes on with its next pass; otherwise the filling ends with it.
    QString Fin;
    // The box was put back on the belt: the filling reads its capacity again.
    bool Repositionnee = false;
    // The gripper was emptied into the bin (its rows deleted).
    bool VideeDansPoubelle = false;
    // The gripper status of the last identification or repositioning.
    qint32 Status = 0;
};

// The size check of a product's box on the gripper. The gripper measures the box; a
// measure within 2 mm of the box's recorded width and length is averaged into the product's
// record (PRODUITS); a first measure further off is recorded in the product's
// ErreurControlMesureBoite and the box goes to the bin; a second one that agrees with the
// recorded one (within 2 mm) becomes the product's size, with the sizes of its boxes in the
// loading zone and on the gripper. Finally the box is brought back to its place on the belt.
class ControleMesure : public SuiviErreurBase {
public:
    ControleMesure(Robot& robot, ManipulationBoites& boites);
    ControleMesure(const ControleMesure&) = delete;
    ControleMesure& operator=(const ControleMesure&) = delete;

    // Measures and checks boite, alone on the gripper, taken from the column cleColonne
    // (Lieu + "-" + PosX, the place its error rows name) on the face faceSource. The ends of
    // the filling: "Err:X08-..." when a gripper operation failed, "Err:X51-vidage gripper
    // (...)" when the bin emptying failed, "Err:X98-..." when a statement failed (the
    // product's rows then are as they were).
    IssueMesure MesureBoiteGripper(BoiteAMesurer& boite, const QString& cleColonne, qint32 faceSource);

    // The 37-character text of a rejected measure: "D=" + moment as "DD/MM/YY HH:MM:SS",
    // " l=", " h=", " L=" each followed by the last three digits of the value.
    static QString TexteErreurControlMesure(const QDateTime& moment, qint32 largeur, qint32 hauteur,
                                            qint32 longueur);
    // Reads such a text back. Anything but 37 characters beginning with "D", a valid moment
    // (two-digit years read as 1930 to 2029) and three whole numbers leaves the four outputs
    // as they were.
    static void DecodeErreurControlMesure(const QString& texte, QDateTime& date, qint32& largeur, qint32& hauteur,
                                          qint32& longueur);

    // Sizes within this many mm of each other agree.
    static constexpr qint32 Tolerance = 2;
    // A rejected measure older than this many days confirms nothing.
    static constexpr qint64 JoursConfirmation = 14400;

private:
    struct Produit;
    // The product's row; trouve false when it has none.
    [[nodiscard]] bool LitProduit(const QString& cip, Produit& produit, bool& trouve);
    // Averages a correct measure into the record; the lines to write after it.
    [[nodiscard]] bool MemoriseMesureCorrecte(BoiteAMesurer& boite, qint32 largeur, qint32 longueur,
                                              QStringList& lignes);
    // The product's new size and its boxes', in one transaction; the lines to write after it.
    [[nodiscard]] bool ChangeTailleProduit(const Produit& produit, qint32 largeur, qint32 longueur);
    // Error row of the check, naming the box and the column.
    void Erreur(const BoiteAMesurer& boite, const QString& cleColonne, const QString& fonction, qint32 status,
                const QString& texte);
    // The bin emptying: empty when it answered "Ok", else the end of the filling.
    QString VidePoubelle();
    // The end of the filling on a failed statement.
    IssueMesure IssueEchec(IssueMesure issue);

    Robot& robot_;
    Station& station_;
    ManipulationBoites& boites_;
};
