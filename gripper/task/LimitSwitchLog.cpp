// The light-barrier length estimate: which stretch of a sampled move the barrier of the
// moving side saw covered, and how far the belt (or finger) went meanwhile.

#include "gripper/task/LimitSwitchLog.h"

#include "gripper/base/Utilities.h"
#include "gripper/drives/ReportTexts.h"
#include "gripper/task/GripperTask.h"
#include "gripper/task/TaskGlobals.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace gripper {

namespace {

constexpr double kMsPerDay = 86400000.0;

// A sample whose reads lie further apart than a sampling step: its position is older than
// its barrier state by an unknown travel, so it places no edge.
bool Split(const T_LS_Sample& s, std::int64_t longestSplitMs)
{
    return s.Ms - s.PosMs > longestSplitMs;
}

std::uint8_t Flag(const T_LS_Sample& s, int side)
{
    return side > 0 ? s.LSPF : s.LSMF;
}

// The usual time from one sample to the next (the median step), which a sample's two reads
// never exceed unless something held the thread between them.
std::int64_t SamplingStepMs(std::span<const T_LS_Sample> samples, std::int32_t n)
{
    std::vector<std::int64_t> steps;
    for (std::int32_t i = 1; i < n; ++i)
        steps.push_back(samples[static_cast<std::size_t>(i)].Ms - samples[static_cast<std::size_t>(i - 1)].Ms);
    if (steps.empty())
        return std::numeric_limits<std::int64_t>::max();
    const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    return std::max<std::int64_t>(0, *middle);
}

// How far the pack went from sample to sample, along the belt's own sense. In a loading the
// hooks pull the pack in while the belt comes up to speed: the pack then goes as far as the
// faster of the two (both run inwards), and the belt's travel alone would fall short.
std::vector<double> PackTravel(std::span<const T_LS_Sample> samples, std::int32_t n)
{
    std::vector<double> travel(static_cast<std::size_t>(std::max(n, 0)) + 1, 0.0);
    std::int32_t last = -1;
    for (std::int32_t i = 0; i < n; ++i) {
        const T_LS_Sample& s = samples[static_cast<std::size_t>(i)];
        if (s.PosRead != 1) {
            travel[static_cast<std::size_t>(i)] = last < 0 ? s.Pos : travel[static_cast<std::size_t>(last)];
            continue;
        }
        if (last < 0) {
            travel[static_cast<std::size_t>(i)] = s.Pos;
            last = i;
            continue;
        }
        const T_LS_Sample& p = samples[static_cast<std::size_t>(last)];
        double step = static_cast<double>(s.Pos) - p.Pos;
        if (s.FingerRead == 1 && p.FingerRead == 1) {
            // A hook beyond a belt end pulls inwards as its finger comes back to 0, along the
            // belt's own frame by as much as the finger moved.
            const double finger = static_cast<double>(s.FingerPos) - p.FingerPos;
            const bool inwards = std::fabs(s.FingerPos) < std::fabs(p.FingerPos);
            if (inwards && finger * step >= 0 && std::fabs(finger) > std::fabs(step))
                step = finger;
        }
        travel[static_cast<std::size_t>(i)] = travel[static_cast<std::size_t>(last)] + step;
        last = i;
    }
    return travel;
}

constexpr std::int64_t kUnknownGap = std::numeric_limits<std::int64_t>::max();

// The time from a to b; unknown when either is.
std::int64_t Gap(std::int64_t a, std::int64_t b)
{
    if (a == kNoTimeMs || b == kNoTimeMs)
        return kUnknownGap;
    return std::max<std::int64_t>(0, b - a);
}

// Distance a pack at `speed` covers in `ms`; an unknown time or speed covers any distance.
double Travel(std::int64_t ms, double speed)
{
    if (ms == kUnknownGap || !std::isfinite(speed))
        return std::numeric_limits<double>::infinity();
    return static_cast<double>(ms) / 1000.0 * std::max(0.0, speed);
}

// From rest (or down to it) a pack goes no farther than the ramp takes it.
double TravelFromRest(std::int64_t ms, double speed, double acceleration)
{
    const double travel = Travel(ms, speed);
    if (ms == kUnknownGap || !std::isfinite(acceleration) || acceleration <= 0)
        return travel;
    const double s = static_cast<double>(ms) / 1000.0;
    return std::min(travel, 0.5 * acceleration * s * s);
}

} // namespace

