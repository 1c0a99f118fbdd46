#pragma once

// What the box-handling tests against the scripted gripper peer share: a station of their
// own with its parameters and messages, the motion layer over it with the carriage simulated
// and standing at 1000/1000 mm, and the peer on the test's own mailboxes and virtual clock.

#include "gripperlink/GripperLink.h"
#include "peers/gripper/ScriptedGripper.h"
#include "station/motion/Robot.h"
#include "tests/support/DeclencheurRefus.h"
#include "tests/support/MagasinTest.h"
#include "tests/support/PrefixeMailbox.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class FixtureBoites : public ::testing::Test {
protected:
    explicit FixtureBoites(const char* souche) : prefixe(souche)
    {
        st().Traduction().InitMessages();
        EXPECT_TRUE(st().Params().LectureParametres().ok());
        Simulation(true);
        Chariot(1000, 1000);
        peer = std::make_unique<peers::ScriptedGripper>(&ts.clock);
    }
    ~FixtureBoites() override
    {
        peer.reset();
        gripperlink::Close_GripperLink();
    }

    Station& st() { return *ts.station; }
    QString zone() const { return ts.op.zone; }
    // Unticked, a move fails: no controller is on port 3, so the move's validity test cannot
    // read the PLC's checksum register (D25).
    void Simulation(bool on) { st().Options().SetValue(QStringLiteral("ChkSimulDeplXZ"), on); }
    void Chariot(qint32 x, qint32 z)
    {
        st().Position().SetPositionX(QString::number(x));
        st().Position().SetPositionZ(QString::number(z));
    }
    qint32 X() { return static_cast<qint32>(st().Position().X()); }
    // The carriage's reach: X min..5000 mm, Z min..3000 mm.
    void Portee(qint32 min = 0)
    {
        ParamDeplXZ& xz = st().Params().ParamXZ;
        xz.XpositionMin = xz.ZpositionMin = min;
        xz.XpositionMAX = 5000;
        xz.ZpositionMAX = 3000;
    }
    qint32 Z() { return static_cast<qint32>(st().Position().Z()); }
    // A 1000 mm belt on both faces, the fills' spacing: what the filling tests share.
    void GripperDeRemplissage()
    {
        for (std::size_t face : {1u, 2u}) {
            ParamGripper& g = st().Params().TabGripper[face];
            g.LongTapis = 1000;
            g.DeltaWmax = 160;
            g.DistDoigtEtagere = 25;
            g.DistEntreBoites = 10;
        }
    }
    // The gripper geometry the storing tests share, the same on both faces.
    void GeometrieGripper() { GeometrieGripperDeuxFaces(st().Params(), GeometrieRangement::DistDoigt); }

    // The pack count of each GET the gripper was sent from its request number depuis on.
    std::vector<std::int32_t> PaquetsGet(std::size_t depuis) const
    {
        std::vector<std::int32_t> paquets;
        const auto requetes = peer->Requests();
        for (std::size_t k = depuis; k < requetes.size(); ++k)
            if (requetes[k].Record.OpCode == gripper::GripperOp::TEST_GET)
                paquets.push_back(requetes[k].Record.Pack_List.Nactive);
        return paquets;
    }

    // How many requests of one operation the gripper was sent.
    int Requetes(std::int32_t op) const
    {
        int n = 0;
        for (const auto& r : peer->Requests())
            n += r.Record.OpCode == op ? 1 : 0;
        return n;
    }
    // Whether the message zone holds a text, as expected.
    void Voit(const QString& ligne, bool attendu = true)
    {
        EXPECT_EQ(zone().contains(ligne), attendu) << ligne.toStdString() << "\n" << zone().toStdString();
    }

    void Exec(const QString& sql, const QVariantList& params = {})
    {
        const platform::DbError e = st().BaseDAO.exec(sql, params);
        ASSERT_TRUE(e.ok()) << e.text.toStdString();
    }
    QStringList Lignes(const QString& sql, const QVariantList& params = {})
    {
        return LignesBase(st().BaseDAO, sql, params);
    }

    // The engine comes back once the message zone has reported the first refusal ("disque
    // plein"): the trigger "refus" is dropped then, from the event loop the routine runs.
    void LeveRefusApresPremier(QTimer& leve)
    {
        leve.setInterval(0);
        QObject::connect(&leve, &QTimer::timeout, [this, &leve] {
            if (!zone().contains(QStringLiteral("disque plein")))
                return;
            leve.stop();
            Exec(testbases::DropRefusal(QStringLiteral("refus")));
        });
        leve.start();
    }

    PrefixeMailbox prefixe;
    TestStation ts;
    Robot robot{st()};
    Magasin magasin{st().BaseDAO};
    std::unique_ptr<peers::ScriptedGripper> peer;
};
