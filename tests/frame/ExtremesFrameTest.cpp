// Every setting and host value at its extremes: a few hundred frames of
// driving, stepping the radio and leaving and entering the vehicle, after
// each of which no drawn rectangle holds a non-finite coordinate and the
// scroll position lies on the ring. A hang would fail by the test timeout.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "FrameFixture.h"
#include "tests/common/SettingsFields.h"

namespace frame {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class ExtremesTest : public FrameFixture {
protected:
    // Drives frames of play; hook runs before every frame to force the value under test.
    void Drive(bool userTracks, const std::function<void(int)>& hook) {
        const std::int32_t stations[] = {0, 1, 2, 3, 9, 10, 11, 12, 13, 14, 15, 200, 255, -1, -128, 127};
        const std::int32_t steps[] = {1, -1, 3, -3, 13, -26, kMax, kMin};
        host.SetUserTracks(userTracks);
        std::int32_t count = DialOf(userTracks).count;  // of the ring the last frame that ran built
        host.Enter(false);
        for (int i = 0; i < 240; ++i) {
            if (i % 7 == 0) host.SetStation(stations[(i / 7) % std::size(stations)]);
            if (i % 11 == 0) host.SetPendingSteps((i / 11) % 2 == 0 ? steps[(i / 22) % std::size(steps)] : 0);
            if (i == 60) host.SetFreezeFlag('c', true);
            if (i == 63) host.SetFreezeFlag('c', false);
            if (i == 90) host.SetClock(host.Clock() + 10000);  // let the timer run out
            if (i == 120) host.OnFoot();
            if (i == 125) host.Enter(false);
            if (i == 170) host.SetHideInput(true);
            if (i == 172) host.SetHideInput(false);
            hook(i);
            const bool frozen = i >= 60 && i < 63;
            if (!frozen) count = DialOf(host.Link().isUserTrackAvailable(host.Link().audioObject)).count;
            host.RunFrame();

            const SimFrame& frame = host.LastFrame();
            ASSERT_LE(frame.draws.size(), 12u) << "frame " << i;
            for (const SimDraw& draw : frame.draws) {
                ASSERT_GE(SlotOf(draw.sprite), 0) << "frame " << i;
                for (const float coordinate : draw.rect) ASSERT_TRUE(std::isfinite(coordinate)) << "frame " << i;
            }
            if (theRadioSlider.inVehicle) {
                ASSERT_GE(theRadioSlider.scrollPos, 0.0f) << "frame " << i;
                ASSERT_LT(theRadioSlider.scrollPos, static_cast<float>(count)) << "frame " << i;
            }
        }
        host.SetPendingSteps(0);
    }

