#include "station/learning/ReconnaissanceGoulottes.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/learning/CarteLasers.h"
#include "station/learning/DetectionTroncon.h"
#include "station/learning/Troncons.h"
#include "station/motion/GeometrieAxes.h"
#include "station/motion/Robot.h"
#include "station/stock/OperationsStock.h"

#include <QDateTime>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

// Every plateau of the dispensing machine has this length.
constexpr qint32 kLongueurPlateau = 1035;
// The beam runs this far above the plateau's top, where it meets the walls.
constexpr qint32 kAuDessusPlateau = 7;
// No wall is accepted nearer to the plateau's right end.
constexpr qint32 kMurMin = 50;
// A gap narrower than this between two walls is no chute.
constexpr qint64 kLargeurMin = 40;
// The plateau's two ends lie at most this far apart in height.
constexpr qint64 kEcartZMax = 50;
// A wall this far from its channel's place (in pitches) belongs to no channel.
constexpr float kEcartMax = 0.38f;
// A width measured above this many pitches spans a missed wall: the chute gets the pitch.
constexpr double kLargeurMaxEnPas = 1.33;
// On rails of odd numbers, a wall seen by one face only leaves its other face's thickness
// in the measured width.
constexpr qint64 kContreGoulotte = 4;
// Chute heights: at most this (the tray above takes kEpaisseurPlateau of the room under it).
constexpr qint64 kHauteurMax = 150;

// Distances from the plateau's right end (mm).
struct TypeRail {
    const char* nom;
    qint32 canaux;        // channel 1 at the left end, the last at the right end
    qint32 pas;           // pitch
    qint32 premierMur;    // the highest channel's wall
    qint32 margeDroite;   // what the width limit leaves of a wall's distance
    qint32 retraitGauche; // the farthest wall accepted, from the plateau's length
    bool impairs;         // channels numbered 1, 3, 5, ...
};

constexpr TypeRail kTypesRail[] = {
    {"R21", 21, 45, 81, 23, 30, false}, {"R18", 18, 55, 72, 20, 30, false},  {"R15", 15, 65, 87, 20, 30, false},
    {"R13", 13, 75, 92, 23, 30, false}, {"R11", 11, 90, 105, 18, 30, true}, {"R08", 8, 123, 142, 18, 29, true},
};

// The type's row, or one of pitch 0 and first wall 0 for a type the table does not hold.
const TypeRail& Rail(const QString& type)
{
    static constexpr TypeRail kInconnu{"", 0, 0, 0, 0, 0, false};
    for (const TypeRail& t : kTypesRail)
        if (type == QLatin1String(t.nom))
            return t;
    return kInconnu;
}



// A plateau's ends as the tray recognition learnt them (beam mm; 0 where not learnt).
struct Extremites {
    qint32 xGauche = 0, zGauche = 0, xDroit = 0, zDroit = 0;

    static Extremites De(const QSqlRecord& r)
    {
        return {Entier(r.value(QStringLiteral("posXgauche"))), Entier(r.value(QStringLiteral("posZgauche"))),
                Entier(r.value(QStringLiteral("posXdroit"))), Entier(r.value(QStringLiteral("posZdroit")))};
    }
    // The plateau's height at x; only for a plateau whose two ends differ in X.
    qint32 HauteurEn(qint32 x) const { return InterpoleLineaire(x, xGauche, xDroit, zGauche, zDroit); }
};

// Without the board, walls as a plateau of 15 channels shows them, a few seen twice.
void SimuleMursGoulottes(Station& station, DeplacementsXZ& depl, qint32 x1, qint32 z1)
{
    static constexpr qint32 kMursSimules[] = {0,   0,   3,   81,  145, 213, 277, 342, 407, 472, 538,
                                              602, 667, 731, 796, 800, 861, 926, 991, 994, 1020};
    qint32 i = 0;
    const qint32 temps = static_cast<qint32>(station.Clock().nowMs());
    for (const qint32 ecart : kMursSimules)
        depl.TabPositionsDetectees[static_cast<std::size_t>(++i)] = {Sature(qint64{x1} - ecart), z1, temps};
    depl.NbPositionsDetectees = i;
}

