#pragma once

#include "station/stock/OperationsStock.h"

#include <QString>

#include <map>

// The station's boxes as a whole (ULX_ListeProduits, one row per box, this station's rows
// under its CodeChargeur): the box count, the dispensing-machine flag of every box, the
// rank of each box in its column, and the search of a column a new box can stand in front
// of. A failing statement stops the operation and is left in DerniereErreur.
class TableBoites : public OperationsStock {
public:
    explicit TableBoites(Station& station) : OperationsStock(station) {}

    // Name of the view giving, per column (Lieu, PosZ, PosX) of any station, the PosY of its
    // front box as MinDePosY.
    static const QString& NomVueFacade();

    // This station's boxes: of one zone, or of every zone but 'A' when zone is empty; of one
    // cabinet (the first character of Lieu) and of one product when given. 0 on failure.
    qint32 CompteBoites(const QString& zone, const QString& meuble, const QString& cip);

    // Sets FgAutomate of this station's boxes: whether the dispensing machine stocks their
    // product. The duration goes to the message zone under tag, or with an empty tag only
    // while the detailed trace is ticked. False on failure.
    bool MajFlagAutomate(const QString& tag);
    // Numbers the boxes of each of this station's columns from the front (RangFacade 1 =
    // the box with the smallest PosY). Traced as MajFlagAutomate. False on failure.
    bool GenereRangFacade(const QString& tag);

    // The front box of the column of this station's zone and face that best fits a box of
    // the given width and height needing depth mm in front of the column: the least excess
    // of width plus height, any column but the excluded one (a column key "Lieu-PosX") and
    // none on the avoided place (a Lieu, when given).
    // Its index, or 0 when none fits or on failure.
    qint32 RechPositionFacade(qint32 largeur, qint32 hauteur, qint32 profondeur, const QString& zone, qint32 face,
                              const QString& colonneExclue, const QString& lieuEvite = QString());

private:
    // Opening and closing lines of the traced operations; the opening gives whether to close.
    bool DebutTrace(const QString& tag, const QString& texte, double& debut);
    void FinTrace(const QString& tag, double debut);
    // One statement over this station's boxes (its one parameter, the station's number),
    // between those lines. False on failure.
    bool executeTrace(const QString& tag, const QString& texte, const QString& sql);
    // Makes sure the view exists, and only in its current form.
    bool PrepareVueFacade();

    // The counts' statements, by their text.
    std::map<QString, platform::Query> compte_;
};
