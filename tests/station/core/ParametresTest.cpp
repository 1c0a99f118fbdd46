/*
 * Checks how a station's parameters travel between the database tables and memory.
 * LectureParametres creates the station rows it lacks, then fills the records, device ports and
 * globals, so tests store their own values before calling it and look at the members afterwards.
 * The write methods and SauveCompteurs update rows that the loader made, which is why those tests
 * load first and often load again to prove the value reached the table. Failures are checked
 * through the returned error, the operator's text zone and prompts. The option boxes take another
 * path, through the settings store.
 */
#include "platform/settings/SettingsStore.h"
#include "station/core/OptionCases.h"
#include "station/core/Station.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace parametres_test {

namespace {

// Gives each test its own station and database, with short names for what it uses. Member order
// matters: s is bound from t and p from s, so t must stay declared first.
class ParametresTest : public ::testing::Test {
protected:
    TestStation t;
    Station& s = *t.station;
    Parametres& p = s.Params();

    // Returns the single value of a query. A database error is recorded as a test failure but does
    // not stop the test, which then goes on with whatever v holds.
    QVariant value(const QString& sql, const QVariantList& params = {})
    {
        QVariant v;
        const platform::DbError e = s.BaseDAO.value(sql, params, v);
        EXPECT_TRUE(e.ok()) << e.text.toStdString();
        return v;
    }
    int stationRows(int n) { return value("SELECT count(*) FROM ULX_ParamChargeurs WHERE CodeChargeur = ?", {n}).toInt(); }
    // Stores a key for the station number current at the time of the call, whether or not the row
    // exists. On a replaced row, the columns not named here go back to their defaults. A failed
    // ASSERT leaves this helper only, not the test that called it.
    void setStationKey(const QString& key, const QString& v)
    {
        ASSERT_TRUE(s.BaseDAO.exec("INSERT OR REPLACE INTO ULX_ParamChargeurs (CodeChargeur, CodeVariable, Valeur) "
                                   "VALUES (?, ?, ?)",
                                   {s.NumChargeur, key, v})
                        .ok());
    }
};

} // namespace

TEST_F(ParametresTest, FirstRunCreatesEveryStationKeyOnce)
{
    EXPECT_TRUE(p.LectureParametres().ok());
    EXPECT_EQ(stationRows(1), 98);
    // The author mark is cut to 10 characters, so "def" leaves room for 7 of the version. Of the
    // 98 station rows, 92 carry it; the other 6 do not.
    const QString author = ("def" + s.VersionLogiciel).left(10);
    EXPECT_EQ(value("SELECT count(*) FROM ULX_ParamChargeurs WHERE usermodif = ?", {author}).toInt(), 92);
    // NULL and empty text count as equal here. Without ifnull, comparing with NULL would give NULL
    // and hide a row whose value and default differ.
    EXPECT_EQ(value("SELECT count(*) FROM ULX_ParamChargeurs WHERE usermodif = ? AND "
                    "ifnull(Valeur,'') <> ifnull(ValeurDef,'')", {author}).toInt(), 0);
    EXPECT_EQ(value("SELECT count(*) FROM ULX_ParamChargeurs WHERE Categorie = 'Laser'").toInt(), 36);
    EXPECT_EQ(value("SELECT Commentaire FROM ULX_ParamChargeurs WHERE CodeVariable = 'Laser3-DetectMin'").toString(),
              "début de la fenetre de mesure (min 195)");
    EXPECT_EQ(value("SELECT Valeur FROM ULX_ParamChargeurs WHERE CodeVariable = 'F2-OffsetZget'").toString(), "-4");
    EXPECT_TRUE(t.op.zone.contains(" Lectures des parametres du chargeur 1  ... Ok\r\n"));

    // A second reading finds its rows and must add no duplicates.
    EXPECT_TRUE(p.LectureParametres().ok());
    EXPECT_EQ(stationRows(1), 98);

    // A station without any row gets its own 98; the first is untouched.
    s.NumChargeur = 3;
    // The station number is taken at each reading, so the same Parametres object can load another
    // station.
    EXPECT_TRUE(p.LectureParametres().ok());
    EXPECT_EQ(stationRows(3), 98);
    EXPECT_EQ(stationRows(1), 98);
}

