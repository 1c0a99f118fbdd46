/*
 * Counts the boxes in dispensing-machine chutes by laser distance and writes the result into
 * posauto. For one chute, a query gathers its geometry, Compte checks it and lights the laser,
 * Mesure moves the carriage and turns the reading into a number of boxes, and Memorise stores that
 * number or the error text. Results travel as text: either digits or an "Err:I.." code, which
 * later steps tell apart with EstErreur. The button handler walks the chutes matching a filter
 * through the same path, and BrancheLasers exposes the measure and the count as callbacks of the
 * station.
 */
#include "station/learning/InventaireLaser.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/learning/CarteLasers.h"
#include "station/motion/Robot.h"
#include "station/stock/Journaux.h"

#include <QDateTime>
#include <QSqlRecord>

#include <cmath>

namespace {

const QString kTag = QStringLiteral("I");
const QString kFamille = QStringLiteral("I");
const QString kNomBouton = QStringLiteral("Bt_InventairePhysiqueAutomate");

// The last four characters of four blanks and the text: a right-aligned column of four.
QString Colonne4(const QString& texte)
{
    // "87" gives "  87"; a text longer than four characters loses its left end, so "12345" shows
    // as "2345".
    return (QStringLiteral("    ") + texte).right(4);
}

// What the chute's row of the count gives; 0 or empty for what it lacks.
struct Goulotte {
    // 0 means the query found no row; Compte turns it into I08 and Memorise then writes nothing.
    qint32 nPosAuto = 0;
    qint32 PosX = 0, PosZ = 0;
    qint32 LongBoite = 0, profondeur = 0, Face = 0;
    QString libelle;
};

} // namespace

// Returns the count as digits, or an error text. With eteindre false the laser stays lit after the
// measure, for a caller that goes on to another chute and puts the lasers out itself.
QString InventaireLaser::InventaireGoulotteLaser(const QString& cip, const QString& codeGoulotte, bool eteindre)
{
    Traces& m = station_.Messages();
    platform::Database& db = station_.BaseDAO;

    // The chute must hold this product in the sibling's table, be known to this station with
    // its position, and lie in one of its dispensing-machine cabinets; the product must be
    // present. Should several rows match, the chute's first row (by key) is counted.
    QList<QSqlRecord> lignes;
    // codeGoulotte is bound twice: once against the position built from posauto, ignoring case,
    // and once against ULX_DescGoulottes. That second condition is also what ties g to the other
    // tables, as no join does it.
    const platform::DbError e = db.rows(
        QStringLiteral("SELECT p.CIP, p.LIBELLE, g.CodeGoulotte, m.CodeChargeur, m.profondeur, g.PosX, g.PosZ, "
                       "p.LongBoite, b.LongGoulotteMeuble, a.Stock, a.DateInventaire, a.MsgInv, m.Face, a.nPosAuto "
                       "FROM ULX_DescGoulottes g, ((PRODUITS p INNER JOIN posauto a ON p.CIP = a.CIP) "
                       "INNER JOIN [base MEUBLES] b ON a.Meuble = b.MEUBLE) "
                       "INNER JOIN ULX_DescMeubles m ON a.Meuble = m.NomMeuble "
                       "WHERE p.CIP = ? AND ") +
            PositSql(QStringLiteral("a")) +
            QStringLiteral(" = ? COLLATE NOCASE AND g.CodeGoulotte = ? AND m.CodeChargeur = ? AND p.PRESENT <> 0 "
                           "AND m.typeMeuble = 'A' "
                           "ORDER BY a.nPosAuto LIMIT 1"),
        {cip, codeGoulotte, codeGoulotte, station_.NumChargeur}, lignes);
    if (e.failed()) {
        const QString r = TexteErreurBase(e, kFamille);
        m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" inventaire: ") + codeGoulotte + QLatin1Char(' ') + cip +
                             QStringLiteral(" ") + r,
                         kTag);
        return r;
    }
    // Without a row, g keeps its zeros and the call goes on, so the refusal comes from Compte and
    // is shown by Memorise like other results.
    Goulotte g;
    if (!lignes.isEmpty()) {
        const QSqlRecord& r = lignes.front();
        g.nPosAuto = Entier(r.value(QStringLiteral("nPosAuto")));
        g.PosX = Entier(r.value(QStringLiteral("PosX")));
        g.PosZ = Entier(r.value(QStringLiteral("PosZ")));
        g.LongBoite = Entier(r.value(QStringLiteral("LongBoite")));
        g.profondeur = Entier(r.value(QStringLiteral("profondeur")));
        g.Face = Entier(r.value(QStringLiteral("Face")));
        g.libelle = NzTexte(r.value(QStringLiteral("LIBELLE")));
    }

    // Padded then cut to 30 characters, so that the results line up whatever the length of the
    // product's label.
    m.AfficheMessageSuite(Traces::Horodatage() + QStringLiteral(" inventaire: ") +
                              (codeGoulotte + QLatin1Char(' ') + cip + QLatin1Char(' ') + g.libelle +
                               QString(30, QLatin1Char(' ')))
                                  .left(30) +
                              QStringLiteral("... "),
                          kTag);

    const QString resultat = Compte(g.nPosAuto, g.PosX, g.PosZ, g.LongBoite, g.profondeur, g.Face, eteindre);
    // The board's exchanges run to their answers, so a count that failed on the board or the
    // carriage while the operator's stop is pending was abandoned by it (the move is): the
    // chute was not counted, and its row stays as it was so that the chute stays due.
    if (g.nPosAuto >= 1 && InventaireBloque(resultat) && (station_.ArretDemande || station_.ArretUrgenceDemande)) {
        // The error is still returned to the caller; only the write to posauto is skipped.
        m.AfficheMessageSuite(resultat, kTag);
        m.AfficheMessage(QStringLiteral("  (non mémorisée: annulation demandée)"), kTag);
        return resultat;
    }
    return Memorise(g.nPosAuto, resultat);
}