T_LS_Evaluation EvaluateLimitSwitchSamples(std::span<T_LS_Sample> samples, std::int32_t count, float offset,
                                           float direction, T_LS_Span span)
{
    T_LS_Evaluation result;
    if (samples.empty())
        return result;
    const auto last = static_cast<std::int32_t>(samples.size()) - 1;
    const std::int32_t n = std::clamp(count, 0, last);
    const auto at = [&samples](std::int32_t i) -> T_LS_Sample& { return samples[static_cast<std::size_t>(i)]; };

    // One missing sample inside a run is filled; the ends keep their raw flags.
    at(0).LSPF = at(0).LSP;
    at(0).LSMF = at(0).LSM;
    at(n).LSPF = at(n).LSP;
    at(n).LSMF = at(n).LSM;
    for (std::int32_t i = 1; i < n; ++i) {
        at(i).LSPF = (at(i).LSP == 1 || (at(i - 1).LSP == 1 && at(i + 1).LSP == 1)) ? 1 : 0;
        at(i).LSMF = (at(i).LSM == 1 || (at(i - 1).LSM == 1 && at(i + 1).LSM == 1)) ? 1 : 0;
    }

    // A sample is good when both its reads came and lie no further apart than a sampling step.
    const std::int64_t longestSplit = SamplingStepMs(samples, n);
    const auto readsCame = [&](std::int32_t i) { return at(i).PosRead == 1 && at(i).InputsRead == 1; };
    const auto good = [&](std::int32_t i) { return readsCame(i) && !Split(at(i), longestSplit); };
    const std::vector<double> travel = PackTravel(samples, n);
    const auto pos = [&](std::int32_t i) { return static_cast<float>(travel[static_cast<std::size_t>(i)]); };

    const int side = direction > 0 ? 1 : (direction < 0 ? -1 : 0);
    const auto match = [&](std::int32_t a, std::int32_t b) {
        return side != 0 && Flag(at(a), side) == 1 && Flag(at(b), side) == 1;
    };
    // The pairs are of good samples in a row: a split sample between them is passed over.
    std::vector<std::int32_t> goods;
    for (std::int32_t i = 0; i < n; ++i)
        if (good(i))
            goods.push_back(i);
    const auto usable = [&](std::int32_t a, std::int32_t b) { return readsCame(a) && readsCame(b); };
    const auto split = [&](std::int32_t i) { return readsCame(i) && !good(i); };
    // The sample paired with i going one way: the next one that is not split (with none split,
    // simply the next sample, the entry after the last included); -1 when none.
    const auto partner = [&](std::int32_t i, int step) {
        for (std::int32_t j = i + step; j >= 0 && j <= n; j += step)
            if (j == n || !split(j))
                return j;
        return -1;
    };
    for (std::int32_t i = 0; i < n; ++i) {
        if (split(i))
            continue; // passed over, not counted as a failed read
        const std::int32_t j = partner(i, 1);
        if (j < 0 || !usable(i, j)) {
            ++result.iErr1;
        } else if (match(i, j)) {
            result.i1 = i;
            result.Pos1 = pos(i);
            break;
        }
    }
    for (std::int32_t i = n - 1; i > 0; --i) {
        if (split(i))
            continue;
        const std::int32_t j = partner(i, -1);
        if (j < 0 || !usable(i, j)) {
            ++result.iErr2;
        } else if (match(i, j)) {
            result.i2 = i;
            result.Pos2 = pos(i);
            break;
        }
    }
    if (result.i1 >= 0 && result.i2 > 0) {
        result.Found = true;
        result.Length = std::fabs(result.Pos2 - result.Pos1) + offset;
    }

    // The good samples' times, the span's bounds around them.
    const auto ms = [&](std::int32_t i) { return at(i).Ms; };
    const auto splitMs = [&](std::int32_t i) { return std::max<std::int64_t>(0, at(i).Ms - at(i).PosMs); };
    if (goods.empty()) {
        result.LongestGapMs = Gap(span.BeginMs, span.EndMs);
        return result;
    }
    result.BeginGapMs = span.BeginMs == kNoTimeMs ? 0 : Gap(span.BeginMs, ms(goods.front()));
    result.EndGapMs = span.EndMs == kNoTimeMs ? 0 : Gap(ms(goods.back()), span.EndMs);
    for (std::size_t k = 1; k < goods.size(); ++k)
        result.LongestGapMs = std::max(result.LongestGapMs, Gap(ms(goods[k - 1]), ms(goods[k])));
    if (result.Found) {
        const auto k1 = static_cast<std::size_t>(std::find(goods.begin(), goods.end(), result.i1) - goods.begin());
        const auto k2 = static_cast<std::size_t>(std::find(goods.begin(), goods.end(), result.i2) - goods.begin());
        const auto step = [&](std::size_t a, std::size_t b) { return std::fabs(pos(goods[b]) - pos(goods[a])); };
        // An edge lies between the range's end sample and the nearest good sample beyond it that
        // saw the barrier free; a covered sample that made no pair (beside a failed read) is
        // passed over, which only widens where the edge may lie.
        const auto freeAt = [&](std::size_t k) { return Flag(at(goods[k]), side) == 0; };
        std::size_t before = k1;
        while (before > 0 && !freeAt(before - 1))
            --before;
        std::size_t after = k2;
        while (after + 1 < goods.size() && !freeAt(after + 1))
            ++after;
        // A sample's barrier state is of a later moment than its position: the edge may lie
        // beyond the position of the sample that saw it passed (the range's first, or the free
        // one after the range), by the travel between that sample's two reads.
        result.FrontAtBegin = before == 0;
        result.FrontSplitMs = splitMs(goods[k1]);
        if (before == 0) {
            result.FrontGapMs = result.BeginGapMs;
            result.FrontStep = step(0, k1);
        } else {
            result.FrontGapMs = Gap(ms(goods[before - 1]), ms(goods[k1]));
            result.FrontStep = step(before - 1, k1);
        }
        result.BackAtEnd = after + 1 == goods.size();
        if (after + 1 == goods.size()) {
            result.BackGapMs = result.EndGapMs;
            result.BackStep = step(k2, after);
            result.BackSplitMs = splitMs(goods[after]);
        } else {
            result.BackGapMs = Gap(ms(goods[k2]), ms(goods[after + 1]));
            result.BackStep = step(k2, after + 1);
            result.BackSplitMs = splitMs(goods[after + 1]);
        }
    }
    return result;
}

