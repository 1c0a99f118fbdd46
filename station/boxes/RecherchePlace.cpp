/*
 * Turns a request for n boxes into a place and a depth for each box. One search fills a Groupe and
 * hands it by reference through a fixed series of steps, first in front of the same product, then
 * in an empty spot, then, on shelves with an option set, in front of another product. The first
 * step to find a place writes the answer through Accepte and ends the search. A step returns false
 * both for "nothing found" and for a failed statement, so DerniereErreur is tested before going on
 * to the next step. Y is counted from the front edge, so a smaller PosY is nearer the front.
 */
#include "station/boxes/RecherchePlace.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/motion/GeometrieAxes.h"
#include "station/stock/FacesZones.h"
#include "station/stock/TableBoites.h"

#include <cmath>

namespace {

// Gap left between two boxes put one behind the other, mm.
constexpr qint32 kEcartBoites = 5;
// Depth kept free in front of a loading-zone chute's front box (or its back wall), mm.
constexpr qint32 kMargeGoulotte = 30;
// A loading-zone chute must be this much wider than the box, mm.
constexpr qint32 kJeuLargeurGoulotte = 5;
// Depth kept free in front of a shelf column, mm.
constexpr qint32 kMargeEtagere = 20;
// Margin kept free at each end of a tray, mm.
constexpr qint32 kMargeBoutPlateau = 35;
// Free distance kept on each side of a column already on a tray, mm.
constexpr qint32 kEcartColonnes = 20;

// Whether a place code occurs in a list of places (an empty code never does).
bool Contient(const QString& liste, const QString& code)
{
    // The emptiness test is needed because QString::contains finds an empty string in every text,
    // so a blank code would count as excluded. The match is on substrings: the list needs no
    // particular separator.
    return !code.isEmpty() && liste.contains(code);
}

// The one place a search must not choose; none when empty.
bool Evite(const QString& lieuEvite, const QString& lieu)
{
    // Without the first test, an empty lieuEvite would match a row whose own place is empty.
    return !lieuEvite.isEmpty() && lieu == lieuEvite;
}

} // namespace

// The request and the answer of one search.
struct RecherchePlace::Groupe {
    // The field order must stay that of the brace list in RechPlaceRangement, which fills the
    // struct by position.
    qint32 n = 0;
    // A view on the caller's boxes, not a copy: the depths that Accepte writes land directly in
    // the caller's array, which must outlive the search.
    std::span<BoiteARanger> boites;
    QString cip;
    qint32 l1 = 0, w1 = 0, h1 = 0;
    qint32 face = 0;
    // Boxes only, without the gaps between them; the shelf steps add kEcartBoites per box
    // themselves. It takes every box to be as long as the first.
    qint32 longueur = 0; // n x L1
    QString exclusions;
    bool trace = false;
    QString lieuEvite;
    // This and the next three fields refer to the caller's own output variables. They are emptied
    // at the start of the search and filled by Accepte alone, so a step that gives up leaves them
    // empty.
    QString& lieu;
    QString& zone;
    qint32& x;
    qint32& z;
};

// Runs the steps of one search in order of preference and stops at the first success. The outputs
// are cleared before the inputs are read, so the caller must not pass the same string as both, for
// example one variable for zone and zoneTrouvee. On failure the PosYRangement of the boxes is left
// as it was.
bool RecherchePlace::RechPlaceRangement(const QString& zone, qint32 n, std::span<BoiteARanger> boites, qint32 face,
                                        const QString& exclusions, QString& lieu, QString& zoneTrouvee, qint32& x,
                                        qint32& z, bool trace, const QString& lieuEvite)
{
    DerniereErreur = {};
    lieu.clear();
    zoneTrouvee.clear();
    x = 0;
    z = 0;
    // n is tested for less than 1 before the cast, as a negative value would become a huge
    // unsigned size. After this line the group has at least one box, so front() and first(n) are
    // valid.
    if (n < 1 || static_cast<std::size_t>(n) > boites.size())
        return false;
    const BoiteARanger& premiere = boites.front();
    Groupe g{n,
             boites.first(static_cast<std::size_t>(n)),
             premiere.Cip,
             premiere.Longueur,
             premiere.Largeur,
             premiere.Hauteur,
             face,
             n * premiere.Longueur,
             exclusions,
             trace,
             lieuEvite,
             lieu,
             zoneTrouvee,
             x,
             z};
    if (zone.startsWith(QLatin1Char('T'))) {
        // The loading zone never sends a box on to the shelves.
        if (ZoneChargementMemeProduit(g))
            return true;
        // An empty chute is tried only when the first step found nothing without failing; going on
        // after a failure would let the next error check reset DerniereErreur and hide it.
        return DerniereErreur.ok() && ZoneChargementGoulotteVide(g);
    }
    if (!zone.isEmpty() && !zone.startsWith(QLatin1Char('E')))
        return false;
    if (EtagereMemeProduit(g))
        return true;
    if (DerniereErreur.failed())
        return false;
    if (EtagerePlateauLibre(g))
        return true;
    // Putting a box in front of a different product is the last resort and depends on this option.
    // Without it, the search ends here with no place and no error.
    if (DerniereErreur.failed() || !station_.Options().Value(QStringLiteral("Chk_AutoriseRefDifferenteMemeEtagere")))
        return false;
    return EtagereDevantAutre(g);
}

