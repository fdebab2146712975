// Edition VC: the vehicle's station byte, the user-track station, and pending
// steps that shrink by one when the user-track station is missing.
#include <cstdint>
#include <limits>

#include "FrameFixture.h"

namespace frame {
namespace {

static_assert(kModuleEdition == Edition::VC);

using VCFrameTest = FrameFixture;

struct CurrentCase {
    bool userTracks;
    std::int32_t stationByte;  // -1: no vehicle
    const char* icon;          // the colour icon drawn at the centre
    std::int32_t stationId;    // the station the strip takes as shown
};

const CurrentCase kCurrentCases[] = {
    {false, 0, "wildstyle", 0},
    {true, 8, "wave103", 8},
    {false, 4, "vrock", 4},
    // 9 is the off entry without user tracks and the user-track station with them.
    {false, 9, "off_button", 9},
    {true, 9, "mp3", 9},
    {true, 10, "off_button", 10},
    // Without user tracks 10 is not on the dial: the last entry, the off entry.
    {false, 10, "off_button", 9},
    // 11 to 14 mean off, on either dial.
    {false, 11, "off_button", 9},
    {false, 12, "off_button", 9},
    {false, 13, "off_button", 9},
    {false, 14, "off_button", 9},
    {true, 11, "off_button", 10},
    {true, 14, "off_button", 10},
    {false, 15, "off_button", 9},
    {true, 15, "off_button", 10},
    {false, 200, "off_button", 9},
    {true, 200, "off_button", 10},
    // No vehicle: station 0 counts as current.
    {false, -1, "wildstyle", 0},
    {true, -1, "wildstyle", 0},
};

TEST_F(VCFrameTest, TheVehiclesStationByteChoosesTheCentreIcon) {
    theSettings.ColorType = 1;
    theSettings.CenterIconOnly = 1;
    for (const CurrentCase& c : kCurrentCases) {
        SCOPED_TRACE(testing::Message() << "user tracks " << c.userTracks << ", byte " << c.stationByte);
        theRadioSlider = RadioSlider{};
        host.OnFoot();
        RunFrame();
        host.SetUserTracks(c.userTracks);
        if (c.stationByte >= 0) {
            host.SetStation(c.stationByte);
            host.Enter(false);
        } else {
            host.SetCharacterState(kInVehicleCode);  // driving, but the host has no vehicle for the player
        }
        RunFrame();
        EXPECT_EQ(theRadioSlider.shownStation, c.stationId);
        const std::vector<Drawn> draws = Draws();
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].name, c.icon);
    }
}

struct StepsCase {
    bool userTracks;
    std::int32_t pending;
    std::int32_t landing;  // ring index the strip points at, from entry 0
};

TEST_F(VCFrameTest, WithoutUserTracksTwoOrMorePendingStepsCountOneLess) {
    const StepsCase cases[] = {
        {false, 1, 1},
        {false, -1, 9},
        {false, 2, 1},
        {false, 3, 2},
        {false, -2, 9},
        {false, -3, 8},
        // INT32_MAX - 1 = 2147483646 lands on 6; INT32_MIN + 1 = -2147483647 on 3.
        {false, std::numeric_limits<std::int32_t>::max(), 6},
        {false, std::numeric_limits<std::int32_t>::min(), 3},
        // With user tracks the steps are taken as they are, on the ring of 11.
        {true, 3, 3},
        {true, -2, 9},
        {true, 2, 2},
    };
    theSettings.DisableScrollAnim = 1;
    for (const StepsCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "user tracks " << c.userTracks << ", pending " << c.pending);
        theRadioSlider = RadioSlider{};
        host.OnFoot();
        host.SetPendingSteps(0);
        RunFrame();
        SettleAt(0, c.userTracks);
        host.SetPendingSteps(c.pending);
        RunFrame();
        EXPECT_EQ(theRadioSlider.shownStation, DialOf(c.userTracks)[c.landing].id);
        EXPECT_EQ(theRadioSlider.scrollPos, static_cast<float>(c.landing));
    }
}

TEST_F(VCFrameTest, TheUnusedFirstIconPairIsNeverDrawn) {
    const int unused[] = {0, 1};  // "810vcn" and its grey icon
    ASSERT_STREQ(IconTableOf(kModuleEdition).names[unused[0]], "810vcn");
    host.Enter(false);
    for (int i = 0; i < 2 * 256 * 3; ++i) {
        host.SetUserTracks(i % 2 == 0);
        host.SetStation((i / 3) % 256);
        host.SetPendingSteps(i % 3 - 1);
        RunFrame();
        for (const Drawn& d : Draws()) {
            ASSERT_NE(d.icon, unused[0]) << "frame " << i;
            ASSERT_NE(d.icon, unused[1]) << "frame " << i;
        }
    }
    EXPECT_TRUE(theRadioSlider.inVehicle);
}

}  // namespace
}  // namespace frame
