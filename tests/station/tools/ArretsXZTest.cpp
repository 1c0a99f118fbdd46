#include "tests/station/tools/BancOutils.h"

#include "peers/devices/LaserBoardSimulator.h"
#include "platform/signals/StopSignals.h"
#include "station/core/Evenements.h"
#include "station/cycle/CycleAutomatique.h"
#include "station/cycle/ListeEjections.h"
#include "station/cycle/SuperviseurCycle.h"
#include "station/startup/Demarrage.h"
#include "tests/support/CarteLasersSimulee.h"

#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <csignal>
#include <vector>

namespace arrets_xz_test {

using Genre = BancOutils::Genre;
using Cde = peers::XzControllerSimulator::Commande;
using CdeLasers = peers::LaserBoardSimulator::Commande;
using peers::Reponse;

namespace {

enum class Moment {
    DansUneLecture,
    EntreDeuxCommandes,
    DansLAttenteDUneLigneCalme,
    // The homing command itself in its read, answered 200 ms late; the homing supervision's
    // first message, before it reads which axes need their homing.
    DansLaLectureDuHoming,
    DansUnMessageDuControleDuHoming,
    // A laser sample of the move in its exchange on the laser board's port: the board 1 s
    // late, silent, or silent and its retry waiting for a quiet line.
    DansUneMesureLaserTardive,
    DansUneMesureLaserMuette,
    DansLAttenteCalmeDuReessaiLaser,
    // A message of the first move's parameter check, before the move command.
    DansUnMessageDuControleDesParametres,
    // The pause before a read's retry, its first answer malformed.
    DansLaPauseAvantLeReessai,
    // The comm trace's line of a command that moves the carriage.
    DansLaLigneDeTraceDUnMouvement,
};

const char* nomMoment(Moment m)
{
    switch (m) {
    case Moment::DansUneLecture: return "inside a read";
    case Moment::EntreDeuxCommandes: return "between two commands";
    case Moment::DansLAttenteDUneLigneCalme: return "inside the quiet wait of an earlier cut";
    case Moment::DansLaLectureDuHoming: return "inside the homing command's read";
    case Moment::DansUnMessageDuControleDuHoming: return "inside the homing supervision's first message";
    case Moment::DansUneMesureLaserTardive: return "inside a laser sample, the board late";
    case Moment::DansUneMesureLaserMuette: return "inside a laser sample, the board silent";
    case Moment::DansLAttenteCalmeDuReessaiLaser: return "inside the quiet wait before a laser sample's retry";
    case Moment::DansUnMessageDuControleDesParametres: return "inside a message of the parameter check";
    case Moment::DansLaPauseAvantLeReessai: return "inside the pause before a read's retry";
    case Moment::DansLaLigneDeTraceDUnMouvement: return "inside the comm trace's line of a move";
    }
    return "";
}

// Who asks for the stop, by its own way.
enum class Demandeur { ToucheAnnulation, ToucheArretUrgence, Sigterm };

const char* nomDemandeur(Demandeur d)
{
    switch (d) {
    case Demandeur::ToucheAnnulation: return "the cancel key";
    case Demandeur::ToucheArretUrgence: return "the emergency key";
    case Demandeur::Sigterm: return "SIGTERM";
    }
    return "";
}

// A long routine of the carriage that a stop can cut.
struct Routine {
    const char* nom;
    Genre genre;
    std::function<void(BancOutils&)> prepare;
    // Runs the routine and gives its result.
    std::function<QString(BancOutils&)> lance;
    // The command whose read the stop cuts in the "inside a read" moment, once the routine
    // has set something moving.
    const char* lecture;
    QString annulation; // the routine's own result for the cancel
    // The moments of this routine besides the three every routine has.
    QList<Moment> autres{};
};

// The keys and the shutdown over the bench's station, as the program wires them: the cycle's
// supervisor (its keys), and the start-up's shutdown on the stop signals.
struct Demandeurs {
    explicit Demandeurs(BancOutils& b) : b(b) {}
    ~Demandeurs()
    {
        platform::OnStopSignals({});
        Evenements::OublieFin();
    }
    // Asks for the stop; vu runs when the request reaches the station (a signal, at the
    // event that hands it over), just before the station acts on it.
    void demande(Demandeur d, const std::function<void()>& vu)
    {
        switch (d) {
        case Demandeur::ToucheAnnulation:
            vu();
            superviseur.BT_Touche_Annul_Click();
            break;
        case Demandeur::ToucheArretUrgence:
            vu();
            superviseur.Bt_Touche_ArrUrg_Click();
            break;
        case Demandeur::Sigterm:
            ASSERT_TRUE(platform::OnStopSignals([this, vu] {
                vu();
                Evenements::DemandeFin();
                demarrage.Dechargement();
            }));
            ASSERT_EQ(std::raise(SIGTERM), 0);
            break;
        }
    }

