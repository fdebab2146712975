// The frame routine's gates, display timer, scroll easing and fade, as every
// edition shows them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "FrameFixture.h"

namespace frame {
namespace {

using FrameTest = FrameFixture;

// ---------------------------------------------------------------- gates

struct SliderSnapshot {
    float scrollPos;
    std::int32_t shownStation;
    float fade;
    std::uint32_t showUntil;
    std::uint32_t enterTime;
    bool inVehicle;
};

// Copies the six fields that a running frame could change from the global slider, so a later frame
// can be compared with them.
SliderSnapshot Snapshot() {
    const RadioSlider& s = theRadioSlider;
    return {s.scrollPos, s.shownStation, s.fade, s.showUntil, s.enterTime, s.inVehicle};
}

// All six fields are compared exactly, floats included, because a frozen frame must not move them
// at all.
void ExpectSame(const SliderSnapshot& before, const SliderSnapshot& after) {
    EXPECT_EQ(before.scrollPos, after.scrollPos);
    EXPECT_EQ(before.shownStation, after.shownStation);
    EXPECT_EQ(before.fade, after.fade);
    EXPECT_EQ(before.showUntil, after.showUntil);
    EXPECT_EQ(before.enterTime, after.enterTime);
    EXPECT_EQ(before.inVehicle, after.inVehicle);
}

TEST_F(FrameTest, AnyFreezeFlagLeavesTheSliderUntouchedAndDrawsNothing) {
    for (const char flag : {'a', 'b', 'c', 'd'}) {
        SCOPED_TRACE(testing::Message() << "freeze flag " << flag);
        theRadioSlider = RadioSlider{};
        host.OnFoot();
        // A frame on foot comes first, so the Enter below starts a new stay.
        RunFrame();
        // In a vehicle, half faded in and in the middle of a scroll: a frame
        // that ran would move both, and after the clock jump below would also
        // start the fade-out; leaving the vehicle would hide the strip.
        TuneEntry(0);
        host.Enter(false);
        RunFrames(5);
        TuneEntry(2);
        host.SetPendingSteps(1);
        RunFrame();
        ASSERT_GT(theRadioSlider.fade, 0.0f);
        ASSERT_LT(theRadioSlider.fade, 1.0f);
        ASSERT_NE(theRadioSlider.scrollPos, 3.0f);

        host.SetFreezeFlag(flag, true);
        const SliderSnapshot before = Snapshot();
        // Setting the clock 5000 ms past showUntil means that any frame that did run would begin
        // the fade-out.
        host.SetClock(theRadioSlider.showUntil + 5000);
        host.OnFoot();  // even leaving the vehicle is not seen while frozen
        RunFrames(3);
        ExpectSame(before, Snapshot());
        // Neither draws nor states are recorded while frozen.
        EXPECT_TRUE(host.LastFrame().draws.empty());
        EXPECT_TRUE(host.LastFrame().states.empty());

        // Once the gate opens the frame goes on from the kept state.
        host.SetFreezeFlag(flag, false);
        host.Enter(false);
        RunFrame();
        EXPECT_TRUE(theRadioSlider.inVehicle);
        // A fade below the saved value shows that the first open frame notices the timer that ran
        // out during the freeze.
        EXPECT_LT(theRadioSlider.fade, before.fade);  // the timer ran out meanwhile
        // Pending steps are reset so the next flag starts without any.
        host.SetPendingSteps(0);
    }
}

// Each way of not being in a vehicle, applied while the strip is fully shown.
struct LeaveCase {
    const char* name;
    void (*leave)(SimHost& host);
};

const LeaveCase kLeaveCases[] = {
    {"on foot", [](SimHost& h) { h.OnFoot(); }},
    {"no character", [](SimHost& h) { h.NoCharacter(); }},
    {"hide input", [](SimHost& h) { h.SetHideInput(true); }},
    {"character state 0", [](SimHost& h) { h.SetCharacterState(0); }},
    {"character state one past driving", [](SimHost& h) { h.SetCharacterState(kInVehicleCode + 1); }},
    {"character state one short of driving", [](SimHost& h) { h.SetCharacterState(kInVehicleCode - 1); }},
};

TEST_F(FrameTest, LeavingTheVehicleHidesTheStripAtOnce) {
    for (const LeaveCase& c : kLeaveCases) {
        SCOPED_TRACE(c.name);
        theRadioSlider = RadioSlider{};
        // Reset on every pass because the "hide input" case leaves it set.
        host.SetHideInput(false);
        // SettleAt(3) leaves the strip fully faded in and drawn at entry 3, which the asserts
        // below confirm.
        SettleAt(3);
        ASSERT_EQ(theRadioSlider.fade, 1.0f);
        ASSERT_FALSE(host.LastFrame().draws.empty());

        c.leave(host);
        RunFrame();
        EXPECT_EQ(theRadioSlider.fade, 0.0f);
        EXPECT_EQ(theRadioSlider.showUntil, 0u);
        EXPECT_FALSE(theRadioSlider.inVehicle);
        EXPECT_TRUE(host.LastFrame().draws.empty());
        EXPECT_TRUE(host.LastFrame().states.empty());
        // The position and the station shown stay for the next stay.
        EXPECT_EQ(theRadioSlider.scrollPos, 3.0f);
        EXPECT_EQ(theRadioSlider.shownStation, DialOf(false)[3].id);
    }
}

// ---------------------------------------------------------------- display timer

struct EnteringCase {
    std::int32_t disableWhileEntering;
    std::uint32_t enterAt;
    std::uint32_t changeAfter;  // ms after the first frame in the vehicle
    bool shown;                 // the change brings the strip up
};

// With the setting on, a change less than 1500 ms after the entering frame leaves the strip
// hidden, and a change at 1500 ms or later shows it.
const EnteringCase kEnteringCases[] = {
    {0, 10000, 20, true},
    {0, 10000, 1499, true},
    {1, 10000, 20, false},
    {1, 10000, 1499, false},
    {1, 10000, 1500, true},
    {1, 10000, 3000, true},
    // The time since entering is an unsigned difference across the clock's wrap.
    {1, 0xFFFFFD00u, 1499, false},
    {1, 0xFFFFFD00u, 1500, true},
};

TEST_F(FrameTest, DisplayWhileEnteringRuleDecidesWhetherAChangeBringsTheStripUp) {
    for (const EnteringCase& c : kEnteringCases) {
        SCOPED_TRACE(testing::Message() << "disable=" << c.disableWhileEntering << " enter at " << c.enterAt
                                        << " change after " << c.changeAfter);
        theRadioSlider = RadioSlider{};
        theSettings.DisableIconDisplayWhileEntering = c.disableWhileEntering;
        host.OnFoot();
        RunFrame();
        TuneEntry(1);
        host.Enter(false);
        // The entering frame records enterTime and the station at once. With the setting on, it
        // starts no timer, so showUntil stays 0.
        RunFrameAt(c.enterAt);
        EXPECT_EQ(theRadioSlider.enterTime, c.enterAt);
        EXPECT_EQ(theRadioSlider.shownStation, DialOf(false)[1].id);
        if (c.disableWhileEntering != 0) {
            EXPECT_EQ(theRadioSlider.showUntil, 0u);
            EXPECT_EQ(theRadioSlider.fade, 0.0f);
            EXPECT_TRUE(host.LastFrame().draws.empty());
        } else {
            // 4000 ms is the timeout these tests run with unless they set their own.
            EXPECT_EQ(theRadioSlider.showUntil, c.enterAt + 4000u);
        }

        const std::uint32_t before = theRadioSlider.showUntil;
        // In the wrap cases 0xFFFFFD00 + 1500 becomes 732, and 732 − 0xFFFFFD00 taken unsigned is
        // 1500 again.
        const std::uint32_t changeAt = c.enterAt + c.changeAfter;
        TuneEntry(2);
        RunFrameAt(changeAt);
        EXPECT_EQ(theRadioSlider.shownStation, DialOf(false)[2].id);
        if (c.shown) {
            EXPECT_EQ(theRadioSlider.showUntil, changeAt + 4000u);
            EXPECT_GT(theRadioSlider.fade, 0.0f);
            EXPECT_FALSE(host.LastFrame().draws.empty());
        } else {
            // A hidden change updates only the station and leaves the timer alone.
            EXPECT_EQ(theRadioSlider.showUntil, before);
            EXPECT_EQ(theRadioSlider.fade, 0.0f);
            EXPECT_TRUE(host.LastFrame().draws.empty());
        }
    }
}

struct TimerCase {
    const char* name;
    std::vector<std::uint32_t> changes;  // clock values of station changes; the stay starts at 20
    std::uint32_t lastShown;             // the last clock value at which the strip is wanted
};

TEST_F(FrameTest, EveryStationChangeRestartsTheDisplayTimer) {
    const TimerCase cases[] = {
        {"entering only", {}, 4020},
        {"one change", {1020}, 5020},
        {"two changes", {1020, 3020}, 7020},
        {"change at the last shown moment", {4020}, 8020},
        {"change after fading out", {6020}, 10020},
    };
    for (const TimerCase& c : cases) {
        SCOPED_TRACE(c.name);
        theRadioSlider = RadioSlider{};
        host.OnFoot();
        host.SetClock(0);
        TuneEntry(0);
        host.Enter(false);
        // The timer last starts at entering (clock 20) or at the last change, and lastShown is
        // that start plus 4000. For example, two changes give 3020 + 4000 = 7020.
        const std::uint32_t lastStart = c.changes.empty() ? 20 : c.changes.back();
        std::int32_t entry = 0;
        float lastFade = 0.0f;
        while (host.Clock() < c.lastShown + 1000) {
            // now is the clock of the coming frame. A change is tuned just before the frame whose
            // clock appears in the list.
            const std::uint32_t now = host.Clock() + host.FrameMs();
            if (std::find(c.changes.begin(), c.changes.end(), now) != c.changes.end()) TuneEntry(++entry);
            RunFrame();
            const float fade = theRadioSlider.fade;
            // Full from 13 frames after the last start until the timer runs out ...
            if (now >= lastStart + 260 && now <= c.lastShown) {
                EXPECT_EQ(fade, 1.0f) << "at " << now;
            }
            // ... and fading from the next frame on.
            if (now == c.lastShown + 20) {
                EXPECT_LT(fade, lastFade) << "at " << now;
            }
            lastFade = fade;
        }
        EXPECT_EQ(theRadioSlider.showUntil, c.lastShown);
    }
}

TEST_F(FrameTest, AfterTheTimerRunsOutTheStripFadesOutAndAChangeBringsItBack) {
    TuneEntry(0);
    host.Enter(false);
    RunFrameAt(20);
    RunFrames(15);
    ASSERT_EQ(theRadioSlider.fade, 1.0f);
    RunFrameAt(5000);  // long after 4020: the gate was open all along, the fade starts now
    // 1 − 0.08: a single step of fade-out at time step 1.
    EXPECT_FLOAT_EQ(theRadioSlider.fade, 0.92f);
    EXPECT_FALSE(host.LastFrame().draws.empty());
    // From 0.92, twelve more steps reach 0, so 20 frames are enough.
    RunFrames(20);
    EXPECT_EQ(theRadioSlider.fade, 0.0f);
    EXPECT_TRUE(host.LastFrame().draws.empty());
    EXPECT_TRUE(theRadioSlider.inVehicle);

    TuneEntry(1);
    RunFrame();
    EXPECT_EQ(theRadioSlider.showUntil, host.Clock() + 4000u);
    // The fade starts again from 0, so one frame gives 0.08.
    EXPECT_FLOAT_EQ(theRadioSlider.fade, 0.08f);
    EXPECT_FALSE(host.LastFrame().draws.empty());
}

struct TimeoutCase {
    std::int32_t timeout;
    int framesDrawn;  // of the first 10 frames of a stay starting at clock 100000
    float peakFade;
};

TEST_F(FrameTest, ShortZeroAndNegativeTimeouts) {
    // showUntil is the start plus the timeout taken as unsigned. A timeout of −1 gives 99999,
    // already past, so nothing is drawn. A timeout of 4000 gives 10 steps of 0.08, peaking at 0.8.
    const TimeoutCase cases[] = {
        // Wanted only in the frame whose clock equals the start: one frame at 0.08.
        {0, 1, 0.08f},
        // Wanted at +0 and +20: up to 0.16, then down through 0.08 to 0.
        {20, 3, 0.16f},
        {-1, 0, 0.0f},
        {-4000, 0, 0.0f},
        {4000, 10, 0.8f},
    };
    for (const TimeoutCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "timeout " << c.timeout);
        theRadioSlider = RadioSlider{};
        theSettings.RadioSliderTimeout = c.timeout;
        host.OnFoot();
        RunFrame();
        TuneEntry(4);
        host.Enter(false);
        int drawn = 0;
        float peak = 0.0f;
        for (int i = 0; i < 10; ++i) {
            RunFrameAt(100000 + 20 * i);
            if (!host.LastFrame().draws.empty()) ++drawn;
            peak = std::max(peak, theRadioSlider.fade);
        }
        EXPECT_EQ(drawn, c.framesDrawn);
        EXPECT_EQ(theRadioSlider.showUntil, 100000u + static_cast<std::uint32_t>(c.timeout));
        EXPECT_FLOAT_EQ(peak, c.peakFade);
    }
}

TEST_F(FrameTest, DisplayTimerSumWrapsAroundTheClock) {
    // Entering 1000 ms before the clock wraps with a timeout of 4000: the end
    // of the timer wraps to 3000, and the comparison is unsigned.
    TuneEntry(0);
    host.Enter(false);
    RunFrameAt(0xFFFFFC18u);
    EXPECT_EQ(theRadioSlider.showUntil, 3000u);
    // In the entering frame the clock is above 3000 as unsigned, so the strip is not wanted yet.
    // Once the clock wraps to 0 it is.
    EXPECT_EQ(theRadioSlider.fade, 0.0f);
    RunFrameAt(0);
    EXPECT_GT(theRadioSlider.fade, 0.0f);
    RunFrameAt(3000);
    const float atEnd = theRadioSlider.fade;
    RunFrameAt(3020);
    EXPECT_LT(theRadioSlider.fade, atEnd);
}

// ---------------------------------------------------------------- fade

struct FadeCase {
    float timeStep;
    int framesToFull;  // 12.5 time-step units, rounded up to whole frames
};

TEST_F(FrameTest, FadeTakesTwelveAndAHalfTimeStepUnitsEachWay) {
    // A frame adds time step × 0.08, capped at 1. At 0.3 that is 0.024 per frame, so 1 / 0.024 ≈
    // 41.7 rounds up to 42 frames. A time step of 20 reaches 1 in a single frame.
    const FadeCase cases[] = {{1.0f, 13}, {0.3f, 42}, {3.0f, 5}, {20.0f, 1}};
    for (const FadeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "time step " << c.timeStep);
        theRadioSlider = RadioSlider{};
        // A long timeout keeps the timer from cutting the fade-in short.
        theSettings.RadioSliderTimeout = 100000;
        host.OnFoot();
        RunFrame();
        host.SetTimeStep(c.timeStep);
        TuneEntry(0);
        host.Enter(false);

        const float step = c.timeStep * 0.08f;
        float expected = 0.0f;
        int frames = 0;
        while (theRadioSlider.fade < 1.0f && frames < 100) {
            RunFrame();
            ++frames;
            // expected is built by the same clamped additions and compared exactly, so any drift
            // or extra step shows up.
            expected = std::min(1.0f, expected + step);
            ASSERT_EQ(theRadioSlider.fade, expected) << "frame " << frames;
        }
        EXPECT_EQ(frames, c.framesToFull);

        // The next frame's clock is past showUntil, so the fade-out starts with it.
        host.SetClock(theRadioSlider.showUntil);
        frames = 0;
        while (theRadioSlider.fade > 0.0f && frames < 100) {
            RunFrame();
            ++frames;
            expected = std::max(0.0f, expected - step);
            ASSERT_EQ(theRadioSlider.fade, expected) << "frame " << frames;
            // Drawing stops in exactly the frame in which the fade reaches 0.
            EXPECT_EQ(host.LastFrame().draws.empty(), expected == 0.0f);
        }
        EXPECT_EQ(frames, c.framesToFull);
    }
}

