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
#include <functional>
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

// One cabinet's tray recognition, told as its steps: the cabinet's row read, the trays after
// the resume tray reset, one pass down each edge, and the trays neither edge showed deleted.
// A step answers "Ok" or the text that ends the recognition.
class PassagesPlateaux {
public:
    PassagesPlateaux(Station& station, DetectionTroncon& detection, const DeplacementsXZ& depl, const QString& meuble,
                     std::function<QString(const platform::DbError&)> echec)
        : station_(station), m_(station.Messages()), db_(station.BaseDAO), detection_(detection), depl_(depl),
          meuble_(meuble), echec_(std::move(echec))
    {
    }

    void Ligne(const QString& texte) { m_.AfficheMessage(Traces::Horodatage() + texte, kTagApprentissage); }

    // The cabinet's corners and its kind of trays, from its row (G09).
    QString PrendMeuble(const QSqlRecord& cab);
    // The trays below the resume tray start again from nothing, compared as numbers.
    QString RemetAZeroApresReprise(qint32 repriseApres);
    // The straight laser of the cabinet's face.
    qint32 Laser() const { return face_ == 1 ? 1 : 3; }
    // One pass down the left (1) or right (2) edge, each tray seen written on its side.
    QString ReconnaitCote(int cote, qint32 repriseApres, const QString& maintenant);
    // Trays neither edge showed are gone; one shown by one edge only stays, reported.
    QString SupprimeNonReconnus();

private:
    // After a resume, the pass starts just under the resume tray's height on this edge (G07,
    // G08); z1, the next number and the height before come from it.
    QString DebutApresReprise(int cote, qint32 repriseApres, qint32& z1, qint64& numero, qint64& zPrecedent);
    // A tray seen at height z on this edge: its row read, its X on the edge's line, its
    // heights and room computed and written.
    QString MemorisePlateau(int cote, const QString& code, qint64 z, qint64 zPrecedent, const QString& maintenant);
    // The tray's row on this edge: updated, or added holding nothing on the other edge.
    platform::DbError EcritPlateau(int cote, bool existe, const QString& code, qint64 zCote, qint32 xBord,
                                   qint64 hauteurUtile, const QString& maintenant);

    Station& station_;
    Traces& m_;
    platform::Database& db_;
    DetectionTroncon& detection_;
    const DeplacementsXZ& depl_;
    const QString meuble_;
    const std::function<QString(const platform::DbError&)> echec_;

    qint32 face_ = 0;
    qint32 xhg_ = 0, xbg_ = 0, zhg_ = 0, zbg_ = 0;
    qint32 xhd_ = 0, xbd_ = 0, zhd_ = 0, zbd_ = 0;
    qint32 premierNumero_ = 0;
    ConstantesType k_;
};

QString PassagesPlateaux::PrendMeuble(const QSqlRecord& cab)
{
    const auto champ = [&cab](const char* nom) { return Entier(cab.value(QLatin1String(nom))); };
    face_ = champ("Face");
    const QString type = NzTexte(cab.value(QStringLiteral("typeMeuble"))).toUpper();
    xhg_ = champ("Xhautg");
    xbg_ = champ("Xbasg");
    zhg_ = champ("Zhautg");
    zbg_ = champ("Zbasg");
    xhd_ = champ("Xhautd");
    xbd_ = champ("Xbasd");
    zhd_ = champ("Zhautd");
    zbd_ = champ("Zbasd");
    premierNumero_ = champ("numpremierplateautrouve");

    // A tray's X is read on the edge's line between its top and bottom corners: an edge whose
    // two corners stand at one height has none, and nothing is reset for it.
    if (zhg_ == zbg_ || zhd_ == zbd_)
        return QStringLiteral("Err:G09-coins haut et bas du meuble à la même hauteur (") + meuble_ + QLatin1Char(')');

    k_ = Constantes(type);
    if (face_ != 1) {
        k_.retraitGauche = -k_.retraitGauche;
        k_.retraitDroit = -k_.retraitDroit;
    }
    return kOk;
}

