/*
 * Plays a working day at a store from one timer: batches of products scanned into the station, and
 * order lines written to its base. Each round reads what the station has newly traced, moves the
 * current batch on by what it finds there, perhaps writes an order, and now and then judges
 * whether the store is at rest. Scanning gives no direct result, so the trace text is the channel
 * by which a batch learns of acceptance, refusal or validation. The timer starts at the end of a
 * successful start; stopping bars new batches and orders but lets the current batch finish.
 */
#include "tests/support/JourneeMagasin.h"

#include "peers/store/MagasinDemo.h"
#include "tests/support/InvariantsMagasin.h"

#include <QMap>
#include <QRegularExpression>
#include <QSqlRecord>

#include <algorithm>

namespace journee_magasin {

namespace {

// Delays are checked once a round, so each is in effect rounded up to the next tick of 100 ms.
constexpr int kPeriodeMs = 100;
// This text and the two others below are matched letter for letter, accents included, in the
// station's trace; if the station's wording changes, batches time out or are not sent again.
const QString kEnAttente = QStringLiteral("EN ATTENTE DE VALIDATION");
const QString kValide = QStringLiteral(" validé dans la zone Tampon");
const QString kCodeValide = QStringLiteral("9999921");
const QString kCodeAnnule = QStringLiteral("9999920");
const QString kDejaEnCours = QStringLiteral("car déjà en cours");
// The operator's time between the station's answer and the next line scanned (ms).
constexpr qint64 kPoseMs = 300;

// What the station traces when it refuses a code or a quantity: nothing waits for validation.
const QStringList& Refus()
{
    static const QStringList refus = {
        QStringLiteral("QUANTITE MAXI POUR ETAGERE"),
        QStringLiteral("PAS DE PLACE POUR CE PRODUIT"), QStringLiteral("NON CHARGEABLE"),
        QStringLiteral("mais pas à charger"),          QStringLiteral("refusé: caractère"),
        QStringLiteral("REFUSE d'ajouter"),            QStringLiteral("La Quantité à charger doit"),
    };
    return refus;
}

// The count of the batch waiting for validation, as the station last traced it; 0 when none.
int EnAttente(const QString& trace, const QString& cip)
{
    // The count and the product must stand on the same line: " 3x ABC ... EN ATTENTE DE
    // VALIDATION" gives 3 for ABC. Each later match overwrites the one before, so the last count
    // traced wins.
    static const QRegularExpression ligne(QStringLiteral(" (\\d+)x (\\S+) [^\\n]*EN ATTENTE DE VALIDATION"));
    int n = 0;
    for (auto it = ligne.globalMatch(trace); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(2) == cip)
            n = m.captured(1).toInt();
    }
    return n;
}

// The boxes of the product validated in the trace.
int Validees(const QString& trace, const QString& cip)
{
    // One match takes in the rest of its line up to the wording, so the count is of lines, one per
    // box. The code is escaped because it goes into a pattern, and the spaces around it keep a
    // longer code that contains it from matching.
    const QRegularExpression ligne(QStringLiteral(" %1 [^\\n]*").arg(QRegularExpression::escape(cip)) + kValide);
    int n = 0;
    for (auto it = ligne.globalMatch(trace); it.hasNext(); it.next())
        ++n;
    return n;
}

} // namespace

// Orders draw from a generator of their own, since how many numbers they use depends on the stock
// at that moment; sharing one would make the batches depend on timing as well as on the seed.
Journee::Journee(Dehors dehors, Reglages reglages)
    : dehors_(std::move(dehors)), reglages_(reglages), alea_(reglages.graine), aleaCommandes_(reglages.graine + 1)
{
    horloge_.setInterval(kPeriodeMs);
    QObject::connect(&horloge_, &QTimer::timeout, this, [this] { tour(); });
}

