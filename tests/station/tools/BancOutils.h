#pragma once

// The motion tools over a station of their own: the carriage on the simulated XZ controller
// (ControleurXZ.h: 0.5 mm per step, the axes on the virtual clock), the lasers simulated, the
// gripper simulated unless a test starts the scripted gripper peer, the store's rows at hand.

#include "peers/devices/XzControllerSimulator.h"
#include "peers/gripper/ScriptedGripper.h"
#include "gripperlink/GripperLink.h"
#include "station/boxes/ManipulationBoites.h"
#include "station/core/Station.h"
#include "station/learning/CarteLasers.h"
#include "station/motion/Robot.h"
#include "station/tools/OutilsDeplacement.h"
#include "tests/support/ControleurXZ.h"
#include "tests/support/MagasinTest.h"
#include "tests/support/PrefixeMailbox.h"
#include "tests/support/QuandEvenement.h"
#include "tests/support/TestEnvironment.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

struct BancOutils {
    using Genre = peers::XzControllerSimulator::Genre;

    PrefixeMailbox prefixe{"outils"};
    TestStation t;
    Station& s = *t.station;
    peers::XzControllerSimulator sim;
    Robot robot{s};
    ManipulationBoites boites{robot};
    CarteLasers lasers{s};
    PanneauDeplacements panneau;
    OutilsDeplacement outils{s, robot, boites, lasers, panneau};
    Magasin magasin{s.BaseDAO};
    std::unique_ptr<peers::ScriptedGripper> gripper;

    explicit BancOutils(Genre genre = Genre::Automate) : sim(genre)
    {
        s.Traduction().InitMessages();
        EXPECT_EQ(RelieControleurXZ(s, t.clock, sim, genre), "Ok");
        s.Params().ParamXZ.XpositionMin = 50;
        s.Options().SetValue(QStringLiteral("ChkSimulLaser"), true);
        s.Options().SetValue(QStringLiteral("ChkSimulGripper"), true);
        EXPECT_EQ(robot.XZ.LecturePositionsXZ(), "Ok");
        outils.Aleatoire = [] { return 0.5; };
    }
    ~BancOutils()
    {
        if (gripper) {
            gripper.reset();
            gripperlink::Close_GripperLink();
        }
    }

    // The scripted gripper peer in place of the simulated gripper.
    peers::ScriptedGripper& Gripper()
    {
        s.Options().SetValue(QStringLiteral("ChkSimulGripper"), false);
        gripper = std::make_unique<peers::ScriptedGripper>(&t.clock);
        return *gripper;
    }
    // The carriage's position in mm, as the controller has it.
    qint32 X() const { return sim.positionX() / 2; }
    qint32 Z() const { return sim.positionZ() / 2; }
    void Place(qint32 x, qint32 z)
    {
        sim.fixePosition(2 * x, 2 * z);
        EXPECT_EQ(robot.XZ.LecturePositionsXZ(), "Ok");
    }
    QString zone() const { return t.op.zone; }
    QStringList lignes() const { return t.op.zone.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts); }
    QStringList deplacements() const { return sim.commandesRecues().filter(QRegularExpression(QStringLiteral("^D"))); }
    // Runs action once, at the first processing of window events where condition holds.
    void quand(std::function<bool()> condition, std::function<void()> action)
    {
        QuandEvenement(&s.Position(), std::move(condition), std::move(action));
    }
    QStringList Lignes(const QString& sql, const QVariantList& params = {}) const
    {
        return LignesBase(s.BaseDAO, sql, params);
    }
};

// Whether the text holds the piece, with the text shown when not.
inline ::testing::AssertionResult Contient(const QString& texte, const QString& morceau)
{
    if (texte.contains(morceau))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << morceau.toStdString() << "\" not in:\n" << texte.toStdString();
}
