/*
 * Finds a chute for a group of boxes, and after the boxes have been put there books them into its
 * stock and makes sure its mouth is clear. RechGoulotteAutomate goes through the product's chutes
 * and fills in the choice without reserving it. ControleGoulotteApresPUTA then adds the boxes to
 * posauto and checks the mouth; the stock found before the addition passes from one step to the
 * other as the base of the expected count. A search that must stop says so in arret, which
 * ResultatArret turns into the final result.
 */
#include "station/boxes/GoulottesAutomate.h"

#include "gripper/records/OperationRecords.h"
#include "station/boxes/ManipulationBoites.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/motion/Robot.h"
#include "station/stock/Journaux.h"
#include "station/stock/OperationsStock.h"
#include "station/stock/Reserve.h"

#include <QDateTime>
#include <QSqlRecord>

#include <cmath>
#include <cstdlib>

namespace {

// An inventory counts as recent up to 0.00207 day (178.8 s) either side of now.
constexpr qint64 kInventaireRecentMs = 178848;

// An empty or unreadable date counts as not recent, so the chute is counted again rather than its
// stored stock believed. The text must have exactly the form given here.
bool InventaireRecent(const QVariant& dateInventaire)
{
    const QDateTime date = QDateTime::fromString(NzTexte(dateInventaire), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!date.isValid())
        return false;
    // The absolute value lets a date slightly ahead of this clock count as recent too.
    return std::llabs(QDateTime::currentDateTime().msecsTo(date)) < kInventaireRecentMs;
}

// A stock figure as a whole number (rounded, halves to even); false for any text that is
// not a number, so that no stock is ever guessed from it.
bool Comptage(const QString& st, qint32& k)
{
    bool ok = false;
    const double v = st.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    k = static_cast<qint32>(std::nearbyint(v));
    return true;
}

// The test for 1 comes first because a negative n converted to size_t would be huge. A group that
// passes also proves the span is not empty, which the calls to front() rely on.
bool GroupeValide(qint32 n, std::size_t taille) { return n >= 1 && static_cast<std::size_t>(n) <= taille; }

} // namespace

// The answer when three pushes have left a box in the mouth; a gripper command that fails gives
// R02 instead.
const QString GoulottesAutomate::R06 = QStringLiteral("Err:R06-defaut après le PUTA (boite coincée)");

QString GoulottesAutomate::R02(qint32 status)
{
    return QStringLiteral("Err:R02-defaut gripper (") + TexteEntier(status) + QLatin1Char(')');
}

// Both references must outlive this object. The station is taken from the robot, so the two always
// belong together.
GoulottesAutomate::GoulottesAutomate(Robot& robot, ManipulationBoites& boites)
    : SuiviErreurBase(QStringLiteral("R")), robot_(robot), boites_(boites), station_(robot.station),
      Message(station_.Messages(), kTagRangement, AfficheurMessages::Heure::Avant)
{
}

// I03 is replaced by a fixed text, I04 is kept whole behind the R01 code, and anything else, such
// as the text of a failed statement, passes unchanged.
QString GoulottesAutomate::ResultatArret(const QString& arret)
{
    QString detail;
    const QString code = DecodeErreur(arret, detail);
    if (code == QLatin1String("I03"))
        return QStringLiteral("Err:R03-defaut inventaire (pas reponse)");
    if (code == QLatin1String("I04"))
        return QStringLiteral("Err:R01-") + arret;
    return arret;
}

