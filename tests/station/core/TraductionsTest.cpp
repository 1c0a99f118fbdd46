/*
 * Checks how the station translates its windows and numbered messages from a table held in a
 * separate base file. The fixture gives each TEST_F a new station and an empty table; the test
 * adds rows through a short-lived connection of its own, calls the translator, then reads back
 * object properties, the message table, the rows and the operator prompts recorded in t.op.
 * Windows and controls are plain QObject trees with dynamic properties, so no real widgets are
 * needed. Prompts accumulate during a test, so an expected count includes those of earlier steps
 * unless the list was cleared.
 */
#include "platform/db/schema/Schema.h"
#include "station/core/Station.h"
#include "tests/support/DisquePlein.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QSqlRecord>
#include <QStringList>
#include <QTimer>

#include <map>
#include <memory>

namespace traductions_test {

namespace {

// Decodes the literal as UTF-8 whatever the local 8-bit code page, so accented French texts
// compare equal on different platforms.
QString U(const char* text) { return QString::fromUtf8(text); }

// A station with a translation base of its own (empty table Traductions).
class TraductionsTest : public ::testing::Test {
protected:
    // The base gets its schema before the setting names it, so the translator finds a table with
    // no rows. InitMessages then loads the French texts that the tests take as their starting
    // point. EXPECT is used because ASSERT contains a return statement that GoogleTest does not
    // allow in a constructor.
    TraductionsTest()
    {
        chemin = t.env.path("Traductions.mdb");
        platform::Database db;
        EXPECT_TRUE(db.createNew(chemin).ok());
        EXPECT_TRUE(platform::ApplySchema(db, platform::SchemaKind::Translation).ok());
        s().Params().FichierTraduction = chemin;
        s().Traduction().InitMessages();
    }

    Station& s() { return *t.station; }
    Traductions& tr() { return t.station->Traduction(); }

    // Adds one row as a translator would have left it. The default caption is a fixed 'ancien',
    // which matches no French text used here, so a test can see whether the rebuild has refreshed
    // that column. A failing ASSERT leaves this helper only; the calling test goes on.
    void Ajoute(const QString& fenetre, const QString& type, const QString& nom, const QString& legende,
                const QString& bulle = {})
    {
        platform::Database db;
        ASSERT_TRUE(db.open(chemin).ok());
        ASSERT_TRUE(db.exec("INSERT INTO Traductions (Tformulaire, Ttype, Tname, Tcaption, TtoolTipText, "
                            "tdefcaption) VALUES (?, ?, ?, ?, ?, 'ancien')",
                            {fenetre, type, nom, legende, bulle})
                        .ok());
    }

    // The condition is pasted into the SQL as it stands, so the caller supplies the quotes around
    // its values. Ordering by rowid gives the order of insertion, which the rebuild test relies on
    // to find its rows by position. On a database error the test is marked as failed and the list
    // may be empty.
    QList<QSqlRecord> Lignes(const QString& where = "1 = 1")
    {
        platform::Database db;
        QList<QSqlRecord> out;
        EXPECT_TRUE(db.open(chemin).ok());
        EXPECT_TRUE(db.rows("SELECT * FROM Traductions WHERE " + where + " ORDER BY rowid", {}, out).ok());
        return out;
    }

    // Tname -> (Ttype, tdefcaption, tdeftooltiptext) of a window's rows.
    std::map<QString, QStringList> LignesDe(const QString& fenetre)
    {
        // The map sorts by Tname, so a comparison with the expected rows does not depend on the
        // order in which the controls were visited.
        std::map<QString, QStringList> out;
        for (const QSqlRecord& r : Lignes("Tformulaire = '" + fenetre + "'"))
            out[r.value("Tname").toString()] = {r.value("Ttype").toString(), r.value("tdefcaption").toString(),
                                                r.value("tdeftooltiptext").toString()};
        return out;
    }

