#include "station/boxes/ManipulationBoites.h"

#include "station/boxes/MouvementsEnCours.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/motion/GeometrieAxes.h"
#include "station/motion/Robot.h"

#include <QSqlRecord>

#include <cmath>
#include <optional>

namespace {

const QString kDeplNormal = QStringLiteral("Depl.Normal");

// The two-character form of an exit or bin number: the last two of "00" and the text.
QString DeuxCaracteres(const QString& numero) { return (QStringLiteral("00") + numero).right(2); }

bool FaceDeclaree(qint32 face) { return face == 1 || face == 2; }

// The bin numbers that have an offset in Station::DecalagePoubelle: "00" to "10"; -1 otherwise.
int NumeroPoubelle(const QString& numero)
{
    if (numero.size() != 2 || !numero.at(0).isDigit() || !numero.at(1).isDigit())
        return -1;
    const int n = numero.toInt();
    return n <= 10 ? n : -1;
}

} // namespace

QString ManipulationBoites::VideGripperSurZoneEject(QString& sortie, qint32& longueur)
{
    DerniereErreur = {};
    MouvementEjection = 0;
    IssueLaisseeAuMouvement = false;
    LigneAVerifier = false;
    const qint32 xActuel = ArrondiEntier(station_.Position().X());
    // "*" is the program's name for every exit; any other text is a number to match as it is.
    const bool toutes = sortie.trimmed() == QStringLiteral("*");
    sortie = DeuxCaracteres(sortie.trimmed());
    const QString resultat = videSurZoneEject(sortie, toutes, xActuel, longueur);
    if (resultat != kOk)
        station_.Messages().AfficheMessage(Traces::Horodatage() + QStringLiteral(" fin Anormale d'éjection: ") + resultat, QString());
    return resultat;
}