    void DriveBothDials(const std::function<void(int)>& hook) {
        for (const bool userTracks : {false, true}) {
            SCOPED_TRACE(testing::Message() << "user tracks " << userTracks);
            theRadioSlider = RadioSlider{};
            host.OnFoot();
            host.RunFrame();
            Drive(userTracks, hook);
            if (HasFatalFailure()) return;
        }
    }
};

TEST_F(ExtremesTest, EverySettingAtEveryIntegerExtreme) {
    for (const SettingsField& f : kSettingsFields) {
        for (const std::int32_t value : {kMin, kMax, 0, -1}) {
            SCOPED_TRACE(testing::Message() << f.name << " = " << value);
            theSettings = SliderSettings{};
            theSettings.*f.field = value;
            DriveBothDials([](int) {});
            if (HasFatalFailure()) return;
        }
    }
}

TEST_F(ExtremesTest, AllSettingsAtOnceAtEachExtreme) {
    for (const std::int32_t value : {kMin, kMax, 0, -1}) {
        SCOPED_TRACE(testing::Message() << "every setting = " << value);
        for (const SettingsField& f : kSettingsFields) theSettings.*f.field = value;
        DriveBothDials([](int) {});
        if (HasFatalFailure()) return;
    }
}

struct HostCase {
    std::string name;
    std::function<void(SimHost&, int)> apply;
};

std::vector<HostCase> HostCases() {
    std::vector<HostCase> cases;
    const std::int32_t screens[][2] = {{0, 0},       {kMax, kMax}, {kMin, kMin}, {kMax, kMin}, {kMin, kMax},
                                       {1, kMax},    {kMax, 1},    {0, 1080},    {1920, 0},    {-1920, -1080}};
    for (const auto& s : screens) {
        const std::int32_t w = s[0], h = s[1];
        cases.push_back({"screen " + std::to_string(w) + "x" + std::to_string(h),
                         [w, h](SimHost& host, int) { host.SetScreen(w, h); }});
    }
    const float steps[] = {1e9f, -1e9f, kInf, -kInf, kNaN, 0.0f, -1.0f,
                           std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::denorm_min()};
    for (const float step : steps) {
        cases.push_back({"time step " + std::to_string(step), [step](SimHost& host, int) { host.SetTimeStep(step); }});
        cases.push_back({"time step " + std::to_string(step) + " every fifth frame",
                         [step](SimHost& host, int i) { host.SetTimeStep(i % 5 == 0 ? step : 1.0f); }});
    }
    cases.push_back({"clock wrapping", [](SimHost& host, int i) {
                         if (i == 0) host.SetClock(0xFFFFFE00u);
                     }});
    for (const std::uint32_t ms : {0u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        cases.push_back({"frame ms " + std::to_string(ms), [ms](SimHost& host, int) {
                             host.SetFrameMs(ms);
                             host.SetTimeStep(1.0f);
                         }});
    }
    for (const std::int32_t pending : {kMin, kMax, kMin + 1, kMax - 1}) {
        cases.push_back({"pending steps " + std::to_string(pending),
                         [pending](SimHost& host, int) { host.SetPendingSteps(pending); }});
    }
    cases.push_back({"every station byte", [](SimHost& host, int i) { host.SetStation(i % 256); }});
    cases.push_back({"dial changing every frame", [](SimHost& host, int i) { host.SetUserTracks(i % 2 == 0); }});
    return cases;
}

TEST_F(ExtremesTest, HostValuesAtTheirExtremes) {
    for (const HostCase& c : HostCases()) {
        SCOPED_TRACE(c.name);
        theSettings = SliderSettings{};
        host.SetScreen(1920, 1080);
        host.SetFrameMs(20);
        host.SetTimeStep(1.0f);
        host.SetClock(0);
        DriveBothDials([this, &c](int i) { c.apply(host, i); });
        if (HasFatalFailure()) return;
    }
}

// The fade stays within 0 .. 1 whatever the time step. It moves by time step
// x 0.08 and is clamped on the side it moves toward; without a further guard
// one frame with a NaN, -inf or huge negative time step while the strip is
// fading leaves it at NaN, +/-inf or +/-8e7, where ordinary steps of 0.08
// cannot move it (NaN compares false, 8e7 - 0.08 == 8e7): for the rest of the
// stay the strip then never shows again, or is drawn every frame with alpha 0.
struct BadStepCase {
    const char* name;
    float step;
    bool fadingOut;  // else fading in
};

TEST_F(ExtremesTest, OneBadTimeStepDoesNotLeaveTheFadeStuckForTheStay) {
    const BadStepCase cases[] = {
        {"NaN while fading out", kNaN, true},     {"NaN while fading in", kNaN, false},
        {"-inf while fading out", -kInf, true},   {"-inf while fading in", -kInf, false},
        {"-1e9 while fading out", -1e9f, true},   {"-1e9 while fading in", -1e9f, false},
    };
    for (const BadStepCase& c : cases) {
        SCOPED_TRACE(c.name);
        theRadioSlider = RadioSlider{};
        host.SetTimeStep(1.0f);
        host.OnFoot();
        host.RunFrame();
        SettleAt(0);
        if (c.fadingOut) {
            host.SetClock(theRadioSlider.showUntil + 100);
        } else {
            TuneEntry(1);
            host.RunFrame();
            theRadioSlider.fade = 0.5f;  // part way in
        }
        host.SetTimeStep(c.step);
        host.RunFrame();
        EXPECT_GE(theRadioSlider.fade, 0.0f) << "fade " << theRadioSlider.fade;
        EXPECT_LE(theRadioSlider.fade, 1.0f) << "fade " << theRadioSlider.fade;

        // Ordinary frames and a station change: the strip comes up fully and
        // comes to rest on the new entry.
        host.SetTimeStep(1.0f);
        TuneEntry(2);
        for (int i = 0; i < 100; ++i) host.RunFrame();
        ASSERT_EQ(theRadioSlider.scrollPos, 2.0f);
        EXPECT_EQ(theRadioSlider.fade, 1.0f) << "fade " << theRadioSlider.fade;
        const std::vector<Drawn> draws = Draws();
        const bool centreVisible = std::any_of(draws.begin(), draws.end(), [](const Drawn& d) {
            return !d.grey && d.alpha == 192;
        });
        EXPECT_TRUE(centreVisible);
    }
}

}  // namespace
}  // namespace frame
