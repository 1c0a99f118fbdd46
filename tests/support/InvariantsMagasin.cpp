/*
 * Compares a station's database with the boxes of the simulated world and words each disagreement
 * as one sentence. Violations runs its checks one after the other over a shared list that they
 * append to, and the box rows, read once, serve two of them. A failed query adds a sentence as
 * well, so an unreadable table cannot pass for agreement. LignesAVerifier and BoitesAVerifier draw
 * from the operator messages the order lines and boxes in doubt, in the form Violations takes to
 * loosen its checks. AttendRepos waits for a state that stays still, since rows and world are read
 * at different moments.
 */
#include "tests/support/InvariantsMagasin.h"

#include "peers/world/WorldClient.h"
#include "station/cycle/ChoixEjection.h"
#include "station/stock/Commandes.h"
#include "station/stock/OperationsStock.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSqlRecord>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <functional>

namespace invariants_magasin {

namespace {

using peers::WorldBox;

// One box row. As the overlap check uses them, x is the middle of the box's width and y the edge
// where its length begins. LignesBoites fills the fields by position, so their order must follow
// its SELECT.
struct Ligne {
    int index = 0;
    QString cip, zone, lieu;
    double x = 0, y = 0, largeur = 0, longueur = 0;
};

// An exit is known by the middle of its place code, as in G-EJEC-01, whatever stands before or
// after it.
bool ALaSortie(const QString& lieu)
{
    return lieu.contains(QLatin1String("-EJEC-"), Qt::CaseInsensitive);
}

bool ALaPoubelle(const QString& lieu)
{
    return lieu.contains(QLatin1String("-POUB-"), Qt::CaseInsensitive);
}

// Words where the world has a box, for the end of a sentence. A box that is gone is told apart by
// its place code alone: exit, bin or elsewhere.
QString Ou(const WorldBox& b)
{
    switch (b.where) {
    case WorldBox::Where::Gripper: return QStringLiteral("aboard");
    case WorldBox::Where::Gone:
        return ALaSortie(b.place)    ? QStringLiteral("at the exit ") + b.place
               : ALaPoubelle(b.place) ? QStringLiteral("in the bin ") + b.place
                                      : QStringLiteral("gone at ") + (b.place.isEmpty() ? QStringLiteral("?") : b.place);
    // A stored box leaves the switch for the common text below, which adds its x rounded to a
    // whole number.
    case WorldBox::Where::Store: break;
    }
    return QStringLiteral("at ") + (b.place.isEmpty() ? QStringLiteral("no known place") : b.place) +
           QStringLiteral(" x=") + QString::number(b.x, 'f', 0);
}

// The three texts go in through a single arg call, so a percent sign followed by a digit inside
// one of them is not taken for a placeholder.
QString DeLaLigne(const Ligne& l)
{
    return QStringLiteral("row %1 (%2, zone %3%4)")
        .arg(l.index)
        .arg(l.cip, l.zone, l.lieu.isEmpty() ? QString() : QLatin1Char(' ') + l.lieu);
}

// The overlap of [a, a + la] and [b, b + lb].
double Recouvrement(double a, double la, double b, double lb)
{
    // Positive is the shared length, zero means the two touch, negative is the gap between them.
    // For [0, 50] and [40, 90] it is min(50, 90) - max(0, 40) = 10.
    return std::min(a + la, b + lb) - std::max(a, b);
}

// After a failed read the rows fetched so far are still returned, with the failure noted in v, so
// the later checks may then report boxes as having no row.
QList<Ligne> LignesBoites(const platform::Database& base, int station, QStringList& v)
{
    QList<Ligne> lignes;
    const platform::DbError e = base.forEachRow(
        QStringLiteral("SELECT \"index\", Cip, Zone, Lieu, PosX, PosY, Largeur, Longueur FROM ULX_ListeProduits "
                       "WHERE CodeChargeur = ? ORDER BY \"index\""),
        {station}, [&](const QSqlRecord& r) {
            lignes.append({r.value(0).toInt(), r.value(1).toString(), r.value(2).toString(), r.value(3).toString(),
                           r.value(4).toDouble(), r.value(5).toDouble(), r.value(6).toDouble(), r.value(7).toDouble()});
            return true;
        });
    if (e.failed())
        v << QStringLiteral("the box rows cannot be read: ") + e.text;
    return lignes;
}

// The codes of the places a statement lists (trays, chutes), in capitals.
QSet<QString> Places(const platform::Database& base, const QString& sql, QStringList& v, const QVariantList& params = {})
{
    QSet<QString> codes;
    const platform::DbError e = base.forEachRow(sql, params, [&](const QSqlRecord& r) {
        // Stored in capitals because the lookups put the place in capitals too, which makes them
        // ignore case.
        codes.insert(r.value(0).toString().toUpper());
        return true;
    });
    if (e.failed())
        v << QStringLiteral("the places cannot be read: ") + e.text;
    return codes;
}

void Integrite(const platform::Database& base, QStringList& v)
{
    // A server checks its own storage; only a file can be asked.
    if (base.engine() == platform::DbEngine::Server)
        return;
    // SQLite answers a sound file with the single row "ok". Anything else, even no row at all, is
    // reported.
    QStringList messages;
    const platform::DbError e = base.forEachRow(QStringLiteral("PRAGMA integrity_check"), {}, [&](const QSqlRecord& r) {
        messages << r.value(0).toString();
        return true;
    });
    if (e.failed())
        v << QStringLiteral("integrity_check failed: ") + e.text;
    else if (messages != QStringList{QStringLiteral("ok")})
        v << QStringLiteral("integrity_check: ") + messages.join(QStringLiteral("; "));
}

// Checks both directions: first that each row has its box in the place it states, then that each
// box still in the store has a row or is counted in a machine chute's stock. A row's index and the
// id of its box are the same number.
void LignesEtMonde(const platform::Database& base, int station, const QList<Ligne>& lignes,
                   const QList<WorldBox>& monde, const QSet<int>& boitesAVerifier, QStringList& v)
{
    // The first character of a place code names its cabinet, and the cabinet's type decides which
    // places count. If one of these queries fails its set stays empty, and the rows standing in
    // such places are reported too.
    const QSet<QString> plateaux =
        Places(base,
               QStringLiteral("SELECT p.CodePlateau FROM ULX_DescPlateaux p INNER JOIN ULX_DescMeubles m "
                              "ON substr(p.CodePlateau, 1, 1) = m.NomMeuble WHERE m.typeMeuble = 'E'"),
               v);
    const QSet<QString> goulottes =
        Places(base,
               QStringLiteral("SELECT g.CodeGoulotte FROM ULX_DescGoulottes g INNER JOIN ULX_DescMeubles m "
                              "ON substr(g.CodeGoulotte, 1, 1) = m.NomMeuble WHERE m.typeMeuble = 'T' "
                              "AND length(g.CodeGoulotte) = 5"),
               v);
    // The chutes of this station's machine cabinets: another station's world holds the boxes
    // of its own.
    const QSet<QString> goulottesAutomate =
        Places(base,
               QStringLiteral("SELECT g.CodeGoulotte FROM ULX_DescGoulottes g INNER JOIN ULX_DescMeubles m "
                              "ON substr(g.CodeGoulotte, 1, 1) = m.NomMeuble WHERE m.typeMeuble = 'A' "
                              "AND m.CodeChargeur = ?"),
               v, QVariantList{station});
    QHash<int, WorldBox> boites;
    for (const WorldBox& b : monde)
        boites.insert(b.id, b);
    QSet<int> avecLigne;
    for (const Ligne& l : lignes) {
        // Noted before any of the exits from this loop, so that a row already reported for its
        // place does not have its box reported again below as one without a row.
        avecLigne.insert(l.index);
        // Zone and place must agree: zone E needs a known tray and zone T a known chute, while a
        // row in zone G is accepted with any place.
        const bool surPlateau = l.zone == QLatin1String("E") && plateaux.contains(l.lieu.toUpper());
        const bool enGoulotte = l.zone == QLatin1String("T") && goulottes.contains(l.lieu.toUpper());
        const bool aBord = l.zone == QLatin1String("G");
        if (!surPlateau && !enGoulotte && !aBord) {
            v << DeLaLigne(l) + QStringLiteral(": neither on a shelf's tray, nor in a loading-zone chute, nor aboard");
            continue;
        }
        const auto it = boites.constFind(l.index);
        // A box named to check may be anywhere, even gone, provided it exists with the row's
        // product. A missing box or another product is still reported.
        if (boitesAVerifier.contains(l.index) && it != boites.constEnd() && it->cip == l.cip)
            continue;
        if (it == boites.constEnd()) {
            v << DeLaLigne(l) + QStringLiteral(": the world has no box ") + QString::number(l.index);
            continue;
        }
        const WorldBox& b = *it;
        // Another product does not end the check of this row; a wrong place is reported besides.
        if (b.cip != l.cip)
            v << DeLaLigne(l) + QStringLiteral(": the world's box %1 is %2").arg(b.id).arg(b.cip);
        if (b.where == WorldBox::Where::Gone) {
            v << DeLaLigne(l) + QStringLiteral(": its box has left the store, ") + Ou(b);
        } else if (aBord != (b.where == WorldBox::Where::Gripper)) {
            // For chutes the place alone is compared. On a tray x must also agree to within the
            // world's tolerance, otherwise a box put down at the wrong spot of the right tray
            // would go unnoticed.
            v << DeLaLigne(l) + QStringLiteral(": its box is ") + Ou(b);
        } else if (!aBord && (b.place.compare(l.lieu, Qt::CaseInsensitive) != 0 ||
                              (surPlateau && std::abs(b.x - l.x) > peers::StoreWorld::ToleranceX))) {
            v << DeLaLigne(l) + QStringLiteral(" x=") + QString::number(l.x, 'f', 0) + QStringLiteral(": its box is ") +
                     Ou(b);
        }
    }
    // The station keeps no rows for the boxes it put into the dispensing machine's chutes: the
    // stock of the chute's place counts them instead.
    QMap<QString, int> dansGoulottes;
    for (const WorldBox& b : monde) {
        // A box that is gone needs no row, one with a row was compared above, and one named to
        // check is left to the operator.
        if (b.where == WorldBox::Where::Gone || avecLigne.contains(b.id) || boitesAVerifier.contains(b.id))
            continue;
        // Place and product form one key, joined by a bar, because a chute may hold several
        // products; the message below splits it again at the first bar.
        if (b.where == WorldBox::Where::Store && goulottesAutomate.contains(b.place.toUpper()))
            ++dansGoulottes[b.place.toUpper() + QLatin1Char('|') + b.cip];
        else
            v << QStringLiteral("box %1 (%2) %3 has no row").arg(b.id).arg(b.cip, Ou(b));
    }
    // Without machine chutes there is nothing to weigh the stock against, so the query is spared.
    if (goulottesAutomate.isEmpty())
        return;
    QMap<QString, int> stocks;
    const platform::DbError e = base.forEachRow(
        QStringLiteral("SELECT upper(") + PositSql(QStringLiteral("a")) +
            QStringLiteral("), a.CIP, coalesce(a.Stock, 0) FROM posauto a"),
        {}, [&](const QSqlRecord& r) {
            // Summed, not assigned, so that several entries for one place and product count
            // together, as the boxes do.
            if (goulottesAutomate.contains(r.value(0).toString()))
                stocks[r.value(0).toString() + QLatin1Char('|') + r.value(1).toString()] += r.value(2).toInt();
            return true;
        });
    if (e.failed()) {
        v << QStringLiteral("the machine's places cannot be read: ") + e.text;
        // Going on with unread or half-read stocks would report chutes as wrong merely because
        // their count is missing.
        return;
    }
    // Both ways: a box there that the stock does not count, and a stock raised for a box that
    // never arrived.
    QSet<QString> cles(dansGoulottes.keyBegin(), dansGoulottes.keyEnd());
    // A key found on one side only reads as 0 on the other, so two boxes without stock show as 2
    // against 0, and a stock of 2 without boxes as 0 against 2.
    cles.unite(QSet<QString>(stocks.keyBegin(), stocks.keyEnd()));
    QStringList triees(cles.begin(), cles.end());
    // A QSet has no fixed order; sorting gives the same list of sentences for the same state.
    triees.sort();
    for (const QString& cle : std::as_const(triees))
        if (dansGoulottes.value(cle) != stocks.value(cle))
            v << QStringLiteral("machine chute %1 (%2): %3 box(es) there, its stock counts %4")
                     .arg(cle.section(QLatin1Char('|'), 0, 0), cle.section(QLatin1Char('|'), 1))
                     .arg(dansGoulottes.value(cle))
                     .arg(stocks.value(cle));
}

void Chevauchements(const QList<Ligne>& lignes, QStringList& v)
{
    QMap<QString, QList<Ligne>> parLieu;
    // Boxes aboard are left out, since they do not stand on a tray or in a chute. Places are
    // grouped in capitals, so two spellings of one code fall together.
    for (const Ligne& l : lignes)
        if (l.zone != QLatin1String("G"))
            parLieu[l.lieu.toUpper()] << l;
    for (const QList<Ligne>& lieu : std::as_const(parLieu))
        for (qsizetype i = 0; i < lieu.size(); ++i)
            for (qsizetype j = i + 1; j < lieu.size(); ++j) {
                // j starts after i, so a pair is compared once and no box is compared with itself.
                const Ligne& a = lieu[i];
                const Ligne& b = lieu[j];
                // x is turned from the middle into the left edge, while y is an edge already.
                // Boxes 40 wide at x=100 and x=140 cover 80 to 120 and 120 to 160: their overlap
                // is 0.
                const double enX = Recouvrement(a.x - a.largeur / 2, a.largeur, b.x - b.largeur / 2, b.largeur);
                const double enY = Recouvrement(a.y, a.longueur, b.y, b.longueur);
                // Both directions must overlap. Strict comparison lets boxes touch, and boxes side
                // by side or one behind the other pass because one direction has no overlap.
                if (enX > 0 && enY > 0)
                    v << QStringLiteral("rows %1 and %2 overlap at %3 (x=%4 w=%5 y=%6 L=%7; x=%8 w=%9 y=%10 L=%11)")
                             .arg(a.index)
                             .arg(b.index)
                             .arg(a.lieu)
                             .arg(a.x)
                             .arg(a.largeur)
                             .arg(a.y)
                             .arg(a.longueur)
                             .arg(b.x)
                             .arg(b.largeur)
                             .arg(b.y)
                             .arg(b.longueur);
            }
}

// The most boxes the lines still taken may have put out, each line up to what it has left to
// serve, of the boxes named with it that stand at its exit, each box for one line only: the
// largest matching of boxes to the lines' places (one place a box a line has left to serve),
// grown along augmenting paths, so that the count does not hang on the order of the lines.
int PeutEtreSorties(const QList<QPair<int, QSet<int>>>& lignes)
{
    // Each entry points at the box set of its line, inside lignes. A line with 5 left to serve and
    // 2 boxes gets min(5, 2) = 2 places, since further ones could never be filled.
    QList<const QSet<int>*> places;
    for (const auto& [reste, boites] : lignes)
        for (qsizetype i = 0; i < std::min<qsizetype>(reste, boites.size()); ++i)
            places << &boites;
    QHash<int, qsizetype> tenues; // box -> the place it fills
    // Looks for a box for one place. If the box is already held, the place holding it is asked to
    // move to another one first. With lines {1, 2} and {1}, one left each, the first may hold box
    // 1; the second then moves it to box 2, and the result is 2. It is a std::function so that it
    // can call itself.
    const std::function<bool(qsizetype, QSet<int>&)> remplit = [&](qsizetype place, QSet<int>& vues) {
        for (const int boite : *places[place]) {
            if (vues.contains(boite))
                continue;
            // Marked before the recursive call, so one search tries a box at most once and comes
            // to an end even where places hold each other's boxes.
            vues.insert(boite);
            const qsizetype autre = tenues.value(boite, -1);
            if (autre < 0 || remplit(autre, vues)) {
                tenues.insert(boite, place);
                return true;
            }
        }
        return false;
    };
    int n = 0;
    for (qsizetype place = 0; place < places.size(); ++place) {
        // Empty again for each place, because a box seen in an earlier search can still be moved
        // in this one. A place once filled stays filled, so adding the answers gives the size of
        // the matching.
        QSet<int> vues;
        n += remplit(place, vues);
    }
    return n;
}

// Two checks: the figures of each order line must agree with one another, and for each product and
// exit the boxes standing there must lie between what was served and what the doubtful lines could
// add to it.
void Commandes(const platform::Database& base, int station, const QList<WorldBox>& monde,
               const QMap<qint64, QSet<int>>& aVerifier, QStringList& v)
{
    // What the lines say this station served (its number and 'T' lead the waiting zone each
    // ejection writes; a line without one counts here), by product and exit code ("01"),
    // against the boxes there. A line this station still holds taken and named to check may
    // have put out up to what it has left to serve, of the boxes named with it that stand at
    // its exit, a box named with several such lines for one of them: its count is the
    // operator's to check.
    const QString zoneStation = QString::number(station) + QLatin1Char('T');
    // The last two characters of the place are the exit code, so G-EJEC-01 gives "01". The text
    // built here must match the key built from the order rows letter for letter, as the two are
    // compared as strings.
    QHash<int, QString> aLaSortie;
    for (const WorldBox& b : monde)
        if (b.where == WorldBox::Where::Gone && ALaSortie(b.place))
            aLaSortie.insert(b.id, b.cip + QStringLiteral(" at exit ") + b.place.right(2));
    QMap<QString, int> servies, sorties, prises;
    QMap<QString, QList<QPair<int, QSet<int>>>> enCours; // by product and exit: each line taken's boxes
    const platform::DbError e = base.forEachRow(
        QStringLiteral("SELECT d.IndexDetail, d.Cip, coalesce(d.QteD, 0), coalesce(d.QaSortirUlmix, 0), "
                       "coalesce(d.QsortieUlmix, 0), e.NomSortieUtilise, d.ZoneAttenteProduit, d.StatusLigneDetail, "
                       "coalesce(d.LigAtraiterPar, 0) FROM CdeZdetails d "
                       "LEFT JOIN CdeZentete e ON e.RefCdeInterne = d.RefCdeInterne ORDER BY d.IndexDetail"),
        {}, [&](const QSqlRecord& r) {
            const qint64 n = r.value(0).toLongLong();
            const QString cip = r.value(1).toString();
            const int demandees = r.value(2).toInt(), aSortir = r.value(3).toInt(), sortie = r.value(4).toInt();
            // Asked must equal left plus served, with none of them negative: 5 asked and 2 served
            // leave 3. The line still takes part in the count below when these figures are wrong.
            if (sortie < 0 || sortie > demandees || aSortir < 0 || aSortir + sortie != demandees)
                v << QStringLiteral("order line %1 (%2): %3 asked, %4 left to serve, %5 served")
                         .arg(n)
                         .arg(cip)
                         .arg(demandees)
                         .arg(aSortir)
                         .arg(sortie);
            const QString zone = r.value(6).toString();
            const QString cle = cip + QStringLiteral(" at exit ") +
                                (r.value(5).isNull() ? QStringLiteral("??")
                                                     : ChoixEjection::CodeSortie(r.value(5).toString()));
            // The letter after the number matters: station 1 looks for "1T", which a zone
            // beginning with "11T" does not match.
            if (sortie > 0 && (zone.isEmpty() || zone.startsWith(zoneStation)))
                servies[cle] += sortie;
            if (r.value(7).toString() == QLatin1String(::Commandes::LignePrise) && r.value(8).toInt() == station &&
                aVerifier.contains(n)) {
                QSet<int> parties;
                // A box that is not at an exit yields an empty text, which equals no key, so only
                // boxes of this product at this exit are kept. A line left with none can add
                // nothing to the upper limit.
                for (const int boite : aVerifier.value(n))
                    if (aLaSortie.value(boite) == cle)
                        parties.insert(boite);
                // A negative remainder was reported above and counts as nothing left here.
                enCours[cle].append({std::max(aSortir, 0), parties});
            }
            return true;
        });
    if (e.failed()) {
        v << QStringLiteral("the order lines cannot be read: ") + e.text;
        // Half-read lines would make boxes look unserved, so the count is dropped after the
        // failure is noted.
        return;
    }
    // Done once all lines are read, because lines of the same product and exit compete for the
    // same boxes and must be matched together.
    for (auto it = enCours.cbegin(); it != enCours.cend(); ++it)
        prises[it.key()] = PeutEtreSorties(it.value());
    for (const QString& cle : std::as_const(aLaSortie))
        ++sorties[cle];
    QSet<QString> cles(servies.keyBegin(), servies.keyEnd());
    // The keys of prises need no adding: they can raise a limit only through boxes at the exit,
    // and those are in sorties already.
    cles.unite(QSet<QString>(sorties.keyBegin(), sorties.keyEnd()));
    QStringList triees(cles.begin(), cles.end());
    triees.sort();
    for (const QString& cle : triees) {
        const int servi = servies.value(cle), la = sorties.value(cle), enCours = prises.value(cle);
        // With 3 served and up to 2 more in doubt, 3, 4 or 5 boxes at the exit pass, while 2 or 6
        // are reported.
        if (la < servi || la > servi + enCours)
            v << QStringLiteral("%1: %2 box(es) served by the order lines%3, %4 there in the world")
                     .arg(cle)
                     .arg(servi)
                     .arg(enCours > 0 ? QStringLiteral(" (up to %1 more by lines still taken, named to check)").arg(enCours)
                                      : QString())
                     .arg(la);
    }
}

} // namespace

// An empty list means that no check found a disagreement. Take monde while the station rests: a
// box that moves between that reading and the queries here would be reported. aVerifier goes from
// an order line's IndexDetail to the boxes named with it.
QStringList Violations(const platform::Database& base, int station, const QList<peers::WorldBox>& monde,
                       const QMap<qint64, QSet<int>>& aVerifier, const QSet<int>& boitesAVerifier)
{
    QStringList v;
    Integrite(base, v);
    const QList<Ligne> lignes = LignesBoites(base, station, v);
    LignesEtMonde(base, station, lignes, monde, boitesAVerifier, v);
    Chevauchements(lignes, v);
    Commandes(base, station, monde, aVerifier, v);
    return v;
}

QMap<qint64, QSet<int>> LignesAVerifier(const QString& messages)
{
    // " EMPTY interrompu (G-EJEC-01) ligne 7 boite(s) 12, 13: 0 mm vus ..., à vérifier: ..."
    static const QRegularExpression ligne(QStringLiteral(" ligne (\\d+)(?: boite\\(s\\) ([0-9, ]+))?:"));
    QMap<qint64, QSet<int>> lignes;
    for (const QString& texte : messages.split(QLatin1Char('\n'))) {
        if (!texte.contains(QStringLiteral("à vérifier")))
            continue;
        const QRegularExpressionMatch m = ligne.match(texte);
        if (!m.hasMatch())
            continue;
        // The entry is made even when the message names no boxes, and several messages about one
        // line add to the same set. Without boxes the second capture is empty and nothing is
        // inserted.
        QSet<int>& boites = lignes[m.captured(1).toLongLong()];
        for (const QString& b : m.captured(2).split(QLatin1Char(','), Qt::SkipEmptyParts))
            boites.insert(b.trimmed().toInt());
    }
    return lignes;
}

// Collects box numbers whether or not the message names an order line, so interrupted operations
// without one are covered too.
QSet<int> BoitesAVerifier(const QString& messages)
{
    // " GET interrompu (F01-1300) boite(s) 1: 0 mm vus sur le gripper ..., à vérifier: F01-1300 boite(s) 1"
    static const QRegularExpression boites(QStringLiteral("boite\\(s\\) (\\d+(?:, \\d+)*)"));
    QSet<int> nommees;
    for (const QString& texte : messages.split(QLatin1Char('\n'))) {
        if (!texte.contains(QStringLiteral("à vérifier")))
            continue;
        // A message can name boxes more than once, as the sample does before and after the colon;
        // the set keeps box 1 a single time.
        for (auto it = boites.globalMatch(texte); it.hasNext();)
            for (const QString& b : it.next().captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts))
                nommees.insert(b.trimmed().toInt());
    }
    return nommees;
}

