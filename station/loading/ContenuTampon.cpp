/*
 * Turns the ULX_ListeProduits rows of zone 'T' for this station into the text lines, box count,
 * back colour and frame visibility that the window mirrors, and deletes such rows on the
 * operator's order. A rebuild goes through AfficheContenuTampon, which picks one of two fillers by
 * tri_. Deletions change the table first and then rebuild the lines from it, so the lines are
 * never edited on their own. The double-click reads the place back from the text of a line, which
 * ties it to the layout the fillers write. Cancelling a pending batch touches only the state held
 * in Station, the LEDs and the panels.
 */
#include "station/loading/ContenuTampon.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/loading/LedsTampon.h"
#include "station/loading/PanneauxTampon.h"
#include "station/stock/OperationsStock.h"

#include <QSqlRecord>

namespace {

constexpr int kMsgEnAttenteScan = 17;
constexpr int kMsgNomGoulottes = 58;
constexpr int kMsgGoulotteGripper = 73;

const QString kVide = QStringLiteral("---- VIDE ----");

// "DD/MM HH:MM" of a moment stored in the base; blanks when it is none.
QString JourHeure(const QVariant& v)
{
    // The blanks are eleven, the width of "DD/MM HH:MM", so the columns after it stay aligned.
    QDate jour;
    qint32 s = 0;
    if (!LitMomentBase(v, jour, s))
        return QStringLiteral("           ");
    // s counts seconds since midnight: 45296 gives 45296 / 3600 = 12 and 754 % 60 = 34, so
    // "12:34"; the odd seconds are dropped.
    return DeuxChiffres(jour.day()) + QLatin1Char('/') + DeuxChiffres(jour.month()) + QLatin1Char(' ') +
           DeuxChiffres(s / 3600) + QLatin1Char(':') + DeuxChiffres(s / 60 % 60);
}

bool Vrai(const QVariant& v)
{
    return Entier(v) != 0;
}

} // namespace

ContenuTampon::ContenuTampon(Station& station, PanneauxTampon& panneaux, LedsTampon& leds)
    : station_(station), panneaux_(panneaux), leds_(leds)
{
}

// The label doubles as a progress mark during a rebuild: "--", then by place "**", "//", "/n" and
// "*n", and at the end the box count.
void ContenuTampon::nbBoites(const QString& texte)
{
    nbBoites_ = texte;
    emit NbBoitesChanged();
    OperationsStock::TraiteEvenements();
}

// Writes a heading each time the note or its type changes from one row to the next. Rows come
// newest first, not sorted by note, so boxes of notes A, B, A give three headings. boites is set
// only when the read succeeds.
platform::DbError ContenuTampon::remplitParDate(qint32& boites)
{
    couleur_ = kCouleurTriDate;
    QList<QSqlRecord> lignes;
    const platform::DbError e = station_.BaseDAO.rows(
        QStringLiteral("SELECT Lieu, Libelle, Cip, DateInsertion, Face, FgAutomate, NumBL, TypeLivraison "
                       "FROM ULX_ListeProduits WHERE CodeChargeur = ? AND Zone = 'T' ORDER BY \"index\" DESC"),
        {station_.NumChargeur}, lignes);
    if (e.failed())
        return e;
    if (lignes.isEmpty())
        lignes_ << kVide;
    QString clePrecedente;
    bool premiere = true;
    for (const QSqlRecord& r : std::as_const(lignes)) {
        const QString bl = NzTexte(r.value(6));
        const QString type = NzTexte(r.value(7));
        const QChar lettre = type == QLatin1String("RP") ? QLatin1Char('C')
                             : type == QLatin1String("RI") ? QLatin1Char('R')
                                                           : QLatin1Char(' ');
        // The type letter is part of the key, so one note number used for both a reception and a
        // return gets a heading for each.
        const QString cle = bl + lettre;
        if (premiere || cle != clePrecedente) {
            const QString mode = lettre == QLatin1Char('C')   ? QStringLiteral("mode reception de commande ")
                                 : lettre == QLatin1Char('R') ? QStringLiteral("mode retour invendu/reserve")
                                                              : QString();
            lignes_ << QStringLiteral("---- Bon n° ") + bl + QLatin1Char(' ') + mode + QStringLiteral(" ----");
            clePrecedente = cle;
            premiere = false;
        }
        // The place must stay first in the line: Lst_ContenuTampon_DblClick takes the first five
        // characters as the place to delete from.
        lignes_ << NzTexte(r.value(0)) + QLatin1Char(' ') + ColonneAGauche(r.value(1), 18) + QLatin1Char(' ') +
                       ColonneAGauche(r.value(2), 13) + QLatin1Char(' ') + JourHeure(r.value(3)) + QStringLiteral(" F") +
                       ColonneAGauche(r.value(4), 1) + (Vrai(r.value(5)) ? QStringLiteral(" A") : QString());
    }
    boites = static_cast<qint32>(lignes.size());
    return {};
}

