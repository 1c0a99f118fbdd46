#include "platform/db/schema/Schema.h"

#include "tests/support/ChangementTenu.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestBases.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QMap>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace schema_test {

using platform::ApplySchema;
using platform::Database;
using platform::SchemaKind;

namespace {

using Catalogue = QMap<QString, QStringList>;

// Every table and column the station reads or writes, from the catalogue of the databases.
const Catalogue& stationCatalogue()
{
    static const Catalogue c = {
        {"ULX_ListeProduits",
         {"index", "Cip", "Libelle", "Largeur", "Longueur", "Hauteur", "ComplInfo", "SNcode",
          "LotCode", "prixV", "DatePeremption", "DateInsertion", "CodeChargeur", "Zone", "Lieu",
          "histodepl", "PosX", "PosZ", "Face", "PosY", "DateModif", "usermodif", "NumBL",
          "TypeLivraison", "FgAutomate", "ordreGET", "RangFacade"}},
        {"ULX_ListeErreurs",
         {"ID_erreur", "indexBoite", "CodeChargeur", "DateErreur", "Cip", "Lieu", "PosX",
          "Fonction", "Msg", "CodeErreur", "lue", "VersionGrevon"}},
        {"ULX_ParamChargeurs",
         {"CodeChargeur", "Categorie", "CodeVariable", "Valeur", "ValeurDef", "Commentaire",
          "DateModif", "usermodif"}},
        {"ParamInitBRECOM",
         {"Categorie", "CodeVariable", "Valeur", "Commentaire", "DateModif", "utilmodif"}},
        {"ULX_DescMeubles",
         {"NomMeuble", "typeMeuble", "Xhautg", "Zhautg", "Xhautd", "Zhautd", "Xbasg", "Zbasg",
          "Xbasd", "Zbasd", "profondeur", "Face", "CodeChargeur", "numpremierplateautrouve",
          "DateModif", "usermodif"}},
        {"ULX_DescPlateaux",
         {"CodePlateau", "posXgauche", "posZgauche", "posXdroit", "posZdroit", "HauteurUtile",
          "OrdrePlateau", "PrioriteNonBrelith", "TypeEtagere", "DateModif", "usermodif",
          "CodeCarteLeds"}},
        {"ULX_DescGoulottes",
         {"CodeGoulotte", "PosX", "PosZ", "Largeur", "Hauteur", "DateModif", "usermodif"}},
        {"ULX_MemoDetect", {"familleObjet", "PosX", "PosZ", "dateheure"}},
        {"ULX_MouvementsEnCours",
         {"ID_mouvement", "CodeChargeur", "Mouvement", "Commande", "DateMouvement", "indexBoite", "Longueur", "Zone",
          "Lieu", "Face", "PosX", "PosZ", "PosY", "histodepl", "Supprime", "nPosAuto", "IndexDetail", "Sortie",
          "Colonne", "LongueurVue", "IssueVidage", "Envoi", "StatusTardif"}},
        {"PRODUITS",
         {"CIP", "LIBELLE", "CodePays", "Cip2", "CodeAppel2", "LargBoite", "LongBoite",
          "HautBoite", "PoidsBoite", "aCharger", "PRESENT", "QmaxEtagereULMIX", "ModeModif",
          "DateCreation", "DateModif", "heureModif", "autopt", "OrdreAutoMultigoulotte",
          "utiliseIR", "FiltreReassort", "Commentaire", "sensibiliteIR", "NbEssaiMax", "Mode",
          "indexRot", "FiltreInventaire", "nligVreappro", "DateControlMesureBoite",
          "ErreurControlMesureBoite"}},
        {"posauto",
         {"nPosAuto", "CIP", "Meuble", "Rail", "Colonne", "ORDRE", "Stock", "StockMini",
          "StockMaxi", "DateInventaire", "MsgInv"}},
        {"base MEUBLES",
         {"MEUBLE", "LongGoulotteMeuble", "TypeMeuble", "libelle meuble", "ClasseProduit",
          "utilmodif", "DateModif"}},
        {"base SORTIES", {"Sortie", "vol-maxi1boite", "sortieSiExclusion"}},
        {"JNLVENTE", {"VnVente", "Vcip", "Vdate", "VQserv", "Vposit"}},
        {"DescPlateaux", {"codePlateau", "TypeRail"}},
        {"CdeZentete",
         {"RefCdeInterne", "DateReception", "Transport", "Protocole", "NumTransaction", "Vendeur",
          "Poste", "PosteLivraison", "Priorite", "CodeUtilisateur", "ObjetCommande",
          "CompteRendu", "NomSortieUtilise", "StatusCde", "TempsAttente", "TempsExecution"}},
        {"CdeZdetails",
         {"IndexDetail", "RefCdeInterne", "Cip", "QteD", "QteS", "QaSortirUlmix", "QsortieUlmix",
          "LigAtraiterPar", "StatusLigneDetail", "ZoneAttenteProduit", "EtatDemande", "NumSerie",
          "ZoneGeoInterne"}},
        {"MemoModifQStock",
         {"Date", "Cip", "Goulotte", "QstAvant", "QstApres", "SourceModif", "DetailModif"}},
        {"MemoModifProduitsParams",
         {"OrdreModif", "DateModif", "QuiModif", "QuoiModif", "ElementModif", "DetailModif"}},
        {"JnlReceptionProduits",
         {"Ordre", "Date", "Source", "nBL", "Cip", "CodeLu", "TypeReception", "QtotRecu",
          "Qautomate", "DetailRgt", "MsgHost", "CodeUser"}},
    };
    return c;
}

bool onServer(const Database& db)
{
    return db.engine() == platform::DbEngine::Server;
}

// Names as the engine keeps them: the server keeps them in lower case (the statements reach
// them in any case all the same), and gives every table its insertion order in a `rowid`.
QStringList namesOf(const Database& db, const QString& sql, const QVariantList& params)
{
    QList<QSqlRecord> rows;
    const platform::DbError e = db.rows(sql, params, rows);
    EXPECT_TRUE(e.ok()) << e.text.toStdString();
    QStringList out;
    for (const auto& r : rows)
        if (!onServer(db) || r.value(0).toString() != QLatin1String("rowid"))
            out << r.value(0).toString();
    return out;
}

QStringList columnsOf(const Database& db, const QString& table)
{
    return onServer(db) ? namesOf(db,
                                  "SELECT column_name FROM information_schema.columns WHERE table_schema = "
                                  "current_schema() AND table_name = lower(?) ORDER BY ordinal_position",
                                  {table})
                        : namesOf(db, "SELECT name FROM pragma_table_info(?)", {table});
}

QStringList tablesOf(const Database& db)
{
    return onServer(db) ? namesOf(db,
                                  "SELECT table_name FROM information_schema.tables WHERE table_schema = "
                                  "current_schema() AND table_type = 'BASE TABLE' ORDER BY table_name",
                                  {})
                        : namesOf(db,
                                  "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                  "'sqlite%' ORDER BY name",
                                  {});
}

QStringList lower(QStringList names)
{
    for (QString& n : names)
        n = n.toLower();
    return names;
}

// The names the catalogue gives, as the engine keeps them.
QStringList kept(const Database& db, const QStringList& names)
{
    return onServer(db) ? lower(names) : names;
}

class SchemaTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        db.close();
        for (const QString& b : made)
            testbases::DropBase(b);
    }
    void create(Database& base, const QString& stem)
    {
        ASSERT_TRUE(dir.isValid());
        QString error;
        const QString name = testbases::NewBase(dir.path(), stem, error);
        ASSERT_FALSE(name.isEmpty()) << error.toStdString();
        made << name;
        ASSERT_TRUE(base.open(name).ok());
    }
    void open(SchemaKind kind)
    {
        ASSERT_NO_FATAL_FAILURE(create(db, "s"));
        const platform::DbError e = ApplySchema(db, kind);
        ASSERT_TRUE(e.ok()) << e.text.toStdString();
    }
    QTemporaryDir dir;
    Database db;
    QStringList made;
};

} // namespace

