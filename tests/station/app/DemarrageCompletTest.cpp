// The whole station in the test's process, composed and started as PrjUlmix runs it (its
// main window offscreen, the real clock, a scripted operator) on the demo installation: every
// device of the port table, the siblings and the store world on loopback ports in this
// process, and the built gripper program, which the station launches itself as it does for
// its users. The start goes to its end and starts
// the cycle; the sibling's stop order, while the cycle runs, ends the station.

#include "gripperlink/GripperLink.h"
#include "peers/siblings/BrelithUdp.h"
#include "platform/settings/SettingsStore.h"
#include "tests/support/MagasinComplet.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <array>
#include <memory>

using namespace magasin_complet;
using station_simulee::AttendQue;

namespace {

// The order the station closes its device ports in at its shutdown.
constexpr std::array<int, 5> kOrdreFermeture{1, 2, 3, 0, 4};

class DemarrageComplet : public MagasinComplet {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MagasinComplet::SetUp());
        appareils_ = {&pairs.lasers.device(), &pairs.leds.device(), &pairs.scanner, &pairs.xz.device(),
                      &pairs.laserZ};
        // The exchanges on the ports are traced until the start has ended.
        st().Options().SetValue(QStringLiteral("Chk_TraceCOMM"), true);
    }

    // At each port's close the station says so just before it closes it: the port closed
    // before has been seen closed by its device. So each device sees its close before the
    // next port is closed, and their records give the order of the closes.
    void AttendFermeturePrecedente(const QString& texte)
    {
        static const QRegularExpression ferme(QStringLiteral(" ferme TCPIP\\((\\d)\\)"));
        const QRegularExpressionMatch m = ferme.match(texte);
        if (!m.hasMatch())
            return;
        const int port = m.captured(1).toInt();
        const auto* ici = std::find(kOrdreFermeture.begin(), kOrdreFermeture.end(), port);
        if (ici == kOrdreFermeture.begin() || ici == kOrdreFermeture.end())
            return;
        const peers::DeviceSimulator* precedent = appareils_[static_cast<std::size_t>(*(ici - 1))];
        EXPECT_TRUE(AttendQue([&] { return !precedent->deconnexions().empty(); }, std::chrono::seconds(10)))
            << "port " << *(ici - 1);
    }

    // The ports in the order their devices saw them closed; a port whose device saw its
    // connection end other than once is left out.
    std::vector<int> OrdreVuParLesAppareils() const
    {
        std::vector<std::pair<std::chrono::steady_clock::time_point, int>> fins;
        for (int port = 0; port < 5; ++port) {
            const auto f = appareils_[static_cast<std::size_t>(port)]->deconnexions();
            if (f.size() == 1)
                fins.emplace_back(f.front(), port);
        }
        std::sort(fins.begin(), fins.end());
        std::vector<int> ordre;
        for (const auto& fin : fins)
            ordre.push_back(fin.second);
        return ordre;
    }

    // The device of each port entry, 0 to 4.
    std::array<peers::DeviceSimulator*, 5> appareils_{};
};

} // namespace

