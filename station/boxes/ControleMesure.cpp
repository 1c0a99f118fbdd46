/*
 * Has the gripper measure one box, compares the result with the box's recorded width and length,
 * and settles what becomes of the product's record and of the box. MesureBoiteGripper drives the
 * sequence: identification, plausibility test, comparison, then the move back along the belt. A
 * close measure is averaged into PRODUITS; a distant one is parked there as text and confirmed or
 * replaced by the next distant one. The other methods report a failed statement through
 * DerniereErreur, which IssueEchec turns into the result, so nothing may overwrite it in between.
 * Messages about rows changed in a transaction are queued and written after its commit.
 */
#include "station/boxes/ControleMesure.h"

#include "station/boxes/ManipulationBoites.h"
#include "station/core/Sounds.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/motion/Robot.h"
#include "station/stock/Journaux.h"

#include <QSqlRecord>

#include <cstdlib>

namespace {

// The last n characters of n zeros followed by the number, as the record texts hold sizes.
QString Chiffres(qint32 v, int n) { return (QString(n, QLatin1Char('0')) + TexteEntier(v)).right(n); }

// The difference is taken in 64 bits so that two extreme values cannot overflow it. The bound is
// included: 100 and 102 agree, 100 and 103 do not.
bool Proche(qint32 a, qint32 b) { return std::abs(static_cast<qint64>(a) - b) <= ControleMesure::Tolerance; }

// A whole number written with digits only; -1 otherwise.
int EntierEnChiffres(const QString& texte)
{
    int v = 0;
    for (const QChar c : texte) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        // There is no overflow test here; the decoder passes at most three characters, so v stays
        // at or below 999. A longer text would need one.
        v = v * 10 + (c.unicode() - '0');
    }
    // An empty text goes through the loop without a refusal and would read as 0, hence the
    // separate test.
    return texte.isEmpty() ? -1 : v;
}

// The mean of a recorded and a measured size, a half going towards the recorded one.
qint32 Moyenne(qint32 enregistree, qint32 mesuree)
{
    const qint64 s = static_cast<qint64>(enregistree) + mesuree;
    // Integer division truncates towards zero, so a negative sum is rounded down by hand: s = -3
    // gives -((3 + 1) / 2) = -2, whereas s / 2 would give -1.
    const qint64 plancher = s >= 0 ? s / 2 : -((-s + 1) / 2);
    // With 100 recorded and 101 measured the sum is 201 and the floor 100 is kept; with 101
    // recorded and 100 measured the odd sum adds one and gives 101. A gap of 1 mm therefore leaves
    // the recorded size alone, while 100 and 102 give 101.
    return static_cast<qint32>(enregistree < mesuree ? plancher : (s % 2 != 0 ? plancher + 1 : plancher));
}

// A line of the message zone written after a transaction: no event runs inside one.
struct Ligne {
    QString Texte;
    QString Tag;
    bool Suite = false;
};

// The order of the list matters: a line with Suite set continues the one queued just before it.
void Ecrit(Traces& m, const QList<Ligne>& lignes)
{
    for (const Ligne& l : lignes) {
        if (l.Suite)
            m.AfficheMessageSuite(l.Texte, l.Tag);
        else
            m.AfficheMessage(l.Texte, l.Tag);
    }
}

} // namespace

// The fields of a PRODUITS row that the check needs. Cip is the key as the table holds it and
// serves in the later WHERE clauses; Erreur is the text of the last rejected measure, empty when
// none is pending.
struct ControleMesure::Produit {
    QString Cip, Libelle, Erreur;
    qint32 LargBoite = 0, LongBoite = 0, HautBoite = 0, PoidsBoite = 0;
};

// The robot and the bin handler are held by reference and must outlive this object; the station is
// the robot's own.
ControleMesure::ControleMesure(Robot& robot, ManipulationBoites& boites)
    : SuiviErreurBase(QStringLiteral("X")), robot_(robot), station_(robot.station), boites_(boites)
{
}

