// The radio-off key in a vehicle: the host commands it gives, the vehicle's
// station byte it writes, and the off entry the strip then shows, with and
// without the user-track station.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FrameFixture.h"
#include "slider/RadioOffHotkey.h"

namespace frame {
namespace {

using RadioOffFrameTest = FrameFixture;

std::vector<std::pair<std::string, std::int32_t>> Commands(const SimFrame& frame) {
    std::vector<std::pair<std::string, std::int32_t>> out;
    for (const SimCommandRecord& command : frame.commands) out.emplace_back(command.op, command.value);
    return out;
}

// III and VC tune the host's own off code (III 11, VC 10) and write it into
// the vehicle, whatever the user tracks: III's 10 is the police band, VC's 9
// the user-track slot. SA only turns the output down.
struct RadioOffExpected {
    std::vector<std::pair<std::string, std::int32_t>> commands;
    std::int32_t stationByte;  // -1: the vehicle is not written
};

RadioOffExpected ExpectedPress() {
    switch (kModuleEdition) {
        case Edition::III: return {{{"SetRadioOutputSetting", 0}, {"SwitchRadioStation", 11}}, 11};
        case Edition::VC: return {{{"SetRadioOutputSetting", 0}, {"SwitchRadioStation", 10}}, 10};
        case Edition::SA: break;
    }
    return {{{"SetRadioOutputSetting", 1}}, -1};
}

TEST_F(RadioOffFrameTest, APressTunesTheHostsOwnOffCodeWhateverTheUserTracks) {
    const RadioOffExpected expected = ExpectedPress();
    const bool hasUserTracks = ModuleTraits().hasUserTracks;
    for (const bool userTracks : {false, true}) {
        if (userTracks && !hasUserTracks) continue;
        SCOPED_TRACE(testing::Message() << "user tracks " << userTracks);
        theRadioSlider = RadioSlider{};
        theRadioOffHotkey = RadioOffHotkey{};
        theSettings.ColorType = 1;
        theSettings.CenterIconOnly = 1;
        host.OnFoot();
        RunFrame();
        SettleAt(1, userTracks);
        const std::uint8_t before = host.VehicleStationByte();

        host.SetKey(RadioOffHotkey::kKey, true);
        RunFrame();
        EXPECT_EQ(Commands(host.LastFrame()), expected.commands);
        if (expected.stationByte >= 0) EXPECT_EQ(host.VehicleStationByte(), expected.stationByte);
        else EXPECT_EQ(host.VehicleStationByte(), before);
        host.SetKey(RadioOffHotkey::kKey, false);

        if (expected.stationByte < 0) continue;
        // The next frames scroll to the off entry, the ring's last.
        RunFrames(200);
        const std::vector<Drawn> draws = Draws();
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].name, "off_button");
        EXPECT_FLOAT_EQ(theRadioSlider.scrollPos, static_cast<float>(DialOf(userTracks).count - 1));
    }
}

}  // namespace
}  // namespace frame