TEST_F(SchemaTest, StationDatabaseHasEveryCatalogueTableAndColumn)
{
    open(SchemaKind::Station);
    const Catalogue& cat = stationCatalogue();
    QStringList expected = kept(db, cat.keys());
    QStringList actual = tablesOf(db);
    expected.sort(Qt::CaseInsensitive);
    actual.sort(Qt::CaseInsensitive);
    EXPECT_EQ(actual, expected);
    for (auto it = cat.cbegin(); it != cat.cend(); ++it)
        EXPECT_EQ(columnsOf(db, it.key()), kept(db, it.value())) << it.key().toStdString();

    // Applying again keeps what is there.
    ASSERT_TRUE(db.exec("INSERT INTO PRODUITS (CIP, LIBELLE) VALUES ('3400930000001', 'x')").ok());
    ASSERT_TRUE(ApplySchema(db, SchemaKind::Station).ok());
    QVariant n;
    ASSERT_TRUE(db.value("SELECT count(*) FROM produits", {}, n).ok());
    EXPECT_EQ(n.toInt(), 1);
}

// A base whose table of moves in flight was made before its last columns: the columns are
// added, its rows kept, and the upgrade is a no-op once done.
TEST_F(SchemaTest, AnOlderTableGetsTheColumnsAddedSince)
{
    ASSERT_NO_FATAL_FAILURE(create(db, "s"));
    const bool server = db.engine() == platform::DbEngine::Server;
    const platform::DbError cree =
        db.exec(QStringLiteral("CREATE TABLE ULX_MouvementsEnCours (ID_mouvement %1, CodeChargeur INTEGER, "
                               "Mouvement INTEGER, Commande TEXT)")
                    .arg(server ? QStringLiteral("integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                                : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")));
    ASSERT_TRUE(cree.ok()) << cree.text.toStdString();
    // The case-blind text type the added column takes on a server.
    if (server) {
        ASSERT_TRUE(db.exec("CREATE EXTENSION IF NOT EXISTS citext").ok());
    }
    ASSERT_TRUE(db.exec("INSERT INTO ULX_MouvementsEnCours (CodeChargeur, Mouvement, Commande) VALUES (1, 1, 'GET')").ok());
    for (int fois = 0; fois < 2; ++fois) {
        const platform::DbError e = platform::UpgradeSchema(db, SchemaKind::Station);
        ASSERT_TRUE(e.ok()) << e.text.toStdString();
    }
    QVariant v;
    ASSERT_TRUE(db.value("SELECT Commande || '|' || coalesce(LongueurVue, -1) || '|' || coalesce(IssueVidage, '-') || "
                         "'|' || coalesce(Envoi, -1) || '|' || coalesce(StatusTardif, 1) FROM ULX_MouvementsEnCours",
                         {}, v).ok());
    EXPECT_EQ(v.toString(), "GET|-1|-|-1|1");
    ASSERT_TRUE(db.exec("UPDATE ULX_MouvementsEnCours SET LongueurVue = 60, IssueVidage = 'Err:R02', Envoi = 2, "
                        "StatusTardif = -5004").ok());
}