void RecherchePlace::Trace(const Groupe& g, const QString& texte)
{
    if (g.trace)
        station_.Messages().AfficheMessage(Traces::Horodatage(false) + texte, QStringLiteral("G"));
}

// Turns the two-valued answer of ControlePlaceSansErreur into three. That check resets
// DerniereErreur when it starts, so a failure seen here comes from this check and not from an
// earlier one. X is passed as 0, so one unread error anywhere on a tray rules out the whole tray.
RecherchePlace::EtatPlace RecherchePlace::EtatDuLieu(const QString& lieu)
{
    if (ControlePlaceSansErreur(lieu, 0, true))
        return EtatPlace::Libre;
    if (DerniereErreur.failed())
        return EtatPlace::Echec;
    // Shown whether or not tracing is on, unlike the lines that go through Trace, so a refused
    // place leaves a message in every search.
    SignaleEnErreur(lieu);
    return EtatPlace::EnErreur;
}

void RecherchePlace::SignaleEnErreur(const QString& lieu)
{
    station_.Messages().AfficheMessage(
        Traces::Horodatage(false) + QLatin1Char(' ') + lieu + QStringLiteral(" emplacement non utilisable car en erreur"),
        QStringLiteral("G"));
}

// Stacks the group from back to front: profondeur is the depth of whatever is behind the first
// box, either the front of a box already there or the back wall. The steps check beforehand that
// the group fits; nothing is tested here.
void RecherchePlace::Accepte(Groupe& g, const QString& lieu, const QString& zone, qint32 x, qint32 z,
                             qint32 profondeur)
{
    qint32 derriere = profondeur;
    for (BoiteARanger& b : g.boites) {
        // With profondeur 400 and two boxes of 100 mm, the first gets 400 - 5 - 100 = 295 and the
        // second 295 - 5 - 100 = 190. The gap is also left between the first box and the back
        // wall.
        b.PosYRangement = derriere - kEcartBoites - b.Longueur;
        derriere = b.PosYRangement;
    }
    g.lieu = lieu;
    g.zone = zone;
    g.x = x;
    g.z = z;
}

// Looks for a chute that already holds this product with enough depth left in front. Rows come
// sorted by place and then PosY, so the first row of each chute is its front box for this product.
// Width and height are not compared.
bool RecherchePlace::ZoneChargementMemeProduit(Groupe& g)
{
    Trace(g, QStringLiteral(" Rech si produit ") + g.cip + QStringLiteral(" déjà dans zone de Chg ..."));
    QList<QSqlRecord> lignes;
    if (Echec(station_.BaseDAO.rows(
            QStringLiteral("SELECT Lieu, PosX, PosZ, PosY FROM ULX_ListeProduits WHERE CodeChargeur = ? AND Zone = 'T' "
                           "AND Face = ? AND Cip = ? ORDER BY Lieu, PosY"),
            {station_.NumChargeur, g.face, g.cip}, lignes)))
        return false;
    QString precedent;
    for (const QSqlRecord& r : std::as_const(lignes)) {
        const QString lieu = NzTexte(r.value(0));
        // Only the front box of each chute counts.
        const bool devant = lieu != precedent;
        // Updated before the tests below, so that a chute refused on its first row is not tried
        // again on its deeper rows, where the free depth would be wrongly read as larger.
        precedent = lieu;
        if (!devant || ChuteExclue(g, lieu))
            continue;
        const qint32 posY = Entier(r.value(3));
        // A 100 mm box needs a front box at 130 or more: at exactly 130 it is accepted and gets y
        // = 130 - 5 - 100 = 25. The gap is taken out of the margin, since longueur does not
        // include it.
        if (g.longueur > posY - kMargeGoulotte) {
            Trace(g, QStringLiteral(" Goulotte ") + lieu + QStringLiteral(" plus de place"));
            continue;
        }
        // Checked after the cheaper tests because a refusal writes a warning row: a chute that is
        // excluded or too short does not get one.
        const EtatPlace etat = EtatDuLieu(lieu);
        if (etat == EtatPlace::Echec)
            return false;
        if (etat == EtatPlace::EnErreur)
            continue;
        AccepteGoulotte(g, lieu, Entier(r.value(1)), Entier(r.value(2)), posY);
        return true;
    }
    return false;
}