// False has two meanings that arret separates: filled, the search had to stop; empty, no chute
// suits and the caller may look elsewhere. The warnings are those of the last chute examined, not
// a sum over all of them.
bool GoulottesAutomate::RechGoulotteAutomate(qint32 n, std::span<BoiteARanger> boites, qint32 face, GoulotteChoisie& choisie,
                                             bool& produitAvecGoulottes, bool& placePourMoins,
                                             Avertissements& avertissements, QString& arret)
{
    DerniereErreur = {};
    // The results are cleared here except produitAvecGoulottes, which this method can set but does
    // not reset: the caller must give it a starting value, and the closing message depends on it.
    placePourMoins = false;
    choisie = {};
    arret.clear();
    // This must precede front(), which is undefined on an empty span.
    if (!GroupeValide(n, boites.size())) {
        Message(QStringLiteral(" groupe de ") + TexteEntier(n) + QStringLiteral(" boite(s) hors de 1 à ") +
                TexteEntier(static_cast<qint32>(boites.size())) + QStringLiteral(": pas de goulotte"));
        return false;
    }
    const BoiteARanger& b1 = boites.front();
    const platform::Database& db = station_.BaseDAO;
    // A failed statement fills arret, so it cannot be mistaken for a product without a suitable
    // chute.
    const auto echecBase = [&](const platform::DbError& e) {
        arret = ResultatEchec(e);
        return false;
    };

    // The product's chutes on this face, the smallest stock first, ties by ORDRE.
    QList<QSqlRecord> goulottes;
    // The inner joins drop a chute whose cabinet is not described for this station and face. The
    // last sort key, nPosAuto, keeps the order stable when stock and ORDRE are equal.
    const platform::DbError e = db.rows(
        QStringLiteral("SELECT p.CIP, p.LargBoite, p.HautBoite, a.nPosAuto, a.Stock, a.StockMaxi, a.ORDRE, "
                       "a.DateInventaire, ") +
            PositSql(QStringLiteral("a")) +
            QStringLiteral(" AS posit, m.profondeur "
                           "FROM (PRODUITS p INNER JOIN posauto a ON p.CIP = a.CIP) "
                           "INNER JOIN ULX_DescMeubles m ON a.Meuble = m.NomMeuble "
                           "WHERE p.CIP = ? AND p.PRESENT <> 0 AND p.aCharger <> 0 AND m.CodeChargeur = ? "
                           "AND m.Face = ? AND m.typeMeuble = 'A' "
                           "ORDER BY a.Stock, a.ORDRE, a.nPosAuto"),
        {b1.Cip, station_.NumChargeur, face}, goulottes);
    if (e.failed())
        return echecBase(e);

    for (const QSqlRecord& r : goulottes) {
        // Set as soon as one row exists, even if every chute is then refused: it tells a product
        // with unsuitable chutes from one with none.
        produitAvecGoulottes = true;
        avertissements = {};
        const qint32 profondeur = Entier(r.value(QStringLiteral("profondeur")));
        const QString code = NzTexte(r.value(QStringLiteral("posit")));
        const QString cip = NzTexte(r.value(QStringLiteral("CIP")));
        const qint32 numPosAuto = r.value(QStringLiteral("nPosAuto")).toInt();
        const qint32 stock = Entier(r.value(QStringLiteral("Stock")));

        // Size of the chute against the group's first box.
        QList<QSqlRecord> desc;
        const platform::DbError ed = db.rows(
            QStringLiteral("SELECT PosX, PosZ, Largeur, Hauteur FROM ULX_DescGoulottes WHERE CodeGoulotte = ?"), {code},
            desc);
        if (ed.failed())
            return echecBase(ed);
        // A chute without a description is treated as a bad size. That also protects the choice
        // further down, which reads the first row of desc without testing it again.
        if (desc.isEmpty()) {
            avertissements.DefautDimension = true;
        } else {
            const qint32 hauteur = Entier(desc.front().value(QStringLiteral("Hauteur")));
            const qint32 largeur = Entier(desc.front().value(QStringLiteral("Largeur")));
            if (hauteur < b1.Hauteur) {
                avertissements.DefautDimension = true;
                Message(QStringLiteral(" défaut Hauteur goulotte mq=") +
                        TexteEntier(Entier(r.value(QStringLiteral("HautBoite"))) - hauteur) + QStringLiteral("mm"));
            }
            // The width needs 4 mm of play: a 60 mm chute accepts a box of 56 mm, and one of 57 mm
            // is refused.
            if (largeur - 4 < b1.Largeur) {
                avertissements.DefautDimension = true;
                Message(QStringLiteral(" défaut Largeur goulotte mq=") +
                        TexteEntier(Entier(r.value(QStringLiteral("LargBoite"))) - largeur + 4) + QStringLiteral("mm"));
            }
        }

        // The chute's stock: a recent inventory, a chute at capacity, or a new inventory.
        const qint32 capacite =
            NbBoitesGoulotte(profondeur, b1.Longueur, Entier(r.value(QStringLiteral("StockMaxi"))));
        // The stock is carried as text whatever its source, so a stored figure and a laser answer
        // go through the same decoding below.
        QString st;
        if (InventaireRecent(r.value(QStringLiteral("DateInventaire")))) {
            st = TexteEntier(stock);
            Message(QStringLiteral(" Utilise le stock de la goulotte ") + code + QStringLiteral(" = ") + st +
                    QStringLiteral(" comme inventaire car il est très récent"));
        } else if (stock == capacite) {
            // At capacity the sum k + n exceeds the limit for any n of 1 or more, so the chute is
            // refused as full without spending time on a laser count.
            st = TexteEntier(stock);
            Message(QStringLiteral(" ne refait pas inventaire car Qstock=CapacitéMax sur goulotte ") + code);
        } else {
            Message(QStringLiteral(" dem inventaire: ") + cip + QLatin1Char(' ') + code + QStringLiteral(" StActuel=") +
                    NzTexte(r.value(QStringLiteral("Stock"))) + QStringLiteral(" ordre=") +
                    NzTexte(r.value(QStringLiteral("ORDRE"))) + QStringLiteral(" Goul=") + TexteEntier(profondeur) +
                    QStringLiteral("mm"));
            st = station_.InventaireGoulotteLaser(cip, code, false);
        }

        qint32 k = 0;
        QString detail;
        const QString codeErreur = DecodeErreur(st, detail);
        // An error code and an answer that is not a number are handled alike: without a count, the
        // room in the chute is unknown.
        if (!codeErreur.isEmpty() || !Comptage(st, k)) {
            // The mark makes the chute's stock count as recent for a while: it is not asked again at once.
            const platform::DbError em =
                db.exec(QStringLiteral("UPDATE posauto SET DateInventaire = ?, MsgInv = 'Ulmix ErrXZ' WHERE nPosAuto = ?"),
                        {platform::SqlDateTime(QDateTime::currentDateTime()), numPosAuto});
            if (em.failed())
                return echecBase(em);
            avertissements.DefautInventaire = true;
            // These two codes end the whole search, with the raw answer left for ResultatArret to
            // translate. Any other failure costs just this chute, and the next one is tried.
            if (codeErreur == QLatin1String("I04") || codeErreur == QLatin1String("I03")) {
                arret = st;
                return false;
            }
            continue;
        }
        // Tested after the inventory, so a chute of the wrong size is still counted, or its failed
        // count marked, but does not contribute to placePourMoins.
        if (avertissements.DefautDimension) {
            Message(QStringLiteral(" Défaut de dimension de la goulotte par rapport au produit"));
            continue;
        }

        // Recorded before the group is tested, since a smaller group might fit: with capacity 10
        // and 8 present, 3 boxes are refused but there is room for 2.
        if (k < capacite)
            placePourMoins = true;
        // Filling the chute exactly is allowed: capacity 10, 8 present and 2 to add give 10, which
        // is not above the limit.
        if (k + n > capacite) {
            Message(QLatin1Char(' ') + code + QStringLiteral(" goulotte pleine !! (ou pas assez de place pour mettre ces ") +
                    TexteEntier(n) + QStringLiteral(" boite(s))  capacité canal=") + TexteEntier(capacite) + QStringLiteral(" stock canal=") +
                    TexteEntier(k));
            avertissements.Pleine = true;
            continue;
        }

        // Chosen: behind the boxes this station already knows in the chute, else from its mouth.
        const QSqlRecord& g = desc.front();
        QVariant yMax;
        const platform::DbError ey = db.value(
            QStringLiteral("SELECT PosY FROM ULX_ListeProduits WHERE Lieu = ? AND CodeChargeur = ? "
                           "ORDER BY PosY DESC, \"index\" LIMIT 1"),
            {code, station_.NumChargeur}, yMax);
        if (ey.failed())
            return echecBase(ey);
        // PosY is a rank in the chute here. If the deepest known box has 4, a group of three gets
        // 5, 6 and 7; with no known box it gets 1, 2 and 3.
        const qint32 base = yMax.isValid() ? Entier(yMax) : 0;
        for (qint32 i = 1; i <= n; ++i)
            boites[static_cast<std::size_t>(i - 1)].PosYRangement = base + i;
        // The choice writes nothing to posauto. The stock moves once AjoutStockGoulotte is called,
        // so the caller must carry NumPosAuto along to it.
        choisie.Lieu = code;
        choisie.X = Entier(g.value(QStringLiteral("PosX")));
        choisie.Z = Entier(g.value(QStringLiteral("PosZ")));
        choisie.Largeur = Entier(g.value(QStringLiteral("Largeur")));
        choisie.NumPosAuto = numPosAuto;
        Message(QStringLiteral(" range ") + TexteEntier(n) + QStringLiteral(" boite(s) dans ") + code);
        return true;
    }

    choisie.Largeur = 0;
    choisie.NumPosAuto = 0;
    if (!produitAvecGoulottes)
        Message(QLatin1Char(' ') + b1.Cip +
                QStringLiteral(" pas pour l'automate (non référencé, pas à charger, goulotte inconnu ...)"));
    return false;
}