TEST_F(SchemaTest, SiblingNamesWithBlanksAndKeysBehaveAsTheOriginal)
{
    open(SchemaKind::Station);
    // Names with blanks or hyphens reached with their brackets, in any letter case.
    ASSERT_TRUE(db.exec("INSERT INTO [base MEUBLES] (MEUBLE, [libelle meuble]) VALUES ('@', 'tapis Ulmix')").ok());
    QVariant v;
    ASSERT_TRUE(db.value("SELECT [libelle meuble] FROM [base meubles] WHERE meuble = '@'", {}, v).ok());
    EXPECT_EQ(v.toString(), "tapis Ulmix");
    ASSERT_TRUE(db.value("SELECT count([vol-maxi1boite]) FROM [base SORTIES]", {}, v).ok());

    // Station keys ignore letter case: XpositionMax and XpositionMAX are one row.
    ASSERT_TRUE(db.exec("INSERT INTO ULX_ParamChargeurs (CodeChargeur, CodeVariable, Valeur) VALUES (1, 'XpositionMax', '2000')").ok());
    EXPECT_FALSE(db.exec("INSERT INTO ULX_ParamChargeurs (CodeChargeur, CodeVariable, Valeur) VALUES (1, 'XPOSITIONMAX', '1')").ok());
    ASSERT_TRUE(db.exec("INSERT INTO ULX_ParamChargeurs (CodeChargeur, CodeVariable, Valeur) VALUES (2, 'XPOSITIONMAX', '1')").ok());

    // Box numbers are never reused, even when the highest row is deleted.
    ASSERT_TRUE(db.exec("INSERT INTO ULX_ListeProduits (Cip, CodeChargeur) VALUES ('a', 1)").ok());
    ASSERT_TRUE(db.exec("INSERT INTO ULX_ListeProduits (Cip, CodeChargeur) VALUES ('b', 1)").ok());
    ASSERT_TRUE(db.exec("DELETE FROM ULX_ListeProduits WHERE \"index\" = 2").ok());
    QVariant id;
    ASSERT_TRUE(db.value("INSERT INTO ULX_ListeProduits (Cip, CodeChargeur) VALUES ('c', 1) RETURNING \"index\"", {}, id)
                    .ok());
    EXPECT_EQ(id.toInt(), 3);
}

