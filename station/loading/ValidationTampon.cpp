/*
 * Turns the boxes pending in the chutes into stock rows, one transaction per box, then reports the
 * boxes written. ValideAttenteTampon prepares a Lot, then takes the boxes in order: depth read,
 * write, announcement. Success and failure both go through rendCompte, which tells the HOST and
 * moves the counter; a failure also shifts the unwritten boxes to the front of the pending table,
 * so that the next call starts with them. The pending table is numbered from 1 and shared through
 * the station with its count and its list of places. commits_ counts the boxes committed in this
 * call and also decides whether the journal row is created or updated.
 */
#include "station/loading/ValidationTampon.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/loading/BonsLivraison.h"
#include "station/loading/ContenuTampon.h"
#include "station/loading/LedsTampon.h"
#include "station/loading/PanneauxTampon.h"
#include "station/stock/Journaux.h"
#include "station/stock/Reserve.h"

#include <QDateTime>

#include <algorithm>

namespace {

constexpr int kMsgEnCoursValidation = 18;
constexpr int kMsgValide = 19;
constexpr int kDelaiHostValidation = 5000;
// How long the validated chutes blink before everything goes off, ms.
constexpr float kDureeConfirmation = 500;

const QString kTagValidation = QStringLiteral("T");

} // namespace

ValidationTampon::ValidationTampon(Station& station, PanneauxTampon& panneaux, LedsTampon& leds,
                                   ContenuTampon& contenu, BonsLivraison& bons)
    : station_(station), panneaux_(panneaux), leds_(leds), contenu_(contenu), bons_(bons)
{
}

// Moves the tail of the table down to slot 1. With 5 pending and premiere 3, boxes 3, 4 and 5 go
// to slots 1, 2 and 3, then slots 4 and 5 are reset. Copying upwards in index order never
// overwrites a box still to be moved, since the target is at or before the source.
void ValidationTampon::gardeNonEcrites(qint32 premiere)
{
    auto& tab = station_.TabAttenteTampon;
    qint32 n = 0;
    for (qint32 i = premiere; i <= station_.NbBoitesAttente; ++i)
        tab[static_cast<size_t>(++n)] = tab[static_cast<size_t>(i)];
    for (qint32 i = n + 1; i <= station_.NbBoitesAttente; ++i)
        tab[static_cast<size_t>(i)] = BoiteEnAttenteTampon{};
    // The count changes after both loops, because they still need the old one as their bound.
    station_.NbBoitesAttente = n;
    // The list of places names only the boxes still pending, a run of one chute as one item.
    QString liste;
    for (qint32 i = 1; i <= n;) {
        // The reference stays on the first box of the run while i advances. The inner loop
        // therefore compares that box with itself first, so k is at least 1 and the outer loop
        // moves on.
        const QString& lieu = tab[static_cast<size_t>(i)].Lieu;
        qint32 k = 0;
        while (i <= n && tab[static_cast<size_t>(i)].Lieu == lieu) {
            ++k;
            ++i;
        }
        liste += ElementGoulAttente(lieu, k);
    }
    station_.ListeGoulAttenteValidation = liste;
}