    TestStation t;
    QString chemin;
};

QObject* Controle(QObject* parent, const QString& nom, const QString& type, const QString& texte,
                  const QString& bulle = {})
{
    auto* c = new QObject(parent);
    c->setObjectName(nom);
    c->setProperty("typeControle", type);
    c->setProperty("text", texte);
    c->setProperty("toolTip", bulle);
    return c;
}

// Tab captions kept in a property, standing in for the windows' tab widget.
class OngletsFactices final : public AccesOnglets {
public:
    int NombreOnglets(const QObject& o) const override { return o.property("onglets").toStringList().size(); }
    QString TexteOnglet(const QObject& o, int i) const override { return o.property("onglets").toStringList().at(i); }
    void ChangeTexteOnglet(QObject& o, int i, const QString& texte) const override
    {
        // The property hands out a copy of the list, so the changed list has to be stored back or
        // the new caption would be lost. The index must be that of an existing tab.
        QStringList l = o.property("onglets").toStringList();
        l[i] = texte;
        o.setProperty("onglets", l);
    }
};

} // namespace

TEST_F(TraductionsTest, FrenchDefaultsFillOneToSeventyFive)
{
    // Entries on both sides of the French range 1 to 75 are altered first, which shows how far the
    // second InitMessages reaches: 80 is emptied while 0 keeps its text.
    tr().TabMessages[0] = "zéro";
    tr().TabMessages[80] = "traduit";
    tr().InitMessages();
    EXPECT_EQ(tr().TabMessages[0], "zéro"); // entry 0 is the translations' only
    EXPECT_EQ(tr().TabMessages[80], "");
    EXPECT_EQ(tr().TabMessages[1], "message de test");
    EXPECT_EQ(tr().TabMessages[17], " en attente d'un Scan ...");
    EXPECT_EQ(tr().TabMessages[30], "initialisation en cours ...");
    EXPECT_EQ(tr().TabMessages[51], U("Nom du meuble (*tous), du Plateau, de la Goulotte ou code CIP à inventorier "
                                       "dans l'automate\r(*, M, MRR, MRRCC, code cip)"));
    EXPECT_EQ(tr().TabMessages[71],
              U("Cette version d'Ulmix requère une version plus récente du programme VBbrelith"));
    EXPECT_EQ(tr().TabMessages[75], "Voulez-vous continuer la réception de ce bon de commande ?");
    // A French text left empty would show the operator a blank message, so the whole range is
    // checked, not just the samples above.
    for (int n = 1; n <= 75; ++n)
        EXPECT_FALSE(tr().TabMessages[n].isEmpty()) << n;
    // Message accepts numbers outside the table and answers with an empty text, so a caller needs
    // no range check of its own.
    EXPECT_EQ(tr().Message(101), "");
    EXPECT_EQ(tr().Message(-1), "");
}

// The entry number comes from the digits of the type column: "msg00012" replaces entry 12. The
// rows that must be ignored each break one condition, and the French text of their entry shows
// that they had no effect.
TEST_F(TraductionsTest, TranslatedMessagesReplaceTheirNumberOnly)
{
    Ajoute("ModuleMsg", "msg00012", "mOuvertureBLOk", "Delivery note opened on HOST no.");
    Ajoute("ModuleMsg", "msg00076", "mSupplement", "extra");
    Ajoute("ModuleMsg", "msg00000", "mZero", "zero");           // outside 1..100
    Ajoute("ModuleMsg", "msg00101", "mTrop", "too far");        // outside the table
    Ajoute("ModuleMsg", "msg00013", "mDemandeFermetureBL", ""); // not translated
    Ajoute("FrmUlmix", "msg00014", "mErreurFermetureBL", "other window");
    Ajoute("ModuleMsg", "xmsg00015", "mFermetureBLOk", "not a message type");

    tr().TraduitMessages();

    EXPECT_EQ(tr().TabMessages[12], "Delivery note opened on HOST no.");
    EXPECT_EQ(tr().TabMessages[76], "extra");
    // Entry 0 was empty from the start, so an empty text here means that the "msg00000" row was
    // refused, although its number lies inside the table.
    EXPECT_EQ(tr().TabMessages[0], "");
    EXPECT_EQ(tr().TabMessages[13], "demande Fermeture sur HOST du BL n°");
    EXPECT_EQ(tr().TabMessages[14], "Erreur à la fermeture du BL");
    EXPECT_EQ(tr().TabMessages[15], "Fermeture OK sur HOST du BL n°");
    EXPECT_TRUE(t.op.prompts.isEmpty());
}

// The two entry points treat a missing file differently. Translating a window reports it and keeps
// the setting, while translating the messages reports it and clears the setting, which silences
// the later calls.
TEST_F(TraductionsTest, MissingFileIsReportedAndTheFirstMessagePassSwitchesTranslationOff)
{
    const QString absent = t.env.path("absent.mdb");
    s().Params().FichierTraduction = absent;
    QObject fenetre;
    fenetre.setObjectName("FrmListe");
    Controle(&fenetre, "Command1", "CommandButton", "Fermer");

    tr().TraduitFormulaire(&fenetre); // a window leaves the setting alone
    ASSERT_EQ(t.op.prompts.size(), 1);
    EXPECT_EQ(t.op.prompts[0].text, "le fichier de traduction : " + absent + " est introuvable");
    EXPECT_EQ(t.op.prompts[0].icon, MsgIcon::Critical);
    EXPECT_EQ(s().Params().FichierTraduction, absent);

    // The second prompt proves that the window pass had left translation on. This call then
    // empties the setting, and that empty setting is what the three calls below meet.
    tr().TraduitMessages();
    ASSERT_EQ(t.op.prompts.size(), 2);
    EXPECT_EQ(t.op.prompts[1].text, t.op.prompts[0].text);
    EXPECT_EQ(s().Params().FichierTraduction, "");

    // Off for the rest of the run: no more boxes, French stays, no file created.
    tr().TraduitMessages();
    tr().TraduitFormulaire(&fenetre);
    tr().CreationBaseMessages();
    EXPECT_EQ(t.op.prompts.size(), 2);
    EXPECT_EQ(tr().TabMessages[12], "Ouverture du BL OK sur HOST n°");
    // A base file appearing here would mean that one of the calls had opened the path in a mode
    // that creates it, and the next run would then no longer report it as missing.
    EXPECT_FALSE(QFile::exists(absent));
}

// A file that exists but cannot be used is handled unlike a missing one: the setting stays, so the
// message pass and the window pass each report the fault. Both times the French texts remain in
// place.
TEST_F(TraductionsTest, OtherDatabaseFaultsAreReportedAndLeaveFrench)
{
    struct Cas {
        const char* nom;
        QByteArray contenu; // null: a valid database without the table
    };
    for (const Cas& c : {Cas{"pas une base", QByteArray("ceci n'est pas une base de données, mais un texte assez long")},
                         Cas{"sans table", QByteArray()}}) {
        SCOPED_TRACE(c.nom);
        const QString fichier = t.env.path(QString::fromUtf8(c.nom) + ".mdb");
        // A null QByteArray differs from an empty one, and that difference selects the case: null
        // creates a valid base without the schema, anything else is written as raw file content.
        if (c.contenu.isNull()) {
            platform::Database db;
            ASSERT_TRUE(db.createNew(fichier).ok());
        } else {
            QFile f(fichier);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.contenu);
        }
        s().Params().FichierTraduction = fichier;
        // Both cases share one station, so the prompts of the first must go before those of the
        // second are counted.
        t.op.prompts.clear();
        QObject fenetre;
        fenetre.setObjectName("FrmListe");
        Controle(&fenetre, "Command1", "CommandButton", "Fermer");

        tr().TraduitMessages();
        tr().TraduitFormulaire(&fenetre);
        // One prompt per call. A single prompt would mean that the first fault had switched
        // translation off, as happens for a missing file.
        ASSERT_EQ(t.op.prompts.size(), 2);
        for (const auto& p : t.op.prompts) {
            EXPECT_TRUE(p.text.startsWith(U("erreur n° "))) << p.text.toStdString();
            EXPECT_EQ(p.icon, MsgIcon::Critical);
        }
        EXPECT_EQ(s().Params().FichierTraduction, fichier);
        EXPECT_EQ(tr().TabMessages[12], "Ouverture du BL OK sur HOST n°");
        EXPECT_EQ(fenetre.findChild<QObject*>("Command1")->property("text").toString(), "Fermer");
    }
}