TEST_F(SchemaTest, FrontPositionViewGivesTheShallowestBoxOfEachColumn)
{
    open(SchemaKind::Station);
    EXPECT_TRUE(db.tableExists("Req_positProdFacade_V1"));
    for (int y : {300, 120, 210})
        ASSERT_TRUE(db.exec("INSERT INTO ULX_ListeProduits (Lieu, PosX, PosZ, PosY) VALUES ('A01', 1250, 900, ?)", {y}).ok());
    ASSERT_TRUE(db.exec("INSERT INTO ULX_ListeProduits (Lieu, PosX, PosZ, PosY) VALUES ('A01', 1400, 900, 50)").ok());
    QList<QSqlRecord> rows;
    ASSERT_TRUE(db.rows("SELECT PosX, MinDePosY FROM Req_positProdFacade_V1 ORDER BY PosX", {}, rows).ok());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value(1).toInt(), 120);
    EXPECT_EQ(rows[1].value(1).toInt(), 50);
}

TEST_F(SchemaTest, TranslationAndReferenceDatabases)
{
    open(SchemaKind::Translation);
    EXPECT_EQ(tablesOf(db), kept(db, {"Traductions"}));
    EXPECT_EQ(columnsOf(db, "Traductions"),
              kept(db, {"Tformulaire", "Ttype", "Tname", "Tcaption", "TtoolTipText", "tdefcaption",
                        "tdeftooltiptext", "tcommentaire", "tDate", "tFlagpassage"}));

    Database ref;
    ASSERT_NO_FATAL_FAILURE(create(ref, "ref"));
    ASSERT_TRUE(ApplySchema(ref, SchemaKind::Reference).ok());
    EXPECT_EQ(columnsOf(ref, "produittramelix"),
              kept(ref, {"cip ocp", "libelle ocp", "Largeur ocp", "Longueur ocp", "Hauteur ocp", "poids ocp",
                         "CodePays", "Cip2", "CodeAppel2"}));
    QVariant v;
    EXPECT_TRUE(ref.value("SELECT [libelle ocp] FROM produittramelix WHERE [cip ocp] = ?", {"1"}, v).ok());
}

TEST_F(SchemaTest, AFailureHalfWayLeavesNothingBehind)
{
    ASSERT_NO_FATAL_FAILURE(create(db, "s"));
    // A table holding the name of one of the schema's indexes makes that statement fail
    // after every table before it was created.
    // (The server skips an index whose name a table holds, but not a view's.)
    const QString obstacle = onServer(db) ? "Req_positProdFacade_V1" : "IX_ListeProduits_Place";
    ASSERT_TRUE(db.exec("CREATE TABLE " + obstacle + " (x integer)").ok());
    EXPECT_FALSE(ApplySchema(db, SchemaKind::Station).ok());
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(tablesOf(db), kept(db, {obstacle}));

    // Inside the caller's transaction the caller decides.
    ASSERT_TRUE(db.exec("DROP TABLE " + obstacle).ok());
    ASSERT_TRUE(db.begin().ok());
    ASSERT_TRUE(ApplySchema(db, SchemaKind::Station).ok());
    EXPECT_TRUE(db.inTransaction());
    ASSERT_TRUE(db.rollback().ok());
    EXPECT_TRUE(tablesOf(db).isEmpty());
}

