#include "station/learning/GeometrieMeubles.h"
#include "station/learning/Troncons.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/learning/CarteLasers.h"
#include "station/learning/DetectionTroncon.h"
#include "station/motion/GeometrieAxes.h"
#include "station/motion/Robot.h"
#include "station/stock/OperationsStock.h"

#include <QDateTime>
#include <QSqlRecord>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// How the trays of each kind of cabinet are seen (mm): how far inside each edge the scan
// runs, the least height between two trays, the largest difference between a tray's two
// ends, what the detection misses of a tray's top, and the room above a shelf.
struct ConstantesType {
    qint64 retraitGauche = 0;
    qint64 retraitDroit = 0;
    qint64 ecartMin = 0;
    qint64 differenceMax = 0;
    qint64 correctionZ = 0;
    bool hauteurUtile = false;
};

ConstantesType Constantes(const QString& type)
{
    if (type == QLatin1String("E"))
        return {30, 30, 35, 10, 3, true};
    if (type == QLatin1String("A"))
        return {70, 60, 68, 50, 3, false};
    if (type == QLatin1String("T"))
        return {70, 70, 50, 10, 4, false};
    return {};
}

// The room above a shelf is counted up to this, less what the shelf above takes.
constexpr qint64 kHauteurUtileMax = 150;
constexpr qint64 kEpaisseurEtagere = 15;


QString Numero(qint64 n)
{
    return (QStringLiteral("00") + QString::number(n)).right(2);
}

} // namespace