// Width 95, height 40 and length 120 end the text with " l=095 h=040 L=120". Two characters,
// seventeen for the moment and three groups of six make the 37 that DecodeErreurControlMesure
// insists on, so the two methods must change together.
QString ControleMesure::TexteErreurControlMesure(const QDateTime& moment, qint32 largeur, qint32 hauteur,
                                                 qint32 longueur)
{
    return QStringLiteral("D=") + moment.toString(QStringLiteral("dd/MM/yy HH:mm:ss")) + QStringLiteral(" l=") +
           Chiffres(largeur, 3) + QStringLiteral(" h=") + Chiffres(hauteur, 3) + QStringLiteral(" L=") +
           Chiffres(longueur, 3);
}

void ControleMesure::DecodeErreurControlMesure(const QString& texte, QDateTime& date, qint32& largeur,
                                               qint32& hauteur, qint32& longueur)
{
    // The exact length is checked first, so every fixed position read below lies inside the text.
    if (texte.size() != 37 || !texte.startsWith(QLatin1Char('D')))
        return;
    // Positions count from 1, as in a description of the record, and are shifted for mid(). The
    // separators between the fields are not compared.
    const auto champ = [&texte](qsizetype position, qsizetype n) { return EntierEnChiffres(texte.mid(position - 1, n)); };
    const int jour = champ(3, 2), mois = champ(6, 2), an = champ(9, 2);
    const int heure = champ(12, 2), minute = champ(15, 2), seconde = champ(18, 2);
    const int l = champ(23, 3), h = champ(29, 3), L = champ(35, 3);
    const QDate d(an < 30 ? 2000 + an : 1900 + an, mois, jour);
    const QTime t(heure, minute, seconde);
    // The year needs its own test: an unreadable one is -1, which becomes 1999 and could still
    // form a valid date. An unreadable day, month, hour, minute or second is refused by QDate or
    // QTime, which reject -1.
    if (an < 0 || !d.isValid() || !t.isValid() || l < 0 || h < 0 || L < 0)
        return;
    // The outputs are assigned together once every field has passed, so a caller's defaults
    // survive a bad text whole.
    date = QDateTime(d, t);
    largeur = l;
    hauteur = h;
    longueur = L;
}

// The return value speaks of the statement alone: a product without a row gives true with trouve
// false, and p keeps its defaults. Should several rows share the CIP, the one with the lowest
// rowid is used.
bool ControleMesure::LitProduit(const QString& cip, Produit& p, bool& trouve)
{
    QList<QSqlRecord> lignes;
    DerniereErreur = station_.BaseDAO.rows(
        QStringLiteral("SELECT CIP, LIBELLE, LargBoite, LongBoite, HautBoite, PoidsBoite, ErreurControlMesureBoite "
                       "FROM PRODUITS WHERE CIP = ? ORDER BY rowid LIMIT 1"),
        {cip}, lignes);
    trouve = !lignes.isEmpty();
    if (DerniereErreur.failed() || !trouve)
        return DerniereErreur.ok();
    const QSqlRecord& r = lignes.front();
    // Fields are read by position, so the SELECT list and these indexes must be changed together.
    p.Cip = NzTexte(r.value(0));
    p.Libelle = NzTexte(r.value(1));
    p.LargBoite = NzVar(r.value(2)).toInt();
    p.LongBoite = NzVar(r.value(3)).toInt();
    p.HautBoite = NzVar(r.value(4)).toInt();
    p.PoidsBoite = NzVar(r.value(5)).toInt();
    p.Erreur = NzTexte(r.value(6));
    return true;
}

void ControleMesure::Erreur(const BoiteAMesurer& boite, const QString& cleColonne, const QString& fonction,
                            qint32 status, const QString& texte)
{
    station_.AjoutErreur(boite.Index, boite.Cip, cleColonne, 0, fonction, status, texte);
}

