/*
 * Runs LitNombre over a table of short texts, each paired with one of seven RegleNombre values,
 * and compares the optional result with the expected number or refusal. The rules differ in sign,
 * blanks, decimals, width and what may follow the number, so a leading blank is refused under
 * chiffres but skipped under autour. One loop serves the whole table, so a new case needs just a
 * new row.
 */
#include "station/core/LectureNombres.h"

#include <gtest/gtest.h>

#include <QString>

#include <cmath>

namespace lecture_nombres_test {

using Blancs = RegleNombre::Blancs;
using Decimales = RegleNombre::Decimales;

TEST(LectureNombres, EachRuleReadsOrRefusesAsItsSourceWrites)
{
    const RegleNombre chiffres{};
    const RegleNombre autour{.signe = true, .blancs = Blancs::Autour};
    // The width cuts before the rest is judged: "05001" is read as "0500", hence 500, and the sign
    // takes one of the four places, so "-0123" gives -12. Four blanks leave no digit, which
    // sansChiffreZero turns into 0, but it does not rescue "12ab", where digits are followed by a
    // refused tail.
    const RegleNombre quatre{.largeur = 4, .signe = true, .blancs = Blancs::Autour, .sansChiffreZero = true};
    const RegleNombre enTete{.suiteIgnoree = true, .sansChiffreZero = true};
    const RegleNombre champ{.signe = true, .blancs = Blancs::Ignores, .suiteIgnoree = true, .sansChiffreZero = true};
    const RegleNombre saisie{.signe = true, .blancs = Blancs::Autour, .decimales = Decimales::PointOuVirgule};
    // Blanks are skipped inside the number too, so "1 000.5 mm" gives 1000.5. A comma is no
    // decimal mark here and starts the ignored tail, so "1,5" gives 1.
    const RegleNombre reglage{.signe = true, .blancs = Blancs::Ignores, .decimales = Decimales::Point,
                              .suiteIgnoree = true, .sansChiffreZero = true};
    struct Cas {
        const char* nom;
        const RegleNombre& regle;
        const char* texte;
        // nullopt stands for a refusal, which is not the same result as a text read as 0.
        std::optional<double> valeur;
    };
    const Cas cas[] = {
        {"digits", chiffres, "0042", 42},
        {"digits", chiffres, "", std::nullopt},
        {"digits", chiffres, "?", std::nullopt},
        {"digits", chiffres, " 4", std::nullopt},
        {"digits", chiffres, "-4", std::nullopt},
        {"digits", chiffres, "4.", std::nullopt},
        {"digits", chiffres, "\u0664", std::nullopt}, // an Arabic-Indic four is no digit here
        {"around", autour, " 500", 500},
        {"around", autour, "-012", -12},
        {"around", autour, "\t+7 ", 7},
        {"around", autour, "0500xyz", std::nullopt},
        {"around", autour, "5 0", std::nullopt},
        {"around", autour, "- 5", std::nullopt},
        {"around", autour, "-", std::nullopt},
        {"around", autour, "  ", std::nullopt},
        {"four characters", quatre, "05001", 500},
        {"four characters", quatre, "-0123", -12},
        {"four characters", quatre, "12", 12},
        {"four characters", quatre, "    5", 0},
        {"four characters", quatre, "12ab", std::nullopt},
        {"leading", enTete, "07", 7},
        {"leading", enTete, "1a", 1},
        {"leading", enTete, "a1", 0},
        {"leading", enTete, " 1", 0},
        {"leading", enTete, "", 0},
        {"field", champ, " 4 0", 40},
        {"field", champ, "-010", -10},
        {"field", champ, "12?4", 12},
        {"field", champ, "????", 0},
        {"typed", saisie, " 12,5 ", 12.5},
        {"typed", saisie, ".5", 0.5},
        {"typed", saisie, "5.", 5},
        {"typed", saisie, "1.2.3", std::nullopt},
        {"typed", saisie, ".", std::nullopt},
        {"typed", saisie, "1e3", std::nullopt},
        {"typed", saisie, "12345678901234567890", 12345678901234567890.0},
        {"setting", reglage, "1 000.5 mm", 1000.5},
        {"setting", reglage, "-.5", -0.5},
        {"setting", reglage, "1,5", 1},
        {"setting", reglage, "+", 0},
        {"setting", reglage, "abc", 0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::string(c.nom) + " [" + c.texte + "]");
        EXPECT_EQ(LitNombre(QString::fromUtf8(c.texte), c.regle), c.valeur);
    }
}

} // namespace lecture_nombres_test