// A stored moment reads on a server as the file engine's datetime(text) reads it, whatever form
// another program wrote it in: each text gives here what a file base gives for it, and that is
// what the file engine's rules say (formats with a date, a time or both, a julian day number,
// 24:00, days past the month's end kept as written, zones up to 14 hours, blanks, fractions).
TEST_F(SchemaTest, StoredMomentsReadAsTheFileEngineReadsThem)
{
    open(SchemaKind::Station);
    Database fichier;
    ASSERT_TRUE(fichier.createNew(QDir(dir.path()).filePath("lecture.db")).ok());
    const auto lu = [](const Database& base, const QString& texte) {
        QVariant v;
        const platform::DbError e = base.value("SELECT datetime(?)", {texte}, v);
        EXPECT_TRUE(e.ok()) << e.text.toStdString();
        return v.isNull() ? QStringLiteral("(null)") : v.toString();
    };
    struct Form {
        const char* texte;
        const char* moment; // nullptr: no moment
    };
    const Form forms[] = {
        {"2027-06-30", "2027-06-30 00:00:00"},
        {"2027-06-30 10:15", "2027-06-30 10:15:00"},
        {"2027-06-30 10:15:42", "2027-06-30 10:15:42"},
        {"2027-06-30 10:15:42.123", "2027-06-30 10:15:42"},
        {"2027-06-30T10:15", "2027-06-30 10:15:00"},
        {"2027-06-30T10:15:42", "2027-06-30 10:15:42"},
        {"2027-06-30T10:15:42.987654", "2027-06-30 10:15:42"},
        {"10:15", "2000-01-01 10:15:00"},
        {"10:15:42", "2000-01-01 10:15:42"},
        {"10:15:42.5", "2000-01-01 10:15:42"},
        {"2460000.5", "2023-02-25 00:00:00"},
        {"2460000", "2023-02-24 12:00:00"},
        {"2.4600005e6", "2023-02-25 00:00:00"},
        {" 2460000.25 ", "2023-02-24 18:00:00"},
        {"0", "-4713-11-24 12:00:00"},
        {"5373484.4999999", "9999-12-31 23:59:59"},
        {"5373484.5", nullptr},
        {"-1", nullptr},
        {"1e400", nullptr},
        {"2027-06-3010:15", "2027-06-30 10:15:00"},
        {"2027-06-30 T 10:15", "2027-06-30 10:15:00"},
        {"2027-06-30\t10:15\n", "2027-06-30 10:15:00"},
        {" 2027-06-30", nullptr},
        {"2027-06-30 ", "2027-06-30 00:00:00"},
        {"2027-06-30T", "2027-06-30 00:00:00"},
        {"2027-06-30 10:15 x", nullptr},
        {"2099-12-30 24:00", "2099-12-30 24:00:00"},
        {"24:00", "2000-01-02 24:00:00"},
        {"2099-12-30 24:00+01:00", "2099-12-30 23:00:00"},
        {"2099-12-31 24:59:59", "2099-12-31 24:59:59"},
        {"2099-02-30", "2099-02-30 00:00:00"},
        {"2099-04-31", "2099-04-31 00:00:00"},
        {"2099-02-30 10:00+01:00", "2099-03-02 09:00:00"},
        {"2099-02-32", nullptr},
        {"2099-13-01", nullptr},
        {"2099-00-10", nullptr},
        {"2099-12-00", nullptr},
        {"0000-01-01", "0000-01-01 00:00:00"},
        {"0000-01-01 00:30+01:00", "-0001-12-31 23:30:00"},
        {"-0044-03-15", "-0044-03-15 00:00:00"},
        {"9999-12-31 23:59:59", "9999-12-31 23:59:59"},
        {"9999-12-31 24:00", nullptr},
        {"-4713-11-24 12:00", "-4713-11-24 12:00:00"},
        {"-4713-11-24 11:59", nullptr},
        {"2099-12-31 25:00", nullptr},
        {"2099-12-31 10:60", nullptr},
        {"2099-12-31 10:00:60", nullptr},
        {"2099-12-31 1:00", nullptr},
        {"2099-12-31 10:00:5", nullptr},
        {"2099-12-31 23:59:59.9999", "2099-12-31 23:59:59"},
        {"2099-12-30 23:59:59.9996Z", "2099-12-30 23:59:59"},
        {"2099-12-31 00:00:59.9996+00:01", "2099-12-31 00:00:00"},
        {"2099-12-31 10:00:00.", nullptr},
        {"2099-12-31 10:00.5", nullptr},
        {"2099-12-31 10:00Z", "2099-12-31 10:00:00"},
        {"2099-12-31 10:00 z ", "2099-12-31 10:00:00"},
        {"2099-12-31 10:00+14:00", "2099-12-30 20:00:00"},
        {"2099-12-31 10:00+15:00", nullptr},
        {"2099-12-31 10:00-01:60", nullptr},
        {"2099-12-31 10:00 -02:30", "2099-12-31 12:30:00"},
        {"2099-12-31 10:00+00:00", "2099-12-31 10:00:00"},
        {"2099-12-31 10:00+0100", nullptr},
        {"2099-12-31 10:00+01", nullptr},
        {"10:15-01:00", "2000-01-01 11:15:00"},
        {"2099-12-31", "2099-12-31 00:00:00"},
        {"2099-12-31 00:00:00", "2099-12-31 00:00:00"},
        {"2099-12-31T00:00:00.000", "2099-12-31 00:00:00"},
        {"2099-12-31 01:00+01:00", "2099-12-31 00:00:00"},
        {"", nullptr},
        {" ", nullptr},
        {"pas une date", nullptr},
        {"31/12/2099", nullptr},
        {"2099-1-31", nullptr},
        {"20991231", nullptr},
        {"now ", nullptr},
        {" now", nullptr},
        {"nowx", nullptr},
    };
    for (const Form& f : forms) {
        const QString texte = QString::fromUtf8(f.texte);
        SCOPED_TRACE(texte.toStdString());
        const QString surFichier = lu(fichier, texte);
        EXPECT_EQ(surFichier, f.moment ? QString::fromLatin1(f.moment) : QStringLiteral("(null)"));
        EXPECT_EQ(lu(db, texte), surFichier);
    }
    // "now" in any case is the moment of the statement, in UTC.
    for (const QString& now : {QStringLiteral("now"), QStringLiteral("NOW")}) {
        SCOPED_TRACE(now.toStdString());
        QDateTime moment = QDateTime::fromString(lu(db, now), "yyyy-MM-dd HH:mm:ss");
        ASSERT_TRUE(moment.isValid());
        moment.setTimeSpec(Qt::UTC);
        EXPECT_LE(std::abs(moment.secsTo(QDateTime::currentDateTimeUtc())), 5);
    }
}