TEST_F(ParametresTest, LoadsTheRecordsAndGlobals)
{
    setStationKey("BtesMaxGoulTampon", "4.5");
    setStationKey("XpositionMAX", "2300");
    setStationKey("Xcoef", "0,06");
    setStationKey("Zcoef", "0.0625");
    setStationKey("ComChargeur", "10.0.0.5:502");
    setStationKey("ComLeds", "plc");
    setStationKey("PathFichSon", "C:\\brelith\\appli\\SonUlmix\\de");
    ASSERT_TRUE(s.BaseDAO.exec("INSERT INTO ULX_ListeProduits (CodeChargeur) VALUES (2), (4)").ok());
    EXPECT_TRUE(p.LectureParametres().ok());

    EXPECT_EQ(p.NbBoitesMaxGoulTampon, 4);
    EXPECT_EQ(p.ParamXZ.XpositionMAX, 2300);
    // The comma is not a decimal mark: reading "0,06" stops after the 0. The dotted "0.0625" below
    // is a power of two, exact in a float, so plain equality is enough.
    EXPECT_EQ(p.ParamXZ.Xcoef, 0.0f);
    EXPECT_EQ(p.ParamXZ.Zcoef, 0.0625f);
    EXPECT_EQ(p.ParamXZ.typeArmoire, "OMRON");
    EXPECT_EQ(p.ParamXZ.TempsMaxRechPOM, 300);
    EXPECT_EQ(p.TabLasers[1].DetectMin, 195);
    EXPECT_EQ(p.TabLasers[2].DetectMin, 0); // no window for the even lasers
    EXPECT_EQ(p.TabLasers[4].DetectMax, 0);
    EXPECT_EQ(p.TabLasers[2].OffsetX, 136);
    // 1.033 has no exact binary form, hence the comparison with a tolerance.
    EXPECT_FLOAT_EQ(p.TabLasers[3].CoefB, 1.033f);
    EXPECT_EQ(p.TabGripper[2].LongTapis, 500);
    EXPECT_EQ(p.TabGripper[2].OffsetZget, -4);
    EXPECT_EQ(p.PortTCPBrecom, ""); // the installation has no sibling programs
    EXPECT_EQ(p.AdresseIPBrecom, "127.0.0.1");
    EXPECT_EQ(p.SortieParDefaut, "S1");
    EXPECT_EQ(p.FichierTraduction, "");
    EXPECT_EQ(p.FichierManuel, "ManuelUtilisateurUlmix.pdf");
    EXPECT_EQ(p.AdresseCarteXZ, 240);
    // The two product rows inserted above belong to stations 2 and 4, while station 1 is being
    // loaded.
    EXPECT_EQ(p.CptBoitesEntrees, 2);
    EXPECT_EQ(p.FacePC, "1");
    EXPECT_FALSE(s.Options().Enabled("ChkDemoDeplAleatoire"));
    // The stored Windows folder is moved under the test's base folder: "C:\brelith\" gives way to
    // it and the rest is kept with forward slashes.
    EXPECT_EQ(s.RepertoireSons, t.env.baseFolder() + "appli/SonUlmix/de");

    const DevicePorts& ports = s.Ports();
    EXPECT_EQ(ports.TabPorts[3].AdresseIP, "10.0.0.5");
    EXPECT_EQ(ports.TabPorts[3].PortIP, "502");
    EXPECT_EQ(ports.TabPorts[3].Libelle, "carte XY");
    EXPECT_EQ(ports.TabPorts[1].AdresseIP, "plc");
    EXPECT_EQ(ports.TabPorts[1].PortIP, "10001");
    EXPECT_EQ(ports.TabPorts[2].Libelle, "scanner");
    EXPECT_EQ(ports.TabPorts[2].ModeReception, "E");
    EXPECT_EQ(ports.TabPorts[2].AdresseIP, "");
    EXPECT_EQ(ports.TabPorts[0].ModeReception, "M");

    // General keys created by the loader: date only, author "defaut".
    EXPECT_EQ(value("SELECT utilmodif FROM ParamInitBRECOM WHERE CodeVariable = 'BaseTraductionUlmix'").toString(), "defaut");
    EXPECT_EQ(value("SELECT length(DateModif) FROM ParamInitBRECOM WHERE CodeVariable = 'FichManuelUtilUlmix'").toInt(), 10);
    // A count of 0 converts to false: loading must not create this key.
    EXPECT_FALSE(value("SELECT count(*) FROM ParamInitBRECOM WHERE CodeVariable = 'CodePaysClient'").toBool());
}

