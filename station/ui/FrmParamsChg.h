#pragma once

#include "platform/db/Database.h"

#include <QDialog>
#include <QString>

#include <memory>

class QLineEdit;
class QPushButton;
class QSqlTableModel;
class QTableView;
class ModeleTableParams;
class Station;

// The technician's editor of the station's tables: parameters, cabinets, trays, chutes and
// boxes, one at a time in a grid, on a connection of its own to the station database. The
// first change of a row stamps it with the time and the user; a parameter's change is traced
// with its old and new value. Cabinets, trays and chutes are added through a dialogue that
// checks the new name; nothing typed reaches a statement but as a bound value.
class FrmParamsChg : public QDialog {
    Q_OBJECT
public:
    // Load: the window translated; unless it was loaded only for that, the station parameters
    // shown.
    explicit FrmParamsChg(Station& station, QWidget* parent = nullptr);
    // Unload: the table shown is closed.
    ~FrmParamsChg() override;

    // The table shown: "", "chg", "meubles", "plateaux", "goulottes" or "boites".
    [[nodiscard]] const QString& TableEnCours() const { return tableEnCours_; }
    // The parameter row as it stood before its change, for the trace.
    [[nodiscard]] const QString& AncienneValeurParam() const { return ancienneValeurParam_; }
    // The grid's model; null before a table is shown.
    [[nodiscard]] QSqlTableModel* Modele() const;
    // Whether rows of the table shown may be deleted.
    [[nodiscard]] bool AllowDelete() const { return allowDelete_; }

    void Option1_Click(int index);
    void Txt_Filtre_Change();
    void Bt_AjoutEnr_Click();
    void Bt_Fermer_Click();
    // Deletes the grid's selected rows, where the table allows it.
    void SupprimeSelection();

    // The statement of a table with the filter, its values bound in order. Empty for an
    // unknown table.
    static QString Requete(const QString& table, const QString& filtre, int station, QVariantList& valeurs);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void AfficheTable();
    void FermeTable();
    // Writes the row being edited, if any; false when the base refused it (reported).
    bool EnregistreLigne();
    void FormateColonnes();
    // The add dialogue's three cases.
    void AjouteMeuble(const QString& reponse);
    void AjoutePlateau(const QString& reponse);
    void AjouteGoulotte(const QString& reponse);
    // A tray or chute code: refused when it exists or when its cabinet is not this station's
    // (of the types typesMeuble, an SQL condition, allows), else added with the user.
    void AjouteCode(const QString& table, const QString& colonne, const QString& code, const QString& existeDeja,
                    const QString& typesMeuble, const QString& sansMeuble);
    // A refused statement of the dialogue: reported, nothing written.
    bool Refuse(const platform::DbError& e);
    // The row is about to change for the first time since it was last written.
    void AvantChangement(int ligne);

    Station& station_;
    platform::Database base_;
    std::unique_ptr<ModeleTableParams> modele_;
    QTableView* grille_ = nullptr;
    QLineEdit* filtre_ = nullptr;
    QPushButton* ajout_ = nullptr;
    QString tableEnCours_;
    QString ancienneValeurParam_;
    bool allowDelete_ = false;
    bool chargementTraduction_ = false;

    friend class ModeleTableParams;
};

// Shows the editor modal and returns once it has closed.
void AfficheEditeurParametres(Station& station, QWidget* parent = nullptr);