// ---------------------------------------------------------------- scroll

float Factor(std::int32_t speed, float timeStep) {
    return std::min(1.0f, static_cast<float>(speed) / 100.0f * timeStep);
}

TEST_F(FrameTest, ScrollClosesAFixedFractionAndSnapsOntoTheEntry) {
    SettleAt(0);
    TuneEntry(1);
    const float f = Factor(15, 1.0f);
    float expected = 0.0f;
    std::vector<float> seen;
    for (int frame = 0; frame < 200 && expected != 1.0f; ++frame) {
        RunFrame();
        const float delta = 1.0f - expected;
        expected = std::fabs(delta) > 0.001f ? expected + f * delta : 1.0f;
        ASSERT_EQ(theRadioSlider.scrollPos, expected) << "frame " << frame;
        seen.push_back(theRadioSlider.scrollPos);
    }
    ASSERT_GE(seen.size(), 3u);
    // 0.15 + 0.15 × 0.85 = 0.2775.
    EXPECT_FLOAT_EQ(seen[0], 0.15f);
    EXPECT_FLOAT_EQ(seen[1], 0.2775f);
    EXPECT_EQ(seen.back(), 1.0f);
    // The snap comes in the frame that starts within 0.001 of the entry.
    EXPECT_LE(1.0f - seen[seen.size() - 2], 0.001f);
    EXPECT_GT(1.0f - seen[seen.size() - 3], 0.001f);
    RunFrame();
    // Once the strip has snapped to its entry, another frame leaves it there.
    EXPECT_EQ(theRadioSlider.scrollPos, 1.0f);
}

