// The gripper program killed (SIGKILL) under a running cycle, on the whole demo store: the
// carriage is on its way to a chute to take a box, the GET goes to a mailbox nobody reads and
// times out, the cycle fails on it and restarts after its wait. The operator launches the
// gripper program again early in that wait: the new copy drops the GET left in its mailbox at
// its start, so the restart's RESET, REF and bin emptying are its first operations, and the
// next pass stores the box.

#include "peers/siblings/BrelithUdp.h"
#include "tests/support/BoiteTampon.h"
#include "tests/support/InvariantsMagasin.h"
#include "tests/support/MagasinComplet.h"
#include "tests/support/ProcesseurGripper.h"

#include <QRegularExpression>
#include <QSqlRecord>

#include <csignal>
#include <iostream>

using namespace magasin_complet;

namespace {

const QString kCip = QStringLiteral("3000002");
const QString kChute = QStringLiteral("B0101");

class GripperTue : public MagasinComplet {
protected:
    // The box row's zone and place, one line per row of that index.
    QStringList LignesBoite(qint64 index) const
    {
        platform::Database db;
        QStringList lignes;
        if (!db.open(cheminBase).ok())
            return {QStringLiteral("(base not opened)")};
        (void)db.forEachRow(QStringLiteral("SELECT Zone, Lieu FROM ULX_ListeProduits WHERE \"index\" = ?"), {index},
                            [&](const QSqlRecord& r) {
                                lignes << r.value(0).toString() + QLatin1Char(' ') + r.value(1).toString();
                                return true;
                            });
        return lignes;
    }

    QStringList Erreurs() const
    {
        platform::Database db;
        QStringList lignes;
        if (!db.open(cheminBase).ok())
            return {QStringLiteral("(base not opened)")};
        (void)db.forEachRow(QStringLiteral("SELECT QuoiModif, DetailModif FROM MemoModifProduitsParams WHERE "
                                           "QuoiModif LIKE 'ErrCycle%'"),
                            {}, [&](const QSqlRecord& r) {
                                lignes << r.value(0).toString() + QLatin1Char(' ') + r.value(1).toString();
                                return true;
                            });
        return lignes;
    }
};

} // namespace

