// Editions III and VC, whose radio lives in the vehicle's station byte: the
// byte chooses the centre icon, and there is no bicycle rule, whatever the
// vehicle's type field and the setting say.
#include <cstdint>
#include <span>

#include "FrameFixture.h"

namespace frame {
namespace {

static_assert(kModuleEdition == Edition::III || kModuleEdition == Edition::VC);

using StationByteFrameTest = FrameFixture;

struct CurrentCase {
    bool userTracks;
    std::int32_t stationByte;  // -1: no vehicle
    const char* icon;          // the colour icon drawn at the centre
    std::int32_t stationId;    // the station the strip takes as shown
};

const CurrentCase kCurrentCasesIII[] = {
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

const CurrentCase kCurrentCasesVC[] = {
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

std::span<const CurrentCase> CurrentCases() {
    if constexpr (kModuleEdition == Edition::III) return kCurrentCasesIII;
    return kCurrentCasesVC;
}

TEST_F(StationByteFrameTest, TheVehiclesStationByteChoosesTheCentreIcon) {
    theSettings.ColorType = 1;
    theSettings.CenterIconOnly = 1;
    for (const CurrentCase& c : CurrentCases()) {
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


TEST_F(StationByteFrameTest, ABicycleTypeFieldDoesNotHideTheStrip) {
    constexpr std::uint32_t kTypeField = 0x594;  // where another edition keeps the vehicle type
    constexpr std::uint32_t kBicycle = 10;
    for (const std::int32_t setting : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "EnableBicycleRadioIcon " << setting);
        theRadioSlider = RadioSlider{};
        theSettings.EnableBicycleRadioIcon = setting;
        host.OnFoot();
        RunFrame();
        host.Enter(true);
        ASSERT_TRUE(host.SetVehicleField(kTypeField, 4, kBicycle));
        RunFrames(3);
        EXPECT_TRUE(theRadioSlider.inVehicle);
        EXPECT_FALSE(host.LastFrame().draws.empty());
    }
}

}  // namespace
}  // namespace frame