// The walls one scan met along a plateau, taken from its right end, each made the chute of
// its channel; what the walls share: the channel and the X of the last chute, and the count.
class MursGoulottes {
public:
    MursGoulottes(Station& station, const DeplacementsXZ& depl, const QString& code, QString& typeRail, qint32 face,
                  qint32 laser, const Extremites& plateau, qint32 x1)
        : station_(station), m_(station.Messages()), db_(station.BaseDAO), depl_(depl), code_(code),
          typeRail_(typeRail), face_(face), pl_(station.Params().TabLasers[static_cast<std::size_t>(laser)]),
          plateau_(plateau), x1_(x1), impairs_(Rail(typeRail.toUpper()).impairs)
    {
    }

    // The tray above, in code order, gives the chutes' height; one whose ends share their X
    // has no line to read a height on and counts as none.
    platform::DbError LitPlateauDessus();
    // Wall i: its line, its channel, and when it opens a new one, that chute's width, place
    // and height written. Remarks go on the open line; a failed statement ends the walls.
    platform::DbError ReconnaitMur(qint32 i);
    qint32 NbGoulottes() const { return nbGoulottes_; }

private:
    void Remarque(const QString& texte) { m_.AfficheMessageSuite(texte, kTagApprentissage); }
    // The chute's width from the gap to the wall before (the pitch for the first wall), kept
    // within the type's limit; the stored width when the walls give none.
    std::optional<qint64> LargeurGoulotte(qint32 i, qint32 pas, qint32 limite, std::optional<qint64> largeur);
    // The chute's row written when its width, height and place are all known.
    platform::DbError EcritGoulotte(const QString& codeGoulotte, bool existe, qint64 mur,
                                    const std::optional<qint64>& largeur);

    Station& station_;
    Traces& m_;
    platform::Database& db_;
    const DeplacementsXZ& depl_;
    const QString& code_;
    QString& typeRail_;
    const qint32 face_;
    const ParamLaser& pl_;
    const Extremites& plateau_;
    const qint32 x1_;
    const bool impairs_;
    std::optional<Extremites> dessus_;
    qint32 numeroPrecedent_ = 0;
    qint32 xGoulottePrecedente_ = 0;
    qint32 nbGoulottes_ = 0;
};

platform::DbError MursGoulottes::LitPlateauDessus()
{
    QList<QSqlRecord> lignes;
    const platform::DbError e =
        db_.rows(QStringLiteral("SELECT posXgauche, posZgauche, posXdroit, posZdroit FROM ULX_DescPlateaux "
                                "WHERE substr(CodePlateau, 1, 1) = ? COLLATE NOCASE AND CodePlateau < ? "
                                "ORDER BY CodePlateau DESC LIMIT 1"),
                 {code_.left(1), code_}, lignes);
    if (e.ok() && !lignes.isEmpty()) {
        dessus_ = Extremites::De(lignes.front());
        if (dessus_->xGauche == dessus_->xDroit)
            dessus_.reset();
    }
    return e;
}

platform::DbError MursGoulottes::ReconnaitMur(qint32 i)
{
    const PositionDetectee& detecte = depl_.TabPositionsDetectees[static_cast<std::size_t>(i)];
    const qint64 d = std::llabs(qint64{x1_} - detecte.X);
    const qint64 mur = qint64{detecte.X} + pl_.OffsetX;
    m_.AfficheMessageSuite(Traces::Horodatage() + QStringLiteral(" detect n°") + TexteEntier(i) + QStringLiteral(" --> ") +
                               TexteEntier(mur) + QStringLiteral(" - (") + TexteEntier(d) + QStringLiteral(") mm"),
                           kTagApprentissage);

    qint32 pas = 0;
    qint32 limite = 0;
    const qint32 numero = NumCanalAutomate(station_, typeRail_, Sature(d), kLongueurPlateau, face_, pas, limite);
    if (numero > 0 && numero == numeroPrecedent_) {
        Remarque(QStringLiteral("REFUS car n° goulotte trouvée idem précedent  "));
        return {};
    }
    if (numero <= 0)
        return {};
    const QString codeGoulotte = code_ + (QStringLiteral("00") + TexteEntier(numero)).right(2);
    Remarque(QStringLiteral("goulotte reconnue: ") + codeGoulotte + QStringLiteral("  "));

    QList<QSqlRecord> lignes;
    platform::DbError e = db_.rows(QStringLiteral("SELECT Largeur FROM ULX_DescGoulottes WHERE CodeGoulotte = ? LIMIT 1"),
                                   {codeGoulotte}, lignes);
    if (e.failed())
        return e;
    const bool existe = !lignes.isEmpty();
    // A stored width stays unless the walls give a new one; a Null one is none.
    std::optional<qint64> largeur;
    if (existe && !lignes.front().value(0).isNull())
        largeur = Entier(lignes.front().value(0));
    largeur = LargeurGoulotte(i, pas, limite, largeur);

    e = EcritGoulotte(codeGoulotte, existe, mur, largeur);
    if (e.failed())
        return e;
    numeroPrecedent_ = numero;
    xGoulottePrecedente_ = detecte.X;
    ++nbGoulottes_;
    return {};
}

