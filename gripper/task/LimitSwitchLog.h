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
    float Length = 0;     // first to last covered sample + offset when found, else 0 (the
                          // length with its edges placed: PlaceLimitSwitchEdges)
    std::int32_t i1 = -1; // first sample of the range (forward search)
    std::int32_t i2 = -1; // last sample of the range (backward search)
    float Pos1 = 0;
    float Pos2 = 0;
    std::int32_t iErr1 = 0; // pairs the forward search could not use
    std::int32_t iErr2 = 0; // likewise backward
    // How far apart the good samples (position and inputs read) were, on the program clock
    // (ms): the longest time between two in a row (with no good sample, the whole span, and
    // the largest value when that is not known either), and from the sampled span's begin to
    // the first and from the last to its end (0 where the span's bound is not known). Around
    // the range found: the time from the nearest good sample before its first that saw the
    // barrier free to that first sample, and likewise after its last; whether no such sample
    // came since the span's begin (or until its end), the time then counting from the begin to
    // the first good sample (or from the last to the end); and how far the sampled position
    // moved between the range's end and that free sample, or the first (last) good sample (mm):
    // where the range's ends lie, in the length's own measure.
    std::int64_t LongestGapMs = 0;
    std::int64_t BeginGapMs = 0;
    std::int64_t EndGapMs = 0;
    std::int64_t FrontGapMs = 0;
    std::int64_t BackGapMs = 0;
    bool FrontAtBegin = false;
    bool BackAtEnd = false;
    float FrontStep = 0;
    float BackStep = 0;
    // How long the two reads lay apart of the sample that saw each edge passed (ms): the range's
    // first sample for the front, the free sample after the range (or, with none, the last
    // good one) for the back. The pack's travel meanwhile widens where that edge may lie.
    std::int64_t FrontSplitMs = 0;
    std::int64_t BackSplitMs = 0;
};

// The sampled command's span on the program clock (kNoTimeMs: not known).
struct T_LS_Span {
    std::int64_t BeginMs = kNoTimeMs;
    std::int64_t EndMs = kNoTimeMs;
};

// What a log tells: a length, no pack, or neither, its samples too far apart for either.
enum class T_LS_Reading { Length, NoPack, Unsure };

// The shortest pack the gripper handles, along the belt, and how far a sure length may lie
// from the pack's, both its edges' uncertainties together (mm).
inline constexpr double ShortestPackLength = 30.0;
inline constexpr double LengthTolerance = 10.0;

// `samples` holds the filled entries followed by the entry after the last (all zero in a
// log the drive communication filled); count is the number of filled entries and is taken
// as at most samples.size() - 1. Fills LSPF and LSMF of every entry up to and including
// the one after the last: a sample between two covered ones counts as covered. The side
// looked at is LSP for a direction above 0, LSM below 0, and none at 0 (or no number).
// A sample whose two reads lie further apart than the log's usual step from one sample to the
// next (held between them) is passed over: the samples beside it place the edge. Positions
// are the pack's travel: the belt's (or finger's) position, and where a sample carries finger
// 1's too (a loading), the finger's step instead wherever it comes back inwards further.
T_LS_Evaluation EvaluateLimitSwitchSamples(std::span<T_LS_Sample> samples, std::int32_t count, float offset,
                                           float direction, T_LS_Span span = {});

// `speed` and `acceleration`: the fastest a pack rides past the barriers during the sampled
// command (mm/s), and how fast it gets there (mm/s², 0 when not known); the move starts and
// ends at rest, so the span's first and last gaps cover no more than the ramp allows. No pack
// only when the shortest pack would have covered two samples in a row however it passed (no
// gap longer than half its travel in the barrier); a length only when its whole uncertainty,
// both edges' together, is within the tolerance (PlaceLimitSwitchEdges): the answer then lies
// within LengthTolerance of the pack's length. Anything else is unsure.
T_LS_Reading ReadLimitSwitchEvaluation(const T_LS_Evaluation& evaluation, double speed, double acceleration = 0);

// Where the length of a range found lies: each edge somewhere between the range's end sample
// and the nearest good sample beyond it that saw the barrier free (the sampled position's step
// across them, or at the span's bounds also the ramp's travel from or to rest), widened by the
// travel at `speed` while the sample that saw the edge passed took its two reads. The length
// runs between the two intervals' middles; Uncertainty is half of both intervals' widths
// together: the most the true length can lie from the answer. Nothing found: length and
// uncertainty 0.
struct T_LS_Placement {
    float Length = 0;       // mm, offset included
    double Uncertainty = 0; // mm; infinite where a gap or the speed is not known
};
T_LS_Placement PlaceLimitSwitchEdges(const T_LS_Evaluation& evaluation, double speed, double acceleration = 0);

} // namespace gripper
