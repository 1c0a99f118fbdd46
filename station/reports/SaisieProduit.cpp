/*
 * Fills the product card from the PRODUITS table, follows the edits made on it and writes it back.
 * LoadProduits reads the row, then the stock figures and the two location lists; the edit handlers
 * change only the card's members and refresh the save button. RecupDepuisTarvex overwrites the
 * card with the web lookup's answer, again without saving. Enregistre checks the sizes and hands
 * over to SaveProduits, which journals the changes and updates the row in one transaction. Cip
 * ties these steps together, so a product has to be loaded before the others are of use.
 */
#include "station/reports/SaisieProduit.h"

#include "station/core/CodesBarres.h"
#include "station/core/RechercheProduit.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/core/FormatsEdition.h"
#include "station/stock/Journaux.h"
#include "station/stock/PlacesAutomate.h"
#include "station/stock/TableBoites.h"

#include <QSqlRecord>

#include <cmath>

namespace {

const QString kFormatDate = QStringLiteral("dd/MM/yy");

// The quantity box read as the card reads it where any text goes: a number, else 0.
double NombreOuZero(const QString& texte)
{
    double v = 0;
    return LitNombre(texte, v) ? v : 0;
}

// A journal's size as typed: the number's usual text, on its last four characters.
QString DimensionJournal(const QString& texte)
{
    // Padding comes first and the cut after: 85 becomes "000085", then "0085". A text that is no
    // number counts as 0, and a whole number above 9999 keeps only its last four digits, so 12345
    // gives "2345".
    return (QStringLiteral("0000") + TexteNombre(NombreOuZero(texte))).right(4);
}

} // namespace

// Both members are reset before the test, so a second call after the connection has come back
// removes the earlier notice and turns Tarvex on again.
void SaisieProduit::Load()
{
    Infos.clear();
    TarvexActif = true;
    if (!station_.Freres().ConnexionInternetOk) {
        TarvexActif = false;
        Infos = QStringLiteral("Tarvex: pas de connexion");
    }
}

// Returns "Ok" or the error text to show. On a base error or an unknown CIP it leaves before any
// field is filled, so the card keeps the previous product.
QString SaisieProduit::LoadProduits(const QString& cip)
{
    DerniereErreur = {};
    QList<QSqlRecord> lignes;
    if (Echec(station_.BaseDAO.rows(QStringLiteral("SELECT * FROM PRODUITS WHERE CIP = ?"), {cip}, lignes)))
        return TexteErreurBase(DerniereErreur, QStringLiteral("F"));
    if (lignes.isEmpty())
        return ErreurProduit();
    // The card stays hidden while its fields are replaced, and is shown again before the slower
    // stock counts and lists.
    FicheVisible = false;
    const QSqlRecord p = lignes.first();

    Cip = NzTexte(p.value(QStringLiteral("CIP")));
    Libelle = NzTexte(p.value(QStringLiteral("LIBELLE")));
    CodeAppel2 = NzTexte(p.value(QStringLiteral("CodeAppel2")));
    Largeur = NzTexte(NzVar(p.value(QStringLiteral("LargBoite"))));
    Hauteur = NzTexte(NzVar(p.value(QStringLiteral("HautBoite"))));
    Longueur = NzTexte(NzVar(p.value(QStringLiteral("LongBoite"))));
    // A null quantity, or one under -1, becomes -1, the automatic mode: null and -5 both give
    // "-1", while 0 stays a manual quantity of 0.
    const QVariant qmax = p.value(QStringLiteral("QmaxEtagereULMIX"));
    Qmax = qmax.isNull() || qmax.toInt() < -1 ? QStringLiteral("-1") : NzTexte(qmax);
    // Derives the mode from Qmax, so it has to follow the line that sets it.
    AfficheModeQmax();
    ACharger = p.value(QStringLiteral("aCharger")).toInt() != 0;
    Present = p.value(QStringLiteral("PRESENT")).toInt() != 0;

    DateMesureBoite = p.value(QStringLiteral("DateControlMesureBoite"));
    ErreurMesureBoite = NzTexte(p.value(QStringLiteral("ErreurControlMesureBoite")));
    // The check works on a copy, so the date that SaveProduits later writes back stays as it was
    // read.
    QVariant date = DateMesureBoite;
    // Green when no check of the measure is due. When one is due, cyan means that no error text is
    // stored and red that there is one.
    if (!station_.Codes().MesureBoiteAControler(date, QString()))
        CouleurMesure = kVert;
    else
        CouleurMesure = ErreurMesureBoite.isEmpty() ? kCyan : kRouge;

    FicheVisible = true;
    PlacesAutomate places(station_);
    // Only stock and capacite are shown on the card; the others are there because the call needs
    // them. Its result is ignored, so all start at 0 to have a defined value whatever it does.
    qint32 stock = 0, capacite = 0, goulottes = 0, face = 0, capaciteValide = 0, valides = 0, mini = 0;
    bool sousMini = false;
    (void)places.CalculPlacesDispoAutomate(cip, stock, capacite, goulottes, face, capaciteValide, valides, sousMini,
                                           mini);
    StockBrelith = QString::number(stock);
    CapaciteAutomate = QString::number(capacite);
    TableBoites boites(station_);
    StockUlmix = QString::number(boites.CompteBoites(QString(), QString(), cip));

    DateControlMesure = TexteDate(p.value(QStringLiteral("DateControlMesureBoite")), kFormatDate);
    DateCreation = TexteDate(p.value(QStringLiteral("DateCreation")), kFormatDate);

    MAJ_Liste_Prod_Ulmix(cip);
    MAJ_Liste_Goul_Brelith(cip);
    EnregistreVisible = false;
    return QStringLiteral("Ok");
}