// Some captions are placeholders that a translator should not receive. The lists mark the borders
// of the rule: "S12" is a marker but "S123" and "S1a" are texts, "F-2" is a marker but "F-3" is
// not, a lower-case "x" is one but "X" is not, and "info" needs digits after it. A function key in
// brackets is a marker even with words behind it.
TEST(TraductionsRegles, MarkersAreNoRealTexts)
{
    for (const char* marque : {"-", "x", "%", "S1", "S12", "S-1", "[F3]", "[F10] valider", "F-1", "F-2", "info3",
                               "info12", "125", "12,5", "-3"})
        EXPECT_FALSE(Traductions::EstTexteReel(U(marque))) << marque;
    for (const char* texte : {"Fermer", "S", "S1a", "Sortie", "S123", "F-3", "X", "info", "information", "1er"})
        EXPECT_TRUE(Traductions::EstTexteReel(U(texte))) << texte;
}

TEST(TraductionsRegles, ControlNamesAndKinds)
{
    QObject fenetre;
    QObject* option = Controle(&fenetre, "Option1", "OptionButton", "Choix");
    // Controls of one array share an object name, so the index is added to tell their rows apart:
    // name "Option1" with index 2 gives "Option1 (2)". Without an index property the name is used
    // alone.
    option->setProperty("index", 2);
    EXPECT_EQ(Traductions::NomControle(*option), "Option1 (2)");
    EXPECT_EQ(Traductions::TypeControle(*option), "OptionButton");

    QObject* simple = Controle(&fenetre, "Lbl_Titre", "Label", "Titre");
    EXPECT_EQ(Traductions::NomControle(*simple), "Lbl_Titre");
    // A "%1" in the control's own name is kept, never taken for the index's place.
    QObject* marque = Controle(&fenetre, "Option%1", "OptionButton", "Choix");
    marque->setProperty("index", 3);
    EXPECT_EQ(Traductions::NomControle(*marque), "Option%1 (3)");

    // Unnamed objects and Qt's inner parts are not controls; a plain object has no kind.
    EXPECT_EQ(Traductions::TypeControle(*Controle(&fenetre, "", "Label", "x")), "");
    EXPECT_EQ(Traductions::TypeControle(*Controle(&fenetre, "qt_tabwidget_tabbar", "Label", "x")), "");
    QObject plain;
    plain.setObjectName("Timer1");
    EXPECT_EQ(Traductions::TypeControle(plain), "");

    // The identifier belongs to the French message of that number. The French texts end at 75, so
    // 76 has no name even though a translation may fill that entry.
    EXPECT_EQ(Traductions::NomMessage(12), "mOuvertureBLOk");
    EXPECT_EQ(Traductions::NomMessage(76), "");
}