// On failure the reason goes to erreur and the timer is left stopped, so no round runs on a base
// that is not open.
bool Journee::demarre(QString& erreur)
{
    if (platform::DbError e = base_.open(dehors_.base); e.failed()) {
        erreur = QStringLiteral("the station's base: ") + e.text;
        return false;
    }
    if (platform::DbError e = freres_.ouvre(dehors_.base); e.failed()) {
        erreur = QStringLiteral("the order writer: ") + e.text;
        return false;
    }
    // Box numbers are never used again: the next is past the highest ever given, which the
    // engine's counter of the table keeps when the rows are gone.
    QVariant plusHaut, compteur;
    // Both queries fall back to 0, for a table without rows and for a counter that has not been
    // used yet.
    platform::DbError e = base_.value(QStringLiteral("SELECT coalesce(max(\"index\"), 0) FROM ULX_ListeProduits"), {},
                                      plusHaut);
    if (e.ok())
        e = base_.value(base_.engine() == platform::DbEngine::Server
                            ? QStringLiteral("SELECT coalesce((SELECT last_value FROM pg_sequences WHERE "
                                             "sequencename = 'ulx_listeproduits_index_seq'), 0)")
                            : QStringLiteral("SELECT coalesce((SELECT seq FROM sqlite_sequence WHERE "
                                             "name = 'ULX_ListeProduits'), 0)"),
                        {}, compteur);
    if (e.failed()) {
        erreur = QStringLiteral("the box numbers: ") + e.text;
        return false;
    }
    // With a highest row of 40 and a counter at 57, the run's first box is 58; taking the rows
    // alone would give 41, a number already used.
    premierNouveau_ = std::max(plusHaut.toInt(), compteur.toInt()) + 1;
    fichierTrace_.setFileName(dehors_.trace);
    // Starts at the end of the trace so that lines of an earlier run are not taken for answers. If
    // the file cannot be opened yet, litTrace() tries again each round and reads it from its
    // start.
    if (fichierTrace_.open(QIODevice::ReadOnly))
        fichierTrace_.seek(fichierTrace_.size());
    temps_.start();
    prochaineCommande_ = tirage(aleaCommandes_, reglages_.commandeMinMs, reglages_.commandeMaxMs);
    horloge_.start();
    return true;
}

void Journee::arrete()
{
    arretee_ = true;
}

void Journee::note(const QString& texte)
{
    journal_ << QStringLiteral("%1 s: ").arg(temps_.elapsed() / 1000.0, 0, 'f', 1) + texte;
}

// Both bounds can be drawn. A max below min is raised to min, as the distribution requires min <=
// max.
int Journee::tirage(std::mt19937& alea, int min, int max)
{
    return std::uniform_int_distribution<int>(min, std::max(min, max))(alea);
}

void Journee::litTrace()
{
    if (!fichierTrace_.isOpen() && !fichierTrace_.open(QIODevice::ReadOnly))
        return;
    // A file started again: read it from its beginning.
    if (fichierTrace_.size() < fichierTrace_.pos())
        fichierTrace_.seek(0);
    QByteArray nouveau = fichierTrace_.readAll();
    // Whole lines only, so that no character is cut in two.
    const qsizetype fin = nouveau.lastIndexOf('\n');
    if (fin < 0) {
        fichierTrace_.seek(fichierTrace_.pos() - nouveau.size());
        return;
    }
    // Steps back over the unfinished last line so that the next round reads it whole: of 100 bytes
    // with the last newline at index 89, 10 are put back.
    fichierTrace_.seek(fichierTrace_.pos() - (nouveau.size() - fin - 1));
    trace_ += QString::fromUtf8(nouveau.left(fin + 1));
}

void Journee::tour()
{
    // A day of so many batches and orders ends once both are done.
    if (reglages_.lots > 0 && lots_ >= reglages_.lots && reglages_.commandes > 0 && commandes_ >= reglages_.commandes)
        arretee_ = true;
    // The trace is read first, so that lot() judges the batch on the station's latest lines.
    litTrace();
    lot();
    commande();
    repos();
}

void Journee::annule(const QString& pourquoi)
{
    note(QStringLiteral("batch cancelled: ") + pourquoi);
    (void)dehors_.scanne(kCodeAnnule);
    aEnvoyer_.clear();
    lot_ = Etape::Libre;
    prochainLot_ = temps_.elapsed() + pause_;
}

// Holds a single line to send, a second call replacing the first; lot() does the sending once the
// delay has passed.
void Journee::envoie(const QString& ligne, qint64 dans)
{
    aEnvoyer_ = ligne;
    envoiA_ = temps_.elapsed() + dans;
}

