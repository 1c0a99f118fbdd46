/*
 * Moves boxes from the station's shelves to the dispensing machine, one product and one gripper
 * load at a time. ReassortInterne first stores whatever the gripper still holds, then builds the
 * product list in tab_ if it is empty, or resumes the one an earlier call left. Before each entry
 * Arret may end the call with a warning; otherwise Traite recounts the free places, picks a shelf
 * column, lists its front stack, loads it and stores it. A finished entry has its Cip blanked
 * rather than being erased, which is how a later call knows where to resume. Inner steps report a
 * failed statement by returning false with DerniereErreur set, and their callers turn that into
 * the result text.
 */
#include "station/cycle/ReassortInterne.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/motion/Robot.h"
#include "station/stock/CedePlace.h"

#include <QSqlRecord>

#include <algorithm>
#include <cmath>

namespace {

const QString kTagReassort = QStringLiteral("H");

} // namespace

// The column chosen for a product and the stack taken from its front.
struct Reassort::Colonne {
    // Pile searches the column with Lieu and the raw PosXBase, so the position goes back to the
    // query as it was read and not through its text form.
    QString Lieu;
    QString PosX; // as the base holds it, for the message
    QVariant PosXBase;
    // Parallel lists, front box first: Pile appends to both at once, and entry i of Faces belongs
    // to entry i of Index.
    QList<qint32> Index, Faces;
};

// rangement_ is given boites_, so boites_ must stay declared before it in the class: members are
// built in declaration order, whatever the order written here.
Reassort::Reassort(Robot& robot)
    : OperationsStock(robot.station, kTagReassort), Message(station_.Messages(), kTagReassort), boites_(robot),
      chargement_(robot), rangement_(robot, boites_), places_(robot.station), table_(robot.station)
{
}

QString Reassort::ReassortInterne(bool, bool, bool, qint32& nbReassortis)
{
    // Cleared on entry so that a failure kept from an earlier call is not mistaken for one of this
    // call.
    DerniereErreur = {};
    nbReassortis = 0;
    Message(Traces::Horodatage() + QStringLiteral(" Mode REASSORT INTERNE..."));
    const QString resultat = reassort(nbReassortis);
    if (station_.Options().TraceDetaillee())
        Message(Traces::Horodatage() + QStringLiteral(" Status de fin fonction Reassort= ") + resultat);
    return resultat;
}

QString Reassort::reassort(qint32& nbReassortis)
{
    if (station_.Options().TraceDetaillee())
        Message(Traces::Horodatage() + QStringLiteral(" Rangement initial du gripper..."));
    // Done before any search or load, since a call that ended early may have left boxes in the
    // gripper; an error here ends the call with the list untouched.
    const QString initial = RangeGripper(QStringLiteral("Err:H01-Reassort(Range initial) "));
    if (!initial.isEmpty())
        return initial;

    // A list that still has entries is resumed as it stands, even if some are blanked; only an
    // empty one triggers a search.
    if (tab_.empty() && !Recherche())
        return ResultatEchec(DerniereErreur);

    const auto nb = static_cast<qint32>(tab_.size());
    for (qint32 j = 1; j <= nb; ++j) {
        QString avertissement;
        // Asked for each entry, blanked ones included, so a stop request is noticed even while
        // finished products are being skipped.
        if (!Arret(avertissement))
            return ResultatEchec(DerniereErreur);
        if (!avertissement.isEmpty())
            return avertissement;
        ProduitAReassortir& produit = tab_[static_cast<std::size_t>(j - 1)];
        if (!produit.Cip.isEmpty()) {
            // A non-empty result leaves before the Cip is cleared, so this product is the first
            // one tried at the next call.
            const QString fin = Traite(j, produit, nbReassortis);
            if (!fin.isEmpty())
                return fin;
            // Reached too when nothing was moved, for instance with no free place or no front
            // column left: the product is then not tried again until a new search lists it.
            produit.Cip.clear();
        }
        TraiteEvenements();
    }
    // Done through: the next call searches again.
    tab_.clear();
    return kOk;
}

// An answer that is not an error, including a storing that gave way, yields an empty text and the
// caller goes on to its next step.
QString Reassort::RangeGripper(const QString& erreur)
{
    TourRangement tour;
    tour.TraceReponses = true;
    const QString reponse = rangement_.RangeToutLeGripper(QString(), QString(), tour);
    return EstErreur(reponse) ? Enveloppe(erreur + reponse, rangement_.DerniereErreur) : QString();
}

