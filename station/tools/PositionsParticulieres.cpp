// The special positions of the carriage (bin, rest, eject zones): memorised from the position
// shown, and reached by the buttons that do there what the automatic functions do.

#include "station/tools/OutilsDeplacement.h"

#include "platform/db/Database.h"
#include "station/boxes/ManipulationBoites.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/motion/GeometrieAxes.h"
#include "station/motion/Robot.h"

#include <QDateTime>
#include <QSqlRecord>

#include <cmath>

namespace {

// Describes one kind of special position. The marker sits between a one-letter cabinet name and a
// two-character number, as in A-POUB-01, and the two sizes are given to a new row or replace sizes
// judged too small.
struct Genre {
    QString marqueur;
    qint32 largeurNeuve, hauteurNeuve;
    // Update rule: a size below 100 becomes the new row's; the rest position's are always 0.
    bool toujours;
};

// Anything other than P or R falls to the ejection kind, so the caller must have limited the reply
// to P, R or E beforehand, as memorise does.
Genre GenreDe(QChar reponse)
{
    if (reponse == QLatin1Char('P'))
        return {QStringLiteral("-POUB-"), 1000, 145, false};
    if (reponse == QLatin1Char('R'))
        return {QStringLiteral("-REPO-"), 0, 0, true};
    return {QStringLiteral("-EJEC-"), 300, 200, false};
}

} // namespace

// Checks the displayed position before the operator is asked anything: memorise receives only
// whole coordinates that DansZoneXZ has accepted.
void OutilsDeplacement::Bt_MemoPosition_Click()
{
    const PositionChariot& position = station_.Position();
    const double x = ValeurTexte(position.PositionX());
    const double z = ValeurTexte(position.PositionZ());
    // Both values must be zero to count as no position: 0 / 500 goes on to the zone check.
    if (x == 0 && z == 0) {
        station_.Operator().MsgBox(QStringLiteral("pas de position X ou Z, impossible de mémoriser cette position"),
                                   MsgButtons::OkOnly, MsgIcon::Critical);
        return;
    }
    // Tested before rounding, so that ArrondiEntier only receives values that fit a 32-bit
    // integer. A larger value, or one that is not a number, fails the comparison; the zeros put in
    // its place are never stored, because !dansPlage alone leads to the refusal.
    const bool dansPlage = std::fabs(x) < 2147483647.0 && std::fabs(z) < 2147483647.0;
    const qint32 xe = dansPlage ? ArrondiEntier(x) : 0;
    const qint32 ze = dansPlage ? ArrondiEntier(z) : 0;
    if (!dansPlage || !DansZoneXZ(station_.Params().ParamXZ, QStringLiteral("XZ"), xe, ze)) {
        station_.Operator().MsgBox(QStringLiteral("la position affichée est hors Zone de déplacement possible"),
                                   MsgButtons::OkOnly, MsgIcon::Critical);
        return;
    }
    memorise(xe, ze);
}