bool RecherchePlace::ChuteExclue(const Groupe& g, const QString& code) const
{
    return Contient(station_.ListeGoulAttenteValidation, code) || Contient(g.exclusions, code) ||
           Evite(g.lieuEvite, code);
}

void RecherchePlace::AccepteGoulotte(Groupe& g, const QString& lieu, qint32 x, qint32 z, qint32 profondeur)
{
    Accepte(g, lieu, QStringLiteral("T"), x, z, profondeur);
    for (const BoiteARanger& b : g.boites)
        Trace(g, QStringLiteral(" Range cette boite sur ") + lieu + QStringLiteral(" y=") + TexteEntier(b.PosYRangement));
}

// Looks for a chute with no product in it. The left join gives an empty chute one row with a null
// Cip, and an occupied one a row per box with its Cip filled, which the loop passes over. The
// first character of a chute code names its cabinet and the first three its tray, which is how the
// tables are joined; a chute whose tray is not described is left out.
bool RecherchePlace::ZoneChargementGoulotteVide(Groupe& g)
{
    // The narrowest chute that fits first; no face test: the loading zone has one.
    QList<QSqlRecord> lignes;
    if (Echec(station_.BaseDAO.rows(
            QStringLiteral("SELECT g.CodeGoulotte, g.PosX, g.PosZ, m.Profondeur, p.Cip "
                           "FROM ((ULX_DescGoulottes g INNER JOIN ULX_DescMeubles m "
                           "ON substr(g.CodeGoulotte, 1, 1) = m.NomMeuble) "
                           "LEFT JOIN ULX_ListeProduits p ON g.CodeGoulotte = p.Lieu) "
                           "INNER JOIN ULX_DescPlateaux t ON substr(g.CodeGoulotte, 1, 3) = t.CodePlateau "
                           "WHERE g.Largeur >= ? AND g.Hauteur > ? AND m.typeMeuble = 'T' AND m.CodeChargeur = ? "
                           "AND length(g.CodeGoulotte) = 5 "
                           "ORDER BY g.Largeur, t.OrdrePlateau, g.Hauteur, g.CodeGoulotte"),
            {g.w1 + kJeuLargeurGoulotte, g.h1, station_.NumChargeur}, lignes)))
        return false;
    for (const QSqlRecord& r : std::as_const(lignes)) {
        const QString code = NzTexte(r.value(0));
        const qint32 profondeur = Entier(r.value(3));
        // The free depth is measured from the back wall here, as nothing stands in the chute: a
        // cabinet 500 mm deep takes a group of up to 470 mm.
        if (ChuteExclue(g, code) || g.longueur > profondeur - kMargeGoulotte || !NzTexte(r.value(4)).isEmpty())
            continue;
        const EtatPlace etat = EtatDuLieu(code);
        if (etat == EtatPlace::Echec)
            return false;
        if (etat == EtatPlace::EnErreur)
            continue;
        AccepteGoulotte(g, code, Entier(r.value(1)), Entier(r.value(2)), profondeur);
        return true;
    }
    return false;
}

