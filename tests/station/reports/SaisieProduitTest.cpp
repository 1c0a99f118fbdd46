#include "peers/productbase/TarvexStandIn.h"
#include "peers/siblings/BrelithUdp.h"
#include "platform/settings/SettingsStore.h"
#include "station/reports/SaisieProduit.h"
#include "tests/support/StockFixture.h"
#include "tests/support/TestBases.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

namespace saisie_produit_test {

using peers::PageTarvex;
using peers::TarvexStandIn;

namespace {

// Shared key of the product under test: Produit() inserts it by default and Champ() reads back its
// row, so a test that needs a second product has to pick another code.
const QString kCip = QStringLiteral("3400935555551");

// Fixture for the tests that need no online lookup. Its card is built on the station from the
// StockTest base, so rows written through magasin, Insere or Execute are the ones the card reads.
class SaisieProduitTest : public StockTest {
protected:
    SaisieProduitTest()
    {
        // The default locale belongs to the whole process and decides how numbers are read from
        // text: the size tests type 44,5 and 50,5 with a decimal comma. Without the reset in the
        // destructor, later tests in the same run would inherit French.
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        // A fixed clock makes the save stamps predictable: the journal test expects DateModif
        // 2026-12-13 and heureModif 10:20:30.
        fiche.Maintenant = [] { return QDateTime(QDate(2026, 12, 13), QTime(10, 20, 30)); };
    }
    ~SaisieProduitTest() override { QLocale::setDefault(QLocale::c()); }

    // The product, 45 wide, 30 high, 100 long, to be loaded and present unless said.
    void Produit(const QVariantMap& autres = {})
    {
        QVariantMap c{{"CIP", kCip}, {"LIBELLE", "DOLIPRANE 500"}, {"LargBoite", 45}, {"HautBoite", 30},
                      {"LongBoite", 100}, {"PRESENT", 1}, {"aCharger", 1}, {"QmaxEtagereULMIX", -1}};
        // QVariantMap::insert replaces the value of an existing key, so an entry in autres
        // overrides the default above and a new key adds a column. For example {"PRESENT", 0}
        // turns the present product into an absent one.
        for (auto it = autres.cbegin(); it != autres.cend(); ++it)
            c.insert(it.key(), it.value());
        Insere("PRODUITS", c);
    }
    // Gives the journal in writing order, one string per row with the columns joined by a bar,
    // such as ProdLIB|code|new label. An empty list means that nothing was journalled.
    QStringList Journal()
    {
        return LignesBase(db(), "SELECT QuoiModif, ElementModif, DetailModif FROM MemoModifProduitsParams ORDER BY OrdreModif");
    }
    // The column is pasted into the SQL because a name cannot be a bound parameter. This also lets
    // a caller pass an expression, as the size test does with typeof(LargBoite).
    QVariant Champ(const QString& colonne) { return Valeur("SELECT " + colonne + " FROM PRODUITS WHERE CIP = ?", {kCip}); }
    // Counts back from the real clock, not from the fixed fiche.Maintenant, so the measure ages in
    // the colour test are relative to the day the test runs.
    QString JourIlYA(int jours) { return platform::SqlDateTime(QDateTime::currentDateTime().addDays(-jours)); }

