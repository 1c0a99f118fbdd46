/*
 * Checks the recorded geometry of the cabinets and writes a message for each broken rule, changing
 * nothing in the database. Values are read as optionals and small helpers carry the emptiness
 * along, so a missing corner silences the comparisons it takes part in instead of raising a false
 * message. The rules do not stop one another, so one cabinet can produce several messages in a
 * run. The X and Z limits come from the station's axis parameters.
 */
#include "station/stock/ControleMeubles.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

#include <QSqlRecord>

#include <cstdlib>
#include <optional>

namespace {

// Width of every cabinet's front, and how far a measured width may stray from it (mm).
constexpr qint32 kLargeurFacade = 1035;
// The limit itself is accepted: 1030 to 1040 passes, 1041 does not.
constexpr qint32 kToleranceLargeur = 5;
// Largest step between the top and bottom left corners (mm).
constexpr qint32 kEcartHautBasMax = 15;

// A value of the table; an empty one breaks no rule by itself.
using Valeur = std::optional<qint32>;

// Keeps NULL apart from 0, since a stored 0 is a fault for a corner while an empty value is not.
Valeur Lit(const QSqlRecord& r, const char* champ)
{
    const QVariant v = r.value(QLatin1String(champ));
    if (v.isNull())
        return std::nullopt;
    return Entier(v);
}

// Comparisons that count as not broken when either side is empty.
bool Inferieur(const Valeur& a, const Valeur& b) { return a && b && *a < *b; }
bool Nul(const Valeur& a) { return a && *a == 0; }

// Distance between two corners; empty when either is.
Valeur Ecart(const Valeur& a, const Valeur& b)
{
    if (!a || !b)
        return std::nullopt;
    return std::abs(*a - *b);
}

} // namespace

