#pragma once

#include <QObject>
#include <QString>

class PanneauxTampon;
class Station;
enum class Son;

// The delivery notes of the loading zone (the frame "Livraisons"): the operator types the
// note's number and opens it, which opens it on the HOST too for an order reception (and for a
// return when the parameter says so); the product-code entry shows only while a note is open.
// The window mirrors the state below (Chk_BLversHOST lives in the options model) and hands the
// model its clicks and the number typed.
class BonsLivraison : public QObject {
    Q_OBJECT
public:
    BonsLivraison(Station& station, PanneauxTampon& panneaux);

    // Back colours of the code entry by the open note's type, and of the type options.
    static constexpr quint32 kCouleurReception = 0xC0FFFF;
    static constexpr quint32 kCouleurRetour = 0xC0FFC0;
    static constexpr int kReception = 0; // Opt_TypeLivraison(0) "Réception de commande"
    static constexpr int kRetour = 1;    // Opt_TypeLivraison(1) "Retour article Invendu / réserve"
    // A note number: at most this many characters.
    static constexpr int kLongueurMaxBL = 12;

    // Opens a note; the caller's number becomes the trimmed (or generated) one.
    void OuvreBL(QString& numero);
    // Closes the open note (on the HOST too when it was opened there); a silent call only puts
    // the frame back into its closed state.
    void FermeBL(const QString& numero, bool silencieux);

    // Handlers.
    // F2 runs the open button whether it shows or not: a hidden button does nothing.
    void Bt_Ouvre_BL_Click();
    void Bt_Ferme_BL_Click();
    void Txt_SaisieNumBL_GotFocus();
    void Chk_RepriseBL_Click(bool coche);
    void Opt_TypeLivraison_Click(int index);
    // The number as the operator types it.
    void SaisieNumBL(const QString& texte);

    // Whether a note number is acceptable: its characters are digits, or with letters allowed
    // also letters and other printable characters; never "@" (the HOST's field separator) nor
    // a control character.
    static bool NumeroBLAdmis(const QString& numero, bool lettresAdmises);

    [[nodiscard]] const QString& NumBL() const { return numBL_; }
    [[nodiscard]] bool NumBLActif() const { return numBLActif_; }
    [[nodiscard]] bool BtOuvreVisible() const { return btOuvreVisible_; }
    [[nodiscard]] bool BtFermeVisible() const { return btFermeVisible_; }
    [[nodiscard]] bool RepriseVisible() const { return repriseVisible_; }
    [[nodiscard]] bool Reprise() const { return reprise_; }
    [[nodiscard]] int TypeLivraison() const { return type_; }
    [[nodiscard]] bool TypeActif(int index) const { return index == kReception ? receptionActive_ : retourActif_; }
    [[nodiscard]] bool SaisieCodeVisible() const { return saisieCodeVisible_; }
    [[nodiscard]] quint32 CouleurSaisieCode() const { return couleurCode_; }
    [[nodiscard]] bool VersHost() const;

signals:
    void EtatChanged();
    // The number box takes the focus (when its frame shows); selects its text.
    void FocusNumBL();
    void SelectionNumBL();

private:
    void ligne(const QString& texte, const QString& tag = QStringLiteral("T"));
    void msg(int numero, const QString& suite, quint32 couleur);
    void refus(Son son, const QString& numero);
    // True, with a line, while a note's exchange with the HOST runs: the handlers that would
    // open or close one then do nothing.
    bool EchangeEnCours();

    Station& station_;
    PanneauxTampon& panneaux_;
    QString numBL_;
    bool numBLActif_ = true;
    bool btOuvreVisible_ = true;
    bool btFermeVisible_ = false;
    bool repriseVisible_ = true;
    bool reprise_ = false;
    int type_ = kRetour;
    bool receptionActive_ = true;
    bool retourActif_ = true;
    bool saisieCodeVisible_ = false;
    quint32 couleurCode_ = 0xFFFFFF;
};
