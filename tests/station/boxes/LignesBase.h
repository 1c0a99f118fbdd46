#pragma once

// The rows of a query as texts, their columns joined by '|', for comparing what the tests
// expect with what the box table, the journals and the chutes hold.

#include "platform/db/Database.h"

#include <QSqlRecord>
#include <QStringList>

#include <gtest/gtest.h>

inline QStringList LignesBase(const platform::Database& db, const QString& sql, const QVariantList& params = {})
{
    QStringList lignes;
    const platform::DbError e = db.forEachRow(sql, params, [&](const QSqlRecord& r) {
        QStringList champs;
        for (int i = 0; i < r.count(); ++i)
            champs << r.value(i).toString();
        lignes << champs.join(QLatin1Char('|'));
        return true;
    });
    EXPECT_TRUE(e.ok()) << e.text.toStdString();
    return lignes;
}
