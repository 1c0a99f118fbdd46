#pragma once

// The store's rows as the tests lay them out in a station database (the store of
// peers/store, each row expected written), and the rows of a query as texts, for comparing
// what the tests expect with what the box table, the journals and the chutes hold.

#include "peers/store/Magasin.h"
#include "peers/store/MagasinDemo.h"
#include "platform/db/Database.h"
#include "station/core/Parametres.h"

#include <QSqlRecord>
#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>

// The rows of a query as texts, their columns joined by '|'.
inline QStringList LignesBase(const platform::Database& db, const QString& sql, const QVariantList& params = {})
{
    QStringList lignes;
    const platform::DbError e = db.forEachRow(sql, params, [&](const QSqlRecord& r) {
        QStringList champs;
        // A test written for both engines reads a truth as 0 or 1, the file engine's answer:
        // the server answers a comparison with a boolean.
        for (int i = 0; i < r.count(); ++i)
            champs << (r.value(i).typeId() == QMetaType::Bool ? QString::number(r.value(i).toBool() ? 1 : 0)
                                                               : r.value(i).toString());
        lignes << champs.join(QLatin1Char('|'));
        return true;
    });
    EXPECT_TRUE(e.ok()) << e.text.toStdString();
    return lignes;
}

// The gripper geometry the storing tests share (mm); their cases count 20 mm between boxes
// aboard, the station's default, not the demo's wider room.
struct GeometrieRangement {
    using G = peers::GeometrieGripperSimule;
    static constexpr qint32 DistDoigt = 30, Entre = 20, DoigtPUTA = G::DistDoigtGoulottePUTA,
                            OffsetA = G::OffsetZputA, OffsetE = G::OffsetZputE;
};

// That geometry on both faces, the fingers distDoigtEtagere from a shelf; offsetZget where the
// test sets it.
inline void GeometrieGripperDeuxFaces(Parametres& params, qint32 distDoigtEtagere, std::optional<qint32> offsetZget = {})
{
    for (std::size_t face : {1u, 2u}) {
        ParamGripper& g = params.TabGripper[face];
        g.LongTapis = peers::GeometrieGripperSimule::LongTapis;
        g.DeltaWmax = peers::GeometrieGripperSimule::DeltaWmax;
        g.DistCapteurEtagere = peers::GeometrieGripperSimule::DistCapteurEtagere;
        g.DistDoigtEtagere = distDoigtEtagere;
        g.DistEntreBoites = GeometrieRangement::Entre;
        g.DistDoigtGoulottePUTA = GeometrieRangement::DoigtPUTA;
        g.OffsetZputA = GeometrieRangement::OffsetA;
        g.OffsetZputE = GeometrieRangement::OffsetE;
        if (offsetZget)
            g.OffsetZget = *offsetZget;
    }
}

// One row; the columns are the test's own names, the values are bound. Its rowid.
inline QVariant InsereLigne(const platform::Database& db, const QString& table, const QVariantMap& colonnes)
{
    QVariant id;
    const QString erreur = peers::InsereLigne(db, table, colonnes, &id);
    EXPECT_TRUE(erreur.isEmpty()) << erreur.toStdString();
    return id;
}

// The store's rows of one station; a row that cannot be written fails the test.
class Magasin : public peers::Magasin {
public:
    explicit Magasin(const platform::Database& db, qint32 station = 1)
        : peers::Magasin(db, station, [](const QString& erreur) { ADD_FAILURE() << erreur.toStdString(); })
    {
    }
};