// Rebuilds the list of this product's boxes, one line for each. A base error is traced and not
// returned: the load goes on, with the lines read so far.
void SaisieProduit::MAJ_Liste_Prod_Ulmix(const QString& cip)
{
    ListeProdUlmix.clear();
    // Every station's boxes: each line carries its station number.
    const platform::DbError e = station_.BaseDAO.forEachRow(
        QStringLiteral("SELECT b.Zone, b.Lieu, b.PosX, b.PosY, b.DateInsertion, b.DatePeremption, b.CodeChargeur, "
                       "b.\"index\", t.posXgauche, t.CodePlateau "
                       "FROM ULX_ListeProduits b LEFT JOIN ULX_DescPlateaux t ON b.Lieu = t.CodePlateau "
                       "WHERE b.Cip = ? AND b.Zone IN ('E', 'T', 'G') "
                       "ORDER BY b.Lieu, b.PosX, b.PosY, b.\"index\""),
        {cip}, [this](const QSqlRecord& r) {
            const QString zone = NzTexte(r.value(0)).toUpper();
            const QString lieu = NzTexte(r.value(1));
            QString place;
            // For zone E the place is the tray and the box's distance from the tray's left post:
            // PosX 1250 with posXgauche 1000 gives 250. The query lets in only E, T and G, so the
            // last branch stands for G.
            if (zone == QLatin1String("E")) {
                // A box on a tray the station no longer describes has no left post to measure
                // from: its place is shown without the distance.
                const QString distance =
                    r.value(9).isNull()
                        ? QString()
                        : QString::number(std::abs(Entier(r.value(2)) - Entier(r.value(8))));
                place = lieu + QLatin1Char('-') + ColonneAGauche(distance, 4);
            } else if (zone == QLatin1String("T")) {
                place = QStringLiteral("T- ") + lieu;
            } else {
                place = QStringLiteral("Gripper ");
            }
            // PosY takes three characters, so that the columns line up: 7 is shown as y007.
            ListeProdUlmix << place + QStringLiteral(" y") + (QStringLiteral("000") + NzTexte(r.value(3))).right(3) +
                                  QLatin1Char(' ') + TexteDate(r.value(4), QStringLiteral("MM/yy")) +
                                  QLatin1Char(' ') + TexteDate(r.value(5), QStringLiteral("MM/yy")) +
                                  QLatin1Char(' ') + NzTexte(r.value(6)) + QLatin1Char(' ') + NzTexte(r.value(7));
            return true;
        });
    if (e.failed())
        station_.Messages().TraceErreurBase(QStringLiteral("MAJ_Liste_Prod_Ulmix"), e);
    TraiteEvenements();
}

