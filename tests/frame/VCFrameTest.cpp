// Edition VC: the vehicle's station byte, the user-track station, and pending
// steps that shrink by one when the user-track station is missing.
#include <cstdint>
#include <limits>

#include "FrameFixture.h"

namespace frame {
namespace {

static_assert(kModuleEdition == Edition::VC);

using VCFrameTest = FrameFixture;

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