QString ManipulationBoites::videSurZoneEject(QString& sortie, bool toutes, qint32 xActuel, qint32& longueur)
{
    Traces& m = station_.Messages();
    Parametres& params = station_.Params();
    const QString famille = QStringLiteral("R");

    // A position counts as declared once placed, on a face the gripper has.
    const auto declaree = [](const PositionSpeciale& p) {
        return p.PosX != 0 && p.PosZ != 0 && FaceDeclaree(p.Face);
    };
    PositionSpeciale position;
    if (!toutes && !LitPositionSpeciale(QStringLiteral("%-EJEC-") + platform::EscapeLike(sortie),
                                        QStringLiteral("g.CodeGoulotte"), position))
        return ResultatEchec(DerniereErreur, famille);
    if (!declaree(position)) {
        // The station's lowest-numbered exit stands in for one that is missing or not placed,
        // and is the one taken when any exit will do.
        if (!LitPositionSpeciale(QStringLiteral("%-EJEC-%"), QStringLiteral("substr(g.CodeGoulotte, -2), g.CodeGoulotte"),
                                 position))
            return ResultatEchec(DerniereErreur, famille);
        if (!declaree(position))
            return QStringLiteral("Err:R04-Position éjection non déclarée (S=") + sortie + QLatin1Char(')');
    }
    const qint32 face = position.Face;
    const ParamGripper& g = params.TabGripper[static_cast<std::size_t>(face)];
    qint32 x = position.PosX;
    qint32 z = position.PosZ;
    if (position.Largeur >= 500 && !XSortieLarge(position, xActuel, x))
        return ResultatEchec(DerniereErreur, famille);

    z += g.OffsetZputA;
    x = BorneXZ(params.ParamXZ, QStringLiteral("X"), x);
    z = BorneXZ(params.ParamXZ, QStringLiteral("Z"), z);
    const qint32 tapis = ArrondiEntier(g.LongTapis * 1.4);
    const qint32 ouverture = g.DeltaWmax;

    // Recorded before the carriage leaves: a station killed on the way or during the EMPTY
    // settles the boxes (and the line they serve) from what the gripper then holds.
    MouvementsEnCours mouvements(station_);
    const qint64 numero = NoteVidage(position.CodeGoulotte, LigneEjection);
    if (numero == 0)
        return ResultatEchec(DerniereErreur, famille);
    const bool ligne = LigneEjection.IndexDetail > 0;
    // An end seen without the boxes leaving: the record goes (with the line's outcome, for a line).
    const auto rienBouge = [&] {
        if (ligne)
            MouvementEjection = numero;
        else
            mouvements.Abandonne(numero);
    };

    m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" se positionne face à la zone d'éjection ") + position.CodeGoulotte.right(2) +
                         QStringLiteral(" (face=") + TexteEntier(face) + QStringLiteral(" d=") + sortie + QStringLiteral(" Xactu=") +
                         TexteEntier(xActuel) + QStringLiteral(")   ") + TexteEntier(x) + QLatin1Char('/') + TexteEntier(z) + QStringLiteral(" ..."),
                     QString());
    const QString reponse = robot_.Depl.demDeplXZ(x, z, kDeplNormal);
    if (reponse != kOk) {
        rienBouge();
        return QStringLiteral("Err:R01-défaut dépl: ") + reponse;
    }

    m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" demande au gripper de vider tous ces produits ..."), QString());
    qint32 status = 0, premiere = 0, seconde = 0, troisieme = 0;
    const LienGripper::SuiviEnvoi suivi = mouvements.SuiviEnvoi(numero);
    const bool fait = robot_.Gripper.CdeGripper(QString(), 0, 0, 0, QStringLiteral("EMPTY"), tapis, ouverture, 1, face,
                                                status, premiere, seconde, troisieme, &suivi);
    const bool incertaine = !fait && robot_.Gripper.MesureIncertaine();
    if (!fait && !incertaine) {
        if (robot_.Gripper.FinNonVue())
            IssueLaisseeAuMouvement = ligne;
        else
            rienBouge();
        return EchecCommande(QStringLiteral("Err:R02-défaut gripper EMPTY(status=") + TexteEntier(status) + QLatin1Char(')'),
                             famille);
    }
    // A failed write after the emptying leaves the line's outcome to the records.
    const auto echecBase = [&](const platform::DbError& erreur) {
        IssueLaisseeAuMouvement = ligne;
        return ResultatEchec(erreur, famille);
    };
    // The emptying ran to its end: what was aboard is at the exit. Boxes of a GET answered
    // unsure may never have come aboard: this emptying's measure tells, when it has one.
    QMap<qint64, Mouvement> getsIncertains;
    if (!mouvements.GetsIncertains({}, getsIncertains))
        return echecBase(mouvements.DerniereErreur);
    if (incertaine && !getsIncertains.isEmpty()) {
        // Neither the GET nor this emptying measured: whether those boxes reached the exit no
        // measure can tell any more. Their rows go back where the GET found them, named, and the
        // line stays taken for the operator.
        if (!mouvements.Regle(robot_, *this, std::nullopt, numero, std::nullopt, true))
            return echecBase(mouvements.DerniereErreur);
        int nb = 0;
        if (!SupprimeBoitesGripper(nb, ligne ? 0 : numero))
            return echecBase(DerniereErreur);
        if (ligne) {
            if (!mouvements.GardeLigne(LigneEjection.IndexDetail, numero)) {
                IssueLaisseeAuMouvement = true;
                return ResultatEchec(mouvements.DerniereErreur, famille);
            }
            LigneAVerifier = true;
        }
        robot_.Gripper.AfficheContenuGripper();
        return QStringLiteral("Err:R02-défaut gripper EMPTY(status=") + TexteEntier(status) +
               QStringLiteral(", mesure incertaine après un GET incertain)");
    }
    // Unmeasured, every box aboard surely so: they are all out.
    longueur = incertaine ? -1 : premiere;

    // For a line the record stays until the line's outcome is written: it keeps what the
    // emptying measured, so that an outcome written later counts the boxes as the ejection does.
    if (ligne && !incertaine && !mouvements.NoteLongueurVue(numero, premiere)) {
        IssueLaisseeAuMouvement = true;
        return ResultatEchec(mouvements.DerniereErreur, famille);
    }
    // A sure measure settles the unsure GETs: a length seen, their boxes were aboard and left
    // here; none seen, they never left their places, and their rows go back.
    if (!getsIncertains.isEmpty() && !mouvements.Regle(robot_, *this, premiere, numero))
        return echecBase(mouvements.DerniereErreur);
    // The boxes have left the gripper: their rows go now, whatever the arms do next. Rows not
    // deleted leave them and the line to the record.
    int nb = 0;
    if (!SupprimeBoitesGripper(nb, ligne ? 0 : numero))
        return echecBase(DerniereErreur);
    if (!incertaine && premiere == 0 && nb > 0)
        m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" EMPTY: 0 mm vus sur le gripper, ") + TexteEntier(nb) +
                             QStringLiteral(" boite(s) de la base non vue(s), supprimée(s) du gripper, à vérifier"),
                         QString());
    if (ligne)
        MouvementEjection = numero;
    robot_.Gripper.AfficheContenuGripper();

    m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" demande au gripper de positionner ses bras à 100mm ..."), QString());
    if (!robot_.Gripper.CdeGripper(QString(), 0, 0, 0, QStringLiteral("PACKMOVEUNTIL"), 0, 100, 1, face, status,
                                   premiere, seconde, troisieme)) {
        const QString echec = EchecCommande(
            QStringLiteral("Err:R02-défaut gripper MUntil(status=") + TexteEntier(status) + QLatin1Char(')'), famille);
        // The line's outcome says it; kept with the record in case that outcome is written later.
        if (ligne && !mouvements.NoteIssueVidage(numero, echec))
            m.TraceErreurBase(QStringLiteral("VideGripperSurZoneEject"), mouvements.DerniereErreur);
        return echec;
    }
    return kOk;
}

