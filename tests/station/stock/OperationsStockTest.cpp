#include "station/stock/OperationsStock.h"
#include "tests/support/StockFixture.h"

namespace operations_stock_test {

namespace {

class PositSqlTest : public StockTest {};

} // namespace

// The chute code in each of its forms, over a complete row and one with neither cabinet nor
// column (empty parts never turn the code Null).
TEST_F(PositSqlTest, ChuteCodeForms)
{
    Insere("posauto", {{"CIP", "111"}, {"Meuble", "AB"}, {"Rail", 1}, {"Colonne", 12}});
    Insere("posauto", {{"CIP", "222"}, {"Rail", 3}});
    struct Cas {
        MeublePosit meuble;
        QChar separateur;
        const char* complet;
        const char* partiel;
    };
    const Cas cas[] = {
        {MeublePosit::Initiale, QChar(), "A0112", " 0300"},
        {MeublePosit::NomEntier, QChar(), "AB0112", "0300"},
        {MeublePosit::Initiale, QLatin1Char('-'), "A-01-12", " -03-00"},
    };
    for (const Cas& c : cas) {
        const QString sql = "SELECT " + PositSql("p", c.meuble, c.separateur) + " FROM posauto p WHERE CIP = ?";
        EXPECT_EQ(Valeur(sql, {"111"}).toString(), c.complet) << sql.toStdString();
        EXPECT_EQ(Valeur(sql, {"222"}).toString(), c.partiel) << sql.toStdString();
    }
}

} // namespace operations_stock_test