// Refuses incomplete data before touching the board or the carriage. The order matters: an unknown
// chute has zeros everywhere, and testing nPosAuto first gives it I08 rather than I01.
QString InventaireLaser::Compte(qint32 nPosAuto, qint32 posX, qint32 posZ, qint32 longBoite, qint32 profondeur,
                                qint32 face, bool eteindre)
{
    if (nPosAuto == 0)
        return QStringLiteral("Err:I08-goulotte inconnu");
    if (posX == 0 || posZ == 0)
        return QStringLiteral("Err:I01-pos XZ inconnu");
    // longBoite is the divisor in Mesure, so 0 must not get past here.
    if (longBoite == 0)
        return QStringLiteral("Err:I06-Long Boite inconnu");
    if (profondeur == 0)
        return QStringLiteral("Err:I02-Long Goulotte inconnu");
    if (face == 0)
        return QStringLiteral("Err:I07-Face Inconnu inconnu");

    // The slanted laser of the chute's face, the three others off.
    const qint32 laser = face == 1 ? 2 : 4;
    const QString allumage = lasers_.AllumeSeul(laser);
    if (allumage != kOk)
        return QStringLiteral("Err:I03-defaut reponse carte control Lasers: ") + allumage;

    // The result is held so that the laser can be put out after a failed measure as well as a good
    // one; the answer to OFF does not alter the count.
    const QString resultat = Mesure(laser, posX, posZ, longBoite, profondeur);
    if (eteindre)
        (void)lasers_.CommandeLaser(laser, QStringLiteral("OFF"));
    return resultat;
}

// Worked example: a chute 800 mm deep, DistLaserPlateau 50 and a reading of 350 give 800 + 50 -
// 350 = 500 mm of boxes; with boxes of 100 mm the answer is "5".
QString InventaireLaser::Mesure(qint32 laser, qint32 posX, qint32 posZ, qint32 longBoite, qint32 profondeur)
{
    Traces& m = station_.Messages();
    const ParamLaser& p = station_.Params().TabLasers[static_cast<std::size_t>(laser)];

    qint32 x = 0, z = 0;
    // Gives in x and z the carriage target for this laser; when it answers false, nothing has
    // moved.
    if (!PositionControleLaser(station_.Params(), laser, posX, posZ, x, z))
        return QStringLiteral("Err:I05-Hors Zone deplacement");
    const QString depl = robot_.Depl.demDeplXZ(x, z, QStringLiteral("Depl.Normal"));
    if (depl != kOk)
        return QStringLiteral("Err:I04-") + depl;

    // Filled by the call but not used here: the distance is taken from the returned text.
    qint32 brut = 0;
    const QString mesure = lasers_.MesureLaser(laser, brut, 7);
    if (EstErreur(mesure))
        return QStringLiteral("Err:I03-Rep controlLasers: (") + mesure + QLatin1Char(')');

    const bool detail = station_.Options().TraceDetaillee();
    const qint64 b = ArrondiLong(Parametres::ValeurNumerique(mesure));
    // A reading below 1 mm counts as an empty chute, not as an error, so Memorise will set the
    // stock to 0.
    if (b < 1)
        return QStringLiteral("0");
    if (detail)
        m.AfficheMessageSuite(QStringLiteral(" (LongMesurée=") + Colonne4(TexteEntier(b)) + QStringLiteral("mm) "), kTag);

    // The boxes fill the chute from its far end up to the nearest box the laser sees.
    const qint64 d = std::min<qint64>(qint64{profondeur} + p.DistLaserPlateau - b, profondeur);
    // The minimum above keeps a very short reading from giving more than the chute's depth. A
    // reading at or past the far end leaves nothing, hence no box. The 14 blanks are as wide as
    // the "(nnnn boites) " text, which keeps the trace aligned.
    if (d < 1) {
        if (detail)
            m.AfficheMessageSuite(QString(14, QLatin1Char(' ')), kTag);
        return QStringLiteral("0");
    }
    const double boites = static_cast<double>(d) / longBoite;
    // The tenth of a box is for the trace only; the value returned is a whole number.
    if (detail)
        m.AfficheMessageSuite(QStringLiteral("(") + Colonne4(QString::number(std::nearbyint(boites * 10.0) / 10.0)) +
                                  QStringLiteral(" boites) "),
                              kTag);
    return TexteEntier(ArrondiLong(boites));
}