// Looks for a column of the same product with room in front. Unlike in the loading zone, one place
// holds several columns, so rows are grouped by place and X together, and the sizes are compared
// with those of the box behind.
bool RecherchePlace::EtagereMemeProduit(Groupe& g)
{
    Trace(g, QStringLiteral(" Rech si produit ") + g.cip + QStringLiteral(" deja sur etagere face = ") + TexteEntier(g.face) +
                 QStringLiteral(" ..."));
    QList<QSqlRecord> lignes;
    if (Echec(station_.BaseDAO.rows(
            QStringLiteral("SELECT Lieu, PosX, PosZ, PosY, Largeur, Hauteur FROM ULX_ListeProduits "
                           "WHERE CodeChargeur = ? AND Zone = 'E' AND Face = ? AND Cip = ? ORDER BY Lieu, PosX, PosY"),
            {station_.NumChargeur, g.face, g.cip}, lignes)))
        return false;
    // Each box brings its gap, so the margin stays whole: two boxes of 100 mm make 210, need a
    // front box at 230 or more, and at 230 are put at 125 and 20.
    const qint32 profondeurGroupe = g.longueur + kEcartBoites * g.n;
    QString precedente;
    for (const QSqlRecord& r : std::as_const(lignes)) {
        const QString colonne = CleColonne(r.value(0), r.value(1));
        // Only the front box of each column counts.
        const bool devant = colonne != precedente;
        precedente = colonne;
        // Here exclusions must equal the whole column key, whereas the chute search looks for the
        // code anywhere in it. The place to avoid is compared with the tray alone, so it rules out
        // all of its columns.
        if (!devant || colonne == g.exclusions || Evite(g.lieuEvite, NzTexte(r.value(0))))
            continue;
        const qint32 posY = Entier(r.value(3));
        // The new box may be neither wider nor higher than the front box, so it stays within the
        // outline the column already takes up on the tray.
        if (profondeurGroupe > posY - kMargeEtagere || g.w1 > Entier(r.value(4)) || g.h1 > Entier(r.value(5)))
            continue;
        const QString lieu = NzTexte(r.value(0));
        const EtatPlace etat = EtatDuLieu(lieu);
        if (etat == EtatPlace::Echec)
            return false;
        if (etat == EtatPlace::EnErreur)
            continue;
        const qint32 x = Entier(r.value(1)), z = Entier(r.value(2));
        Accepte(g, lieu, QStringLiteral("E"), x, z, posY);
        for (const BoiteARanger& b : g.boites)
            Trace(g, QStringLiteral(" Range une boite sur ") + lieu + QLatin1Char('-') + TexteEntier(x) +
                         QStringLiteral(" z=") + TexteEntier(z) + QStringLiteral(" y=") + TexteEntier(b.PosYRangement) +
                         QStringLiteral(" (devant une boite identique)"));
        return true;
    }
    return false;
}

// Besides xRef, tells through automate whether the product has a position in the dispensing
// machine, which decides whether flagged trays come first or last. A product missing from PRODUITS
// and one without a posauto row both give automate = false.
bool RecherchePlace::XReference(Groupe& g, qint32& xRef, bool& automate)
{
    Traces& messages = station_.Messages();
    xRef = 0;
    automate = false;
    QList<QSqlRecord> chutes;
    if (Echec(station_.BaseDAO.rows(
            QStringLiteral("SELECT posauto.Meuble, %1 AS Posit FROM PRODUITS LEFT JOIN posauto "
                           "ON PRODUITS.CIP = posauto.CIP WHERE PRODUITS.CIP = ? "
                           "ORDER BY posauto.ORDRE, posauto.nPosAuto LIMIT 1")
                .arg(PositSql(QStringLiteral("posauto"))),
            {g.cip}, chutes)))
        return false;
    automate = !chutes.isEmpty() && !NzTexte(chutes.front().value(0)).isEmpty();
    if (!automate) {
        // 0 means not yet known: the eject point is looked up once and then kept in the station
        // for later searches. A result of 0 is therefore looked up again each time.
        if (station_.XPointEjection == 0) {
            FacesZones faces(station_);
            qint32 xEjection = 0;
            (void)faces.FaceZoneEjection(FacesZones::ToutesLesSorties(), xEjection);
            // The return value is dropped above, so this object's own error is the one sign of a
            // failed lookup; without the test, a failure would be stored as an eject point.
            if (Echec(faces.DerniereErreur))
                return false;
            station_.XPointEjection = xEjection;
        }
        xRef = station_.XPointEjection;
        if (g.trace)
            messages.AfficheMessageSuite(QStringLiteral(" (priorité étagères réservées ULMIX seul (Xejct=") +
                                             TexteEntier(xRef) + QStringLiteral("))"),
                                         QStringLiteral("G"));
        return true;
    }
    QVariant x;
    if (Echec(station_.BaseDAO.value(
            QStringLiteral("SELECT PosX FROM ULX_DescGoulottes WHERE CodeGoulotte = ? ORDER BY CodeGoulotte LIMIT 1"),
            {chutes.front().value(1)}, x)))
        return false;
    xRef = Entier(x);
    if (g.trace)
        messages.AfficheMessageSuite(QStringLiteral(" (Xgoul=") + TexteEntier(xRef) + QLatin1Char(')'), QStringLiteral("G"));
    return true;
}