TEST_F(FrameTest, ScrollFromTheLastEntryToTheFirstGoesForwardAcrossTheEnd) {
    const Dial dial = DialOf(false);
    const float last = static_cast<float>(dial.count - 1);
    SettleAt(dial.count - 1);
    ASSERT_EQ(theRadioSlider.scrollPos, last);
    TuneEntry(0);
    float previous = last;
    int frames = 0;
    while (theRadioSlider.scrollPos != 0.0f && frames < 200) {
        RunFrame();
        ++frames;
        const float pos = theRadioSlider.scrollPos;
        if (pos == 0.0f) break;
        // Each frame must move forward past the last entry and stay below count, then wrap to
        // exactly 0.
        EXPECT_GT(pos, previous) << "frame " << frames;
        EXPECT_LT(pos, static_cast<float>(dial.count)) << "frame " << frames;
        previous = pos;
    }
    EXPECT_EQ(theRadioSlider.scrollPos, 0.0f);
    // More than 10 frames shows that the strip eased toward the entry rather than jumping.
    EXPECT_GT(frames, 10);
    EXPECT_LT(frames, 200);
}

// Which way the strip goes: the shorter way round, half the ring keeping its sign.
struct WayCase {
    const char* name;
    std::int32_t from, to;
    std::int32_t steps;  // signed entries travelled
};