// Returns the result it was given, or the database error text when the write failed.
QString InventaireLaser::Memorise(qint32 nPosAuto, const QString& resultat)
{
    Traces& m = station_.Messages();
    if (nPosAuto < 1) {
        m.AfficheMessage(resultat, kTag);
        return resultat;
    }

    platform::Database& db = station_.BaseDAO;
    Journaux journaux(station_);
    QString ligne;
    // Tells a committed write from a row that has vanished, since both leave ecrit without an
    // error.
    bool ligneEcrite = false;
    // The chute's count and its journal row are kept together or not at all.
    const auto ecrit = [&]() -> platform::DbError {
        platform::Transaction t(db);
        if (t.beginError().failed())
            return t.beginError();
        QList<QSqlRecord> lignes;
        // Read again inside the transaction: the measure takes time, and the correction must be
        // worked out from the stock as it stands now.
        platform::DbError e = db.rows(QStringLiteral("SELECT nPosAuto, Stock, DateInventaire, MsgInv, Meuble, Rail, "
                                                     "Colonne, Cip, ") +
                                          PositSql(QStringLiteral("a")) +
                                          QStringLiteral(" AS Posit FROM posauto a WHERE nPosAuto = ?"),
                                      {nPosAuto}, lignes);
        if (e.failed() || lignes.isEmpty())
            return e;
        const QSqlRecord& r = lignes.front();
        const QString maintenant = MaintenantBase();
        // An error leaves Stock alone but still stamps the date. MsgInv gets the first 15
        // characters, enough for the code: "Err:I01-pos XZ inconnu" is cut after "XZ ".
        if (EstErreur(resultat)) {
            e = db.exec(QStringLiteral("UPDATE posauto SET MsgInv = ?, DateInventaire = ? WHERE nPosAuto = ?"),
                        {resultat.left(15), maintenant, nPosAuto});
            if (e.failed())
                return e;
            ligne = resultat;
        } else {
            const qint32 ancien = Entier(r.value(QStringLiteral("Stock")));
            const qint32 nouveau = resultat.toInt();
            e = db.exec(QStringLiteral("UPDATE posauto SET Stock = ?, MsgInv = 'Ok Ulmix', DateInventaire = ? "
                                       "WHERE nPosAuto = ?"),
                        {nouveau, maintenant, nPosAuto});
            if (e.failed())
                return e;
            ligne = resultat + QStringLiteral(" boite(s)");
            // Only a real change is journalled: 5 becoming 4 shows "correction 5 -> 4" and is
            // noted with "=4". A failed note returns before the commit, so the new stock is not
            // kept without its journal row.
            if (nouveau != ancien) {
                ligne += QStringLiteral("  correction ") + TexteEntier(ancien) + QStringLiteral(" -> ") + TexteEntier(nouveau);
                if (!journaux.NoteModifQStock(NzTexte(r.value(QStringLiteral("Cip"))),
                                              NzTexte(r.value(QStringLiteral("Posit"))), ancien, nouveau,
                                              QStringLiteral("ULX-inv"), QStringLiteral("=") + TexteEntier(nouveau)))
                    return journaux.DerniereErreur;
            }
        }
        e = t.commit();
        ligneEcrite = e.ok();
        return e;
    };

    const platform::DbError e = ecrit();
    if (e.failed()) {
        // Nothing of the count was kept: the caller must not take it for the chute's stock.
        const QString r = TexteErreurBase(e, kFamille);
        m.AfficheMessage(resultat + QStringLiteral(" -> non mémorisé: ") + r, kTag);
        return r;
    }
    if (!ligneEcrite) {
        // The row went away while the chute was counted: nothing to write it into.
        m.AfficheMessage(resultat + QStringLiteral(" (goulotte disparue, non mémorisé)"), kTag);
        return resultat;
    }
    // Shown only now, after the commit, so the screen never announces a correction that was not
    // kept.
    m.AfficheMessageSuite(ligne, kTag);
    m.AfficheMessage(QStringLiteral("  (mémorisée)"), kTag);
    return resultat;
}

