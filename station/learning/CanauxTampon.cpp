/*
 * Rebuilds the chute records of a loading-zone cabinet from a table of ready-made tray types, with
 * no measuring. CreationCanauxMeuble reads the cabinet and its trays, works out a plan for each
 * tray, then deletes the old chutes and inserts the new ones in a single transaction, and traces
 * the outcome last. Trays whose chutes cannot be placed are put in a set that the delete spares.
 * Database errors go through EchecBase, which records, shows and returns them.
 */
#include "station/learning/GeometrieMeubles.h"
#include "station/learning/Troncons.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/motion/GeometrieAxes.h"
#include "station/stock/OperationsStock.h"

#include <QDateTime>
#include <QSet>
#include <QSqlRecord>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

// The ready-made chutes of a loading-zone tray type: their count, width and pitch, and the
// distance from the tray's right end to the first chute's centre (mm).
struct TypeTampon {
    const char* nom;
    qint32 canaux;
    qint32 largeur;
    qint32 pas;
    qint32 decalage;
};

// Columns follow the struct: name, count, width, pitch, offset. The pitch exceeds the width in
// each row, so neighbouring chutes do not overlap: T07 leaves 139 - 130 = 9 mm between two. Counts
// must stay below 100, as the chute number takes two digits of the code.
constexpr TypeTampon kTypesTampon[] = {
    {"T07", 7, 130, 139, 92},   {"T11", 11, 74, 88, 68},    {"T15", 15, 54, 65, 53},
    {"T07B", 7, 130, 139, 116}, {"T11B", 11, 74, 88, 94},   {"T15B", 15, 54, 65, 78},
    {"T07A", 7, 125, 140, 103}, {"T11A", 11, 75, 90, 73},   {"T14A", 14, 55, 70, 68},
    {"T06C", 6, 150, 170, 92},  {"T10C", 10, 82, 102, 58},  {"T12C", 12, 64, 85, 49},
};

// Upper limit of a chute's height, however large the gap between trays. It is 64-bit to fit in the
// same std::min list as the computed gap.
constexpr qint64 kHauteurMaxCanal = 130;

// Exact, case-sensitive match, so the caller upper-cases the name first. The pointer leads into
// the constant table and stays valid; null means an unknown type.
const TypeTampon* Type(const QString& nom)
{
    for (const TypeTampon& t : kTypesTampon)
        if (nom == QLatin1String(t.nom))
            return &t;
    return nullptr;
}

struct Canal {
    QString code;
    qint32 posX = 0, posZ = 0, largeur = 0, hauteur = 0;
};

// What the run does with one tray, worked out before anything is written.
struct PlanPlateau {
    QString code;
    QString type;
    QString remarque; // a line after the tray's own, when it is skipped or of no known type
    bool remplace = false; // its chutes are replaced (by none for an unknown type)
    std::vector<Canal> canaux;
};

} // namespace

QString GeometrieMeubles::EchecBase(const QString& fonction, const platform::DbError& e)
{
    // Kept so that the caller can look at the error itself and not just at the text returned.
    DerniereErreur = e;
    const QString r = TexteErreurBase(e, kFamilleGeometrie);
    station_.Messages().AfficheMessage(Traces::Horodatage() + QLatin1Char(' ') + fonction + QStringLiteral(" --> ") + r,
                                       kTagApprentissage);
    return r;
}

QString GeometrieMeubles::LitMeuble(const QString& meuble, const QString& fonction, QSqlRecord& cabinet)
{
    QList<QSqlRecord> lignes;
    const platform::DbError e = station_.BaseDAO.rows(
        QStringLiteral("SELECT * FROM ULX_DescMeubles WHERE NomMeuble = ? LIMIT 1"), {meuble}, lignes);
    if (e.failed())
        return EchecBase(fonction, e);
    // A cabinet of another loader gets the same answer as a missing one. The empty list is tested
    // first because front() needs a row. The output record is filled only when kOk is returned.
    if (lignes.isEmpty() || Entier(lignes.front().value(QStringLiteral("CodeChargeur"))) != station_.NumChargeur)
        return QStringLiteral("Err:G06-nom du meuble inconnu pour ce chargeur");
    cabinet = lignes.front();
    return kOk;
}

