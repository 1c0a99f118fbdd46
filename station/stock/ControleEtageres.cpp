/*
 * Empties a shelf or a cabinet of its boxes, and lists shelf boxes whose product, width or depth
 * clashes with their neighbours. Rows are read into memory before they are walked, in an order the
 * checks depend on. The two searches carry the previous box's values from row to row and recognise
 * a new column by the key made of Lieu and PosX. Their findings go to the operator's list, while
 * the deletion reports to the message trace.
 */
#include "station/stock/ControleEtageres.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

#include <QSqlRecord>

namespace {

// Ends each search in the list.
QString LigneSeparation()
{
    return QStringList(34, QStringLiteral("-")).join(QLatin1Char(' '));
}

} // namespace

bool ControleEtageres::SupprimeBoitesEtagere(const QString& place)
{
    DerniereErreur = {};
    // Length alone tells a shelf from a cabinet below, so any other length has to be refused here,
    // before the trace or the stock is touched.
    if (place.size() != 3 && place.size() != 1)
        return false;
    Traces& m = station_.Messages();
    const QString tag = QStringLiteral("U");
    platform::Database& db = station_.BaseDAO;
    m.AfficheMessage(Traces::Horodatage(false) + QStringLiteral(" supprime toutes les boites (et erreurs) de l'étagère : ") +
                         place,
                     tag);

    // A shelf is named whole; a cabinet is the first letter of its shelves. The operator's
    // text is bound and matched as it is, so "*" or "%" never stand for other places.
    const bool meuble = place.size() == 1;
    // The same condition and value serve the box query and the error query, so both cover the same
    // places. With "M" the pattern is "M%", which takes in M01 and M12; with "M01" it is plain
    // equality.
    const QString condition = meuble ? QStringLiteral("Lieu LIKE ? ESCAPE '\\'") : QStringLiteral("Lieu = ?");
    const QString valeur = meuble ? platform::EscapeLike(place) + QLatin1Char('%') : place;

    QList<QSqlRecord> boites;
    if (Echec(db.rows(QStringLiteral("SELECT \"index\", Cip, Libelle, Lieu, PosX, PosY FROM ULX_ListeProduits "
                                     "WHERE CodeChargeur = ? AND Zone = 'E' AND %1 ORDER BY Lieu, PosX, PosY")
                          .arg(condition),
                      {station_.NumChargeur, valeur}, boites)))
        return false;
    int nbBoites = 0;
    for (const QSqlRecord& b : boites) {
        m.AfficheMessage(QStringLiteral("    suppr. boite  ") + ColonneAGauche(b.value(1), 13) + QLatin1Char(' ') +
                             ColonneAGauche(b.value(2), 30) + QLatin1Char(' ') +
                             ColonneAGauche(CleColonne(b.value(3), b.value(4)) + QLatin1Char('-') + NzTexte(b.value(5)),
                                            13),
                         tag);
        // Boxes go one statement at a time, each after its trace line, and no transaction is
        // opened here. A failure on the third box leaves two deleted, the third traced but not
        // removed, and the errors still unread.
        if (Echec(db.exec(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE \"index\" = ?"), {b.value(0)})))
            return false;
        TraiteEvenements();
        ++nbBoites;
    }

    QList<QSqlRecord> erreurs;
    if (Echec(db.rows(QStringLiteral("SELECT ID_erreur, Cip, Lieu, Fonction, Msg, CodeErreur FROM ULX_ListeErreurs "
                                     "WHERE CodeChargeur = ? AND lue = 0 AND %1 ORDER BY Lieu, ID_erreur")
                          .arg(condition),
                      {station_.NumChargeur, valeur}, erreurs)))
        return false;
    int nbErreurs = 0;
    for (const QSqlRecord& e : erreurs) {
        m.AfficheMessage(QStringLiteral("    suppr. erreur ") + ColonneAGauche(e.value(1), 13) + QLatin1Char(' ') +
                             ColonneAGauche(e.value(2), 5) + QLatin1Char(' ') + ColonneAGauche(e.value(3), 6) +
                             QLatin1Char(' ') + ColonneAGauche(e.value(4), 30) + QLatin1Char(' ') + NzTexte(e.value(5)),
                         tag);
        // The error stays in the table; it only leaves the list of unread ones.
        if (Echec(ListeErreurs::MarqueLigneLue(db, e.value(0))))
            return false;
        ++nbErreurs;
    }

    m.AfficheMessage(Traces::Horodatage(false) + QStringLiteral(" Nombre de boites supprimées de l'étagère ") + place +
                         QStringLiteral(" (demande utilisateur) = ") + QString::number(nbBoites) + QStringLiteral("   (") +
                         QString::number(nbErreurs) + QStringLiteral(" erreurs associées supprimées)"),
                     tag);
    // The refresh decides the result: false here can mean that the deletions all went through and
    // only the list could not be redrawn.
    return !Echec(station_.Erreurs().AfficheListeErreurs(false));
}