    SaisieProduit fiche{s()};
};

} // namespace

TEST_F(SaisieProduitTest, RobotBoxesListEveryStationsBoxWithItsPlace)
{
    Produit();
    magasin.Plateau("A03", 120, 1100, 700, 80, 1);
    struct Boite {
        const char *zone, *lieu;
        int posX, posY, station;
    };
    // Holds the keys of the boxes in insertion order, which is not the order expected in the list:
    // index[0] is the box on A03, index[2] the one in the gripper. index[4], the zone 'A' box, is
    // in no expected line.
    QList<qint32> index;
    for (const Boite& b : {Boite{"E", "A03", 530, 45, 2}, Boite{"T", "A0203", 0, 7, 1}, Boite{"G", "", 0, 0, 1},
                           Boite{"E", "Z09", 300, 120, 1}, Boite{"A", "C0312", 0, 0, 1}})
        index << magasin.Boite({{"Cip", kCip}, {"Zone", b.zone}, {"Lieu", b.lieu}, {"PosX", b.posX}, {"PosY", b.posY},
                                {"CodeChargeur", b.station}, {"DateInsertion", "2026-03-10 08:00:00"},
                                {"DatePeremption", "2027-05-31"}});
    // Another product's box on the same tray checks that the list is filtered by product code and
    // not by place.
    magasin.Boite({{"Cip", "autre"}, {"Zone", "E"}, {"Lieu", "A03"}, {"PosX", 200}});

    // The expected distance on a described tray is the box position less the tray's 120: 530 - 120
    // gives A03-410. The depth is padded to three digits (45 gives y045), and the dates are cut to
    // month and year, 2026-03-10 becoming 03/26.
    fiche.MAJ_Liste_Prod_Ulmix(kCip);
    // In place order; the box on the tray nobody describes has its place without distance,
    // the machine's box none at all.
    EXPECT_EQ(fiche.ListeProdUlmix,
              QStringList({"Gripper  y000 03/26 05/27 1 " + QString::number(index[2]),
                           "T- A0203 y007 03/26 05/27 1 " + QString::number(index[1]),
                           "A03-410  y045 03/26 05/27 2 " + QString::number(index[0]),
                           "Z09-     y120 03/26 05/27 1 " + QString::number(index[3])}));

    // The list still holds four lines here, so an empty result shows that an unknown code clears
    // the previous product's boxes.
    fiche.MAJ_Liste_Prod_Ulmix("inconnu");
    EXPECT_TRUE(fiche.ListeProdUlmix.isEmpty());
}

TEST_F(SaisieProduitTest, MachineChutesAreMarkedWhereTheBoxDoesNotFit)
{
    // Chute 60 wide, 40 high; the box of each case, or the chute changed.
    struct Cas {
        int largeur, hauteur, posZ;
        bool goulotte;
        const char* marque;
    };
    // The first case fits and each other case changes one thing. In width, 56 passes in a chute of
    // 60 and 57 does not; in height, a box may fill the whole 40 but not 41. A posZ of 0, a chute
    // without description and a box width of 0 are marked as well.
    const QList<Cas> cas{{56, 40, 500, true, ""},         {57, 40, 500, true, " defaut dim."},
                         {56, 41, 500, true, " defaut dim."}, {56, 40, 0, true, " defaut dim."},
                         {56, 40, 500, false, " defaut dim."}, {0, 40, 500, true, " defaut dim."}};
    int n = 0;
    for (const Cas& c : cas) {
        // Each case gets its own product and its own chute, so rows left by earlier cases cannot
        // change the line under test. Case 1 uses product 340091 and chute C0301.
        const QString cip = QStringLiteral("34009%1").arg(++n);
        const QString code = QStringLiteral("C03%1").arg(n, 2, 10, QLatin1Char('0'));
        magasin.Produit(cip, c.largeur, c.hauteur, 100);
        // The 1234 given here is expected as 234 in the list, and the date as 02/11/26.
        magasin.PosAuto(cip, "C", 3, n, 1234, -1, 0, "2026-11-02 09:00:00");
        if (c.goulotte)
            magasin.Goulotte(code, 800, c.posZ, 60, 40);
        fiche.MAJ_Liste_Goul_Brelith(cip);
        SCOPED_TRACE(code.toStdString());
        EXPECT_EQ(fiche.ListeGoulBrelith, QStringList{code + " 234 02/11/26" + c.marque});
    }
    fiche.MAJ_Liste_Goul_Brelith("inconnu");
    EXPECT_TRUE(fiche.ListeGoulBrelith.isEmpty());
}

TEST_F(SaisieProduitTest, LoadFillsTheCardAndUnknownCodesAreRefused)
{
    // A NULL call code must reach the card as an empty string. The product is also not to be
    // loaded, which is why the machine stock is expected at 0 although a position is filled below.
    Produit({{"CodeAppel2", QVariant()}, {"DateCreation", "2025-01-31"}, {"DateControlMesureBoite", "2026-12-01 10:00:00"},
             {"aCharger", 0}});
    magasin.MeubleAutomate("C", 2, 620);
    magasin.PosAuto(kCip, "C", 3, 12, 2, -1, 0, "2026-11-02 09:00:00");
    // One box in zone 'E' and one in zone 'A': a robot stock of 1 shows that the second is left
    // out.
    magasin.Boite({{"Cip", kCip}, {"Zone", "E"}, {"Lieu", "F01"}});
    magasin.Boite({{"Cip", kCip}, {"Zone", "A"}, {"Lieu", "C0312"}});

    // The unknown code is tried on a fresh card, so the checks show that a refused load neither
    // opens the card nor leaves the code in it.
    EXPECT_EQ(fiche.LoadProduits("inconnu"), "Err:XXX");
    EXPECT_FALSE(fiche.FicheVisible);
    EXPECT_TRUE(fiche.Cip.isEmpty());

    EXPECT_EQ(fiche.LoadProduits(kCip), "Ok");
    EXPECT_EQ(fiche.Cip, kCip);
    EXPECT_EQ(fiche.Libelle, "DOLIPRANE 500");
    EXPECT_EQ(fiche.CodeAppel2, "");
    EXPECT_EQ(QStringList({fiche.Largeur, fiche.Hauteur, fiche.Longueur}), QStringList({"45", "30", "100"}));
    EXPECT_EQ(fiche.DateCreation, "31/01/25");
    EXPECT_EQ(fiche.DateControlMesure, "01/12/26");
    EXPECT_FALSE(fiche.ACharger);
    EXPECT_TRUE(fiche.Present);
    // The machine's figures count only products to be loaded; the robot's every zone but 'A'.
    EXPECT_EQ(fiche.StockBrelith, "0");
    EXPECT_EQ(fiche.StockUlmix, "1");
    // Filling the fields by a load does not count as an edit, so the save button stays hidden.
    EXPECT_FALSE(fiche.EnregistreVisible);
    EXPECT_TRUE(fiche.FicheVisible);
}

TEST_F(SaisieProduitTest, StoredQuantityShowsItsModeAndAutomaticIsSavedAsMinusOne)
{
    struct Cas {
        QVariant stocke;
        const char* affiche;
        int mode;
        bool visible;
        int sauve;
    };
    // Both NULL and a negative quantity such as -5 are shown as -1 in automatic mode, and saving
    // the untouched card writes -1 over them. Zero is a real manual quantity and must not be taken
    // for automatic.
    for (const Cas& c : {Cas{QVariant(), "-1", SaisieProduit::kModeAutomatique, false, -1},
                         Cas{-5, "-1", SaisieProduit::kModeAutomatique, false, -1},
                         Cas{0, "0", SaisieProduit::kModeManuel, true, 0},
                         Cas{12, "12", SaisieProduit::kModeManuel, true, 12}}) {
        SCOPED_TRACE(c.stocke.toString().toStdString());
        // The same code is inserted again for each case, so the previous row has to go first.
        Execute("DELETE FROM PRODUITS");
        Produit({{"QmaxEtagereULMIX", c.stocke}});
        ASSERT_EQ(fiche.LoadProduits(kCip), "Ok");
        EXPECT_EQ(fiche.Qmax, c.affiche);
        EXPECT_EQ(fiche.ModeQmax, c.mode);
        EXPECT_EQ(fiche.QmaxVisible, c.visible);
        ASSERT_EQ(fiche.SaveProduits(), "Ok");
        EXPECT_EQ(Champ("QmaxEtagereULMIX").toInt(), c.sauve);
    }
    // Any other value selects nothing.
    fiche.Qmax = "-0.5";
    // The value -0.5 lies between -1, which means automatic, and 0, which is already manual, so
    // neither mode may be chosen and the quantity box stays hidden.
    fiche.AfficheModeQmax();
    EXPECT_EQ(fiche.ModeQmax, SaisieProduit::kModeAucun);
    EXPECT_FALSE(fiche.QmaxVisible);
}

TEST_F(SaisieProduitTest, ManualModeProposesHalfTheMachineCapacity)
{
    // Chutes of 920 and 520 mm hold 9 and 5 boxes of 100 mm; a product without any gets 10.
    magasin.MeubleAutomate("C", 2, 920);
    magasin.MeubleAutomate("D", 2, 520);
    struct Cas {
        const char* meuble;
        const char* avant;
        const char* propose;
    };
    // Half of 9 and half of 5 boxes are 4.5 and 2.5, proposed as 4 and 2. Text that is no number,
    // such as abc, is replaced by the proposal just like -1, while an existing quantity of 7 is
    // kept.
    for (const Cas& c : {Cas{"C", "-1", "4"}, Cas{"D", "-1", "2"}, Cas{nullptr, "-1", "10"}, Cas{"C", "abc", "4"},
                         Cas{"C", "7", "7"}}) {
        SCOPED_TRACE(std::string(c.avant) + " " + (c.meuble ? c.meuble : "-"));
        Execute("DELETE FROM PRODUITS");
        Execute("DELETE FROM posauto");
        // Both flags start at 0 so that the card is loaded with them off; finding them on after
        // ChoixModeQmax then shows that choosing manual mode switches them on.
        Produit({{"PRESENT", 0}, {"aCharger", 0}});
        if (c.meuble)
            magasin.PosAuto(kCip, c.meuble, 1, 1, 0, -1, 0, "2026-11-02 09:00:00");
        ASSERT_EQ(fiche.LoadProduits(kCip), "Ok");
        // The machine counts only products present and to be loaded.
        Execute("UPDATE PRODUITS SET PRESENT = 1, aCharger = 1");
        fiche.Qmax = c.avant;
        fiche.ChoixModeQmax(SaisieProduit::kModeManuel);
        EXPECT_EQ(fiche.Qmax, c.propose);
        EXPECT_EQ(fiche.ModeQmax, SaisieProduit::kModeManuel);
        EXPECT_TRUE(fiche.QmaxVisible);
        EXPECT_TRUE(fiche.ACharger);
        EXPECT_TRUE(fiche.Present);
        EXPECT_TRUE(fiche.EnregistreVisible);
    }
    // Going back to automatic drops the 7 left by the last case and hides the quantity box again.
    fiche.ChoixModeQmax(SaisieProduit::kModeAutomatique);
    EXPECT_EQ(fiche.Qmax, "-1");
    EXPECT_FALSE(fiche.QmaxVisible);

    // BorneQmax holds the typed quantity between -1 and 999, both included: 1500 becomes 999, -3
    // becomes -1, and the two limits stay as they are.
    for (auto [tape, borne] : {std::pair{"1500", "999"}, std::pair{"-3", "-1"}, std::pair{"999", "999"},
                               std::pair{"-1", "-1"}}) {
        fiche.Qmax = tape;
        fiche.BorneQmax();
        EXPECT_EQ(fiche.Qmax, borne) << tape;
    }
}

TEST_F(SaisieProduitTest, MeasureButtonColourAndWhatClearsTheMeasure)
{
    struct Couleur {
        int jours; // -1: no measure
        const char* defaut;
        quint32 couleur;
    };
    // The age decides first: at 29 days the button is green even with an error text. From 30 days
    // it is red with an error and cyan without one, and a product never measured is cyan too.
    for (const Couleur& c : {Couleur{29, "", SaisieProduit::kVert}, Couleur{30, "", SaisieProduit::kCyan},
                             Couleur{-1, "", SaisieProduit::kCyan}, Couleur{30, "x", SaisieProduit::kRouge},
                             Couleur{29, "x", SaisieProduit::kVert}}) {
        SCOPED_TRACE(c.jours);
        Execute("DELETE FROM PRODUITS");
        // A negative jours stores NULL as the date, which stands for a product without a measure.
        Produit({{"DateControlMesureBoite", c.jours < 0 ? QVariant() : QVariant(JourIlYA(c.jours))},
                 {"ErreurControlMesureBoite", c.defaut}});
        ASSERT_EQ(fiche.LoadProduits(kCip), "Ok");
        EXPECT_EQ(fiche.CouleurMesure, c.couleur);
    }

    using C = SaisieProduit::Champ;
    struct Frappe {
        std::optional<C> champ; // none: "Force mesure"
        bool efface;
    };
    const QString defaut(37, QLatin1Char('7'));
    // A key typed in the width or length box, or the force button, drops the measure. Height,
    // label and quantity leave it alone, though they still bring up the save button.
    for (const Frappe& f : {Frappe{C::Largeur, true}, Frappe{C::Longueur, true}, Frappe{std::nullopt, true},
                            Frappe{C::Hauteur, false}, Frappe{C::Libelle, false}, Frappe{C::Qmax, false}}) {
        Execute("DELETE FROM PRODUITS");
        // Kept in a variable because a second call to JourIlYA could give another second, and the
        // date is compared as exact text after the save.
        const QString mesure = JourIlYA(3);
        Produit({{"DateControlMesureBoite", mesure}, {"ErreurControlMesureBoite", defaut}});
        ASSERT_EQ(fiche.LoadProduits(kCip), "Ok");
        if (f.champ)
            fiche.Frappe(*f.champ, "4");
        else
            fiche.ForceMesure();
        EXPECT_TRUE(fiche.EnregistreVisible);
        ASSERT_EQ(fiche.SaveProduits(), "Ok");
        SCOPED_TRACE(f.champ ? static_cast<int>(*f.champ) : -1);
        // Checked in the base after SaveProduits: date and error text are either both cleared or
        // both kept unchanged.
        EXPECT_EQ(Champ("DateControlMesureBoite").isNull(), f.efface);
        EXPECT_EQ(Champ("ErreurControlMesureBoite").toString(), f.efface ? QString() : defaut);
        if (!f.efface) {
            EXPECT_EQ(Champ("DateControlMesureBoite").toString(), mesure);
        }
    }
}

TEST_F(SaisieProduitTest, SizesAreCheckedBeforeSaving)
{
    Produit();
    struct Cas {
        const char *largeur, *hauteur, *longueur, *message;
        int stocke;
    };
    const QString incoherent = "DIMENSION(S) INCOHERENTE(S) (L<20 ou l>L ou H>l)";
    // The width may pass the length slightly: 51 on 50 is saved, 60 on 50 is refused. Lengths of
    // 19 and 321 and a height of 52 on a width of 50 are refused too. Zero or unreadable text
    // counts as a missing size. The last case must stay last, because the type check after the
    // loop reads the row it saved.
    for (const Cas& c : {Cas{"51", "30", "50", "", 51}, Cas{"60", "30", "50", "I", 0}, Cas{"50", "30", "321", "I", 0},
                         Cas{"10", "10", "19", "I", 0}, Cas{"50", "52", "100", "I", 0}, Cas{"0", "30", "100", "M", 0},
                         Cas{"45", "abc", "100", "M", 0}, Cas{"50,5", "30", "50", "", 50}}) {
        SCOPED_TRACE(std::string(c.largeur) + "x" + c.hauteur + "x" + c.longueur);
        ASSERT_EQ(fiche.LoadProduits(kCip), "Ok");
        fiche.Largeur = c.largeur;
        fiche.Hauteur = c.hauteur;
        fiche.Longueur = c.longueur;
        QString message;
        const bool ferme = fiche.Enregistre(message);
        const QString attendu = c.message[0] == 'I' ? incoherent : c.message[0] == 'M' ? "MANQUE DIMENSION(S)" : "";
        EXPECT_EQ(message, attendu);
        // Enregistre returns true, letting the card close, exactly when it has no message to show.
        EXPECT_EQ(ferme, attendu.isEmpty());
        if (ferme) {
            EXPECT_EQ(Champ("LargBoite").toInt(), c.stocke);
        }
    }
    // 50.5 is stored as the 50 the check used (halves to even), never as a fraction.
    EXPECT_EQ(Champ(testbases::OnServer() ? "CAST(pg_typeof(LargBoite) AS TEXT)" : "typeof(LargBoite)").toString(),
              "integer");
}

TEST_F(SaisieProduitTest, SaveJournalsLabelAndSizeChanges)
{
    Produit();
    ASSERT_EQ(fiche.LoadProduits(kCip), "Ok");
    // The spaces around the label are trimmed before it is cut to 30 characters; cutting first
    // would lose two letters of the label. The call code is cut from 60 to 50 characters and its
    // change leaves no journal row.
    fiche.Libelle = "  DOLIPRANE 1000 COMPRIMES SECABLES BOITE DE 8  ";
    fiche.CodeAppel2 = QString(60, QLatin1Char('9'));
    ASSERT_EQ(fiche.SaveProduits(), "Ok");
    EXPECT_EQ(Journal(), QStringList{"ProdLIB|" + kCip + "|DOLIPRANE 1000 COMPRIMES SECAB"});
    EXPECT_EQ(Champ("LIBELLE").toString(), "DOLIPRANE 1000 COMPRIMES SECAB");
    EXPECT_EQ(Champ("CodeAppel2").toString(), QString(50, QLatin1Char('9')));
    EXPECT_EQ(Champ("ModeModif").toString(), "modifULMIX");
    EXPECT_EQ(Champ("DateModif").toString(), "2026-12-13");
    EXPECT_EQ(Champ("heureModif").toString(), "10:20:30");
    EXPECT_FALSE(fiche.EnregistreVisible);

    Execute("DELETE FROM MemoModifProduitsParams");
    ASSERT_EQ(fiche.LoadProduits(kCip), "Ok");
    // A size change writes a ProdDIM row with all the sizes padded to four characters (46 gives
    // 0046), and ModeModif tells it apart from a label change.
    fiche.Largeur = "46";
    ASSERT_EQ(fiche.SaveProduits(), "Ok");
    EXPECT_EQ(Journal(), QStringList{"ProdDIM|" + kCip + "|l=0046;H=0030;L=0100;P=00000"});
    EXPECT_EQ(Champ("ModeModif").toString(), "Modif dim.");
    EXPECT_EQ(Champ("LargBoite").toInt(), 46);

    // The journal keeps the size as typed; the product the whole number.
    Execute("DELETE FROM MemoModifProduitsParams");
    // The text 44,5 already has four characters, so the journal shows it without padding, while
    // the product gets 44 because halves round to the even number.
    fiche.Largeur = "44,5";
    ASSERT_EQ(fiche.SaveProduits(), "Ok");
    EXPECT_EQ(Journal(), QStringList{"ProdDIM|" + kCip + "|l=44,5;H=0030;L=0100;P=00000"});
    EXPECT_EQ(Champ("LargBoite").toInt(), 44);

    // The service user is the author.
    Execute("DELETE FROM MemoModifProduitsParams");
    // The label is changed along with the user because a save without a change would leave no
    // journal row to read the author from.
    s().UtilisateurSav = "dupont";
    fiche.Libelle = "AUTRE";
    ASSERT_EQ(fiche.SaveProduits(), "Ok");
    EXPECT_EQ(LignesBase(db(), "SELECT QuiModif FROM MemoModifProduitsParams"), QStringList{"dupont"});

    // A label never stored is no change to journal.
    Execute("DELETE FROM MemoModifProduitsParams");
    // The label is emptied in the base behind the loaded card. An empty journal then shows that
    // the old label is the one found in the base when saving, not the one the card loaded.
    Execute("UPDATE PRODUITS SET LIBELLE = NULL");
    fiche.Libelle = "NOUVEAU";
    ASSERT_EQ(fiche.SaveProduits(), "Ok");
    EXPECT_TRUE(Journal().isEmpty());
    EXPECT_EQ(Champ("LIBELLE").toString(), "NOUVEAU");
}

TEST_F(SaisieProduitTest, CallCodeTypedOnTheDigitRowBecomesDigitsOnEnter)
{
    Produit();
    ASSERT_EQ(fiche.LoadProduits(kCip), "Ok");
    // These are the characters of the digit row of a French AZERTY keyboard without Shift, from 1
    // to 0: & gives 1, é gives 2 and à gives 0. The letter key must leave them alone; the carriage
    // return converts the whole text.
    fiche.CodeAppel2 = QString::fromUtf8("&é\"'(-è_çà");
    fiche.Frappe(SaisieProduit::Champ::CodeAppel2, "a");
    EXPECT_EQ(fiche.CodeAppel2, QString::fromUtf8("&é\"'(-è_çà"));
    fiche.Frappe(SaisieProduit::Champ::CodeAppel2, "\r");
    EXPECT_EQ(fiche.CodeAppel2, "1234567890");
}

TEST_F(SaisieProduitTest, FailedSavesAreReportedAndWriteNothing)
{
    Produit();
    ASSERT_EQ(fiche.LoadProduits(kCip), "Ok");
    // Width and label are both changed so that a save would write two journal rows and the
    // product. Each failure below can then show that none of these was kept.
    fiche.Largeur = "46";
    fiche.Libelle = "AUTRE";

    // A quantity that is no number names its field.
    fiche.Qmax = "abc";
    QString message;
    EXPECT_FALSE(fiche.Enregistre(message));
    EXPECT_TRUE(message.startsWith("Err:")) << message.toStdString();
    EXPECT_TRUE(message.contains("Q maxi Ulmix")) << message.toStdString();
    EXPECT_TRUE(message.contains("abc"));
    // A valid quantity again, so that the next refusals come from the database and not from this
    // field.
    fiche.Qmax = "3";

    // The journal cannot be written: neither the product nor any journal row is.
    Execute("ALTER TABLE MemoModifProduitsParams RENAME TO Cache");
    // With its table renamed, the journal insert fails. The name has to be restored before
    // Journal() is called, since that helper reads the same table.
    EXPECT_FALSE(fiche.Enregistre(message));
    EXPECT_TRUE(message.startsWith("Err:F98-")) << message.toStdString();
    Execute("ALTER TABLE Cache RENAME TO MemoModifProduitsParams");
    EXPECT_EQ(Champ("LargBoite").toInt(), 45);
    EXPECT_EQ(Champ("LIBELLE").toString(), "DOLIPRANE 500");
    EXPECT_TRUE(Journal().isEmpty());

    // The product cannot be written: its journal rows are not kept either.
    if (testbases::OnServer()) {
        Execute("CREATE FUNCTION verrou() RETURNS trigger LANGUAGE plpgsql AS "
                "$$ BEGIN RAISE EXCEPTION 'verrou'; END $$");
        Execute("CREATE TRIGGER verrou BEFORE UPDATE ON PRODUITS FOR EACH ROW EXECUTE FUNCTION verrou()");
    } else {
        Execute("CREATE TRIGGER verrou BEFORE UPDATE ON PRODUITS BEGIN SELECT RAISE(ABORT, 'verrou'); END");
    }
    // The trigger blocks updates of PRODUITS but not journal inserts, so an empty journal
    // afterwards means that both writes stand or fall together.
    EXPECT_FALSE(fiche.Enregistre(message));
    EXPECT_TRUE(message.contains("verrou")) << message.toStdString();
    EXPECT_TRUE(Journal().isEmpty());
    // PostgreSQL needs the table a trigger belongs to, while SQLite drops it by name alone.
    Execute(testbases::OnServer() ? "DROP TRIGGER verrou ON PRODUITS" : "DROP TRIGGER verrou");

    // The product gone meanwhile.
    Execute("DELETE FROM PRODUITS");
    // A save that finds no row to update must report Err:XXX, the same answer as loading an
    // unknown code, instead of passing for a success. A blank code gets that answer too.
    EXPECT_FALSE(fiche.Enregistre(message));
    EXPECT_EQ(message, "Err:XXX");
    fiche.Cip = "  ";
    EXPECT_EQ(fiche.SaveProduits(), "Err:XXX");
    EXPECT_TRUE(Journal().isEmpty());
    // The card keeps the operator's edits.
    EXPECT_EQ(fiche.Largeur, "46");
    EXPECT_EQ(fiche.Libelle, "AUTRE");
}

namespace {

// The card beside the online product base's stand-in.
class RecupTarvexTest : public ::testing::Test {
protected:
    RecupTarvexTest()
    {
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        EXPECT_TRUE(platform::SettingsStore::SaveSetting("VBulmix", "TARVEX", "MotCleProduits",
                                                         TarvexStandIn::MotCleParDefaut));
        EXPECT_NE(tarvex.ecoute(), 0);
        s.Params().URLProduits = tarvex.adresse();
        s.Params().PaysClient = "FR";
        s.Freres().ConnexionInternetOk = true;
        s.Web().DelaiMaxPageMs = 5000;
        Magasin(s.BaseDAO).Produit(kCip, 45, 30, 100, "DOLIPRANE 500");
        // The call code equals the one in Reponse, so it never counts as a difference. A fresh
        // measure date and the error text x are stored so that the tests can see whether a lookup
        // clears them.
        EXPECT_TRUE(s.BaseDAO
                        .exec("UPDATE PRODUITS SET CodeAppel2 = 'A1', DateControlMesureBoite = ?, "
                              "ErreurControlMesureBoite = 'x'",
                              {platform::SqlDateTime(QDateTime::currentDateTime())})
                        .ok());
    }
    ~RecupTarvexTest() override { QLocale::setDefault(QLocale::c()); }