bool Reassort::Recherche()
{
    tab_.clear();
    // Both run before the query because it filters on RangFacade and FgAutomate.
    if (!table_.MajFlagAutomate(QString()) || !table_.GenereRangFacade(QString())) {
        DerniereErreur = table_.DerniereErreur;
        return false;
    }
    Traces& m = station_.Messages();
    const qint64 t0 = std::llround(m.Chrono());
    m.AfficheMessageSuite(Traces::Horodatage() + QStringLiteral(" rech les réfs à réassortir... "), kTagReassort);

    // Products with a box in front of a shelf column here and a chute in the machine, the
    // narrowest box first (ties by product, so that the list is the same every time).
    QList<QSqlRecord> candidats;
    if (Echec(station_.BaseDAO.rows(
            QStringLiteral("SELECT Cip, Min(Largeur) AS MinDelargeur FROM ULX_ListeProduits "
                           "WHERE RangFacade = 1 AND CodeChargeur = ? AND Zone = 'E' AND FgAutomate <> 0 "
                           "GROUP BY Cip ORDER BY Min(Largeur), Cip"),
            {station_.NumChargeur}, candidats)))
        return false;
    qint32 n = 0;
    std::vector<ProduitAReassortir> liste;
    for (const QSqlRecord& r : std::as_const(candidats)) {
        ++n;
        const QString cip = NzTexte(r.value(0));
        qint32 stock = 0, capacite = 0, nbGoulottes = 0, face = 0, capaciteValide = 0, nbValides = 0, sommeMini = -1;
        bool sousMini = false;
        const qint32 p = places_.CalculPlacesDispoAutomate(cip, stock, capacite, nbGoulottes, face, capaciteValide,
                                                           nbValides, sousMini, sommeMini);
        if (Echec(places_.DerniereErreur))
            return false;
        if (p > 0) {
            if (station_.Options().TraceDetaillee())
                Message(Traces::Horodatage() + QLatin1Char(' ') + cip + QLatin1Char(' ') + TexteEntier(p) +
                        QStringLiteral(" place(s) libre dans automate"));
            // Past the limit the loop still examines and traces candidates but keeps none. With
            // 130 candidates all having free places, the summary line reads 100/130.
            if (static_cast<qint32>(liste.size()) < NbMaxReassort)
                liste.push_back({cip, p, QString()});
        }
        TraiteEvenements();
    }
    Message(QLatin1Char(' ') + TexteEntier(static_cast<qint64>(liste.size())) + QLatin1Char('/') + TexteEntier(n) +
            QStringLiteral(" refs à réassortir pour l'automate depuis l'Ulmix  (") + TexteEntier(std::llround(m.Chrono()) - t0) +
            QStringLiteral(" ms)"));

    for (ProduitAReassortir& p : liste) {
        QVariant libelle;
        if (Echec(station_.BaseDAO.value(QStringLiteral("SELECT LIBELLE FROM PRODUITS WHERE CIP = ? LIMIT 1"), {p.Cip},
                                         libelle)))
            return false;
        p.Libelle = NzTexte(libelle);
        Message(QStringLiteral("   - ") + TexteEntier(p.PlacesDispo) + QStringLiteral(" place(s) disponible(s) dans l'automate pour ") +
                p.Cip + QLatin1Char(' ') + p.Libelle);
    }
    // Kept only once whole: a list cut short by a failure would be taken for the products to do.
    tab_ = std::move(liste);
    return true;
}

bool Reassort::Arret(QString& avertissement)
{
    static const TextesCedePlace textes{
        QStringLiteral("Avt:H11-Reassort(Annul. demandée)"), QStringLiteral("Avt:H15-Reassort(plus de Cycle auto)"),
        QStringLiteral("Avt:H12-Reassort(Ejection A faire)"), QStringLiteral("Avt:H13-Reassort(Rgt A faire)"),
        QStringLiteral("Avt:H14-Reassort(Reassort décoché)")};
    platform::DbError e;
    // A false answer stops the call only when e holds a failure.
    if (!AvertissementCedePlace(station_, QStringLiteral("ChkAutoReassortInterneAutomate"), textes, avertissement, e))
        return !Echec(e);
    return true;
}