std::optional<qint64> MursGoulottes::LargeurGoulotte(qint32 i, qint32 pas, qint32 limite, std::optional<qint64> largeur)
{
    if (i == 1) {
        largeur = pas - 1;
    } else {
        const qint32 x = depl_.TabPositionsDetectees[static_cast<std::size_t>(i)].X;
        const PositionDetectee& avant = depl_.TabPositionsDetectees[static_cast<std::size_t>(i - 1)];
        const qint64 g = std::llabs(qint64{avant.X} - x);
        if (g < kLargeurMin) {
            Remarque(QStringLiteral("REFUS larg. goul. trop petite: ") + TexteEntier(g) + QStringLiteral(" pour ") +
                     TexteEntier(kLargeurMin) + QStringLiteral("mm  "));
        } else {
            largeur = g - 1;
            if (impairs_ && xGoulottePrecedente_ == avant.X) {
                Remarque(QStringLiteral("contre goulotte non detectée  "));
                *largeur -= kContreGoulotte;
            }
        }
    }
    if (largeur && *largeur > limite)
        largeur = limite;
    if (largeur && static_cast<double>(*largeur) > pas * kLargeurMaxEnPas)
        largeur = pas - 1;
    Remarque(QStringLiteral("  larg= ") + (largeur ? TexteEntier(*largeur) : QString()) + QStringLiteral("  "));
    return largeur;
}

platform::DbError MursGoulottes::EcritGoulotte(const QString& codeGoulotte, bool existe, qint64 mur,
                                               const std::optional<qint64>& largeur)
{
    qint32 posX = 0;
    qint32 posZ = 0;
    qint64 hauteur = 0;
    if (largeur) {
        const qint64 demi = ArrondiLong(static_cast<double>(*largeur) / 2.0);
        posX = Sature(face_ == 1 ? mur + demi : mur - demi);
        posZ = plateau_.HauteurEn(posX);
        hauteur = std::min(*largeur, kHauteurMax);
        if (!dessus_) {
            Remarque(QStringLiteral("pas de plateau précedent  "));
        } else {
            hauteur = std::llabs(qint64{dessus_->HauteurEn(posX)} - posZ) - kEpaisseurPlateau;
            hauteur = std::max<qint64>(std::min({hauteur, *largeur, kHauteurMax}), 0);
        }
        Remarque(QStringLiteral("haut= ") + TexteEntier(hauteur) + QStringLiteral("  "));
    }

    if (!(largeur && *largeur > 0 && hauteur > 0 && posX > 0 && posZ > 0)) {
        Remarque(QStringLiteral("REFUS: ne memorise pas cette goulotte car Largeur, Hauteur, PosX ou PosZ=0  "));
        return {};
    }
    const QVariantList valeurs{posX,
                               posZ,
                               Sature(*largeur),
                               Sature(hauteur),
                               MaintenantBase(),
                               QStringLiteral("auto"),
                               codeGoulotte};
    return db_.exec(existe ? QStringLiteral("UPDATE ULX_DescGoulottes SET PosX = ?, PosZ = ?, Largeur = ?, "
                                            "Hauteur = ?, DateModif = ?, usermodif = ? WHERE CodeGoulotte = ?")
                           : QStringLiteral("INSERT INTO ULX_DescGoulottes (PosX, PosZ, Largeur, Hauteur, "
                                            "DateModif, usermodif, CodeGoulotte) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                    valeurs);
}

// The walls the scan met, from the right end, made chutes of this plateau: "Ok" after the
// closing count, or the failing statement's text.
QString ReconnaitGoulottes(Station& station, DeplacementsXZ& depl, DetectionTroncon& detection, const QString& code,
                           QString& typeRail, qint32 face, qint32 laser, const Extremites& plateau, qint32 x1, qint32 z1)
{
    Traces& m = station.Messages();
    if (station.Options().Value(QStringLiteral("ChkSimulLaser")))
        SimuleMursGoulottes(station, depl, x1, z1);
    const qint32 nb = std::clamp(depl.NbPositionsDetectees, 0, DeplacementsXZ::NbMaxPositionsDetectees);

    m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" nombre d'éléments détectés : ") + TexteEntier(nb), kTagApprentissage);
    // A memo that could not be written stops the recognition as any other failed statement.
    platform::DbError e = detection.EcritMemoDetect(QStringLiteral("Xgoul") + code, laser)
                              ? platform::DbError{}
                              : detection.DerniereErreur;

    MursGoulottes murs(station, depl, code, typeRail, face, laser, plateau, x1);
    if (e.ok())
        e = murs.LitPlateauDessus();
    // Each wall's line is closed, the one a failed statement ends on too.
    for (qint32 i = 1; i <= nb && e.ok(); ++i) {
        e = murs.ReconnaitMur(i);
        m.AfficheMessage(QString(), kTagApprentissage);
    }
    if (e.failed()) {
        const QString r = TexteErreurBase(e, kFamilleGeometrie);
        m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" reconnaissance plateau ") + code +
                             QStringLiteral(" --> ") + r,
                         kTagApprentissage);
        return r;
    }

    m.AfficheMessage(Traces::Horodatage() + QLatin1Char(' ') + TexteEntier(murs.NbGoulottes()) +
                         QStringLiteral(" goulotte(s) reconnue(s) sur plateau ") + code + QStringLiteral(" (") + typeRail +
                         QLatin1Char(')'),
                     kTagApprentissage);
    return kOk;
}

} // namespace

