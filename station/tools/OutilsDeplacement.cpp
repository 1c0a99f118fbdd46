/*
 * Carries out the commands of the movement panel: manual moves, jogging, stopping, homing and some
 * exchanges with the axis controller. A manual move turns a code or two coordinates into a target,
 * shifts it for the chosen tool, then hands it to the move function. Long operations first take a
 * guard from Demarre and hold it until their handler returns; a jog takes none, but stops what
 * runs before it starts. Handlers can be entered again while an exchange is under way, so two
 * pairs of flags note a click or a release that came meanwhile, and the outer handler deals with
 * it when its exchange returns.
 */
#include "station/tools/OutilsDeplacement.h"

#include "station/boxes/ManipulationBoites.h"
#include "station/core/Evenements.h"
#include "station/core/OptionCases.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/learning/CarteLasers.h"
#include "station/motion/CommandesXZ.h"
#include "station/motion/GeometrieAxes.h"
#include "station/motion/Robot.h"

#include <QRegularExpression>
#include <QSqlRecord>

#include <cmath>
#include <random>

// Reads the number a text begins with and ignores what follows: "12.5 mm" gives 12.5. Text with no
// number in front gives 0, which only the optional flag tells apart from a real 0.
double ValeurTexte(const QString& texte, bool* ok)
{
    static const QRegularExpression nombre(QStringLiteral("^\\s*([+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?)"));
    const QRegularExpressionMatch m = nombre.match(texte);
    if (ok)
        *ok = m.hasMatch();
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

OutilsDeplacement::OutilsDeplacement(Station& station, Robot& robot, ManipulationBoites& boites, CarteLasers& lasers,
                                     PanneauDeplacements& panneau)
    : station_(station), robot_(robot), boites_(boites), lasers_(lasers), panneau_(panneau)
{
    // The generator is shared by the copies of the function, so they advance one sequence, and it
    // outlives this constructor. Its seed mixes the clock with the system's random source. Values
    // run from 0 up to, but not including, 1.
    auto generateur = std::make_shared<std::mt19937>(static_cast<std::mt19937::result_type>(
        station.Clock().nowMs() ^ static_cast<qint64>(std::random_device{}())));
    Aleatoire = [generateur] { return std::uniform_real_distribution<double>(0.0, 1.0)(*generateur); };
}

void OutilsDeplacement::message(const QString& texte, const QString& tag)
{
    station_.Messages().AfficheMessage(texte, tag);
}

void OutilsDeplacement::messageSuite(const QString& texte)
{
    station_.Messages().AfficheMessageSuite(texte, QString());
}

// The caller must keep the returned guard in a variable for as long as the function runs, and
// leave at once when there is none. If the operator does not confirm the restart after an
// emergency stop, the guard just taken is dropped on return.
std::optional<FonctionsEnCours::Garde> OutilsDeplacement::Demarre(const QString& fonction,
                                                                 const QString& refusDeplacement)
{
    std::optional<FonctionsEnCours::Garde> garde =
        station_.Fonctions().Demarre(FonctionLongue::Deplacement, {fonction, {}, refusDeplacement, false});
    if (!garde || !station_.ConfirmeRedemarrageApresArretUrgence(fonction))
        return std::nullopt;
    // Cleared only once the start is accepted: a refused click must not wipe out a stop meant for
    // the function already running.
    station_.ArretDemande = false;
    return garde;
}

QString OutilsDeplacement::ModeMemorisation() const
{
    static const char* const modes[] = {"Depl.Normal", "MemoDetectFronts", "MemoPosCodeurs", "MemoMesuresLaser1",
                                        "MemoMesuresLaser3"};
    const int i = panneau_.Opt_MemoPos_Ou_Codeurs;
    // An option outside 0 to 4 falls back to the normal move.
    return QString::fromLatin1(modes[i >= 0 && i < 5 ? i : 0]);
}

// ------------------------------------------------------------------ manual move

void OutilsDeplacement::montreFace(qint32 face)
{
    panneau_.Cmb_ChoixFace = face == 1 ? QStringLiteral("Face 1") : QStringLiteral("Face 2");
}

// Tries the code as a chute, then as a box index, then as a tray with a position, going on while x
// or z is still 0; the caller must therefore pass them in as 0. False means a database read
// failed. An unknown code returns true and leaves a coordinate at 0. The width stays as given when
// only the tray matches, since a tray row has none.
bool OutilsDeplacement::cibleParCode(const QString& code, qint32& x, qint32& z, qint32& largeur, qint32& face)
{
    platform::Database& db = station_.BaseDAO;
    // Traces a database error and tells whether there was one, so each read below can leave at
    // once.
    const auto echec = [this](const platform::DbError& e) {
        return station_.Messages().TraceErreurBase(QStringLiteral("Bt_Depl_XZ_Manuel_Click"), e);
    };
    const auto faceMeuble = [&]() {
        QVariant f;
        // The first character of the code names the cabinet. Without a row for it, the face chosen
        // in the panel stays.
        if (echec(db.value(QStringLiteral("SELECT Face FROM ULX_DescMeubles WHERE NomMeuble = ?"), {code.left(1)}, f)))
            return false;
        if (f.isValid()) {
            face = f.toInt();
            montreFace(face);
        }
        return true;
    };

    QList<QSqlRecord> lignes;
    if (echec(db.rows(QStringLiteral("SELECT PosX, PosZ, Largeur FROM ULX_DescGoulottes WHERE CodeGoulotte = ? "
                                     "ORDER BY rowid LIMIT 1"),
                      {code}, lignes)))
        return false;
    if (!lignes.isEmpty()) {
        x = lignes.front().value(0).toInt();
        z = lignes.front().value(1).toInt();
        largeur = lignes.front().value(2).toInt();
        if (!faceMeuble())
            return false;
    }

    bool numerique = false;
    const double index = code.toDouble(&numerique);
    // A 0 in either coordinate means no usable position yet, even when a chute row was found.
    if ((x == 0 || z == 0) && numerique) {
        lignes.clear();
        if (echec(db.rows(QStringLiteral("SELECT PosX, PosZ, Largeur, Face FROM ULX_ListeProduits WHERE \"index\" = ?"),
                          {ArrondiLong(index)}, lignes)))
            return false;
        if (!lignes.isEmpty()) {
            const QSqlRecord& r = lignes.front();
            x = r.value(0).toInt();
            z = r.value(1).toInt();
            largeur = r.value(2).toInt();
            face = r.value(3).toInt();
            montreFace(face);
        }
    }

    const int tiret = code.indexOf(QLatin1Char('-'));
    // "A12-350" reads as position 350 on tray A12; the tray code is the first three characters.
    if ((x == 0 || z == 0) && tiret >= 0) {
        bool ok = false;
        const qint64 position = code.mid(tiret + 1).trimmed().toLongLong(&ok);
        // A shelf position needs its number: without one the code is unknown.
        if (!ok || position < INT32_MIN || position > INT32_MAX)
            return true;
        x = static_cast<qint32>(position);
        z = 0;
        if (!faceMeuble())
            return false;
        lignes.clear();
        if (echec(db.rows(QStringLiteral("SELECT posXgauche, posXdroit, posZgauche, posZdroit FROM ULX_DescPlateaux "
                                         "WHERE CodePlateau = ?"),
                          {code.left(3)}, lignes)))
            return false;
        if (!lignes.isEmpty()) {
            const QSqlRecord& r = lignes.front();
            const qint32 xg = r.value(0).toInt(), xd = r.value(1).toInt();
            const qint32 zg = r.value(2).toInt(), zd = r.value(3).toInt();
            // A tray of no length has no line to read the height from: the code is unknown.
            if (xg == xd) {
                x = 0;
                return true;
            }
            // On face 2 the left end of a tray has the larger X. A position outside the tray's
            // span is taken as a distance from the left end: with ends at 2000 and 1000, 350
            // becomes 2000 - 350 = 1650, while 1500 lies inside and is kept as an absolute X.
            if (face == 2) {
                if (x > xg || x < xd)
                    x = xg - x;
            } else if (x < xg || x > xd) {
                // On face 1 X grows to the right: with ends at 1000 and 2000, 350 becomes 1350.
                x = xg + x;
            }
            try {
                // The height follows the straight line between the tray's two ends: from 500 at X
                // = 1000 to 520 at X = 2000, an X of 1350 gives 507. When the interpolation
                // throws, both coordinates go back to 0, which the caller reads as an unknown
                // code.
                z = InterpoleLineaire(x, xg, xd, zg, zd);
            } catch (const ErreurExecution&) {
                x = 0;
                z = 0;
            }
        }
    }
    return true;
}

void OutilsDeplacement::Bt_Depl_XZ_Manuel_Click()
{
    // While relatif reads the position, the box still holds a text such as "+50", which would be
    // taken here as the absolute position 50. The click is only noted, and relatif replays it once
    // the text is converted.
    if (conversionEnCours_) {
        clicEnAttente_ = true;
        return;
    }
    const auto garde = Demarre(QStringLiteral("déplacement manuel"));
    if (!garde)
        return;
    const ParamDeplXZ& p = station_.Params().ParamXZ;
    const QString mode = ModeMemorisation();
    // The panel's choice is only a starting value: a code found in the database can replace it
    // with the face of its cabinet or box.
    qint32 face = panneau_.Cmb_ChoixFace == QLatin1String("Face 2") ? 2 : 1;

    if (panneau_.Txt_PosX_manuel.toUpper() == QLatin1String("MIN"))
        panneau_.Txt_PosX_manuel = TexteEntier(p.XpositionMin);
    else if (panneau_.Txt_PosX_manuel.toUpper() == QLatin1String("MAX"))
        panneau_.Txt_PosX_manuel = TexteEntier(p.XpositionMAX);
    if (panneau_.Txt_PosZ_manuel.toUpper() == QLatin1String("MIN"))
        panneau_.Txt_PosZ_manuel = TexteEntier(p.ZpositionMin);
    else if (panneau_.Txt_PosZ_manuel.toUpper() == QLatin1String("MAX"))
        panneau_.Txt_PosZ_manuel = TexteEntier(p.ZpositionMAX);

    qint32 x = 0, z = 0, largeur = 0;
    QString code;
    // A code, when there is one, wins over the coordinates; this is why entering a coordinate box
    // clears it.
    if (!panneau_.Txt_CodeGoul_manuel.isEmpty()) {
        code = panneau_.Txt_CodeGoul_manuel.trimmed().toUpper();
        panneau_.Txt_CodeGoul_manuel = code;
        const bool lu = cibleParCode(code, x, z, largeur, face);
        // Sent before the result is tested, so the panel shows the code in capitals even when the
        // read failed.
        panneau_.Signale();
        if (!lu)
            return;
        if (x == 0 || z == 0)
            station_.Operator().MsgBox(QStringLiteral("Code goulotte ou index inconnu"), MsgButtons::OkOnly,
                                       MsgIcon::Exclamation);
    } else {
        // The size is tested before rounding, because a larger value would not fit 32 bits. Such a
        // value gives 0, as does text with no number.
        const auto coordonnee = [](const QString& texte) {
            const double v = ValeurTexte(texte);
            return std::fabs(v) < 2147483647.0 ? ArrondiEntier(v) : 0;
        };
        x = coordonnee(panneau_.Txt_PosX_manuel);
        z = coordonnee(panneau_.Txt_PosZ_manuel);
        panneau_.Signale();
    }
    // One positive coordinate is enough to go on, the other axis then being left out of the shifts
    // below.
    if (x <= 0 && z <= 0)
        return;

    const int option = panneau_.Opt_depl_manuel;
    // Face 1 uses lasers 1 (horizontal) and 2 (25°), face 2 uses 3 and 4; the slanted one is
    // always the horizontal one's number plus 1.
    const qint32 laserH = face == 2 ? 3 : 1;
    const auto& lasers = station_.Params().TabLasers;
    const ParamGripper& g = station_.Params().TabGripper[static_cast<std::size_t>(face)];
    QString libelle;
    // An axis at 0 is not part of the move and must stay at 0, since an offset would turn it into
    // a real target.
    const auto decale = [&](qint32 dx, qint32 dz) {
        if (x > 0)
            x += dx;
        if (z > 0)
            z += dz;
    };
    // The target seen by laser n (its check offsets too for an inventory), the laser on.
    const auto laser = [&](const QString& texte, qint32 n, bool inventaire) {
        libelle = texte + TexteEntier(n) + QLatin1Char(')');
        const ParamLaser& l = lasers[static_cast<std::size_t>(n)];
        // The carriage goes to the target less the laser's offset, so that the beam faces the
        // target. For a target X of 1500 and an offset of 40 it goes to 1460; an inventory offset
        // of 5 makes that 1465. The shift comes before the laser is switched on, and the result of
        // switching it on is ignored.
        decale(-l.OffsetX + (inventaire ? l.InvOffsetX : 0), -l.OffsetZ + (inventaire ? l.InvOffsetZ : 0));
        (void)lasers_.CommandeLaser(n, QStringLiteral("On"));
    };
    // The target raised by one of the gripper's Z offsets.
    const auto offsetZ = [&](const QString& texte, qint32 dz) {
        libelle = texte + TexteEntier(dz) + QLatin1Char(')');
        decale(0, dz);
    };
    switch (option) {
    case 1:
        libelle = QStringLiteral("(gripper face= ") + TexteEntier(face) + QLatin1Char(')');
        break;
    case 2:
        laser(QStringLiteral("(laser Horizontal n°"), laserH, false);
        break;
    case 3:
        laser(QStringLiteral("(laser 25° n°"), laserH + 1, false);
        break;
    case 4:
        laser(QStringLiteral("(Inventaire laser H n°"), laserH, true);
        break;
    case 5:
        laser(QStringLiteral("(inventaire laser 25° n°"), laserH + 1, true);
        break;
    case 6:
        offsetZ(QStringLiteral("(avec offsetGET de Z="), g.OffsetZget);
        break;
    case 7:
        offsetZ(QStringLiteral("(avec offsetPUTA de Z="), g.OffsetZputA);
        break;
    case 8:
        offsetZ(QStringLiteral("(avec offsetPUTE de Z="), g.OffsetZputE);
        break;
    default:
        libelle = QStringLiteral("(face= ") + TexteEntier(face) + QLatin1Char(')');
        break;
    }
    // The message comes after the shifts, so it shows the position really asked of the axes, not
    // the one typed.
    message(Traces::Horodatage() + QStringLiteral(" demande déplacement ") + libelle + QStringLiteral(" vers ") + TexteEntier(x) +
                QLatin1Char('/') + TexteEntier(z),
            kTagDeplacements);

    // The counts left by an earlier move are cleared first, so that they do not mix with what this
    // one records.
    robot_.Depl.NbPositionsDetectees = 0;
    robot_.Depl.NbMesuresLaser = 0;
    (void)robot_.Depl.RazPositionsDetectees();
    const QString resultat = robot_.Depl.demDeplXZ(x, z, mode);
    if (resultat != kOk) {
        message(QStringLiteral("reponse = ") + resultat);
        return;
    }
    message(Traces::Horodatage() + QStringLiteral(" Positionnement X et/ou Z terminé"), kTagDeplacements);
    // The width is above 0 only when a code was looked up, so a move by coordinates leaves the
    // fingers alone. So do the plain move and the laser options 2 to 5, which do not bring the
    // gripper in front of the place.
    if (largeur >= 1 && (option == 1 || option >= 6)) {
        message(QStringLiteral("Positionne les fingers face à ") + code + QStringLiteral(" (Largeur=") + TexteEntier(largeur) +
                    QStringLiteral(" mm)"),
                kTagDeplacements);
        qint32 status = 0, a = 0, b = 0, c = 0;
        (void)robot_.Gripper.CdeGripper(QString(), 0, 0, 0, QStringLiteral("PACKMOVEUNTIL"), 5, largeur, 1, face, status,
                                        a, b, c);
        // The status is shown whatever the command returned; a gripper fault does not undo the
        // move already made.
        message(Traces::Horodatage() + QStringLiteral(" réponse du gripper= ") + TexteEntier(status), kTagDeplacements);
    }
}

// Going to the coordinates puts the option back to 0, which hides the face list, and empties the
// code, which would otherwise win over them.
void OutilsDeplacement::Txt_PosX_manuel_GotFocus()
{
    Opt_depl_manuel_Click(0);
    panneau_.Txt_CodeGoul_manuel.clear();
    panneau_.Signale();
}

void OutilsDeplacement::Txt_PosZ_manuel_GotFocus() { Txt_PosX_manuel_GotFocus(); }

// The reverse switch: old coordinates are zeroed, so the panel does not show a position unrelated
// to the code.
void OutilsDeplacement::Txt_CodeGoul_manuel_GotFocus()
{
    panneau_.Txt_PosX_manuel = QStringLiteral("0");
    panneau_.Txt_PosZ_manuel = QStringLiteral("0");
    panneau_.Signale();
}

// Turns a signed text into an absolute position: at 1200, "+50" becomes 1250 and "-50" becomes
// 1150. Text without a leading sign, or that is no number (such as "MIN"), stays as typed. A
// leading minus is thus an offset here, not a negative position.
void OutilsDeplacement::relatif(QString& texte, bool axeX)
{
    bool ok = false;
    const double ecart = texte.toDouble(&ok);
    if (!ok || !(texte.startsWith(QLatin1Char('+')) || texte.startsWith(QLatin1Char('-'))))
        return;
    // The flag covers just the position read, during which a click on the move button can come in.
    // An older pending click is forgotten first, so that only one made during this read is
    // replayed.
    conversionEnCours_ = true;
    clicEnAttente_ = false;
    (void)robot_.XZ.LecturePositionsXZ();
    conversionEnCours_ = false;
    const PositionChariot& position = station_.Position();
    const ParamDeplXZ& p = station_.Params().ParamXZ;
    const double actuelle = axeX ? position.X() : position.Z();
    const double min = axeX ? p.XpositionMin : p.ZpositionMin;
    const double max = axeX ? p.XpositionMAX : p.ZpositionMAX;
    // The two limits are put in order first, because clamp requires the lower one before the
    // higher. With a maximum of 5000, "+50" at 4980 stops at 5000.
    const double v = std::clamp(actuelle + ecart, std::min(min, max), std::max(min, max));
    texte = TexteEntier(ArrondiLong(v));
    panneau_.Signale();
    // Replayed only now that the text is absolute and the conversion flag is down; with the flag
    // still up, the click would merely be noted again. The mark is cleared before the call, so the
    // click runs once.
    if (clicEnAttente_) {
        clicEnAttente_ = false;
        Bt_Depl_XZ_Manuel_Click();
    }
}

void OutilsDeplacement::Txt_PosX_manuel_LostFocus() { relatif(panneau_.Txt_PosX_manuel, true); }

void OutilsDeplacement::Txt_PosZ_manuel_LostFocus() { relatif(panneau_.Txt_PosZ_manuel, false); }

void OutilsDeplacement::Opt_depl_manuel_Click(int index)
{
    panneau_.Opt_depl_manuel = index;
    panneau_.Cmb_ChoixFaceVisible = index != 0;
    panneau_.Signale();
}

void OutilsDeplacement::FrameAffPositions_Click() { (void)robot_.XZ.LecturePositionsXZ(); }

// ------------------------------------------------------------------ jog, stop, homing

void OutilsDeplacement::Key_MouseDown(const QString& touche)
{
    const qint32 vitesse = panneau_.HSvitesse;
    appuiEnCours_ = true;
    relacheEnAttente_ = false;
    // Only a stop the controller answers clears the mark: the press's own stop, when answered.
    station_.JogEnCours = true;
    // What ran stops first, the carriage at once: the jog starts from a standing carriage. A
    // stop asked while this one goes out (a key, the shutdown, a signal) raises its flags only,
    // so the cancel is raised once this stop has returned: one raised meanwhile shows. The
    // routine the press may have cut runs again only after the press has returned.
    station_.ArretDemande = false;
    (void)station_.DemandeArret(Station::Arret::Axes);
    const bool autreArret = station_.ArretDemande || relacheEnAttente_ || Evenements::FinDemandee() ||
                            station_.Freres().ArretExterne || station_.FinProgrammeDemandee();
    station_.ArretDemande = true;
    station_.LieuEnCoursGripper.clear();
    // Done before the test that may give up the jog, so the automatic cycle is off after a press
    // even when no jog starts.
    station_.Options().SetValue(QStringLiteral("ChkCycleAuto"), false);
    // A stop the controller did not answer (its link down, the controller silent, or only the
    // flags raised while another stop went out): the carriage is not known to stand, and the
    // jog would wait for the controller in this handler. No jog starts.
    const bool sansReponse = station_.JogEnCours;
    if (autreArret || sansReponse) {
        // Released, stopped again, asked to end while that stop went out, or unanswered:
        // no jog starts.
        appuiEnCours_ = false;
        relacheEnAttente_ = false;
        return;
    }
    // The sideways keys swap direction with the side the PC stands on: with "1", right is reverse
    // and left is forward on X; with another value it is the opposite. A key other than the three
    // named below keeps the starting choice, Z forward.
    const bool face1 = station_.Params().FacePC == QLatin1String("1");
    QString axe = QStringLiteral("Z"), sens = QStringLiteral("F");
    if (touche == QLatin1String("Bas"))
        sens = QStringLiteral("R");
    else if (touche == QLatin1String("Droit"))
        axe = QStringLiteral("X"), sens = face1 ? QStringLiteral("R") : QStringLiteral("F");
    else if (touche == QLatin1String("Gauche"))
        axe = QStringLiteral("X"), sens = face1 ? QStringLiteral("F") : QStringLiteral("R");
    // A stop asked in or between the jog's exchanges (the release's included, sent at once)
    // ends the jog: nothing of it is written after that stop.
    const QString r = robot_.XZ.DeplManuelAxe(axe, sens, vitesse);
    // Lowered before the pending release is settled: with the flag still up, arretAxes below would
    // only note the release again and no position would be read.
    appuiEnCours_ = false;
    // A jog ended by the release's own stop is no fault to show.
    if (r != kOk && !(relacheEnAttente_ && CommandesXZ::EstArret(r)))
        message(r);
    if (relacheEnAttente_) {
        // A stop came during the jog's exchanges: its position read was left to now, and the
        // axes stop again when no stop was answered since the jog command went out.
        relacheEnAttente_ = false;
        if (station_.JogEnCours)
            arretAxes(Station::Arret::Axes);
        else
            (void)robot_.XZ.LecturePositionsXZ();
    }
}

// Sends the stop, then refreshes the position. If the stop is not accepted, the answer is shown
// and the position is not read.
void OutilsDeplacement::arretAxes(Station::Arret arret)
{
    const QString r = station_.DemandeArret(arret);
    if (r != kOk) {
        message(r);
        return;
    }
    // Inside a press, whose exchange holds the port, the position is read once it returns.
    if (appuiEnCours_) {
        relacheEnAttente_ = true;
        return;
    }
    (void)robot_.XZ.LecturePositionsXZ();
}

void OutilsDeplacement::Key_MouseUp()
{
    // The release's stop leaves at once, even while the press still runs: the press then
    // starts no jog, or its jog stops.
    if (appuiEnCours_)
        relacheEnAttente_ = true;
    // arretAxes notes the release only after an accepted stop. Marked above beforehand, the
    // release reaches the running press even when this stop fails.
    arretAxes(Station::Arret::Axes);
}

// The place held for the gripper is cleared and the automatic cycle switched off whatever the
// controller answered, so a failed stop still ends the cycle option.
void OutilsDeplacement::KeySTOP_Click()
{
    arretAxes(Station::Arret::Annulation);
    station_.LieuEnCoursGripper.clear();
    station_.Options().SetValue(QStringLiteral("ChkCycleAuto"), false);
}

void OutilsDeplacement::HSvitesse_Change(int valeur)
{
    panneau_.HSvitesse = valeur;
    // The slider's 0 to 255 becomes a percentage cut downwards: 128 gives 50%, 254 gives 99%, and
    // only 255 gives 100%.
    panneau_.LabelVitesse = TexteEntier(static_cast<qint64>(std::trunc(valeur / 255.0 * 100.0))) + QLatin1Char('%');
    panneau_.Signale();
}

void OutilsDeplacement::Bt_Zero_Mecanique_Click(int index)
{
    const auto garde = Demarre(QStringLiteral("HOMING"));
    if (!garde)
        return;
    // Index 0 homes X, 1 homes Z, and another value passes "*".
    const QString axes = index == 0 ? QStringLiteral("X") : index == 1 ? QStringLiteral("Z") : QStringLiteral("*");
    QString r;
    // In this case the flags are removed before the homing control runs, so that it does not start
    // from those left by an earlier homing.
    if (robot_.XZ.EstAutomate()) {
        (void)robot_.Homing.SupprimeHoming(axes);
        r = robot_.Homing.ControleHoming(axes);
    } else {
        r = robot_.Homing.DemandeHoming(axes);
    }
    message(Traces::Horodatage() + QStringLiteral(" réponse à la fonction de HOMING = ") + r);
    Evenements::Traite();
}

void OutilsDeplacement::Bt_SupprFlagHoming_Click()
{
    // Checks that no running function forbids it but takes no guard, since the removal is a single
    // short call.
    if (station_.Fonctions().Refuse({QStringLiteral("suppression des flags de HOMING")}))
        return;
    (void)robot_.Homing.SupprimeHoming(QStringLiteral("*"));
}

void OutilsDeplacement::Bt_LectureCapteursFinCourse_Click()
{
    const auto garde = Demarre(QStringLiteral("lecture des codeurs"));
    if (!garde)
        return;
    station_.Ports().VideBuffer(CommandesXZ::PortXZ);
    // The loop has no end of its own. Demarre has lowered the stop flag, so an old stop does not
    // end it at the first turn, and the events run at the bottom let a new stop raise the flag.
    while (!station_.ArretDemande) {
        messageSuite(QStringLiteral("c"));
        (void)robot_.XZ.LecturePositionsXZ();
        station_.Messages().Attente(50);
        Evenements::Traite();
    }
    message(QStringLiteral("fin lecture capteurs"));
}

void OutilsDeplacement::Bt_EnvoiConfigCarteDeplacements_Click()
{
    SauveCompteurs(station_);
    // Asked before the guard is taken, so no function is marked as running while the box waits for
    // an answer. If the start is then refused, the answer is dropped and nothing is sent.
    const bool supprime = station_.Operator().MsgBox(QStringLiteral("Voulez-vous supprimer les flags de HOMING ?"),
                                                     MsgButtons::YesNo) == MsgAnswer::Yes;
    const auto garde = Demarre(QStringLiteral("envoi des paramètres"));
    if (!garde)
        return;
    message(QStringLiteral("clear"));
    // The parameters are read again just before they are sent, so that changes made in the
    // database go out too. A read error is traced but does not prevent the sending.
    station_.Messages().TraceErreurBase(QStringLiteral("LectureParametres"), station_.Params().LectureParametres());
    message(robot_.Config.EnvoiConfigCarteDeplacements(supprime));
}

void OutilsDeplacement::Bt_Test_Decalage_TapisTampon_Click() { (void)station_.Freres().DemandeDecalageTapis(); }