// A text the base does not know yet is recorded with its French default, ready for a translator,
// and the window itself is left unchanged. The controls below cover the different kinds and the
// cases that must not produce a row.
TEST_F(TraductionsTest, UnknownTextsGetARowAndStayFrench)
{
    tr().DefinitAccesOnglets(std::make_shared<OngletsFactices>());
    QObject fenetre;
    fenetre.setObjectName("FrmParamsChg");
    // Longer than the 200 characters kept in the row, so the expected value below is the first 200
    // of these 250.
    const QString long250 = QString(250, QLatin1Char('a'));
    Controle(&fenetre, "Bt_Valider", "CommandButton", "Valider");
    Controle(&fenetre, "Bt_Fermer", "CommandButton", "x");                 // marker, no tip: no row
    Controle(&fenetre, "Lbl_Pourcent", "Label", "%", "taux en pourcent"); // marker with a tip
    Controle(&fenetre, "Lbl_Long", "Label", long250);
    Controle(&fenetre, "Chk_Auto", "CheckBox", "Automatique", "cycle automatique");
    Controle(&fenetre, "Frame1", "Frame", "Réglages");
    Controle(&fenetre, "Txt_Code", "TextBox", "", "code du produit");
    Controle(&fenetre, "Fstatus", "TextBox", "Zone message", "messages");  // the message zone
    Controle(&fenetre, "Img_Logo", "Image", "", "logo");
    Controle(&fenetre, "Pic_Vide", "PictureBox", "légende ignorée");     // tip only, none here
    Controle(&fenetre, "mnuFichier", "Menu", "Fichier", "bulle ignorée");
    Controle(&fenetre, "mnuSep", "Menu", "-");
    Controle(&fenetre, "Lst_Liste", "ListBox", "élément");               // nothing to translate
    QObject* option = Controle(&fenetre, "Option1", "OptionButton", "Choix 2");
    option->setProperty("index", 2);
    QObject* onglets = Controle(&fenetre, "SSTab1", "SSTab", "");
    // The middle caption is a marker. It gets no row, but it still counts as a position, so the
    // third tab is recorded as "SSTab1 (2)" and not as "SSTab1 (1)".
    onglets->setProperty("onglets", QStringList{U("Général"), "S1", U("Réglages")});
    QObject* enfant = Controle(onglets, "Lbl_DansOnglet", "Label", "Dans l'onglet"); // nested control

    tr().TraduitFormulaire(&fenetre);
    tr().TraduitFormulaire(&fenetre); // found again: no second row

    // Compared as a whole, so a row too many fails just like a missing one. Absent on purpose are
    // Bt_Fermer, Fstatus, Pic_Vide, mnuSep and Lst_Liste. For a picture the text column stays
    // empty, for a menu the tip column does.
    const std::map<QString, QStringList> attendu = {
        {"Bt_Valider", {"CommandButton", "Valider", ""}},
        {"Lbl_Pourcent", {"Label", "%", "taux en pourcent"}},
        {"Lbl_Long", {"Label", QString(200, QLatin1Char('a')), ""}},
        {"Chk_Auto", {"CheckBox", "Automatique", "cycle automatique"}},
        {"Frame1", {"Frame", U("Réglages"), ""}},
        {"Txt_Code", {"TextBox", "", "code du produit"}},
        {"Img_Logo", {"Image", "", "logo"}},
        {"mnuFichier", {"Menu", "Fichier", ""}},
        {"Option1 (2)", {"OptionButton", "Choix 2", ""}},
        {"SSTab1 (0)", {"SSTab", U("Général"), ""}},
        {"SSTab1 (2)", {"SSTab", U("Réglages"), ""}},
        {"Lbl_DansOnglet", {"Label", "Dans l'onglet", ""}},
    };
    EXPECT_EQ(LignesDe("FrmParamsChg"), attendu);
    // A new row must leave the translation empty: a French text copied into Tcaption would look
    // like finished work.
    for (const QSqlRecord& r : Lignes()) {
        EXPECT_EQ(r.value("Tcaption").toString(), "");
        EXPECT_EQ(r.value("tcommentaire").toString(), "");
        EXPECT_FALSE(r.value("tDate").toString().isEmpty());
    }
    EXPECT_EQ(enfant->property("text").toString(), "Dans l'onglet");
    EXPECT_EQ(onglets->property("onglets").toStringList(), (QStringList{U("Général"), "S1", U("Réglages")}));
    EXPECT_TRUE(t.op.prompts.isEmpty());
}