bool Reassort::Goulottes(const QString& cip, QString& liste, qint32& face)
{
    liste.clear();
    face = 0;
    QStringList codes;
    if (Echec(station_.BaseDAO.forEachRow(
            QStringLiteral("SELECT m.Face, ") + PositSql(QStringLiteral("a")) +
                QStringLiteral(" AS Posit FROM posauto a INNER JOIN ULX_DescMeubles m ON a.Meuble = m.NomMeuble "
                               "WHERE a.CIP = ? ORDER BY a.ORDRE, a.nPosAuto"),
            {cip}, [&](const QSqlRecord& r) {
                // Overwritten at each row, so the sort order decides which face remains; with no
                // row the face stays 0 and the list empty.
                face = Entier(r.value(0));
                codes << NzTexte(r.value(1));
                return true;
            })))
        return false;
    liste = codes.join(QLatin1Char('/'));
    return true;
}

bool Reassort::ChoisitColonne(const ProduitAReassortir& produit, Colonne& c, bool& trouvee)
{
    trouvee = false;
    // This station's shelf columns where the product stands in front, the earliest expiry
    // first.
    QList<QSqlRecord> colonnes;
    if (Echec(station_.BaseDAO.rows(
            QStringLiteral("SELECT Lieu, PosX, Min(DatePeremption), Min(DateInsertion), Count(\"index\") "
                           "FROM ULX_ListeProduits WHERE CodeChargeur = ? AND Zone = 'E' AND Cip = ? "
                           "GROUP BY Lieu, PosX HAVING Min(RangFacade) = 1 "
                           "ORDER BY Min(DatePeremption), Min(DateInsertion), Min(\"index\")"),
            {station_.NumChargeur, produit.Cip}, colonnes)))
        return false;
    if (colonnes.isEmpty())
        return true;

    // Days are counted as calendar days, whatever the hour.
    const QDate aujourdhui = Aujourdhui();
    // False when the value cannot be read as a date; the age test that uses it is then skipped,
    // not failed.
    const auto jour = [](const QVariant& v, QDate& d) {
        qint32 secondes = 0;
        return LitMomentBase(v, d, secondes);
    };
    // Fallback when no column meets a criterion below: the first in expiry order.
    const QSqlRecord* choix = &colonnes.front();
    for (const QSqlRecord& r : std::as_const(colonnes)) {
        QDate peremption, insertion;
        // The first match in expiry order wins. With 5 free places, a column of 8 boxes expiring
        // in 300 days and stored 10 days ago is passed over for a later one of 3 boxes. Had it
        // expired in 179 days it would have been taken; at exactly 180 it would not. An expiry
        // already past gives a negative count and matches.
        if ((jour(r.value(2), peremption) && aujourdhui.daysTo(peremption) < JoursChoixColonne) ||
            (jour(r.value(3), insertion) && insertion.daysTo(aujourdhui) > JoursChoixColonne) ||
            Entier(r.value(4)) <= produit.PlacesDispo) {
            choix = &r;
            break;
        }
    }
    c.Lieu = NzTexte(choix->value(0));
    c.PosXBase = choix->value(1);
    c.PosX = NzTexte(c.PosXBase);
    trouvee = true;
    return true;
}

bool Reassort::Pile(const ProduitAReassortir& produit, qint32 face, Colonne& c)
{
    const OptionsModel& o = station_.Options();
    // The first box is always taken; then no more than the free places, either gripper limit,
    // what one GET takes, and the lists' size.
    const qint32 plafond = std::min({produit.PlacesDispo, o.LimiteGripper(QStringLiteral("Txt_NbBMaxParGetGripper")),
                                     o.LimiteGripper(QStringLiteral("Txt_NbBMaxSurGripper")),
                                     ChargementGripper::NbMaxParGet(station_), NbMaxPile});
    qint32 largeur = 0, hauteur = 0;
    QList<QSqlRecord> boites;
    // Not filtered by product, so that a different box standing behind the front ones appears in
    // its place and ends the stack instead of being skipped over.
    if (Echec(station_.BaseDAO.rows(
            QStringLiteral("SELECT \"index\", Cip, Largeur, Hauteur FROM ULX_ListeProduits WHERE Lieu = ? AND PosX = ? "
                           "ORDER BY PosY, \"index\""),
            {c.Lieu, c.PosXBase}, boites)))
        return false;
    for (const QSqlRecord& r : std::as_const(boites)) {
        const qint32 l = Entier(r.value(2)), h = Entier(r.value(3));
        // The first box sets the reference size and the next ones must match it: widths 60, 60, 58
        // give a stack of two.
        if (!c.Index.isEmpty() && (l != largeur || h != hauteur || NzTexte(r.value(1)) != produit.Cip))
            break;
        c.Index << Entier(r.value(0));
        c.Faces << face;
        largeur = l;
        hauteur = h;
        // Tested after the append, which is why a limit of 0 still leaves one box. With 5 free
        // places, gripper limits of 8 and 6 and a GET limit of 4, the stack stops at 4.
        if (c.Index.size() >= plafond)
            break;
    }
    return true;
}