// Walks the columns of one tray in rising X and stops at the first gap wide enough. An empty tray
// yields its whole length less the end margins. The result can be narrower than the box, so the
// caller must compare it with the width. The query has to be prepared already, with the tray code
// as its one parameter.
bool RecherchePlace::EspaceLibre(platform::Query& boites, const QSqlRecord& plateau, Groupe& g, qint32& debut,
                                 qint32& fin)
{
    const qint32 xGauche = Entier(plateau.value(QStringLiteral("posXgauche")));
    const qint32 xDroit = Entier(plateau.value(QStringLiteral("posXdroit")));
    // X grows from debut to fin on both faces.
    const qint32 bout = g.face == 1 ? xDroit - kMargeBoutPlateau : xGauche - kMargeBoutPlateau;
    // On face 1 the left end has the smaller X, on the other face the right end. Ends 0 and 1000
    // on face 1, or 1000 and 0 on the other, both give 35 to 965.
    debut = g.face == 1 ? xGauche + kMargeBoutPlateau : xDroit + kMargeBoutPlateau;
    fin = bout;
    // Columns by X, the widest box of each first.
    if (Echec(boites.exec({plateau.value(QStringLiteral("CodePlateau"))})))
        return false;
    qint32 xPrecedent = 0;
    while (boites.next()) {
        const qint32 posX = Entier(boites.value(0));
        const qint32 largeur = Entier(boites.value(1));
        const bool nouvelleColonne = posX != xPrecedent;
        xPrecedent = posX;
        // The rows of one X come widest first, so the first one sets the room the column takes and
        // the boxes in front of or behind it are passed over.
        if (!nouvelleColonne)
            continue;
        // PosX is the middle of a column. From debut = 35, a column at 100 of width 80 leaves 40 -
        // 35 = 5 mm, too little for a 60 mm box, so debut moves to 160. A next column at 400 of
        // width 100 starts at 330 with its spacing, and 160 to 330 is returned.
        const qint32 gauche = ArrondiEntier(posX - largeur / 2.0 - kEcartColonnes);
        if (gauche - debut >= g.w1) {
            fin = gauche;
            break;
        }
        fin = bout;
        debut = ArrondiEntier(posX + largeur / 2.0 + kEcartColonnes);
    }
    // Ends the result set even when the loop broke off early, as the same prepared query is run
    // again for the next tray.
    boites.finish();
    return true;
}