// A row applies when window, kind and name all match. Caption and tip are handled separately, so
// one may be translated while the other stays French. Each control below has a row that matches
// fully, in part or not at all.
TEST_F(TraductionsTest, TranslatedCaptionsAndTipsApplied)
{
    tr().DefinitAccesOnglets(std::make_shared<OngletsFactices>());
    const QString f = "FrmListe";
    Ajoute(f, "CommandButton", "Bt_Imprimer", "Print", "Print the list");
    Ajoute(f, "Label", "Lbl_Titre", "   ", "Title");         // blank caption: French stays
    Ajoute(f, "OptionButton", "Option1 (1)", " Second", "");  // applied untrimmed
    Ajoute(f, "TextBox", "Fstatus", "Messages", "");          // added by hand: still applied
    Ajoute(f, "Image", "Img_Logo", "ignored", "Logo");        // pictures take the tip only
    Ajoute(f, "Menu", "mnuFichier", "File", "ignored");       // menus have no tip
    Ajoute(f, "SSTab", "SSTab1 (1)", "Settings", "");
    Ajoute(f, "Label", "Lbl_Autre", "wrong kind", "");        // row of another kind
    Ajoute("FrmGraph", "CommandButton", "Bt_Imprimer", "other window", "");

    QObject fenetre;
    fenetre.setObjectName(f);
    QObject* imprimer = Controle(&fenetre, "Bt_Imprimer", "CommandButton", "Imprimer", "Imprime la liste");
    QObject* titre = Controle(&fenetre, "Lbl_Titre", "Label", "Titre");
    QObject* option0 = Controle(&fenetre, "Option1", "OptionButton", U("Première"));
    // Both option buttons are called "Option1", and just the index separates them. The row
    // "Option1 (1)" must therefore reach the second button and leave the first in French.
    option0->setProperty("index", 0);
    QObject* option1 = Controle(&fenetre, "Option1", "OptionButton", "Seconde");
    option1->setProperty("index", 1);
    QObject* zone = Controle(&fenetre, "Fstatus", "TextBox", "Zone message Fstatus");
    QObject* logo = Controle(&fenetre, "Img_Logo", "Image", "", "logo");
    QObject* menu = Controle(&fenetre, "mnuFichier", "Menu", "Fichier", "fichiers");
    // The base knows this name as a Label, but the control is a CommandButton. The kind is part of
    // the match, so the caption must stay "Autre".
    QObject* autre = Controle(&fenetre, "Lbl_Autre", "CommandButton", "Autre");
    QObject* onglets = Controle(&fenetre, "SSTab1", "SSTab", "");
    onglets->setProperty("onglets", QStringList{U("Général"), U("Réglages")});

    tr().TraduitFormulaire(&fenetre);

    auto texte = [](QObject* c) { return c->property("text").toString(); };
    auto bulle = [](QObject* c) { return c->property("toolTip").toString(); };
    EXPECT_EQ(texte(imprimer), "Print");
    EXPECT_EQ(bulle(imprimer), "Print the list");
    // The caption in the row holds blanks only and is ignored, yet the tip of the same row is
    // applied.
    EXPECT_EQ(texte(titre), "Titre");
    EXPECT_EQ(bulle(titre), "Title");
    EXPECT_EQ(texte(option0), U("Première"));
    EXPECT_EQ(texte(option1), " Second");
    EXPECT_EQ(texte(zone), "Messages");
    EXPECT_EQ(texte(logo), "");
    EXPECT_EQ(bulle(logo), "Logo");
    EXPECT_EQ(texte(menu), "File");
    EXPECT_EQ(bulle(menu), "fichiers");
    EXPECT_EQ(texte(autre), "Autre");
    EXPECT_EQ(onglets->property("onglets").toStringList(), (QStringList{U("Général"), "Settings"}));
}