T_LS_Placement PlaceLimitSwitchEdges(const T_LS_Evaluation& evaluation, double speed, double acceleration)
{
    T_LS_Placement placed;
    const T_LS_Evaluation& e = evaluation;
    if (!e.Found)
        return placed;
    const auto fromRest = [&](std::int64_t ms) { return TravelFromRest(ms, speed, acceleration); };
    // How far from the range's end sample, outwards, the edge may lie: the step to the sample
    // that saw the barrier free (at the span's bound, the travel since or until rest plus the
    // samples between), and how far the pack may have gone while the sample that saw the edge
    // passed took its two reads.
    const auto reach = [&](bool atBound, std::int64_t gapMs, float step) {
        return static_cast<double>(step) + (atBound ? fromRest(gapMs) : 0.0);
    };
    const double frontReach = reach(e.FrontAtBegin, e.FrontGapMs, e.FrontStep);
    const double backReach = reach(e.BackAtEnd, e.BackGapMs, e.BackStep);
    const double frontWidth = frontReach + Travel(e.FrontSplitMs, speed);
    const double backWidth = backReach + Travel(e.BackSplitMs, speed);
    // The length runs between the intervals' middles: it is off by at most half of each.
    placed.Uncertainty = (frontWidth + backWidth) / 2.0;
    placed.Length = e.Length;
    if (std::isfinite(placed.Uncertainty)) {
        // Each edge at the middle of its interval: the front one runs from the free sample
        // before the range to the range's first sample (and the travel while that one took its
        // reads), the back one from the range's last sample to the free one after it (and
        // likewise). The covered run's length (first to last covered sample) is short by the
        // front interval's reach and long by neither.
        placed.Length = static_cast<float>(static_cast<double>(e.Length) + frontReach - frontWidth / 2.0 +
                                           backWidth / 2.0);
    }
    return placed;
}