// A server base made by an earlier program keeps the reading of moments it was given then until
// a station starts on it: the start's upgrade brings the current one.
TEST_F(SchemaTest, AnOlderServerBaseGetsTheCurrentReadingOfMoments)
{
    if (!testbases::OnServer())
        GTEST_SKIP() << "a file has the file engine's own reading";
    open(SchemaKind::Station);
    ASSERT_TRUE(db.exec("CREATE OR REPLACE FUNCTION datetime(valeur text) RETURNS text LANGUAGE sql IMMUTABLE "
                        "AS $$ SELECT NULL::text $$")
                    .ok());
    const platform::DbError e = platform::UpgradeSchema(db, SchemaKind::Station);
    ASSERT_TRUE(e.ok()) << e.text.toStdString();
    QVariant v;
    ASSERT_TRUE(db.value("SELECT datetime('2099-12-30 24:00')", {}, v).ok());
    EXPECT_EQ(v.toString(), QStringLiteral("2099-12-30 24:00:00"));
}

// Two stations started together on a base without the table of moves in flight, or two
// installers, apply the schema at the same moment: the second waits for the first and then
// finds made what the first made. The first holds its transaction open until the second is
// seen waiting, so that the two surely overlap; on a new base and on one that has all but a table.
TEST_F(SchemaTest, TwoApplicationsAtOnceBothSucceed)
{
    if (!testbases::OnServer())
        GTEST_SKIP() << "a file takes one writing transaction at a time from its start";
    ASSERT_NO_FATAL_FAILURE(create(db, "s"));
    const QString base = made.last();
    Database watcher;
    ASSERT_TRUE(watcher.open(base).ok());
    for (const bool partial : {false, true}) {
        SCOPED_TRACE(partial ? "a table missing" : "a new base");
        if (partial) {
            ASSERT_TRUE(db.exec("DROP TABLE ULX_MouvementsEnCours").ok());
        }
        ASSERT_TRUE(db.begin().ok());
        ASSERT_TRUE(ApplySchema(db, SchemaKind::Station).ok());

        platform::DbError second{-99, {}};
        std::thread station([&] {
            Database other;
            second = other.open(base);
            if (second.ok())
                second = ApplySchema(other, SchemaKind::Station);
        });
        bool waiting = false;
        for (int i = 0; i < 1000 && !waiting; ++i) {
            QVariant n;
            ASSERT_TRUE(watcher
                            .value("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                   "AND wait_event_type = 'Lock'",
                                   {}, n)
                            .ok());
            waiting = n.toInt() > 0;
            if (!waiting)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(waiting);
        const platform::DbError first = db.commit();
        station.join();
        ASSERT_TRUE(first.ok()) << first.text.toStdString();
        EXPECT_TRUE(second.ok()) << second.text.toStdString();
        EXPECT_TRUE(db.tableExists("ULX_MouvementsEnCours"));
    }
}

// Two stations apply the schema at once on a base that lacks a table: the one whose turn comes
// first makes it and tells it; the other, told the base is busy, finds it made afterwards and
// tells it made nothing.
TEST_F(SchemaTest, OnlyTheApplicationThatMadeATableTellsIt)
{
    open(SchemaKind::Station);
    const QString base = made.last();
    ASSERT_TRUE(db.exec("DROP TABLE ULX_MouvementsEnCours").ok());
    ASSERT_TRUE(db.begin().ok());
    QStringList faites;
    ASSERT_TRUE(ApplySchema(db, SchemaKind::Station, {}, &faites).ok());
    EXPECT_EQ(faites, QStringList{"ULX_MouvementsEnCours"});

    std::atomic<bool> waiting{false};
    QStringList autres{"-"};
    platform::DbError second{-99, {}};
    std::thread station([&] {
        Database other;
        second = other.open(base);
        platform::SchemaWatch watch;
        watch.busy = [&](const platform::DbError&) {
            waiting = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return true;
        };
        if (second.ok())
            second = ApplySchema(other, SchemaKind::Station, watch, &autres);
    });
    for (int i = 0; i < 6000 && !waiting; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(waiting);
    const platform::DbError first = db.commit();
    station.join();
    ASSERT_TRUE(first.ok()) << first.text.toStdString();
    ASSERT_TRUE(second.ok()) << second.text.toStdString();
    EXPECT_EQ(autres, QStringList());
}

// A station starts while another program holds a read and a write on the base. With nothing to
// add, the start goes on at once and takes no write lock; with columns to add, each try waits a
// moment only, the operator is told, and the next try goes through once the other program has
// ended: the columns are there once. The other program holds until it is told of the wait.
TEST_F(SchemaTest, AnUpgradeBesideAnotherProgramAtWorkGoesThrough)
{
    open(SchemaKind::Station);
    const QString base = made.last();
    for (const bool toAdd : {false, true}) {
        SCOPED_TRACE(toAdd ? "columns to add" : "nothing to add");
        if (toAdd) {
            for (const char* column : {"LongueurVue", "IssueVidage"}) {
                const platform::DbError e =
                    db.exec(QStringLiteral("ALTER TABLE ULX_MouvementsEnCours DROP COLUMN %1").arg(column));
                ASSERT_TRUE(e.ok()) << e.text.toStdString();
            }
        }
        enum : int { Opening, Holding, Released };
        std::atomic<int> state{Opening};
        platform::DbError held;
        std::thread other([&] {
            Database o;
            held = o.open(base);
            if (held.ok())
                held = o.begin();
            QVariant n;
            if (held.ok())
                held = o.value("SELECT count(*) FROM ULX_MouvementsEnCours", {}, n);
            if (held.ok())
                held = o.exec("INSERT INTO ULX_MemoDetect (familleObjet, PosX, PosZ) VALUES ('autre', 1, 2)");
            int expected = Opening;
            state.compare_exchange_strong(expected, Holding);
            // Until told, 60 s at most so that a start that never tells still ends the test.
            for (int i = 0; i < 6000 && state != Released; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (held.ok())
                held = o.commit();
        });
        for (int i = 0; i < 3000 && state == Opening; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        int tries = 0;
        platform::SchemaWatch watch;
        watch.busy = [&](const platform::DbError& busy) {
            EXPECT_TRUE(busy.failed());
            ++tries;
            state = Released;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return tries < 3000;
        };
        const platform::DbError e = platform::UpgradeSchema(db, SchemaKind::Station, watch);
        const bool stillHeld = state == Holding;
        state = Released;
        other.join();
        ASSERT_TRUE(held.ok()) << held.text.toStdString();
        ASSERT_TRUE(e.ok()) << e.text.toStdString();
        if (toAdd) {
            EXPECT_GE(tries, 1);
        } else {
            EXPECT_EQ(tries, 0);
            EXPECT_TRUE(stillHeld);
        }
        const QStringList columns = lower(columnsOf(db, "ULX_MouvementsEnCours"));
        for (const char* column : {"longueurvue", "issuevidage"})
            EXPECT_EQ(columns.count(column), 1) << column;
        QVariant n;
        ASSERT_TRUE(db.value("SELECT count(*) FROM ULX_MemoDetect WHERE familleObjet = 'autre'", {}, n).ok());
        EXPECT_EQ(n.toInt(), toAdd ? 2 : 1);
    }
}

// Two stations started together on a server base: the other holds the schema's turn for 2 s.
// This one, its waits watched as a station's are (in slices, events between them), waits its
// turn, is told the base is busy, and then makes its change: the start goes on.
TEST_F(SchemaTest, AStartBesideAnotherHoldingTheSchemasTurnWaitsItsTurn)
{
    if (!testbases::OnServer())
        GTEST_SKIP() << "a file's turn is its writing transaction, waited for at its start";
    open(SchemaKind::Station);
    ASSERT_TRUE(db.exec("DROP TABLE ULX_MouvementsEnCours").ok());
    int slices = 0;
    ASSERT_TRUE(db.setLockWatch([&](const platform::LockWait&) { ++slices; }).ok());
    ChangementTenu autre(made.last(), QStringLiteral("SELECT pg_advisory_xact_lock(4778966075088325953)"), {}, 2000);
    ASSERT_TRUE(autre.Tenu());
    int tries = 0;
    platform::SchemaWatch watch;
    watch.busy = [&](const platform::DbError& busy) {
        EXPECT_EQ(busy.number, platform::DbLockConflict) << busy.text.toStdString();
        return ++tries < 30;
    };
    QStringList faites;
    const platform::DbError e = ApplySchema(db, SchemaKind::Station, watch, &faites);
    const bool tenuPendant = tries > 0;
    EXPECT_EQ(autre.Fin(), QString());
    ASSERT_TRUE(e.ok()) << e.text.toStdString();
    EXPECT_TRUE(tenuPendant);
    EXPECT_GT(slices, 0);
    EXPECT_EQ(faites, QStringList{"ULX_MouvementsEnCours"});
    EXPECT_FALSE(db.inTransaction());
}

// Programs of two versions share a server base: each replaces only an older reading of moments
// (one made before readings carried their version, or this version's rewritten since), and a
// newer one is kept, the operator told.
TEST_F(SchemaTest, AServerBaseKeepsItsReadingOfMomentsWhenNewer)
{
    if (!testbases::OnServer())
        GTEST_SKIP() << "a file has the file engine's own reading";
    open(SchemaKind::Station);
    const auto reading = [&] {
        QVariant v;
        EXPECT_TRUE(db.value("SELECT datetime('2099-12-30 24:00')", {}, v).ok());
        return v.toString();
    };
    ASSERT_TRUE(db.exec("CREATE OR REPLACE FUNCTION datetime(valeur text) RETURNS text LANGUAGE sql STABLE "
                        "AS $$ SELECT 'plus récente'::text $$")
                    .ok());
    ASSERT_TRUE(db.exec("COMMENT ON FUNCTION datetime(text) IS 'lecture des moments v99'").ok());
    QStringList notes;
    platform::SchemaWatch watch;
    watch.note = [&](const QString& note) { notes << note; };
    for (int fois = 0; fois < 2; ++fois) {
        ASSERT_TRUE(platform::UpgradeSchema(db, SchemaKind::Station, watch).ok());
        ASSERT_TRUE(ApplySchema(db, SchemaKind::Station, watch).ok());
    }
    EXPECT_EQ(reading(), QStringLiteral("plus récente"));
    ASSERT_EQ(notes.size(), 4);
    EXPECT_TRUE(notes[0].contains("plus récente (v99)")) << notes[0].toStdString();

    // A reading that carries no version is older.
    ASSERT_TRUE(db.exec("COMMENT ON FUNCTION datetime(text) IS NULL").ok());
    notes.clear();
    ASSERT_TRUE(platform::UpgradeSchema(db, SchemaKind::Station, watch).ok());
    EXPECT_EQ(reading(), QStringLiteral("2099-12-30 24:00:00"));
    EXPECT_TRUE(notes.isEmpty());
}

// A station's start under a role of its own, with the rights to read and write the tables only,
// on a base whose reading of moments is this program's but was made before readings carried
// their version: the start leaves the function as it is; a start under the base's owner stamps
// it, without making it again.
TEST_F(SchemaTest, AStationsOwnRoleStartsOnABaseMadeBeforeTheStamp)
{
    if (!testbases::OnServer())
        GTEST_SKIP() << "a file has no roles";
    open(SchemaKind::Station);
    ASSERT_TRUE(db.exec("COMMENT ON FUNCTION datetime(text) IS NULL").ok());
    const auto function = [&] {
        QList<QSqlRecord> rows;
        EXPECT_TRUE(db.rows("SELECT xmin::text, coalesce(obj_description(oid, 'pg_proc'), '(aucune)') FROM pg_proc "
                            "WHERE oid = to_regprocedure('datetime(text)')",
                            {}, rows)
                        .ok());
        return rows.size() == 1 ? QStringList{rows[0].value(0).toString(), rows[0].value(1).toString()} : QStringList{};
    };
    const QStringList before = function();
    ASSERT_EQ(before.size(), 2);
    ASSERT_EQ(before[1], "(aucune)");
    QString error;
    const QString role = testbases::StationRole(made.last(), error);
    ASSERT_FALSE(role.isEmpty()) << error.toStdString();
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        Database station;
        ASSERT_TRUE(station.open(role).ok());
        const platform::DbError e = platform::UpgradeSchema(station, SchemaKind::Station);
        ASSERT_TRUE(e.ok()) << e.number << " " << e.text.toStdString();
        EXPECT_EQ(function(), before);
        EXPECT_TRUE(station.exec("INSERT INTO ULX_MemoDetect (familleObjet, PosX, PosZ) VALUES ('poste', 1, 2)").ok());
    }
    ASSERT_TRUE(platform::UpgradeSchema(db, SchemaKind::Station).ok());
    const QStringList stamped = function();
    ASSERT_EQ(stamped.size(), 2);
    EXPECT_EQ(stamped[0], before[0]);
    EXPECT_EQ(stamped[1], "lecture des moments v1");
    QVariant v;
    ASSERT_TRUE(db.value("SELECT datetime('2099-12-30 24:00')", {}, v).ok());
    EXPECT_EQ(v.toString(), QStringLiteral("2099-12-30 24:00:00"));
}

} // namespace schema_test