QString PassagesPlateaux::RemetAZeroApresReprise(qint32 repriseApres)
{
    QList<QSqlRecord> lignes;
    platform::DbError e = db_.rows(QStringLiteral("SELECT CodePlateau, posZdroit, posZgauche FROM ULX_DescPlateaux "
                                                  "WHERE substr(CodePlateau, 1, 1) = ? COLLATE NOCASE "
                                                  "AND CAST(substr(CodePlateau, 2) AS INTEGER) > ? ORDER BY CodePlateau"),
                                   {meuble_, repriseApres}, lignes);
    if (e.failed())
        return echec_(e);
    for (const QSqlRecord& r : lignes) {
        const QString code = NzTexte(r.value(0));
        Ligne(QStringLiteral(" anciennes valeurs pour plateau/Etg ") + code + QStringLiteral("  Zd=") +
              QString::number(Entier(r.value(1))) + QStringLiteral("  Zg=") + QString::number(Entier(r.value(2))));
        e = db_.exec(QStringLiteral("UPDATE ULX_DescPlateaux SET posZdroit = 0, posZgauche = 0 WHERE CodePlateau = ?"),
                     {code});
        if (e.failed())
            return echec_(e);
        OperationsStock::TraiteEvenements();
    }
    return kOk;
}

QString PassagesPlateaux::DebutApresReprise(int cote, qint32 repriseApres, qint32& z1, qint64& numero,
                                            qint64& zPrecedent)
{
    const ParamLaser& pl = station_.Params().TabLasers[static_cast<std::size_t>(Laser())];
    const QString code = meuble_ + Numero(repriseApres);
    QList<QSqlRecord> lignes;
    const platform::DbError e = db_.rows(
        QStringLiteral("SELECT posZgauche, posZdroit FROM ULX_DescPlateaux WHERE CodePlateau = ? LIMIT 1"), {code}, lignes);
    if (e.failed())
        return echec_(e);
    if (lignes.isEmpty())
        return QStringLiteral("Err:G07-N° de plateau/Etg inconnu pour la reprise (") + code + QLatin1Char(')');
    const qint32 zReprise = Entier(lignes.front().value(cote == 1 ? 0 : 1));
    if (zReprise < 1)
        return QStringLiteral("Err:G08-valeur incorrect de Z pour reprise apres plateau (") + code + QLatin1Char(')');
    zPrecedent = zReprise;
    z1 = Sature(qint64{zReprise} - k_.ecartMin - pl.OffsetZ);
    numero = qint64{repriseApres} + 1;
    Ligne(QStringLiteral(" avec reprise après le plateau/Etg ") + code + QStringLiteral("  Zdebut= ") + QString::number(z1) +
          QStringLiteral("  prochain n° plateau=") + QString::number(numero));
    return kOk;
}

QString PassagesPlateaux::ReconnaitCote(int cote, qint32 repriseApres, const QString& maintenant)
{
    const qint32 laser = Laser();
    const ParamLaser& pl = station_.Params().TabLasers[static_cast<std::size_t>(laser)];
    Ligne(QStringLiteral(" Reconnaissance Verticale plateau/étagère sur meuble ") + meuble_ +
          (cote == 1 ? QStringLiteral(": coté Gauche") : QStringLiteral(": coté Droit")));
    qint32 x1 = Sature(cote == 1 ? qint64{xhg_} - pl.OffsetX + k_.retraitGauche : qint64{xhd_} - pl.OffsetX - k_.retraitDroit);
    qint32 x2 = Sature(cote == 1 ? qint64{xbg_} - pl.OffsetX + k_.retraitGauche : qint64{xbd_} - pl.OffsetX - k_.retraitDroit);
    qint32 z1 = Sature(qint64{cote == 1 ? zhg_ : zhd_} - pl.OffsetZ);
    qint32 z2 = Sature(qint64{cote == 1 ? zbg_ : zbd_} - pl.OffsetZ);
    qint64 numero = premierNumero_;
    qint64 zPrecedent = 0;

    if (repriseApres > 0) {
        const QString r = DebutApresReprise(cote, repriseApres, z1, numero, zPrecedent);
        if (r != kOk)
            return r;
    }

    if (BorneTroncon(station_.Params().ParamXZ, x1, z1, x2, z2))
        Ligne(QStringLiteral(" recherche plateau/Etg hors zone utilisable !!! --> ajustement automatique"));

    const QString r = detection_.DetectionObjetsTroncon(laser, x1, x2, z1, z2);
    if (r != kOk) {
        Ligne(QStringLiteral(" défaut recherche dans le meuble ") + meuble_ + QStringLiteral(" --> ") + r);
        return r;
    }
    const qint32 nb = std::clamp(depl_.NbPositionsDetectees, 0, DeplacementsXZ::NbMaxPositionsDetectees);
    Ligne(QStringLiteral(" nombre d'éléments détectés : ") + QString::number(nb));
    if (nb == 0) {
        Ligne(QStringLiteral(" !!! aucun plateau/Etg détecté"));
        return kOk;
    }
    if (!detection_.EcritMemoDetect(QStringLiteral("Zplateau") + meuble_ + QLatin1Char('-') + QString::number(cote),
                                    laser))
        return echec_(detection_.DerniereErreur);

    for (qint32 i = 1; i <= nb; ++i) {
        const qint64 z = qint64{depl_.TabPositionsDetectees[static_cast<std::size_t>(i)].Z} + pl.OffsetZ + k_.correctionZ;
        const QString code = meuble_ + Numero(numero);
        const qint64 diff = std::llabs(zPrecedent - z);
        if (diff < k_.ecartMin) {
            Ligne(QLatin1Char(' ') + code + QStringLiteral("  Z=") + QString::number(z) + QStringLiteral(" diff= ") +
                  QString::number(diff) + QStringLiteral("mm refuse cette valeur car trop près du plateau/Etg précendent"));
            continue;
        }
        const QString memo = MemorisePlateau(cote, code, z, zPrecedent, maintenant);
        if (memo != kOk)
            return memo;
        zPrecedent = z;
        ++numero;
    }
    return kOk;
}