// Turns rows and world into one text, so that two readings can be compared with a plain string
// comparison. enCours returns the number of rows in zones T and G, the boxes still on their way,
// or -1 when the rows cannot be read.
QString Empreinte(const platform::Database& base, int station, const QList<peers::WorldBox>& monde, int& enCours)
{
    QString texte;
    enCours = 0;
    const platform::DbError e = base.forEachRow(
        QStringLiteral("SELECT \"index\", Zone, Lieu, PosX, PosY FROM ULX_ListeProduits WHERE CodeChargeur = ? "
                       "ORDER BY \"index\""),
        {station}, [&](const QSqlRecord& r) {
            const QString zone = r.value(1).toString();
            // Adds 1 for a row in either zone, as the condition converts to 0 or 1.
            enCours += zone == QLatin1String("T") || zone == QLatin1String("G");
            texte += QStringLiteral("%1 %2 %3 %4 %5\n")
                         .arg(r.value(0).toString(), zone, r.value(2).toString(), r.value(3).toString(),
                              r.value(4).toString());
            return true;
        });
    if (e.failed()) {
        // A negative count keeps the caller from taking a failed reading for rest, even when the
        // same error text comes back each time.
        enCours = -1;
        return QStringLiteral("the box rows cannot be read: ") + e.text;
    }
    for (const WorldBox& b : monde)
        texte += QStringLiteral("%1 %2 %3 %4\n").arg(b.id).arg(static_cast<int>(b.where)).arg(b.place).arg(b.x);
    return texte;
}

