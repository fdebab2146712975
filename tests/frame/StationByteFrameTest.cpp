// Editions III and VC, whose radio lives in the vehicle's station byte: there
// is no bicycle rule, whatever the vehicle's type field and the setting say.
#include <cstdint>

#include "FrameFixture.h"

namespace frame {
namespace {

static_assert(kModuleEdition == Edition::III || kModuleEdition == Edition::VC);

using StationByteFrameTest = FrameFixture;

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