qint32 NumCanalAutomate(Station& station, QString& typeRail, qint32 p, qint32 longueurPlateau, qint32 /*face*/,
                        qint32& pas, qint32& limite)
{
    Traces& m = station.Messages();
    typeRail = typeRail.toUpper();
    const TypeRail& t = Rail(typeRail);
    pas = t.pas;
    limite = Sature(std::max<qint64>(qint64{p} - t.margeDroite, 0));

    if (t.pas == 0 && t.premierMur == 0) {
        m.AfficheMessageSuite(QStringLiteral("REFUS type de plateau inconnu  "), kTagApprentissage);
        return 0;
    }
    if (p < kMurMin) {
        m.AfficheMessageSuite(QStringLiteral("REFUS trop près du bord droit du plateau: ") + TexteEntier(p) +
                                  QStringLiteral(" pour ") + TexteEntier(kMurMin) + QStringLiteral("mm  "),
                              kTagApprentissage);
        return 0;
    }
    const qint64 murLoin = qint64{longueurPlateau} - t.retraitGauche;
    if (p > murLoin) {
        m.AfficheMessageSuite(QStringLiteral("REFUS trop près du bord gauche du plateau: ") + TexteEntier(p) +
                                  QStringLiteral(" pour ") + TexteEntier(murLoin) + QStringLiteral("mm  "),
                              kTagApprentissage);
        return 0;
    }

    // Channels from the highest one's wall, in single precision as the numbering always was.
    const float pasMesures = static_cast<float>(static_cast<double>(qint64{p} - t.premierMur) / t.pas);
    const qint64 k = static_cast<qint64>(std::trunc(static_cast<double>(pasMesures) + 0.5));
    const float ecart = std::fabs(pasMesures - static_cast<float>(k));
    if (!(kEcartMax > ecart)) {
        m.AfficheMessageSuite(QStringLiteral("REFUS goul. mal positionnement: ") +
                                  QString::number(static_cast<double>(ecart * 100.0f), 'g', 7) +
                                  QStringLiteral("%  "),
                              kTagApprentissage);
        return 0;
    }
    qint64 n = t.canaux - k;
    if (t.impairs && n >= 1)
        n = 2 * n - 1;
    return static_cast<qint32>(n);
}