// Reports nbTraitees boxes out of the nbAttente pending at the start. With 7 accepted by the HOST,
// 5 pending and 3 written, 2 are held back for the boxes still pending and 5 are told. The retry
// then has 2 accepted, 2 pending and 2 written, and tells the last 2.
QString ValidationTampon::rendCompte(qint32 nbTraitees, qint32 nbAttente, const QString& cip, const QString& codeLu)
{
    if (nbTraitees <= 0)
        return {};
    Traces& m = station_.Messages();
    QString erreurHost;
    if (bons_.VersHost()) {
        // The quantity the HOST accepted beyond the boxes placed goes with the first boxes
        // written; what is told is no longer owed, so that a retry tells only its own boxes.
        const qint32 quantite = std::max<qint32>(0, station_.QteAccepteeHost - (nbAttente - nbTraitees));
        // The surplus over the pending boxes is compared before QteAccepteeHost is reduced. In the
        // 7 for 5 case the reserve is handled at the first report; the retry finds 2 for 2 and
        // leaves it alone. A reserve failure is traced and shown but does not hold back the HOST
        // message.
        if (station_.QteAccepteeHost > nbAttente) {
            Reserve reserve(station_);
            if (reserve.GestionReserve(cip, true, QStringLiteral(""), Reserve::RegleStockMini()) != QLatin1String("Ok")) {
                m.TraceErreurBase(QStringLiteral("ValideAttenteTampon"), reserve.DerniereErreur);
                m.AfficheMessage(Traces::Horodatage() + QLatin1Char(' ') + cip + QLatin1Char(' ') +
                                     station_.Traduction().Message(kMsgRefInconnueReserve),
                                 QStringLiteral("64"));
            }
        }
        // The message carries two quantities: the one accepted after "@+" and the number of boxes
        // really written before "@Ulmix". They differ when the HOST accepted more than was placed.
        const QString message =
            (bons_.TypeLivraison() == BonsLivraison::kReception ? QStringLiteral("SV") : QStringLiteral("SR")) + cip +
            QStringLiteral("@+") + QString::number(quantite) + QLatin1Char('@') + codeLu + QLatin1Char('@') +
            bons_.NumBL() + QLatin1Char('@') + QString::number(nbTraitees) + QStringLiteral("@Ulmix") +
            QString::number(station_.NumChargeur);
        m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" demande validation sur HOST: ") + message, kTagValidation);
        const QString reponse = station_.Freres().EnvoiMessageBrecom(message, kDelaiHostValidation);
        m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" réponse à la validation: ") + reponse, kTagValidation);
        // Reduced whatever the answer was, so a refused quantity is not told a second time.
        station_.QteAccepteeHost -= quantite;
        // The boxes are validated all the same; the label keeps the HOST's refusal in sight.
        if (EstErreur(reponse))
            erreurHost = reponse;
    }
    // The counter moves with or without the HOST, by the boxes written alone, which keeps it right
    // over several retries.
    station_.Params().CptBoitesEntrees += nbTraitees;
    station_.AfficheCompteurs();
    return erreurHost;
}

// Boxes 1 to premiere - 1 are already committed, so they are reported before anything else. A
// failed preparation comes with premiere 1: rendCompte then gets 0 and does nothing, and the
// pending table stays as it was. The HOST's refusal, if any, is dropped here because the label
// shows the database error.
QString ValidationTampon::echec(const platform::DbError& e, qint32 premiere, qint32 nbAttente, const QString& cip,
                                const QString& codeLu)
{
    (void)rendCompte(premiere - 1, nbAttente, cip, codeLu);
    const QString erreur = QStringLiteral("Err:") + e.text;
    if (premiere > 1) {
        gardeNonEcrites(premiere);
        leds_.AllumeGoulottesAttente();
    }
    station_.ErreurValidationTampon = erreur;
    panneaux_.AfficheMsgTampon(erreur, PanneauxTampon::kRouge);
    station_.Messages().TraceErreurBase(QStringLiteral("ValideAttenteTampon"), e);
    return erreur;
}

// One validation's batch: the three statements of a box, prepared once, and what the boxes
// pass on to the next: the depth of the last chute's cabinet, the reception journal's row
// and the chutes validated.
struct ValidationTampon::Lot {
    Lot(Station& station, platform::Database& db)
        : lectureProfondeur(db.query()), decalage(db.query()), ajout(db.query()), journaux(station)
    {
    }

    QString cip;
    QString codeLu;
    bool versHost = false;
    platform::Query lectureProfondeur;
    platform::Query decalage;
    platform::Query ajout;
    Journaux journaux;
    // Without the HOST, the reception journal's row of this validation, written with its first
    // box and counting each box in that box's transaction.
    QVariant ordreJournal;
    QString lieuxValides;
    qint32 profondeur = 0;
    bool profondeurLue = false;
};