// Starts a new column on a tray. The database sorts the trays by preference, and the loop takes
// the first one with a wide enough gap, no unread error and a reachable position. Failure to find
// the reference X ends the step, since the order depends on it.
bool RecherchePlace::EtagerePlateauLibre(Groupe& g)
{
    Traces& messages = station_.Messages();
    if (g.trace)
        messages.AfficheMessageSuite(Traces::Horodatage(false) +
                                         QStringLiteral(" Rech place entierement libre sur etagere H>= ") +
                                         TexteEntier(g.h1) + QStringLiteral(" face = ") + TexteEntier(g.face),
                                     QStringLiteral("G"));
    qint32 xRef = 0;
    bool automate = false;
    if (!XReference(g, xRef, automate))
        return false;
    if (g.trace)
        messages.AfficheMessage(QStringLiteral(" ..."), QStringLiteral("G"));

    // A flagged tray (PrioriteNonBrelith set, whatever its sign) is kept for products only the
    // robot holds: first for them, last for the others.
    QString ordre = QStringLiteral("(coalesce(t.PrioriteNonBrelith, 0) <> 0) ") +
                    (automate ? QStringLiteral("ASC") : QStringLiteral("DESC"));
    // In the order of the placeholders in the WHERE clause. The last is the depth the cabinet must
    // have: two boxes of 100 mm need 200 + 10 + 20 = 230.
    QVariantList params{g.h1, g.face, station_.NumChargeur, g.longueur + kEcartBoites * g.n + kMargeEtagere};
    // Useful heights of 99 to 101 fall in one class, so nearness decides between them before the
    // exact height does. For ends 0 and 1000 and a reference of 1200, twice the distance is 1400,
    // which gives band 500. Without a reference of at least 1, both criteria are left out and
    // trays follow height and code.
    if (xRef >= 1) {
        // Height class, then the 500 mm band around the reference X, both the truncated real
        // quotient; the band from twice the distance, so a middle 499.5 mm away is still in the
        // nearest band. A height or an end stored with a fraction (the file engine keeps one)
        // is truncated before the whole-number division, which truncates the same: the server
        // rounds a cast, so no real quotient is cast.
        ordre += QStringLiteral(", (CAST(t.HauteurUtile AS INTEGER) / 3) * 3, "
                                "(CAST(abs(abs(t.posXdroit + t.posXgauche) - 2 * ?) AS INTEGER) / 1000) * 500");
        // Appended last because its placeholder is in the ORDER BY, after those of the WHERE
        // clause; it must be added exactly when the text above is.
        params << xRef;
    }
    ordre += QStringLiteral(", t.HauteurUtile, t.CodePlateau");
    QList<QSqlRecord> plateaux;
    if (Echec(station_.BaseDAO.rows(
            QStringLiteral("SELECT t.CodePlateau, t.posXgauche, t.posXdroit, t.posZgauche, t.posZdroit, m.Profondeur "
                           "FROM ULX_DescPlateaux t INNER JOIN ULX_DescMeubles m "
                           "ON substr(t.CodePlateau, 1, 1) = m.NomMeuble "
                           "WHERE t.HauteurUtile >= ? AND m.typeMeuble = 'E' AND m.Face = ? AND m.CodeChargeur = ? "
                           "AND m.Profondeur >= ? ORDER BY ") +
                ordre,
            params, plateaux)))
        return false;

    // Prepared once, then executed for each tray by EspaceLibre, which relies on this column order
    // and on the sorting by X with the widest box first.
    platform::Query boites = station_.BaseDAO.query();
    if (Echec(boites.prepare(QStringLiteral("SELECT PosX, Largeur FROM ULX_ListeProduits WHERE Lieu = ? "
                                            "ORDER BY PosX, Largeur DESC"))))
        return false;
    for (const QSqlRecord& t : std::as_const(plateaux)) {
        const QString code = NzTexte(t.value(0));
        const qint32 xGauche = Entier(t.value(1)), xDroit = Entier(t.value(2));
        if (Evite(g.lieuEvite, code))
            continue;
        if (xGauche == xDroit) {
            // No line to take a Z from: a tray whose ends were never learnt apart.
            messages.AfficheMessage(Traces::Horodatage(false) + QLatin1Char(' ') + code +
                                        QStringLiteral(" plateau ignoré: posXgauche = posXdroit = ") + TexteEntier(xGauche),
                                    QStringLiteral("G"));
            continue;
        }
        qint32 debut = 0, fin = 0;
        if (!EspaceLibre(boites, t, g, debut, fin))
            return false;
        // EspaceLibre returns the last gap even if it is too small, so true from it means no
        // failure, not that there is room.
        if (fin - debut < g.w1)
            continue;
        const EtatPlace etat = EtatDuLieu(code);
        if (etat == EtatPlace::Echec)
            return false;
        if (etat == EtatPlace::EnErreur)
            continue;
        // The box goes against the start of the gap, and X is its middle: a gap from 160 and a
        // width of 60 give 190. The rest of the gap stays in one piece for later columns.
        const qint32 x = ArrondiEntier(debut + g.w1 / 2.0);
        // The two ends of a tray may have different Z values, so the height is read off the line
        // between them at this X.
        const qint32 z = InterpoleLineaire(x, xGauche, xDroit, Entier(t.value(3)), Entier(t.value(4)));
        // An X and Z outside the zone rule out the tray for this search: a further gap on the same
        // tray is not tried.
        if (!DansZoneXZ(station_.Params().ParamXZ, QStringLiteral("XZ"), x, z)) {
            Trace(g, QLatin1Char(' ') + code + QLatin1Char('-') + TexteEntier(x) + QLatin1Char('/') + TexteEntier(z) +
                         QStringLiteral(" position impossible à atteindre, recherche autre emplacement libre ..."));
            continue;
        }
        // The group goes to the back of the tray.
        Accepte(g, code, QStringLiteral("E"), x, z, Entier(t.value(5)));
        if (g.trace) {
            bool premiere = true;
            for (const BoiteARanger& b : g.boites) {
                messages.AfficheMessageSuite(Traces::Horodatage(false) + QStringLiteral(" Range une boite sur ") + code +
                                                 QLatin1Char('-') + TexteEntier(x) + QStringLiteral(" z=") + TexteEntier(z) +
                                                 QStringLiteral(" y=") + TexteEntier(b.PosYRangement),
                                             QStringLiteral("G"));
                messages.AfficheMessage(premiere ? QStringLiteral(" (au fond)")
                                                 : QStringLiteral(" (devant boite ci-dessus par le meme PUT)"),
                                        QStringLiteral("G"));
                premiere = false;
            }
        }
        return true;
    }
    return false;
}