// Lists the product's chutes with their stock and inventory date, and marks those whose described
// size does not suit the box. One error variable runs through the reading, the preparation and the
// loop, so the first failure stops the rest and is traced once at the end.
void SaisieProduit::MAJ_Liste_Goul_Brelith(const QString& cip)
{
    ListeGoulBrelith.clear();
    QList<QSqlRecord> lignes;
    platform::DbError e = station_.BaseDAO.rows(
        QStringLiteral("SELECT pr.HautBoite, pr.LargBoite, %1 AS Posit, a.Stock, a.DateInventaire "
                       "FROM PRODUITS pr INNER JOIN posauto a ON pr.CIP = a.CIP "
                       "WHERE pr.CIP = ? ORDER BY Posit, a.nPosAuto")
            .arg(PositSql(QStringLiteral("a"))),
        {cip}, lignes);
    // Prepared once and run again for each chute; with no chute to list it is not prepared at all.
    platform::Query goulotte = station_.BaseDAO.query();
    if (e.ok() && !lignes.isEmpty())
        e = goulotte.prepare(
            QStringLiteral("SELECT PosX, PosZ, Largeur, Hauteur FROM ULX_DescGoulottes WHERE CodeGoulotte = ?"));
    for (const QSqlRecord& r : std::as_const(lignes)) {
        if (e.failed())
            break;
        const QString posit = NzTexte(r.value(2));
        QString ligne = posit + QLatin1Char(' ') + (QStringLiteral("   ") + NzTexte(r.value(3))).right(3) +
                        QLatin1Char(' ') + TexteDate(r.value(4), kFormatDate);
        e = goulotte.exec({posit});
        if (e.failed())
            break;
        const qint32 hautBoite = Entier(r.value(0));
        const qint32 largBoite = Entier(r.value(1));
        // Starts as true so that a chute without a description is marked too.
        bool defaut = true;
        if (goulotte.next()) {
            // A size the chute has no value for fails no comparison of its own.
            const QVariant hauteur = goulotte.value(3), largeur = goulotte.value(2);
            // The box may be as high as the chute but must be at least 4 narrower: with a width of
            // 60, a box of 56 passes and one of 57 is marked. A zero box size or a zero chute
            // position also marks the line, since nothing can be judged from it.
            defaut = (!hauteur.isNull() && hautBoite > hauteur.toInt()) ||
                     (!largeur.isNull() && largBoite > largeur.toInt() - 4) || hautBoite == 0 || largBoite == 0 ||
                     Entier(goulotte.value(0)) == 0 || Entier(goulotte.value(1)) == 0;
        }
        // Closes the result before the same statement runs for the next chute.
        goulotte.finish();
        if (defaut)
            ligne += QStringLiteral(" defaut dim.");
        ListeGoulBrelith << ligne;
    }
    if (e.failed())
        station_.Messages().TraceErreurBase(QStringLiteral("MAJ_Liste_Goul_Brelith"), e);
    TraiteEvenements();
}

// The text of Qmax alone decides the mode: -1 is automatic, 0 or more is manual and shows the
// quantity box, any other negative is no mode. A text that is no number reads as 0, hence manual.
void SaisieProduit::AfficheModeQmax()
{
    QmaxVisible = false;
    const double v = NombreOuZero(Qmax);
    if (v == -1) {
        ModeQmax = kModeAutomatique;
    } else if (v >= 0) {
        ModeQmax = kModeManuel;
        QmaxVisible = true;
    } else {
        ModeQmax = kModeAucun;
    }
}

// Puts into Qmax a text that matches the chosen mode, then lets AfficheModeQmax refresh the
// display.
void SaisieProduit::ChoixModeQmax(int index)
{
    if (index == kModeAutomatique) {
        Qmax = QStringLiteral("-1");
    } else if (index == kModeManuel) {
        // A quantity that reads as no number is no manual value to keep: it gets the
        // proposal as an automatic one does.
        double v = 0;
        // Coming from automatic, Qmax holds "-1" and so gets a proposal; a manual "25" is kept as
        // it is.
        if (!LitNombre(Qmax, v) || v < 0) {
            PlacesAutomate places(station_);
            qint32 stock = 0, capacite = 0, goulottes = 0, face = 0, capaciteValide = 0, valides = 0, mini = 0;
            bool sousMini = false;
            (void)places.CalculPlacesDispoAutomate(Cip, stock, capacite, goulottes, face, capaciteValide, valides,
                                                   sousMini, mini);
            // The proposal is half the capacity, so 40 gives 20. Without a chute there is no
            // capacity to halve, and 10 is taken.
            Qmax = goulottes > 0 ? QString::number(ArrondiEntier(capacite / 2.0)) : QStringLiteral("10");
        }
    }
    ModeQmax = index;
    // This works the mode out again from Qmax, so the text must be settled before the call.
    AfficheModeQmax();
    // Choosing a mode also sets both flags on the card; they reach the row at the next save.
    ACharger = true;
    Present = true;
    AfficheBtEnregistre();
}