// An empty answer means the gripper was emptied. Any answer other than "Ok" is wrapped whole, so
// its own code stays readable inside the X51 text.
QString ControleMesure::VidePoubelle()
{
    QString poubelle;
    const QString r = boites_.VideGripperDansPoubelle(true, poubelle);
    if (r == QStringLiteral("Ok"))
        return QString();
    // A refused delete stays a database error inside the wrapping.
    if (boites_.DerniereErreur.failed())
        DerniereErreur = boites_.DerniereErreur;
    return QStringLiteral("Err:X51-vidage gripper (") + r + QLatin1Char(')');
}

// The issue comes in by value and goes out with Fin filled, so the gripper status gathered so far
// is kept.
IssueMesure ControleMesure::IssueEchec(IssueMesure issue)
{
    issue.Fin = ResultatEchec(DerniereErreur);
    return issue;
}

// Stamps the check date and clears any pending rejection: one good measure between two bad ones
// means the second bad one starts again as a first. The box's own sizes change after the UPDATE
// has succeeded, so a failure leaves them as they were.
bool ControleMesure::MemoriseMesureCorrecte(BoiteAMesurer& boite, qint32 largeur, qint32 longueur,
                                            QStringList& lignes)
{
    Produit p;
    bool trouve = false;
    if (!LitProduit(boite.Cip, p, trouve))
        return false;
    // Without a product row there is nothing to average into; that is no failure, and the filling
    // goes on with the recorded sizes.
    if (!trouve)
        return true;
    // The statement grows with the sizes that differ. Each added placeholder must be matched at
    // once by its value, and the CIP goes in last because its placeholder ends the text.
    QString sql = QStringLiteral("UPDATE PRODUITS SET DateControlMesureBoite = ?, ErreurControlMesureBoite = ''");
    QVariantList valeurs{platform::SqlDateTime(QDateTime::currentDateTime())};
    // The mean starts from the size recorded for the box, not from the product's LongBoite or
    // LargBoite read above.
    const qint32 longueurMoyenne = Moyenne(boite.Longueur, longueur);
    const qint32 largeurMoyenne = Moyenne(boite.Largeur, largeur);
    // A size measured as recorded leaves the product's own value alone.
    if (longueur != boite.Longueur) {
        sql += QStringLiteral(", LongBoite = ?");
        valeurs << longueurMoyenne;
    }
    if (largeur != boite.Largeur) {
        sql += QStringLiteral(", LargBoite = ?");
        valeurs << largeurMoyenne;
    }
    valeurs << p.Cip;
    DerniereErreur = station_.BaseDAO.exec(sql + QStringLiteral(" WHERE CIP = ?"), valeurs);
    if (DerniereErreur.failed())
        return false;
    // The mean can fall back on the recorded size: 120 recorded and 121 measured give 120. Then
    // neither the box nor the message zone has a change to show.
    if (longueur != boite.Longueur && longueurMoyenne != boite.Longueur) {
        boite.Longueur = longueurMoyenne;
        lignes << Traces::Horodatage() + QStringLiteral(" mémorise pour ") + boite.Cip + QStringLiteral(" Long = ") +
                      TexteEntier(longueurMoyenne);
    }
    if (largeur != boite.Largeur && largeurMoyenne != boite.Largeur) {
        boite.Largeur = largeurMoyenne;
        lignes << Traces::Horodatage() + QStringLiteral(" mémorise pour ") + boite.Cip + QStringLiteral(" Larg = ") +
                      TexteEntier(largeurMoyenne);
    }
    return true;
}

