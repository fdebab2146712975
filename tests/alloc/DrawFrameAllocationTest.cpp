// The slider's frame routine runs in every host frame and must never allocate:
// a million frames with the strip shown, scrolling between stations, fading
// out and in again, make no call of the global operator new.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <new>

#include "AllocationCounter.h"
#include "NullHost.h"
#include "settings/SliderSettings.h"
#include "slider/RadioOffHotkey.h"
#include "slider/RadioSlider.h"

namespace {

constexpr std::uint64_t kFrames = 1'000'000;
constexpr int kWarmUpFrames = 100;
constexpr std::uint32_t kFrameMs = 16;

// Station bytes of the III vehicle record in dial order; 12 is the radio off.
constexpr std::uint8_t kDialBytes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12};
constexpr int kDialSize = sizeof kDialBytes / sizeof *kDialBytes;

// One cycle of the drive, in frames: the player asks for the next station and
// the host tunes it a few frames later, twice; then the station is changed
// outright; then the radio-off hotkey is held for a few frames and the
// restore input given back later; then nothing happens until the display
// timer has run out and the strip has faded away.
constexpr std::uint64_t kCycleFrames = 1000;
constexpr std::uint64_t kTuneDelayFrames = 10;
constexpr std::uint64_t kPressFrames[] = {0, 300};
constexpr std::uint64_t kDirectChangeFrame = 600;
constexpr std::uint64_t kRadioOffFrame = 650;
constexpr std::uint64_t kKeyHoldFrames = 3;
constexpr std::uint64_t kRestoreFrame = 700;

struct Drive {
    int dialIndex = 0;

    void Press() { NullHost::storage.pendingStationSteps = 1; }

    void Tune(int steps) {
        dialIndex = (dialIndex + steps + kDialSize) % kDialSize;
        NullHost::storage.vehicle[NullHost::kVehicleStationOffset] = kDialBytes[dialIndex];
        NullHost::storage.pendingStationSteps = 0;
    }

    // What the player and the host do before frame `frame` of the drive.
    void Before(std::uint64_t frame) {
        const std::uint64_t inCycle = frame % kCycleFrames;
        for (const std::uint64_t press : kPressFrames) {
            if (inCycle == press) Press();
            if (inCycle == press + kTuneDelayFrames) Tune(1);
        }
        if (inCycle == kDirectChangeFrame) Tune(kDialSize / 2);
        NullHost::storage.keysDown[RadioOffHotkey::kKey] =
            inCycle >= kRadioOffFrame && inCycle < kRadioOffFrame + kKeyHoldFrames;
        NullHost::storage.restoreInput = inCycle == kRestoreFrame;
        NullHost::storage.gameTimeMs += kFrameMs;
    }
};

// What the frames of the drive showed.
struct Seen {
    std::uint64_t drawnFrames = 0;
    std::uint64_t emptyFrames = 0;
    std::uint64_t fadingFrames = 0;     // the strip partly faded
    std::uint64_t scrollingFrames = 0;  // the strip between two entries
    std::uint64_t spriteCalls = 0;

    void Note(std::uint64_t spritesBefore) {
        const std::uint64_t sprites = NullHost::counters.spriteCalls - spritesBefore;
        spriteCalls += sprites;
        ++(sprites > 0 ? drawnFrames : emptyFrames);
        const float fade = theRadioSlider.fade;
        if (fade > 0.0f && fade < 1.0f) ++fadingFrames;
        if (theRadioSlider.scrollPos != std::floor(theRadioSlider.scrollPos)) ++scrollingFrames;
    }
};

class DrawFrameAllocations : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(NullHost::Bind(kDialBytes[0]));
        theSettings = SliderSettings{};
        theRadioSlider = RadioSlider{};
        for (int frame = 0; frame < kWarmUpFrames; ++frame) {
            NullHost::storage.gameTimeMs += kFrameMs;
            theRadioSlider.DrawFrame();
        }
        ASSERT_GT(NullHost::counters.spriteCalls, 0u) << "the warm-up drew nothing";
    }

    void TearDown() override { Kit::Detach(); }
};

TEST(AllocationCounter, CountsEveryFormOfOperatorNew) {
    struct alignas(64) Wide {
        unsigned char bytes[64];
    };
    AllocationCounter::Start();
    int* volatile single = new int(1);
    int* volatile array = new int[4];
    int* volatile quiet = new (std::nothrow) int(2);
    Wide* volatile wide = new Wide;
    Wide* volatile wideArray = new Wide[2];
    Wide* volatile wideQuiet = new (std::nothrow) Wide;
    const std::uint64_t counted = AllocationCounter::Stop();
    delete single;
    delete[] array;
    delete quiet;
    delete wide;
    delete[] wideArray;
    delete wideQuiet;
    EXPECT_EQ(counted, 6u);

    AllocationCounter::Start();
    EXPECT_EQ(AllocationCounter::Stop(), 0u) << "Start() clears the count";
}

TEST_F(DrawFrameAllocations, AMillionFramesWithStationChangesAllocateNothing) {
    Drive drive;
    Seen seen;
    AllocationCounter::Start();
    for (std::uint64_t frame = 0; frame < kFrames; ++frame) {
        drive.Before(frame);
        const std::uint64_t spritesBefore = NullHost::counters.spriteCalls;
        theRadioSlider.DrawFrame();
        seen.Note(spritesBefore);
    }
    const std::uint64_t allocations = AllocationCounter::Stop();

    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(seen.spriteCalls, 0u);
    EXPECT_GT(seen.drawnFrames, 0u);
    EXPECT_GT(seen.emptyFrames, 0u) << "the strip never faded away";
    EXPECT_GT(seen.fadingFrames, 0u);
    EXPECT_GT(seen.scrollingFrames, 0u);
    EXPECT_GT(NullHost::counters.stationSwitches, 0u) << "the radio-off hotkey never acted";
}

TEST_F(DrawFrameAllocations, AMillionFramesOfTheStripKeptShownAllocateNothing) {
    theSettings.RadioSliderTimeout = 1 << 30;
    Drive drive;
    drive.Tune(1);  // restarts the display timer with the long timeout
    std::uint64_t emptyFrames = 0;
    AllocationCounter::Start();
    for (std::uint64_t frame = 0; frame < kFrames; ++frame) {
        const std::uint64_t spritesBefore = NullHost::counters.spriteCalls;
        theRadioSlider.DrawFrame();
        if (NullHost::counters.spriteCalls == spritesBefore) ++emptyFrames;
    }
    const std::uint64_t allocations = AllocationCounter::Stop();

    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(emptyFrames, 0u) << "the strip must stay shown in every frame";
}

}  // namespace