QString PassagesPlateaux::MemorisePlateau(int cote, const QString& code, qint64 z, qint64 zPrecedent,
                                          const QString& maintenant)
{
    QList<QSqlRecord> lignes;
    const platform::DbError lu = db_.rows(
        QStringLiteral("SELECT posZgauche, HauteurUtile FROM ULX_DescPlateaux WHERE CodePlateau = ? LIMIT 1"), {code},
        lignes);
    if (lu.failed())
        return echec_(lu);
    const bool existe = !lignes.isEmpty();
    qint64 zGauche = existe ? Entier(lignes.front().value(0)) : 0;
    qint64 hauteurUtile = existe ? Entier(lignes.front().value(1)) : 0;
    qint32 xBord = 0;
    try {
        xBord = cote == 1 ? InterpoleLineaire2(Sature(z), xhg_, xbg_, zhg_, zbg_)
                          : InterpoleLineaire2(Sature(z), xhd_, xbd_, zhd_, zbd_);
    } catch (const ErreurExecution& erreur) {
        m_.TraceErreurExecution(QStringLiteral("ReconnaissancePlateauxMeuble"), code, erreur);
        return QStringLiteral("Err:G99-inconnu");
    }
    qint64 zDroit = 0;
    if (cote == 1) {
        zGauche = z;
        hauteurUtile = 0;
    } else {
        const qint64 difference = std::llabs(z - zGauche);
        if (difference > k_.differenceMax)
            Ligne(QLatin1Char(' ') + code + QStringLiteral(" Difference droite/gauche trop importante  (diff=") +
                  QString::number(difference) + QStringLiteral("mm)"));
        else
            zDroit = z;
    }
    if (k_.hauteurUtile) {
        qint64 candidat = zPrecedent != 0 ? zPrecedent - z - kEpaisseurEtagere : kHauteurUtileMax;
        candidat = std::min(candidat, kHauteurUtileMax);
        if (hauteurUtile == 0 || hauteurUtile > candidat)
            hauteurUtile = candidat;
    } else {
        hauteurUtile = 0;
    }

    const platform::DbError e =
        EcritPlateau(cote, existe, code, cote == 1 ? zGauche : zDroit, xBord, hauteurUtile, maintenant);
    if (e.failed())
        return echec_(e);
    Ligne(QLatin1Char(' ') + code +
          (cote == 1 ? QStringLiteral(" mémo Zgauche= ") + QString::number(zGauche)
                     : QStringLiteral(" mémo Zdroit = ") + QString::number(zDroit)));
    return kOk;
}

