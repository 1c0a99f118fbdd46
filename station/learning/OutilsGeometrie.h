#pragma once

#include <QString>

class Robot;
class Station;

// The technician's tools around the store's geometry and its box rows: searches of shelf
// boxes that do not fit their place or the machine's chutes, deletion of box rows without
// moving anything, removal of trays and chutes whose parent is gone, and the size check of
// the machine's chutes. Each handler reports through the message zone and the list window.
class OutilsGeometrie {
public:
    explicit OutilsGeometrie(Robot& robot);

    // Boxes of different products at one place and width faults, read in picking order, then
    // boxes whose depth does not follow from the box behind them.
    void Bt_rechBoiteDiffMemeLieu_Click();
    // Stored boxes of machine products that not every chute of the product can take.
    void Bt_RechBoitesEtgDimIncorrectesPourBrelith_Click();
    // Deletes one box row by its index, without any check.
    void Bt_Supp1BoiteDepuisIndex_Click();
    // Deletes the shelf box rows of one shelf, or of one cabinet (a logged-in user only).
    void Bt_SupprimeBoiteEtagere_Click();

    // Asks whether to list only, then removes (or lists) the trays and chutes without parent.
    void BT_suppObjetSansParent_Click();
    // Trays whose cabinet is missing or whose code is not three characters, then chutes whose
    // tray or cabinet is missing or whose code is malformed, over every station; with
    // listeSeule nothing is deleted and each line begins "Simul ". A failed statement stops
    // the run with its line.
    void SuppObjetsSansParent(bool listeSeule);

    // Lists the machine chutes too small for their products, or lets (V) or forbids (D)
    // loading the products of a range of trays.
    void Bt_ListGoulDefautDim_Click();

private:
    Station& station_;
    Robot& robot_;
};