// Takes a batch through Libre, Code, Quantite (skipped for a single box), Validation and back to
// Libre. Each step sends one line, then returns round after round until the trace answers it or
// reponseMaxMs runs out.
void Journee::lot()
{
    const qint64 maintenant = temps_.elapsed();
    const QList<peers::ProduitDemo>& produits = peers::MagasinDemo::Produits();
    // This is the product of the batch under way. When a new batch is drawn below, this reference
    // still names the old one, hence choisi there.
    const peers::ProduitDemo& p = produits[produit_];
    if (lot_ == Etape::Libre) {
        if (arretee_ || suspendue_ || maintenant < prochainLot_ || (reglages_.lots > 0 && lots_ >= reglages_.lots))
            return;
        // Each batch draws the same three numbers whatever happens to it, so that the batches
        // follow from the seed alone.
        produit_ = tirage(alea_, 0, static_cast<int>(produits.size()) - 1);
        quantite_ = tirage(alea_, 1, reglages_.quantiteMax);
        pause_ = tirage(alea_, reglages_.pauseMinMs, reglages_.pauseMaxMs);
        ++lots_;
        renvois_ = 0;
        const peers::ProduitDemo& choisi = produits[produit_];
        ++(choisi.referenceSeule ? lotsNouveaux_ : lotsConnus_);
        note(QStringLiteral("batch %1: %2x %3 (%4)").arg(lots_).arg(quantite_).arg(choisi.cip, choisi.libelle));
        lot_ = Etape::Code;
        envoie(choisi.ean13, 0);
    }
    // A line to send: the station has finished with the one before (its answer may still light
    // the chutes' LEDs, during which it drops what the scanner reads).
    if (!aEnvoyer_.isEmpty()) {
        if (maintenant < envoiA_)
            return;
        // Must come before the send: the waiting text left by the code scan would otherwise pass
        // for the answer to the quantity.
        trace_.clear();
        debutEtape_ = maintenant;
        envoye_ = aEnvoyer_;
        aEnvoyer_.clear();
        if (!dehors_.scanne(envoye_))
            annule(QStringLiteral("the scanner did not send ") + envoye_);
        return;
    }
    if (trace_.contains(kDejaEnCours)) {
        // The count runs over the whole batch, not per line: twenty repeats are allowed, and the
        // twenty-first drop cancels.
        if (++renvois_ > 20) {
            annule(QStringLiteral("the station kept dropping ") + envoye_);
            return;
        }
        note(QStringLiteral("sent again, the station was busy: ") + envoye_);
        envoie(envoye_, 500);
        return;
    }
    switch (lot_) {
    case Etape::Libre: return;
    case Etape::Code:
    case Etape::Quantite: {
        for (const QString& r : Refus())
            if (trace_.contains(r)) {
                note(QStringLiteral("batch refused: ") + r);
                lot_ = Etape::Libre;
                prochainLot_ = maintenant + pause_;
                return;
            }
        // Silence is timed from the last send, so a line sent again gets the full delay anew.
        if (!trace_.contains(kEnAttente)) {
            if (maintenant - debutEtape_ > reglages_.reponseMaxMs)
                annule(QStringLiteral("no answer to ") + envoye_);
            return;
        }
        // The station may take fewer than asked, and validation is judged on its figure: if 4 are
        // asked and 3 wait, the batch is complete at 3 validated lines.
        enAttente_ = EnAttente(trace_, p.cip);
        if (enAttente_ <= 0) {
            annule(QStringLiteral("no count of boxes waiting in the station's trace"));
            return;
        }
        if (lot_ == Etape::Code && quantite_ > 1) {
            lot_ = Etape::Quantite;
            envoie(QString::number(quantite_), kPoseMs);
            return;
        }
        if (enAttente_ < quantite_)
            note(QStringLiteral("the station took %1 of %2").arg(enAttente_).arg(quantite_));
        lot_ = Etape::Validation;
        envoie(kCodeValide, kPoseMs);
        return;
    }
    case Etape::Validation: {
        const int valides = Validees(trace_, p.cip);
        // Validated lines may arrive over several rounds; trace_ keeps growing during this step,
        // so the count is redone from the whole of it. On a timeout the boxes validated so far are
        // still added, but the batch is not counted as validated.
        if (valides < enAttente_) {
            if (maintenant - debutEtape_ > reglages_.reponseMaxMs) {
                note(QStringLiteral("validation: %1 of %2 boxes validated").arg(valides).arg(enAttente_));
                boitesValidees_ += valides;
                lot_ = Etape::Libre;
                prochainLot_ = maintenant + pause_;
            }
            return;
        }
        ++lotsValides_;
        boitesValidees_ += enAttente_;
        lot_ = Etape::Libre;
        prochainLot_ = maintenant + pause_;
        return;
    }
    }
}

