#pragma once

// The length estimate from a light-barrier sample log, as a pure calculation: the task
// reads the log the drive communication filled, runs this over it and writes the filtered
// flags back.

#include "gripper/drives/DriveGlobals.h"

#include <cstdint>
#include <span>

namespace gripper {

struct T_LS_Evaluation {
    bool Found = false;   // a covered range with a usable first and last pair
    float Length = 0;     // its length + offset when found, else 0
    std::int32_t i1 = -1; // first sample of the range (forward search)
    std::int32_t i2 = -1; // last sample of the range (backward search)
    float Pos1 = 0;
    float Pos2 = 0;
    std::int32_t iErr1 = 0; // pairs the forward search could not use
    std::int32_t iErr2 = 0; // likewise backward
};

// `samples` holds the filled entries followed by the entry after the last (all zero in a
// log the drive communication filled); count is the number of filled entries and is taken
// as at most samples.size() - 1. Fills LSPF and LSMF of every entry up to and including
// the one after the last: a sample between two covered ones counts as covered. The side
// looked at is LSP for a direction above 0, LSM below 0, and none at 0 (or no number).
T_LS_Evaluation EvaluateLimitSwitchSamples(std::span<T_LS_Sample> samples, std::int32_t count, float offset,
                                           float direction);

} // namespace gripper