TEST_F(TraductionsTest, WindowsChosenByNameAndLoadHandlerRule)
{
    Ajoute("FrmListe", "CommandButton", "Command1", "Close", "");
    Ajoute("FrmGraph", "CommandButton", "Command1", "Close graph", "");
    QObject liste, graph;
    liste.setObjectName("FrmListe");
    graph.setObjectName("FrmGraph");
    QObject* fermerListe = Controle(&liste, "Command1", "CommandButton", "Fermer");
    QObject* fermerGraph = Controle(&graph, "Command1", "CommandButton", "Fermer");

    // The list holds the loaded windows and the name picks one of them; an empty name takes them
    // all. Both windows have a control called "Command1", so the texts also show that rows are
    // kept apart by window.
    tr().TraduitFormulaire({&liste, &graph}, "FrmGraph");
    EXPECT_EQ(fermerListe->property("text").toString(), "Fermer");
    EXPECT_EQ(fermerGraph->property("text").toString(), "Close graph");
    tr().TraduitFormulaire({&liste, &graph}, ""); // every loaded window
    EXPECT_EQ(fermerListe->property("text").toString(), "Close");

    // Loaded only to be translated: the name is compared without regard to case.
    fermerListe->setProperty("text", "Fermer");
    tr().FormEnTraduction = "FRMLISTE";
    // The result tells the load handler whether this window is the one named in FormEnTraduction,
    // that is, loaded just to be translated. "FRMLISTE" matches "FrmListe". The caption was put
    // back to French above, so the change to "Close" comes from this call.
    EXPECT_TRUE(tr().TraduitAuChargement(&liste));
    EXPECT_EQ(fermerListe->property("text").toString(), "Close");
    EXPECT_FALSE(tr().TraduitAuChargement(&graph));
    tr().FormEnTraduction.clear();
    // With FormEnTraduction empty no window was loaded for translation alone, so the window must
    // be treated as a normal one.
    EXPECT_FALSE(tr().TraduitAuChargement(&liste));

    // Without a base nothing is translated, the rule still holds.
    s().Params().FichierTraduction.clear();
    fermerListe->setProperty("text", "Fermer");
    tr().FormEnTraduction = "FrmListe";
    EXPECT_TRUE(tr().TraduitAuChargement(&liste));
    EXPECT_EQ(fermerListe->property("text").toString(), "Fermer");
    EXPECT_TRUE(t.op.prompts.isEmpty());
}