// Builds one line per chute, with one "X " for each box: three boxes in a chute end as "X X X ".
// The line grows in ligne and is added when the place changes, which works only because the query
// sorts by Lieu first.
platform::DbError ContenuTampon::remplitParLieu(qint32& boites)
{
    couleur_ = kCouleurTriLieu;
    nbBoites(QStringLiteral("**"));
    QList<QSqlRecord> lignes;
    const platform::DbError e = station_.BaseDAO.rows(
        QStringLiteral("SELECT Lieu, Libelle, Cip, TypeLivraison, FgAutomate FROM ULX_ListeProduits "
                       "WHERE CodeChargeur = ? AND Zone = 'T' ORDER BY Lieu, \"index\" DESC"),
        {station_.NumChargeur}, lignes);
    if (e.failed())
        return e;
    nbBoites(QStringLiteral("//"));
    if (lignes.isEmpty())
        lignes_ << kVide;
    QString ligne;
    QString lieuPrecedent;
    qint32 goulottes = 0;
    boites = 0;
    for (const QSqlRecord& r : std::as_const(lignes)) {
        ++boites;
        const QString lieu = NzTexte(r.value(0));
        // The test on the first row is needed for a box without a place: its empty text equals the
        // initial lieuPrecedent and would otherwise start no line.
        if (boites == 1 || lieu != lieuPrecedent) {
            if (!ligne.isEmpty()) {
                nbBoites(QLatin1Char('*') + QString::number(goulottes));
                lignes_ << ligne;
            }
            ++goulottes;
            // The newest box of the chute gives the flags.
            ligne = lieu + QLatin1Char(' ') + ColonneAGauche(r.value(1), 20) + QLatin1Char(' ') +
                    ColonneAGauche(r.value(2), 13) + QLatin1Char(' ') +
                    (NzTexte(r.value(3)) == QLatin1String("RP") ? QLatin1Char('L') : QLatin1Char(' ')) +
                    (Vrai(r.value(4)) ? QLatin1Char('A') : QLatin1Char(' ')) + QStringLiteral("   X ");
            lieuPrecedent = lieu;
            nbBoites(QLatin1Char('/') + QString::number(goulottes));
        } else {
            ligne += QStringLiteral("X ");
        }
    }
    // The last chute has no following row to push its line out, so it is added here.
    if (!ligne.isEmpty())
        lignes_ << ligne;
    return {};
}

