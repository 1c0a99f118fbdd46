/*
 * Holds the state the window draws around the loading zone's code entry and carries out the
 * buttons beside it. The setters store their values first and emit a signal afterwards, so that a
 * listener calling the getters finds the new state. The reserve and product-card buttons share one
 * way of obtaining a product code, from the pending batch or from the operator, while the
 * forced-storage button works on the product being entered. Database failures go to the traces,
 * refusals to a message box.
 */
#include "station/loading/PanneauxTampon.h"

#include "station/core/CodesBarres.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/stock/OperationsStock.h"
#include "station/stock/Reserve.h"

#include <QSqlRecord>

namespace {

// Numbers of texts in the translation: the first two are prompts for a code, the third a refusal
// shown before the product code.
constexpr int kMsgSaisieCipReserve = 48;
constexpr int kMsgSaisieCipAfficher = 54;
constexpr int kMsgRefInconnue = 62;

// A value padded to a field of |largeur| characters, on the right when largeur is positive,
// on the left when negative; a wider value is kept whole, never cut.
template <class T>
QString EnColonne(const T& valeur, int largeur)
{
    return QStringLiteral("%1").arg(valeur, largeur);
}

} // namespace

PanneauxTampon::PanneauxTampon(Station& station) : station_(station) {}

void PanneauxTampon::AfficheClavierTampon(bool clavier)
{
    clavier_ = clavier;
    emit FramesChanged();
    // Sent after the frame change, so that the window has already switched frames when it decides
    // on the focus.
    emit RetourSaisieCode();
}

void PanneauxTampon::AfficheBtForceRgtProduit(bool visible)
{
    forceRgtVisible_ = visible;
    emit BtForceRgtProduitChanged();
}

QString PanneauxTampon::LegendeToucheReserveInitiale()
{
    return QStringLiteral("Quantité restante en réserve externe ?");
}

void PanneauxTampon::AfficheToucheReserve(bool visible, bool active)
{
    reserveVisible_ = visible;
    reserveActive_ = active;
    emit ClavierChanged();
}

void PanneauxTampon::LegendeToucheReserve(const QString& legende, const QString& tag)
{
    reserveLegende_ = legende;
    reserveTag_ = tag;
    emit ClavierChanged();
}

void PanneauxTampon::SelectionneDizaine(int touche)
{
    // Key 12 is stored as 12; a digit key such as 5, or key 15, stores 0 and so clears the
    // selection.
    dizaine_ = (touche >= 10 && touche <= 14) ? touche : 0;
    emit ClavierChanged();
}

void PanneauxTampon::AfficheMsgTampon(const QString& texte, quint32 couleur)
{
    // Text and colour are both set before the single signal, so no listener sees a new text on the
    // old colour.
    msg_ = texte;
    couleur_ = couleur;
    emit MsgTamponChanged();
}