// Each return before the commit abandons the whole change, including the journal line and the
// boxes already moved. The messages gathered in apres are then dropped too.
bool ControleMesure::ChangeTailleProduit(const Produit& p, qint32 largeur, qint32 longueur)
{
    platform::Database& db = station_.BaseDAO;
    const QDateTime maintenant = QDateTime::currentDateTime();
    const qint32 ancienneLongueur = p.LongBoite;
    QList<Ligne> apres;
    // The product's size, its journal line and its boxes change together or not at all.
    platform::Transaction t(db);
    DerniereErreur = t.beginError();
    if (DerniereErreur.failed())
        return false;
    // A measure equal to the product's present size is still stamped as checked below, but adds no
    // line to the product journal.
    if (p.LargBoite != largeur || p.LongBoite != longueur) {
        Journaux journaux(station_);
        const QString detail = QStringLiteral("l=") + Chiffres(largeur, 4) + QStringLiteral(";H=") +
                               Chiffres(p.HautBoite, 4) + QStringLiteral(";L=") + Chiffres(longueur, 4) +
                               QStringLiteral(";P=") + Chiffres(p.PoidsBoite, 5);
        if (!journaux.NoteModifProduitsParams(QStringLiteral("ProdDIM"), p.Cip, detail, QString())) {
            DerniereErreur = journaux.DerniereErreur;
            return false;
        }
    }
    // Emptying ErreurControlMesureBoite closes the confirmation: the next distant measure counts
    // as a first one.
    DerniereErreur = db.exec(
        QStringLiteral("UPDATE PRODUITS SET DateControlMesureBoite = ?, ErreurControlMesureBoite = '', LargBoite = ?, "
                       "LongBoite = ?, DateModif = ?, heureModif = ?, ModeModif = 'Modif dim.' WHERE CIP = ?"),
        {platform::SqlDateTime(maintenant), largeur, longueur, platform::SqlDate(maintenant.date()),
         platform::SqlTime(maintenant.time()), p.Cip});
    if (DerniereErreur.failed())
        return false;

    QList<QSqlRecord> boites;
    // The sort carries the calculation below: the boxes of one chute come together, the deepest
    // PosY first, and k counts them in that order. Gripper boxes are read as well because they
    // need the new sizes.
    DerniereErreur = db.rows(QStringLiteral("SELECT \"index\", Zone, Lieu, PosY FROM ULX_ListeProduits "
                                            "WHERE CodeChargeur = ? AND (Zone = 'T' OR Zone = 'G') AND Cip = ? "
                                            "ORDER BY Lieu, PosY DESC"),
                             {station_.NumChargeur, p.Cip}, boites);
    if (DerniereErreur.failed())
        return false;
    // In each loading-zone chute the boxes, from the back, move by 1, 2, 3 ... times the
    // change of length.
    qint32 k = 0;
    QString dernierLieu;
    for (const QSqlRecord& r : boites) {
        const QString index = NzTexte(r.value(0));
        const QString zone = NzTexte(r.value(1));
        const QString lieu = NzTexte(r.value(2));
        qint32 posY = NzVar(r.value(3)).toInt();
        apres << Ligne{Traces::Horodatage() + QStringLiteral(" MAJ taille de la boite i=") + index + QStringLiteral(" dans ") +
                           zone + QLatin1Char('-') + lieu,
                       kTagBoites};
        // Gripper boxes take the new sizes but keep their PosY; chute boxes move when the length
        // has changed.
        if (zone.compare(QStringLiteral("T"), Qt::CaseInsensitive) == 0 && ancienneLongueur != longueur) {
            apres << Ligne{Traces::Horodatage() + QStringLiteral(" MAJ PosY de la boite i=") + index +
                               QStringLiteral(" dans ") + zone + QLatin1Char('-') + lieu + QStringLiteral("  ") +
                               TexteEntier(posY) + QStringLiteral(" --> "),
                           kTagBoites, true};
            if (lieu.compare(dernierLieu, Qt::CaseInsensitive) != 0) {
                k = 1;
                dernierLieu = lieu;
            }
            // With the length going from 120 to 130, boxes at 400, 280 and 160 move by -10, -20
            // and -30 to 390, 260 and 130: the gaps become the new length.
            posY += (ancienneLongueur - longueur) * k;
            apres << Ligne{TexteEntier(posY), kTagBoites};
            ++k;
        }
        DerniereErreur = db.exec(
            QStringLiteral("UPDATE ULX_ListeProduits SET Largeur = ?, Longueur = ?, PosY = ? WHERE \"index\" = ?"),
            {largeur, longueur, posY, r.value(0)});
        if (DerniereErreur.failed())
            return false;
    }
    DerniereErreur = t.commit();
    if (DerniereErreur.failed())
        return false;
    // Written after the commit, so the message zone does not announce a change that was undone.
    Ecrit(station_.Messages(), apres);
    return true;
}