// Counts for a summary, not a check: a query that fails leaves its figures as they were, without a
// word.
Chiffres Compte(const platform::Database& base, int station, const QList<peers::WorldBox>& monde, int premierNouveau)
{
    Chiffres c;
    for (const WorldBox& b : monde) {
        // Ids from premierNouveau upward count as entered: with 100, box 99 is left out and box
        // 100 is in.
        if (b.id >= premierNouveau)
            ++c.boitesEntrees;
        if (b.where == WorldBox::Where::Gone && ALaSortie(b.place))
            ++c.auxSorties;
        if (b.where == WorldBox::Where::Gone && ALaPoubelle(b.place))
            ++c.alaPoubelle;
    }
    (void)base.forEachRow(QStringLiteral("SELECT Zone, count(*) FROM ULX_ListeProduits WHERE CodeChargeur = ? GROUP BY Zone"),
                          {station}, [&](const QSqlRecord& r) {
                              const int n = r.value(1).toInt();
                              // The total takes in rows of zones other than the three below, so it
                              // can exceed their sum. Grouping gives one row per zone, which is
                              // why those are assigned.
                              c.lignesBoites += n;
                              const QString zone = r.value(0).toString();
                              if (zone == QLatin1String("T"))
                                  c.enZoneChargement = n;
                              else if (zone == QLatin1String("E"))
                                  c.surEtageres = n;
                              else if (zone == QLatin1String("G"))
                                  c.aBord = n;
                              return true;
                          });
    (void)base.forEachRow(QStringLiteral("SELECT count(*), coalesce(sum(CASE WHEN QsortieUlmix > 0 THEN 1 ELSE 0 END), "
                                         "0), coalesce(sum(QsortieUlmix), 0) FROM CdeZdetails"),
                          {}, [&](const QSqlRecord& r) {
                              // These figures cover the order lines of the whole database, not of
                              // one station. The sums are coalesced in the query because SQL gives
                              // NULL for the sum of an empty table.
                              c.lignesCommande = r.value(0).toInt();
                              c.lignesServies = r.value(1).toInt();
                              c.boitesServies = r.value(2).toInt();
                              return true;
                          });
    return c;
}

