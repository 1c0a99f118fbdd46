/*
 * Checks how the station finds the face of its loading zone and that of an exit's ejection chute
 * from the cabinet and chute tables. The tests fill these tables, call FacesZones and compare the
 * face, the X and the operator messages. A face of 0 means that none was found, while
 * DerniereErreur tells whether the database call itself failed. The tables are changed between
 * calls on the same object, so each answer has to follow their current content.
 */
#include "station/stock/FacesZones.h"
#include "tests/support/StockFixture.h"

#include <string>

namespace faces_zones_test {

namespace {

class FacesZonesTest : public StockTest {
protected:
    // The station defaults to 1, the one the tests run as; 2 makes a cabinet that must be ignored.
    void Meuble(const char* nom, const char* type, const QVariant& face, int station = 1)
    {
        Insere("ULX_DescMeubles", {{"NomMeuble", nom}, {"typeMeuble", type}, {"Face", face}, {"CodeChargeur", station}});
    }
    void Goulotte(const char* code, int x) { Insere("ULX_DescGoulottes", {{"CodeGoulotte", code}, {"PosX", x}}); }

    FacesZones faces{s()};
};

// Only cabinets of type T of this station count. B gives face 2 until A, earlier by name, gives
// face 1. The cabinet named "0" would come before both, but it belongs to station 2.
TEST_F(FacesZonesTest, LoadingZoneFaceIsThatOfTheFirstLoadingCabinetByName)
{
    Meuble("B", "T", 2);
    Meuble("C", "E", 2);
    EXPECT_EQ(faces.FaceZoneChargement(), 2);
    Meuble("A", "T", 1);
    Meuble("0", "T", 1, 2); // another station's
    EXPECT_EQ(faces.FaceZoneChargement(), 1);
    EXPECT_TRUE(t.op.zone.isEmpty());

    // A cabinet is found but its face is 0, which is reported to the operator.
    Execute("UPDATE ULX_DescMeubles SET Face = 0 WHERE NomMeuble = 'A'");
    EXPECT_EQ(faces.FaceZoneChargement(), 0);
    EXPECT_EQ(LignesZone(),
              QStringList{QStringLiteral("T <t> Erreur lors de la recherche face de la zone de chargement  (face=0)")});
    Execute("DELETE FROM ULX_DescMeubles WHERE typeMeuble = 'T'");
    EXPECT_EQ(faces.FaceZoneChargement(), 0);
    // Finding no cabinet is not a database error, so only the 0 tells the caller.
    EXPECT_TRUE(faces.DerniereErreur.ok());
}

// The exit must equal the end of the chute code: "2" finds E-EJEC-2 and not E-EJEC-21, and "1"
// finds nothing. '_' and '%' are plain characters here, not SQL wildcards, and a quote does not
// break the statement.
TEST_F(FacesZonesTest, EjectChuteOfAnExitMatchesItsCodeAsWrittenAndStarEveryExit)
{
    Meuble("E", "E", 1);
    Meuble("F", "E", 2);
    Meuble("G", "E", 0);
    Meuble("H", "E", 1, 2); // another station's
    // Inserted before E-EJEC-2, so the answer for "*" has to come from sorting by code and not
    // from the order of insertion.
    Goulotte("E-EJEC-21", 2100);
    Goulotte("E-EJEC-2", 2000);
    Goulotte("F-EJEC-3", 3000);
    Goulotte("G-EJEC-4", 4000);
    Goulotte("H-EJEC-5", 5000);
    Goulotte("E-EJEC-_7", 7000);
    struct Cas {
        const char* sortie;
        qint32 face, x; // x: -1 when it keeps its value
    };
    // Exit 4 has a chute but its cabinet has face 0, so the X is filled in while the face still
    // counts as not found. Exit 5 belongs to station 2 and leaves the X alone.
    const Cas cas[] = {
        {"2", 1, 2000}, {"21", 1, 2100}, {"1", 0, -1},  {"3", 2, 3000}, {"4", 0, 4000},
        {"5", 0, -1},   {"_", 0, -1},    {"%", 0, -1},  {"2'", 0, -1}, {"_7", 1, 7000},
        {"*", 1, 2000}, // every exit: the first chute by code
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.sortie);
        t.op.zone.clear();
        // A value no chute has, to show whether the call wrote to x.
        qint32 x = -1;
        EXPECT_EQ(faces.FaceZoneEjection(QString::fromLatin1(c.sortie), x), c.face);
        EXPECT_TRUE(faces.DerniereErreur.ok()) << faces.DerniereErreur.text.toStdString();
        EXPECT_EQ(x, c.x);
        if (c.face == 0)
            EXPECT_EQ(LignesZone(), QStringList{QStringLiteral("H <t> Erreur lors de la recherche face de la zone "
                                                               "d'éjection pour la sortie Ulmix ") +
                                                QString::fromLatin1(c.sortie) +
                                                QStringLiteral(" (face=0)")});
        else
            EXPECT_TRUE(t.op.zone.isEmpty());
    }
}

} // namespace

} // namespace faces_zones_test