TEST_F(FrameTest, ScrollTakesTheShorterWayAroundTheRing) {
    const std::int32_t n = DialOf(false).count;
    // Exactly half a ring goes forward from 0 and backward on the way back. One entry more takes
    // the shorter backward way: with n = 10, going from 0 to 6 travels −4.
    const std::int32_t h = n / 2;
    const WayCase cases[] = {
        {"to the entry half a ring ahead", 0, h, h},
        {"back from there", h, 0, -h},
        {"one past half a ring", 0, h + 1, -(n - h - 1)},
        {"last to first", n - 1, 0, 1},
        {"first to last", 0, n - 1, -1},
        {"two ahead", 3, 5, 2},
    };
    for (const WayCase& c : cases) {
        SCOPED_TRACE(c.name);
        theRadioSlider = RadioSlider{};
        host.OnFoot();
        RunFrame();
        SettleAt(c.from);
        TuneEntry(c.to);
        RunFrame();
        float expected = static_cast<float>(c.from) + Factor(15, 1.0f) * static_cast<float>(c.steps);
        // A step below 0 wraps by n. For example, going from first to last gives n − 0.15.
        if (expected < 0.0f) expected += static_cast<float>(n);
        EXPECT_EQ(theRadioSlider.scrollPos, expected);
    }
}

