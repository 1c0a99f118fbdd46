#include "tests/station/tools/BancOutils.h"

#include <QTimer>

#include <algorithm>

namespace arrets_xz_test {

using Genre = BancOutils::Genre;
using Cde = peers::XzControllerSimulator::Commande;
using peers::Reponse;

namespace {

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
};

enum class Moment { DansUneLecture, EntreDeuxCommandes, DansLAttenteDUneLigneCalme };

const char* nomMoment(Moment m)
{
    switch (m) {
    case Moment::DansUneLecture: return "inside a read";
    case Moment::EntreDeuxCommandes: return "between two commands";
    case Moment::DansLAttenteDUneLigneCalme: return "inside the quiet wait of an earlier cut";
    }
    return "";
}

bool estMouvement(const QString& commande)
{
    return commande.startsWith('D') || commande.startsWith('Z') ||
           (commande.startsWith('M') && !commande.endsWith('S'));
}

// The result the tools window shows after its move ("reponse = " and the move's result).
QString reponseOutils(const BancOutils& b)
{
    const QStringList lignes = b.lignes().filter("reponse = ");
    return lignes.isEmpty() ? QStringLiteral("Ok") : lignes.last().section("reponse = ", 1).trimmed();
}

} // namespace

// Whatever the moment a stop lands in a long routine of the carriage, the immediate stop of
// the axes reaches the controller within one round of the station's processing (virtual time),
// the routine ends with the stop's own result (never a device fault), nothing moves after the
// request, and no later command takes the answer that the stop cut.
static void VerifieArrets(const Routine& routine)
{
    for (const Moment moment : {Moment::DansUneLecture, Moment::EntreDeuxCommandes, Moment::DansLAttenteDUneLigneCalme}) {
        for (const bool urgence : {false, true}) {
            SCOPED_TRACE(std::string(routine.nom) + ", " + nomMoment(moment) + (urgence ? ", emergency key" : ", cancel"));
            BancOutils b(routine.genre);
            b.sim.device().fixeHorloge(b.t.clock);
            if (routine.prepare)
                routine.prepare(b);
            // Each read answers 40 ms late, well inside its 1.5 s time-out.
            b.sim.fixeDefaut(Cde::Position, {"", Reponse::Tardive, 40});
            b.sim.fixeDefaut(Cde::FrontCapte, {"", Reponse::Tardive, 40});
            b.sim.fixeDefaut(Cde::LectureRegistre, {"", Reponse::Tardive, 40}, 5016);
            if (moment == Moment::DansLAttenteDUneLigneCalme) {
                // An earlier read cut by a stop: the next command first waits for a quiet line.
                b.quand([&b] { return b.s.Ports().EchangeEnCours(3); }, [&b] { b.s.ArretDemande = true; });
                EXPECT_EQ(b.robot.XZ.LecturePositionsXZ(), ResultatsXZ::D02Annulation);
                ASSERT_TRUE(b.s.Ports().LigneCalmeAttendue(3));
                b.s.ArretDemande = false;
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
            }
            qint64 demande = -1;
            qsizetype avantDemande = -1;
            bool mouvementAvant = false;
            // When the station sent its first frame after the request (its own clock, so
            // that a slow simulator thread does not count).
            qint64 envoi = -1;
            qint64 dernierEnvoi = b.s.Ports().TabPorts[3].HeureEnvoi;
            QTimer sonde;
            sonde.setInterval(0);
            QObject::connect(&sonde, &QTimer::timeout, [&] {
                const qint64 h = b.s.Ports().TabPorts[3].HeureEnvoi;
                if (h != dernierEnvoi && demande >= 0 && envoi < 0)
                    envoi = h;
                dernierEnvoi = h;
            });
            sonde.start();
            b.quand(condition, [&] {
                demande = b.t.clock.nowMs();
                // Any frame sent from now on shows, even one sent within the same millisecond.
                b.s.Ports().TabPorts[3].HeureEnvoi = dernierEnvoi = -1;
                avantDemande = recues().size();
                mouvementAvant = enMouvement();
                b.s.ArretDemande = true;
                b.s.ArretUrgenceDemande = urgence;
            });
            const QString resultat = routine.lance(b);
            ASSERT_GE(demande, 0) << "the stop never landed";

            sonde.stop();
            EXPECT_EQ(resultat.trimmed(), (urgence ? ResultatsXZ::D01 : routine.annulation).trimmed());
            const QStringList apres = recues().mid(avantDemande);
            if (mouvementAvant) {
                // The stop is the first frame after the request, and it left at once.
                ASSERT_FALSE(apres.isEmpty());
                EXPECT_EQ(apres.first(), cde("M@*S")) << apres.join(' ').toStdString();
                EXPECT_GE(envoi, demande);
                EXPECT_LE(envoi - demande, 10) << apres.join(' ').toStdString();
            }
            EXPECT_TRUE(std::none_of(apres.begin(), apres.end(), estMouvement)) << apres.join(' ').toStdString();
            for (const char* defaut : {"Err:D04", "Err:D05", "Err:D19", "Err:D21", "Err:D25", "Err:D99", "Err-D07"})
                EXPECT_FALSE(b.zone().contains(defaut)) << defaut << "\n" << b.zone().toStdString();

            // The commands after the stop read their own answers: the position is the
            // carriage's, not the one the cut read was bringing.
            b.s.ArretDemande = b.s.ArretUrgenceDemande = false;
            b.sim.effaceDefauts();
            EXPECT_EQ(b.robot.XZ.LecturePositionsXZ(), "Ok");
            EXPECT_EQ(static_cast<qint32>(b.s.Position().X()), b.X());
            EXPECT_EQ(static_cast<qint32>(b.s.Position().Z()), b.Z());
        }
    }
}

TEST(ArretsXZ, PlainMove)
{
    VerifieArrets({"plain move", Genre::Automate, nullptr,
                   [](BancOutils& b) { return b.robot.Depl.demDeplXZ(1900, 1600, "Depl.Normal"); }, "P@",
                   ResultatsXZ::D02Annul});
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
                   ResultatsXZ::D02Annul});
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
                   ResultatsXZ::D02Annulation});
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