void ControleMeubles::ControleDefinitionMeubles(const QString& meuble)
{
    DerniereErreur = {};
    if (meuble.isEmpty())
        return;
    QList<QSqlRecord> meubles;
    // The LEFT JOIN keeps cabinets that have no row in "base meubles", so their other rules are
    // still checked.
    if (Echec(station_.BaseDAO.rows(QStringLiteral("SELECT m.*, b.LongGoulotteMeuble FROM ULX_DescMeubles m "
                                                   "LEFT JOIN \"base meubles\" b ON m.NomMeuble = b.MEUBLE "
                                                   "WHERE m.CodeChargeur = ? ORDER BY m.NomMeuble"),
                                    {station_.NumChargeur}, meubles)))
        return;
    const ParamDeplXZ& xz = station_.Params().ParamXZ;
    const Valeur xMin = xz.XpositionMin, xMax = xz.XpositionMAX, zMin = xz.ZpositionMin, zMax = xz.ZpositionMAX;
    Traces& m = station_.Messages();
    for (const QSqlRecord& r : meubles) {
        const QString nom = NzTexte(r.value(QStringLiteral("NomMeuble")));
        // The name has to match exactly, case included; an unknown name ends without any message.
        if (meuble != QLatin1String("*") && nom != meuble)
            continue;
        const QString h = Traces::Horodatage(false);
        const QString p = h + QStringLiteral(" Erreur définition meuble: ") + nom;
        const auto signale = [&](const QString& ligne) { m.AfficheMessage(ligne, QString()); };

        const QVariant type = r.value(QStringLiteral("typeMeuble"));
        if (!type.isNull() && !QStringLiteral("TAE").contains(type.toString(), Qt::CaseInsensitive))
            signale(p + QStringLiteral(" -> défaut de type"));
        const Valeur premier = Lit(r, "numpremierplateautrouve");
        // Numbers 1 to 49 are accepted.
        if (premier && (*premier <= 0 || *premier >= 50))
            signale(p + QStringLiteral(" -> défaut n° premier plateau trouvé"));
        const Valeur profondeur = Lit(r, "profondeur");
        if (profondeur && (*profondeur <= 50 || *profondeur >= 1500))
            signale(p + QStringLiteral(" -> défaut profondeur"));
        if (NzTexte(type).compare(QLatin1String("A"), Qt::CaseInsensitive) == 0) {
            const qint32 goulotte = Entier(r.value(QStringLiteral("LongGoulotteMeuble")));
            // An empty depth counts as 0 here, so a type A cabinet without one passes the range
            // check above but is reported at this point unless the other length is 0 too.
            if (profondeur.value_or(0) != goulotte)
                signale(p + QStringLiteral(" -> différence de profondeur entre meuble BRELITH=") +
                        QString::number(goulotte) + QStringLiteral(" et meuble ULMIX=") +
                        QString::number(profondeur.value_or(0)));
        }
        const Valeur face = Lit(r, "Face");
        if (face && *face != 1 && *face != 2)
            signale(p + QStringLiteral(" -> défaut face"));

        const Valeur xhg = Lit(r, "Xhautg"), xhd = Lit(r, "Xhautd"), xbg = Lit(r, "Xbasg"), xbd = Lit(r, "Xbasd");
        const bool unZeroX = Nul(xhg) || Nul(xhd) || Nul(xbg) || Nul(xbd);
        // Face 1 has its left corners at the smaller X; any other face its right corners.
        if (face == 1) {
            // Once left is not beyond right, it is enough to hold the left corners against the
            // minimum and the right ones against the maximum. With limits of 100 and 3000, corners
            // at 200 and 1235 pass; a left corner at 90 is reported.
            if (Inferieur(xhd, xhg) || Inferieur(xbd, xbg) || unZeroX || Inferieur(xhg, xMin) || Inferieur(xbg, xMin) ||
                Inferieur(xMax, xhd) || Inferieur(xMax, xbd))
                signale(p + QStringLiteral(" -> défaut valeur X pour une face type '1' (<min, >Max, D>G, =0)"));
        } else if (Inferieur(xhg, xhd) || Inferieur(xbg, xbd) || unZeroX || Inferieur(xhd, xMin) ||
                   Inferieur(xbd, xMin) || Inferieur(xMax, xhg) || Inferieur(xMax, xbg)) {
            // Mirrored test: the right corners meet the minimum, the left ones the maximum. An
            // empty face is judged by it as well, since an empty optional is not equal to 1.
            signale(p + QStringLiteral(" -> défaut valeur X pour une face type '2' (<min, >Max, D<G, =0)"));
        }
        const auto horsLargeur = [](const Valeur& ecart) {
            // The distance is absolute, so the same test serves both faces.
            return ecart && std::abs(*ecart - kLargeurFacade) > kToleranceLargeur;
        };
        if (horsLargeur(Ecart(xhg, xhd)))
            signale(h + QStringLiteral(" Erreur posX (diff Haut D/G) meuble: ") + nom);
        if (horsLargeur(Ecart(xbg, xbd)))
            signale(h + QStringLiteral(" Erreur posX (diff bas D/G) meuble: ") + nom);
        const Valeur ecartGauche = Ecart(xhg, xbg);
        // Only the left corners are compared this way; 15 passes, 16 is reported.
        if (ecartGauche && *ecartGauche > kEcartHautBasMax)
            signale(h + QStringLiteral(" Erreur posX (diff haut/bas G) meuble: ") + nom + QStringLiteral("  diff=") +
                    QString::number(*ecartGauche) + QStringLiteral("mm"));

        const Valeur zhg = Lit(r, "Zhautg"), zhd = Lit(r, "Zhautd"), zbg = Lit(r, "Zbasg"), zbd = Lit(r, "Zbasd");
        // Top and bottom may be level but not crossed. However many of these conditions fail, the
        // cabinet gets a single Z message.
        if (Inferieur(zhg, zbg) || Inferieur(zhd, zbd) || Nul(zhg) || Nul(zhd) || Nul(zbg) || Nul(zbd) ||
            Inferieur(zMax, zhg) || Inferieur(zMax, zhd) || Inferieur(zbg, zMin) || Inferieur(zbd, zMin))
            signale(p + QStringLiteral(" -> défaut valeur Z (D, G, <min, >Max, =0)"));
    }
}