// Brings the quantity back between -1 and 999: -5 becomes -1 and 1500 becomes 999. A text that is
// no number reads as 0, within the range, and is left for SaveProduits to refuse.
void SaisieProduit::BorneQmax()
{
    const double v = NombreOuZero(Qmax);
    if (v < -1)
        Qmax = QStringLiteral("-1");
    else if (v > 999)
        Qmax = QStringLiteral("999");
}

// Forgets the measure's date and error on the card only; the row keeps them until SaveProduits
// writes the emptied values.
void SaisieProduit::ClearMesure()
{
    DateMesureBoite = QVariant();
    ErreurMesureBoite.clear();
}

void SaisieProduit::Frappe(Champ champ, const QString& caractere)
{
    // A new width or length makes the recorded measure out of date. The product code is corrected
    // only on the Enter key, once it has been typed in full.
    switch (champ) {
    case Champ::Largeur:
    case Champ::Longueur:
        ClearMesure();
        break;
    case Champ::CodeAppel2:
        if (caractere == QLatin1String("\r"))
            CodeAppel2 = CodesBarres::CorrigeChiffresClavier(CodeAppel2);
        break;
    default:
        break;
    }
    AfficheBtEnregistre();
}

void SaisieProduit::ForceMesure()
{
    ClearMesure();
    AfficheBtEnregistre();
}

// Asks the web service about the product shown and copies what differs into the card. A failed
// lookup changes nothing but Infos.
void SaisieProduit::RecupDepuisTarvex()
{
    FicheProduit fiche;
    QString codeClient;
    const QString cip = Cip;
    const QString resultat =
        station_.Web().RechercheProduitInternet(station_.Params().PaysClient, cip, codeClient, fiche);
    // The lookup lets events run: a card refilled meanwhile shows another product now, and
    // the answer about this one is not its.
    if (Cip != cip)
        return;
    if (resultat != QLatin1String("Ok")) {
        Infos = QStringLiteral("Tarvex: ") + resultat;
        return;
    }
    Infos = QStringLiteral("Tarvex:") + QStringLiteral(" DMM:") + TexteDate(fiche.DateModifMesure, kFormatDate) +
            QStringLiteral(" H:") + fiche.HistoModif;

    // A size box whose text is no number differs from any size the base gives.
    bool dimension = false;
    // Compares as numbers, not as texts, so a box that writes the same size differently is left
    // alone. The pointers let one loop write to the three members.
    for (auto [boite, valeur] : {std::pair<QString*, qint32>{&Largeur, fiche.Largeur},
                                 std::pair<QString*, qint32>{&Longueur, fiche.Longueur},
                                 std::pair<QString*, qint32>{&Hauteur, fiche.Hauteur}}) {
        double v = 0;
        if (!LitNombre(*boite, v) || v != valeur) {
            *boite = QString::number(valeur);
            dimension = true;
        }
    }
    bool autre = false;
    if (Libelle != fiche.Libelle) {
        Libelle = fiche.Libelle;
        autre = true;
    }
    if (CodeAppel2 != fiche.CodeAppel2) {
        CodeAppel2 = fiche.CodeAppel2;
        autre = true;
    }
    // Only a changed size drops the recorded measure; a new label or code merely calls for a save.
    if (dimension)
        ClearMesure();
    if (dimension || autre)
        AfficheBtEnregistre();
}

// True when the card was saved. Otherwise message holds the reason, from the size check or from
// SaveProduits, and a refused size never reaches the base.
bool SaisieProduit::Enregistre(QString& message)
{
    message.clear();
    if (!CodesBarres::ControleDimensions(EntierArrondi(Largeur), EntierArrondi(Hauteur), EntierArrondi(Longueur),
                                         message))
        return false;
    const QString resultat = SaveProduits();
    if (resultat == QLatin1String("Ok"))
        return true;
    message = resultat;
    return false;
}

