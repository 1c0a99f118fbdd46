/*
 * Runs the translation pass twice over a real FrmUlmix window and a freshly created translation
 * base. The first pass finds an empty table and must leave rows holding the widgets' own captions
 * and tooltips. The test then writes translations into some of those rows, and the second pass
 * must carry them onto the widgets. Both passes share the one window and base, so their order
 * matters.
 */
#include "platform/db/schema/Schema.h"
#include "station/ui/FrmUlmix.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <QTabWidget>

#include <map>

namespace traductions_fenetre_test {

namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

} // namespace

// The main window's real widgets, as the translation base names them.
TEST(TraductionsFenetre, MainWindowRowsThenTranslation)
{
    TestStation t;
    const QString chemin = t.env.path("Traductions.mdb");
    platform::Database db;
    ASSERT_TRUE(db.createNew(chemin).ok());
    ASSERT_TRUE(platform::ApplySchema(db, platform::SchemaKind::Translation).ok());
    // Points the station at the file that db holds open, so the rows the pass writes can be read
    // back and edited through db.
    t.station->Params().FichierTraduction = chemin;
    FrmUlmix w(*t.station);
    Traductions& tr = t.station->Traduction();

    tr.TraduitFormulaire(&w);

    std::map<QString, QStringList> lignes; // Tname -> Ttype, tdefcaption, tdeftooltiptext
    ASSERT_TRUE(db.forEachRow("SELECT Tname, Ttype, tdefcaption, tdeftooltiptext FROM Traductions "
                              "WHERE Tformulaire = 'FrmUlmix'",
                              {}, [&](const QSqlRecord& r) {
                                  // Keyed by Tname alone: a second row of the same name would
                                  // overwrite the first here and go unnoticed. A NULL column reads
                                  // as an empty string, equal to the "" expected below.
                                  lignes[r.value(0).toString()] = {r.value(1).toString(), r.value(2).toString(),
                                                                   r.value(3).toString()};
                                  return true;
                              })
                    .ok());
    // The number in parentheses is a zero-based index: "SSTab1 (1)" is the second tab, checked
    // below with tabText(1).
    const std::map<QString, QStringList> attendu = {
        {"SSTab1 (1)", {"SSTab", "Cycle Auto", ""}},
        {"Chk_MemoTraceFichier", {"CheckBox", U("mémo Trace"), ""}},
        {"Frame_saisieBL", {"Frame", "Livraisons", ""}},
        {"Bt_ModifGestionReserve (1)",
         {"CommandButton", "+R", U("ACTIVE la gestion de réserve pour une référence [F9]")}},
        {"Txt_PassWORD", {"TextBox", "", "Taper ici le mot de passe pour acceder au menus TECHNIQUES"}},
        {"Lbl_Msg_tampon", {"Label", "Msg_Tampon", ""}},
    };
    for (const auto& [nom, ligne] : attendu) {
        // Must stop the test here, since at() throws on a missing key.
        ASSERT_TRUE(lignes.count(nom)) << nom.toStdString();
        EXPECT_EQ(lignes.at(nom), ligne) << nom.toStdString();
    }
    // Markers, pictures without a tip, the message zone and Qt's inner parts get none.
    for (const char* sans : {"Lbl_GripperFace (0)", "Lbl_Raccourci_CycleAuto", "Img_Connect_INTERNET", "Fstatus",
                             "Bar_TauxOccupationUlmix"})
        EXPECT_FALSE(lignes.count(U(sans))) << sans;
    for (const auto& [nom, ligne] : lignes)
        EXPECT_FALSE(nom.startsWith("qt_") || nom.isEmpty()) << nom.toStdString();

    // An empty string stands for no translation: the button's row gets Tcaption "" and
    // TtoolTipText "Reserve on", so after the second pass it still reads "+R" but shows the new
    // tip.
    for (const auto& [nom, legende, bulle] :
         {std::tuple{"SSTab1 (1)", "Auto cycle", ""}, std::tuple{"Chk_MemoTraceFichier", "trace memo", ""},
          std::tuple{"Frame_saisieBL", "Deliveries", ""}, std::tuple{"Bt_ModifGestionReserve (1)", "", "Reserve on"},
          std::tuple{"Txt_PassWORD", "", "Password"}})
        ASSERT_TRUE(db.exec("UPDATE Traductions SET Tcaption = ?, TtoolTipText = ? WHERE Tname = ?",
                            {legende, bulle, nom})
                        .ok());
    tr.TraduitFormulaire(&w);

    auto* onglets = w.findChild<QTabWidget*>("SSTab1");
    EXPECT_EQ(onglets->tabText(1), "Auto cycle");
    // This tab's row was not updated, so its original caption must survive the second pass.
    EXPECT_EQ(onglets->tabText(0), "&Zone de Chg");
    EXPECT_EQ(w.findChild<QCheckBox*>("Chk_MemoTraceFichier")->text(), "trace memo");
    EXPECT_EQ(w.findChild<QGroupBox*>("Frame_saisieBL")->title(), "Deliveries");
    const auto reserve = w.indexed<QPushButton>("Bt_ModifGestionReserve");
    EXPECT_EQ(reserve.at(1)->text(), "+R");
    EXPECT_EQ(reserve.at(1)->toolTip(), "Reserve on");
    EXPECT_EQ(reserve.at(0)->toolTip(), U("Désactive la gestion de réserve pour une référence [F8]"));
    EXPECT_EQ(w.findChild<QLineEdit*>("Txt_PassWORD")->toolTip(), "Password");
    // Neither pass may have asked the operator anything.
    EXPECT_TRUE(t.op.prompts.isEmpty());
}

} // namespace traductions_fenetre_test