QString ValidationTampon::ValideAttenteTampon()
{
    // Reset before the early return, so that NbCommits gives 0 when nothing was pending.
    commits_ = 0;
    const qint32 nb = station_.NbBoitesAttente;
    if (nb <= 0)
        return QStringLiteral("Err: aucun produit à valider");
    auto& tab = station_.TabAttenteTampon;
    // Copies, not references: annonceBoiteValidee clears the first box's fields once it is
    // written, while the report and the journal still need its product and code for the whole
    // validation.
    const QString cip = tab[1].Cip;
    const QString codeLu = tab[1].ComplInfo;
    panneaux_.AfficheMsgTampon(station_.ListeGoulAttenteValidation + QLatin1Char(' ') + cip + QLatin1Char(' ') +
                                   station_.Traduction().Message(kMsgEnCoursValidation),
                               PanneauxTampon::kBleu);

    const bool versHost = bons_.VersHost();
    Lot lot(station_, station_.BaseDAO);
    lot.cip = cip;
    lot.codeLu = codeLu;
    lot.versHost = versHost;
    const platform::DbError preparation = prepareLot(lot);
    if (preparation.failed())
        return echec(preparation, 1, nb, cip, codeLu);
    for (qint32 i = 1; i <= nb; ++i) {
        BoiteEnAttenteTampon& b = tab[static_cast<size_t>(i)];
        platform::DbError e = litProfondeur(lot, b);
        // A box without a chute or a product still goes through its transaction and is counted,
        // but gets no row and no announcement.
        const bool ajoute = !b.Lieu.isEmpty() && !b.Cip.isEmpty();
        QVariant index;
        if (e.ok())
            e = ecritBoite(lot, b, ajoute, index);
        if (e.failed())
            return echec(e, i, nb, cip, codeLu);
        // Incremented after the commit, because ecritBoite reads it as the number of boxes
        // committed before the current one.
        ++commits_;
        if (ajoute)
            annonceBoiteValidee(lot, b, index);
    }

    // Both counts are nb, so nothing is held back and the whole accepted quantity is told.
    const QString erreurHost = rendCompte(nb, nb, cip, codeLu);
    station_.InitListeAttente();
    contenu_.AfficheContenuTampon();
    panneaux_.AfficheClavierTampon(false);
    panneaux_.AfficheBtForceRgtProduit(false);
    panneaux_.RendFocusSaisieCode();
    // Shown after the screen has been refreshed, so that the refusal replaces the last box's green
    // label. The result stays empty all the same, since the boxes are in the base.
    if (!erreurHost.isEmpty())
        panneaux_.AfficheMsgTampon(erreurHost, PanneauxTampon::kRouge);

    if (station_.Options().Value(QStringLiteral("Chk_ConfirmeValidationClgRapide")))
        confirmeGoulottesValidees(lot.lieuxValides);
    (void)leds_.AllumeLedGoulotte(QString(), true, false, 0);
    return {};
}

// Each statement is prepared only if the one before succeeded, and the first error is returned. No
// box has been touched at that point.
platform::DbError ValidationTampon::prepareLot(Lot& lot)
{
    platform::DbError preparation =
        lot.lectureProfondeur.prepare(QStringLiteral("SELECT profondeur FROM ULX_DescMeubles WHERE NomMeuble = ?"));
    if (preparation.ok())
        // Never past the front. The difference is compared, not the place: a place stored as
        // text (the file engine keeps one) is a number once subtracted from, and compares
        // above every number before.
        preparation = lot.decalage.prepare(
            QStringLiteral("UPDATE ULX_ListeProduits SET PosY = CASE WHEN coalesce(PosY, 0) - ? > 0 "
                           "THEN coalesce(PosY, 0) - ? ELSE 0 END WHERE CodeChargeur = ? AND Zone = 'T' AND Lieu = ?"));
    // The column name is quoted because index is a reserved word in SQL.
    if (preparation.ok())
        preparation = lot.ajout.prepare(
            QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Libelle, Largeur, Longueur, Hauteur, ComplInfo, "
                           "SNcode, LotCode, prixV, DatePeremption, DateInsertion, CodeChargeur, Zone, Lieu, "
                           "histodepl, PosX, PosZ, Face, PosY, DateModif, usermodif, NumBL, TypeLivraison, "
                           "FgAutomate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'T', ?, ?, ?, ?, ?, ?, ?, "
                           "'Tampon', ?, ?, ?) RETURNING \"index\""));
    return preparation;
}

// The first character of the chute names the cabinet. A box without a chute skips the read once a
// depth is known.
platform::DbError ValidationTampon::litProfondeur(Lot& lot, const BoiteEnAttenteTampon& b)
{
    if (b.Lieu.isEmpty() && lot.profondeurLue)
        return {};
    QVariant p;
    const platform::DbError e = lot.lectureProfondeur.exec({b.Lieu.left(1)});
    if (e.ok() && lot.lectureProfondeur.next())
        p = lot.lectureProfondeur.value(0);
    // Ends the read before the error test, so the statement is released on both paths and can be
    // run again for the next box.
    lot.lectureProfondeur.finish();
    if (e.failed())
        return e;
    // No row leaves p invalid and the previous depth in place, which is 0 if none was ever found.
    if (p.isValid())
        lot.profondeur = Entier(p);
    lot.profondeurLue = true;
    return {};
}

