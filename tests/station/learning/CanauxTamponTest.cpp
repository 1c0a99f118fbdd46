/*
 * Drives the chute generation of a loading-zone cabinet against a test bench and reads the result
 * back from the chute table and the message zone. A table-driven test seeds cabinets, trays and
 * earlier chutes, runs the generation once, then compares selected rows, the total row count and
 * selected log lines. Two further tests cover calls that must leave the data alone: names no
 * cabinet has, and a cabinet of another type. Seeding has to come before the call, since the
 * generation works from the trays and chutes already stored.
 */
#include "tests/station/learning/BancGeometrie.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace canaux_tampon_test {

namespace {

// One tray to seed. On face 1 the left X is smaller than the right X, on face 2 it is larger. An X
// of 0 stands for an end that was never learned.
struct Plateau {
    const char* code;
    const char* type;
    qint32 xGauche, zGauche, xDroit, zDroit;
};

// A face-1 tray 1035 mm long whose right end is at X 3000, level at z.
Plateau Niveau(const char* code, const char* type, qint32 z)
{
    return {code, type, 1965, z, 3000, z};
}

} // namespace

// The chutes of loading-zone cabinet A (station 1, ZpositionMAX 2000) from its trays, one
// run per case over the chutes there before: the rows expected afterwards (code ->
// "PosX|PosZ|Largeur|Hauteur|usermodif"; an empty text: the row must be gone), how many rows
// the table holds, and lines the run writes.
TEST(CreationCanauxMeuble, ChutesFromTrayTypes)
{
    struct Cas {
        const char* nom;
        qint32 face;
        // Shift in X passed to the generation: on face 2, 3000 + 92 + 10 gives the 3102 of the
        // first chute.
        qint32 offset;
        std::vector<Plateau> plateaux;
        std::vector<const char*> avant;
        std::map<std::string, std::string> attendu;
        // Catches rows the map does not name: 9 is seven new chutes plus the kept A-POUB-01 and
        // B0101.
        std::size_t nb;
        std::vector<const char*> lignes;
    };
    // Chutes are numbered from the right end at a fixed pitch: for T07, 2908 - 6 x 139 = 2074.
    // Height is the gap to the tray above less 43, capped at the width: 100 - 43 = 57, and 30 - 43
    // = -13 is stored as it is. The top tray measures its gap up to 2000. On a sloping tray Z is
    // interpolated and rounded: 92 mm from the right end, 1500 - 6 x 92 / 1035 = 1499.47 gives
    // 1499.
    const Cas cas[] = {
        {"T07 face 1", 1, 0, {Niveau("A01", "T07", 1500)}, {},
         {{"A0101", "2908|1500|130|130|auto"}, {"A0102", "2769|1500|130|130|auto"}, {"A0107", "2074|1500|130|130|auto"}},
         7, {"A <t> Suppression de 0 canaux du meuble A avant création", "A <t> Création des canaux du plateau A01 type: T07"}},
        {"T07 face 2, offset 10", 2, 10, {{"A01", "T07", 4035, 1500, 3000, 1500}}, {},
         {{"A0101", "3102|1500|130|130|auto"}, {"A0107", "3936|1500|130|130|auto"}}, 7, {}},
        {"T12C under a 500 mm gap: the width", 1, 0, {Niveau("A01", "T12C", 1500)}, {},
         {{"A0101", "2951|1500|64|64|auto"}, {"A0112", "2016|1500|64|64|auto"}}, 12, {}},
        {"100 mm between two trays", 1, 0, {Niveau("A01", "T07", 1500), Niveau("A02", "T07", 1400)}, {},
         {{"A0201", "2908|1400|130|57|auto"}}, 14, {}},
        {"closer than a tray's thickness", 1, 0, {Niveau("A01", "T07", 1500), Niveau("A02", "T07", 1470)}, {},
         {{"A0201", "2908|1470|130|-13|auto"}}, 14, {}},
        {"left end 6 mm lower", 1, 0, {{"A01", "T07", 1965, 1494, 3000, 1500}}, {},
         {{"A0101", "2908|1499|130|130|auto"}, {"A0107", "2074|1495|130|130|auto"}}, 7, {}},
        {"unknown type: chutes gone, the tray still the next one's neighbour", 1, 0,
         {Niveau("A01", "T99", 1500), Niveau("A02", "T07", 1400)}, {"A0101", "A0102"},
         {{"A0101", ""}, {"A0201", "2908|1400|130|57|auto"}}, 7,
         {"A <t> Suppression de 2 canaux du meuble A avant création",
          "A <t> Création des canaux du plateau A01 type: T99", "A  -------> type de plateau inconnu <-------"}},
        {"missing end: old chutes kept, no neighbour", 1, 0,
         {{"A01", "T07", 0, 1500, 3000, 1500}, Niveau("A02", "T07", 1400)}, {"A0101"},
         {{"A0101", "1|1|50|30|avant"}, {"A0201", "2908|1400|130|130|auto"}}, 8, {}},
        {"equal X ends: skipped as a missing end", 1, 0,
         {{"A01", "T07", 3000, 1500, 3000, 1500}, Niveau("A02", "T07", 1400)}, {"A0101"},
         {{"A0101", "1|1|50|30|avant"}, {"A0201", "2908|1400|130|130|auto"}}, 8,
         {"A <t> plateau A01 ignoré: ses deux extrémités sont au même X (3000)"}},
        {"type in lower case", 1, 0, {Niveau("a01", "t11a", 1500)}, {},
         {{"A0101", "2927|1500|75|75|auto"}, {"A0111", "2027|1500|75|75|auto"}}, 11,
         {"A <t> Création des canaux du plateau a01 type: T11A"}},
        {"special positions and other cabinets stay, orphans go", 1, 0, {Niveau("A01", "T07", 1500)},
         {"A0101", "A9901", "A-POUB-01", "B0101"},
         {{"A0101", "2908|1500|130|130|auto"}, {"A9901", ""}, {"A-POUB-01", "1|1|50|30|avant"}, {"B0101", "1|1|50|30|avant"}},
         9, {"A <t> Suppression de 2 canaux du meuble A avant création"}},
        {"empty type: skipped silently, its chutes gone", 1, 0, {Niveau("A01", "", 1500)}, {"A0101"},
         {{"A0101", ""}}, 0, {"A <t> Suppression de 1 canaux du meuble A avant création"}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // A new bench for each case, so no chute or message carries over to the next.
        BancGeometrie t;
        // The lower-case type must be accepted as a loading zone too.
        t.meuble("A", "t", c.face);
        // Owns B0101, the chute that has to survive a run on A.
        t.meuble("B", "T", 1);
        for (const Plateau& p : c.plateaux)
            t.plateau(p.code, QString::fromLatin1(p.type), p.xGauche, p.zGauche, p.xDroit, p.zDroit);
        for (const char* g : c.avant)
            t.goulotte(g);
        // "Ok" is expected even when a tray is skipped or its type is unknown; only the rows and
        // the messages tell those cases apart.
        EXPECT_EQ(t.geo.CreationCanauxMeuble("A", c.offset), "Ok");
        const auto apres = t.goulottes();
        for (const auto& [code, ligne] : c.attendu) {
            const auto it = apres.find(code);
            // A missing row reads as an empty text, which a stored row cannot produce because its
            // text holds separators.
            EXPECT_EQ(it == apres.end() ? std::string() : it->second, ligne) << code;
        }
        EXPECT_EQ(apres.size(), c.nb);
        const QStringList lignes = t.b.lignes();
        // Only the presence of these lines is checked, not their order or the absence of others.
        for (const char* l : c.lignes)
            EXPECT_TRUE(lignes.contains(QString::fromUtf8(l))) << l << "\n" << lignes.join('\n').toStdString();
    }
}

TEST(CreationCanauxMeuble, RefusesUnknownAndOtherCabinets)
{
    BancGeometrie t;
    t.meuble("E", "E", 1);
    t.plateau("E01", "T07", 1965, 1500, 3000, 1500);
    t.goulotte("E0101");
    EXPECT_EQ(t.geo.CreationCanauxMeuble("Z", 0), "Err: meuble inconnu");
    // The cabinet exists here, so its type alone causes the refusal, and its chute must remain.
    EXPECT_EQ(t.geo.CreationCanauxMeuble("E", 0), "Err: meuble <> Zone de chg");
    EXPECT_EQ(t.goulottes().size(), 1u);
    EXPECT_TRUE(t.b.lignes().isEmpty());
}

// Cabinet and shelf names reach the database as values: a quote or a pattern in one is only a
// name no row has, and nothing is changed.
TEST(GeometrieMeubles, NamesAreValues)
{
    BancGeometrie t;
    // Type "T" makes A eligible for chute creation, so the refusals below come from the name
    // alone.
    t.meuble("A", "T", 1);
    t.coins("A", {500, 1700, 1535, 1700, 500, 1100, 1535, 1100});
    t.plateau("A01", "T07", 1965, 1500, 3000, 1500);
    t.goulotte("A0101");
    // Corners, trays and chutes are captured together, so a change to any of them shows in one
    // comparison.
    const auto avant = std::make_tuple(t.coinsDe("A"), t.plateaux(), t.goulottes());
    // If pasted into the SQL text, the second name would make a condition true for every row, and
    // the last would close the quote after A and comment out the rest.
    for (const char* nom : {"'", "' OR '1'='1", "%", "A'--"}) {
        SCOPED_TRACE(nom);
        EXPECT_EQ(t.geo.CreationCanauxMeuble(nom, 0), "Err: meuble inconnu");
        EXPECT_EQ(t.geo.RechCoinsMeuble(nom, true), "Err:G06-nom du meuble inconnu pour ce chargeur");
        EXPECT_EQ(t.geo.ReconnaissancePlateauxMeuble(nom, 0, true), "Err:G06-nom du meuble inconnu pour ce chargeur");
        EXPECT_EQ(t.geo.ScanEtagere(QString::fromLatin1(nom) + "01", true),
                  "Err:G21-Type de meuble incorrect pour ce type de reconnaissance");
        EXPECT_EQ(std::make_tuple(t.coinsDe("A"), t.plateaux(), t.goulottes()), avant);
    }
    // Refusal must also come before any movement is ordered.
    EXPECT_TRUE(t.d.cibles().empty());
}

} // namespace canaux_tampon_test