QString GeometrieMeubles::CreationCanauxMeuble(const QString& meuble, qint32 offsetX)
{
    Traces& m = station_.Messages();
    platform::Database& db = station_.BaseDAO;
    // Cleared at the start, so an error found here after the call belongs to this call.
    DerniereErreur = {};
    const auto echec = [&](const platform::DbError& e) { return EchecBase(QStringLiteral("CreationCanauxMeuble"), e); };

    QList<QSqlRecord> lignes;
    platform::DbError e = db.rows(
        QStringLiteral("SELECT typeMeuble, Face FROM ULX_DescMeubles WHERE NomMeuble = ? LIMIT 1"), {meuble}, lignes);
    if (e.failed())
        return echec(e);
    if (lignes.isEmpty())
        return QStringLiteral("Err: meuble inconnu");
    // Checked before any write: the delete below would otherwise remove the chutes of a cabinet
    // that the type table does not describe.
    if (NzTexte(lignes.front().value(0)).toUpper() != QLatin1String("T"))
        return QStringLiteral("Err: meuble <> Zone de chg");
    const qint32 face = Entier(lignes.front().value(1));

    lignes.clear();
    // The order matters: each tray's free height is measured from the tray before it in this list.
    e = db.rows(QStringLiteral("SELECT CodePlateau, TypeEtagere, posXgauche, posZgauche, posXdroit, posZdroit "
                               "FROM ULX_DescPlateaux WHERE substr(CodePlateau, 1, 1) = ? COLLATE NOCASE "
                               "ORDER BY CodePlateau"),
                {meuble.left(1)}, lignes);
    if (e.failed())
        return echec(e);

    // Every tray computed first: nothing is deleted of a tray that cannot be rebuilt.
    const QString maintenant = MaintenantBase();
    // The first tray has none before it, so an imaginary one is set a plate's thickness beyond the
    // highest Z. With a maximum of 2000 and a tray at 1900, the thickness cancels out and leaves
    // 100.
    qint64 zPrecGauche = qint64{station_.Params().ParamXZ.ZpositionMAX} + kEpaisseurPlateau;
    qint64 zPrecDroit = zPrecGauche;
    std::vector<PlanPlateau> plans;
    QSet<QString> conserves; // the trays whose chutes stay as they are
    for (const QSqlRecord& r : lignes) {
        PlanPlateau plan;
        plan.code = NzTexte(r.value(0));
        plan.type = NzTexte(r.value(1)).toUpper();
        if (plan.type.isEmpty())
            continue;
        const qint32 xg = Entier(r.value(2)), zg = Entier(r.value(3)), xd = Entier(r.value(4)), zd = Entier(r.value(5));
        // Chutes cannot be placed without four positive coordinates, so the tray keeps those it
        // has. It does not become the height reference either: the next tray measures from the
        // last one that did.
        if (xg <= 0 || xd <= 0 || zg <= 0 || zd <= 0) {
            conserves.insert(plan.code.toUpper());
            plans.push_back(plan);
            continue;
        }
        // A tray whose two ends share their X has no line to read its chutes' height on.
        if (xg == xd) {
            plan.remarque = Traces::Horodatage() + QStringLiteral(" plateau ") + plan.code +
                            QStringLiteral(" ignoré: ses deux extrémités sont au même X (") + QString::number(xg) +
                            QLatin1Char(')');
            conserves.insert(plan.code.toUpper());
            plans.push_back(plan);
            continue;
        }
        plan.remplace = true;
        if (const TypeTampon* t = Type(plan.type)) {
            // Chutes are laid out from the right end, towards lower X on face 1 and towards higher
            // X otherwise.
            const qint64 sens = face == 1 ? -1 : 1;
            // The tighter of the two ends decides, less the plate's thickness and capped at 130,
            // so a sloping tray does not get chutes too high for its narrow side.
            const qint64 hauteur = std::min(
                {std::min(std::llabs(zg - zPrecGauche), std::llabs(zd - zPrecDroit)) - kEpaisseurPlateau,
                 kHauteurMaxCanal});
            // For T07 on face 1 with the right end at 1000 and an offset of 5, the first centre is
            // 1000 - 97 = 903, the next 764, the seventh 69. Computed in 64 bits so that extreme
            // inputs do not overflow.
            const qint64 premier = qint64{xd} + sens * (qint64{offsetX} + t->decalage);
            for (qint32 i = 1; i <= t->canaux; ++i) {
                Canal c;
                // Tray code plus a number from 01: "M05" gives "M0503" for its third chute, five
                // characters long as the delete expects.
                c.code = plan.code.toUpper() + DeuxChiffres(i);
                const qint64 x = premier + sens * t->pas * (i - 1);
                try {
                    c.posX = Sature(x);
                    c.posZ = InterpoleLineaire(c.posX, xg, xd, zg, zd);
                } catch (const ErreurExecution& erreur) {
                    // Ends no 32-bit line can hold: the tray keeps what it has.
                    m.TraceErreurExecution(QStringLiteral("CreationCanauxMeuble"), plan.code, erreur);
                    // The chutes already computed must be dropped as well, because the insert loop
                    // reads canaux without looking at remplace and would add them beside the old
                    // ones that are kept.
                    plan.remplace = false;
                    plan.canaux.clear();
                    conserves.insert(plan.code.toUpper());
                    break;
                }
                c.largeur = t->largeur;
                // A chute is never higher than wide: with a gap of 120, a T15 chute gets 54 and a
                // T07 chute 120.
                c.hauteur = static_cast<qint32>(std::min<qint64>(hauteur, t->largeur));
                plan.canaux.push_back(c);
            }
        } else {
            plan.remarque = QStringLiteral(" -------> type de plateau inconnu <-------");
        }
        // A tray of unknown type also becomes the reference, since its position is valid even
        // though it receives no chutes.
        if (plan.remplace) {
            zPrecGauche = zg;
            zPrecDroit = zd;
        }
        plans.push_back(plan);
    }

    // One transaction: the cabinet's chutes but those of the kept trays go, the new ones come.
    qint32 supprimes = 0;
    {
        platform::Transaction t(db);
        if (t.beginError().failed())
            return echec(t.beginError());
        // The cabinet's 5-character chutes, but those of the kept trays (codes bound).
        QString sql = QStringLiteral("DELETE FROM ULX_DescGoulottes WHERE length(CodeGoulotte) = 5 AND "
                                     "substr(CodeGoulotte, 1, 1) = ? COLLATE NOCASE");
        QVariantList valeurs{meuble.left(1)};
        if (!conserves.isEmpty()) {
            QStringList marques;
            // Placeholders and values grow in the same loop, so they match whatever order the set
            // gives. The codes were stored in upper case to agree with upper() in the clause.
            for (const QString& code : conserves) {
                marques << QStringLiteral("?");
                valeurs << code;
            }
            sql += QStringLiteral(" AND upper(substr(CodeGoulotte, 1, 3)) NOT IN (") + marques.join(QLatin1Char(',')) +
                   QLatin1Char(')');
        }
        int nb = 0;
        e = db.exec(sql, valeurs, &nb);
        supprimes = nb;
        platform::Query ajout = db.query();
        if (e.ok())
            e = ajout.prepare(QStringLiteral("INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ, Largeur, Hauteur, "
                                             "DateModif, usermodif) VALUES (?, ?, ?, ?, ?, ?, 'auto')"));
        for (const PlanPlateau& plan : plans)
            for (const Canal& c : plan.canaux) {
                // Leaves only the inner loop, but the following trays stop at this same test, so
                // the first error is the one reported.
                if (e.failed())
                    break;
                // The time was taken once before the plans, so all chutes of one run bear the same
                // modification date.
                e = ajout.exec({c.code, c.posX, c.posZ, c.largeur, c.hauteur, maintenant});
            }
        ajout.finish();
        if (e.ok()) {
            e = t.commit();
            // A commit refused by the engine leaves the transaction open: it is undone here.
            if (e.failed())
                (void)db.rollback();
        }
        if (e.failed())
            return echec(e);
    }

    // Traced only after the commit, so the lines do not announce chutes that a failure has undone.
    m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" Suppression de ") + QString::number(supprimes) +
                         QStringLiteral(" canaux du meuble ") + meuble + QStringLiteral(" avant création"),
                     kTagApprentissage);
    for (const PlanPlateau& plan : plans) {
        m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" Création des canaux du plateau ") + plan.code +
                             QStringLiteral(" type: ") + plan.type,
                         kTagApprentissage);
        if (!plan.remarque.isEmpty())
            m.AfficheMessage(plan.remarque, kTagApprentissage);
    }
    return kOk;
}