void ControleEtageres::RechBoiteRefDifferente()
{
    DerniereErreur = {};
    OperatorInterface& op = station_.Operator();
    op.AfficheListe();
    op.SetListeTexte(TexteDateHeure(QDateTime::currentDateTime()) +
                     QStringLiteral(" recherche boite de ref differente sur meme lieu (et defaut de largeur) ...") + CrLf());
    // The search relies on a column's boxes having consecutive numbers, front box first.
    if (GenereOrdrePourGET)
        GenereOrdrePourGET(QStringLiteral("E"));
    AjouteListe(QStringLiteral("analyse ..."));

    QList<QSqlRecord> boites;
    // Sorting by ordreGET has to keep the boxes of a column next to each other, since a group ends
    // as soon as the key changes.
    if (Echec(station_.BaseDAO.rows(
            QStringLiteral("SELECT \"index\", Lieu, PosX, PosY, Cip, Largeur, Longueur, Hauteur, DateModif "
                           "FROM ULX_ListeProduits WHERE CodeChargeur = ? AND Zone = 'E' ORDER BY ordreGET, \"index\""),
            {station_.NumChargeur}, boites)))
        return;

    // A column is listed only when it mixes products; its lines wait until it ends.
    QStringList groupe;
    bool melange = false;
    const auto termineGroupe = [&] {
        if (!melange)
            return;
        for (const QString& ligne : std::as_const(groupe))
            AjouteListe(ligne);
        AjouteListe(QStringLiteral("-----------"));
    };
    QString clePrecedente, cipPrecedent;
    qint32 largeurPrecedente = 0;
    bool premiere = true;
    for (const QSqlRecord& b : boites) {
        const QString cle = CleColonne(b.value(QStringLiteral("Lieu")), b.value(QStringLiteral("PosX")));
        const QString cip = NzTexte(b.value(QStringLiteral("Cip")));
        const qint32 largeur = Entier(b.value(QStringLiteral("Largeur")));
        const QString ligne = ColonneAGauche(cle, 9) + QStringLiteral(" y=") +
                              ColonneAGauche(b.value(QStringLiteral("PosY")), 3) + QLatin1Char(' ') + cip +
                              QStringLiteral(" l=") + ColonneAGauche(b.value(QStringLiteral("Largeur")), 3) +
                              QStringLiteral(" L=") + ColonneAGauche(b.value(QStringLiteral("Longueur")), 3) +
                              QStringLiteral(" H=") + ColonneAGauche(b.value(QStringLiteral("Hauteur")), 3) +
                              QStringLiteral(" i=") + ColonneAGauche(b.value(QStringLiteral("index")), 6) + QLatin1Char(' ') +
                              TexteDateBase(b.value(QStringLiteral("DateModif")));
        if (premiere || cle == clePrecedente) {
            groupe << ligne;
            // Each box is compared with the one before it only. Product A followed by an empty
            // code counts as a mixture, while an empty code followed by B does not, because an
            // empty previous code is skipped.
            if (!cipPrecedent.isEmpty() && cipPrecedent != cip)
                melange = true;
            // Reported at once, even for a column that mixes nothing, so the line comes above the
            // column's own lines. Widths 52 then 48 are reported, 48 then 52 are not; a previous
            // width of 0 is not compared.
            if (largeurPrecedente != 0 && largeurPrecedente > largeur)
                AjouteListe(QStringLiteral(" ######### DEFAUT LARGEUR  ######## ") + cle);
        } else {
            termineGroupe();
            groupe = QStringList{ligne};
            melange = false;
        }
        clePrecedente = cle;
        cipPrecedent = cip;
        largeurPrecedente = largeur;
        premiere = false;
        TraiteEvenements();
    }
    // The last column has no next row to end it, so it is closed here.
    termineGroupe();
    AjouteListe(LigneSeparation());
    op.AfficheListe();
}

