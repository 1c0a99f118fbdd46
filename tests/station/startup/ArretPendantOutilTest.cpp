// A stop (a signal, the quit button, the sibling's order) handled while a tool's routine waits,
// against the scripted gripper peer with the carriage simulated: the routine writes what the
// gripper did and returns to the event loop, and only then the shutdown closes the gripper
// program and ends the station.

#include "station/boxes/OutilsGripper.h"
#include "station/startup/Demarrage.h"

#include "platform/settings/SettingsStore.h"
#include "tests/support/FixtureBoites.h"
#include "tests/support/PendantAttenteGripper.h"
#include "tests/support/QuandEvenement.h"

#include <QObject>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <vector>

using peers::GripperReply;
namespace Op = gripper::GripperOp;

namespace {

struct Cas {
    const char* nom;
    bool vidage;            // the emptying into the bin; else the manual load of one shelf box
    std::int32_t pendantOp; // the stop comes in this operation's wait (0: see quand)
    const char* quand;      // ... or at the first event once the message zone shows this text
    bool etapeEnEchec;      // a step of the shutdown throws
};

void PrintTo(const Cas& c, std::ostream* os)
{
    *os << c.nom;
}

class ArretPendantOutilTest : public FixtureBoites, public ::testing::WithParamInterface<Cas> {
protected:
    ArretPendantOutilTest() : FixtureBoites("ao")
    {
        GeometrieGripper();
        Portee(100);
        EXPECT_TRUE(demarrage.Chargement(QString()));
        st().Params().PortGripper = QStringLiteral("9");
        // The bin the emptying drops into, on face 1.
        Exec(QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, Face, CodeChargeur) "
                            "VALUES ('A', 'A', 1, 1)"));
        Exec(QStringLiteral("INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ, Largeur, Hauteur) "
                            "VALUES ('A-POUB-01', 1500, 1000, 400, 100)"));
    }

    qint32 Boite(const QString& zone, const QString& lieu)
    {
        QVariant id;
        const platform::DbError e = st().BaseDAO.exec(
            QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Libelle, Largeur, Longueur, Hauteur, CodeChargeur, Zone, "
                           "Lieu, PosX, PosZ, Face, PosY) VALUES ('3400930000001', 'DOLIPRANE', 50, 100, 30, 1, ?, ?, "
                           "1200, 800, 1, 10)"),
            {zone, lieu}, nullptr, &id);
        EXPECT_TRUE(e.ok()) << e.text.toStdString();
        return id.toInt();
    }
    // The rows once the shutdown has closed the station's connection: "index|zone|lieu".
    QStringList Rangees()
    {
        platform::Database db;
        EXPECT_TRUE(db.open(ts.databasePath).ok());
        return LignesBase(db, QStringLiteral("SELECT \"index\", Zone, Lieu FROM ULX_ListeProduits ORDER BY \"index\""));
    }
    static QString Etat()
    {
        return platform::SettingsStore::GetSetting("VBulmix", "EtatProgramme", "EtatUlmix", "(aucun)");
    }
    int Envois(std::int32_t op) const
    {
        const auto ops = peer->RequestedOpCodes();
        return static_cast<int>(std::count(ops.begin(), ops.end(), op));
    }

    QObject contexte;
    FenetreDemarrage fenetre;
    Demarrage demarrage{st(), robot, fenetre};
    OutilsGripper outils{robot};
};

TEST_P(ArretPendantOutilTest, TheRoutineWritesWhereTheBoxIsBeforeTheShutdownEndsTheProgram)
{
    const Cas& c = GetParam();
    if (c.etapeEnEchec)
        demarrage.Hooks.CommandeLaser = [](qint32, const QString&) { throw std::runtime_error("carte lasers muette"); };
    bool arrete = false;
    const auto arret = [this, &arrete] {
        arrete = true;
        demarrage.Dechargement();
    };
    std::unique_ptr<PendantAttenteGripper> pendant;
    if (c.pendantOp != 0) {
        GripperReply lente = GripperReply::Measured(0, 50, 100, 0);
        lente.DelayMs = 2000;
        peer->ScriptOnce(c.pendantOp, {lente});
        pendant = std::make_unique<PendantAttenteGripper>(*peer, c.pendantOp, arret);
    } else {
        peer->Script(Op::TEST_GET, {GripperReply::Measured(0, 50, 100, 0)});
        const QString texte = QString::fromUtf8(c.quand);
        QuandEvenement(&contexte, [this, texte] { return zone().contains(texte); }, arret);
    }

    qint32 boite = 0;
    if (c.vidage) {
        Boite(QStringLiteral("G"), QString());
        Boite(QStringLiteral("G"), QString());
        // Erase the gripper's boxes, and empty them into the bin.
        ts.op.boxAnswers << MsgAnswer::Yes << MsgAnswer::Yes;
        outils.Bt_EffaceGripperSeulTable_Click();
    } else {
        boite = Boite(QStringLiteral("E"), QStringLiteral("A03"));
        ts.op.inputAnswers << QString::number(boite);
        outils.BT_Charge1BoiteDansGripper_Click();
    }
    ASSERT_TRUE(arrete) << zone().toStdString();
    // The shutdown follows the routine's return to the event loop.
    EXPECT_FALSE(ts.op.ended);
    ASSERT_TRUE(QTest::qWaitFor([this] { return ts.op.ended; }, 10000)) << zone().toStdString();

    EXPECT_EQ(Etat(), "Close");
    const auto ops = peer->RequestedOpCodes();
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.back(), Op::CLOSE);
    EXPECT_EQ(Envois(Op::CLOSE), 1);
    EXPECT_TRUE(zone().contains(QStringLiteral("rep=True  status= 0"))) << zone().toStdString();
    if (c.vidage) {
        EXPECT_EQ(ops, (std::vector<std::int32_t>{Op::EMPTY, Op::MOVE_UNTIL, Op::CLOSE}));
        EXPECT_TRUE(Rangees().isEmpty()) << Rangees().join(' ').toStdString();
    } else {
        // On the gripper when a GET took it, on its shelf otherwise.
        const QString ici = Envois(Op::TEST_GET) == 1 ? QStringLiteral("|G|") : QStringLiteral("|E|A03");
        EXPECT_EQ(Rangees(), QStringList{QString::number(boite) + ici});
    }
    EXPECT_EQ(zone().contains(QStringLiteral(" Erreur d'execution dans: Dechargement")), c.etapeEnEchec)
        << zone().toStdString();
    EXPECT_EQ(zone().contains(QStringLiteral("carte lasers muette")), c.etapeEnEchec);
}

// The manual load stopped in the GET's wait, in the message it writes once the GET has answered
// (events are processed there too, the exchange over), and in the carriage's move before the
// GET; the emptying in the EMPTY's wait. A step of the shutdown that throws is reported and the
// shutdown goes on to its end.
INSTANTIATE_TEST_SUITE_P(
    Moments, ArretPendantOutilTest,
    ::testing::Values(Cas{"load, in the GET's wait", false, Op::TEST_GET, nullptr, false},
                      Cas{"load, in the message after the GET", false, 0, " largLuGET=", false},
                      Cas{"load, in the carriage's move", false, 0, "simul DeplXZ", false},
                      Cas{"load, in the GET's wait, a shutdown step failing", false, Op::TEST_GET, nullptr, true},
                      Cas{"emptying, in the EMPTY's wait", true, Op::EMPTY, nullptr, false}));

} // namespace