// The translator lets pending events run while it works on a window, so a handler may delete a
// control, or the window itself, before the translator gets to it. Pointers gathered at the start
// must therefore be checked again before use.
TEST_F(TraductionsTest, ControlsDeletedByAHandlerMeanwhileAreSkipped)
{
    // Allocated on the heap because the second part deletes the window from a handler. A window on
    // the stack would be destroyed twice.
    auto* fenetre = new QObject;
    fenetre->setObjectName("FrmGraph");
    QPointer<QObject> dernier;
    for (int i = 0; i < 5; ++i)
        dernier = Controle(fenetre, QString("Lbl_%1").arg(i), "Label", QString("Texte %1").arg(i));
    // Runs while the window is translated, as an operator's click would.
    QTimer::singleShot(0, [&] { delete dernier; });
    tr().TraduitFormulaire(fenetre);
    EXPECT_TRUE(dernier.isNull());
    // Five labels less the one deleted before its turn leaves four rows. A fifth row would mean
    // that the timer had fired too late to test anything.
    EXPECT_EQ(LignesDe("FrmGraph").size(), 4u);

    // Watches the window, because the plain pointer keeps its old value after the deletion. The
    // timer's lambda captures locals by reference, so it has to run before this test returns; the
    // null check below confirms that it did.
    QPointer<QObject> garde(fenetre);
    QTimer::singleShot(0, [&] { delete fenetre; });
    tr().TraduitFormulaire(fenetre);
    EXPECT_TRUE(garde.isNull());
    EXPECT_TRUE(t.op.prompts.isEmpty());
}

TEST_F(TraductionsTest, MessageRowsRebuiltFromTheMessageTable)
{
    // Both the name and the French default of this row are out of date. The rebuild must refresh
    // those two and keep the translation in Tcaption.
    Ajoute("ModuleMsg", "msg00012", "mAncienNom", "Delivery note opened"); // tdefcaption 'ancien'
    Ajoute("ModuleMsg", "msg00099", "mDisparu", "gone");
    Ajoute("FrmUlmix", "CommandButton", "Bt_Quit", "Quit");

    tr().CreationBaseMessages();

    ASSERT_EQ(t.op.prompts.size(), 1);
    EXPECT_EQ(t.op.prompts[0].icon, MsgIcon::Information);
    // The counts follow from the rows above: message 12 exists and is modified, the other 74 of
    // the 75 are created, and the row for 99 is deleted because no French message has that number.
    // The FrmUlmix row belongs to a window and is not counted.
    EXPECT_EQ(t.op.prompts[0].text, "base:" + chemin +
                                        U("\rNombre de messages                : 75\r\r"
                                          "Nombre de messages Modifiées : 1\r"
                                          "Nombre de messages Créés      : 74\r"
                                          "Nombre de messages supprimés :1"));
    const QList<QSqlRecord> msg = Lignes("Tformulaire = 'ModuleMsg'");
    ASSERT_EQ(msg.size(), 75);
    // Rows come in order of insertion. Message 12 was there before the rebuild, so it is first;
    // the created rows follow from number 1, which puts "msg00001" at position 1.
    const QSqlRecord& douze = msg.first(); // the row kept its translation
    EXPECT_EQ(douze.value("Ttype").toString(), "msg00012");
    EXPECT_EQ(douze.value("Tname").toString(), "mOuvertureBLOk");
    EXPECT_EQ(douze.value("Tcaption").toString(), "Delivery note opened");
    EXPECT_EQ(douze.value("tdefcaption").toString(), U("Ouverture du BL OK sur HOST n°"));
    const QSqlRecord& un = msg.at(1);
    EXPECT_EQ(un.value("Ttype").toString(), "msg00001");
    EXPECT_EQ(un.value("Tname").toString(), "mMessageTest");
    EXPECT_EQ(un.value("tdefcaption").toString(), "message de test");
    EXPECT_EQ(Lignes("Tformulaire = 'FrmUlmix'").size(), 1);

    QFile liste(t.env.baseFolder() + "Temp/ListeMessagesUlmix.txt");
    ASSERT_TRUE(liste.open(QIODevice::ReadOnly));
    const QStringList lignes = QString::fromUtf8(liste.readAll()).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lignes.size(), 75);
    // Lines start with message 1, so message 12 is at index 11. The type is padded with blanks to
    // 10 characters and the name is padded as well, which keeps the columns aligned.
    EXPECT_EQ(lignes.at(11), U("|msg00012  |mOuvertureBLOk                |Ouverture du BL OK sur HOST n°|"));

    // The developer button: a second pass finds everything in place, then the
    // translations reach the table.
    tr().TabMessages[12] = "dirty";
    tr().ActionCreationBaseMessages();
    ASSERT_EQ(t.op.prompts.size(), 2);
    EXPECT_TRUE(t.op.prompts[1].text.endsWith(U("Modifiées : 0\rNombre de messages Créés      : 0\r"
                                                "Nombre de messages supprimés :0")));
    EXPECT_EQ(Lignes("Tformulaire = 'ModuleMsg'").size(), 75);
    EXPECT_EQ(tr().TabMessages[12], "Delivery note opened");

    // Refused without a base.
    s().Params().FichierTraduction.clear();
    tr().ActionCreationBaseMessages();
    ASSERT_EQ(t.op.prompts.size(), 3);
    EXPECT_EQ(t.op.prompts[2].text, U("Impossible de créer la base de message car aucune base de traduction n'est définie"));
    EXPECT_EQ(t.op.prompts[2].icon, MsgIcon::Critical);
}