// Chains the steps on e: the first failure skips the rest, commit included.
platform::DbError ValidationTampon::ecritBoite(Lot& lot, const BoiteEnAttenteTampon& b, bool ajoute, QVariant& index)
{
    platform::Database& db = station_.BaseDAO;
    platform::Transaction transaction(db);
    platform::DbError e = transaction.beginError();
    // The shift must come before the insert, or the new row, being in the same chute, would be
    // moved too. For a box 120 long in a cabinet 600 deep, boxes at 300 and 100 go to 180 and 0,
    // and the new one is placed at 480.
    if (e.ok())
        e = lot.decalage.exec({b.Longueur, b.Longueur, station_.NumChargeur, b.Lieu.isNull() ? QStringLiteral("") : b.Lieu});
    if (e.ok() && ajoute) {
        const QString maintenant = MaintenantBase();
        e = lot.ajout.exec({b.Cip, b.Libelle, b.Largeur, b.Longueur, b.Hauteur, b.ComplInfo, b.SNcode, b.LotCode,
                            static_cast<double>(b.prixV), platform::SqlDateTime(QDateTime(b.DatePeremption, QTime(0, 0))),
                            maintenant, station_.NumChargeur, b.Lieu, b.histodepl, b.PosX, b.PosZ, b.Face,
                            lot.profondeur - b.Longueur, maintenant, b.NumBL, b.TypeLivraison, b.FgAutomate ? 1 : 0});
        // The new row's number comes back from the insert: a server's driver knows no last id.
        if (e.ok() && lot.ajout.next())
            index = lot.ajout.value(0);
        // The insert returns a row, so it is closed before the journal statement and the commit.
        lot.ajout.finish();
    }
    if (e.ok() && !lot.versHost) {
        // The first box creates the journal row with counts of 1 and gets its number in
        // ordreJournal. A retry starts again from commits_ 0 with a new Lot, so it writes a row of
        // its own.
        if (commits_ == 0) {
            if (!lot.journaux.NoteReception(QStringLiteral("Ulmix") + QString::number(station_.NumChargeur) +
                                                QLatin1Char('R'),
                                            bons_.NumBL(), lot.cip, lot.codeLu, QStringLiteral("5-O"), 1, 1, QString(),
                                            QString(), QString(), &lot.ordreJournal))
                e = lot.journaux.DerniereErreur;
        } else {
            // Sets the total instead of adding to it: for the third box commits_ is 2 and 3 is
            // written. A box whose transaction fails leaves the count of the boxes before it.
            e = db.exec(QStringLiteral("UPDATE JnlReceptionProduits SET QtotRecu = ?, Qautomate = ? WHERE Ordre = ?"),
                        {commits_ + 1, commits_ + 1, lot.ordreJournal});
        }
    }
    if (e.ok())
        e = transaction.commit();
    return e;
}

void ValidationTampon::annonceBoiteValidee(Lot& lot, BoiteEnAttenteTampon& b, const QVariant& index)
{
    const QString libelle = b.Libelle.left(20);
    panneaux_.AfficheMsgTampon(b.Lieu + QLatin1Char(' ') + b.Cip + QLatin1Char(' ') + libelle + QLatin1Char(' ') +
                                   station_.Traduction().Message(kMsgValide),
                               PanneauxTampon::kVert);
    station_.Messages().AfficheMessage(Traces::Horodatage() + QLatin1Char(' ') + b.Lieu + QLatin1Char(' ') + b.Cip +
                                           QLatin1Char(' ') + libelle + QStringLiteral("  DateP=") +
                                           b.DatePeremption.toString(QStringLiteral("dd/MM/yyyy")) +
                                           QStringLiteral(" validé dans la zone Tampon (i=") + index.toString() +
                                           QLatin1Char(')'),
                                       kTagValidation);
    // The place is noted, and the texts above are built, before the fields are cleared below.
    lot.lieuxValides += b.Lieu + QLatin1Char('-');
    b.Cip.clear();
    b.Lieu.clear();
}

// Reads the list in steps of 6, five characters of chute and the dash, so it relies on
// five-character places. "A0101-A0101-A0203-" lights A0101 once, then A0203; only neighbouring
// repeats are skipped.
void ValidationTampon::confirmeGoulottesValidees(const QString& lieuxValides)
{
    (void)leds_.AllumeLedGoulotte(QString(), true, false, 0);
    QString precedent;
    for (qsizetype k = 0; k < lieuxValides.size(); k += 6) {
        const QString lieu = lieuxValides.mid(k, 5);
        if (lieu != precedent)
            (void)leds_.AllumeLedGoulotte(lieu, false, true, 0);
        precedent = lieu;
    }
    station_.Messages().Attente(kDureeConfirmation);
}