    void Reponse(const QString& libelle, const QString& largeur, const QString& extra = {})
    {
        PageTarvex p;
        QList<QPair<QString, QString>> champs{{"Status", "Ok"},           {"Cip", kCip},
                                              {"Libelle", libelle},       {"CodeAppel2", "A1"},
                                              {"Largeur", largeur},       {"Longueur", "100"},
                                              {"Hauteur", "30"},          {"DateModifMesure", "05/03/2026 10:00:00"},
                                              {"HistoModif", "mesure labo"}};
        if (!extra.isEmpty())
            champs.removeIf([&](const auto& c) { return c.first == extra; });
        p.corps = TarvexStandIn::page(champs);
        tarvex.fiche(kCip, p);
    }

    TestStation t{1, TestStation::Temps::Reel};
    // The declaration order matters: the station object comes first, then this reference to it,
    // then the card built on it. Destruction runs the other way, so the card goes before its
    // station.
    Station& s = *t.station;
    TarvexStandIn tarvex;
    SaisieProduit fiche{s};
};

} // namespace

TEST_F(RecupTarvexTest, TakesOnlyWhatDiffersAndANewSizeClearsTheMeasure)
{
    // Only the label differs in this first answer. It is taken and offered for saving, while the
    // measure and its error stay because no size changed.
    ASSERT_EQ(fiche.LoadProduits(kCip), "Ok");
    Reponse("DOLIPRANE 500 MG", "45");
    fiche.RecupDepuisTarvex();
    EXPECT_EQ(fiche.Infos, "Tarvex: DMM:05/03/26 H:mesure labo");
    EXPECT_EQ(fiche.Libelle, "DOLIPRANE 500 MG");
    EXPECT_EQ(fiche.Largeur, "45");
    EXPECT_TRUE(fiche.EnregistreVisible);
    EXPECT_FALSE(fiche.DateMesureBoite.isNull());
    EXPECT_EQ(fiche.ErreurMesureBoite, "x");

    // Nothing differs: nothing taken, no save button.
    ASSERT_EQ(fiche.LoadProduits(kCip), "Ok");
    Reponse("DOLIPRANE 500", "45");
    fiche.RecupDepuisTarvex();
    EXPECT_FALSE(fiche.EnregistreVisible);

    // A new width, or a width box that reads as no number, takes the base's and clears the
    // measure; nothing is written before the operator saves.
    for (const char* largeur : {"45", "x"}) {
        // Reloading drops what the previous lookup put in the card, since nothing was saved. The
        // base's 47.6 is rounded to 48, which differs from 45 and cannot be compared with x, so
        // both runs take it.
        ASSERT_EQ(fiche.LoadProduits(kCip), "Ok");
        fiche.Largeur = largeur;
        Reponse("DOLIPRANE 500", "47.6");
        fiche.RecupDepuisTarvex();
        EXPECT_EQ(fiche.Largeur, "48");
        EXPECT_TRUE(fiche.DateMesureBoite.isNull());
        EXPECT_TRUE(fiche.ErreurMesureBoite.isEmpty());
        EXPECT_TRUE(fiche.EnregistreVisible);
    }
    QVariant largeur;
    ASSERT_TRUE(s.BaseDAO.value("SELECT LargBoite FROM PRODUITS", {}, largeur).ok());
    EXPECT_EQ(largeur.toInt(), 45);

    // A field missing from the answer counts as empty.
    ASSERT_EQ(fiche.LoadProduits(kCip), "Ok");
    // The label is removed from the answer here, and the card's label is emptied rather than kept.
    Reponse("DOLIPRANE 500", "45", "Libelle");
    fiche.RecupDepuisTarvex();
    EXPECT_EQ(fiche.Libelle, "");
}

// The lookup lets events run: a card refilled meanwhile with another product keeps that
// product, and the answer about the first one is dropped.
TEST_F(RecupTarvexTest, AnAnswerAboutAProductNoLongerShownIsDropped)
{
    const QString autre = QStringLiteral("3400930000001");
    Magasin(s.BaseDAO).Produit(autre, 60, 20, 120, "AUTRE");
    ASSERT_EQ(fiche.LoadProduits(kCip), "Ok");
    Reponse("DOLIPRANE 500 MG", "47");
    // A zero timer fires as soon as the lookup runs the event loop, so the second product is
    // loaded while the answer about the first is still awaited.
    QTimer::singleShot(0, [&] { EXPECT_EQ(fiche.LoadProduits(autre), "Ok"); });
    fiche.RecupDepuisTarvex();
    EXPECT_EQ(fiche.Cip, autre);
    EXPECT_EQ(fiche.Libelle, "AUTRE");
    EXPECT_EQ(fiche.Largeur, "60");
    // The answer carries call code A1 and the second product has none, so an empty field shows
    // that not even part of the answer was applied.
    EXPECT_EQ(fiche.CodeAppel2, "");
    EXPECT_FALSE(fiche.EnregistreVisible);
    // The request for the first product did go out, so the result comes from dropping its answer
    // and not from skipping the lookup. No second request follows for the new product.
    EXPECT_EQ(tarvex.nbRequetes(), 1);
}

TEST_F(RecupTarvexTest, LinkDownSwitchesTheButtonOffAndAFailureIsShown)
{
    s.Freres().ConnexionInternetOk = false;
    fiche.Load();
    EXPECT_FALSE(fiche.TarvexActif);
    EXPECT_EQ(fiche.Infos, "Tarvex: pas de connexion");
    ASSERT_EQ(fiche.LoadProduits(kCip), "Ok");
    // Called although the button is off: the lookup checks the link itself, shows its own message
    // and leaves the card's fields as loaded.
    fiche.RecupDepuisTarvex();
    EXPECT_EQ(fiche.Infos, "Tarvex: Avt: pas connexion Tarvex (Internet)");
    EXPECT_EQ(fiche.Libelle, "DOLIPRANE 500");
    EXPECT_FALSE(fiche.EnregistreVisible);

    s.Freres().ConnexionInternetOk = true;
    // The button and its message follow the link state when Load runs, so Load is called again
    // after each change of state.
    fiche.Load();
    EXPECT_TRUE(fiche.TarvexActif);
    EXPECT_EQ(fiche.Infos, "");
}

// The link state the card reads is the one the dispensing machine's program reports.
TEST_F(RecupTarvexTest, LinkStateComesFromTheSiblingsDatagrams)
{
    // Binding to port 0 lets the system choose a free port, which is released at once for the
    // station to use. The setting receives that number less one, and the datagrams are sent to the
    // port the station reports as open.
    QUdpSocket libre;
    ASSERT_TRUE(libre.bind(QHostAddress::LocalHost, 0));
    const quint16 port = libre.localPort();
    libre.close();
    s.Params().AdresseIPBrecom = "127.0.0.1";
    s.Params().PortUDPBrelith = QString::number(port - 1);
    // Starting from a link that is down means that the later true can only come from the datagram.
    s.Freres().ConnexionInternetOk = false;
    s.Freres().OuvreEcouteBrelith();
    ASSERT_NE(s.Freres().PortEcouteBrelith(), 0);

    ASSERT_TRUE(peers::BrelithUdp::envoie(peers::BrelithUdp::InternetOk, s.Freres().PortEcouteBrelith()));
    // The datagram is handled in the event loop, so the test has to run events until the state
    // changes, for at most five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.Freres().ConnexionInternetOk; }, 5000));
    fiche.Load();
    EXPECT_TRUE(fiche.TarvexActif);
    ASSERT_EQ(fiche.LoadProduits(kCip), "Ok");
    Reponse("DOLIPRANE 500 MG", "45");
    fiche.RecupDepuisTarvex();
    EXPECT_EQ(fiche.Libelle, "DOLIPRANE 500 MG");

    // The opposite message checks that the state also goes back down, and that the next Load
    // switches the button off again.
    ASSERT_TRUE(peers::BrelithUdp::envoie(peers::BrelithUdp::InternetNo, s.Freres().PortEcouteBrelith()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.Freres().ConnexionInternetOk; }, 5000));
    fiche.Load();
    EXPECT_FALSE(fiche.TarvexActif);
    EXPECT_EQ(fiche.Infos, "Tarvex: pas de connexion");
}

} // namespace saisie_produit_test