T_LS_Reading ReadLimitSwitchEvaluation(const T_LS_Evaluation& evaluation, double speed, double acceleration)
{
    const auto fromRest = [&](std::int64_t ms) { return TravelFromRest(ms, speed, acceleration); };
    const T_LS_Evaluation& e = evaluation;
    if (e.Found)
        return PlaceLimitSwitchEdges(e, speed, acceleration).Uncertainty <= LengthTolerance ? T_LS_Reading::Length
                                                                                              : T_LS_Reading::Unsure;
    const double widest = std::max({Travel(e.LongestGapMs, speed), fromRest(e.BeginGapMs), fromRest(e.EndGapMs)});
    return 2.0 * widest <= ShortestPackLength ? T_LS_Reading::NoPack : T_LS_Reading::Unsure;
}

bool T_Grevon_GripperTask::Evaluate_LimitSwitch_Log(float& length, const std::string& caller, float offset,
                                                     float direction, double speed, double acceleration,
                                                     T_LS_Reading& reading, std::int64_t sentMs)
{
    length = -1;
    // The entry after the last is part of the filter.
    const std::int32_t count = std::clamp(Global_LS_Count.load(), 0, T_LS_SampleLog::MaxFilled);
    std::vector<T_LS_Sample> samples(static_cast<std::size_t>(count) + 1);
    for (std::int32_t i = 0; i <= count; ++i)
        samples[static_cast<std::size_t>(i)] = Global_LS_Samples.Get(i);
    const T_LS_Span span{Global_LS_BeginMs.load(), Global_LS_EndMs.load()};
    T_LS_Evaluation r = EvaluateLimitSwitchSamples(samples, count, offset, direction, span);
    reading = ReadLimitSwitchEvaluation(r, speed, acceleration);
    if (r.Found)
        r.Length = PlaceLimitSwitchEdges(r, speed, acceleration).Length;
    // An answer taken before the drive communication ran this command (a late answer of an
    // earlier one) leaves the log of an earlier span, or one still being filled: it tells
    // nothing of this command's packs.
    const bool ownSpan = sentMs == kNoTimeMs || (span.BeginMs != kNoTimeMs && span.BeginMs >= sentMs &&
                                                 span.EndMs != kNoTimeMs && span.EndMs >= span.BeginMs);
    if (!ownSpan) {
        reading = T_LS_Reading::Unsure;
        r.Found = false;
        r.Length = 0;
        Error("Limit-Switch samples not of this command : " + OperationName + " : " + caller);
    }
    for (std::int32_t i = 0; i <= count; ++i) {
        const T_LS_Sample& s = samples[static_cast<std::size_t>(i)];
        Global_LS_Samples.SetFiltered(i, s.LSPF == 1, s.LSMF == 1);
    }
    length = r.Length;

    if (Global_LogLimitSwitches) {
        const double t0 = samples.front().T;
        const auto ms = [t0](const T_LS_Sample& s) { return std::llround((s.T - t0) * kMsPerDay); };
        Error("");
        Error("Measurement-Results " + OperationName + " : " + caller);
        Error("Global_iCB=" + std::to_string(count));
        Error("TotalTime[ms] = " + std::to_string(count > 0 ? ms(samples[static_cast<std::size_t>(count - 1)]) : 0));
        if (r.Found) {
            Error("i1=" + std::to_string(r.i1) + "  Pos1=" + OneDecimal(r.Pos1));
            Error("i2=" + std::to_string(r.i2) + "  Pos2=" + OneDecimal(r.Pos2));
        } else {
            Error("ERROR i1=" + std::to_string(r.i1) + ", i2=" + std::to_string(r.i2));
        }
        Error("Offset=" + OneDecimal(offset));
        Error("PackLenEstimate=" + OneDecimal(length));
        Error("iErr1=" + std::to_string(r.iErr1));
        Error("iErr2=" + std::to_string(r.iErr2));
        Error("");
        for (std::int32_t i = 0; i < count; ++i) {
            const T_LS_Sample& s = samples[static_cast<std::size_t>(i)];
            Error("  i=" + std::to_string(i) + "  T=" + std::to_string(ms(s)) + "   LSP=" + std::to_string(s.LSP) +
                  "  LSPF=" + std::to_string(s.LSPF) + "   LSM=" + std::to_string(s.LSM) +
                  "  LSMF=" + std::to_string(s.LSMF) + "   Pos=" + OneDecimal(s.Pos));
        }
    }
    if (reading == T_LS_Reading::Unsure && ownSpan) {
        const auto gap = [](std::int64_t ms) {
            return ms == std::numeric_limits<std::int64_t>::max() ? std::string("?") : std::to_string(ms);
        };
        Error("Limit-Switch samples too far apart : " + OperationName + " : " + caller + " : Samples=" +
              std::to_string(count) + " LongestGap[ms]=" + gap(r.LongestGapMs) + " BeginGap[ms]=" +
              gap(r.BeginGapMs) + " EndGap[ms]=" + gap(r.EndGapMs) +
              (r.Found ? " FrontGap[ms]=" + gap(r.FrontGapMs) + " BackGap[ms]=" + gap(r.BackGapMs) +
                             " FrontStep[mm]=" + OneDecimal(r.FrontStep) + " BackStep[mm]=" + OneDecimal(r.BackStep)
                       : std::string()) +
              " Speed[mm/s]=" + OneDecimal(speed) + " Acc[mm/s2]=" + OneDecimal(acceleration));
    }
    return r.Found;
}