TEST(ParametresConversion, NumbersAsTheParameterTablesHoldThem)
{
    // Reading takes the leading number and skips blanks, even between digits, so "1 2" is 12. It
    // stops at a comma or an exponent: "2.5e3" is 2.5. The whole number rounds halves to the even
    // neighbour, 4.5 to 4 but 5.5 to 6, and is held at 2147483647 when the text is too large. Text
    // without a number gives 0.
    const std::tuple<const char*, double, qint32> cases[] = {
        {"4.5", 4.5, 4},  {"5.5", 5.5, 6}, {" 7 mm", 7, 7}, {"abc", 0, 0}, {"0,06", 0, 0},
        {"-4", -4, -4},   {"", 0, 0},      {"+12", 12, 12}, {".5", 0.5, 0}, {"1 2", 12, 12},
        {"2.5e3", 2.5, 2}, {"99999999999", 99999999999.0, 2147483647},
    };
    for (const auto& [text, number, integer] : cases) {
        EXPECT_DOUBLE_EQ(Parametres::ValeurNumerique(text), number) << text;
        EXPECT_EQ(Parametres::ValeurEntiere(text), integer) << text;
    }
}

TEST_F(ParametresTest, FaceOfThePcAndDemoBox)
{
    // Only "1" selects face 1; other text, even empty, gives "2". The same object is reloaded on
    // each pass, so the face must be set again each time and not just keep its earlier value.
    for (const auto& [stored, face] : {std::pair{"1", "1"}, {"2", "2"}, {"x", "2"}, {"", "2"}}) {
        setStationKey("FaceDuPC", stored);
        EXPECT_TRUE(p.LectureParametres().ok());
        EXPECT_EQ(p.FacePC, QString(face)) << stored;
    }
    // A lower-case "o" counts as yes and enables the demo box, which is disabled by default.
    setStationKey("AffDeplAleatoireCycleAuto", "o");
    EXPECT_TRUE(p.LectureParametres().ok());
    EXPECT_TRUE(s.Options().Enabled("ChkDemoDeplAleatoire"));
}

TEST_F(ParametresTest, CheminComplet)
{
    const QString base = s.RepertoireBase;
    // An empty path stays empty instead of becoming the base folder. The extension is added only
    // when missing, whatever its case, so "TRAD.MDB" does not become "TRAD.MDB.mdb". Paths
    // starting with a drive, a double backslash or a slash are not put under the base folder.
    const std::tuple<const char*, const char*, QString> cases[] = {
        {"", ".mdb", ""},
        {"trad", ".mdb", base + "trad.mdb"},
        {"TRAD.MDB", ".mdb", base + "TRAD.MDB"},
        {"D:\\T\\TRAD.MDB", ".mdb", "D:\\T\\TRAD.MDB"},
        {"\\\\serveur\\base\\ref", ".mdb", "\\\\serveur\\base\\ref.mdb"},
        {"/srv/brelith/ref.mdb", ".mdb", "/srv/brelith/ref.mdb"},
        {"manuel.pdf", "", base + "manuel.pdf"},
    };
    for (const auto& [path, ext, result] : cases)
        EXPECT_EQ(p.CheminComplet(path, ext), result) << path;

    // The row is stored before the reading, so the loader uses it in place of its own default. The
    // blanks around "Trad" are dropped before the folder and extension are added.
    ASSERT_TRUE(s.BaseDAO.exec("INSERT INTO ParamInitBRECOM (Categorie, CodeVariable, Valeur) VALUES "
                               "('FICHIER', 'BaseTraductionUlmix', ' Trad ')").ok());
    EXPECT_TRUE(p.LectureParametres().ok());
    EXPECT_EQ(p.FichierTraduction, base + "Trad.mdb");
}

