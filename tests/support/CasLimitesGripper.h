#pragma once

// The texts every reader of the gripper's box limits is tested with, and the whole number
// each stands for: what one GET carries, what the filling, the reorganisation and the
// ejection move, and what they delete after a GET that found nothing.

#include "station/core/OptionsModel.h"

struct CasLimiteGripper {
    const char* texte;
    int limite;
};

inline constexpr CasLimiteGripper kCasLimitesGripper[] = {
    {"5", 5},
    {"8", 5},   // never more than an operation record carries
    {"12", 5},
    {"3.5", 4}, // halves to the even neighbour
    {"2.5", 2},
    {"0", 0},
    {"", 0},    // no number: 0
    {"abc", 0},
};

// Sets the four limit boxes to one text.
inline void TexteLimitesGripper(OptionsModel& options, const char* texte)
{
    for (const char* boite : {"Txt_NbBMaxSurGripper", "Txt_NbBMaxParGetGripper", "Txt_NbBMaxParPUTGripper",
                              "Txt_NbGETmaxGripper"})
        options.SetText(QString::fromLatin1(boite), QString::fromLatin1(texte));
}