void T_Grevon_GripperTask::Exit_Samples_Unsure(const std::string& check)
{
    T_Pack& measured = TaskCmdRec.Packs_OnGripper.Packs[0];
    measured.Length = 0;
    measured.Width = 0;
    Exit_Operation_Error(GripperOp::IDLE, GripperResult::MEASURE_UNSURE);
    Error(check + " = SAMPLES TOO FAR APART (" + std::to_string(GripperResult::MEASURE_UNSURE) + ")");
}

bool T_Grevon_GripperTask::Run_Sampled_Step(const T_CommCmd& cmd, std::int32_t mode, bool endOnFailure,
                                            const std::string& caller, float offset, float& length,
                                            T_LS_Reading& reading)
{
    // The drive communication clears the log when the command starts.
    Global_SampleMode = mode;
    const std::int64_t sentMs = GripperClock().nowMs();
    bool ok = false;
    if (endOnFailure) {
        ok = Do_Step_Action(cmd, CommMsgRec);
    } else {
        ok = Do_GripperAction(cmd, CommMsgRec);
        if (ok)
            Trace_StepEnd();
    }
    // A pack rides the belt or is pushed or pulled by a finger: the fastest of them moving.
    double speed = 0;
    double acceleration = 0;
    for (const auto& [axis, bit] : {std::pair{CB, AxisMask::CB}, std::pair{F1, AxisMask::F1}, std::pair{F2, AxisMask::F2}})
        if ((cmd.OperationActive & bit) != 0) {
            speed = std::max(speed, std::fabs(static_cast<double>(cmd.Axis[axis].Vel)));
            acceleration = std::max(acceleration, std::fabs(static_cast<double>(cmd.Axis[axis].Acc)));
        }
    Evaluate_LimitSwitch_Log(length, caller, offset, TaskCmdRec.FingerPos, speed, acceleration, reading, sentMs);
    Global_SampleMode = 0;
    return ok;
}

} // namespace gripper