TEST_F(DemarrageComplet, StartsWithEveryStepThenTheSiblingsStopOrderDuringTheCycleEndsIt)
{
    EXPECT_EQ(programme->demarrage.Hooks.NonBranches(), QStringList());
    bool arretEnvoye = false;
    ASSERT_NO_FATAL_FAILURE(Execute([&](const QString& texte) {
        if (texte.contains(QStringLiteral(" fin initialisation")))
            st().Options().SetValue(QStringLiteral("Chk_TraceCOMM"), false);
        // The stop order comes once the cycle turns, after its opening pass.
        if (!arretEnvoye && texte.contains(QStringLiteral(" ---  cycle auto  ---"))) {
            arretEnvoye = true;
            EXPECT_TRUE(peers::BrelithUdp::envoie(peers::BrelithUdp::Arret, udpStation));
        }
        AttendFermeturePrecedente(texte);
    }));
    const QString& journal = op.journal;
    ASSERT_TRUE(op.script.ended) << journal.toStdString();

    // The start: every step, no question, every version read and reported.
    EXPECT_TRUE(journal.contains(QStringLiteral(" fin initialisation"))) << journal.toStdString();
    EXPECT_TRUE(op.script.prompts.isEmpty()) << op.script.prompts.value(0).text.toStdString();
    const InfosVersions& v = st().VersionsStation;
    const struct {
        const char* composant;
        QString version;
        QString ligneRapport;
    } versions[] = {
        {"XZ", v.ctrlDepl, QStringLiteral("Version firmware XZ: ") + v.ctrlDepl},
        {"lasers", v.ctrlLaser,
         QStringLiteral("Version firmware Ctrl Lasers: ") + v.ctrlLaser + QStringLiteral("    Firmware carte leds : ") +
             v.ctrlLeds},
        {"LEDs", v.ctrlLeds, QStringLiteral("    Firmware carte leds : ") + v.ctrlLeds},
        {"finger 1", v.ctrlFinger1,
         QStringLiteral("Version firmware F1: ") + v.ctrlFinger1 + QStringLiteral("    F2: ") + v.ctrlFinger2},
        {"finger 2", v.ctrlFinger2, QStringLiteral("    F2: ") + v.ctrlFinger2},
        {"gripper", v.Grevon, QStringLiteral("Version prog GREVON: ") + v.Grevon},
        {"VBbrecom", v.Utilisateur, QStringLiteral("utilisateur : ") + v.Utilisateur},
    };
    for (const auto& c : versions) {
        SCOPED_TRACE(c.composant);
        EXPECT_FALSE(c.version.isEmpty());
        EXPECT_FALSE(c.version.startsWith(QLatin1String("Err"))) << c.version.toStdString();
        EXPECT_TRUE(journal.contains(c.ligneRapport + QStringLiteral("\r\n"))) << journal.toStdString();
    }
    EXPECT_EQ(v.Grevon, QStringLiteral("Ver 1.367"));
    EXPECT_EQ(v.Utilisateur, QStringLiteral("PHARMACIE TEST"));
    // The laser board's OFF of the start is answered, not left to its time-out.
    const QRegularExpressionMatch off =
        QRegularExpression(QStringLiteral("\\[0\\] -> X\\$1000\\r\\n[^\\r]*\\[0\\] \\d+ms \\d+ms <- ([^\\r]*)\\r\\n"))
            .match(journal);
    ASSERT_TRUE(off.hasMatch()) << journal.toStdString();
    EXPECT_FALSE(off.captured(1).isEmpty()) << journal.toStdString();

    // Ready: the cycle starts, and its opening pass empties the gripper into the bin, the
    // gripper program's first answer (not referenced) bringing one reference run first.
    EXPECT_FALSE(journal.contains(QStringLiteral("Ne démarre pas le cycle automatique")));
    EXPECT_TRUE(DansLOrdre(journal, {QStringLiteral(" fin initialisation"),
                                     QStringLiteral(" ***** Suppression de tous les produits sur gripper *****"),
                                     QStringLiteral(" se positionne vers la poubelle 01"),
                                     QStringLiteral(" GRIPPER: EMPTY"),
                                     QStringLiteral(" reponse=Err NOK (-3)"),
                                     QStringLiteral(" demande REF du gripper car non fait"),
                                     QStringLiteral(" GRIPPER: REF"), QStringLiteral(" rep=True  status= 0"),
                                     QStringLiteral(" GRIPPER: EMPTY"),
                                     QStringLiteral(" Efface tous les produits contenus dans le gripper"),
                                     QStringLiteral(" ---  cycle auto  ---")}))
        << journal.toStdString();
    EXPECT_EQ(journal.count(QStringLiteral(" demande REF du gripper car non fait")), 1) << journal.toStdString();
    // The gripper program launched cold refuses nothing of the opening pass: the start waited
    // for its drives.
    EXPECT_FALSE(journal.contains(QStringLiteral("(-32070)"))) << journal.toStdString();

    // The stop: the cycle ends, then the shutdown closes the ports, the links and the gripper
    // program, and the station ends.
    EXPECT_TRUE(arretEnvoye);
    EXPECT_TRUE(DansLOrdre(journal, {QStringLiteral(" ---  cycle auto  ---"),
                                     QStringLiteral(" Fermeture du programme ULMIX demandée..."),
                                     QStringLiteral("Fin de programme demandée par un ordre EXTERNE"),
                                     QStringLiteral(" fermeture des ports de communications"),
                                     QStringLiteral(" GRIPPER: CLOSE-GREVON"), QStringLiteral("rep=True  status= 0"),
                                     QStringLiteral(" fin programme")}))
        << journal.toStdString();
    EXPECT_EQ(op.script.exitCode, 0);
    EXPECT_EQ(platform::SettingsStore::GetSetting(QStringLiteral("VBulmix"), QStringLiteral("EtatProgramme"),
                                                  QStringLiteral("EtatUlmix")),
              QStringLiteral("Close"));
    EXPECT_TRUE(AttendQue([&] { return !pairs.laserZ.deconnexions().empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(OrdreVuParLesAppareils(), std::vector<int>(kOrdreFermeture.begin(), kOrdreFermeture.end()));
    // Nothing left: the gripper program has ended, the station was the last user of the
    // mailboxes and removed them.
    const qint64 pid = programme->robot.Programme.Pid();
    EXPECT_GT(pid, 0);
    EXPECT_FALSE(RestesProgrammes::Execute(pid, gripper));
    EXPECT_EQ(ObjetsDuPrefixe(prefixe), QStringList());
}
