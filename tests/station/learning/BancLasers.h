#pragma once

// A station whose port 0 ("control Lasers", type "2" frames) is the simulated laser board on
// loopback TCP, its parameters loaded with their defaults (laser board 1, calibration 0,
// 1.033, 0), and the board's commands through CarteLasers.

#include "peers/devices/LaserBoardSimulator.h"
#include "station/core/Station.h"
#include "station/learning/CarteLasers.h"
#include "tests/support/CarteLasersSimulee.h"
#include "tests/support/QuandEvenement.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include <functional>

struct BancLasers {
    TestStation t;
    Station& s = *t.station;
    peers::LaserBoardSimulator carte;
    CarteLasers lasers{s};

    BancLasers()
    {
        s.Traduction().InitMessages();
        EXPECT_TRUE(s.Params().LectureParametres().ok());
        EXPECT_EQ(RelieCarteLasers(s, carte), "Ok");
        t.op.zone.clear();
    }

    // A statement on the station's database that must succeed.
    void exec(const QString& sql, const QVariantList& params = {})
    {
        const platform::DbError e = s.BaseDAO.exec(sql, params);
        ASSERT_TRUE(e.ok()) << e.text.toStdString() << "\n" << sql.toStdString();
    }
    // The first column of the first row (invalid when there is none).
    QVariant valeur(const QString& sql, const QVariantList& params = {})
    {
        QVariant v;
        const platform::DbError e = s.BaseDAO.value(sql, params, v);
        EXPECT_TRUE(e.ok()) << e.text.toStdString();
        return v;
    }

    // What the board received: commands, "M$" requests left out when sansMesures.
    QStringList commandes(bool sansMesures = false) const
    {
        QStringList l = carte.commandesRecues();
        if (sansMesures)
            l.removeIf([](const QString& c) { return c.startsWith(QLatin1String("M$")); });
        return l;
    }

    // The lines of a text ended by CR LF (an empty one after the last end), each time stamp
    // ("hh:mm:ss.t") as "<t>".
    static QStringList sansHorodatage(const QString& texte)
    {
        QStringList l = texte.split(QStringLiteral("\r\n"));
        static const QRegularExpression horodatage(QStringLiteral("\\d\\d:\\d\\d:\\d\\d\\.\\d"));
        for (QString& ligne : l)
            ligne.replace(horodatage, QStringLiteral("<t>"));
        return l;
    }

    // The message zone's lines, each time stamp as "<t>".
    QStringList lignes() const
    {
        QStringList l = sansHorodatage(t.op.zone);
        if (!l.isEmpty() && l.last().isEmpty())
            l.removeLast();
        return l;
    }

    // Runs action once, at the first processing of window events where condition holds, as
    // an operator's click lands while the station waits or exchanges.
    void quand(std::function<bool()> condition, std::function<void()> action)
    {
        QuandEvenement(&s.Position(), std::move(condition), std::move(action));
    }
};