bool ManipulationBoites::XSortieLarge(const PositionSpeciale& sortie, qint32 xActuel, qint32& x)
{
    const qint32 face = sortie.Face;
    const double dw = station_.Params().TabGripper[static_cast<std::size_t>(face)].DeltaWmax;
    const qint32 r1 = ArrondiEntier(sortie.Largeur / 2.0 - dw / 2.0 - 20);
    const qint32 r2 = ArrondiEntier(sortie.Largeur / 2.0 - dw / 2.0);
    const qint32 xMin = sortie.PosX - r1;
    const qint32 xMax = sortie.PosX + r2 - 20;
    x = xActuel;
    if (x < xMin)
        x = xMin;
    if (x > xMax)
        x = xMax;

    // The cabinet whose middle is nearest; one whose corners were never entered gives no margin.
    QList<QSqlRecord> meubles;
    if (Echec(station_.BaseDAO.rows(
            QStringLiteral("SELECT Xhautg, Xhautd FROM ULX_DescMeubles "
                           "WHERE Face = ? AND CodeChargeur = ? AND coalesce(Xhautg, 0) <> 0 AND coalesce(Xhautd, 0) <> 0 "
                           "ORDER BY abs(CAST((Xhautg + Xhautd) / 2.0 AS INTEGER) - ?), NomMeuble LIMIT 1"),
            {face, station_.NumChargeur, x}, meubles)))
        return false;
    if (meubles.isEmpty())
        return true;
    const qint32 xHautG = meubles.front().value(0).toInt();
    const qint32 xHautD = meubles.front().value(1).toInt();
    const qint32 r = ArrondiEntier(dw / 2.0 + 20);
    if (face == 1) {
        if (x < xHautG + r)
            x = xHautG + r;
        if (x > xHautD - r)
            x = xHautD - r;
    } else {
        // Seen from face 2 the cabinet's left corner has the greater X.
        if (x > xHautG - r)
            x = xHautG - r;
        if (x < xHautD + r)
            x = xHautD + r;
    }
    return true;
}

