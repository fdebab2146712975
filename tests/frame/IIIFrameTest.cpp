// Edition III: the vehicle's station byte, the user-track station and the off
// entry that closes the dial.
#include <cstdint>

#include "FrameFixture.h"

namespace frame {
namespace {

static_assert(kModuleEdition == Edition::III);

using IIIFrameTest = FrameFixture;

struct CurrentCase {
    bool userTracks;
    std::int32_t stationByte;  // -1: no vehicle
    const char* icon;          // the colour icon drawn at the centre
    std::int32_t stationId;    // the station the strip takes as shown
};

const CurrentCase kCurrentCases[] = {
    {false, 0, "headradio", 0},
    {false, 3, "rise", 3},
    {false, 8, "chatterbox", 8},
    {true, 9, "mp3player", 9},
    // Without user tracks 9 is not on the dial: the last entry, the off entry.
    {false, 9, "off_button", 10},
    {false, 10, "off_button", 10},
    // With user tracks id 10 is not on the dial either: again the off entry.
    {true, 10, "off_button", 11},
    {true, 11, "off_button", 11},
    {false, 11, "off_button", 10},
    // 12 and 13 mean off, on either dial.
    {false, 12, "off_button", 10},
    {false, 13, "off_button", 10},
    {true, 12, "off_button", 11},
    {true, 13, "off_button", 11},
    {false, 14, "off_button", 10},
    {false, 200, "off_button", 10},
    {true, 200, "off_button", 11},
    {true, 255, "off_button", 11},
    // No vehicle: station 0 counts as current.
    {false, -1, "headradio", 0},
    {true, -1, "headradio", 0},
};

TEST_F(IIIFrameTest, TheVehiclesStationByteChoosesTheCentreIcon) {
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

TEST_F(IIIFrameTest, PendingStepsAreTakenAsTheyAreWithoutUserTracks) {
    theSettings.DisableScrollAnim = 1;
    const struct {
        std::int32_t pending;
        std::int32_t landing;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {-1, 9}, {-2, 8}, {10, 0}, {-11, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pending " << c.pending);
        theRadioSlider = RadioSlider{};
        host.OnFoot();
        host.SetPendingSteps(0);
        RunFrame();
        SettleAt(0);
        host.SetPendingSteps(c.pending);
        RunFrame();
        EXPECT_EQ(theRadioSlider.shownStation, kDialIII[c.landing].id);
        EXPECT_EQ(theRadioSlider.scrollPos, static_cast<float>(c.landing));
    }
}

}  // namespace
}  // namespace frame