// The stock is booked before the mouth is looked at, because the boxes have already left the
// gripper. If the booking fails, its error is returned at once, no gripper command is sent and
// status is left alone.
QString GoulottesAutomate::ControleGoulotteApresPUTA(qint32 n, std::span<const BoiteARanger> boites, qint32 face,
                                                     const QString& place, double deltaW, qint32 numPosAuto,
                                                     qint32& status)
{
    qint32 ancien = 0;
    const QString stock = AjoutStockGoulotte(n, numPosAuto, ancien);
    if (stock != kOk)
        return stock;
    return ControleBoucheGoulotte(n, boites, face, place, deltaW, ancien, status);
}

// ancien receives the stock as it was before the addition; it stays 0 when there is no posauto row
// to update.
QString GoulottesAutomate::AjoutStockGoulotte(qint32 n, qint32 numPosAuto, qint32& ancien)
{
    DerniereErreur = {};
    ancien = 0;
    // A place without a posauto number has no stock to keep, which counts as success.
    if (numPosAuto <= 0)
        return kOk;
    platform::Database& db = station_.BaseDAO;
    // Joins a transaction the caller has open and leaves its end to the caller, who must roll back
    // on a failure; otherwise the addition gets a transaction of its own.
    if (db.inTransaction()) {
        // The caller's transaction carries the stored rows: a failure here undoes them too.
        if (!ajoutStock(n, numPosAuto, ancien))
            return ResultatEchec(DerniereErreur);
        return kOk;
    }
    platform::Transaction t(db);
    // The order is fixed by the short-circuit: begin, add, commit, stopping at the first failure.
    // ancien is then put back to 0, since the addition did not take place.
    if (Echec(t.beginError()) || !ajoutStock(n, numPosAuto, ancien) || Echec(t.commit())) {
        ancien = 0;
        return ResultatEchec(DerniereErreur);
    }
    return kOk;
}