TEST_F(ParametresTest, WritesOnlyExistingRows)
{
    EXPECT_TRUE(p.LectureParametres().ok());
    EXPECT_FALSE(p.EcritParamChargeur("CleInconnue", "1"));
    EXPECT_EQ(value("SELECT count(*) FROM ULX_ParamChargeurs WHERE CodeVariable = 'CleInconnue'").toInt(), 0);

    // The lookup ignores letter case: XpositionMax is the loader's XpositionMAX.
    EXPECT_TRUE(p.EcritParamChargeur("XpositionMax", 1800));
    // A write replaces the author mark left by the loader, which tells changed rows from created
    // ones.
    EXPECT_EQ(value("SELECT usermodif FROM ULX_ParamChargeurs WHERE CodeVariable = 'XpositionMAX'").toString(), "VBulmix");
    EXPECT_TRUE(p.LectureParametres().ok());
    EXPECT_EQ(p.ParamXZ.XpositionMAX, 1800);

    // General parameters: update, create only with a category.
    EXPECT_FALSE(p.EcritParamBrecom("", "versionPrgGREVON", "v2.0", ""));
    EXPECT_EQ(value("SELECT count(*) FROM ParamInitBRECOM WHERE CodeVariable = 'versionPrgGREVON'").toInt(), 0);
    // Creating the row also returns false, although the row is there afterwards. True means that
    // an existing row was updated, so a caller cannot take false as "nothing stored".
    EXPECT_FALSE(p.EcritParamBrecom("VERSION", "versionPrgGREVON", "v2.0", "version du gripper"));
    EXPECT_TRUE(t.op.zone.contains(" CREATION du parametre versionPrgGREVON dans BRECOM"));
    EXPECT_TRUE(p.EcritParamBrecom("VERSION", "versionPrgGREVON", "v2.1", ""));
    EXPECT_EQ(p.LitParamBrecom("VERSION", "versionPrgGREVON", "", "", false), "v2.1");
    EXPECT_EQ(value("SELECT count(*) FROM ParamInitBRECOM WHERE CodeVariable = 'versionPrgGREVON'").toInt(), 1);
    // Read with these arguments, a missing key gives the default passed in and adds no row.
    EXPECT_EQ(p.LitParamBrecom("GENERAL", "CodeProspect", "def", "", false), "def");
    EXPECT_EQ(value("SELECT count(*) FROM ParamInitBRECOM WHERE CodeVariable = 'CodeProspect'").toInt(), 0);
}

TEST_F(ParametresTest, AMissingTableEndsTheProgramThroughTheOperator)
{
    bool hookRan = false;
    // The hook has to run when the program is ended because of a failed reading, not only on a
    // normal exit.
    s.AvantFinProgramme = [&] { hookRan = true; };
    ASSERT_TRUE(s.BaseDAO.exec("DROP TABLE ULX_ParamChargeurs").ok());
    EXPECT_EQ(p.LectureParametres().number, platform::DbTableNotFound);
    // ASSERT rather than EXPECT, because the next lines index the first prompt.
    ASSERT_EQ(t.op.prompts.size(), 1); // one box, then the end: the loader stops reading
    EXPECT_EQ(t.op.prompts[0].icon, MsgIcon::Critical);
    EXPECT_EQ(t.op.prompts[0].text, "Erreur à l'ouverture de la Base ULMIX pour lire les paramètres. Verifier que la base "
                                    "existe bien dans les paramètres de VBbrecom sur VBbrelith");
    EXPECT_TRUE(t.op.ended);
    EXPECT_TRUE(hookRan);
    EXPECT_FALSE(t.op.zone.contains(" Ok"));
}

TEST(ParametresErreurs, AGeneralReadThatFailsIsTheCallersError)
{
    // The station keys are read first: they are loaded when a later read fails.
    for (const char* table : {"ParamInitBRECOM", "ULX_ListeProduits"}) {
        SCOPED_TRACE(table);
        // Built inside the loop, so the table dropped in one pass is back for the next.
        TestStation t;
        Station& s = *t.station;
        ASSERT_TRUE(s.BaseDAO.exec(QStringLiteral("DROP TABLE %1").arg(table)).ok());
        const platform::DbError e = s.Params().LectureParametres();
        EXPECT_EQ(e.number, platform::DbTableNotFound);
        // The same error is returned and kept in DerniereErreur, for callers that look at it
        // later.
        EXPECT_EQ(s.Params().DerniereErreur.number, platform::DbTableNotFound);
        EXPECT_EQ(s.Params().TabLasers[1].DetectMin, 195);
        EXPECT_FALSE(t.op.zone.contains(" Ok"));
        EXPECT_TRUE(t.op.zone.contains(" Lectures des parametres du chargeur 1  ..."));
        // Reporting it, and ending the start, is the caller's.
        EXPECT_TRUE(t.op.prompts.empty());
        EXPECT_FALSE(t.op.ended);
    }
}

