#include "station/learning/ApprentissageGeometrie.h"

#include "tests/station/learning/BancGeometrie.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace apprentissage_magasin_test {

namespace {

// The store learnt end to end on the two simulators: a storage cabinet E and a machine cabinet
// A on face 1 (laser 1), a loading-zone cabinet T on face 2 (laser 3) facing E; lasers 1 and 3
// with OffsetX 100 and OffsetZ 60; travel 0 .. 4000 mm in X, 100 .. 2000 mm in Z. Every
// cabinet's posts stand straight, their inner faces at E 300 / 1335, T 1335 / 300, A 1600 /
// 2635 (left / right, beam mm); the corners were typed 20 mm off, toward the inside.
struct Magasin3 : BancGeometrie {
    Magasin3()
    {
        courseMagasin();
        meuble("E", "E", 1);
        meuble("T", "T", 2);
        meuble("A", "A", 1);
        coins("E", {320, 1800, 1315, 1800, 320, 300, 1315, 300});
        coins("T", {1315, 1800, 320, 1800, 1315, 300, 320, 300});
        coins("A", {1620, 1800, 2615, 1800, 1620, 300, 2615, 300});
        // What the technician entered beforehand: the loading zone's tray types and the
        // machine plateaux's rail types.
        plateau("T01", "T07", 1, 1, 1, 1);
        plateau("T02", "T11", 1, 1, 1, 1);
        for (const auto& [code, rail] : {std::pair{"A01", "R21"}, std::pair{"A02", "R13"}})
            exec("INSERT INTO DescPlateaux (codePlateau, TypeRail) VALUES (?, ?)", {code, rail});

        const auto meubleScene = [](int face, qint32 gauche, qint32 droit, std::vector<scenes::Meuble::Front> fronts) {
            scenes::Meuble m;
            m.face = face;
            m.xGaucheHaut = m.xGaucheBas = gauche;
            m.xDroitHaut = m.xDroitBas = droit;
            m.zHaut = 1860;
            m.zBas = 360;
            m.fronts = std::move(fronts);
            return m;
        };
        // The fronts' tops: what the tables will hold less the type's correction (3 on E and A,
        // 4 on T). The machine plateaux stand on their fronts: their tops are the learnt heights.
        const scenes::Meuble e = meubleScene(1, 300, 1335, {{1500, 1500, 20}, {1200, 1200, 20}});
        const scenes::Meuble a = meubleScene(1, 1600, 2635, {{1000, 1000, 20}, {800, 800, 20}});
        const scenes::Meuble t = meubleScene(2, 1335, 300, {{1600, 1600, 20}, {1400, 1400, 20}});
        const scenes::Plateau a01 = scenes::PlateauRail("R21", 2635, 1003);
        const scenes::Plateau a02 = scenes::PlateauRail("R13", 2635, 803);
        scene(1, scenes::Ensemble({a01.vue(), a02.vue(), a.vue(), e.vue()}));
        scene(3, t.vue());
    }
    std::set<std::string> familles()
    {
        std::set<std::string> f;
        for (const auto& [famille, n] : lignes("SELECT familleObjet, COUNT(*) FROM ULX_MemoDetect GROUP BY familleObjet"))
            if (n != "0")
                f.insert(famille);
        return f;
    }
    ApprentissageGeometrie driver{b.s, b.lasers, ApprentissageGeometrie::EtapesDe(geo, reco)};
};

} // namespace

// One click with every step ticked: the corners, the trays, the loading zone's chutes from
// their types and the machine's chutes from their walls are those of the store; each scan's
// detections are in the memo; all lasers off at the end.
TEST(ApprentissageMagasin, LearnsTheStoreInOneClick)
{
    Magasin3 m;
    for (const char* o : {"Chk_Reco_X_meubles", "Chk_Reco_XZ_plateaux", "Chk_Reco_Creat_goul_Tampon", "Chk_Reco_X_Goul_Automate"})
        m.b.s.Options().SetValue(QString::fromLatin1(o), true);
    m.b.t.op.inputAnswers << "AET" << "0";
    m.b.t.op.boxAnswers << MsgAnswer::Yes;
    m.driver.Bt_Exec_Reconnaissance_Click();

    EXPECT_EQ(m.b.lignes().last(), "  Fin apprentissage") << m.b.t.op.zone.toStdString();
    EXPECT_EQ(m.b.t.op.unanswered, 0);
    EXPECT_EQ(m.coinsDe("E"), "300/1800 1335/1800 300/300 1335/300 auto");
    EXPECT_EQ(m.coinsDe("T"), "1335/1800 300/1800 1335/300 300/300 auto");
    EXPECT_EQ(m.coinsDe("A"), "1600/1800 2635/1800 1600/300 2635/300 auto");
    EXPECT_EQ(m.plateaux(), (std::map<std::string, std::string>{{"A01", "1600|1003|2635|1003|0"},
                                                                {"A02", "1600|803|2635|803|0"},
                                                                {"E01", "300|1503|1335|1503|150"},
                                                                {"E02", "300|1203|1335|1203|150"},
                                                                {"T01", "1335|1604|300|1604|0"},
                                                                {"T02", "1335|1404|300|1404|0"}}));

    const auto goulottes = m.goulottes();
    std::map<std::string, std::string> tampon, attendu;
    for (const auto& [code, ligne] : goulottes)
        if (code[0] == 'T')
            tampon[code] = ligne;
    // Face 2: from the right end at X 300 toward larger X; under 400 mm of room, then 200.
    for (int i = 1; i <= 7; ++i)
        attendu[QStringLiteral("T01%1").arg(i, 2, 10, QLatin1Char('0')).toStdString()] =
            std::to_string(300 + 92 + 139 * (i - 1)) + "|1604|130|130|auto";
    for (int i = 1; i <= 11; ++i)
        attendu[QStringLiteral("T02%1").arg(i, 2, 10, QLatin1Char('0')).toStdString()] =
            std::to_string(300 + 68 + 88 * (i - 1)) + "|1404|74|74|auto";
    EXPECT_EQ(tampon, attendu);

    // Every channel of each rail type, on its plateau's line.
    int a01 = 0, a02 = 0;
    for (const auto& [code, ligne] : goulottes) {
        const QStringList champs = QString::fromStdString(ligne).split('|');
        if (code.rfind("A01", 0) == 0) {
            ++a01;
            EXPECT_EQ(champs[1], "1003") << code;
        } else if (code.rfind("A02", 0) == 0) {
            ++a02;
            EXPECT_EQ(champs[1], "803") << code;
        }
        if (code[0] == 'A') {
            EXPECT_GT(champs[2].toInt(), 0) << code;
            EXPECT_GT(champs[3].toInt(), 0) << code;
        }
    }
    EXPECT_EQ(a01, 21);
    EXPECT_EQ(a02, 13);

    EXPECT_EQ(m.familles(),
              (std::set<std::string>{"XgoulA01", "XgoulA02", "XmeubleA-1", "XmeubleA-2", "XmeubleA-3", "XmeubleA-4",
                                     "XmeubleE-1", "XmeubleE-2", "XmeubleE-3", "XmeubleE-4", "XmeubleT-1", "XmeubleT-2",
                                     "XmeubleT-3", "XmeubleT-4", "ZplateauA-1", "ZplateauA-2", "ZplateauE-1",
                                     "ZplateauE-2", "ZplateauT-1", "ZplateauT-2"}));
    for (const int laser : {1, 2, 3, 4})
        EXPECT_FALSE(m.b.carte.allume(laser)) << laser;
}

} // namespace apprentissage_magasin_test
