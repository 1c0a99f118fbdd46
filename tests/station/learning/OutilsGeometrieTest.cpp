#include "station/learning/OutilsGeometrie.h"

#include "station/core/TextHelpers.h"
#include "station/motion/Robot.h"
#include "tests/support/MagasinTest.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <string>
#include <vector>

namespace outils_geometrie_test {

namespace {

using Lignes = std::vector<std::string>;

// Station 1's tools over a fresh database: the dispensing machine's cabinet C (face 1, chutes
// 600 long), the shelf cabinet A with shelf A05, another station's cabinet X.
struct BancOutils {
    BancOutils()
    {
        s.Traduction().InitMessages();
        magasin.MeubleAutomate("C", 1, 600);
        magasin.Meuble("A", "E", 1, 500);
        Magasin(s.BaseDAO, 2).Meuble("X", "E", 1, 500);
        magasin.Plateau("A05", 1000, 2000, 700, 80, 1);
    }
    QStringList lignes() const
    {
        QStringList l = t.op.zone.split(QStringLiteral("\r\n"));
        static const QRegularExpression horodatage(QStringLiteral("\\d\\d:\\d\\d:\\d\\d\\.\\d"));
        for (QString& x : l)
            x.replace(horodatage, QStringLiteral("<t>"));
        if (!l.isEmpty() && l.last().isEmpty())
            l.removeLast();
        return l;
    }
    Lignes rangees(const QString& sql)
    {
        Lignes l;
        for (const QString& x : LignesBase(s.BaseDAO, sql))
            l.push_back(x.toStdString());
        return l;
    }
    void exec(const QString& sql) { ASSERT_TRUE(s.BaseDAO.exec(sql).ok()) << sql.toStdString(); }
    // A product of box 50 x 30 x 100 and its machine chutes C01nn, each (width, height).
    void produitAutomate(const QString& cip, const QString& libelle, const std::vector<std::pair<int, int>>& goulottes,
                         int premiereColonne)
    {
        magasin.Produit(cip, 50, 30, 100, libelle);
        int colonne = premiereColonne;
        for (const auto& [largeur, hauteur] : goulottes) {
            magasin.PosAuto(cip, "C", 1, colonne, 1, -1, 0, "2000-01-01 00:00:00", colonne);
            magasin.Goulotte(QStringLiteral("C01%1").arg(colonne, 2, 10, QLatin1Char('0')), 500 + 100 * colonne, 800, largeur,
                             hauteur);
            ++colonne;
        }
    }
    qint32 boite(const QString& cip, const QString& zone, const QString& lieu, qint32 posX, qint32 station = 1)
    {
        return magasin.Boite({{"Cip", cip}, {"Libelle", "x"}, {"Zone", zone}, {"Lieu", lieu}, {"PosX", posX},
                              {"Largeur", 50}, {"Longueur", 100}, {"Hauteur", 30}, {"CodeChargeur", station}});
    }