// Needs an open transaction around it, for the update, the reading back and the journal line must
// stand or fall together.
bool GoulottesAutomate::ajoutStock(qint32 n, qint32 numPosAuto, qint32& ancien)
{
    const platform::Database& db = station_.BaseDAO;
    // The stock moves in the statement itself: a station or sibling filling or emptying the
    // same place meanwhile is never overwritten. Read back inside the caller's transaction,
    // the row is this station's until it ends.
    int ecrites = 0;
    // coalesce lets a row without a stock start from 0; NULL + 3 would stay NULL in SQL.
    if (Echec(db.exec(QStringLiteral("UPDATE posauto SET Stock = coalesce(Stock, 0) + ? WHERE nPosAuto = ?"),
                      {n, numPosAuto}, &ecrites)))
        return false;
    // No row has this number: nothing was changed, so there is nothing to journal, and ancien
    // stays 0.
    if (ecrites == 0)
        return true;
    QList<QSqlRecord> lignes;
    if (Echec(db.rows(QStringLiteral("SELECT CIP, Stock, ") + PositSql(QStringLiteral("a")) +
                          QStringLiteral(" AS posit FROM posauto a WHERE nPosAuto = ?"),
                      {numPosAuto}, lignes)))
        return false;
    if (lignes.isEmpty())
        return true;
    const QSqlRecord& r = lignes.front();
    const qint32 nouveau = Entier(r.value(QStringLiteral("Stock")));
    // Worked back from the figure just written: 9 read after adding 3 means 6 before. A value read
    // ahead of the update could already have been changed by another station.
    ancien = nouveau - n;
    Message(QStringLiteral(" - met à jour le stock de l'automate (+") + TexteEntier(n) + QStringLiteral(") => ") + TexteEntier(nouveau) +
            QStringLiteral(" boite(s)"));
    Journaux journaux(station_);
    // A refused journal line makes the whole addition fail, so that no stock change goes without
    // its trace.
    if (!journaux.NoteModifQStock(NzTexte(r.value(QStringLiteral("CIP"))), NzTexte(r.value(QStringLiteral("posit"))),
                                  ancien, nouveau, QStringLiteral("ULX-chg"), QStringLiteral("+") + TexteEntier(n))) {
        (void)Echec(journaux.DerniereErreur);
        return false;
    }
    return true;
}

