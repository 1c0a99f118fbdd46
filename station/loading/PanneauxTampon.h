#pragma once

#include <QObject>
#include <QString>

#include <functional>

class Station;

// The error list's message for a product the reserve does not know.
constexpr int kMsgRefInconnueReserve = 61;

// What the main window shows around the loading zone's code entry, and the buttons beside it.
// The window mirrors the message label and the two frames, hands the model its clicks, and
// gives the code entry the focus back on RetourSaisieCode when that entry is shown.
class PanneauxTampon : public QObject {
    Q_OBJECT
public:
    explicit PanneauxTampon(Station& station);

    // Back colours of the message label (0x00BBGGRR).
    static constexpr quint32 kBleu = 0xFF0000;    // validation running
    static constexpr quint32 kVert = 0x00FF00;    // done, accepted
    static constexpr quint32 kJaune = 0x00FFFF;   // waiting for the HOST, or placed boxes waiting
    static constexpr quint32 kMagenta = 0xFF00FF; // fewer boxes placed than announced
    static constexpr quint32 kRouge = 0x0000FF;   // refused, error

    // True shows the keypad frame and hides the delivery-note frame; False the opposite.
    void AfficheClavierTampon(bool clavier);
    // The message label's text and back colour.
    void AfficheMsgTampon(const QString& texte, quint32 couleur);
    // Lists in the message zone, one line per run of rows of a tray, the trays whose chutes the
    // intake takes, in the order in which it takes them.
    void AfficheOrdreEtageresTampon();

    // -R (index 0) and +R (any other index): switches the reserve management of the pending
    // product, or of a product the operator names, off or on.
    void Bt_ModifGestionReserve_Click(int index);
    // Shows the product card of the pending product, or of a product the operator names.
    void Bt_Fiche_Produit_Click();
    // Lets the product being entered be stored: to be loaded, with the automatic maximum.
    void Bt_ForceRgtProduit_Click();

    // The product-card window's loading of a CIP: "Ok", or an "Err:" text when the product is
    // unknown. Unset while the program has no product card: the card button then does nothing
    // at all, neither asks for a code nor calls a known product unknown.
    std::function<QString(const QString& cip)> LoadProduits;

    // The forced-storage button: the intake shows it on a product it refused for not being to
    // load; validations and cancels hide it.
    void AfficheBtForceRgtProduit(bool visible);
    [[nodiscard]] bool BtForceRgtProduitVisible() const { return forceRgtVisible_; }
    // Gives the code entry the focus back (when it shows), after an operation of the zone.
    void RendFocusSaisieCode() { emit RetourSaisieCode(); }

    // The keypad's key 17 (external reserve): shown and enabled by a placement that left boxes
    // without a place, hidden after every other placement, disabled once the HOST accepted.
    // Its Tag keeps the caption it had before the count of boxes left was added.
    static constexpr int kToucheReserve = 17;
    static QString LegendeToucheReserveInitiale();
    void AfficheToucheReserve(bool visible, bool active);
    void LegendeToucheReserve(const QString& legende, const QString& tag);
    [[nodiscard]] bool ToucheReserveVisible() const { return reserveVisible_; }
    [[nodiscard]] bool ToucheReserveActive() const { return reserveActive_; }
    [[nodiscard]] const QString& ToucheReserveLegende() const { return reserveLegende_; }
    [[nodiscard]] const QString& ToucheReserveTag() const { return reserveTag_; }
    // The tens key selected on the keypad (10 to 14), 0 when none.
    void SelectionneDizaine(int touche);
    [[nodiscard]] int DizaineSelectionnee() const { return dizaine_; }

    [[nodiscard]] const QString& MsgTampon() const { return msg_; }
    [[nodiscard]] quint32 CouleurMsgTampon() const { return couleur_; }
    [[nodiscard]] bool ClavierVisible() const { return clavier_; }
    [[nodiscard]] bool SaisieBLVisible() const { return !clavier_; }

signals:
    void MsgTamponChanged();
    void FramesChanged();
    void BtForceRgtProduitChanged();
    void ClavierChanged();
    // The code entry may take the focus back (when it shows).
    void RetourSaisieCode();

private:
    // The CIP of the pending product, else the operator's answer to message `invite` decoded;
    // empty when the operator gives none.
    QString CipProduit(int invite);
    void messageInformation(int message, const QString& cip);

    Station& station_;
    QString msg_;
    quint32 couleur_ = 0x80FFFF; // as the window is drawn
    bool clavier_ = true;
    bool forceRgtVisible_ = false;
    bool reserveVisible_ = false;
    bool reserveActive_ = true;
    QString reserveLegende_ = LegendeToucheReserveInitiale();
    QString reserveTag_;
    int dizaine_ = 0;
};