// Takes the last option, a spot in front of a box of another product. RechPositionFacade chooses
// the box; the depth it is given is the same minimum as for a free tray, gaps and front margin
// included. The column keeps its X and Z, and the group is stacked in front of the chosen box.
bool RecherchePlace::EtagereDevantAutre(Groupe& g)
{
    Trace(g, QStringLiteral(" rech place (devant autre) pour ") + TexteEntier(g.n) + QStringLiteral("x ") + g.cip +
                 QStringLiteral(" face = ") + TexteEntier(g.face) + QStringLiteral(" ..."));
    TableBoites table(station_);
    const qint32 index = table.RechPositionFacade(g.w1, g.h1, g.longueur + kEcartBoites * g.n + kMargeEtagere,
                                                  QStringLiteral("E"), g.face, g.exclusions, g.lieuEvite);
    // The table object has an error of its own, which must be tested before the index is believed.
    if (Echec(table.DerniereErreur))
        return false;
    QList<QSqlRecord> lignes;
    if (index != 0 &&
        Echec(station_.BaseDAO.rows(
            QStringLiteral("SELECT Lieu, PosX, PosZ, PosY FROM ULX_ListeProduits WHERE \"index\" = ?"), {index}, lignes)))
        return false;
    // Covers both an index of 0, for which no query is run, and a box whose row is no longer there
    // when it is read.
    if (lignes.isEmpty()) {
        Trace(g, QStringLiteral(" pas de place devant autres pour ") + TexteEntier(g.n) + QStringLiteral(" boite(s)"));
        return false;
    }
    const QSqlRecord& r = lignes.front();
    const QString lieu = NzTexte(r.value(0));
    const qint32 x = Entier(r.value(1));
    // No error check and no reach check here: the column is already served.
    Accepte(g, lieu, QStringLiteral("E"), x, Entier(r.value(2)), Entier(r.value(3)));
    Trace(g, QStringLiteral(" Range ") + TexteEntier(g.n) + QStringLiteral(" boite(s) sur ") + lieu + QLatin1Char('-') +
                 TexteEntier(x) + QStringLiteral(" (devant une boite différente)"));
    return true;
}

