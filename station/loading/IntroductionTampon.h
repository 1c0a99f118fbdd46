#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

class BonsLivraison;
class ContenuTampon;
class LedsTampon;
class PanneauxTampon;
class Station;
class TableBoites;
enum class Son;
class ValidationTampon;
struct CodeBarreLu;

// The loading zone's intake: every input string (a scanner line, a code typed in the code
// box, a key of the keypad) goes to Ajout1ProdEnAttenteTampon, which handles the control
// codes, a quantity or an expiry date, validates or cancels the previous batch, identifies
// the product, decides how many boxes the station may take, asks the HOST, chooses and
// lights the chutes, and leaves the boxes pending validation.
class IntroductionTampon {
public:
    IntroductionTampon(Station& station, PanneauxTampon& panneaux, LedsTampon& leds, ContenuTampon& contenu,
                       BonsLivraison& bons, ValidationTampon& validation);

    // Cancels the pending batch; validates it.
    static inline const QString kCodeAnnule = QStringLiteral("9999920");
    static inline const QString kCodeValide = QStringLiteral("9999921");
    // Most boxes one input asks for.
    static constexpr int kQuantiteMax = 100;
    // Larger numbers are product codes.
    static constexpr int kQuantiteCode = 1000;

    // Empty when the input was handled without a refusal, else a text beginning "Err: ".
    // An input arriving while another is processed is traced and dropped.
    QString Ajout1ProdEnAttenteTampon(const QString& entree);

    // One key of the loading-zone keypad: 0 to 9 send the tens selected plus the digit, 10 to
    // 14 select the tens 10 to 50, 15 cancels ("Annul."), 16 validates ("Valide"), 17 offers
    // the boxes left without a place to the HOST as external reserve.
    void Bt_KeyTampon_Click(int index);
    // No tens selected.
    void RazDizainesClavierTampon();
    // The code box's Enter: its text goes to the intake.
    void Txt_CodeCipAintroduire_Entree(const QString& texte);

    // The value of an input that reads as a number (blanks around it, a sign, one decimal
    // point or comma; no exponent), rounded to a whole number with halves to the even
    // neighbour; none when the input is not such a number.
    static std::optional<double> ValeurNumerique(const QString& entree);

    // The reference base's password, from the settings store (VBulmix/BASE/MotDePasseBaseReference).
    static QString MotDePasseBaseReference();

    // Today, for the expiry warnings; tests set their own.
    std::function<QDate()> Aujourdhui = [] { return QDate::currentDate(); };

private:
    enum class Suite { Continue, Fin };
    QString ajout(const QString& entree);
    // An entry refused while the pending boxes' validation stands failed: its error, red, and
    // a trace line naming what was read.
    QString RefuseApresEchecValidation(const QString& lu);
    // Identification: fills the template and the shelf allowance; Fin with the result when
    // the intake ends there.
    Suite identifie(CodeBarreLu& lu, QString& code, qint32& allocation, QString& resultat);
    bool chercheProduits(const QString& code, CodeBarreLu& lu, qint32& allocation, QString& resultat, bool& trouve);
    // The outside reference base: fills the template when it holds the code. False when the
    // file cannot be read (traced with the engine's number and text).
    bool chercheReference(const QString& code, const CodeBarreLu& lu, bool& trouve);
    // The template as a new product row and its journal row, in one transaction.
    bool creeProduit(const QString& code);
    // Storage permission and chute choice: empty when the boxes wait for their validation, else
    // the refusal's text. Its steps below share a Placement; each answers empty to go on.
    QString place(const QString& code, qint32 quantite, qint32 allocation);
    struct Placement;
    // The machine's free places, chutes and capacity for the product.
    void calculePlacesAutomate(Placement& p);
    // The shelf allowance when none was given, from the machine's figures; refused when the
    // machine holds the product in no valid chute and the option says so.
    QString decideAllocation(Placement& p);
    // The quantity lowered until the station holds no more than the machine lets it.
    QString limiteQuantite(Placement& p, TableBoites& boites);
    // The boxes placed behind the product's boxes already in the zone's chutes, then in empty
    // chutes, narrowest first.
    void placeDansGoulottesDuProduit(Placement& p);
    void placeDansGoulottesVides(Placement& p);
    // The boxes placed shown and announced; refused when none found a chute.
    QString annonceAttente(Placement& p, TableBoites& boites);
    // The HOST asked to let the boxes be stored, the rest offered to the external reserve.
    QString demandeHost(const Placement& p);
    void reserveExterne();
    // Asks the HOST to let quantite boxes of the first pending box's product be stored
    // ("SD"); the reply's tenth character, none when shorter.
    QChar demandeRangementHost(qint32 quantite, const QString& tag);
    QString refus(const QString& label, const QString& trace, Son son, const QString& resultat);
    void placeBoites(const QString& lieu, qint32 k, qint32 posX, qint32 posZ, qint32 face, qint32& reste);
    void trace(const QString& texte);

    Station& station_;
    PanneauxTampon& panneaux_;
    LedsTampon& leds_;
    ContenuTampon& contenu_;
    BonsLivraison& bons_;
    ValidationTampon& validation_;
};
