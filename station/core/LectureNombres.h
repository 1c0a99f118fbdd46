#pragma once

#include <QStringView>

#include <optional>

// How a source writes its numbers. The devices, the settings and the operator each have
// their habits (a field width, a sign, blanks, characters after the number); every reader
// of a number states its source's habits here and reads with LitNombre, so that one reading
// serves them all.
struct RegleNombre {
    // Blanks are spaces and tabs.
    enum class Blancs {
        Refuses, // a blank is a character like any other
        Autour,  // allowed before and after the number, not inside it
        Ignores, // skipped wherever they are, inside the number too
    };
    enum class Decimales { Aucune, Point, PointOuVirgule };

    // Characters read from the start of the text; 0: the whole text.
    qsizetype largeur = 0;
    // A leading "+" or "-".
    bool signe = false;
    Blancs blancs = Blancs::Refuses;
    Decimales decimales = Decimales::Aucune;
    // A character that does not continue the number ends the reading; otherwise such a
    // character makes the text no number.
    bool suiteIgnoree = false;
    // A text without a digit (empty, blanks, a sign alone) reads 0; otherwise it is no number.
    bool sansChiffreZero = false;
};

// The number the text holds by the rule of its source; none when it holds no number by that
// rule. Digits are the ASCII ones.
[[nodiscard]] std::optional<double> LitNombre(QStringView texte, const RegleNombre& regle);