    BancOutils& b;
    ListeEjections ejections{b.s};
    CycleAuto cycle{b.s, b.robot, b.lasers, ejections};
    SuperviseurCycle superviseur{b.s, b.robot, cycle};
    FenetreDemarrage fenetre;
    Demarrage demarrage{b.s, b.robot, fenetre};
};

bool estMouvement(const QString& commande)
{
    return commande.startsWith('D') || commande.startsWith('Z') ||
           (commande.startsWith('M') && !commande.endsWith('S'));
}

// The frames of the comm trace's lines ("[3] -> " and the command), in the order shown.
QStringList tramesTracees(const QStringList& lignes)
{
    QStringList trames;
    for (const QString& l : lignes) {
        const qsizetype i = l.indexOf(QStringLiteral("[3] -> "));
        if (i >= 0)
            trames << l.mid(i + 7);
    }
    return trames;
}

// The result the tools window shows after its move ("reponse = " and the move's result).
QString reponseOutils(const BancOutils& b)
{
    const QStringList lignes = b.lignes().filter("reponse = ");
    return lignes.isEmpty() ? QStringLiteral("Ok") : lignes.last().section("reponse = ", 1).trimmed();
}

} // namespace

// Whatever the moment a stop lands in a long routine of the carriage, and whoever asks for it,
// the immediate stop of the axes reaches the controller within one round of the station's
// processing (virtual time), sent by the request itself whatever the routine waits for (the
// controller, the laser board, a message, a pause); the routine ends with the stop's own result
// (never a device fault), nothing moves after the request, the carriage stands afterwards, and
// no later command takes the answer that the stop cut.
static void VerifieArrets(const Routine& routine)
{
    QList<Moment> moments = {Moment::DansUneLecture, Moment::EntreDeuxCommandes, Moment::DansLAttenteDUneLigneCalme,
                             Moment::DansLaLigneDeTraceDUnMouvement};
    moments += routine.autres;
    for (const Moment moment : moments) {
        for (const Demandeur demandeur :
             {Demandeur::ToucheAnnulation, Demandeur::ToucheArretUrgence, Demandeur::Sigterm}) {
            // A signal is handed over at an event after the one it was raised in: past the
            // trace line.
            if (moment == Moment::DansLaLigneDeTraceDUnMouvement && demandeur == Demandeur::Sigterm)
                continue;
            SCOPED_TRACE(std::string(routine.nom) + ", " + nomMoment(moment) + ", " + nomDemandeur(demandeur));
            const bool urgence = demandeur == Demandeur::ToucheArretUrgence;
            BancOutils b(routine.genre);
            Demandeurs demandeurs(b);
            b.sim.device().fixeHorloge(b.t.clock);
            peers::LaserBoardSimulator carte;
            if (routine.prepare)
                routine.prepare(b);
            // Each read answers 40 ms late, well inside its 1.5 s time-out.
            b.sim.fixeDefaut(Cde::Position, {"", Reponse::Tardive, 40});
            b.sim.fixeDefaut(Cde::FrontCapte, {"", Reponse::Tardive, 40});
            b.sim.fixeDefaut(Cde::LectureRegistre, {"", Reponse::Tardive, 40}, 5016);
            switch (moment) {
            case Moment::DansLAttenteDUneLigneCalme:
                // An earlier read cut by a stop: the next command first waits for a quiet line.
                b.quand([&b] { return b.s.Ports().EchangeEnCours(3); }, [&b] { b.s.ArretDemande = true; });
                EXPECT_EQ(b.robot.XZ.LecturePositionsXZ(), ResultatsXZ::D02Annulation);
                EXPECT_TRUE(b.s.Ports().LigneCalmeAttendue(3));
                b.s.ArretDemande = false;
                break;
            case Moment::DansLaLectureDuHoming: b.sim.fixeDefaut(Cde::Homing, {"", Reponse::Tardive, 200}); break;
            case Moment::DansUneMesureLaserTardive:
            case Moment::DansUneMesureLaserMuette:
            case Moment::DansLAttenteCalmeDuReessaiLaser:
                // The move's samples taken from the laser board on its own port.
                carte.device().fixeHorloge(b.t.clock);
                EXPECT_EQ(RelieCarteLasers(b.s, carte), "Ok");
                b.s.Options().SetValue(QStringLiteral("ChkSimulLaser"), false);
                b.s.SurMesureLaser = [&b](qint32 laser, qint32& brut, qint32 n) {
                    return b.lasers.MesureLaser(laser, brut, n);
                };
                carte.fixeAllume(3, true);
                carte.fixeValeur(3, 500);
                carte.fixeDefaut(CdeLasers::Mesure, moment == Moment::DansUneMesureLaserTardive
                                                        ? Reponse{"", Reponse::Tardive, 1000}
                                                        : Reponse{"", Reponse::Muette});
                break;
            case Moment::DansUnMessageDuControleDesParametres:
                b.s.Params().ParamXZ.ConfigXZValidee = false;
                break;
            case Moment::DansLaPauseAvantLeReessai:
                b.sim.fixeDefaut(Cde::Position, {"", Reponse::Brute});
                break;
            case Moment::DansLaLigneDeTraceDUnMouvement:
                b.s.Options().SetValue(QStringLiteral("Chk_TraceCOMM"), true);
                break;
            default: break;
            }

            const qsizetype debut = b.sim.commandesRecues().size();
            const auto recues = [&b] { return b.sim.commandesRecues(); };
            const auto enMouvement = [&] {
                const QStringList r = recues().mid(debut);
                return std::any_of(r.begin(), r.end(), estMouvement);
            };
            std::function<bool()> condition;
            switch (moment) {
            case Moment::DansUneLecture:
                condition = [&] {
                    return enMouvement() && b.s.Ports().EchangeEnCours(3) && recues().endsWith(cde(routine.lecture));
                };
                break;
            case Moment::EntreDeuxCommandes:
                condition = [&] { return enMouvement() && recues().size() > debut + 3 && !b.s.Ports().EchangeEnCours(3); };
                break;
            case Moment::DansLAttenteDUneLigneCalme:
                condition = [&] { return b.s.Ports().AttenteLigneCalme(3); };
                break;
            case Moment::DansLaLectureDuHoming:
                condition = [&] { return b.s.Ports().EchangeEnCours(3) && recues().endsWith(cde("Z@*")); };
                break;
            case Moment::DansUnMessageDuControleDuHoming:
                condition = [&] { return b.zone().contains(QStringLiteral("test HOMING axe:")); };
                break;
            case Moment::DansUneMesureLaserTardive:
            case Moment::DansUneMesureLaserMuette:
                condition = [&] { return enMouvement() && b.s.Ports().EchangeEnCours(0); };
                break;
            case Moment::DansLAttenteCalmeDuReessaiLaser:
                condition = [&] { return enMouvement() && b.s.Ports().AttenteLigneCalme(0); };
                break;
            case Moment::DansUnMessageDuControleDesParametres:
                condition = [&] { return b.zone().contains(QStringLiteral("Test config armoire OMRON")); };
                break;
            case Moment::DansLaLigneDeTraceDUnMouvement:
                condition = [&] {
                    const QStringList trames = tramesTracees(b.lignes().mid(b.lignes().size() - 1));
                    return !trames.isEmpty() && estMouvement(trames.last());
                };
                break;
            case Moment::DansLaPauseAvantLeReessai:
                // The malformed answer came at once: 59 ms later the pause is under way.
                condition = [&] {
                    return enMouvement() && b.s.Ports().EchangeEnCours(3) && recues().endsWith(cde("P@")) &&
                           b.t.clock.nowMs() >= b.s.Ports().TabPorts[3].HeureEnvoi + 59;
                };
                break;
            }
            // When the request was made, and when the station saw it (the same for a key).
            qint64 requete = -1;
            qint64 demande = -1;
            qsizetype avantDemande = -1;
            // When the station sent its first frame after the request (its own clock, so
            // that a slow simulator thread does not count), and when the routine itself stopped
            // the axes (the second stop after the request).
            qint64 envoi = -1;
            qint64 arretDeLaRoutine = -1;
            qint64 dernierEnvoi = b.s.Ports().TabPorts[3].HeureEnvoi;
            QTimer sonde;
            sonde.setInterval(0);
            QObject::connect(&sonde, &QTimer::timeout, [&] {
                const qint64 h = b.s.Ports().TabPorts[3].HeureEnvoi;
                if (h != dernierEnvoi && demande >= 0 && envoi < 0)
                    envoi = h;
                dernierEnvoi = h;
                if (demande >= 0 && arretDeLaRoutine < 0) {
                    // What the station sent so far has reached the controller.
                    b.t.clock.settle();
                    if (recues().mid(avantDemande).filter(QRegularExpression("^M.\\*S$")).size() >= 2)
                        arretDeLaRoutine = b.t.clock.nowMs();
                }
            });
            sonde.start();
            b.quand(condition, [&] {
                requete = b.t.clock.nowMs();
                demandeurs.demande(demandeur, [&] {
                    demande = b.t.clock.nowMs();
                    // Any frame sent from now on shows, even one sent within the same millisecond.
                    b.s.Ports().TabPorts[3].HeureEnvoi = dernierEnvoi = -1;
                    b.t.clock.settle();
                    avantDemande = recues().size();
                });
            });
            const QString resultat = routine.lance(b);
            if (demande < 0) {
                ADD_FAILURE() << "the stop never landed";
                continue;
            }
            // A signal reaches the station within a round of its processing.
            EXPECT_LE(demande - requete, 10);

            sonde.stop();
            const QString attendu = (urgence ? ResultatsXZ::D01 : routine.annulation).trimmed();
            // A stop that cuts the parameter check's register read ends the move with that
            // read's result for the stop (D02 either way).
            if (moment == Moment::DansUnMessageDuControleDesParametres && !urgence)
                EXPECT_TRUE(resultat.trimmed() == attendu || resultat == ResultatsXZ::D02Annulation) << resultat.toStdString();
            else
                EXPECT_EQ(resultat.trimmed(), attendu);
            const QStringList apres = recues().mid(avantDemande);
            // The stop is the first frame after the request, and it left at once.
            EXPECT_EQ(apres.value(0), cde("M@*S")) << apres.join(' ').toStdString();
            EXPECT_GE(envoi, demande);
            EXPECT_LE(envoi - demande, 10) << apres.join(' ').toStdString();
            EXPECT_TRUE(std::none_of(apres.begin(), apres.end(), estMouvement)) << apres.join(' ').toStdString();
            if (moment == Moment::DansLaPauseAvantLeReessai) {
                // The pause ends on the stop: the routine acts on it within a round or two.
                EXPECT_GE(arretDeLaRoutine, 0) << apres.join(' ').toStdString();
                EXPECT_LE(arretDeLaRoutine - demande, 30) << apres.join(' ').toStdString();
            }
            if (moment == Moment::DansLaLigneDeTraceDUnMouvement) {
                // The trace shows the frames in the order they went out.
                b.t.clock.settle();
                const QStringList trames = tramesTracees(b.lignes());
                EXPECT_EQ(trames, recues().mid(recues().size() - trames.size())) << b.zone().toStdString();
            }
            for (const char* defaut : {"Err:D04", "Err:D05", "Err:D19", "Err:D21", "Err:D25", "Err:D99", "Err-D07"})
                EXPECT_FALSE(b.zone().contains(defaut)) << defaut << "\n" << b.zone().toStdString();

            if (demandeur == Demandeur::Sigterm) {
                // The program ends once the routine has returned to the event loop.
                EXPECT_TRUE(QTest::qWaitFor([&b] { return b.t.op.ended; }, 10000)) << b.zone().toStdString();
            } else {
                // The commands after the stop read their own answers: the position is the
                // carriage's, not the one the cut read was bringing.
                b.s.ArretDemande = b.s.ArretUrgenceDemande = false;
                b.sim.effaceDefauts();
                EXPECT_EQ(b.robot.XZ.LecturePositionsXZ(), "Ok");
                EXPECT_EQ(static_cast<qint32>(b.s.Position().X()), b.X());
                EXPECT_EQ(static_cast<qint32>(b.s.Position().Z()), b.Z());
            }
            // The carriage stands: nothing the controller was asked before the stop runs on
            // (a homing that would end later, a move).
            const qint32 x = b.sim.positionX();
            const qint32 z = b.sim.positionZ();
            b.t.clock.advance(10000);
            EXPECT_EQ(b.sim.positionX(), x);
            EXPECT_EQ(b.sim.positionZ(), z);
        }
    }
}

TEST(ArretsXZ, PlainMove)
{
    VerifieArrets({"plain move", Genre::Automate, nullptr,
                   [](BancOutils& b) { return b.robot.Depl.demDeplXZ(1900, 1600, "Depl.Normal"); }, "P@",
                   ResultatsXZ::D02Annul,
                   {Moment::DansUnMessageDuControleDesParametres, Moment::DansLaPauseAvantLeReessai}});
}

TEST(ArretsXZ, MoveWithEdgeDetectionOnTheBoard)
{
    VerifieArrets({"move with edge detection, board", Genre::Carte, nullptr,
                   [](BancOutils& b) { return b.robot.Depl.demDeplXZ(1900, 0, "MemoDetectFronts"); }, "T@P",
                   ResultatsXZ::D02Annul});
}

TEST(ArretsXZ, MoveWithEdgeDetectionOnThePlc)
{
    VerifieArrets({"move with edge detection, PLC", Genre::Automate, nullptr,
                   [](BancOutils& b) { return b.robot.Depl.demDeplXZ(1900, 0, "MemoDetectFronts"); }, "P@",
                   ResultatsXZ::D02Annul});
}

TEST(ArretsXZ, LaserMove)
{
    VerifieArrets({"laser move", Genre::Automate, nullptr,
                   [](BancOutils& b) { return b.robot.Depl.demDeplXZ(1900, 0, "MemoMesuresLaser3"); }, "P@",
                   ResultatsXZ::D02Annul,
                   {Moment::DansUneMesureLaserTardive, Moment::DansUneMesureLaserMuette,
                    Moment::DansLAttenteCalmeDuReessaiLaser}});
}

// The cut read of the progress word was taken for a detection fault ("Homing X detect").
TEST(ArretsXZ, HomingAndItsSupervision)
{
    VerifieArrets({"homing and its supervision", Genre::Automate,
                   [](BancOutils& b) {
                       HomingsCourseStockee(b.s, b.sim, 6000);
                       b.s.Params().ParamXZ.TempsMaxRechPOM = 60;
                   },
                   [](BancOutils& b) { return b.robot.Homing.ControleHoming("*"); }, "S@R05016",
                   ResultatsXZ::D02Annulation,
                   {Moment::DansLaLectureDuHoming, Moment::DansUnMessageDuControleDuHoming}});
}

TEST(ArretsXZ, MoveOfTheToolsWindow)
{
    VerifieArrets({"move of the tools window", Genre::Automate,
                   [](BancOutils& b) { b.panneau.Txt_PosX_manuel = "1900"; },
                   [](BancOutils& b) {
                       b.outils.Bt_Depl_XZ_Manuel_Click();
                       return reponseOutils(b);
                   },
                   "P@", ResultatsXZ::D02Annul});
}

} // namespace arrets_xz_test

