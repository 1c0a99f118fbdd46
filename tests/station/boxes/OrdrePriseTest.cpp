// The picking order of a zone: columns by their narrowest box, boxes from the front, only
// this station's rows of the zone renumbered, and the numbering kept whole when updates fail.

#include "station/boxes/OrdrePrise.h"

#include "station/core/Station.h"
#include "tests/support/TestEnvironment.h"

#include <QSqlRecord>

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace ordre_prise_test {

namespace {

class OrdrePriseTest : public ::testing::Test {
protected:
    OrdrePriseTest() { Exec(QStringLiteral("DELETE FROM ULX_ListeProduits")); }

    Station& st() { return *ts.station; }
    void Exec(const QString& sql, const QVariantList& params = {})
    {
        const platform::DbError e = st().BaseDAO.exec(sql, params);
        ASSERT_TRUE(e.ok()) << e.text.toStdString();
    }
    qint32 Boite(const QVariant& lieu, qint32 posX, qint32 posY, qint32 largeur, const QString& zone = QStringLiteral("E"),
                 qint32 station = 1, qint32 ordre = 99, qint32 rang = 99)
    {
        QVariant id;
        const platform::DbError e = st().BaseDAO.exec(
            QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, CodeChargeur, Zone, Lieu, PosX, PosY, Largeur, ordreGET, "
                           "RangFacade) VALUES ('3400930000001', ?, ?, ?, ?, ?, ?, ?, ?)"),
            {station, zone, lieu, posX, posY, largeur, ordre, rang}, nullptr, &id);
        EXPECT_TRUE(e.ok()) << e.text.toStdString();
        return id.toInt();
    }
    // ordreGET and RangFacade of every row by index.
    std::map<qint32, std::pair<qint32, qint32>> Numeros()
    {
        std::map<qint32, std::pair<qint32, qint32>> n;
        EXPECT_TRUE(st().BaseDAO
                        .forEachRow(QStringLiteral("SELECT \"index\", ordreGET, RangFacade FROM ULX_ListeProduits"), {},
                                    [&](const QSqlRecord& r) {
                                        n[r.value(0).toInt()] = {r.value(1).toInt(), r.value(2).toInt()};
                                        return true;
                                    })
                        .ok());
        return n;
    }

    TestStation ts;
    OrdrePrise ordre{st()};
};

} // namespace

TEST_F(OrdrePriseTest, NarrowestColumnFirstFrontToBackOnlyThisStationsZone)
{
    // Column A01/100 (narrowest 60) is first by place, B01/200 (narrowest 55) by width.
    const qint32 a160 = Boite(QStringLiteral("A01"), 100, 160, 65);
    const qint32 a0 = Boite(QStringLiteral("A01"), 100, 0, 60);
    const qint32 a80 = Boite(QStringLiteral("A01"), 100, 80, 70);
    const qint32 b40 = Boite(QStringLiteral("B01"), 200, 40, 55);
    const qint32 b10 = Boite(QStringLiteral("b01"), 200, 10, 90); // places compare without regard to case
    // The same place and X in another station, and in another zone of this station.
    const qint32 autreStation = Boite(QStringLiteral("B01"), 200, 5, 40, QStringLiteral("E"), 2, 77, 9);
    const qint32 autreZone = Boite(QStringLiteral("B01"), 200, 0, 40, QStringLiteral("T"), 1, 5, 4);
    // No place: left out of the numbering.
    const qint32 sansLieu = Boite(QVariant(), 300, 0, 20);

    st().Options().SetValue(QStringLiteral("Chk_Trace_Detaillee"), true);
    ordre.GenereOrdrePourGET(QStringLiteral("E"));
    EXPECT_TRUE(ordre.DerniereErreur.ok()) << ordre.DerniereErreur.text.toStdString();

    const std::map<qint32, std::pair<qint32, qint32>> attendus{
        {b10, {1, 1}}, {b40, {2, 2}}, {a0, {3, 1}}, {a80, {4, 2}}, {a160, {5, 3}},
        {autreStation, {77, 9}}, {autreZone, {5, 4}}, {sansLieu, {0, 99}},
    };
    EXPECT_EQ(Numeros(), attendus);
    EXPECT_TRUE(ts.op.zone.contains(QStringLiteral(" Temps génération OrdreGet INIT 'E' : ")));
    EXPECT_TRUE(ts.op.zone.contains(QStringLiteral(" Temps génération OrdreGet 'E' : ")));
}

// Updates that fail every time: the failure is reported and the numbering tried again three
// times; the zone keeps its previous numbers whole.
TEST_F(OrdrePriseTest, FailingUpdatesReportedFourTimesNumbersKept)
{
    Boite(QStringLiteral("A01"), 100, 0, 60, QStringLiteral("E"), 1, 7, 2);
    Boite(QStringLiteral("A01"), 100, 80, 60, QStringLiteral("E"), 1, 3, 1);
    const auto avant = Numeros();
    Exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF RangFacade ON ULX_ListeProduits "
                        "BEGIN SELECT RAISE(ABORT, 'refus de test'); END"));

    ordre.GenereOrdrePourGET(QStringLiteral("E"));

    EXPECT_TRUE(ordre.DerniereErreur.failed());
    EXPECT_EQ(ts.op.zone.count(QStringLiteral("Erreur d'execution dans: GenereOrdrePourGET [tri]")),
              OrdrePrise::NbReprises + 1);
    EXPECT_TRUE(ts.op.zone.contains(QStringLiteral("refus de test")));
    EXPECT_EQ(Numeros(), avant);
    EXPECT_FALSE(st().BaseDAO.inTransaction());
}

} // namespace ordre_prise_test