// False means either refused or failed, and DerniereErreur tells which. With signale the check
// also writes, so a failure to record the warning is reported as a failed check and ends a running
// search.
bool RecherchePlace::ControlePlaceSansErreur(const QString& lieu, qint32 posX, bool signale)
{
    DerniereErreur = {};
    platform::Database& db = station_.BaseDAO;
    // Errors count on the whole place, or, on a tray with an X, within 20 mm of it.
    QString sql = QStringLiteral("SELECT count(*) FROM ULX_ListeErreurs WHERE CodeChargeur = ? AND Lieu = ? "
                                 "AND lue = 0 AND substr(Msg, 1, 4) = 'Err:' COLLATE NOCASE");
    QVariantList params{station_.NumChargeur, lieu};
    // Three characters are a tray code, where X tells columns apart; a longer chute code has its
    // errors counted whole, whatever posX is. With posX = 300, errors from 280 to 320 count.
    if (lieu.size() == 3 && posX != 0) {
        sql += QStringLiteral(" AND abs(PosX - ?) <= 20");
        params << posX;
    }
    QVariant nb;
    if (Echec(db.value(sql, params, nb)))
        return false;
    TraiteEvenements();
    if (nb.toInt() == 0)
        return true;
    if (!signale)
        return false;

    // One unread warning per refused place: the earlier ones are marked read together with
    // the new one's writing, so a refused write leaves the earlier warning in place.
    const QString avertissement =
        QStringLiteral("Avt: ") + station_.Traduction().Message(47) + QStringLiteral(" (déjà en Err)");
    QList<QSqlRecord> anciens;
    // Listed before the new warning is inserted: it has the same place, X and text, and would
    // otherwise be marked read with the old ones.
    if (Echec(db.rows(QStringLiteral("SELECT ID_erreur, DateErreur, Lieu, PosX, Msg FROM ULX_ListeErreurs "
                                     "WHERE CodeChargeur = ? AND Lieu = ? AND PosX = ? AND Msg = ? AND lue = 0 "
                                     "ORDER BY ID_erreur"),
                      {station_.NumChargeur, lieu, posX, avertissement}, anciens)))
        return false;
    {
        // The block ends the transaction before any message is shown. An early return inside it
        // leaves without a commit.
        platform::Transaction transaction(db);
        if (Echec(transaction.beginError()))
            return false;
        for (const QSqlRecord& a : std::as_const(anciens))
            if (Echec(db.exec(QStringLiteral("UPDATE ULX_ListeErreurs SET lue = 1 WHERE ID_erreur = ?"), {a.value(0)})))
                return false;
        if (Echec(station_.Erreurs().InsereErreur(0, QString(), lieu, posX, QString(), 0, avertissement)) ||
            Echec(transaction.commit()))
            return false;
    }
    // Said once it is so: window events run inside each line.
    for (const QSqlRecord& a : std::as_const(anciens))
        station_.Messages().AfficheMessage(Traces::Horodatage(false) + QStringLiteral(" supp. automatique erreur ") +
                                               TexteDateBase(a.value(1)) + QLatin1Char(' ') +
                                               CleColonne(a.value(2), a.value(3)) + QLatin1Char(' ') +
                                               NzTexte(a.value(4)),
                                           QString());
    // The list only shows what is stored: a failing refresh is said, the check stands.
    station_.Messages().TraceErreurBase(QStringLiteral("AjoutErreur"), station_.Erreurs().MontreNouvelleErreur());
    return false;
}

// Boxes one behind the other share place and X and count once: three boxes in a single column give
// 1. The 0 returned on failure looks like an empty zone, so the caller has to look at
// DerniereErreur.
qint32 RecherchePlace::NbEmplacementsOccupes(const QString& zone)
{
    DerniereErreur = {};
    QVariant nb;
    if (Echec(station_.BaseDAO.value(
            QStringLiteral("SELECT count(*) FROM (SELECT Lieu, PosX FROM ULX_ListeProduits "
                           "WHERE Zone = ? AND CodeChargeur = ? GROUP BY Lieu, PosX) AS colonnes"),
            {zone, station_.NumChargeur}, nb)))
        return 0;
    return nb.toInt();
}

// Counts boxes, not columns, so three dated boxes in one column give 3. As in the count above, 0
// may also mean a failed statement.
qint32 RecherchePlace::NbBoitesStock()
{
    DerniereErreur = {};
    // Compared as moments, so the no-expiry date matches however its date and time are spelled;
    // a text that is no moment is no expiry (not counted).
    QVariant nb;
    if (Echec(station_.BaseDAO.value(
            QStringLiteral("SELECT count(\"index\") FROM ULX_ListeProduits WHERE datetime(DatePeremption) <> ? "
                           "AND CodeChargeur = ? AND (Zone = 'E' OR Zone = 'T')"),
            {platform::SqlDateTime(QDateTime(CodesBarres::DateSansPeremption(), QTime(0, 0))), station_.NumChargeur},
            nb)))
        return 0;
    return nb.toInt();
}
