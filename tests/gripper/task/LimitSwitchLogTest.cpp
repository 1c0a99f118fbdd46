#include "tests/gripper/task/TaskTestSupport.h"

#include "gripper/task/LimitSwitchLog.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace limit_switch_log_test {

using namespace gripper;

namespace {

constexpr double kMsPerDay = 86400000.0;
constexpr double kStartDay = 45000.25;

constexpr std::int64_t kStartMs = 1000;

// A log as the drive communication leaves it: one sample per flag character ('1' covered)
// on the side given, positions 10 + 2.5 i mm, 3 ms apart from kStartMs on (the position read
// 1 ms before the inputs), all reads good,
// then the zero entry after the last.
std::vector<T_LS_Sample> Log(const std::string& flags, int side = 1)
{
    std::vector<T_LS_Sample> log(flags.size() + 1);
    for (std::size_t i = 0; i < flags.size(); ++i) {
        T_LS_Sample& s = log[i];
        s.T = kStartDay + 3.0 * static_cast<double>(i) / kMsPerDay;
        s.Ms = kStartMs + 3 * static_cast<std::int64_t>(i);
        s.PosMs = s.Ms - 1;
        s.Pos = 10.0f + 2.5f * static_cast<float>(i);
        s.PosRead = 1;
        s.InputsRead = 1;
        const std::uint8_t covered = flags[i] == '1' ? 1 : 0;
        (side > 0 ? s.LSP : s.LSM) = covered;
    }
    return log;
}

std::string Filtered(const std::vector<T_LS_Sample>& log, int side)
{
    std::string flags;
    for (const T_LS_Sample& s : log)
        flags += (side > 0 ? s.LSPF : s.LSMF) ? '1' : '0';
    return flags;
}

T_LS_Evaluation Evaluate(std::vector<T_LS_Sample>& log, float offset, float direction)
{
    return EvaluateLimitSwitchSamples(log, static_cast<std::int32_t>(log.size()) - 1, offset, direction);
}

TEST(LimitSwitchLog, OneMissingSampleInsideARunIsFilled)
{
    const struct {
        const char* raw;
        const char* filtered; // including the entry after the last
    } cases[] = {
        {"101", "1110"},
        {"1010110", "11111100"}, // filled twice, the run goes on
        {"1001", "10010"},       // two missing samples are a real gap
        {"0100", "01000"},
        {"1", "10"},
    };
    for (const auto& c : cases) {
        for (int side : {1, -1}) {
            SCOPED_TRACE(std::string(c.raw) + (side > 0 ? " LSP" : " LSM"));
            auto log = Log(c.raw, side);
            Evaluate(log, 0, static_cast<float>(side));
            EXPECT_EQ(Filtered(log, side), c.filtered);
            EXPECT_EQ(Filtered(log, -side), std::string(log.size(), '0'));
        }
    }
}

TEST(LimitSwitchLog, TheCoveredRangeRunsFromTheFirstToTheLastCoveredPair)
{
    const auto range = [](int from, int to, int count) {
        std::string flags(static_cast<std::size_t>(count), '0');
        for (int i = from; i <= to; ++i)
            flags[static_cast<std::size_t>(i)] = '1';
        return flags;
    };
    const auto pos = [](int i) { return 10.0f + 2.5f * static_cast<float>(i); };
    const struct {
        std::string flags;
        int side;
        float direction;
        bool found;
        int i1, i2;
    } cases[] = {
        {range(12, 57, 80), 1, 1.0f, true, 12, 57},
        {range(12, 57, 80), -1, -300.0f, true, 12, 57},
        {range(0, 79, 80), 1, 5.0f, true, 0, 79},   // covered from the first to the last sample
        {"01011110", 1, 1.0f, true, 1, 6},          // the 1,0,1 gap belongs to the range
        {"0110010", 1, 1.0f, true, 1, 2},           // a lone covered sample is no pair
        {"0010000", 1, 1.0f, false, -1, -1},        // one-sample run
        {"0000000", 1, 1.0f, false, -1, -1},
        {range(12, 57, 80), 1, -1.0f, false, -1, -1}, // the other side's barrier
        {range(12, 57, 80), -1, 1.0f, false, -1, -1},
        {range(12, 57, 80), 1, 0.0f, false, -1, -1},  // no direction, no side
        {range(12, 57, 80), 1, std::numeric_limits<float>::quiet_NaN(), false, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags + " direction " + std::to_string(c.direction));
        for (float offset : {0.0f, 30.0f}) {
            auto log = Log(c.flags, c.side);
            const T_LS_Evaluation r = Evaluate(log, offset, c.direction);
            EXPECT_EQ(r.Found, c.found);
            if (c.found) {
                EXPECT_EQ(r.i1, c.i1);
                EXPECT_EQ(r.i2, c.i2);
                EXPECT_FLOAT_EQ(r.Pos1, pos(c.i1));
                EXPECT_FLOAT_EQ(r.Pos2, pos(c.i2));
                EXPECT_FLOAT_EQ(r.Length, std::fabs(pos(c.i2) - pos(c.i1)) + offset);
            } else {
                EXPECT_EQ(r.Length, 0.0f); // the offset only goes with a found range
            }
        }
    }
}

TEST(LimitSwitchLog, PairsWithAFailedReadAreSkippedAndCounted)
{
    // Covered 10..20; the forward search meets the failed reads, the backward one does not.
    auto log = Log("00000000001111111111100000");
    log[10].PosRead = 0;
    log[11].InputsRead = 0;
    T_LS_Evaluation r = Evaluate(log, 0, 1);
    ASSERT_TRUE(r.Found);
    EXPECT_EQ(r.i1, 12);
    EXPECT_EQ(r.i2, 20);
    EXPECT_EQ(r.iErr1, 3); // (9,10), (10,11), (11,12)
    EXPECT_EQ(r.iErr2, 0);
    EXPECT_FLOAT_EQ(r.Length, 8 * 2.5f);

    // Nothing found: both searches run to their end. Forward that includes the pair with the
    // entry after the last, which has no reads.
    log = Log("0000000000");
    log[4].PosRead = 0;
    r = Evaluate(log, 0, 1);
    EXPECT_FALSE(r.Found);
    EXPECT_EQ(r.iErr1, 3); // (3,4), (4,5), (9,10)
    EXPECT_EQ(r.iErr2, 2); // (5,4), (4,3)
    EXPECT_EQ(r.Length, 0.0f);

    // Every read failed: no range, however covered.
    log = Log("1111");
    for (T_LS_Sample& s : log)
        s.PosRead = 0;
    r = Evaluate(log, 0, 1);
    EXPECT_FALSE(r.Found);
    EXPECT_EQ(r.iErr1, 4);
    EXPECT_EQ(r.iErr2, 3);
}

TEST(LimitSwitchLog, AFullLogAndCountsBeyondTheSamplesStayInBounds)
{
    // 1023 samples covered to the last one, and the zero entry after it.
    const std::string flags(static_cast<std::size_t>(T_LS_SampleLog::MaxFilled), '1');
    auto log = Log(flags);
    ASSERT_EQ(log.size(), static_cast<std::size_t>(T_LS_SampleLog::Size));
    T_LS_Evaluation r = Evaluate(log, 0, 1);
    ASSERT_TRUE(r.Found);
    EXPECT_EQ(r.i1, 0);
    EXPECT_EQ(r.i2, T_LS_SampleLog::MaxFilled - 1);
    EXPECT_EQ(log.back().LSPF, 0);

    // A count larger than the samples given is cut to the samples given.
    auto small = Log("0111");
    r = EvaluateLimitSwitchSamples(small, 5000, 0, 1);
    ASSERT_TRUE(r.Found);
    EXPECT_EQ(r.i1, 1);
    EXPECT_EQ(r.i2, 3);
    for (std::int32_t count : {0, -7}) {
        small = Log("0111");
        r = EvaluateLimitSwitchSamples(small, count, 0, 1);
        EXPECT_FALSE(r.Found);
        EXPECT_EQ(r.Length, 0.0f);
    }
    r = EvaluateLimitSwitchSamples({}, 3, 0, 1);
    EXPECT_FALSE(r.Found);
}

// A pack `length` mm long (none for 0) riding the belt past the LSP barrier at `speed` mm/s,
// sampled every `period` ms from `phase` ms after the command's start, as the drive
// communication logs it: the belt's position and the barrier; the span from the start to the
// end of the belt's 400 mm. The pack's front reaches the barrier after 100 mm.
struct Passage {
    std::vector<T_LS_Sample> log;
    T_LS_Span span;
};

Passage Passing(double length, double speed, std::int64_t period, std::int64_t phase)
{
    constexpr double kTravel = 400;
    constexpr double kFront = 100;
    const auto endMs = static_cast<std::int64_t>(kTravel / speed * 1000.0);
    Passage p;
    p.span = {kStartMs, kStartMs + endMs};
    for (std::int64_t t = phase; t <= endMs; t += period) {
        T_LS_Sample s;
        const double pos = speed * static_cast<double>(t) / 1000.0;
        s.Ms = kStartMs + t;
        s.PosMs = s.Ms;
        s.T = kStartDay + static_cast<double>(t) / kMsPerDay;
        s.Pos = static_cast<float>(pos);
        s.PosRead = 1;
        s.InputsRead = 1;
        s.LSP = length > 0 && pos >= kFront && pos <= kFront + length ? 1 : 0;
        p.log.push_back(s);
    }
    p.log.emplace_back();
    return p;
}

T_LS_Reading Read(Passage& p, double speed, T_LS_Evaluation& r)
{
    r = EvaluateLimitSwitchSamples(p.log, static_cast<std::int32_t>(p.log.size()) - 1, 0, 1, p.span);
    return ReadLimitSwitchEvaluation(r, speed);
}

// The length answered for a passage: its edges placed.
float Placed(const T_LS_Evaluation& r, double speed)
{
    return PlaceLimitSwitchEdges(r, speed).Length;
}

// Sampling periods against pack lengths at the belt's top speed, every phase of the samples
// against the pack tried: a pack that went past is never "no pack" (a length within the
// tolerance, or unsure), and no pack is "no pack" whenever the samples were close enough for
// the shortest pack to cover two of them (here 30 ms), as it always was on dense samples.
TEST(LimitSwitchLog, NoPackOnlyFromSamplesTheShortestPackCouldNotHaveSlippedBetween)
{
    constexpr double kSpeed = 500;
    const auto dense = static_cast<std::int64_t>(ShortestPackLength / 2 / kSpeed * 1000);
    // A step at each edge, the length off by half of each at most.
    const auto exact = static_cast<std::int64_t>(LengthTolerance / kSpeed * 1000);
    for (const std::int64_t period : {3, 10, 20, 21, 30, 31, 45, 60, 100, 250, 450}) {
        for (const double length : {ShortestPackLength, 45.0, 60.0, 95.0, 130.0}) {
            for (std::int64_t phase = 0; phase < period; phase += std::max<std::int64_t>(1, period / 7)) {
                SCOPED_TRACE("every " + std::to_string(period) + " ms from " + std::to_string(phase) + " ms, " +
                             std::to_string(length) + " mm");
                Passage p = Passing(length, kSpeed, period, phase);
                T_LS_Evaluation r;
                const T_LS_Reading reading = Read(p, kSpeed, r);
                EXPECT_NE(reading, T_LS_Reading::NoPack);
                if (period <= exact) {
                    EXPECT_EQ(reading, T_LS_Reading::Length);
                }
                if (reading == T_LS_Reading::Length) {
                    EXPECT_NEAR(Placed(r, kSpeed), length, LengthTolerance + 0.01);
                }
            }
        }
        for (std::int64_t phase = 0; phase < period; phase += std::max<std::int64_t>(1, period / 7)) {
            SCOPED_TRACE("no pack, every " + std::to_string(period) + " ms from " + std::to_string(phase) + " ms");
            Passage p = Passing(0, kSpeed, period, phase);
            T_LS_Evaluation r;
            EXPECT_EQ(Read(p, kSpeed, r), period <= dense ? T_LS_Reading::NoPack : T_LS_Reading::Unsure);
        }
    }
}

// The same passage, the thread held `holdMs` between the position read and the barrier read of
// the first sample taken once the box's front (or back) edge was `before` mm or less from the
// barrier: that sample pairs the belt's position from before the hold with the barrier's state
// after it; the samples go on after the hold.
Passage PassingHeld(double length, double speed, std::int64_t period, bool front, double before,
                    std::int64_t holdMs)
{
    constexpr double kTravel = 400;
    constexpr double kFront = 100;
    const auto endMs = static_cast<std::int64_t>(kTravel / speed * 1000.0);
    const double edge = front ? kFront : kFront + length;
    const auto at = [speed](std::int64_t t) { return speed * static_cast<double>(t) / 1000.0; };
    Passage p;
    p.span = {kStartMs, kStartMs + endMs};
    bool held = false;
    for (std::int64_t t = 0; t <= endMs; t += period) {
        T_LS_Sample s;
        s.PosMs = kStartMs + t;
        s.Pos = static_cast<float>(at(t));
        const bool hold = !held && edge - at(t) <= before;
        if (hold) {
            held = true;
            t += holdMs;
        }
        s.Ms = kStartMs + t + 1;
        s.T = kStartDay + static_cast<double>(s.Ms - kStartMs) / kMsPerDay;
        s.PosRead = 1;
        s.InputsRead = 1;
        const double pos = at(t + 1);
        s.LSP = pos >= kFront && pos <= kFront + length ? 1 : 0;
        p.log.push_back(s);
    }
    p.span.EndMs = std::max(p.span.EndMs, p.log.back().Ms);
    p.log.emplace_back();
    return p;
}

// A hold between a sample's two reads at either edge: the length is never answered wrong (the
// edge placed by that sample's old position), only within the tolerance or unsure.
TEST(LimitSwitchLog, ASampleHeldBetweenItsReadsPlacesNoEdge)
{
    constexpr double kSpeed = 500;
    constexpr double kLength = 120;
    for (const bool front : {true, false}) {
        for (const double before : {5.0, 15.0, 25.0, 40.0}) {
            for (const std::int64_t holdMs : {50, 150, 300, 450}) {
                SCOPED_TRACE(std::string(front ? "front" : "back") + " edge " + std::to_string(before) +
                             " mm ahead, held " + std::to_string(holdMs) + " ms");
                Passage p = PassingHeld(kLength, kSpeed, 3, front, before, holdMs);
                T_LS_Evaluation r;
                const T_LS_Reading reading = Read(p, kSpeed, r);
                EXPECT_NE(reading, T_LS_Reading::NoPack);
                if (reading == T_LS_Reading::Length) {
                    EXPECT_NEAR(Placed(r, kSpeed), kLength, LengthTolerance + 0.01);
                }
            }
        }
    }
    // Without the hold the same samples give the length.
    Passage p = PassingHeld(kLength, kSpeed, 3, true, 5, 0);
    T_LS_Evaluation r;
    EXPECT_EQ(Read(p, kSpeed, r), T_LS_Reading::Length);
    EXPECT_NEAR(Placed(r, kSpeed), kLength, 2);
}

// Lengths swept over every phase of the samples against the pack, the samples 2 to 20 mm of
// travel apart, evenly or each step drawn anew: a length answered is placed between the
// samples that bound each edge and lies within its uncertainty (half of both edges' intervals
// together) of the truth, which is within the tolerance; steps that cannot give it answer
// unsure, never a length off by more (at 8 to 10 mm, 120 mm was read as 104.5 before).
TEST(LimitSwitchLog, ASureLengthIsRightWithinItsUncertainty)
{
    constexpr double kSpeed = 500;
    constexpr double kFront = 100;
    // A pack passing at kSpeed, sampled at the given travels from 0 on (no split reads).
    const auto passing = [](double length, const std::vector<double>& at) {
        Passage p;
        for (const double pos : at) {
            T_LS_Sample s;
            s.Ms = kStartMs + std::llround(pos / kSpeed * 1000.0);
            s.PosMs = s.Ms;
            s.Pos = static_cast<float>(pos);
            s.PosRead = s.InputsRead = 1;
            s.LSP = pos >= kFront && pos <= kFront + length ? 1 : 0;
            p.log.push_back(s);
        }
        p.span = {kStartMs, p.log.back().Ms};
        p.log.emplace_back();
        return p;
    };
    unsigned seed = 7;
    const auto draw = [&seed](double from, double to) {
        seed = seed * 1103515245u + 12345u;
        return from + (to - from) * static_cast<double>((seed >> 8) % 1000) / 999.0;
    };
    int sure = 0;
    int unsure = 0;
    for (const double length : {ShortestPackLength, 95.0, 104.5, 120.0, 130.0, 150.0}) {
        for (const double step : {2.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 12.0, 15.0, 0.0}) {
            // 0: every step drawn between 2 and 16 mm.
            for (double phase = 0; phase < std::max(step, 16.0); phase += 0.25) {
                std::vector<double> at;
                for (double pos = phase; pos <= kFront + length + 40; pos += step > 0 ? step : draw(2, 16))
                    at.push_back(pos);
                SCOPED_TRACE(std::to_string(length) + " mm, steps " + (step > 0 ? std::to_string(step) : "drawn") +
                             " mm from " + std::to_string(phase));
                Passage p = passing(length, at);
                T_LS_Evaluation r;
                const T_LS_Reading reading = Read(p, kSpeed, r);
                ASSERT_TRUE(r.Found);
                const T_LS_Placement placed = PlaceLimitSwitchEdges(r, kSpeed);
                if (step > 0) {
                    EXPECT_EQ(reading, step <= LengthTolerance ? T_LS_Reading::Length : T_LS_Reading::Unsure);
                }
                if (reading == T_LS_Reading::Length) {
                    ++sure;
                    EXPECT_LE(placed.Uncertainty, LengthTolerance);
                    EXPECT_LE(std::fabs(placed.Length - length), placed.Uncertainty + 1e-3);
                } else {
                    ++unsure;
                    EXPECT_EQ(reading, T_LS_Reading::Unsure);
                    EXPECT_GT(placed.Uncertainty, LengthTolerance);
                }
            }
        }
    }
    EXPECT_GT(sure, 0);
    EXPECT_GT(unsure, 0);
}

// In a loading the hooks pull the pack over the barrier faster than the belt, still coming up
// to speed, carries it: the pack's travel is the faster of the two.
TEST(LimitSwitchLog, ALoadingsPackGoesAsFarAsTheFasterOfBeltAndHooks)
{
    // The belt at 1 then 2 mm per sample, finger 1 coming back from -200 at 3 then 1 mm per
    // sample; covered from sample 5 to 40.
    std::vector<T_LS_Sample> log(61);
    float belt = 0, finger = -200;
    for (std::size_t i = 0; i < 60; ++i) {
        T_LS_Sample& s = log[i];
        s.Ms = kStartMs + 3 * static_cast<std::int64_t>(i);
        s.PosMs = s.Ms - 2;
        s.Pos = belt;
        s.FingerPos = finger;
        s.PosRead = s.InputsRead = s.FingerRead = 1;
        s.LSM = i >= 5 && i <= 40 ? 1 : 0;
        belt += i < 20 ? 1.0f : 2.0f;
        finger = std::min(0.0f, finger + (i < 20 ? 3.0f : 1.0f));
    }
    const T_LS_Evaluation r = EvaluateLimitSwitchSamples(log, 60, 0, -1);
    ASSERT_TRUE(r.Found);
    EXPECT_FLOAT_EQ(r.Length, 15 * 3.0f + 20 * 2.0f); // the hooks up to sample 20, then the belt

    // Without the finger's positions: the belt's travel alone.
    for (T_LS_Sample& s : log)
        s.FingerRead = 0;
    EXPECT_FLOAT_EQ(EvaluateLimitSwitchSamples(log, 60, 0, -1).Length, 15 * 1.0f + 20 * 2.0f);
}

// What leaves a gap in a log of samples 3 ms apart, at 500 mm/s: the span's begin before the
// first good sample, its end after the last, failed reads; a span not known adds nothing. The
// span's first and last gaps start or end at rest: with the ramp known (3000 mm/s²) they
// cover less travel. Around a range found, only the gaps at its two ends count.
TEST(LimitSwitchLog, TheGapsAreTheSpansEndsAndTheFailedReads)
{
    const auto failed = [](std::vector<T_LS_Sample>& log, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i <= to; ++i)
            log[i].InputsRead = 0;
    };
    constexpr std::int64_t kLastMs = kStartMs + 3 * 19;
    constexpr const char* kNone = "00000000000000000000";
    const struct {
        const char* name;
        const char* flags;
        T_LS_Span span;
        std::size_t failFrom, failTo; // failFrom > failTo: none
        double acceleration;
        std::int64_t decisive; // the gap that decides: the widest, or the wider around the range
        T_LS_Reading reading;
    } cases[] = {
        {"no span", kNone, {}, 1, 0, 0, 3, T_LS_Reading::NoPack},
        {"whole span", kNone, {kStartMs - 2, kLastMs + 15}, 1, 0, 0, 15, T_LS_Reading::NoPack},
        {"late first sample", kNone, {kStartMs - 100, kLastMs}, 1, 0, 0, 100, T_LS_Reading::Unsure},
        {"late first sample, from rest", kNone, {kStartMs - 100, kLastMs}, 1, 0, 3000, 100, T_LS_Reading::NoPack},
        {"end long after the last", kNone, {kStartMs, kLastMs + 31}, 1, 0, 0, 31, T_LS_Reading::Unsure},
        {"4 reads failed", kNone, {}, 5, 8, 3000, 15, T_LS_Reading::NoPack},
        {"10 reads failed", kNone, {}, 5, 14, 3000, 33, T_LS_Reading::Unsure},
        {"every read failed", kNone, {kStartMs, kLastMs}, 0, 19, 3000, 57, T_LS_Reading::Unsure},
        {"gap inside the range", "00001111111111110000", {}, 6, 12, 0, 3, T_LS_Reading::Length},
        {"gap before the range", "00000000111111110000", {}, 1, 7, 3000, 24, T_LS_Reading::Unsure},
        {"range from the start, late first sample", "11111111110000000000", {kStartMs - 45, kLastMs}, 1, 0, 0, 45,
         T_LS_Reading::Unsure},
        {"range from the start, late first sample, from rest", "11111111110000000000", {kStartMs - 45, kLastMs}, 1,
         0, 3000, 45, T_LS_Reading::Length},
        {"range to the end, late end", "00000000000011111111", {kStartMs, kLastMs + 41}, 1, 0, 0, 41,
         T_LS_Reading::Unsure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto log = Log(c.flags);
        if (c.failFrom <= c.failTo)
            failed(log, c.failFrom, c.failTo);
        const T_LS_Evaluation r =
            EvaluateLimitSwitchSamples(log, static_cast<std::int32_t>(log.size()) - 1, 0, 1, c.span);
        EXPECT_EQ(r.Found ? std::max(r.FrontGapMs, r.BackGapMs)
                          : std::max({r.LongestGapMs, r.BeginGapMs, r.EndGapMs}),
                  c.decisive);
        EXPECT_EQ(ReadLimitSwitchEvaluation(r, 500, c.acceleration), c.reading);
    }
    // No sample and no span: nothing to go on.
    std::vector<T_LS_Sample> none(1);
    EXPECT_EQ(ReadLimitSwitchEvaluation(EvaluateLimitSwitchSamples(none, 0, 0, 1), 500), T_LS_Reading::Unsure);
}

class LimitSwitchLogTaskTest : public TaskTest {};

TEST_F(LimitSwitchLogTaskTest, TheTaskReportsTheLogAndWritesTheFilteredFlagsBack)
{
    auto log = Log("0101110");
    log[6].LSM = 1;
    const auto count = static_cast<std::int32_t>(log.size()) - 1;
    task->OperationName = "GG_EMPTY";
    for (bool logged : {false, true}) {
        SCOPED_TRACE(logged);
        Global_LS_Samples.Clear();
        for (std::int32_t i = 0; i <= count; ++i)
            Global_LS_Samples.Set(i, log[static_cast<std::size_t>(i)]);
        Global_LS_Count = count;
        Global_LogLimitSwitches = logged;
        float length = -5;
        T_LS_Reading reading = T_LS_Reading::Unsure;
        EXPECT_TRUE(task->Evaluate_LimitSwitch_Log(length, "CASE all 1 Packs", 2.5f, 40.0f, 0.0, 0.0, reading));
        EXPECT_EQ(reading, T_LS_Reading::Length);
        // Samples 1 to 5 covered, each edge half a step beyond them, and the offset.
        EXPECT_FLOAT_EQ(length, 4 * 2.5f + 2.5f + 2.5f);

        const char* filtered = "01111100";
        for (std::int32_t i = 0; i <= count; ++i) {
            const T_LS_Sample s = Global_LS_Samples.Get(i);
            EXPECT_EQ(s.LSPF, filtered[i] == '1' ? 1 : 0) << i;
            EXPECT_EQ(s.LSMF, i == 6 ? 1 : 0) << i;
            EXPECT_EQ(s.LSP, log[static_cast<std::size_t>(i)].LSP) << i; // raw flags kept
        }

        const auto lines = Errors();
        if (!logged) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        const std::vector<std::string> expected = {
            "",
            "Measurement-Results GG_EMPTY : CASE all 1 Packs",
            "Global_iCB=7",
            "TotalTime[ms] = 18",
            Decimals("i1=1  Pos1=12.5"),
            Decimals("i2=5  Pos2=22.5"),
            Decimals("Offset=2.5"),
            Decimals("PackLenEstimate=15.0"),
            "iErr1=0",
            "iErr2=0",
            "",
            Decimals("  i=0  T=0   LSP=0  LSPF=0   LSM=0  LSMF=0   Pos=10.0"),
            Decimals("  i=1  T=3   LSP=1  LSPF=1   LSM=0  LSMF=0   Pos=12.5"),
            Decimals("  i=2  T=6   LSP=0  LSPF=1   LSM=0  LSMF=0   Pos=15.0"),
            Decimals("  i=3  T=9   LSP=1  LSPF=1   LSM=0  LSMF=0   Pos=17.5"),
            Decimals("  i=4  T=12   LSP=1  LSPF=1   LSM=0  LSMF=0   Pos=20.0"),
            Decimals("  i=5  T=15   LSP=1  LSPF=1   LSM=0  LSMF=0   Pos=22.5"),
            Decimals("  i=6  T=18   LSP=0  LSPF=0   LSM=1  LSMF=1   Pos=25.0"),
        };
        EXPECT_EQ(lines, expected);
    }

    // Nothing covered: length 0 and the error line of the two indices.
    Global_LS_Samples.Clear();
    Global_LS_Count = 0;
    float length = -5;
    T_LS_Reading reading = T_LS_Reading::Length;
    EXPECT_FALSE(task->Evaluate_LimitSwitch_Log(length, "X", 2.5f, 1.0f, 0.0, 0.0, reading));
    EXPECT_EQ(length, 0.0f);
    const auto lines = Errors();
    EXPECT_TRUE(Contains(lines, "ERROR i1=-1, i2=-1"));
    EXPECT_TRUE(Contains(lines, "TotalTime[ms] = 0"));
    EXPECT_TRUE(Contains(lines, Decimals("PackLenEstimate=0.0")));
}

} // namespace

} // namespace limit_switch_log_test
