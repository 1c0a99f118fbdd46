#pragma once

#include <QString>

class BonsLivraison;
class ContenuTampon;
class LedsTampon;
class PanneauxTampon;
class Station;

// The validation of the boxes pending in the loading zone's chutes: each becomes a zone 'T'
// row of the box table, at the back of its chute (the boxes already there move forward by its
// length); the HOST is told when the open note is open there, otherwise the reception journal
// gets a row. Called by the intake.
class ValidationTampon {
public:
    ValidationTampon(Station& station, PanneauxTampon& panneaux, LedsTampon& leds, ContenuTampon& contenu,
                     BonsLivraison& bons);

    // "Err: aucun produit à valider" when nothing is pending; empty after a validation. Each
    // box's move and row are one transaction, committed before its label and trace: a failed
    // statement ends the validation with "Err:" and the engine's text (the label red), the
    // boxes not yet written staying pending, so that the next validation writes only them.
    QString ValideAttenteTampon();

    // Transactions committed by the last validation.
    [[nodiscard]] int NbCommits() const { return commits_; }

private:
    // Keeps pending only the boxes from the first not written on.
    void gardeNonEcrites(qint32 premiere);

    Station& station_;
    PanneauxTampon& panneaux_;
    LedsTampon& leds_;
    ContenuTampon& contenu_;
    BonsLivraison& bons_;
    int commits_ = 0;
};