TEST_F(GripperTue, TheGetTimesOutTheCycleRestartsOnTheGripperProgramLaunchedAgainAndStoresTheBox)
{
    qint64 boite = 0;
    qint64 premierPid = 0;
    qint64 secondPid = 0;
    bool tue = false;
    bool relance = false;
    bool arret = false;
    QStringList boiteALaRelance;
    ASSERT_NO_FATAL_FAILURE(Execute(
        [&](const QString& texte) {
            // The cycle turns: a box is validated into a chute.
            if (boite == 0 && texte.contains(QStringLiteral(" ---  cycle auto  ---"))) {
                boite = AjouteBoiteTampon(cheminBase, kChute, kCip, QStringLiteral("SPASFON LYOC 80MG B/10"), 60, 110, 25);
                EXPECT_NE(boite, 0);
            }
            // The cycle sends the carriage to it: the gripper program is killed before the GET.
            // (The one running: a copy the station launched again at a restart of its cycle
            // has ended on the single-instance lock.)
            if (!tue && texte.contains(QStringLiteral(" dem. charg. sur gripper: lieu=") + kChute)) {
                tue = true;
                const QList<qint64> enCours = station_simulee::Processus(gripper);
                EXPECT_EQ(enCours.size(), 1);
                premierPid = enCours.value(0);
                restes.Surveille(premierPid, gripper);
                EXPECT_EQ(::kill(static_cast<pid_t>(premierPid), SIGKILL), 0);
            }
            // Stored: the sibling's stop order ends the station once the cycle turns again.
            if (relance && !arret && texte.contains(QStringLiteral(" ---  cycle auto  ---")) &&
                LignesBoite(boite).value(0).startsWith(QLatin1Char('E'))) {
                arret = true;
                EXPECT_TRUE(peers::BrelithUdp::envoie(peers::BrelithUdp::Arret, udpStation));
            }
            // Early in the wait before the restart that follows the kill, the operator launches
            // it again.
            if (tue && !relance && texte.contains(QStringLiteral(" RELANCE CYCLE AUTOMATIQUE après "))) {
                relance = true;
                boiteALaRelance = LignesBoite(boite);
                QTimer::singleShot(0, [&] {
                    Programme().outilsGripper.Bt_Lance_Prog_Grevon_Click();
                    secondPid = Programme().robot.Programme.Pid();
                    restes.Surveille(secondPid, gripper);
                });
            }
        }));
    const QString& journal = op.journal;
    ASSERT_TRUE(tue) << journal.toStdString();
    ASSERT_TRUE(relance) << journal.toStdString();
    EXPECT_TRUE(arret) << journal.toStdString();

    // Where the gripper program lacked the processor, a measure may have been unsure: the cycle
    // rightly restarts for it too (before the kill or after), and only the clean path tells
    // how many times.
    const QStringList retards = processeur_gripper::Retards(processeur_gripper::Dossier(gripper));
    if (!retards.isEmpty())
        std::cerr << "the gripper program lacked the processor: only what must hold is checked\n  "
                  << retards.join(QStringLiteral("\n  ")).toStdString() << '\n';

    // The GET met no gripper program: its time-out, the cycle's failure, its journal row and
    // the restart; the box row was still once, in its chute.
    const QRegularExpressionMatch attente =
        QRegularExpression(QStringLiteral(" GRIPPER: GET 1x boite\\(s\\): cip=%1[^\\n]*\\n[^\\n]* temps Reponse gripper = "
                                          "(\\d+) ms  reponse=Err TimeOut")
                               .arg(kCip))
            .match(journal);
    ASSERT_TRUE(attente.hasMatch()) << journal.toStdString();
    EXPECT_GE(attente.captured(1).toInt(), 15000);
    const QString finGet = QStringLiteral(" msg fin cycle auto= Err:F04-Chg boite (Err:X50- (Err:X08-défaut "
                                          "gripper (status=-99)))");
    EXPECT_TRUE(DansLOrdre(journal.mid(attente.capturedStart()),
                           {QStringLiteral(" reponse=Err TimeOut"), finGet,
                            retards.isEmpty() ? QStringLiteral(" RELANCE CYCLE AUTOMATIQUE après 1 ERREUR(s)")
                                              : QStringLiteral(" RELANCE CYCLE AUTOMATIQUE après ")}))
        << journal.toStdString();
    const QStringList erreurs = Erreurs();
    const QStringList erreursGet = erreurs.filter(QStringLiteral("status=-99"));
    ASSERT_EQ(erreursGet.size(), 1) << erreurs.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(erreursGet.front().startsWith(QStringLiteral("ErrCycleAu Err:F04"))) << erreursGet.front().toStdString();
    if (retards.isEmpty()) {
        EXPECT_EQ(erreurs, erreursGet);
    }
    EXPECT_EQ(boiteALaRelance, QStringList{QStringLiteral("T ") + kChute});

    // A new copy, which dropped the stale GET: the restart's own operations answer in turn,
    // the box stays in its chute until the next pass takes it and stores it. That path is
    // exact only where the new copy had the processor: on a loaded machine its measures may be
    // unsure (an emptying answered "samples too far apart") and the cycle rightly starts again.
    EXPECT_NE(secondPid, premierPid);
    EXPECT_GT(secondPid, 0);
    const qsizetype apres = journal.indexOf(QStringLiteral(" RELANCE CYCLE AUTOMATIQUE après "), journal.indexOf(finGet));
    const QString suite = journal.mid(apres);
    if (!retards.isEmpty()) {
        std::cerr << "the gripper program lacked the processor: only what must hold is checked\n  "
                  << retards.join(QStringLiteral("\n  ")).toStdString() << '\n';
    } else {
        EXPECT_TRUE(DansLOrdre(suite, {QStringLiteral(" GRIPPER: RESET"), QStringLiteral(" reponse=OK"),
                                       QStringLiteral(" GRIPPER: REF"), QStringLiteral(" reponse=OK"),
                                       QStringLiteral(" GRIPPER: EMPTY"), QStringLiteral(" reponse=OK"),
                                       QStringLiteral(" ---  cycle auto  ---"),
                                       QStringLiteral(" GRIPPER: GET 1x boite(s): cip=") + kCip, QStringLiteral(" reponse=OK"),
                                       QStringLiteral(" GRIPPER: PUTE"), QStringLiteral(" reponse=OK")}))
            << suite.toStdString();
        EXPECT_FALSE(suite.contains(QStringLiteral("TimeOut"))) << suite.toStdString();
        EXPECT_EQ(suite.count(QStringLiteral(" GRIPPER: GET")), 1) << suite.toStdString();
    }
    EXPECT_EQ(LignesBoite(boite).size(), 1);
    // The world's box is where the row says: on a shelf, never emptied into the bin; and so
    // is every other box of the store.
    ASSERT_TRUE(pairs.monde);
    EXPECT_TRUE(LignesBoite(boite).value(0).startsWith(QStringLiteral("E "))) << LignesBoite(boite).value(0).toStdString();
    platform::Database base;
    ASSERT_TRUE(base.open(cheminBase).ok());
    EXPECT_EQ(invariants_magasin::Violations(base, 1, pairs.monde->boxes(), invariants_magasin::LignesAVerifier(journal),
                                             retards.isEmpty() ? QSet<int>() : invariants_magasin::BoitesAVerifier(journal)),
              QStringList());

    // The stop order ended the station, which closed the new copy; nothing of the run stays.
    EXPECT_TRUE(op.script.ended);
    EXPECT_EQ(op.script.exitCode, 0);
    EXPECT_TRUE(station_simulee::AttendQue([&] { return !RestesProgrammes::Execute(secondPid, gripper); },
                                           std::chrono::seconds(30)));
    EXPECT_EQ(ObjetsDuPrefixe(prefixe), QStringList());
}