struct JumpCase {
    std::int32_t onlyOnPress;
    std::int32_t disableAnim;
    bool byPress;  // the change comes from pending radio steps, else from the host alone
    bool jumps;
};

// The strip jumps when DisableScrollAnim is nonzero, or when OnlyPlayScrollOnPress is nonzero and
// the host alone made the change. A value of −7 counts as on. Otherwise it takes one 0.15 easing
// step.
TEST_F(FrameTest, ScrollOrJumpByTheAnimationSettings) {
    const JumpCase cases[] = {
        {0, 0, true, false}, {0, 0, false, false}, {1, 0, true, false}, {1, 0, false, true},
        {0, 1, true, true},  {0, 1, false, true},  {1, 1, true, true},  {-7, 0, false, true},
    };
    for (const JumpCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "only on press " << c.onlyOnPress << ", disable " << c.disableAnim
                                        << (c.byPress ? ", pressed" : ", by the host"));
        theRadioSlider = RadioSlider{};
        host.OnFoot();
        host.SetPendingSteps(0);
        RunFrame();
        theSettings.OnlyPlayScrollOnPress = c.onlyOnPress;
        theSettings.DisableScrollAnim = c.disableAnim;
        SettleAt(0);
        if (c.byPress) host.SetPendingSteps(1);
        else TuneEntry(1);
        RunFrame();
        EXPECT_EQ(theRadioSlider.shownStation, DialOf(false)[1].id);
        EXPECT_EQ(theRadioSlider.scrollPos, c.jumps ? 1.0f : 0.15f);
        host.SetPendingSteps(0);
    }
}