// Returns "Ok" when the mouth is clear, at once or after pushing. status is both read and written:
// it ends with the gripper's last answer.
QString GoulottesAutomate::ControleBoucheGoulotte(qint32 n, std::span<const BoiteARanger> boites, qint32 face,
                                                  const QString& place, double deltaW, qint32 ancien, qint32& status)
{
    // The face indexes the parameter table directly and n guards front(), so both are checked
    // before use. No command has been sent yet, so the result carries the status the caller passed
    // in.
    if (!GroupeValide(n, boites.size()) || (face != 1 && face != 2)) {
        Message(QStringLiteral(" contrôle de la goulotte ") + place + QStringLiteral(" impossible (face=") + TexteEntier(face) +
                QStringLiteral(" n=") + TexteEntier(n) + QLatin1Char(')'));
        return R02(status);
    }
    const BoiteARanger& b1 = boites.front();
    const ParamGripper& g = station_.Params().TabGripper[static_cast<std::size_t>(face)];
    const double deltaL = g.DistDoigtEtagere - g.DistDoigtGoulottePUTA;
    // Sends each command for the group's first box with the same offsets; the word alone changes.
    // Every call overwrites status, so it must be read before the next one. The three measures
    // returned are not used.
    const auto commande = [&](const QString& mot) {
        qint32 premier = 0, second = 0, troisieme = 0;
        return robot_.Gripper.CdeGripper(b1.Cip, b1.Longueur, b1.Largeur, b1.Hauteur, mot, deltaL, deltaW, n, face,
                                         status, premier, second, troisieme);
    };
    const auto erreur = [&](const QString& fonction, qint32 code, const QString& msg) {
        station_.AjoutErreur(b1.Index, b1.Cip, place, 0, fonction, code, msg);
    };
    const QString errGripper = QStringLiteral("Err: Gripper");

    // Two answers are to be told apart: a false return means the command itself failed, while an
    // occupied mouth is a successful command whose status is SLOT_NOT_EMPTY.
    if (!commande(QStringLiteral("CHECK"))) {
        erreur(QStringLiteral("CHK"), status, errGripper);
        return R02(status);
    }
    if (status != gripper::GripperResult::SLOT_NOT_EMPTY)
        return kOk;

    // A box still stands in the chute's mouth: push it, at most three times.
    bool libre = false;
    // Each round pushes once and looks again, so a third push is still followed by its own check.
    // The loop ends as soon as the mouth is clear.
    for (int essai = 1; essai <= 3 && !libre; ++essai) {
        if (!commande(QStringLiteral("PUSH-PUTA"))) {
            // A push that met a stuck box gets its own message and error text, but ends with the
            // same R02 as any other gripper failure.
            if (status == gripper::GripperResult::PUSH_FAILED) {
                Message(QStringLiteral(" ----> BOITE COINCEE sur GOULOTTE <----"));
                erreur(QStringLiteral("PUSH"), status, QStringLiteral("Avt: ") + station_.Traduction().Message(40));
            } else {
                erreur(QStringLiteral("PUSH"), status, errGripper);
            }
            return R02(status);
        }
        if (!commande(QStringLiteral("CHECK"))) {
            erreur(QStringLiteral("CHK"), status, errGripper);
            return R02(status);
        }
        libre = status != gripper::GripperResult::SLOT_NOT_EMPTY;
    }
    // The boxes remain booked: the stock added before this check is not taken back here.
    if (!libre) {
        erreur(QStringLiteral("CHK"), gripper::GripperResult::SLOT_NOT_EMPTY,
               QStringLiteral("Avt: ") + station_.Traduction().Message(41));
        return R06;
    }

    // The push may have moved the boxes: count them again.
    Message(QStringLiteral(" Redemande un inventaire de la goulotte ") + place + QStringLiteral("  ") + b1.Cip);
    const QString st = station_.InventaireGoulotteLaser(b1.Cip, place, false);
    QString detail;
    qint32 k = 0;
    // The conditions must stay in this order, as Comptage fills k before it is compared. With 6
    // boxes before and 3 added, 9 are expected; a count of 8 raises the warning, while an error or
    // an unreadable answer raises none.
    if (DecodeErreur(st, detail).isEmpty() && Comptage(st, k) && k != ancien + n) {
        erreur(QStringLiteral("INV"), 0, QStringLiteral("Avt: ") + station_.Traduction().Message(42));
        Message(QStringLiteral(" ---> Le nouvel inventaire est différent du stock théorique <---"));
        QString poubelle;
        // Whatever the bin answers, the boxes are in the chute: the put stands.
        (void)boites_.VideGripperDansPoubelle(true, poubelle);
    }
    // A differing count does not fail the put, and the stock in posauto is not corrected here.
    return kOk;
}