namespace arrets_xz_test {

// A read cut by a stop, then the controller's link lost for good: what follows is a lost link,
// not a stop nobody asked for. A plain read answers as the controller's silence, and the stop
// of the axes gives up at once on the lost link, without a flood of "late answer" lines.
TEST(ArretsXZ, ALostLinkAfterACutReadIsALostLink)
{
    BancOutils b;
    b.sim.device().fixeHorloge(b.t.clock);
    b.sim.fixeDefaut(Cde::Position, {"", Reponse::Tardive, 40});
    b.quand([&b] { return b.s.Ports().EchangeEnCours(3); }, [&b] { b.s.ArretDemande = true; });
    ASSERT_EQ(b.robot.XZ.LecturePositionsXZ(), ResultatsXZ::D02Annulation);
    b.s.ArretDemande = false;

    // Nothing listens where the link would be made again.
    b.s.Ports().TabPorts[3].PortIP = QStringLiteral("0");
    b.sim.device().coupeConnexion();
    ASSERT_TRUE(QTest::qWaitFor([&b] { return b.s.Ports().EtatSocket(3) != 7; }, 10000));

    ASSERT_EQ(b.robot.XZ.LecturePositionsXZ(), ResultatsXZ::D04);
    const qsizetype avant = b.lignes().size();
    EXPECT_EQ(b.robot.XZ.ArretImmediatAxe(QStringLiteral("*")), ResultatsXZ::PrefixeD07 + QStringLiteral("Err: port non ouvert"));
    const QStringList lignes = b.lignes().mid(avant);
    EXPECT_TRUE(lignes.filter(QStringLiteral("hors délai")).isEmpty()) << lignes.join('\n').toStdString();
}

// The release of a jog key stops the axes without raising any flag. Sent while a move's
// position read waits for its answer, it takes that answer for itself: the read is cut as the
// stop at once, the move ends with the stop's result, and nothing is read or sent again.
TEST(ArretsXZ, AStopSentInsideAReadCutsThatRead)
{
    BancOutils b;
    b.sim.device().fixeHorloge(b.t.clock);
    b.sim.fixeDefaut(Cde::Position, {"", Reponse::Tardive, 40});
    const qsizetype debut = b.sim.commandesRecues().size();
    qsizetype avantDemande = -1;
    qint64 demande = -1;
    b.quand(
        [&] {
            return !b.sim.commandesRecues().mid(debut).filter(QRegularExpression("^D")).isEmpty() &&
                   b.s.Ports().EchangeEnCours(3) && b.sim.commandesRecues().endsWith(cde("P@"));
        },
        [&] {
            demande = b.t.clock.nowMs();
            b.t.clock.settle();
            avantDemande = b.sim.commandesRecues().size();
            b.outils.Key_MouseUp();
        });
    const QString resultat = b.robot.Depl.demDeplXZ(1900, 1600, "Depl.Normal");
    const qint64 fin = b.t.clock.nowMs();
    ASSERT_GE(demande, 0);
    EXPECT_FALSE(b.s.ArretDemande);
    EXPECT_EQ(resultat, ResultatsXZ::D02Annulation);
    b.t.clock.settle();
    const QStringList apres = b.sim.commandesRecues().mid(avantDemande);
    EXPECT_TRUE(std::all_of(apres.begin(), apres.end(), [](const QString& c) { return c == cde("M@*S"); }))
        << apres.join(' ').toStdString();
    // Not a read's time-out: the move ends within a few rounds.
    EXPECT_LE(fin - demande, 100);
}

// The release of a jog key, which raises no flag, around the move command itself: inside its
// read, or once its frame went out and before its read began (the controller's "Ok" to the move
// then comes after the stop went out, and the stop's own "Ok" after it). Either way the move
// ends with the stop's result, the position shown stays, and nothing moves after the release.
TEST(ArretsXZ, AStopSentAroundTheMoveCommandCutsIt)
{
    for (const bool dansLaLecture : {true, false}) {
        SCOPED_TRACE(dansLaLecture ? "inside the move command's read" : "after its frame, before its read");
        BancOutils b;
        b.sim.device().fixeHorloge(b.t.clock);
        b.sim.fixeDefaut(Cde::Deplacement, {"", Reponse::Tardive, 40});
        qsizetype avantDemande = -1;
        b.quand(
            [&] {
                b.t.clock.settle();
                const qint64 envoi = b.s.Ports().TabPorts[3].HeureEnvoi;
                return b.s.Ports().EchangeEnCours(3) && b.sim.commandesRecues().last().startsWith('D') &&
                       (dansLaLecture ? b.t.clock.nowMs() >= envoi + 10 : b.t.clock.nowMs() == envoi);
            },
            [&] {
                avantDemande = b.sim.commandesRecues().size();
                b.outils.Key_MouseUp();
            });
        const QString resultat = b.robot.Depl.demDeplXZ(1900, 1600, "Depl.Normal");
        ASSERT_GE(avantDemande, 0);
        EXPECT_EQ(resultat, ResultatsXZ::D02Annulation);
        EXPECT_NE(b.s.Position().repPosition(), QStringLiteral("Time Out 'D'"));
        b.t.clock.settle();
        const QStringList apres = b.sim.commandesRecues().mid(avantDemande);
        EXPECT_TRUE(std::none_of(apres.begin(), apres.end(), estMouvement)) << apres.join(' ').toStdString();
    }
}

// With the controller out of reach, every key that asks for a stop returns at once: the stop is
// tried on the link as it is, no connection is asked for inside the key's handler, the key's
// own actions are done, and the stop that did not go out is shown as the controller's fault.
TEST(ArretsXZ, AnUnreachableControllerHoldsNoKey)
{
    struct Cas {
        const char* nom;
        std::function<void(BancOutils&, Demandeurs&)> touche;
        bool annulation;
        bool urgence;
        QString message;
        bool cycleArrete;
    };
    const Cas cas[] = {
        {"cancel key", [](BancOutils&, Demandeurs& d) { d.superviseur.BT_Touche_Annul_Click(); }, true, false,
         "{touche Annulation}", true},
        {"emergency key", [](BancOutils&, Demandeurs& d) { d.superviseur.Bt_Touche_ArrUrg_Click(); }, true, true,
         "{touche Arret Urgence}", true},
        {"arrow press", [](BancOutils& b, Demandeurs&) { b.outils.Key_MouseDown("Haut"); }, true, false, {}, true},
        {"arrow release", [](BancOutils& b, Demandeurs&) { b.outils.Key_MouseUp(); }, false, false, {}, false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        BancOutils b;
        Demandeurs demandeurs(b);
        b.s.Options().SetValue(QStringLiteral("ChkCycleAuto"), true);
        ControleurXZInjoignable(b.s);
        const qsizetype avant = b.lignes().size();
        const qint64 debut = b.t.clock.nowMs();
        c.touche(b, demandeurs);
        EXPECT_LE(b.t.clock.nowMs() - debut, 10);
        const QStringList lignes = b.lignes().mid(avant);
        EXPECT_TRUE(lignes.filter(QStringLiteral("demande connection")).isEmpty()) << lignes.join('\n').toStdString();
        EXPECT_FALSE(lignes.filter(ResultatsXZ::PrefixeD07).isEmpty()) << lignes.join('\n').toStdString();
        EXPECT_TRUE(lignes.filter(ResultatsXZ::PrefixeD08).isEmpty()) << lignes.join('\n').toStdString();
        EXPECT_EQ(b.s.ArretDemande, c.annulation);
        EXPECT_EQ(b.s.ArretUrgenceDemande, c.urgence);
        if (!c.message.isEmpty()) {
            EXPECT_FALSE(lignes.filter(c.message).isEmpty()) << lignes.join('\n').toStdString();
        }
        EXPECT_EQ(b.s.Options().Value(QStringLiteral("ChkCycleAuto")), !c.cycleArrete);
    }
}

// A stop asked for while the command that moves the carriage connects its lost link again (a
// homing on the board, whose first command it is): the stop cannot go out on the link as it
// is, and the homing, once connected, does not write its command after it.
TEST(ArretsXZ, AStopDuringAReconnectionLeavesTheMoveUnsent)
{
    for (const bool urgence : {false, true}) {
        SCOPED_TRACE(urgence ? "emergency key" : "cancel key");
        BancOutils b(Genre::Carte);
        Demandeurs demandeurs(b);
        b.s.Ports().FermePort(3);
        const qsizetype debut = b.sim.commandesRecues().size();
        const qsizetype connexions = b.zone().count(QStringLiteral("demande connection sur"));
        b.quand([&b, connexions] { return b.zone().count(QStringLiteral("demande connection sur")) > connexions; },
                [&] {
                    if (urgence)
                        demandeurs.superviseur.Bt_Touche_ArrUrg_Click();
                    else
                        demandeurs.superviseur.BT_Touche_Annul_Click();
                });
        const QString resultat = b.robot.Homing.DemandeHoming("*");
        EXPECT_EQ(resultat, urgence ? ResultatsXZ::D01 : ResultatsXZ::D02Annulation);
        b.t.clock.settle();
        const QStringList apres = b.sim.commandesRecues().mid(debut);
        EXPECT_TRUE(std::none_of(apres.begin(), apres.end(), estMouvement)) << apres.join(' ').toStdString();
    }
}

} // namespace arrets_xz_test

namespace arrets_xz_test {

namespace {

// Who asks for the program's end, each by its own way as the program wires it: a stop signal
// (a service manager, a terminal, its parent), the quit button, the sibling's stop order.
enum class Fin { Sigterm, Sigint, Sighup, BoutonQuitter, OrdreDuFrere };

struct CasFin {
    const char* nom;
    Fin fin;
};

const CasFin kFins[] = {{"SIGTERM", Fin::Sigterm},
                        {"SIGINT", Fin::Sigint},
                        {"SIGHUP", Fin::Sighup},
                        {"the quit button", Fin::BoutonQuitter},
                        {"the sibling's stop order", Fin::OrdreDuFrere}};

// The shutdown behind each way, and the sibling's listener open.
void BrancheFin(Demandeurs& d)
{
    Station& s = d.b.s;
    s.Freres().ActionQuitter = [&d] { d.demarrage.Dechargement(); };
    s.Freres().ActionArretCycleAuto = [&d] { d.superviseur.Bt_ArretCycleAuto_Click(); };
    d.demarrage.Hooks.ReporteFin = [&d] { return d.superviseur.ReporteFin(); };
    ASSERT_TRUE(platform::OnStopSignals([&d] {
        Evenements::DemandeFin();
        d.demarrage.Dechargement();
    }));
    QUdpSocket libre;
    ASSERT_TRUE(libre.bind(QHostAddress::LocalHost, 0));
    s.Params().AdresseIPBrecom = QStringLiteral("127.0.0.1");
    s.Params().PortUDPBrelith = QString::number(libre.localPort() - s.NumChargeur);
    libre.close();
    s.Freres().OuvreEcouteBrelith();
    ASSERT_NE(s.Freres().PortEcouteBrelith(), 0);
}

// Asks for the end; a signal is handled at the next processing of events, the sibling's
// datagram as its listener hands it over.
void DemandeFin(Demandeurs& d, Fin fin)
{
    switch (fin) {
    case Fin::Sigterm: ASSERT_EQ(std::raise(SIGTERM), 0); break;
    case Fin::Sigint: ASSERT_EQ(std::raise(SIGINT), 0); break;
    case Fin::Sighup: ASSERT_EQ(std::raise(SIGHUP), 0); break;
    case Fin::BoutonQuitter: d.demarrage.Dechargement(); break;
    case Fin::OrdreDuFrere:
        d.b.s.Freres().Brelith_Message(QStringLiteral("@Q-ArretUlmixObligatoire@"), QHostAddress::LocalHost);
        break;
    }
}

bool estJog(const QString& commande)
{
    static const QRegularExpression jog(QStringLiteral("^(M.[XY][FR]|S.W)"));
    return jog.match(commande).hasMatch();
}

} // namespace

// A jog under way, the arrow key held, no routine on the stack: whoever asks for the program's
// end, the axes' stop reaches the controller before the ports close, and the carriage stands.
TEST(ArretsXZ, AShutdownStopsAJogUnderWay)
{
    for (const CasFin& c : kFins) {
        SCOPED_TRACE(c.nom);
        BancOutils b;
        Demandeurs d(b);
        b.sim.device().fixeHorloge(b.t.clock);
        BrancheFin(d);
        b.outils.Key_MouseDown("Haut");
        b.t.clock.settle();
        ASSERT_TRUE(b.sim.commandesRecues().last().startsWith(cde("M@YF"))) << b.zone().toStdString();
        const qint32 z0 = b.sim.positionZ();
        b.t.clock.advance(500);
        ASSERT_GT(b.sim.positionZ(), z0);

        const qsizetype avant = b.sim.commandesRecues().size();
        DemandeFin(d, c.fin);
        ASSERT_TRUE(QTest::qWaitFor([&b] { return b.t.op.ended; }, 10000)) << b.zone().toStdString();
        b.t.clock.settle();
        const QStringList apres = b.sim.commandesRecues().mid(avant);
        EXPECT_EQ(apres.value(0), cde("M@*S")) << apres.join(' ').toStdString();
        EXPECT_TRUE(std::none_of(apres.begin(), apres.end(), estJog)) << apres.join(' ').toStdString();
        const qint32 z = b.sim.positionZ();
        b.t.clock.advance(10000);
        EXPECT_EQ(b.sim.positionZ(), z);
    }
}

// An arrow key's press whose own stop is answered late, and a stop asked meanwhile, when that
// stop only raises its flags: the press starts no jog (no speed written, no jog command), and
// the program's end, when asked, follows the press and leaves the carriage standing.
TEST(ArretsXZ, APressWhoseStopIsFollowedByAStopRequestStartsNoJog)
{
    struct Cas {
        const char* nom;
        std::function<void(Demandeurs&)> demande;
        bool fin;
    };
    std::vector<Cas> cas = {
        {"the cancel key", [](Demandeurs& d) { d.superviseur.BT_Touche_Annul_Click(); }, false},
        {"the emergency key", [](Demandeurs& d) { d.superviseur.Bt_Touche_ArrUrg_Click(); }, false},
    };
    for (const CasFin& f : kFins)
        cas.push_back({f.nom, [f](Demandeurs& d) { DemandeFin(d, f.fin); }, true});
    for (const Genre genre : {Genre::Carte, Genre::Automate}) {
        for (const Cas& c : cas) {
            SCOPED_TRACE(std::string(c.nom) + (genre == Genre::Carte ? ", board" : ", PLC"));
            BancOutils b(genre);
            Demandeurs d(b);
            b.sim.device().fixeHorloge(b.t.clock);
            BrancheFin(d);
            b.sim.fixeDefaut(Cde::Manuel, {"", Reponse::Tardive, 40});
            b.t.clock.settle();
            const qsizetype avant = b.sim.commandesRecues().size();
            bool demandee = false;
            b.quand(
                [&] {
                    return b.s.Ports().EchangeEnCours(3) && b.sim.commandesRecues().size() > avant &&
                           b.sim.commandesRecues().endsWith(cde("M@*S"));
                },
                [&] {
                    demandee = true;
                    c.demande(d);
                });
            b.outils.Key_MouseDown("Haut");
            ASSERT_TRUE(demandee);
            if (c.fin) {
                EXPECT_TRUE(QTest::qWaitFor([&b] { return b.t.op.ended; }, 10000)) << b.zone().toStdString();
            }
            b.t.clock.settle();
            const QStringList apres = b.sim.commandesRecues().mid(avant);
            EXPECT_EQ(apres.value(0), cde("M@*S")) << apres.join(' ').toStdString();
            EXPECT_TRUE(std::none_of(apres.begin(), apres.end(), estJog)) << apres.join(' ').toStdString();
            EXPECT_TRUE(b.s.ArretDemande);
            const qint32 z = b.sim.positionZ();
            b.t.clock.advance(10000);
            EXPECT_EQ(b.sim.positionZ(), z);
        }
    }
}

namespace {

// An operation of the carriage made of several exchanges, and where a stop lands in it.
struct OperationXZ {
    const char* nom;
    Genre genre;
    std::function<void(BancOutils&)> prepare;
    std::function<void(BancOutils&)> lance;
    // Whether the frames received since the operation began end with the exchange the stop
    // lands in (in its read, or in the comm trace's line of its read, before the next one).
    std::function<bool(const QStringList&)> echange;
    // A frame of the operation, which must not go out after the stop (the emergency key:
    // besides the position read the move answers it with).
    std::function<bool(const QString&, bool urgence)> trame;
};

bool finitPar(const QStringList& trames, const char* motif)
{
    return !trames.isEmpty() && QRegularExpression(QString::fromLatin1(motif)).match(trames.last()).hasMatch();
}

bool saufArret(const QString& trame)
{
    return !QRegularExpression(QStringLiteral("^M.\\*S$")).match(trame).hasMatch();
}

bool saufArretEtLectureApresUrgence(const QString& trame, bool urgence)
{
    return saufArret(trame) && !(urgence && trame == cde("P@"));
}

// The comm trace's line of a read ("[3] 40ms 40ms <- ...").
bool ligneDeLecture(const QString& ligne)
{
    static const QRegularExpression lecture(QStringLiteral("\\[3\\] \\d+ms \\d+ms <- "));
    return lecture.match(ligne).hasMatch();
}

enum class Touche { Annulation, ArretUrgence, StopOutils, Relache };

const char* nomTouche(Touche t)
{
    switch (t) {
    case Touche::Annulation: return "the cancel key";
    case Touche::ArretUrgence: return "the emergency key";
    case Touche::StopOutils: return "the tools' STOP";
    case Touche::Relache: return "an arrow key's release";
    }
    return "";
}

void appuie(Demandeurs& d, Touche t)
{
    switch (t) {
    case Touche::Annulation: d.superviseur.BT_Touche_Annul_Click(); break;
    case Touche::ArretUrgence: d.superviseur.Bt_Touche_ArrUrg_Click(); break;
    case Touche::StopOutils: d.b.outils.KeySTOP_Click(); break;
    case Touche::Relache: d.b.outils.Key_MouseUp(); break;
    }
}

} // namespace

// A stop asked in or between the exchanges of one operation (a jog and its speed writes, a move
// and its position reads, a homing and its reads), with the comm trace on (the stop handled in
// the trace line of a read, once that exchange is over and before the next begins) or off (in
// the read): the operation ends there, none of its frames goes out after the stop, the carriage
// stands, the jog mark says so, and the program's end afterwards leaves it standing.
TEST(ArretsXZ, AStopInOrBetweenTheExchangesOfAnOperationEndsIt)
{
    const auto jog = [](const QString& c, bool) { return estJog(c); };
    const auto autre = [](const QString& c, bool) { return saufArret(c); };
    const OperationXZ operations[] = {
        {"a jog with its speed writes, PLC", Genre::Automate, nullptr, [](BancOutils& b) { b.outils.Key_MouseDown("Haut"); },
         [](const QStringList& t) { return finitPar(t, "^S.W05044"); }, jog},
        {"a jog, board", Genre::Carte, nullptr, [](BancOutils& b) { b.outils.Key_MouseDown("Haut"); },
         [](const QStringList& t) { return finitPar(t, "^M.YF"); }, jog},
        {"a move and its position reads, PLC", Genre::Automate, nullptr,
         [](BancOutils& b) { (void)b.robot.Depl.demDeplXZ(1900, 1600, "Depl.Normal"); },
         [](const QStringList& t) { return finitPar(t, "^P") && !t.filter(QRegularExpression("^D")).isEmpty(); },
         saufArretEtLectureApresUrgence},
        {"a move and its position reads, board", Genre::Carte, nullptr,
         [](BancOutils& b) { (void)b.robot.Depl.demDeplXZ(1900, 1600, "Depl.Normal"); },
         [](const QStringList& t) { return finitPar(t, "^P") && !t.filter(QRegularExpression("^D")).isEmpty(); },
         saufArretEtLectureApresUrgence},
        {"a homing and its reads, PLC", Genre::Automate,
         [](BancOutils& b) {
             HomingsCourseStockee(b.s, b.sim, 6000);
             b.s.Params().ParamXZ.TempsMaxRechPOM = 60;
         },
         [](BancOutils& b) { (void)b.robot.Homing.ControleHoming("*"); },
         [](const QStringList& t) { return t.size() == 1 && finitPar(t, "^S.R"); }, autre},
        {"a homing, board", Genre::Carte, nullptr, [](BancOutils& b) { (void)b.robot.Homing.DemandeHoming("*"); },
         [](const QStringList& t) { return finitPar(t, "^Z"); }, autre},
    };
    for (const OperationXZ& op : operations) {
        for (const bool trace : {true, false}) {
            for (const Touche touche : {Touche::Annulation, Touche::ArretUrgence, Touche::StopOutils, Touche::Relache}) {
                SCOPED_TRACE(std::string(op.nom) + (trace ? ", trace on, " : ", trace off, ") + nomTouche(touche));
                BancOutils b(op.genre);
                Demandeurs d(b);
                BrancheFin(d);
                b.sim.device().fixeHorloge(b.t.clock);
                if (op.prepare)
                    op.prepare(b);
                for (const Cde c : {Cde::Position, Cde::EcritureRegistre, Cde::LectureRegistre, Cde::Manuel, Cde::Homing,
                                    Cde::Deplacement})
                    b.sim.fixeDefaut(c, {"", Reponse::Tardive, 40});
                b.s.Options().SetValue(QStringLiteral("Chk_TraceCOMM"), trace);
                b.t.clock.settle();
                // The operation begins after the press's own stop, when there is one.
                qsizetype debut = b.sim.commandesRecues().size();
                bool appui = false;
                const auto depuisDebut = [&] {
                    QStringList r = b.sim.commandesRecues().mid(debut);
                    if (!appui && !r.isEmpty() && r.first() == cde("M@*S")) {
                        appui = true;
                        ++debut;
                        r.removeFirst();
                    }
                    return r;
                };
                qsizetype avantDemande = -1;
                b.quand(
                    [&] {
                        if (!b.s.Ports().EchangeEnCours(3) || !op.echange(depuisDebut()))
                            return false;
                        return !trace || ligneDeLecture(b.lignes().value(b.lignes().size() - 1));
                    },
                    [&] {
                        b.t.clock.settle();
                        avantDemande = b.sim.commandesRecues().size();
                        appuie(d, touche);
                    });
                op.lance(b);
                ASSERT_GE(avantDemande, 0) << b.zone().toStdString();
                b.t.clock.settle();
                const QStringList apres = b.sim.commandesRecues().mid(avantDemande);
                EXPECT_EQ(apres.value(0), cde("M@*S")) << apres.join(' ').toStdString();
                const bool urgence = touche == Touche::ArretUrgence;
                EXPECT_TRUE(std::none_of(apres.begin(), apres.end(),
                                         [&op, urgence](const QString& c) { return op.trame(c, urgence); }))
                    << apres.join(' ').toStdString();
                for (const char* defaut : {"Err:D04", "Err:D10", "Err:D18", "Err:D19", "Err:D21", "Err:D22", "Err:D25",
                                           "Err:D26", "Err:D99", "Err-D07", "Err-D08"})
                    EXPECT_FALSE(b.zone().contains(defaut)) << defaut << "\n" << b.zone().toStdString();
                // The stop was answered after whatever could move went out.
                EXPECT_FALSE(b.s.JogEnCours);
                const qint32 x = b.sim.positionX();
                const qint32 z = b.sim.positionZ();
                b.t.clock.advance(3000);
                EXPECT_EQ(b.sim.positionX(), x);
                EXPECT_EQ(b.sim.positionZ(), z);

                // The program's end afterwards.
                const qsizetype avantFin = b.sim.commandesRecues().size();
                DemandeFin(d, Fin::BoutonQuitter);
                ASSERT_TRUE(QTest::qWaitFor([&b] { return b.t.op.ended; }, 10000)) << b.zone().toStdString();
                b.t.clock.settle();
                const QStringList fin = b.sim.commandesRecues().mid(avantFin);
                EXPECT_TRUE(std::none_of(fin.begin(), fin.end(), saufArret)) << fin.join(' ').toStdString();
                b.t.clock.advance(10000);
                EXPECT_EQ(b.sim.positionX(), x);
                EXPECT_EQ(b.sim.positionZ(), z);
            }
        }
    }
}

// The controller's link up but the controller silent: each key's stop goes out once and the
// key's handler returns after that one stop's time-out, the message saying the stop was sent
// and not answered. A press whose stop went unanswered starts no jog (the carriage is not
// known to stand), keeps the jog mark, and the program's end then sends the axes' stop; a
// release during that press is not held behind it.
TEST(ArretsXZ, ASilentControllerStartsNothing)
{
    struct Cas {
        const char* nom;
        std::function<void(Demandeurs&)> touche;
        bool appui;
    };
    const Cas cas[] = {
        {"arrow press", [](Demandeurs& d) { d.b.outils.Key_MouseDown("Haut"); }, true},
        {"arrow press, released while its stop goes out",
         [](Demandeurs& d) {
             qint64 relache = -1;
             d.b.quand([&d] { return d.b.s.Ports().EchangeEnCours(3); },
                       [&d, &relache] {
                           const qint64 t0 = d.b.t.clock.nowMs();
                           d.b.outils.Key_MouseUp();
                           relache = d.b.t.clock.nowMs() - t0;
                       });
             d.b.outils.Key_MouseDown("Haut");
             EXPECT_GE(relache, 0);
             EXPECT_LE(relache, 10);
         },
         true},
        {"arrow release", [](Demandeurs& d) { d.b.outils.Key_MouseUp(); }, false},
        {"cancel key", [](Demandeurs& d) { appuie(d, Touche::Annulation); }, false},
        {"emergency key", [](Demandeurs& d) { appuie(d, Touche::ArretUrgence); }, false},
        {"tools' STOP", [](Demandeurs& d) { appuie(d, Touche::StopOutils); }, false},
    };
    for (const Genre genre : {Genre::Carte, Genre::Automate}) {
        for (const Cas& c : cas) {
            SCOPED_TRACE(std::string(c.nom) + (genre == Genre::Carte ? ", board" : ", PLC"));
            BancOutils b(genre);
            Demandeurs d(b);
            BrancheFin(d);
            b.sim.device().fixeHorloge(b.t.clock);
            for (const Cde k : {Cde::Position, Cde::Deplacement, Cde::FrontCapte, Cde::Manuel, Cde::Homing, Cde::Version,
                                Cde::EcritureRegistre, Cde::LectureRegistre})
                b.sim.fixeDefaut(k, {"", Reponse::Muette});
            b.t.clock.settle();
            const qsizetype avant = b.sim.commandesRecues().size();
            const qsizetype lignes = b.lignes().size();
            const qint64 debut = b.t.clock.nowMs();
            c.touche(d);
            EXPECT_LE(b.t.clock.nowMs() - debut, CommandesXZ::TimeOutMs + 100);
            b.t.clock.settle();
            const QStringList apres = b.sim.commandesRecues().mid(avant);
            EXPECT_EQ(apres.filter(QRegularExpression("^M.\\*S$")).size(), 1) << apres.join(' ').toStdString();
            EXPECT_TRUE(std::none_of(apres.begin(), apres.end(), estJog)) << apres.join(' ').toStdString();
            const QStringList messages = b.lignes().mid(lignes);
            EXPECT_FALSE(messages.filter(" arrêt des axes envoyé sans réponse : Err-D07-Err: Time Out").isEmpty())
                << messages.join('\n').toStdString();
            EXPECT_TRUE(messages.filter(ResultatsXZ::PrefixeD08).isEmpty()) << messages.join('\n').toStdString();
            if (!c.appui)
                continue;
            EXPECT_TRUE(b.s.JogEnCours);
            const qsizetype avantFin = b.sim.commandesRecues().size();
            DemandeFin(d, Fin::BoutonQuitter);
            ASSERT_TRUE(QTest::qWaitFor([&b] { return b.t.op.ended; }, 10000)) << b.zone().toStdString();
            b.t.clock.settle();
            const QStringList fin = b.sim.commandesRecues().mid(avantFin);
            EXPECT_EQ(fin.value(0), cde("M@*S")) << fin.join(' ').toStdString();
        }
    }
}

// A key pressed while another key's stop waits for its answer raises its flags: that stop is
// the carriage's. The emergency key makes one attempt of its own once that stop has failed, and
// none when it was answered. A flags-only "Ok" clears no jog mark: a jog under way when the
// cancel key's stop goes unanswered, the tools' STOP pressed meanwhile, the program's end still
// sends the axes' stop.
TEST(ArretsXZ, AKeyInsideAnotherKeysUnansweredStop)
{
    for (const bool repond : {false, true}) {
        SCOPED_TRACE(repond ? "the cancel key's stop answered late" : "the cancel key's stop unanswered");
        BancOutils b;
        Demandeurs d(b);
        b.sim.device().fixeHorloge(b.t.clock);
        b.sim.fixeDefaut(Cde::Manuel, repond ? Reponse{"", Reponse::Tardive, 40} : Reponse{"", Reponse::Muette});
        b.t.clock.settle();
        const qsizetype avant = b.sim.commandesRecues().size();
        qint64 urgence = -1;
        b.quand([&b] { return b.s.Ports().EchangeEnCours(3); },
                [&] {
                    const qint64 t0 = b.t.clock.nowMs();
                    appuie(d, Touche::ArretUrgence);
                    urgence = b.t.clock.nowMs() - t0;
                });
        appuie(d, Touche::Annulation);
        ASSERT_GE(urgence, 0);
        EXPECT_LE(urgence, 10);
        EXPECT_TRUE(b.s.ArretUrgenceDemande);
        b.t.clock.settle();
        const QStringList apres = b.sim.commandesRecues().mid(avant);
        EXPECT_EQ(apres.filter(QRegularExpression("^M.\\*S$")).size(), repond ? 1 : 2) << apres.join(' ').toStdString();
    }

    for (const Genre genre : {Genre::Carte, Genre::Automate}) {
        SCOPED_TRACE(genre == Genre::Carte ? "tools' STOP in the cancel's stop, board" : "tools' STOP in the cancel's stop, PLC");
        BancOutils b(genre);
        Demandeurs d(b);
        BrancheFin(d);
        b.sim.device().fixeHorloge(b.t.clock);
        b.outils.Key_MouseDown("Haut");
        ASSERT_TRUE(b.s.JogEnCours);
        b.sim.fixeDefaut(Cde::Manuel, {"", Reponse::Muette});
        b.quand([&b] { return b.s.Ports().EchangeEnCours(3); }, [&d] { appuie(d, Touche::StopOutils); });
        appuie(d, Touche::Annulation);
        EXPECT_TRUE(b.s.JogEnCours);
        b.t.clock.settle();
        const qsizetype avantFin = b.sim.commandesRecues().size();
        DemandeFin(d, Fin::BoutonQuitter);
        ASSERT_TRUE(QTest::qWaitFor([&b] { return b.t.op.ended; }, 10000)) << b.zone().toStdString();
        b.t.clock.settle();
        const QStringList fin = b.sim.commandesRecues().mid(avantFin);
        EXPECT_EQ(fin.value(0), cde("M@*S")) << fin.join(' ').toStdString();
    }
}

} // namespace arrets_xz_test