// An empty answer means go on to the next product, whether boxes were moved or there was nothing
// to do; only nbReassortis tells the two apart.
QString Reassort::Traite(qint32 j, ProduitAReassortir& produit, qint32& nbReassortis)
{
    qint32 stock = 0, capacite = 0, nbGoulottes = 0, faceValide = 0, capaciteValide = 0, nbValides = 0, sommeMini = -1;
    bool sousMini = false;
    // Counted again because the figure from the search may be old: other products have been
    // handled since, or the list comes from an earlier call. ChoisitColonne and Pile both rely on
    // the new value.
    produit.PlacesDispo = places_.CalculPlacesDispoAutomate(produit.Cip, stock, capacite, nbGoulottes, faceValide,
                                                            capaciteValide, nbValides, sousMini, sommeMini);
    if (places_.DerniereErreur.failed())
        return ResultatEchec(places_.DerniereErreur);
    if (produit.PlacesDispo <= 0)
        return {};

    QString goulottes;
    qint32 face = 0;
    if (!Goulottes(produit.Cip, goulottes, face))
        return ResultatEchec(DerniereErreur);
    // Renewed for each product, as boxes taken or deleted for the previous one can change which
    // box stands in front, and ChoisitColonne reads that rank.
    if (!table_.GenereRangFacade(QString()))
        return ResultatEchec(table_.DerniereErreur);
    Colonne c;
    bool trouvee = false;
    if (!ChoisitColonne(produit, c, trouvee))
        return ResultatEchec(DerniereErreur);
    if (!trouvee)
        return {};
    if (!Pile(produit, face, c))
        return ResultatEchec(DerniereErreur);
    if (c.Index.isEmpty())
        return {};

    const auto k = static_cast<qint32>(c.Index.size());
    Message(Traces::Horodatage() + QStringLiteral(" demande le Reassort (") + TexteEntier(j) + QLatin1Char('/') + TexteEntier(NbReassort()) +
            QStringLiteral(") de ") + TexteEntier(k) + QStringLiteral(" boite(s) ") + produit.Cip + QLatin1Char(' ') +
            produit.Libelle.left(15) + QStringLiteral(" prise(s) sur ") + c.Lieu + QLatin1Char('-') + c.PosX +
            QStringLiteral(" pour ") + goulottes);

    bool largeurIncorrecte = false, nombreIncorrect = false;
    const QString charge = chargement_.ChargeNBoitesDansGripper(k, c.Index, c.Faces, largeurIncorrecte, nombreIncorrect);
    if (charge == kOk) {
        const QString range = RangeGripper(QStringLiteral("Err:H03-Reassort(Range) "));
        if (!range.isEmpty())
            return range;
        // Counts products, not boxes: a stack of 4 adds 1.
        ++nbReassortis;
        return {};
    }
    // This warning is the one answer other than Ok that does not end the call; it leads to the
    // clean-up below.
    if (!charge.startsWith(QStringLiteral("Avt:X23")))
        return Enveloppe(QStringLiteral("Err:H02-Reassort(Charg.) ") + charge, chargement_.DerniereErreur);

    // The boxes are not where their rows say: the rows of this GET go (fewer than the stack
    // when a limit was lowered meanwhile; the boxes behind them were not looked for), and
    // whatever the gripper may hold goes to the bin.
    QList<qint32> absentes = c.Index;
    // With 4 boxes listed and 3 in the GET, only the first 3 rows are deleted; the smaller of the
    // two also keeps resize from growing the list with zero indexes.
    absentes.resize(std::min<qsizetype>(absentes.size(), chargement_.NbBoitesGET()));
    if (!boites_.SupprimeBoites(absentes, QStringLiteral(" car absent sur l'étagere")))
        return ResultatEchec(boites_.DerniereErreur);
    QString poubelle;
    const QString vide = boites_.VideGripperDansPoubelle(true, poubelle);
    if (vide != kOk)
        return Enveloppe(QStringLiteral("Err:H04-Reassort(videPoubelle) ") + vide, boites_.DerniereErreur);
    // The product is treated as done without being counted.
    return {};
}