TEST_F(ParametresTest, OptionBoxesRestoredAndSaved)
{
    using platform::SettingsStore;
    // The default "absent" tells a box that was never saved from one saved as "N".
    auto stored = [](const char* box) { return SettingsStore::GetSetting("VBulmix", "PARAMETRES", box, "absent"); };

    LitOptionCase(s, "Chk_RefusRefAucuneGoulValide"); // nothing stored: keeps its state, writes nothing
    EXPECT_TRUE(s.Options().Value("Chk_RefusRefAucuneGoulValide"));
    EXPECT_EQ(stored("Chk_RefusRefAucuneGoulValide"), "absent");

    EXPECT_TRUE(SettingsStore::SaveSetting("VBulmix", "PARAMETRES", "Chk_UsePUTA3", "o"));
    LitOptionCase(s, "Chk_UsePUTA3");
    EXPECT_TRUE(s.Options().Value("Chk_UsePUTA3"));
    EXPECT_EQ(stored("Chk_UsePUTA3"), "O"); // the change ran the box's handler

    // "X" is not an O, so this ticked box becomes unticked, and that change saves "N" over the
    // "X". The next box is already unticked, so the same text stays in the store.
    EXPECT_TRUE(SettingsStore::SaveSetting("VBulmix", "PARAMETRES", "Chk_Confirm_Creat_New_Ref", "X"));
    LitOptionCase(s, "Chk_Confirm_Creat_New_Ref");
    EXPECT_FALSE(s.Options().Value("Chk_Confirm_Creat_New_Ref"));
    EXPECT_EQ(stored("Chk_Confirm_Creat_New_Ref"), "N");

    EXPECT_TRUE(SettingsStore::SaveSetting("VBulmix", "PARAMETRES", "Chk_AutoriseRefDifferenteMemeEtagere", "X"));
    LitOptionCase(s, "Chk_AutoriseRefDifferenteMemeEtagere");
    EXPECT_FALSE(s.Options().Value("Chk_AutoriseRefDifferenteMemeEtagere"));
    EXPECT_EQ(stored("Chk_AutoriseRefDifferenteMemeEtagere"), "X"); // no change, nothing rewritten

    s.Options().SetValue("Chk_AutoriseReserveExterne", false); // an operator click
    EXPECT_EQ(stored("Chk_AutoriseReserveExterne"), "N");
}

TEST_F(ParametresTest, CountersWrittenWithTheirFraction)
{
    // Loading first creates the counter rows; saving only updates rows that exist.
    EXPECT_TRUE(p.LectureParametres().ok());
    p.CptDistanceParcourue = 1234.567;
    p.CptDeplacements = 42;
    p.CptBoitesGET = 7;
    p.CptBoitesEjectees = 3;
    SauveCompteurs(s);
    EXPECT_EQ(value("SELECT Valeur FROM ULX_ParamChargeurs WHERE CodeVariable = 'DistTotaleParcourue'").toString(), "1234.567");
    p.CptDistanceParcourue = 2.5;
    SauveCompteurs(s);
    // Cleared in memory so that the 2.5 checked below can only come from the table.
    p.CptDistanceParcourue = 0;
    EXPECT_TRUE(p.LectureParametres().ok());
    EXPECT_DOUBLE_EQ(p.CptDistanceParcourue, 2.5);
    EXPECT_EQ(p.CptDeplacements, 42);
    EXPECT_EQ(p.CptBoitesEjectees, 3);
    EXPECT_FALSE(t.op.zone.contains("ERREUR"));
}

TEST_F(ParametresTest, ACounterThatCannotBeSavedIsReported)
{
    EXPECT_TRUE(p.LectureParametres().ok());
    // The trigger refuses one counter only. ABORT undoes just the failing statement, and its
    // message comes back as the error text that the operator must see.
    ASSERT_TRUE(s.BaseDAO.exec("CREATE TRIGGER refus BEFORE UPDATE ON ULX_ParamChargeurs "
                               "WHEN NEW.CodeVariable = 'NbTotalBoites' BEGIN SELECT RAISE(ABORT, 'disque plein'); END")
                    .ok());
    p.CptDeplacements = 42;
    p.CptBoitesGET = 7;
    p.CptBoitesEjectees = 3;
    SauveCompteurs(s);
    EXPECT_TRUE(t.op.zone.contains(" ***** ERREUR sauvegarde des compteurs (NbTotalBoites): erreur n° "));
    EXPECT_TRUE(t.op.zone.contains("disque plein"));
    // The counters around it are saved all the same.
    EXPECT_EQ(value("SELECT Valeur FROM ULX_ParamChargeurs WHERE CodeVariable = 'NbTotalDeplacement'").toString(), "42");
    EXPECT_EQ(value("SELECT Valeur FROM ULX_ParamChargeurs WHERE CodeVariable = 'NbTotalBoitesEJECT'").toString(), "3");
    // The refused counter keeps the value its row was created with.
    EXPECT_EQ(value("SELECT Valeur FROM ULX_ParamChargeurs WHERE CodeVariable = 'NbTotalBoites'").toString(), "0");
}

} // namespace parametres_test