platform::DbError PassagesPlateaux::EcritPlateau(int cote, bool existe, const QString& code, qint64 zCote,
                                                 qint32 xBord, qint64 hauteurUtile, const QString& maintenant)
{
    // A row the right edge adds holds nothing on the left: the final pass deletes it
    // unless both edges agree.
    if (cote == 1)
        return db_.exec(existe ? QStringLiteral("UPDATE ULX_DescPlateaux SET posZgauche = ?, posXgauche = ?, "
                                                "HauteurUtile = ?, posZdroit = 0, posXdroit = 0, DateModif = ?, "
                                                "usermodif = 'auto' WHERE CodePlateau = ?")
                               : QStringLiteral("INSERT INTO ULX_DescPlateaux (posZgauche, posXgauche, HauteurUtile, "
                                                "posZdroit, posXdroit, DateModif, usermodif, CodePlateau) "
                                                "VALUES (?, ?, ?, 0, 0, ?, 'auto', ?)"),
                        {Sature(zCote), xBord, Sature(hauteurUtile), maintenant, code});
    return db_.exec(existe ? QStringLiteral("UPDATE ULX_DescPlateaux SET posZdroit = ?, posXdroit = ?, "
                                            "HauteurUtile = ?, DateModif = ?, usermodif = 'auto' "
                                            "WHERE CodePlateau = ?")
                           : QStringLiteral("INSERT INTO ULX_DescPlateaux (posZdroit, posXdroit, HauteurUtile, "
                                            "posZgauche, posXgauche, DateModif, usermodif, CodePlateau) "
                                            "VALUES (?, ?, ?, 0, 0, ?, 'auto', ?)"),
                    {Sature(zCote), xBord, Sature(hauteurUtile), maintenant, code});
}

QString PassagesPlateaux::SupprimeNonReconnus()
{
    QList<QSqlRecord> lignes;
    platform::DbError e = db_.rows(QStringLiteral("SELECT CodePlateau, posZdroit, posZgauche FROM ULX_DescPlateaux "
                                                  "WHERE substr(CodePlateau, 1, 1) = ? COLLATE NOCASE ORDER BY CodePlateau"),
                                   {meuble_}, lignes);
    if (e.failed())
        return echec_(e);
    for (const QSqlRecord& r : lignes) {
        const QString code = NzTexte(r.value(0));
        const qint32 zd = Entier(r.value(1)), zg = Entier(r.value(2));
        if (zd == 0 && zg == 0) {
            Ligne(QStringLiteral(" Suppression du plateau/Etg ") + code +
                  QStringLiteral(" car non reconnue ni à droite, ni à gauche"));
            e = db_.exec(QStringLiteral("DELETE FROM ULX_DescPlateaux WHERE CodePlateau = ?"), {code});
            if (e.failed())
                return echec_(e);
        } else if (zd == 0 || zg == 0) {
            Ligne(QStringLiteral(" le plateau/Etg ") + code + QStringLiteral(" est reconnuu que d'un coté  Zd=") +
                  QString::number(zd) + QStringLiteral("  Zg=") + QString::number(zg));
        }
        OperationsStock::TraiteEvenements();
    }
    return kOk;
}

} // namespace

QString GeometrieMeubles::ReconnaissancePlateauxMeuble(const QString& meuble, qint32 repriseApres, bool eteindreLaser)
{
    DerniereErreur = {};
    PassagesPlateaux passages(station_, detection_, robot_.Depl, meuble, [this](const platform::DbError& e) {
        return EchecBase(QStringLiteral("ReconnaissancePlateauxMeuble"), e);
    });
    passages.Ligne(QStringLiteral(" Reconnaissance Verticale plateau/étagère sur meuble ") + meuble);
    QSqlRecord cab;
    QString r = LitMeuble(meuble, QStringLiteral("ReconnaissancePlateauxMeuble"), cab);
    if (r == kOk)
        r = passages.PrendMeuble(cab);
    if (r == kOk)
        r = passages.RemetAZeroApresReprise(repriseApres);
    if (r != kOk)
        return r;

    // From here on the laser is switched off at the end when asked, whatever the outcome.
    const qint32 laser = passages.Laser();
    const QString allume = lasers_.AllumeSeul(laser);
    if (allume != kOk) {
        r = QStringLiteral("Err:G04-defaut reponse carte control Lasers: ") + allume;
    } else {
        const QString maintenant = MaintenantBase();
        for (int cote = 1; cote <= 2 && r == kOk; ++cote)
            r = passages.ReconnaitCote(cote, repriseApres, maintenant);
        if (r == kOk)
            r = passages.SupprimeNonReconnus();
    }
    if (eteindreLaser)
        (void)lasers_.CommandeLaser(laser, QStringLiteral("OFF"));
    return r;
}