QString Texte(const Chiffres& c)
{
    // Each arg call fills the lowest placeholder still open, so the calls must stay in the order
    // of the numbers in the text.
    return QStringLiteral("boxes in %1, rows %2 (loading zone %3, shelves %4, aboard %5), at exits %6, in the bin %7, "
                          "order lines %8, served %9 (%10 boxes)")
        .arg(c.boitesEntrees)
        .arg(c.lignesBoites)
        .arg(c.enZoneChargement)
        .arg(c.surEtageres)
        .arg(c.aBord)
        .arg(c.auxSorties)
        .arg(c.alaPoubelle)
        .arg(c.lignesCommande)
        .arg(c.lignesServies)
        .arg(c.boitesServies);
}

// Rest means twelve comparisons in a row that find the state calm and unchanged; with 250 ms
// between them that is about three seconds of stillness. False when limite passes first.
bool AttendRepos(const QString& base, const QList<QPair<int, quint16>>& stations, std::chrono::seconds limite)
{
    const auto fin = std::chrono::steady_clock::now() + limite;
    QString avant;
    for (int stable = 0; stable < 12;) {
        // Tested once per round, so the call can outlast limite by the length of one round.
        if (std::chrono::steady_clock::now() > fin)
            return false;
        platform::Database db;
        QString empreinte;
        bool calme = db.open(base).ok();
        for (const auto& [numero, port] : stations) {
            // A world that does not answer leaves enCours at -1, so the round counts as not calm
            // and is tried again, as it is when the database does not open.
            const std::optional<QList<peers::WorldBox>> boites = peers::WorldClient(port).boxes();
            int enCours = -1;
            if (calme && boites)
                empreinte += Empreinte(db, numero, *boites, enCours);
            // One station with a box aboard or in the loading zone is enough to spoil the round
            // for all of them.
            calme = calme && enCours == 0;
        }
        // Any change or unrest sends the count back to 0, so quiet spells are not added up across
        // a movement.
        stable = calme && empreinte == avant ? stable + 1 : 0;
        avant = empreinte;
        QThread::msleep(250);
    }
    return true;
}

} // namespace invariants_magasin