TEST_F(FrameTest, ALaterStayScrollsOnFromWhereThePreviousStayLeftTheStrip) {
    for (const std::int32_t onlyOnPress : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "only on press " << onlyOnPress);
        theRadioSlider = RadioSlider{};
        theSettings.OnlyPlayScrollOnPress = onlyOnPress;
        host.OnFoot();
        RunFrame();
        SettleAt(2);
        host.OnFoot();
        RunFrame();
        TuneEntry(4);
        host.Enter(false);
        RunFrame();
        EXPECT_TRUE(theRadioSlider.inVehicle);
        EXPECT_EQ(theRadioSlider.shownStation, DialOf(false)[4].id);
        EXPECT_EQ(theRadioSlider.showUntil, host.Clock() + 4000u);
        // A change made by the host alone jumps when scrolling is kept for presses.
        EXPECT_EQ(theRadioSlider.scrollPos, onlyOnPress != 0 ? 4.0f : 2.0f + Factor(15, 1.0f) * 2.0f);
    }
}

struct SpeedCase {
    std::int32_t speed;
    float timeStep;
};

TEST_F(FrameTest, EasingFactorIsSpeedTimesTimeStepCappedAtOne) {
    const SpeedCase cases[] = {{15, 1.0f}, {15, 2.0f}, {50, 1.0f}, {100, 1.0f}, {40, 5.0f}, {1, 0.5f}, {0, 1.0f}};
    for (const SpeedCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << ", time step " << c.timeStep);
        theRadioSlider = RadioSlider{};
        theSettings.RadioSliderAnimSpeed = c.speed;
        host.OnFoot();
        RunFrame();
        SettleAt(1);
        host.SetTimeStep(c.timeStep);
        TuneEntry(3);
        RunFrame();
        // Starting from entry 1 with a target two entries ahead: 15 at time step 2 gives 1 + 0.3 ×
        // 2 = 1.6, 100 lands on 3, and 0 stays at 1.
        EXPECT_EQ(theRadioSlider.scrollPos, 1.0f + Factor(c.speed, c.timeStep) * 2.0f);
        // The slider is reset on every pass but the host is not, so the time step is put back
        // here.
        host.SetTimeStep(1.0f);
    }
}