QString GeometrieMeubles::ReconnaissancePlateauxMeuble(const QString& meuble, qint32 repriseApres, bool eteindreLaser)
{
    Traces& m = station_.Messages();
    platform::Database& db = station_.BaseDAO;
    const ParamDeplXZ& pxz = station_.Params().ParamXZ;
    DerniereErreur = {};
    const auto echec = [&](const platform::DbError& e) {
        return EchecBase(QStringLiteral("ReconnaissancePlateauxMeuble"), e);
    };
    const auto ligne = [&m](const QString& texte) { m.AfficheMessage(Traces::Horodatage() + texte, kTagApprentissage); };

    ligne(QStringLiteral(" Reconnaissance Verticale plateau/étagère sur meuble ") + meuble);
    QSqlRecord cab;
    const QString lu = LitMeuble(meuble, QStringLiteral("ReconnaissancePlateauxMeuble"), cab);
    if (lu != kOk)
        return lu;
    const auto champ = [&cab](const char* nom) { return Entier(cab.value(QLatin1String(nom))); };
    const qint32 face = champ("Face");
    const QString type = NzTexte(cab.value(QStringLiteral("typeMeuble"))).toUpper();
    const qint32 xhg = champ("Xhautg"), xbg = champ("Xbasg"), zhg = champ("Zhautg"), zbg = champ("Zbasg");
    const qint32 xhd = champ("Xhautd"), xbd = champ("Xbasd"), zhd = champ("Zhautd"), zbd = champ("Zbasd");
    const qint32 premierNumero = champ("numpremierplateautrouve");

    // A tray's X is read on the edge's line between its top and bottom corners: an edge whose
    // two corners stand at one height has none, and nothing is reset for it.
    if (zhg == zbg || zhd == zbd)
        return QStringLiteral("Err:G09-coins haut et bas du meuble à la même hauteur (") + meuble + QLatin1Char(')');

    // The trays below the resume tray start again from nothing, compared as numbers.
    QList<QSqlRecord> lignes;
    platform::DbError e = db.rows(QStringLiteral("SELECT CodePlateau, posZdroit, posZgauche FROM ULX_DescPlateaux "
                                                 "WHERE substr(CodePlateau, 1, 1) = ? COLLATE NOCASE "
                                                 "AND CAST(substr(CodePlateau, 2) AS INTEGER) > ? ORDER BY CodePlateau"),
                                  {meuble, repriseApres}, lignes);
    if (e.failed())
        return echec(e);
    for (const QSqlRecord& r : lignes) {
        const QString code = NzTexte(r.value(0));
        ligne(QStringLiteral(" anciennes valeurs pour plateau/Etg ") + code + QStringLiteral("  Zd=") +
              QString::number(Entier(r.value(1))) + QStringLiteral("  Zg=") + QString::number(Entier(r.value(2))));
        e = db.exec(QStringLiteral("UPDATE ULX_DescPlateaux SET posZdroit = 0, posZgauche = 0 WHERE CodePlateau = ?"),
                    {code});
        if (e.failed())
            return echec(e);
        OperationsStock::TraiteEvenements();
    }

    const qint32 laser = face == 1 ? 1 : 3;
    const ParamLaser& pl = station_.Params().TabLasers[static_cast<std::size_t>(laser)];
    const auto fin = [&](const QString& resultat) {
        if (eteindreLaser)
            (void)lasers_.CommandeLaser(laser, QStringLiteral("OFF"));
        return resultat;
    };
    const QString allume = lasers_.AllumeSeul(laser);
    if (allume != kOk)
        return fin(QStringLiteral("Err:G04-defaut reponse carte control Lasers: ") + allume);

    ConstantesType k = Constantes(type);
    if (face != 1) {
        k.retraitGauche = -k.retraitGauche;
        k.retraitDroit = -k.retraitDroit;
    }
    const QString maintenant = platform::SqlDateTime(QDateTime::currentDateTime());
    for (int cote = 1; cote <= 2; ++cote) {
        ligne(QStringLiteral(" Reconnaissance Verticale plateau/étagère sur meuble ") + meuble +
              (cote == 1 ? QStringLiteral(": coté Gauche") : QStringLiteral(": coté Droit")));
        qint32 x1 = Sature(cote == 1 ? qint64{xhg} - pl.OffsetX + k.retraitGauche : qint64{xhd} - pl.OffsetX - k.retraitDroit);
        qint32 x2 = Sature(cote == 1 ? qint64{xbg} - pl.OffsetX + k.retraitGauche : qint64{xbd} - pl.OffsetX - k.retraitDroit);
        qint32 z1 = Sature(qint64{cote == 1 ? zhg : zhd} - pl.OffsetZ);
        qint32 z2 = Sature(qint64{cote == 1 ? zbg : zbd} - pl.OffsetZ);
        qint64 numero = premierNumero;
        qint64 zPrecedent = 0;

        if (repriseApres > 0) {
            const QString code = meuble + Numero(repriseApres);
            lignes.clear();
            e = db.rows(QStringLiteral("SELECT posZgauche, posZdroit FROM ULX_DescPlateaux WHERE CodePlateau = ? LIMIT 1"),
                        {code}, lignes);
            if (e.failed())
                return fin(echec(e));
            if (lignes.isEmpty())
                return fin(QStringLiteral("Err:G07-N° de plateau/Etg inconnu pour la reprise (") + code + QLatin1Char(')'));
            const qint32 zReprise = Entier(lignes.front().value(cote == 1 ? 0 : 1));
            if (zReprise < 1)
                return fin(QStringLiteral("Err:G08-valeur incorrect de Z pour reprise apres plateau (") + code +
                           QLatin1Char(')'));
            zPrecedent = zReprise;
            z1 = Sature(qint64{zReprise} - k.ecartMin - pl.OffsetZ);
            numero = qint64{repriseApres} + 1;
            ligne(QStringLiteral(" avec reprise après le plateau/Etg ") + code + QStringLiteral("  Zdebut= ") +
                  QString::number(z1) + QStringLiteral("  prochain n° plateau=") + QString::number(numero));
        }

        if (BorneTroncon(pxz, x1, z1, x2, z2))
            ligne(QStringLiteral(" recherche plateau/Etg hors zone utilisable !!! --> ajustement automatique"));

        const QString r = detection_.DetectionObjetsTroncon(laser, x1, x2, z1, z2);
        if (r != kOk) {
            ligne(QStringLiteral(" défaut recherche dans le meuble ") + meuble + QStringLiteral(" --> ") + r);
            return fin(r);
        }
        const DeplacementsXZ& depl = robot_.Depl;
        const qint32 nb = std::clamp(depl.NbPositionsDetectees, 0, DeplacementsXZ::NbMaxPositionsDetectees);
        ligne(QStringLiteral(" nombre d'éléments détectés : ") + QString::number(nb));
        if (nb == 0) {
            ligne(QStringLiteral(" !!! aucun plateau/Etg détecté"));
            continue;
        }
        if (!detection_.EcritMemoDetect(QStringLiteral("Zplateau") + meuble + QLatin1Char('-') + QString::number(cote),
                                        laser))
            return fin(echec(detection_.DerniereErreur));

        for (qint32 i = 1; i <= nb; ++i) {
            const qint64 z = qint64{depl.TabPositionsDetectees[static_cast<std::size_t>(i)].Z} + pl.OffsetZ + k.correctionZ;
            const QString code = meuble + Numero(numero);
            const qint64 diff = std::llabs(zPrecedent - z);
            if (diff < k.ecartMin) {
                ligne(QLatin1Char(' ') + code + QStringLiteral("  Z=") + QString::number(z) + QStringLiteral(" diff= ") +
                      QString::number(diff) +
                      QStringLiteral("mm refuse cette valeur car trop près du plateau/Etg précendent"));
                continue;
            }
            lignes.clear();
            e = db.rows(QStringLiteral("SELECT posZgauche, HauteurUtile FROM ULX_DescPlateaux WHERE CodePlateau = ? LIMIT 1"),
                        {code}, lignes);
            if (e.failed())
                return fin(echec(e));
            const bool existe = !lignes.isEmpty();
            qint64 zGauche = existe ? Entier(lignes.front().value(0)) : 0;
            qint64 hauteurUtile = existe ? Entier(lignes.front().value(1)) : 0;
            qint32 xBord = 0;
            try {
                xBord = cote == 1 ? InterpoleLineaire2(Sature(z), xhg, xbg, zhg, zbg)
                                  : InterpoleLineaire2(Sature(z), xhd, xbd, zhd, zbd);
            } catch (const ErreurExecution& erreur) {
                m.TraceErreurExecution(QStringLiteral("ReconnaissancePlateauxMeuble"), code, erreur);
                return fin(QStringLiteral("Err:G99-inconnu"));
            }
            qint64 zDroit = 0;
            if (cote == 1) {
                zGauche = z;
                hauteurUtile = 0;
            } else {
                const qint64 difference = std::llabs(z - zGauche);
                if (difference > k.differenceMax)
                    ligne(QLatin1Char(' ') + code + QStringLiteral(" Difference droite/gauche trop importante  (diff=") +
                          QString::number(difference) + QStringLiteral("mm)"));
                else
                    zDroit = z;
            }
            if (k.hauteurUtile) {
                qint64 candidat = zPrecedent != 0 ? zPrecedent - z - kEpaisseurEtagere : kHauteurUtileMax;
                candidat = std::min(candidat, kHauteurUtileMax);
                if (hauteurUtile == 0 || hauteurUtile > candidat)
                    hauteurUtile = candidat;
            } else {
                hauteurUtile = 0;
            }

            // A row the right edge adds holds nothing on the left: the final pass deletes it
            // unless both edges agree.
            if (cote == 1)
                e = db.exec(existe ? QStringLiteral("UPDATE ULX_DescPlateaux SET posZgauche = ?, posXgauche = ?, "
                                                    "HauteurUtile = ?, posZdroit = 0, posXdroit = 0, DateModif = ?, "
                                                    "usermodif = 'auto' WHERE CodePlateau = ?")
                                   : QStringLiteral("INSERT INTO ULX_DescPlateaux (posZgauche, posXgauche, HauteurUtile, "
                                                    "posZdroit, posXdroit, DateModif, usermodif, CodePlateau) "
                                                    "VALUES (?, ?, ?, 0, 0, ?, 'auto', ?)"),
                            {Sature(zGauche), xBord, Sature(hauteurUtile), maintenant, code});
            else
                e = db.exec(existe ? QStringLiteral("UPDATE ULX_DescPlateaux SET posZdroit = ?, posXdroit = ?, "
                                                    "HauteurUtile = ?, DateModif = ?, usermodif = 'auto' "
                                                    "WHERE CodePlateau = ?")
                                   : QStringLiteral("INSERT INTO ULX_DescPlateaux (posZdroit, posXdroit, HauteurUtile, "
                                                    "posZgauche, posXgauche, DateModif, usermodif, CodePlateau) "
                                                    "VALUES (?, ?, ?, 0, 0, ?, 'auto', ?)"),
                            {Sature(zDroit), xBord, Sature(hauteurUtile), maintenant, code});
            if (e.failed())
                return fin(echec(e));
            ligne(QLatin1Char(' ') + code +
                  (cote == 1 ? QStringLiteral(" mémo Zgauche= ") + QString::number(zGauche)
                             : QStringLiteral(" mémo Zdroit = ") + QString::number(zDroit)));
            zPrecedent = z;
            ++numero;
        }
    }

    // Trays neither edge showed are gone; one shown by one edge only stays, reported.
    lignes.clear();
    e = db.rows(QStringLiteral("SELECT CodePlateau, posZdroit, posZgauche FROM ULX_DescPlateaux "
                               "WHERE substr(CodePlateau, 1, 1) = ? COLLATE NOCASE ORDER BY CodePlateau"),
                {meuble}, lignes);
    if (e.failed())
        return fin(echec(e));
    for (const QSqlRecord& r : lignes) {
        const QString code = NzTexte(r.value(0));
        const qint32 zd = Entier(r.value(1)), zg = Entier(r.value(2));
        if (zd == 0 && zg == 0) {
            ligne(QStringLiteral(" Suppression du plateau/Etg ") + code +
                  QStringLiteral(" car non reconnue ni à droite, ni à gauche"));
            e = db.exec(QStringLiteral("DELETE FROM ULX_DescPlateaux WHERE CodePlateau = ?"), {code});
            if (e.failed())
                return fin(echec(e));
        } else if (zd == 0 || zg == 0) {
            ligne(QStringLiteral(" le plateau/Etg ") + code + QStringLiteral(" est reconnuu que d'un coté  Zd=") +
                  QString::number(zd) + QStringLiteral("  Zg=") + QString::number(zg));
        }
        OperationsStock::TraiteEvenements();
    }
    return fin(kOk);
}