// An empty Fin lets the filling continue. The box passed in may come back with new sizes, which
// the final move already uses.
IssueMesure ControleMesure::MesureBoiteGripper(BoiteAMesurer& boite, const QString& cleColonne, qint32 faceSource)
{
    DerniereErreur = {};
    Traces& m = station_.Messages();
    IssueMesure issue;
    m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" demande mesure boite ") + boite.Cip + QStringLiteral("  i=") +
                         TexteEntier(boite.Index),
                     kTagBoites);
    qint32 longueur = 0, largeur = 0, troisieme = 0;
    // The results arrive as length, width and a third size. On a failure the box is neither moved
    // nor binned here, and the product's row is untouched.
    if (!robot_.Gripper.CdeGripper(boite.Cip, boite.Longueur, boite.Largeur, boite.Hauteur, QStringLiteral("IDENTIFYPACK"),
                                   0, 0, 1, 1, issue.Status, longueur, largeur, troisieme)) {
        Erreur(boite, cleColonne, QStringLiteral("IDPK"), issue.Status, QStringLiteral("Err: Gripper (mesure)"));
        issue.Fin = QStringLiteral("Err:X08-défaut gripper(IdentifyPack) status=") + TexteEntier(issue.Status);
        return issue;
    }
    m.AfficheMessageSuite(Traces::Horodatage() + QStringLiteral(" Résultat de la mesure pour ") + boite.Cip +
                              QStringLiteral(" : l=") + TexteEntier(largeur) + QStringLiteral("   L=") + TexteEntier(longueur),
                          kTagBoites);

    QString incoherence;
    // The recorded height stands in for the measured one. An implausible measure is not parked in
    // the product's row, so it cannot confirm a later one.
    if (!CodesBarres::ControleDimensions(largeur, boite.Hauteur, longueur, incoherence)) {
        m.AfficheMessage(QString(), kTagBoites);
        m.AfficheMessage(Traces::Horodatage() + QLatin1Char(' ') + boite.Cip + QLatin1Char(' ') + incoherence, kTagBoites);
        JoueSon(station_, Son::TDimensionIncoherente);
        Erreur(boite, cleColonne, QStringLiteral("IDPK"), issue.Status,
               QStringLiteral("Avt: ") + station_.Traduction().Message(46) + QStringLiteral(" l=") + TexteEntier(largeur) +
                   QStringLiteral(" h=") + TexteEntier(boite.Hauteur) + QStringLiteral(" L=") + TexteEntier(longueur));
        issue.Fin = VidePoubelle();
        issue.VideeDansPoubelle = issue.Fin.isEmpty();
        // The box has left the belt or the emptying failed, so there is nothing to reposition.
        return issue;
    }

    const qint32 dLarg = largeur - boite.Largeur, dLong = longueur - boite.Longueur;
    // Both sizes must agree; one of them more than 2 mm off is enough to take the other branch.
    // The third measured size plays no part.
    if (Proche(largeur, boite.Largeur) && Proche(longueur, boite.Longueur)) {
        m.AfficheMessage(QStringLiteral("  --> dimension correcte"), kTagBoites);
        QStringList lignes;
        if (!MemoriseMesureCorrecte(boite, largeur, longueur, lignes))
            return IssueEchec(issue);
        for (const QString& l : std::as_const(lignes))
            m.AfficheMessage(l, QString());
    } else {
        m.AfficheMessage(QStringLiteral(" --> dimension INCORRECTE   dLarg=") + TexteEntier(dLarg) + QStringLiteral(" dLong=") +
                             TexteEntier(dLong) + QStringLiteral("mm"),
                         kTagBoites);
        Produit p;
        bool trouve = false;
        if (!LitProduit(boite.Cip, p, trouve))
            return IssueEchec(issue);
        // For a product without a row the mismatch is displayed, and the box goes back on the belt
        // with its recorded sizes.
        if (trouve) {
            const QDateTime maintenant = QDateTime::currentDateTime();
            // An unreadable text reads as a measure of size 0 on day 0, which confirms nothing.
            QDateTime dateRejet(QDate(1899, 12, 30), QTime(0, 0));
            qint32 largeurRejet = 0, hauteurRejet = 0, longueurRejet = 0;
            DecodeErreurControlMesure(p.Erreur, dateRejet, largeurRejet, hauteurRejet, longueurRejet);
            // The new measure is held against the parked one, not against the record. With 50 x
            // 120 recorded and 56 x 120 parked, 55 x 121 confirms and becomes the size; 60 x 120
            // is 4 mm away and replaces the parked text.
            const bool confirme = !p.Erreur.isEmpty() && Proche(largeur, largeurRejet) &&
                                  Proche(longueur, longueurRejet) &&
                                  dateRejet.daysTo(maintenant) < JoursConfirmation;
            if (confirme) {
                m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" 2ème mesure identique à la précédente"), kTagBoites);
                m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" MAJ taille dans base BRELITH pour ") + p.Cip +
                                     QLatin1Char(' ') + p.Libelle,
                                 kTagBoites);
                if (!ChangeTailleProduit(p, largeur, longueur))
                    return IssueEchec(issue);
                // Set after the transaction has succeeded, so the caller's box agrees with its
                // row.
                boite.Largeur = largeur;
                boite.Longueur = longueur;
            } else {
                // The third measured size is stored as the height for information; the
                // confirmation above reads it back without comparing it.
                DerniereErreur = station_.BaseDAO.exec(
                    QStringLiteral("UPDATE PRODUITS SET ErreurControlMesureBoite = ? WHERE CIP = ?"),
                    {TexteErreurControlMesure(maintenant, largeur, troisieme, longueur), p.Cip});
                if (DerniereErreur.failed())
                    return IssueEchec(issue);
                JoueSon(station_, Son::TdimensionsIncorrectes);
                // p.Erreur still holds the text read before the UPDATE: (1) marks a first
                // rejection, (2) one that followed an earlier text without confirming it.
                Erreur(boite, cleColonne, QStringLiteral("IDPK"), issue.Status,
                       QStringLiteral("Avt: ") + station_.Traduction().Message(38) +
                           (p.Erreur.isEmpty() ? QStringLiteral(" (1) dLarg=") : QStringLiteral(" (2) dLarg=")) +
                           TexteEntier(dLarg) + QStringLiteral(" dLong=") + TexteEntier(dLong) + QStringLiteral("mm"));
                issue.Fin = VidePoubelle();
                if (!issue.Fin.isEmpty())
                    return issue;
                issue.VideeDansPoubelle = true;
            }
        }
    }

    m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" repositionne la boite sur le gripper ") + boite.Cip +
                         QStringLiteral("  i=") + TexteEntier(boite.Index),
                     kTagBoites);
    qint32 l1 = 0, l2 = 0, l3 = 0;
    // The move works with the sizes as the check left them: a width corrected from 50 to 55 is
    // sent as 55, with 60 as the second distance. It runs on faceSource, whereas the
    // identification was sent with 1.
    if (!robot_.Gripper.CdeGripper(boite.Cip, boite.Longueur, boite.Largeur, boite.Hauteur, QStringLiteral("PACKMOVEUNTIL"),
                                   500, boite.Largeur + 5, 1, faceSource, issue.Status, l1, l2, l3)) {
        Erreur(boite, cleColonne, QStringLiteral("MOVU"), issue.Status, QStringLiteral("Err: Gripper (move Until)"));
        issue.Fin = QStringLiteral("Err:X08-défaut gripper(MoveUntil) status=") + TexteEntier(issue.Status);
        return issue;
    }
    issue.Repositionnee = true;
    return issue;
}