void PanneauxTampon::AfficheOrdreEtageresTampon()
{
    Traces& m = station_.Messages();
    m.AfficheMessage(Traces::Horodatage(false) +
                         QStringLiteral(" Ordre d'utilisation des Etagères de la zone de chargement"),
                     QString());
    // The conditions and the order of the intake's search for a free chute.
    QList<QSqlRecord> lignes;
    // A chute's first character joins it to its cabinet, its first three to its tray. The left
    // join filters nothing out: occupied chutes are listed too, once per product row. At equal
    // width, trays without a priority come first.
    const platform::DbError e = station_.BaseDAO.rows(
        QStringLiteral("SELECT g.CodeGoulotte, g.Largeur, g.Hauteur, t.OrdrePlateau, t.TypeEtagere "
                       "FROM ((ULX_DescGoulottes g INNER JOIN ULX_DescMeubles m "
                       "ON substr(g.CodeGoulotte, 1, 1) = m.NomMeuble) "
                       "INNER JOIN ULX_DescPlateaux t ON substr(g.CodeGoulotte, 1, 3) = t.CodePlateau) "
                       "LEFT JOIN ULX_ListeProduits p ON p.Lieu = g.CodeGoulotte "
                       "WHERE length(g.CodeGoulotte) = 5 AND m.typeMeuble = 'T' AND m.CodeChargeur = ? "
                       "AND g.Largeur >= 1 AND g.Hauteur > 1 "
                       "ORDER BY g.Largeur, t.OrdrePlateau NULLS FIRST, g.Hauteur, g.CodeGoulotte"),
        {station_.NumChargeur}, lignes);
    if (e.failed()) {
        m.TraceErreurBase(QStringLiteral("AfficheOrdreEtageresTampon"), e);
        return;
    }
    QString precedent;
    int n = 0;
    for (const QSqlRecord& r : std::as_const(lignes)) {
        const QString plateau = NzTexte(r.value(0)).left(3);
        // Only the previous tray is compared: rows of A01, A01, A02, A01 give three lines, so a
        // tray with chutes of several widths can come back further down.
        if (plateau != precedent) {
            precedent = plateau;
            ++n;
            // The figures are those of the run's first chute, its narrowest since the rows are
            // sorted by width. The box width shown is 5 mm less than the chute's: 80 gives 75.
            m.AfficheMessage(EnColonne(n, 2) + QStringLiteral("  Etagère: ") + plateau + QStringLiteral("    type: ") +
                                 NzTexte(r.value(4)) + QStringLiteral("    Largeur boite max: ") +
                                 EnColonne(Entier(r.value(1)) - 5, 3) + QStringLiteral(" mm    Priorité: ") +
                                 EnColonne(NzTexte(r.value(3)), -4) + QStringLiteral("     Hauteur max: ") +
                                 EnColonne(Entier(r.value(2)), 3) + QStringLiteral(" mm"),
                             QString());
        }
        OperationsStock::TraiteEvenements();
    }
}

QString PanneauxTampon::CipProduit(int invite)
{
    // Slot 1 decides: when it holds a code, the operator is not asked.
    const QString enAttente = station_.TabAttenteTampon[1].Cip;
    if (!enAttente.isEmpty())
        return enAttente;
    CodeBarreLu code;
    code.CodeLu = station_.Operator().InputBox(station_.Traduction().Message(invite), QString(), QString());
    // An empty answer returns before any decoding, and the buttons then stop without a message.
    if (code.CodeLu.isEmpty())
        return {};
    return CodesBarres::DecodeCodeBarre(code);
}

void PanneauxTampon::messageInformation(int message, const QString& cip)
{
    station_.Operator().MsgBox(station_.Traduction().Message(message) + QLatin1Char(' ') + cip, MsgButtons::OkOnly,
                               MsgIcon::Information);
}

void PanneauxTampon::Bt_ModifGestionReserve_Click(int index)
{
    const QString cip = CipProduit(kMsgSaisieCipReserve);
    if (cip.isEmpty())
        return;
    Reserve reserve(station_);
    const QString resultat = reserve.GestionReserve(cip, index != 0, QStringLiteral(""), Reserve::RegleStockMini());
    if (resultat != QLatin1String("Ok")) {
        // An engine failure is not the product's fault: it is traced before the refusal shows.
        station_.Messages().TraceErreurBase(QStringLiteral("Bt_ModifGestionReserve_Click"), reserve.DerniereErreur);
        messageInformation(kMsgRefInconnueReserve, cip);
    }
    emit RetourSaisieCode();
}

void PanneauxTampon::Bt_Fiche_Produit_Click()
{
    if (!LoadProduits)
        return;
    const QString cip = CipProduit(kMsgSaisieCipAfficher);
    if (cip.isEmpty())
        return;
    if (LoadProduits(cip) != QLatin1String("Ok"))
        messageInformation(kMsgRefInconnue, cip);
}

void PanneauxTampon::Bt_ForceRgtProduit_Click()
{
    // Unlike the other two product buttons this one does not ask for a code: with none being
    // entered, only the focus signal goes out.
    const QString cip = station_.CodeProduitEnCours;
    if (!cip.isEmpty()) {
        // The change is written to the product row, so it also holds for later boxes. A code
        // without a row changes nothing and raises no error. The product is not sent to the intake
        // again from here.
        const platform::DbError e = station_.BaseDAO.exec(
            QStringLiteral("UPDATE PRODUITS SET aCharger = 1, QmaxEtagereULMIX = -1 WHERE CIP = ?"), {cip});
        station_.Messages().TraceErreurBase(QStringLiteral("Bt_ForceRgtProduit_Click"), e);
    }
    emit RetourSaisieCode();
}
