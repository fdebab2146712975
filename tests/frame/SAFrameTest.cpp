// Edition SA: the station the radio reports, the off entry at the front of the
// dial, the bicycle rule and the radio tuner's bookkeeping.
#include <cstdint>

#include "FrameFixture.h"

namespace frame {
namespace {

// These tests build only when the module edition is SA.
static_assert(kModuleEdition == Edition::SA);

// Offset of the radio state byte in the vehicle record, written one byte wide through
// SetVehicleField.
constexpr std::uint32_t kRadioStateField = 0x1d3;  // byte of the vehicle record

using SAFrameTest = FrameFixture;

// One row per radio situation: what the host is made to report, and which station and centre icon
// the frame is expected to pick.
struct CurrentCase {
    const char* name;
    bool vehicle;
    bool radioActive;
    std::uint32_t radioState;  // the vehicle's radio state byte
    std::int32_t answer;       // what the radio reports as current
    const char* icon;          // the colour icon drawn at the centre
    std::int32_t stationId;
};

// The radio-state rows show that only states 3 and 255 count as off here; 2, 4 and 254 still show
// the reported station.
const CurrentCase kCurrentCases[] = {
    {"first station", true, true, 0, 1, "radio_playback", 1},
    {"a middle station", true, true, 0, 5, "radio_SFUR", 5},
    {"the last entry", true, true, 0, 12, "radio_TPLAYER", 12},
    {"the off station", true, true, 0, 13, "off_button", 13},
    // Ids not on the dial fall back to the last entry, which is not the off entry.
    {"answer -1", true, true, 0, -1, "radio_TPLAYER", 12},
    {"answer 0", true, true, 0, 0, "radio_TPLAYER", 12},
    {"answer 14", true, true, 0, 14, "radio_TPLAYER", 12},
    {"answer -128", true, true, 0, -128, "radio_TPLAYER", 12},
    {"answer 127", true, true, 0, 127, "radio_TPLAYER", 12},
    // Without a playing radio the off station is current, whatever is reported.
    {"radio not active", true, false, 0, 5, "off_button", 13},
    {"radio state 3", true, true, 3, 5, "off_button", 13},
    {"radio state 255", true, true, 255, 5, "off_button", 13},
    {"radio state 2", true, true, 2, 5, "radio_SFUR", 5},
    {"radio state 4", true, true, 4, 5, "radio_SFUR", 5},
    {"radio state 254", true, true, 254, 5, "radio_SFUR", 5},
    {"no vehicle", false, true, 0, 5, "off_button", 13},
};

TEST_F(SAFrameTest, TheRadiosAnswerChoosesTheCentreIcon) {
    theSettings.ColorType = 1;
    theSettings.CenterIconOnly = 1;
    for (const CurrentCase& c : kCurrentCases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh slider and an on-foot frame, so the following frame is a
        // new entry into the vehicle.
        theRadioSlider = RadioSlider{};
        host.OnFoot();
        RunFrame();
        host.SetRadioActive(c.radioActive);
        host.SetStation(c.answer);
        // The state byte is written before entering so the first in-vehicle frame already sees it.
        ASSERT_TRUE(host.SetVehicleField(kRadioStateField, 1, c.radioState));
        if (c.vehicle) host.Enter(false);
        else host.SetCharacterState(kInVehicleCode);  // driving, but the host has no vehicle for the player
        RunFrame();
        EXPECT_EQ(theRadioSlider.shownStation, c.stationId);
        const std::vector<Drawn> draws = Draws();
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].name, c.icon);
    }
}

struct BicycleCase {
    std::int32_t enableBicycle;
    bool bicycle;
    bool shown;
};

// Only setting 0 hides the strip, and only on a bicycle; any other value, including -1, shows it,
// and a car always shows it.
TEST_F(SAFrameTest, OnABicycleTheStripShowsOnlyWhenTheSettingAllowsIt) {
    const BicycleCase cases[] = {
        {0, true, false}, {1, true, true}, {-1, true, true}, {0, false, true}, {1, false, true},
    };
    for (const BicycleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "setting " << c.enableBicycle << (c.bicycle ? ", bicycle" : ", car"));
        theRadioSlider = RadioSlider{};
        theSettings.EnableBicycleRadioIcon = c.enableBicycle;
        host.OnFoot();
        RunFrame();
        host.Enter(c.bicycle);
        RunFrames(3);
        EXPECT_EQ(theRadioSlider.inVehicle, c.shown);
        EXPECT_EQ(!host.LastFrame().draws.empty(), c.shown);
        // A hidden strip must leave no fade and no hold time behind.
        if (!c.shown) {
            EXPECT_EQ(theRadioSlider.fade, 0.0f);
            EXPECT_EQ(theRadioSlider.showUntil, 0u);
        }
    }
}

// Starting fully shown (fade 1), a single frame on a bicycle must drop the fade straight to 0
// rather than fading out over several frames.
TEST_F(SAFrameTest, ClimbingOnABicycleHidesAFullyShownStripAtOnce) {
    SettleAt(2);
    ASSERT_EQ(theRadioSlider.fade, 1.0f);
    host.Enter(true);
    RunFrame();
    EXPECT_EQ(theRadioSlider.fade, 0.0f);
    EXPECT_FALSE(theRadioSlider.inVehicle);
    EXPECT_TRUE(host.LastFrame().draws.empty());
}

struct TunerCase {
    const char* name;
    std::uint8_t flag;
    bool radioActive;
    bool inVehicle;
    std::uint32_t now;
    bool updated;
};

// When the tuner runs, its time becomes now + 2500 and its flag is cleared. In the wrap row,
// 0xFFFFFF00 + 2500 overflows 32 bits and wraps to 2244.
TEST_F(SAFrameTest, TheTunersHoldTimeIsSetWhenItsFlagIsUpAndTheRadioPlays) {
    const TunerCase cases[] = {
        {"flag up, radio playing", 1, true, true, 5000, true},
        {"flag 255, radio playing", 255, true, true, 123456, true},
        {"the sum wraps", 1, true, true, 0xFFFFFF00u, true},
        {"flag up, radio not playing", 1, false, true, 5000, false},
        {"flag down, radio playing", 0, true, true, 5000, false},
        {"flag up, on foot", 1, true, false, 5000, false},
    };
    for (const TunerCase& c : cases) {
        SCOPED_TRACE(c.name);
        theRadioSlider = RadioSlider{};
        host.OnFoot();
        // The flag is lowered for the baseline frame so that `before` is read while the tuner is
        // left alone.
        host.SetTunerFlag(0);
        RunFrame();
        const std::uint32_t before = host.TunerTime();
        host.SetRadioActive(c.radioActive);
        host.SetTunerFlag(c.flag);
        if (c.inVehicle) host.Enter(false);
        // RunFrameAt backs the clock off by one frame length, so the routine reads exactly c.now.
        RunFrameAt(c.now);
        if (c.updated) {
            EXPECT_EQ(host.TunerTime(), c.now + 2500u);
            EXPECT_EQ(host.TunerFlag(), 0);
        } else {
            // When no update is due, both the time and the flag must be exactly as they were set.
            EXPECT_EQ(host.TunerTime(), before);
            EXPECT_EQ(host.TunerFlag(), c.flag);
        }
    }
}

}  // namespace
}  // namespace frame