void InventaireLaser::Bt_InventairePhysiqueAutomate_Click()
{
    Traces& m = station_.Messages();
    // The guard is held until the handler returns; an empty one means the function may not start.
    const std::optional<FonctionsEnCours::Garde> fonction =
        DemarreFonctionLaser(station_, QStringLiteral("inventaire physique de l'automate"), true);
    if (!fonction)
        return;

    // A stop left over from earlier would otherwise end the walk after its first chute.
    station_.ArretDemande = false;
    QString reponse = station_.Operator().InputBox(
        station_.Traduction().Message(56) + QLatin1Char('\r') + QStringLiteral("(M, MRR, MRRCC, *)"), QString(), QString());
    reponse = reponse.toUpper();
    // Must stop here: every position starts with the empty text, so an empty filter would
    // designate all chutes.
    if (reponse.isEmpty())
        return;

    // Another station's chute is refused by the count itself.
    QList<GoulotteProduit> goulottes;
    const platform::DbError e = GoulottesProduitsPresents(station_.BaseDAO, goulottes);
    if (e.failed()) {
        m.TraceErreurBase(QStringLiteral("Bt_InventairePhysiqueAutomate_Click"), e);
        return;
    }

    // No return may be added between here and the end, or the button would stay disabled.
    station_.Options().SetEnabled(kNomBouton, false);
    for (const GoulotteProduit& g : goulottes) {
        if (g.Designee(reponse))
            (void)InventaireGoulotteLaser(g.Cip, g.Posit, false);
        // Tested after each chute, including those the filter passes over.
        if (station_.ArretDemande) {
            m.AfficheMessage(QStringLiteral("annulation inventaire demandée"), QString());
            break;
        }
        OperationsStock::TraiteEvenements();
    }
    // Whatever ended the walk, no laser stays on.
    (void)lasers_.CommandeLaser(0, QStringLiteral("OFF"));
    m.AfficheMessage(QStringLiteral("FIN INVENTAIRE"), QString());
    station_.Options().SetEnabled(kNomBouton, true);
}

// Accepts an exact product code, "*", or the beginning of a position: "A01" takes "A0103" and
// "A0112". The comparison respects case, which is why the handler puts the answer in upper case.
bool GoulotteProduit::Designee(const QString& cible) const
{
    return Cip == cible || cible == QLatin1String("*") || Posit.startsWith(cible);
}

// Gives one entry per posauto row, so a product held in several chutes appears several times. The
// list is emptied first, and the error is left to the caller.
platform::DbError GoulottesProduitsPresents(platform::Database& db, QList<GoulotteProduit>& liste)
{
    liste.clear();
    QList<QSqlRecord> lignes;
    const platform::DbError e = db.rows(
        QStringLiteral("SELECT p.CIP, ") + PositSql(QStringLiteral("a")) +
            QStringLiteral(" AS Posit FROM PRODUITS p INNER JOIN posauto a ON p.CIP = a.CIP WHERE p.PRESENT <> 0 "
                           "ORDER BY Posit, a.nPosAuto"),
        {}, lignes);
    for (const QSqlRecord& r : lignes)
        liste.append({NzTexte(r.value(0)), NzTexte(r.value(1))});
    return e;
}

// True for the codes that concern the equipment or I99, as opposed to those about the chute's own
// data such as I01 or I06.
bool InventaireBloque(const QString& reponse)
{
    QString detail;
    const QString code = DecodeErreur(reponse, detail);
    return code == QLatin1String("I99") || code == QLatin1String("I04") || code == QLatin1String("I03");
}

// The callbacks hold references, so lasers and inventaire must live as long as the station may
// call them.
void BrancheLasers(Station& station, CarteLasers& lasers, InventaireLaser& inventaire)
{
    station.SurMesureLaser = [&lasers](qint32 laser, qint32& brut, qint32 echantillons) {
        return lasers.MesureLaser(laser, brut, echantillons);
    };
    station.SurInventaireGoulotteLaser = [&inventaire](const QString& cip, const QString& goulotte, bool eteindre) {
        return inventaire.InventaireGoulotteLaser(cip, goulotte, eteindre);
    };
}
