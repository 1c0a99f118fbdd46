#pragma once

#include <QString>

namespace platform {
struct DbError;
}

class QVariant;
struct BoiteEnAttenteTampon;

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
    // box's move and row are one transaction (with the reception journal's count when the HOST
    // is not told), committed before its label and trace: a failed statement ends the
    // validation with "Err:" and the engine's text (the label red, the text kept as the
    // station's failed validation), the boxes not yet written staying pending and lit, so that
    // the next validation writes only them. The HOST message and the counter then describe
    // the boxes written, each box once over the retries.
    QString ValideAttenteTampon();

    // Transactions committed by the last validation.
    [[nodiscard]] int NbCommits() const { return commits_; }

private:
    // Keeps pending only the boxes from the first not written on.
    void gardeNonEcrites(qint32 premiere);
    // The boxes handled by this validation (of the nbAttente pending at its start) told to the
    // HOST after the reserve when the note is open there, and counted; the HOST's refusal
    // text, if any.
    QString rendCompte(qint32 nbTraitees, qint32 nbAttente, const QString& cip, const QString& codeLu);
    // A failed statement at box premiere: the boxes before it reported, the rest kept pending.
    QString echec(const platform::DbError& e, qint32 premiere, qint32 nbAttente, const QString& cip,
                  const QString& codeLu);

    // The steps of a validation share its batch.
    struct Lot;
    // The batch's three statements prepared.
    platform::DbError prepareLot(Lot& lot);
    // The depth of the box's cabinet, read again for each box that has a chute (and for the
    // first box in any case); a cabinet without a row keeps the depth before.
    platform::DbError litProfondeur(Lot& lot, const BoiteEnAttenteTampon& b);
    // One box's transaction: the chute's boxes moved forward by its length, its row added
    // when it has a chute and a product (index its row's id), the journal counted without
    // the HOST.
    platform::DbError ecritBoite(Lot& lot, const BoiteEnAttenteTampon& b, bool ajoute, QVariant& index);
    // A box written: its label and trace line, its chute noted, and the box no longer pending.
    void annonceBoiteValidee(Lot& lot, BoiteEnAttenteTampon& b, const QVariant& index);
    // The validated chutes lit alone a moment.
    void confirmeGoulottesValidees(const QString& lieuxValides);

    Station& station_;
    PanneauxTampon& panneaux_;
    LedsTampon& leds_;
    ContenuTampon& contenu_;
    BonsLivraison& bons_;
    int commits_ = 0;
};