// Returns "Ok" or the error text. The row is read, the journal notes written and the row updated
// between the start of the transaction and its commit; each earlier return leaves without
// committing.
QString SaisieProduit::SaveProduits()
{
    DerniereErreur = {};
    const QString cip = Cip.trimmed();
    if (cip.isEmpty())
        return ErreurProduit();
    // An unreadable quantity would be saved as 0 (manual, no shelf stock): refused instead.
    double qmax = 0;
    if (!LitNombre(Qmax, qmax))
        return QStringLiteral("Err:XXX-Q maxi Ulmix: la quantité \"") + Qmax + QStringLiteral("\" n'est pas un nombre");

    platform::Database& db = station_.BaseDAO;
    platform::Transaction transaction(db);
    if (Echec(transaction.beginError()))
        return TexteErreurBase(DerniereErreur, QStringLiteral("F"));
    QList<QSqlRecord> lignes;
    if (Echec(db.rows(QStringLiteral("SELECT LIBELLE, LargBoite, HautBoite, LongBoite FROM PRODUITS WHERE CIP = ?"),
                      {cip}, lignes)))
        return TexteErreurBase(DerniereErreur, QStringLiteral("F"));
    if (lignes.isEmpty())
        return ErreurProduit();
    const QSqlRecord p = lignes.first();

    Journaux journaux(station_);
    // Copies the journal's error into DerniereErreur, because the callers build their message from
    // there.
    const auto note = [&](const QString& quoi, const QString& detail) {
        if (journaux.NoteModifProduitsParams(quoi, cip, detail, QStringLiteral("UlmixU")))
            return true;
        DerniereErreur = journaux.DerniereErreur;
        return false;
    };

    // Trimmed and cut before the comparison, so that what is compared and journaled is exactly
    // what will be stored. Spaces around an unchanged label cause no note.
    const QString libelle = Libelle.trimmed().left(30);
    // A label never stored is no label changed.
    const QVariant ancien = p.value(0);
    if (!ancien.isNull() && ancien.toString() != libelle && !note(QStringLiteral("ProdLIB"), libelle))
        return TexteErreurBase(DerniereErreur, QStringLiteral("F"));

    // The sizes are stored as the whole numbers the check accepted; the journal keeps them
    // as typed.
    const qint32 largeur = EntierArrondi(Largeur), hauteur = EntierArrondi(Hauteur),
                 longueur = EntierArrondi(Longueur);
    QString mode = QStringLiteral("modifULMIX");
    // The indexes follow the SELECT: 1 is the width, 2 the height, 3 the length. One differing
    // size is enough to journal all three and to change the mode stored in ModeModif.
    if (longueur != Entier(p.value(3)) || hauteur != Entier(p.value(2)) || largeur != Entier(p.value(1))) {
        mode = QStringLiteral("Modif dim.");
        // A width of 85, a height of 40 and a length of 120 give "l=0085;H=0040;L=0120;P=00000".
        const QString detail = QStringLiteral("l=") + DimensionJournal(Largeur) + QStringLiteral(";H=") +
                               DimensionJournal(Hauteur) + QStringLiteral(";L=") + DimensionJournal(Longueur) +
                               QStringLiteral(";P=00000");
        if (!note(QStringLiteral("ProdDIM"), detail))
            return TexteErreurBase(DerniereErreur, QStringLiteral("F"));
    }

    // Read once, so that the stored date and time belong to the same instant even around midnight.
    const QDateTime maintenant = Maintenant();
    int modifiees = 0;
    if (Echec(db.exec(QStringLiteral("UPDATE PRODUITS SET LIBELLE = ?, CodeAppel2 = ?, LargBoite = ?, HautBoite = ?, "
                                     "LongBoite = ?, QmaxEtagereULMIX = ?, aCharger = ?, PRESENT = ?, DateModif = ?, "
                                     "heureModif = ?, ModeModif = ?, DateControlMesureBoite = ?, "
                                     "ErreurControlMesureBoite = ? WHERE CIP = ?"),
                      {libelle, CodeAppel2.trimmed().left(50), largeur, hauteur, longueur,
                       ArrondiEntier(qmax), ACharger ? 1 : 0, Present ? 1 : 0,
                       platform::SqlDate(maintenant.date()), platform::SqlTime(maintenant.time()), mode,
                       DateMesureBoite, ErreurMesureBoite, cip},
                      &modifiees)))
        return TexteErreurBase(DerniereErreur, QStringLiteral("F"));
    // No row updated means the product is no longer there: same answer as for an unknown one, and
    // no commit.
    if (modifiees == 0)
        return ErreurProduit();
    if (Echec(transaction.commit()))
        return TexteErreurBase(DerniereErreur, QStringLiteral("F"));
    // Hidden only after the commit, so a failed save leaves the button as it was for another try.
    EnregistreVisible = false;
    return QStringLiteral("Ok");
}