void ControleEtageres::RechBoiteYDefaut()
{
    DerniereErreur = {};
    OperatorInterface& op = station_.Operator();
    platform::Database& db = station_.BaseDAO;
    // Cleared before the loop so that a cancel left from an earlier operation does not end this
    // one after its first box.
    station_.ArretDemande = false;
    op.AfficheListe();
    AjouteListe(QStringLiteral("recherche boite avec Y en défaut / boite précédente du meme lieu..."));

    QList<QSqlRecord> boites;
    // PosY runs downwards so that each column is walked from its deepest box to the front, which
    // lets a box be checked against the one behind it.
    if (Echec(db.rows(QStringLiteral("SELECT \"index\", Lieu, PosX, PosY, Longueur, Cip, Libelle, DateModif "
                                     "FROM ULX_ListeProduits WHERE Zone = 'E' ORDER BY Lieu, PosX, PosY DESC"),
                      {}, boites)))
        return;

    // Empty depths count as 0: a box without its depth, or a cabinet without one, is listed.
    qint32 yPrecedent = 0;
    qint32 profondeur = 0;
    QString clePrecedente;
    for (const QSqlRecord& b : boites) {
        const QString lieu = NzTexte(b.value(QStringLiteral("Lieu")));
        const QString cle = CleColonne(b.value(QStringLiteral("Lieu")), b.value(QStringLiteral("PosX")));
        // The first letter of the key is the cabinet. Going back to 0 on a change makes the next
        // test read the new cabinet's depth; a previous box found at y 0 triggers that read too.
        if (lieu.left(1) != clePrecedente.left(1))
            yPrecedent = 0;
        if (yPrecedent == 0) {
            QVariant p;
            if (Echec(db.value(QStringLiteral("SELECT profondeur FROM ULX_DescMeubles WHERE NomMeuble = ?"), {lieu.left(1)},
                               p)))
                return;
            if (p.isValid())
                profondeur = Entier(p);
        }
        // The deepest box has nothing behind it, so the cabinet's depth takes the place of the
        // previous box.
        if (cle != clePrecedente)
            yPrecedent = profondeur;

        const qint32 longueur = Entier(b.value(QStringLiteral("Longueur")));
        const qint32 y = Entier(b.value(QStringLiteral("PosY")));
        // A box should stand 5 in front of what is behind it. With a depth of 600, a box 100 long
        // is expected at 600 - 100 - 5 = 495, and the next one, 80 long, at 495 - 80 - 5 = 410;
        // found at 412, it is listed with 2mm.
        const qint32 attendu = yPrecedent - longueur - 5;
        if (y != attendu)
            AjouteListe(ColonneAGauche(cle, 9) + QStringLiteral(" y=") + ColonneAGauche(b.value(QStringLiteral("PosY")), 3) +
                        QStringLiteral(" prec=") + ColonneAGauche(QString::number(yPrecedent), 3) +
                        QStringLiteral(" L=") + ColonneAGauche(b.value(QStringLiteral("Longueur")), 3) + QStringLiteral(" i=") +
                        ColonneAGauche(b.value(QStringLiteral("index")), 7) + QLatin1Char(' ') +
                        ColonneAGauche(b.value(QStringLiteral("Cip")), 13) + QLatin1Char(' ') +
                        ColonneAGauche(b.value(QStringLiteral("Libelle")), 20) + QLatin1Char(' ') +
                        TexteDateBase(b.value(QStringLiteral("DateModif"))) + QLatin1Char(' ') +
                        QString::number(y - attendu) + QStringLiteral("mm"));
        // The position found, not the expected one, is the next reference, so one displaced box
        // does not mark the whole column.
        yPrecedent = y;
        clePrecedente = cle;
        TraiteEvenements();
        if (station_.ArretDemande)
            break;
    }
    AjouteListe(LigneSeparation());
    op.AfficheListe();
}