// The list is announced empty, then again once filled, also after a failed read so that the window
// shows the lines obtained. On failure the label and frameVisible_ stay as they are.
void ContenuTampon::AfficheContenuTampon()
{
    lignes_.clear();
    emit ListeChanged();
    nbBoites(QStringLiteral("--"));
    qint32 boites = 0;
    const platform::DbError e = tri_ == kTriDate ? remplitParDate(boites) : remplitParLieu(boites);
    emit ListeChanged();
    if (e.failed()) {
        // The mark quoted at the end shows which read failed: "--" for the order by date, "**" for
        // the order by place.
        station_.Messages().AfficheMessage(Traces::Horodatage() + QStringLiteral(" Erreur dans MAJ_List_Contenu_Tampon n° ") +
                                               QString::number(e.number) + QLatin1Char(' ') + e.text +
                                               QStringLiteral(" [entete=") + nbBoites_ + QLatin1Char(']'),
                                           QString());
        return;
    }
    nbBoites(QString::number(boites));
    // The frame's visibility has no signal of its own, so ListeChanged is sent once more after it
    // is set.
    frameVisible_ = boites > 0;
    emit ListeChanged();
    OperationsStock::TraiteEvenements();
}

void ContenuTampon::SupprimeAttenteValidation()
{
    // Logged before InitListeAttente, while the batch can still be read. Entry 1 is the first
    // pending box; entry 0 is the model the boxes are copied from.
    if (station_.NbBoitesAttente > 0)
        station_.Messages().AfficheMessage(Traces::Horodatage() + QStringLiteral(" SUPPRIME attente VALIDATION ") +
                                               station_.TabAttenteTampon[1].Cip + QStringLiteral(" x") +
                                               QString::number(station_.NbBoitesAttente) + QStringLiteral(" dans ") +
                                               station_.ListeGoulAttenteValidation,
                                           QStringLiteral("T"));
    // Done even with nothing pending: the code entry also calls this method just to bring the
    // panels and LEDs back to waiting for a scan.
    station_.InitListeAttente();
    (void)leds_.AllumeLedGoulotte(QString(), true, false, 0);
    panneaux_.AfficheMsgTampon(station_.Traduction().Message(kMsgEnAttenteScan), PanneauxTampon::kVert);
    AfficheContenuTampon();
    panneaux_.AfficheClavierTampon(false);
    panneaux_.AfficheBtForceRgtProduit(false);
    panneaux_.RendFocusSaisieCode();
}

void ContenuTampon::SupprimeProduitsZoneChargement(const QString& filtre)
{
    Traces& m = station_.Messages();
    m.AfficheMessage(QStringLiteral("SUPPRIME PRODUITS DE LA ZONE DE CHARGEMENT (filtre=") + filtre + QLatin1Char(')'),
                     QStringLiteral("T"));
    // The place the gripper is loading from keeps its boxes, as the list's double-click does.
    // Texts are bound as texts, never as Null (a null QString binds Null).
    const QString gripper = station_.LieuEnCoursGripper.isNull() ? QStringLiteral("") : station_.LieuEnCoursGripper;
    // Compares as many leading characters as the filter has: "a12" matches places starting with
    // "A12". An empty filter compares zero characters, '' = '', and so matches every place, a Null
    // one included thanks to coalesce. No LIKE is used, so "%" has no special meaning.
    const QString condition = QStringLiteral(
        "CodeChargeur = ? AND Zone = 'T' AND upper(substr(coalesce(Lieu, ''), 1, ?)) = upper(?)");
    const QVariantList params{station_.NumChargeur, static_cast<qint32>(filtre.size()),
                              filtre.isNull() ? QStringLiteral("") : filtre};
    platform::DbError e;
    {
        // The count of kept boxes and the deletion share one transaction, so the number told to
        // the operator fits what was deleted. The commit is reached only if both succeeded.
        platform::Transaction tr(station_.BaseDAO);
        e = tr.beginError();
        QVariant gardees = 0;
        if (e.ok() && !gripper.isEmpty())
            e = station_.BaseDAO.value(QStringLiteral("SELECT count(*) FROM ULX_ListeProduits WHERE ") + condition +
                                           QStringLiteral(" AND Lieu = ?"),
                                       QVariantList(params) << gripper, gardees);
        // With no gripper place the test ? <> '' is false and nothing is spared, not even boxes
        // whose place is empty. That is why gripper is bound twice.
        if (e.ok())
            e = station_.BaseDAO.exec(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE ") + condition +
                                          QStringLiteral(" AND NOT (? <> '' AND coalesce(Lieu, '') = ?)"),
                                      QVariantList(params) << gripper << gripper);
        if (e.ok())
            e = tr.commit();
        if (e.ok() && gardees.toInt() > 0)
            m.AfficheMessage(Traces::Horodatage() + QLatin1Char(' ') + gripper + QStringLiteral(" (") +
                                 QString::number(gardees.toInt()) + QStringLiteral(") ") +
                                 station_.Traduction().Message(kMsgGoulotteGripper),
                             QStringLiteral("T"));
    }
    m.TraceErreurBase(QStringLiteral("SupprimeProduitsZoneChargement"), e);
    AfficheContenuTampon();
}

