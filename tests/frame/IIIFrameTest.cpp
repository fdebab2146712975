// Edition III: the vehicle's station byte, the user-track station and the off
// entry that closes the dial.
#include <cstdint>

#include "FrameFixture.h"

namespace frame {
namespace {

static_assert(kModuleEdition == Edition::III);

using IIIFrameTest = FrameFixture;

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