// On a full disk the message list is not written: the earlier list stays whole, the operator
// gets the critical box, and the base is left as it was.
TEST_F(TraductionsTest, MessageListOnAFullDiskLeavesTheEarlierListAndTheBase)
{
    // The small file system covers the Temp folder, where the message list is written. It is
    // declared before the QFile, so the file is destroyed and closed first when the test ends.
    DisquePlein disque(t.env.baseFolder() + "Temp", 1024 * 1024);
    if (!disque.Monte())
        GTEST_SKIP() << "no right to mount a small file system here";
    // Hides the fixture member of the same name: in this test chemin is the message list, not the
    // translation base.
    const QString chemin = t.env.baseFolder() + "Temp/ListeMessagesUlmix.txt";
    // A first run with room on the disk writes the list and the rows that the failing run is
    // compared with.
    tr().CreationBaseMessages();
    QFile liste(chemin);
    ASSERT_TRUE(liste.open(QIODevice::ReadOnly));
    const QByteArray avant = liste.readAll();
    liste.close();
    ASSERT_EQ(t.op.prompts.size(), 1);

    ASSERT_TRUE(disque.Remplit());
    const QString texte = tr().TabMessages[12];
    // Gives the second run something new to write. Without a difference, an unchanged list and an
    // unchanged row would prove nothing.
    tr().TabMessages[12] = "changed";
    tr().CreationBaseMessages();
    ASSERT_EQ(t.op.prompts.size(), 2);
    EXPECT_EQ(t.op.prompts[1].icon, MsgIcon::Critical);
    EXPECT_EQ(t.op.prompts[1].title, "Creation base de Messages");
    EXPECT_TRUE(t.op.prompts[1].text.startsWith(chemin + "\r")) << t.op.prompts[1].text.toStdString();
    ASSERT_TRUE(liste.open(QIODevice::ReadOnly));
    EXPECT_EQ(liste.readAll(), avant);
    const QList<QSqlRecord> msg = Lignes("Tformulaire = 'ModuleMsg' AND Ttype = 'msg00012'");
    ASSERT_EQ(msg.size(), 1);
    // The old French text is still stored, so "changed" did not reach the base: when the list
    // cannot be written, the rows are not updated either.
    EXPECT_EQ(msg.front().value("tdefcaption").toString(), texte);
}

} // namespace traductions_test
