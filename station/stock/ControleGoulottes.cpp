/*
 * Compares the dispensing machine's chutes with the boxes they have to carry and, on request,
 * switches the loading flag of the products. A first pass measures the known chutes, each against
 * one product; a second looks for product positions that have no chute on record. Both go through
 * one Filtre, which keeps the trays and face asked for and shows progress. The flag belongs to the
 * product, not to the chute, so a change made at one place also counts at its other positions.
 */
#include "station/stock/ControleGoulottes.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

#include <QSet>
#include <QSqlRecord>

namespace {

// Both commands are matched against the action after it is upper-cased, so they must be written in
// capitals.
const QString kValider = QStringLiteral("FORCEPRODACHARGER");
const QString kDevalider = QStringLiteral("FORCEPRODANEPASCHARGER");

// Chute (or position), product code and label, as every line of the check begins.
QString Produit(const QString& goulotte, const QSqlRecord& p)
{
    return ColonneAGauche(goulotte, 5) + QLatin1Char(' ') + ColonneAGauche(p.value(QStringLiteral("CIP")), 13) +
           QLatin1Char(' ') + ColonneAGauche(p.value(QStringLiteral("LIBELLE")), 30);
}

QString MarqueACharger(bool aCharger)
{
    return aCharger ? QStringLiteral("X") : QStringLiteral(" ");
}

} // namespace

// Built once per check with braces, so the order of the members is the order of the initial
// values. Only plateauPrecedent changes afterwards; messages is a reference and must outlive the
// filter.
struct ControleGoulottes::Filtre {
    QString premier, dernier, face;
    Traces& messages;
    QString plateauPrecedent;

    // Within the trays asked for (text comparison of the first three characters) and the face.
    bool Retient(const QString& code, const QVariant& faceMeuble) const
    {
        const QString plateau = code.left(3);
        // Both limits are included. With B02 to B05, chute B0312 gives B03 and is kept, while
        // B0601 gives B06 and is left out.
        return plateau >= premier && plateau <= dernier &&
               (face == QLatin1String("*") || NzTexte(faceMeuble) == face);
    }
    // Progress: the tray of a chute code when it changes.
    void MontrePlateau(const QString& code)
    {
        const QString plateau = code.left(3);
        if (code.size() == 5 && plateau != plateauPrecedent)
            messages.AfficheMessageSuite(plateau, QString());
        plateauPrecedent = plateau;
    }
};