QString ManipulationBoites::VideGripperDansPoubelle(bool deplacement, QString& poubelle)
{
    DerniereErreur = {};
    Traces& m = station_.Messages();
    Parametres& params = station_.Params();
    const QString famille = QStringLiteral("P");
    m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" ***** Suppression de tous les produits sur gripper *****"), QString());
    if (!poubelle.isEmpty())
        poubelle = DeuxCaracteres(poubelle);
    if (!deplacement)
        return EffaceBoitesGripperPoubelle(0);

    PositionSpeciale position;
    if (!LitPositionSpeciale(QStringLiteral("%-POUB-") + platform::EscapeLike(poubelle) + QLatin1Char('%'),
                             QStringLiteral("g.CodeGoulotte"), position))
        return ResultatEchec(DerniereErreur, famille);
    if (!position.CodeGoulotte.isEmpty())
        poubelle = position.CodeGoulotte.right(2);
    if (position.PosX == 0 || position.PosZ == 0 || position.Largeur == 0 || !FaceDeclaree(position.Face))
        return QStringLiteral("Err:P01-Position poubelle ") + poubelle + QStringLiteral(" non déclarée");
    const qint32 face = position.Face;
    const ParamGripper& g = params.TabGripper[static_cast<std::size_t>(face)];
    qint32 x = position.PosX;
    qint32 z = position.PosZ;

    // Successive drops into one bin move along its width by 0.8 of the clamp opening and
    // start again from its left side when they would reach the right one.
    const int n = NumeroPoubelle(poubelle);
    if (n >= 0) {
        const double dw1 = params.TabGripper[1].DeltaWmax;
        const double demi = std::abs(position.Largeur / 2.0 - dw1 / 2.0);
        qint32& decalage = station_.DecalagePoubelle[static_cast<std::size_t>(face)][static_cast<std::size_t>(n)];
        qint32 d = ArrondiEntier(decalage + 0.8 * dw1);
        if (demi <= d)
            d = ArrondiEntier(-demi);
        decalage = d;
        x += d;
    } else {
        m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" poubelle ") + poubelle +
                             QStringLiteral(" hors des numéros 00 à 10: dépose sans décalage à X=") + TexteEntier(x),
                         QString());
    }

    x = BorneXZ(params.ParamXZ, QStringLiteral("X"), x);
    z = BorneXZ(params.ParamXZ, QStringLiteral("Z"), z);
    const bool etagere = position.TypeMeuble == QStringLiteral("T") || position.TypeMeuble == QStringLiteral("E");
    z += etagere ? g.OffsetZputE : g.OffsetZputA;
    const qint32 ouverture = g.DeltaWmax;
    const qint32 tapis = ArrondiEntier((g.DistCapteurEtagere + g.LongTapis) * 1.3);

    // Recorded before the carriage leaves, as every emptying is.
    MouvementsEnCours mouvements(station_);
    const qint64 numero = NoteVidage(position.CodeGoulotte, {});
    if (numero == 0)
        return ResultatEchec(DerniereErreur, famille);

    m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" se positionne vers la poubelle ") + poubelle + QStringLiteral(" dynamique ") +
                         TexteEntier(x) + QLatin1Char('/') + TexteEntier(z) + QStringLiteral(" face: ") + TexteEntier(face) + QStringLiteral(" ..."),
                     QString());
    const QString reponse = robot_.Depl.demDeplXZ(x, z, kDeplNormal);
    if (reponse != kOk) {
        mouvements.Abandonne(numero);
        return QStringLiteral("Err:P02-def positionnement (") + reponse + QLatin1Char(')');
    }
    m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" demande au gripper de vider tous ces produits dans la poubelle ..."),
                     QString());
    qint32 status = 0, premiere = 0, seconde = 0, troisieme = 0;
    const LienGripper::SuiviEnvoi suivi = mouvements.SuiviEnvoi(numero);
    std::optional<qint32> mesure;
    if (!robot_.Gripper.CdeGripper(QString(), 0, 0, 0, QStringLiteral("EMPTY"), tapis, ouverture, 1, face, status,
                                   premiere, seconde, troisieme, &suivi)) {
        const QString echec = EchecCommande(
            QStringLiteral("Err:P03-défaut gripper EMPTY(status=") + TexteEntier(status) + QLatin1Char(')'), famille);
        if (!robot_.Gripper.MesureIncertaine()) {
            if (!robot_.Gripper.FinNonVue())
                mouvements.Abandonne(numero);
            return echec;
        }
        // The belt ran to its end and the boxes went into the bin; only the length it saw is
        // unsure. With nothing recorded aboard that is no loss. Moves that waited for a measure
        // get none later either (the gripper is empty now): they are settled with every outcome
        // they can have, and a box this leaves undecided is named, its row where it stands if
        // it did not go into the bin. Emptying again would tell nothing more.
    } else {
        mesure = premiere;
    }

    // What the gripper held is now known: a move left under way by a station that did not see
    // its end is settled from it, before the rows of the boxes binned go.
    if (!mouvements.Regle(robot_, *this, mesure, numero, robot_.Gripper.PrendReponseAnterieure(), true))
        return ResultatEchec(mouvements.DerniereErreur, famille);

    // The boxes have left the gripper: their rows go now, whatever the arms do next.
    const QString efface = EffaceBoitesGripperPoubelle(numero);
    if (efface != kOk)
        return efface;
    m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" demande au gripper de positionner ses bras à 100mm ..."), QString());
    if (!robot_.Gripper.CdeGripper(QString(), 0, 0, 0, QStringLiteral("PACKMOVEUNTIL"), 0, 100, 1, face, status,
                                   premiere, seconde, troisieme))
        return EchecCommande(QStringLiteral("Err:P03-défaut gripper MUntil(status=") + TexteEntier(status) + QLatin1Char(')'),
                             famille);
    return kOk;
}

QString ManipulationBoites::EchecCommande(const QString& defaut, const QString& famille)
{
    const platform::DbError& lecture = robot_.Gripper.ErreurLectureBoites();
    return lecture.failed() ? ResultatEchec(lecture, famille) : defaut;
}

QString ManipulationBoites::EffaceBoitesGripperPoubelle(qint64 mouvement)
{
    Traces& m = station_.Messages();
    m.AfficheMessageSuite(Traces::Horodatage() + QStringLiteral(" Efface tous les produits contenus dans le gripper informatiquement "),
                          QString());
    int nb = 0;
    if (!SupprimeBoitesGripper(nb, mouvement))
        return ResultatEchec(DerniereErreur, QStringLiteral("P"));
    m.AfficheMessage(TexteEntier(nb) + QStringLiteral(" boite(s) supprimée(s) de la base"), QString());
    robot_.Gripper.AfficheContenuGripper();
    return kOk;
}