void Journee::commande()
{
    const qint64 maintenant = temps_.elapsed();
    if (arretee_ || suspendue_ || maintenant < prochaineCommande_ ||
        (reglages_.commandes > 0 && commandes_ >= reglages_.commandes))
        return;
    // Drawn before the stock is read, so that a failure or an empty store waits a full interval
    // instead of trying again every round.
    prochaineCommande_ = maintenant + tirage(aleaCommandes_, reglages_.commandeMinMs, reglages_.commandeMaxMs);
    // The shelves' boxes of each product, less what lines still wait for.
    QMap<QString, int> dispo;
    platform::DbError e = base_.forEachRow(
        QStringLiteral("SELECT Cip, count(*) FROM ULX_ListeProduits WHERE CodeChargeur = 1 AND Zone = 'E' GROUP BY Cip"),
        {}, [&](const QSqlRecord& r) {
            dispo[r.value(0).toString()] = r.value(1).toInt();
            return true;
        });
    if (e.ok())
        e = base_.forEachRow(QStringLiteral("SELECT Cip, sum(QaSortirUlmix) FROM CdeZdetails WHERE LigAtraiterPar <> 0 "
                                            "AND QaSortirUlmix > 0 GROUP BY Cip"),
                             {}, [&](const QSqlRecord& r) {
                                 // A product with lines waiting but no box on the shelves starts
                                 // from 0 here and goes negative; the filter below drops it.
                                 dispo[r.value(0).toString()] -= r.value(1).toInt();
                                 return true;
                             });
    if (e.failed()) {
        note(QStringLiteral("stock not read: ") + e.text);
        return;
    }
    QStringList choix;
    for (auto it = dispo.cbegin(); it != dispo.cend(); ++it)
        if (it.value() > 0)
            choix << it.key();
    if (choix.isEmpty())
        return;
    const QString cip = choix[tirage(aleaCommandes_, 0, static_cast<int>(choix.size()) - 1)];
    // With 5 boxes on the shelves and 3 still to serve, 2 are free and the draw is 1 or 2; with 1
    // free it is 1. The filter above guarantees at least 1.
    const int quantite = tirage(aleaCommandes_, 1, std::min(2, dispo.value(cip)));
    // Both exits in turn.
    peers::EnteteFrere entete;
    entete.sortie = sortie_++ % 2 == 0 ? QStringLiteral("S1") : QStringLiteral("S2");
    const qint64 ligne = freres_.ajouteCommande(entete, {cip, quantite, 1, QStringLiteral("01"), QString()});
    if (ligne == 0) {
        note(QStringLiteral("order not written: ") + freres_.derniereErreur.text);
        return;
    }
    ++commandes_;
    note(QStringLiteral("order line %1: %2x %3 for %4").arg(ligne).arg(quantite).arg(cip, entete.sortie));
}

// Sets repos_ once the store has stayed unchanged for reposMs. It is judged every fifth round,
// about 500 ms apart, so between checks it may lag behind a batch just begun.
void Journee::repos()
{
    // Every few rounds: the world is asked over its connection.
    if (++toursRepos_ % 5 != 0)
        return;
    const qint64 maintenant = temps_.elapsed();
    // Dropping the fingerprint makes any non-empty one read next count as a change, so the quiet
    // time before the activity is not added to the time after it.
    const auto pasAuRepos = [&] {
        repos_ = false;
        empreinte_.clear();
    };
    if (lot_ != Etape::Libre) {
        pasAuRepos();
        return;
    }
    // Nothing left to do: no line waiting, no box in the loading zone or aboard; and nothing
    // moving: the rows and the world as they were.
    QVariant lignes;
    // A failed query counts as not at rest, and so does a world that does not answer below: rest
    // is declared on complete readings.
    if (base_.value(QStringLiteral("SELECT count(*) FROM CdeZdetails WHERE LigAtraiterPar <> 0 AND QaSortirUlmix > 0"),
                    {}, lignes)
                .failed() ||
        lignes.toInt() != 0) {
        pasAuRepos();
        return;
    }
    const std::optional<QList<peers::WorldBox>> monde = dehors_.monde();
    if (!monde) {
        pasAuRepos();
        return;
    }
    int enCours = 0;
    const QString empreinte = invariants_magasin::Empreinte(base_, 1, *monde, enCours);
    if (enCours != 0) {
        pasAuRepos();
        return;
    }
    // A new fingerprint restarts the clock, so rest takes at least two equal readings in a row
    // when reposMs is above 0.
    if (empreinte != empreinte_) {
        empreinte_ = empreinte;
        depuisEmpreinte_ = maintenant;
        repos_ = false;
        return;
    }
    repos_ = maintenant - depuisEmpreinte_ >= reglages_.reposMs;
}

} // namespace journee_magasin