    TestStation t;
    Station& s = *t.station;
    Magasin magasin{s.BaseDAO};
    Robot robot{s};
    OutilsGeometrie outils{robot};
};

} // namespace

// Shelf and loading-zone boxes of machine products that not every chute of theirs takes: one
// line per box (a product with all three chutes valid is not listed), with the valid count or
// " aucune goulotte valide"; the machine flag refreshed first, under tag "x".
TEST(OutilsGeometrie, BoxesAgainstMachineChutes)
{
    BancOutils t;
    t.produitAutomate("3400000000003", "TROIS VALIDES", {{60, 40}, {60, 40}, {60, 40}}, 1);
    t.produitAutomate("3400000000002", "DEUX VALIDES", {{60, 40}, {60, 40}, {50, 40}}, 4);
    t.produitAutomate("3400000000000", "AUCUNE", {{60, 20}, {60, 20}, {60, 20}}, 7);
    t.magasin.Produit("3400000000009", 50, 30, 100, "SANS GOULOTTE");
    t.boite("3400000000003", "E", "A05", 1100);
    t.boite("3400000000002", "E", "A05", 1200);
    t.boite("3400000000002", "T", "B0101", 0);
    t.boite("3400000000000", "E", "A05", 1300);
    t.boite("3400000000009", "E", "A05", 1400);
    t.boite("3400000000000", "G", "", 0);
    t.boite("3400000000000", "E", "A05", 1500, 2);
    t.t.op.zone.clear();
    t.outils.Bt_RechBoitesEtgDimIncorrectesPourBrelith_Click();
    const auto ligne = [](const char* cip, const char* libelle, const char* place, const char* fin) {
        return FormateChamp(cip, 13, "G") + " " + FormateChamp(libelle, 20, "G") + " " + FormateChamp(place, 20, "G") + fin;
    };
    // The label is the box row's.
    const QString l0 = ligne("3400000000000", "x", "A05-1300 l=50 L=100", " aucune goulotte valide");
    const QString l2a = ligne("3400000000002", "x", "A05-1200 l=50 L=100", " 2 goulotte(s) valide(s) /3");
    const QString l2b = ligne("3400000000002", "x", "B0101-0 l=50 L=100", " 2 goulotte(s) valide(s) /3");
    const QStringList liste = t.t.op.liste.split("\r\n");
    ASSERT_EQ(liste.size(), 5) << t.t.op.liste.toStdString();
    EXPECT_TRUE(liste[0].endsWith(" recherche dans les étageres, tous les produits dont la dimension ne corresponderai "
                                  "pas à la goulotte brelith"));
    EXPECT_EQ(liste[1], l0);
    EXPECT_EQ(QStringList({liste[2], liste[3]}).count(l2a) + QStringList({liste[2], liste[3]}).count(l2b), 2);
    EXPECT_EQ(liste[4], "fin recherche");
    EXPECT_EQ(t.t.op.listeAffichee, 1);
    const QStringList zone = t.lignes();
    EXPECT_TRUE(zone.contains("  " + l0)) << t.t.op.zone.toStdString();
    EXPECT_TRUE(zone.last().startsWith("% ")) << zone.last().toStdString();
    EXPECT_TRUE(zone.last().endsWith("fin de la recherche"));
    EXPECT_TRUE(std::any_of(zone.begin(), zone.end(), [](const QString& l) { return l.startsWith("x "); }));
}

// One box row deleted by its index, whatever its zone: the answer rounded; 0, nothing or no
// number deletes nothing.
TEST(OutilsGeometrie, DeleteByIndex)
{
    struct Cas {
        const char* reponse;
        qint32 supprime; // 0: none
    };
    const Cas cas[] = {{"12.7", 13}, {"13", 13}, {"0", 0}, {"", 0}, {"abc", 0}, {"99", 0}};
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.reponse);
        BancOutils t;
        for (int i = 1; i <= 14; ++i)
            t.boite("3400000000002", i == 13 ? "G" : "E", "A05", 1000 + i, i == 13 ? 2 : 1);
        t.t.op.inputAnswers.enqueue(c.reponse);
        t.outils.Bt_Supp1BoiteDepuisIndex_Click();
        ASSERT_EQ(t.t.op.prompts.size(), 1);
        EXPECT_EQ(t.t.op.prompts[0].text, "Index de la boite à supprimer de la base (sans aucun controle)");
        EXPECT_EQ(t.rangees("SELECT COUNT(*) FROM ULX_ListeProduits"), Lignes{c.supprime ? "13" : "14"});
        if (c.supprime) {
            EXPECT_EQ(t.rangees("SELECT COUNT(*) FROM ULX_ListeProduits WHERE [index] = 13"), Lignes{"0"});
            EXPECT_TRUE(t.t.op.zone.contains("(i=13) (Suppression MANUELLE sans controle)")) << t.t.op.zone.toStdString();
        }
    }
}