// Finds which row the position belongs to, then creates it when there is none, updates it when
// there is exactly one, and refuses when there are several. A reply that is empty or not usable
// ends the routine with nothing written.
void OutilsDeplacement::memorise(qint32 x, qint32 z)
{
    OperatorInterface& op = station_.Operator();
    platform::Database& db = station_.BaseDAO;
    // Hands a database result to the message zone under the button's name; a true answer makes the
    // caller give up.
    const auto echec = [this](const platform::DbError& e) {
        return station_.Messages().TraceErreurBase(QStringLiteral("Bt_MemoPosition_Click"), e);
    };
    const QString reponse =
        op.InputBox(QStringLiteral("Pour quel événement voulez-vous mémoriser cette position ?\r\r 'P' Poubelle\r"
                                   " 'R' position de repos\r 'E' position d'éjection"))
            .toUpper();
    // The length test is needed beside contains, which looks for a substring: an empty reply and
    // "PR" would both be found in "PRE".
    if (reponse.size() != 1 || !QStringLiteral("PRE").contains(reponse))
        return;
    const Genre genre = GenreDe(reponse.front());
    // The bin and the rest position have the single number 01; only ejection zones are numbered by
    // the operator.
    QString nn = QStringLiteral("01");
    if (reponse == QLatin1String("E")) {
        const QString zone = op.InputBox(QStringLiteral("Quelle zone d'éjection ulmix voulez-vous modifier/créer ? "
                                                        "(01, 02 ... 0A, 0B ..."),
                                         QString(), QStringLiteral("01"))
                                 .toUpper()
                                 .trimmed();
        if (zone.isEmpty())
            return;
        // Pads on the left to two characters and keeps the last two: "2" gives "002", then "02";
        // "0A" stays "0A"; "123" becomes "23".
        nn = (QStringLiteral("00") + zone).right(2);
    }

    // This station's rows of the kind and number, whichever of its cabinets they hang on.
    QList<QSqlRecord> trouvees;
    // The first letter of the code links a row to its cabinet, and the cabinet to the station. The
    // pattern is open only on the left, so "%-EJEC-02" finds A-EJEC-02 and B-EJEC-02 alike.
    // EscapeLike keeps a % or _ typed as zone number from acting as a wildcard.
    if (echec(db.rows(QStringLiteral("SELECT g.CodeGoulotte FROM ULX_DescGoulottes g INNER JOIN ULX_DescMeubles m "
                                     "ON substr(g.CodeGoulotte, 1, 1) = m.NomMeuble "
                                     "WHERE m.CodeChargeur = ? AND g.CodeGoulotte LIKE ? ESCAPE '\\' "
                                     "ORDER BY g.CodeGoulotte"),
                      {station_.NumChargeur, QStringLiteral("%") + genre.marqueur + platform::EscapeLike(nn)},
                      trouvees)))
        return;
    const QString maintenant = QDateTime::currentDateTime().toString(Qt::ISODate);
    const QString affichee = station_.Position().PositionX() + QStringLiteral(" / ") + station_.Position().PositionZ();

    if (trouvees.isEmpty()) {
        const QString lettre = op.InputBox(QStringLiteral("Nom du meuble contenant cette élément à créer ?\r"
                                                          " (Important car il permet de choisir la face)"))
                                   .toUpper();
        // The name must be a single letter, since the queries recover the cabinet from the first
        // character of the code alone. This also covers an empty reply.
        if (lettre.size() != 1)
            return;
        // A cabinet of another station would give that station a position of this robot.
        QVariant station;
        if (echec(db.value(QStringLiteral("SELECT CodeChargeur FROM ULX_DescMeubles WHERE NomMeuble = ?"), {lettre},
                           station)))
            return;
        if (station.isValid() && station.toInt() != station_.NumChargeur) {
            op.MsgBox(QStringLiteral("Le meuble ") + lettre + QStringLiteral(" appartient au chargeur ") +
                          TexteEntier(station.toInt()) + QStringLiteral(", impossible d'y mémoriser cette position"),
                      MsgButtons::OkOnly, MsgIcon::Critical);
            return;
        }
        // For cabinet B and ejection zone 02 the code is B-EJEC-02, the form that the search above
        // and the buttons below look for.
        const QString code = lettre + genre.marqueur + nn;
        const platform::DbError e = db.exec(
            QStringLiteral("INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ, Largeur, Hauteur, DateModif, "
                           "usermodif) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {code, x, z, genre.largeurNeuve, genre.hauteurNeuve, maintenant, station_.UtilisateurSav});
        // A failed creation is shown in a box with the database's own text, instead of going
        // through echec, so the operator knows the element does not exist.
        if (!e.ok()) {
            op.MsgBox(QStringLiteral("Création de l'élément ") + code + QStringLiteral(" impossible: ") + e.text,
                      MsgButtons::OkOnly, MsgIcon::Critical);
            return;
        }
        op.MsgBox(QStringLiteral("Création de l'élément ") + code + QStringLiteral(" effectué    =>  ") + affichee);
        return;
    }
    // With A-POUB-01 and B-POUB-01 both on this station, nothing tells which one the operator
    // means, so neither is touched.
    if (trouvees.size() >= 2) {
        op.MsgBox(QStringLiteral("Impossible de modifier cette élément car il y a ") + TexteEntier(trouvees.size()) +
                      QStringLiteral(" dans la base de données\r\r (il faut d'abord supprimer l'élément en trop)"),
                  MsgButtons::OkOnly, MsgIcon::Critical);
        return;
    }
    const QString code = trouvees.front().value(0).toString();
    QList<QSqlRecord> ligne;
    // The search brought back only the code; the old position is needed for the closing message
    // and the old sizes for the rule below. A row deleted in the meantime ends the routine without
    // a message.
    if (echec(db.rows(QStringLiteral("SELECT PosX, PosZ, Largeur, Hauteur FROM ULX_DescGoulottes WHERE CodeGoulotte = ?"),
                      {code}, ligne)) ||
        ligne.isEmpty())
        return;
    const QSqlRecord& r = ligne.front();
    // Must be read before the update, which overwrites it.
    const QString ancienne = r.value(0).toString() + QStringLiteral(" / ") + r.value(1).toString();
    qint32 largeur = r.value(2).toInt(), hauteur = r.value(3).toInt();
    // Each size is judged by itself, so one set by hand to 100 or more survives. An ejection zone
    // of 400 x 90 becomes 400 x 200, and a bin of 80 x 160 becomes 1000 x 160. An empty column
    // reads as 0 and is replaced too. The rest position goes back to 0 x 0 whatever it held.
    if (genre.toujours || largeur < 100)
        largeur = genre.largeurNeuve;
    if (genre.toujours || hauteur < 100)
        hauteur = genre.hauteurNeuve;
    if (echec(db.exec(QStringLiteral("UPDATE ULX_DescGoulottes SET PosX = ?, PosZ = ?, Largeur = ?, Hauteur = ?, "
                                     "DateModif = ?, usermodif = ? WHERE CodeGoulotte = ?"),
                      {x, z, largeur, hauteur, maintenant, station_.UtilisateurSav, code})))
        return;
    op.MsgBox(QStringLiteral("Modification de l'élément ") + code + QStringLiteral(" effectué  ") + ancienne +
              QStringLiteral("  =>  ") + affichee);
}

// Demarre refuses when a move is already running, and an empty guard ends the click. The guard
// stays in scope until the move has returned and its result is shown.
void OutilsDeplacement::Bt_Pos_Repos_Click()
{
    const auto garde = Demarre(QStringLiteral("position de repos"),
                               QStringLiteral(" refuse cette demande de position de repos car deplacement deja en cours"));
    if (!garde)
        return;
    // The same number that memorise gives to the rest position.
    QString numero = QStringLiteral("01");
    message(Traces::Horodatage() + QLatin1Char(' ') + boites_.DeplGripperPositionRepos(numero));
}

// Lists this station's ejection zones, lets the operator choose one, empties the gripper there and
// then asks for the belt shift. The guard is taken before the question, so it is held while the
// box is open.
void OutilsDeplacement::Bt_Pos_EjectionUlmix_Click()
{
    const auto garde = Demarre(QStringLiteral("position EJECT"),
                               QStringLiteral(" refuse cette demande de position EJECT car deplacement deja en cours"));
    if (!garde)
        return;
    QString liste, defaut;
    const platform::DbError e = station_.BaseDAO.forEachRow(
        QStringLiteral("SELECT g.CodeGoulotte, g.PosX, g.PosZ, g.Largeur, g.Hauteur, m.Face FROM ULX_DescGoulottes g "
                       "INNER JOIN ULX_DescMeubles m ON substr(g.CodeGoulotte, 1, 1) = m.NomMeuble "
                       "WHERE m.CodeChargeur = ? AND g.CodeGoulotte LIKE '%-EJEC-%' ORDER BY g.CodeGoulotte"),
        {station_.NumChargeur}, [&](const QSqlRecord& r) {
            const QString code = r.value(0).toString();
            // Rows come in code order, so the cabinet letter counts before the number: with
            // A-EJEC-02 and B-EJEC-01 the default proposed is 02.
            if (defaut.isEmpty())
                defaut = code.right(2);
            liste += code.right(2) + QStringLiteral("  -  ") + r.value(1).toString() + QLatin1Char('/') +
                     r.value(2).toString() + QLatin1Char(' ') + r.value(3).toString() + QLatin1Char('x') +
                     r.value(4).toString() + QStringLiteral(" face=") + r.value(5).toString() + QStringLiteral("\r\n");
            return true;
        });
    if (station_.Messages().TraceErreurBase(QStringLiteral("Bt_Pos_EjectionUlmix_Click"), e))
        return;
    // With no zone in the base the question is still asked, with 01 proposed and an empty list.
    if (defaut.isEmpty())
        defaut = QStringLiteral("01");
    const QString reponse = station_.Operator().InputBox(
        QStringLiteral("n° de la zone d'éjection Ulmix à tester ?\r\n\r\n") + liste, QString(), defaut);
    if (reponse.isEmpty())
        return;
    // Same padding as when memorising, so "3" reaches zone 03 and "0a" zone 0A.
    QString nn = (QStringLiteral("00") + reponse).right(2).toUpper();
    qint32 longueur = 0;
    QString r = boites_.VideGripperSurZoneEject(nn, longueur);
    // The belt shift is asked only after a successful emptying; otherwise r keeps the reason of
    // the failure, and the line shown below is that of the last step run.
    if (r == kOk)
        r = station_.Freres().DemandeDecalageTapis();
    message(Traces::Horodatage() + QLatin1Char(' ') + r);
}

// Starts under the same kind of guard as the two buttons above; the answer is shown as it comes,
// with no time added here.
void OutilsDeplacement::Bt_Pos_Poubelle_Click()
{
    const auto garde = Demarre(QStringLiteral("position POUBELLE"),
                               QStringLiteral(" refuse cette demande de position POUBELLE car deplacement deja en cours"));
    if (!garde)
        return;
    QString poubelle;
    message(boites_.VideGripperDansPoubelle(true, poubelle));
}