TEST_F(FrameTest, NegativeSpeedMovesAwayButStaysOnTheRing) {
    const std::int32_t n = DialOf(false).count;
    // A factor of −0.15 moves the strip away from its target on every frame. The loop below only
    // checks that it stays within [0, n).
    theSettings.RadioSliderAnimSpeed = -15;
    SettleAt(0);
    TuneEntry(1);
    for (int frame = 0; frame < 300; ++frame) {
        RunFrame();
        ASSERT_GE(theRadioSlider.scrollPos, 0.0f) << "frame " << frame;
        ASSERT_LT(theRadioSlider.scrollPos, static_cast<float>(n)) << "frame " << frame;
    }
    // The first step went away from the target, backward around the end.
    theRadioSlider = RadioSlider{};
    host.OnFoot();
    RunFrame();
    SettleAt(0);
    TuneEntry(1);
    RunFrame();
    // The first step goes from 0 to −0.15, which wraps to n − 0.15.
    EXPECT_EQ(theRadioSlider.scrollPos, -0.15f + static_cast<float>(n));
}

// ---------------------------------------------------------------- pending steps

TEST_F(FrameTest, PendingStepsPointTheStripAtTheStationTheRadioWillLandOn) {
    // With the user-track station on the dial no edition adjusts the steps.
    const Dial dial = DialOf(true);
    // The extreme values check that counting the landing entry neither overflows nor goes
    // negative.
    const std::int32_t cases[] = {1, -1, 2, -2, 3, 7, -12, 25, -25, std::numeric_limits<std::int32_t>::max(),
                                  std::numeric_limits<std::int32_t>::min()};
    for (const std::int32_t pending : cases) {
        for (const std::int32_t from : {0, 3}) {
            SCOPED_TRACE(testing::Message() << "from " << from << ", pending " << pending);
            theRadioSlider = RadioSlider{};
            // With the animation off, scrollPos lands on the landing index in one frame and can be
            // compared exactly.
            theSettings.DisableScrollAnim = 1;
            host.OnFoot();
            host.SetPendingSteps(0);
            RunFrame();
            SettleAt(from, true);
            host.SetPendingSteps(pending);
            RunFrame();
            const std::int64_t n = dial.count;
            // The sum is worked out in 64 bits so that from + INT32_MAX cannot overflow. The
            // second % keeps a negative remainder in range, so −1 from 0 gives n − 1.
            const std::int32_t landing = static_cast<std::int32_t>(((from + std::int64_t{pending}) % n + n) % n);
            EXPECT_EQ(theRadioSlider.shownStation, dial[landing].id);
            EXPECT_EQ(theRadioSlider.scrollPos, static_cast<float>(landing));
            host.SetPendingSteps(0);
        }
    }
}

}  // namespace
}  // namespace frame
