#pragma once

#include "tests/support/MagasinTest.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <functional>

// Station 1 over a fresh database, with small helpers to fill and read its tables.
class StockTest : public ::testing::Test {
protected:
    TestStation t;
    Magasin magasin{t.station->BaseDAO};
    Station& s() { return *t.station; }
    platform::Database& db() { return t.station->BaseDAO; }

    // One row; the columns are the test's own names, the values are bound.
    QVariant Insere(const QString& table, const QVariantMap& colonnes) { return InsereLigne(db(), table, colonnes); }

    QVariant Valeur(const QString& sql, const QVariantList& params = {})
    {
        QVariant v;
        const platform::DbError e = db().value(sql, params, v);
        EXPECT_TRUE(e.ok()) << e.text.toStdString();
        return v;
    }

    void Execute(const QString& sql)
    {
        const platform::DbError e = db().exec(sql);
        ASSERT_TRUE(e.ok()) << e.text.toStdString();
    }

    // The message zone's lines without their time stamp ("hh:mm:ss.t"): the rest of each line.
    QStringList LignesZone() const
    {
        QStringList lignes = t.op.zone.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        for (QString& l : lignes) {
            static const QRegularExpression horodatage(QStringLiteral("\\d\\d:\\d\\d:\\d\\d\\.\\d"));
            l.replace(horodatage, QStringLiteral("<t>"));
        }
        return lignes;
    }

    QStringList LignesListe() const { return t.op.liste.split(QStringLiteral("\r\n")); }

    // Runs action at the n-th round of event processing from now, as an operator's click
    // lands during a long walk. The timer dies with the test.
    void ApresEvenements(int n, std::function<void()> action)
    {
        reste_ = n;
        action_ = std::move(action);
        minuterie_.setInterval(0);
        QObject::connect(&minuterie_, &QTimer::timeout, [this] {
            if (--reste_ == 0) {
                minuterie_.stop();
                action_();
            }
        });
        minuterie_.start();
    }

private:
    QTimer minuterie_;
    int reste_ = 0;
    std::function<void()> action_;
};