void ControleGoulottes::ControleTailleGoulottes(const QString& action, const QString& premier, const QString& dernier,
                                                const QString& face)
{
    DerniereErreur = {};
    if (RefuseSiFonctionGripper())
        return;
    platform::Database& db = station_.BaseDAO;
    OperatorInterface& op = station_.Operator();
    Traces& m = station_.Messages();
    const QString commande = action.toUpper();
    const QDateTime maintenant = QDateTime::currentDateTime();
    op.SetListeTexte(QStringLiteral("liste des goulottes trop petites pour les produits le ") + TexteDateHeure(maintenant) +
                     CrLf() + QStringLiteral("filtre: ") + premier + QLatin1Char('-') + dernier + QStringLiteral("  face: ") +
                     face + QStringLiteral("   cde=") + action + CrLf() +
                     QStringLiteral("goul: cip:          libelle:                       Acharger DefHauteur DefLargeur") +
                     CrLf());
    Filtre filtre{premier.toUpper(), dernier.toUpper(), face, m, {}};
    const auto changeACharger = [&](const QVariant& cip, bool valeur) {
        return !Echec(db.exec(QStringLiteral("UPDATE PRODUITS SET aCharger = ? WHERE CIP = ?"), {valeur ? 1 : 0, cip}));
    };

    // Pass 1: the learned chutes of the machine's cabinets, against their first present product.
    QList<QSqlRecord> goulottes;
    // No charger number is asked for here: the cabinets of other stations are measured too, while
    // the second pass keeps to this station's.
    if (Echec(db.rows(QStringLiteral("SELECT g.CodeGoulotte, g.Largeur, g.Hauteur, m.Face FROM ULX_DescGoulottes g "
                                     "INNER JOIN ULX_DescMeubles m ON m.NomMeuble = substr(g.CodeGoulotte, 1, 1) "
                                     "WHERE m.typeMeuble = 'A' ORDER BY g.CodeGoulotte"),
                      {}, goulottes)))
        return;
    int enDefaut = 0, avecProduit = 0;
    for (const QSqlRecord& g : goulottes) {
        const QString code = NzTexte(g.value(QStringLiteral("CodeGoulotte")));
        m.AfficheMessageSuite(QStringLiteral("."), QString());
        if (!filtre.Retient(code, g.value(QStringLiteral("Face"))))
            continue;
        filtre.MontrePlateau(code);
        QList<QSqlRecord> produits;
        // LIMIT 1 with this order picks the present product with the lowest nPosAuto. It is read
        // afresh for each chute, so a flag changed at an earlier chute is already seen here.
        if (Echec(db.rows(QStringLiteral("SELECT pr.CIP, pr.LIBELLE, pr.LargBoite, pr.HautBoite, pr.aCharger "
                                         "FROM PRODUITS pr INNER JOIN posauto p ON p.CIP = pr.CIP "
                                         "WHERE pr.PRESENT <> 0 AND %1 = ? COLLATE NOCASE ORDER BY p.nPosAuto LIMIT 1")
                              .arg(PositSql(QStringLiteral("p"))),
                          {code}, produits)))
            return;
        if (produits.isEmpty())
            continue;
        ++avecProduit;
        const QSqlRecord& p = produits.first();
        const bool aCharger = p.value(QStringLiteral("aCharger")).toInt() != 0;
        const qint32 hauteurBoite = Entier(p.value(QStringLiteral("HautBoite")));
        const qint32 largeurBoite = Entier(p.value(QStringLiteral("LargBoite")));
        const qint32 hauteur = Entier(g.value(QStringLiteral("Hauteur")));
        const qint32 largeur = Entier(g.value(QStringLiteral("Largeur")));
        QString defautHauteur, defautLargeur;
        bool defaut = false;
        if (hauteurBoite > hauteur) {
            defautHauteur = QString::number(hauteurBoite - hauteur);
            defaut = true;
        }
        // The width needs 4 to spare, the height none. In a chute 60 wide a box of 56 passes; one
        // of 57 is over 56 and is listed with 57 - 60 + 4 = 1.
        if (largeurBoite > largeur - 4) {
            defautLargeur = QString::number(largeurBoite - largeur + 4);
            defaut = true;
        }
        // A size of 0 must not pass as fitting. The dashes are set after the comparisons so that
        // they replace any number left there: a width of 0 in a chute 3 wide first gives 0 - 3 + 4
        // = 1.
        if (hauteurBoite == 0) {
            defautHauteur = QStringLiteral("-----");
            defaut = true;
        }
        if (largeurBoite == 0) {
            defautLargeur = QStringLiteral("-----");
            defaut = true;
        }
        if (defaut) {
            ++enDefaut;
            AjouteListe(Produit(code, p) + QStringLiteral("    ") + MarqueACharger(aCharger) + QStringLiteral("      ") +
                        FormateChamp(defautHauteur, 9, kChampADroite) + QStringLiteral("  ") +
                        FormateChamp(defautLargeur, 9, kChampADroite));
        } else if (commande == kValider && !aCharger) {
            if (!changeACharger(p.value(QStringLiteral("CIP")), true))
                return;
            AjouteListe(Produit(code, p) + QStringLiteral("  valider"));
        }
        // Not an else of the test above: withdrawing applies to faulty and fitting products alike.
        // The two commands differ, so one run never does both.
        if (commande == kDevalider && aCharger) {
            if (!changeACharger(p.value(QStringLiteral("CIP")), false))
                return;
            AjouteListe(Produit(code, p) + QStringLiteral("  dévalider"));
        }
        TraiteEvenements();
    }
    AjouteListe(QString::number(enDefaut) + QStringLiteral(" goul en défaut sur ") + QString::number(avecProduit) +
                QStringLiteral(" goul avec produit"));
    AjouteListe(QString(50, QLatin1Char('-')));

    // Pass 2: the machine's positions on this station's cabinets that have no learned chute.
    QList<QSqlRecord> positions;
    // PRESENT is not asked for here, unlike in the first pass, so absent products also count.
    // Posit is the text built by PositSql and serves below as the chute code to look for.
    if (Echec(db.rows(QStringLiteral("SELECT pr.CIP, pr.LIBELLE, pr.aCharger, %1 AS Posit, m.Face FROM PRODUITS pr "
                                     "INNER JOIN posauto p ON p.CIP = pr.CIP "
                                     "INNER JOIN ULX_DescMeubles m ON p.Meuble = m.NomMeuble "
                                     "WHERE m.CodeChargeur = ? AND m.typeMeuble = 'A' ORDER BY Posit, p.nPosAuto")
                          .arg(PositSql(QStringLiteral("p"))),
                      {station_.NumChargeur}, positions)))
        return;
    // Without this, the first tray would not be shown if it is the one the first pass ended on.
    filtre.plateauPrecedent.clear();
    // A product cleared at one of its positions reads cleared at the next.
    QSet<QString> devalides;
    int nonReconnues = 0, comptees = 0;
    for (const QSqlRecord& p : positions) {
        const QString posit = NzTexte(p.value(QStringLiteral("Posit")));
        if (!filtre.Retient(posit, p.value(QStringLiteral("Face"))))
            continue;
        m.AfficheMessageSuite(QStringLiteral("."), QString());
        filtre.MontrePlateau(posit);
        QVariant plateaux, goulottesConnues;
        // Positions on a tray that has no record are passed over and enter neither total.
        if (Echec(db.value(QStringLiteral("SELECT count(*) FROM ULX_DescPlateaux WHERE CodePlateau = ?"), {posit.left(3)},
                           plateaux)))
            return;
        if (plateaux.toInt() > 0) {
            ++comptees;
            if (Echec(db.value(QStringLiteral("SELECT count(*) FROM ULX_DescGoulottes WHERE CodeGoulotte = ?"), {posit},
                               goulottesConnues)))
                return;
            if (goulottesConnues.toInt() == 0) {
                ++nonReconnues;
                const QString cip = NzTexte(p.value(QStringLiteral("CIP")));
                // The rows were read before the loop, so aCharger still shows the old value for a
                // product cleared since; the set corrects that. Without it, the same product would
                // be cleared and listed again at each further position.
                const bool aCharger = p.value(QStringLiteral("aCharger")).toInt() != 0 && !devalides.contains(cip.toUpper());
                AjouteListe(Produit(posit, p) + QStringLiteral("    ") + MarqueACharger(aCharger) + QStringLiteral("      ") +
                            QStringLiteral(" goul. non reconnue ULMIX"));
                // Only the withdrawal acts in this pass; the other command lists these positions
                // and leaves the flag alone.
                if (commande == kDevalider && aCharger) {
                    if (!changeACharger(p.value(QStringLiteral("CIP")), false))
                        return;
                    devalides.insert(cip.toUpper());
                    AjouteListe(Produit(posit, p) + QStringLiteral("  dévalider"));
                }
            }
        }
        TraiteEvenements();
    }
    AjouteListe(QString::number(nonReconnues) + QStringLiteral(" goul non reconnue(s) sur ") + QString::number(comptees) +
                QStringLiteral(" goul. avec produit (et plateau ULMIX existe)"));
    // A failed statement returns before this point, so the list is then not displayed here and no
    // end is announced.
    op.AfficheListe();
    m.AfficheMessage(QStringLiteral("fin de recherche"), QString());
}