// The boxes of a shelf (any case typed) or of a cabinet (a logged-in user, after a Yes), each
// after the OK of the warning (Cancel its default).
TEST(OutilsGeometrie, DeleteShelfBoxes)
{
    struct Cas {
        const char* nom;
        const char* reponse;
        const char* utilisateur;
        QList<MsgAnswer> boites;
        qint32 restent; // of the four boxes: A05 twice, A06, X01 (another station)
        QStringList questions;
    };
    const QString m65 = "!!! ATTENTION, vous devez impérativement enlever les boites de l'étagère avant de valider cette fonction";
    const Cas cas[] = {
        {"shelf in lower case", " a05 ", "", {MsgAnswer::Ok}, 2, {m65 + " (A05)"}},
        {"shelf, cancelled", "A05", "", {MsgAnswer::Cancel}, 4, {m65 + " (A05)"}},
        {"two characters", "A0", "", {}, 4, {}},
        {"nothing", "", "", {}, 4, {}},
        {"cabinet without a user", "a", "",  {MsgAnswer::Ok}, 4,
         {"Vous ne pouvez pas supprimer toutes les boites d'un meuble, il faut absolument être un utilisateur enregistré"}},
        {"cabinet, No", "A", "tech", {MsgAnswer::No}, 4, {"Voulez-vous bien supprimer toutes les boites du meuble 'A' ?"}},
        {"cabinet", "A", "tech", {MsgAnswer::Yes, MsgAnswer::Ok}, 1,
         {"Voulez-vous bien supprimer toutes les boites du meuble 'A' ?", m65 + " (A)"}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        BancOutils t;
        t.s.UtilisateurSav = c.utilisateur;
        t.boite("3400000000002", "E", "A05", 1100);
        t.boite("3400000000002", "E", "A05", 1200);
        t.boite("3400000000002", "E", "A06", 1200);
        t.boite("3400000000002", "E", "A05", 1300, 2);
        t.t.op.inputAnswers.enqueue(c.reponse);
        t.t.op.boxAnswers.append(c.boites);
        t.outils.Bt_SupprimeBoiteEtagere_Click();
        QStringList questions;
        for (const auto& p : t.t.op.prompts.mid(1))
            questions << p.text;
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(t.t.op.prompts[0].text, "nom de l'étagère où il faut supprimer toutes les boites informatiquement ?");
        EXPECT_EQ(t.rangees("SELECT COUNT(*) FROM ULX_ListeProduits"), Lignes{std::to_string(c.restent)});
        EXPECT_EQ(t.t.op.unanswered, 0);
        for (const auto& p : t.t.op.prompts)
            if (p.text.startsWith("!!!")) {
                EXPECT_EQ(p.buttons, MsgButtons::OkCancel);
                EXPECT_EQ(p.icon, MsgIcon::Critical);
                EXPECT_EQ(p.defaultButton, 1);
            }
    }
}

// The place searches, run in picking order: the column numbers are written before the search.
TEST(OutilsGeometrie, PlaceSearchesInPickingOrder)
{
    BancOutils t;
    t.boite("3400000000002", "E", "A05", 1100);
    t.boite("3400000000003", "E", "A05", 1100);
    t.outils.Bt_rechBoiteDiffMemeLieu_Click();
    EXPECT_EQ(t.rangees("SELECT COUNT(*) FROM ULX_ListeProduits WHERE ordreGET > 0"), Lignes{"2"});
    EXPECT_GE(t.t.op.listeAffichee, 1);
    EXPECT_TRUE(t.t.op.liste.contains("3400000000003")) << t.t.op.liste.toStdString();
}

// Trays without a cabinet and chutes without a tray or a cabinet, or with a malformed code,
// over every station: the reason of each, trays first (so a deleted tray's chutes go in the same
// run); with the list only, the lines begin "Simul " and nothing is deleted.
TEST(OutilsGeometrie, ObjectsWithoutParent)
{
    struct Objet {
        const char* code;
        const char* raison; // nullptr: it stays
    };
    const Objet plateaux[] = {
        {"C04", nullptr},
        {"Q04", " car le meuble Q n'est pas référencé dans l'ULMIX"},
        {"A051", " car son nom est incorrect"},
        {"X01", nullptr},
    };
    const Objet goulottes[] = {
        {"A0503", nullptr},
        {"C0401", nullptr},
        {"B0503", " car le plateau B05 n'est pas référencé dans l'ULMIX"},
        {"Q0401", " car le plateau Q04 n'est pas référencé dans l'ULMIX"},
        {"A-POUB-01", nullptr},
        {"A-poub-02", nullptr},
        {"A-XXXX-01", " car son nom ne contient pas -EJEC- ou -POUB- ou -REPO-"},
        {"B-REPO-01", " car le meuble B n'est pas référencé dans l'ULMIX"},
        {"A-POUB-012", " car son nom est incorrect"},
        {"A05", " car son nom est incorrect"},
    };
    for (const bool simulation : {true, false}) {
        SCOPED_TRACE(simulation);
        BancOutils t;
        for (const Objet& p : plateaux)
            t.magasin.Plateau(p.code, 1000, 2000, 700, 80, 1);
        for (const Objet& g : goulottes)
            t.magasin.Goulotte(g.code, 1, 1, 1, 1);
        t.t.op.zone.clear();
        t.t.op.boxAnswers.enqueue(simulation ? MsgAnswer::Yes : MsgAnswer::No);
        t.outils.BT_suppObjetSansParent_Click();
        EXPECT_EQ(t.t.op.prompts[0].text, "Voulez-vous juste la liste sans suppression réelle ?");
        EXPECT_EQ(t.t.op.prompts[0].buttons, MsgButtons::YesNo);

        const QString prefixe = simulation ? "Simul " : "";
        const QString zone = t.t.op.zone;
        Lignes restent{"A05"}; // the bench's shelf
        for (const Objet& p : plateaux) {
            if (p.raison)
                EXPECT_TRUE(zone.contains(prefixe + "supprime le plateau " + p.code + p.raison)) << p.code;
            else
                restent.push_back(p.code);
        }
        for (const Objet& g : goulottes) {
            if (g.raison && simulation && QLatin1String(g.code) == QLatin1String("Q0401"))
                restent.push_back(g.code);
            else if (g.raison)
                EXPECT_TRUE(zone.contains(prefixe + "supprime la goulotte " + g.code + g.raison)) << g.code;
            else
                restent.push_back(g.code);
        }
        // Q04's chute is listed only when Q04 is gone.
        EXPECT_EQ(zone.contains("Q0401"), !simulation);
        if (simulation) {
            restent = {"A05"};
            for (const Objet& p : plateaux)
                restent.push_back(p.code);
            for (const Objet& g : goulottes)
                restent.push_back(g.code);
        }
        std::sort(restent.begin(), restent.end());
        Lignes codes = t.rangees("SELECT CodeGoulotte FROM ULX_DescGoulottes UNION ALL SELECT CodePlateau FROM ULX_DescPlateaux");
        std::sort(codes.begin(), codes.end());
        EXPECT_EQ(codes, restent);
        EXPECT_TRUE(t.lignes().last().endsWith("fin recherche"));
    }
}

// The size check's menu: the three defaults list every tray from A01 to Z49; V and D mark or
// unmark products to load; any other letter only lists; an empty answer ends it; nothing is
// asked beside a gripper function.
TEST(OutilsGeometrie, ChuteSizeCheckMenu)
{
    struct Cas {
        const char* nom;
        QStringList reponses; // unanswered questions take their defaults
        bool fonctionGripper;
        int questions;
        bool liste;
        const char* aCharger; // the product's flag after: "1" / "0"
    };
    const Cas cas[] = {
        {"defaults", {}, false, 3, true, "0"},
        {"v", {"v"}, false, 3, true, "1"},
        {"X", {"X"}, false, 3, true, "0"},
        {"empty action", {""}, false, 1, false, "0"},
        {"empty minimum", {"V", ""}, false, 2, false, "0"},
        {"empty maximum", {"V", "A01", ""}, false, 3, false, "0"},
        {"gripper busy", {}, true, 0, false, "0"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        BancOutils t;
        t.produitAutomate("3400000000002", "P", {{60, 40}}, 1);
        t.exec("UPDATE PRODUITS SET aCharger = 0");
        t.s.FonctionGripperEnCours = c.fonctionGripper;
        t.t.op.inputAnswers.append(c.reponses);
        t.outils.Bt_ListGoulDefautDim_Click();
        ASSERT_EQ(t.t.op.prompts.size(), c.questions);
        if (c.questions == 3) {
            EXPECT_EQ(t.t.op.prompts[0].defaultText, "L");
            EXPECT_TRUE(t.t.op.prompts[0].text.startsWith("Que voulez-vous faire ? \r  V- valider des produits à charger"));
            EXPECT_EQ(t.t.op.prompts[1].text, "Nom du plateau minimum (MRR)");
            EXPECT_EQ(t.t.op.prompts[1].defaultText, "A01");
            EXPECT_EQ(t.t.op.prompts[2].text, "Nom du plateau MAXIMUM (MRR)");
            EXPECT_EQ(t.t.op.prompts[2].defaultText, "Z49");
        }
        EXPECT_EQ(t.t.op.listeAffichee > 0, c.liste);
        EXPECT_EQ(t.rangees("SELECT CAST(aCharger AS INTEGER) FROM PRODUITS"), Lignes{c.aCharger});
        if (c.fonctionGripper) {
            EXPECT_TRUE(t.t.op.zone.contains(" fonction impossible à démarrer car une fonction Gripper est en cours "
                                             "*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*"));
        }
    }
}

} // namespace outils_geometrie_test