QString ReconnaissanceGoulottes::ReconnaissanceGoulottesPlateau(const QString& codePlateau, bool supprimerAvant,
                                                                bool eteindreLaser)
{
    Traces& m = station_.Messages();
    platform::Database& db = station_.BaseDAO;
    const QString& code = codePlateau;
    const auto echecBase = [&](const platform::DbError& e) {
        const QString r = TexteErreurBase(e, kFamilleGeometrie);
        m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" reconnaissance plateau ") + code +
                             QStringLiteral(" --> ") + r,
                         kTagApprentissage);
        return r;
    };

    // The operator asked for a plateau without chutes whatever follows.
    if (supprimerAvant) {
        const platform::DbError e =
            db.exec(QStringLiteral("DELETE FROM ULX_DescGoulottes WHERE substr(CodeGoulotte, 1, 3) = ? COLLATE NOCASE"),
                    {code});
        if (e.failed())
            return echecBase(e);
    }

    // The straight laser of the cabinet's face.
    QVariant v;
    platform::DbError e = db.value(QStringLiteral("SELECT Face FROM ULX_DescMeubles WHERE NomMeuble = ?"), {code.left(1)}, v);
    if (e.failed())
        return echecBase(e);
    const qint32 face = Entier(v);
    const qint32 laser = face == 1 ? 1 : 3;

    QList<QSqlRecord> lignes;
    e = db.rows(QStringLiteral("SELECT posXgauche, posZgauche, posXdroit, posZdroit FROM ULX_DescPlateaux "
                               "WHERE CodePlateau = ? LIMIT 1"),
                {code}, lignes);
    if (e.failed())
        return echecBase(e);
    // Both ends are needed, at two X: every chute's height is read on the line between them.
    const Extremites plateau = lignes.isEmpty() ? Extremites{} : Extremites::De(lignes.front());
    if (plateau.xGauche == 0 || plateau.zGauche == 0 || plateau.xDroit == 0 || plateau.zDroit == 0 ||
        plateau.xGauche == plateau.xDroit)
        return QStringLiteral("Err:G01-coordonnée Plateau inconnu");

    e = db.value(QStringLiteral("SELECT TypeRail FROM DescPlateaux WHERE codePlateau = ? ORDER BY rowid LIMIT 1"), {code},
                 v);
    if (e.failed())
        return echecBase(e);
    QString typeRail = NzTexte(v);
    if (typeRail.isEmpty())
        return QStringLiteral("Err:G02-type de Plateau inconnu (base brelith)");

    if (std::llabs(qint64{plateau.zDroit} - plateau.zGauche) > kEcartZMax)
        return QStringLiteral("Err:G03-diff Z droite/gauche trop importante");

    for (qint32 n = 1; n <= 4; ++n) {
        const QString r = lasers_.CommandeLaser(n, n == laser ? QStringLiteral("ON") : QStringLiteral("OFF"));
        if (r != kOk)
            return QStringLiteral("Err:G04-defaut reponse carte control Lasers: ") + r;
    }

    // From the right end to the left end, the carriage placed for the beam to run just above
    // the plateau, held within the travel.
    const ParamLaser& pl = station_.Params().TabLasers[static_cast<std::size_t>(laser)];
    const ParamDeplXZ& pxz = station_.Params().ParamXZ;
    qint32 x1 = Sature(qint64{plateau.xDroit} - pl.OffsetX);
    qint32 z1 = Sature(qint64{plateau.zDroit} - pl.OffsetZ + kAuDessusPlateau);
    qint32 x2 = Sature(qint64{plateau.xGauche} - pl.OffsetX);
    qint32 z2 = Sature(qint64{plateau.zGauche} - pl.OffsetZ + kAuDessusPlateau);
    if (BorneTroncon(pxz, x1, z1, x2, z2))
        m.AfficheMessage(Traces::Horodatage() +
                             QStringLiteral(" recherche goulotte hors zone utilisable !!! --> ajustement automatique"),
                         kTagApprentissage);

    QString resultat = detection_.DetectionObjetsTroncon(laser, x1, x2, z1, z2);
    if (resultat != kOk) {
        m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" défaut reconnaissance plateau ") + code +
                             QStringLiteral(" --> ") + resultat,
                         QString());
    } else {
        try {
            resultat = ReconnaitGoulottes(station_, robot_.Depl, detection_, code, typeRail, face, laser, plateau, x1, z1);
        } catch (const ErreurExecution& erreur) {
            // Plateau coordinates no interpolation can hold.
            m.TraceErreurExecution(QStringLiteral("ReconnaissanceGoulottesPlateau"), code, erreur);
            resultat = QStringLiteral("Err:G99-inconnu");
        }
    }

    if (eteindreLaser)
        (void)lasers_.CommandeLaser(laser, QStringLiteral("OFF"));
    return resultat;
}