void BrancheContenuTampon(Station& station, ContenuTampon& contenu)
{
    // The callback holds a reference, so contenu must live for as long as the station may call it.
    station.SurAfficheContenuTampon = [&contenu] { contenu.AfficheContenuTampon(); };
}

void ContenuTampon::Option_Tri_Contenu_Tampon_Click(int index)
{
    // An index other than kTriDate counts as the order by place.
    tri_ = index == kTriDate ? kTriDate : kTriLieu;
    AfficheContenuTampon();
    panneaux_.RendFocusSaisieCode();
}

void ContenuTampon::Bt_Raffraichir_Liste_Contenu_Tampon_Click()
{
    AfficheContenuTampon();
    panneaux_.RendFocusSaisieCode();
}

void ContenuTampon::Lst_ContenuTampon_DblClick(const QString& ligne)
{
    // A heading or the empty-list line gives "---- ", which also has five characters; the lookup
    // below then finds a row only if a place has that very name.
    const QString lieu = ligne.left(5);
    if (!lieu.isEmpty() && lieu == station_.LieuEnCoursGripper) {
        station_.Operator().MsgBox(station_.Traduction().Message(kMsgGoulotteGripper), MsgButtons::OkOnly,
                                   MsgIcon::Critical);
        return;
    }
    if (lieu.size() == 5) {
        // The highest index is the newest box. It is looked up first and deleted by that index, so
        // exactly one box leaves the chute; no row found means no deletion, and the list is still
        // rebuilt.
        QVariant index;
        platform::DbError e = station_.BaseDAO.value(
            QStringLiteral("SELECT \"index\" FROM ULX_ListeProduits WHERE CodeChargeur = ? AND Zone = 'T' AND Lieu = ? "
                           "ORDER BY \"index\" DESC LIMIT 1"),
            {station_.NumChargeur, lieu}, index);
        if (e.ok() && index.isValid()) {
            e = station_.BaseDAO.exec(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE \"index\" = ?"), {index});
            if (e.ok())
                station_.Messages().AfficheMessage(
                    Traces::Horodatage() + QStringLiteral(" Suppression de la zone de chargement du produit : ") + ligne,
                    QString());
        }
        station_.Messages().TraceErreurBase(QStringLiteral("Lst_ContenuTampon_DblClick"), e);
    }
    AfficheContenuTampon();
    panneaux_.RendFocusSaisieCode();
}

void ContenuTampon::Bt_EffaceContenuTampon_Click()
{
    QString filtre =
        station_.Operator().InputBox(station_.Traduction().Message(kMsgNomGoulottes), QString(), QStringLiteral("*"));
    // An empty answer deletes nothing, whereas "*", the text proposed, becomes the empty filter
    // that stands for all places.
    if (filtre.isEmpty())
        return;
    if (filtre == QLatin1String("*"))
        filtre.clear();
    SupprimeProduitsZoneChargement(filtre);
    panneaux_.RendFocusSaisieCode();
}

void ContenuTampon::Bt_AllumeGoulottesAvecBoites_Click()
{
    // Must come first: it puts every LED out, and would undo the lighting asked for just after.
    SupprimeAttenteValidation();
    if (Bt_All_Leds_Tampon_Click)
        Bt_All_Leds_Tampon_Click(3);
}
