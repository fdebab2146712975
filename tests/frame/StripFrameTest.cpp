// What a visible frame draws: where the icons stand, how large they are, how
// opaque, in which colour scheme, and in which order.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "FrameFixture.h"

namespace frame {
namespace {

using StripTest = FrameFixture;

// ---------------------------------------------------------------- geometry

struct GeometryCase {
    std::int32_t width, height;
    std::int32_t sizePercent, gap;
    float iconWidth, iconHeight, spacing, centreY;
};

// Each case draws at rest on entry 0 on its own screen. In the table, width and height are the
// icon size from the height alone, the spacing is the height over twice the gap (1080 / (2·3) =
// 180, 480 / (2·3) = 80), and the centre line is the height over twelve.
TEST_F(StripTest, IconsStandInARowAtATwelfthOfTheHeightSizedByTheHeight) {
    // A size of 0 still yields five draws, only with zero-sized rectangles, so the loop's count
    // check holds for every row.
    const GeometryCase cases[] = {
        {1920, 1080, 50, 3, 144.0f, 154.28571f, 180.0f, 90.0f},
        {640, 480, 50, 3, 64.0f, 68.571426f, 80.0f, 40.0f},
        {1024, 768, 50, 3, 102.4f, 109.71429f, 128.0f, 64.0f},
        {1280, 720, 25, 2, 48.0f, 51.428571f, 180.0f, 60.0f},
        {1920, 1080, 100, 6, 288.0f, 308.57143f, 90.0f, 90.0f},
        // A wide screen does not make the icons wider: only the height counts.
        {4000, 1080, 50, 3, 144.0f, 154.28571f, 180.0f, 90.0f},
        // A negative gap mirrors the row.
        {1920, 1080, 50, -3, 144.0f, 154.28571f, -180.0f, 90.0f},
        {1920, 1080, 0, 3, 0.0f, 0.0f, 180.0f, 90.0f},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << ", size " << c.sizePercent << ", gap "
                                        << c.gap);
        // Resetting the slider state and repeating on-foot, one frame, then settle keeps one
        // case's scroll or fade from carrying into the next screen.
        theRadioSlider = RadioSlider{};
        theSettings.IconSizeMultiplier = c.sizePercent;
        theSettings.IconGap = c.gap;
        theSettings.ColorType = 1;  // one draw per entry
        host.SetScreen(c.width, c.height);
        host.OnFoot();
        RunFrame();
        SettleAt(0);

        const Dial dial = DialOf(false);
        // At rest on entry 0: entries 0, 1, 2 to the right, n - 2, n - 1 to the
        // left, drawn in ring order.
        const std::int32_t entries[] = {0, 1, 2, dial.count - 2, dial.count - 1};
        // Offsets pair with entries by index: draws come in ring order, so the two left-hand
        // entries n - 2 and n - 1 are the last two draws though they stand left of the centre.
        const int offsets[] = {0, 1, 2, -2, -1};
        const std::vector<Drawn> draws = Draws();
        ASSERT_EQ(draws.size(), 5u);
        const float cx = static_cast<float>(c.width) / 2.0f;
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(testing::Message() << "draw " << i);
            EXPECT_EQ(draws[i].station, dial[entries[i]].icon);
            // For draw 3 on 1920x1080 (entry n - 2, offset -2) this expects 960 - 2·180 = 600.
            EXPECT_NEAR(draws[i].CentreX(), cx + static_cast<float>(offsets[i]) * c.spacing, 1e-3);
            EXPECT_NEAR(draws[i].CentreY(), c.centreY, 1e-3);
            EXPECT_NEAR(draws[i].Width(), c.iconWidth, 1e-3);
            EXPECT_NEAR(draws[i].Height(), c.iconHeight, 1e-3);
        }
    }
}

TEST_F(StripTest, CentreRectangleOnAFullHdScreen) {
    SettleAt(0);
    const std::vector<Drawn> draws = Draws();
    ASSERT_FALSE(draws.empty());
    const Drawn& centre = draws.front();  // entry 0, its grey icon first
    ASSERT_EQ(centre.station, DialOf(false)[0].icon);

    // The same single-precision evaluation as the host's layout: the width is
    // scaled from the 640 base and by 4/3, then divided by the aspect ratio.
    const float W = 1920.0f, H = 1080.0f, scale = 50.0f / 100.0f;
    // With the default size of 50 this is 0.5·128·1920/640·4/3 = 256, divided by 1920/1080 to give
    // 144.
    const float w = (scale * 128.0f * W / 640.0f * 1.3333334f) / (W / H);
    // 0.5·128·1080/448 ≈ 154.2857, taller than the width.
    const float h = scale * 128.0f * H / 448.0f;
    const float x = 960.0f, y = H / 12.0f;
    // Exact equality holds only because these expressions repeat the host's single-precision steps
    // in the same order; a reordered formula could differ in the last bit.
    EXPECT_EQ(centre.left, x - w / 2.0f);
    // Bottom is the larger y here: 90 + 77.142857 ≈ 167.14 against top 90 - 77.142857 ≈ 12.86, so
    // y grows downwards.
    EXPECT_EQ(centre.bottom, y + h / 2.0f);
    EXPECT_EQ(centre.right, x + w / 2.0f);
    EXPECT_EQ(centre.top, y - h / 2.0f);
    // The literal values pin the formula itself: 960 - 144/2 = 888 and 960 + 72 = 1032.
    EXPECT_NEAR(centre.left, 888.0f, 1e-4);
    EXPECT_NEAR(centre.bottom, 167.14285f, 1e-4);
    EXPECT_NEAR(centre.right, 1032.0f, 1e-4);
    EXPECT_NEAR(centre.top, 12.857143f, 1e-4);
}

TEST_F(StripTest, RenderStatesAreSetOncePerDrawnFrameBeforeTheIcons) {
    TuneEntry(0);
    host.Enter(false);
    RunFrame();
    // The three state pairs must appear exactly once each and in this order within a frame that
    // draws icons.
    const std::vector<std::array<std::int32_t, 2>> expected = {{7, 2}, {9, 6}, {12, 1}};
    EXPECT_EQ(host.LastFrame().states, expected);
    EXPECT_FALSE(host.LastFrame().draws.empty());

    // On foot nothing is drawn, and no render state is set either, so states follow drawing rather
    // than every frame.
    host.OnFoot();
    RunFrame();
    EXPECT_TRUE(host.LastFrame().states.empty());
}

TEST_F(StripTest, ZeroGapDrawsNothingAtAll) {
    theSettings.IconGap = 0;
    SettleAt(0);
    // The fade is fully up, so the empty frame comes from the zero gap alone and not from a hidden
    // strip.
    EXPECT_EQ(theRadioSlider.fade, 1.0f);
    EXPECT_TRUE(host.LastFrame().states.empty());
    EXPECT_TRUE(host.LastFrame().draws.empty());
    // Three frames after tuning entry 1 the scroll position sits strictly between 0 and 1, which
    // the two checks below confirm before checking that nothing is drawn mid-scroll as well.
    TuneEntry(1);  // mid-scroll too
    RunFrames(3);
    EXPECT_GT(theRadioSlider.scrollPos, 0.0f);
    EXPECT_LT(theRadioSlider.scrollPos, 1.0f);
    EXPECT_TRUE(host.LastFrame().states.empty());
    EXPECT_TRUE(host.LastFrame().draws.empty());
}

// Both a fully empty screen and one with height but no width end with the strip faded in and no
// draw.
TEST_F(StripTest, AScreenWithoutWidthHasNoIconToDraw) {
    const std::int32_t screens[][2] = {{0, 0}, {0, 1080}};
    for (const auto& screen : screens) {
        SCOPED_TRACE(testing::Message() << screen[0] << "x" << screen[1]);
        theRadioSlider = RadioSlider{};
        host.SetScreen(screen[0], screen[1]);
        host.OnFoot();
        RunFrame();
        SettleAt(0);
        EXPECT_EQ(theRadioSlider.fade, 1.0f);
        EXPECT_TRUE(host.LastFrame().draws.empty());
    }
}

// ---------------------------------------------------------------- opacity and colour

struct Expected {
    std::int32_t entry;
    bool grey;
    std::uint8_t alpha;
    float offset;  // centre x in spacings from the screen centre
};

// Draws are compared in order, so a right count in the wrong order fails; every draw must also
// carry tint 255.
void ExpectDraws(const std::vector<Drawn>& draws, const std::vector<Expected>& expected, float cx, float spacing) {
    ASSERT_EQ(draws.size(), expected.size());
    const Dial dial = DialOf(false);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "draw " << i);
        EXPECT_EQ(draws[i].station, dial[expected[i].entry].icon);
        EXPECT_EQ(draws[i].grey, expected[i].grey);
        EXPECT_EQ(draws[i].tint, 255);
        EXPECT_EQ(draws[i].alpha, expected[i].alpha);
        EXPECT_NEAR(draws[i].CentreX(), cx + expected[i].offset * spacing, 1e-3);
    }
}

TEST_F(StripTest, AtRestTheCentreIsInColourAtFullStrengthAndNeighboursGreyAndFainter) {
    const std::int32_t n = DialOf(false).count;
    for (const std::int32_t rest : {0, 3, n - 1}) {
        SCOPED_TRACE(testing::Message() << "at rest on entry " << rest);
        theRadioSlider = RadioSlider{};
        host.OnFoot();
        RunFrame();
        SettleAt(rest);
        ASSERT_EQ(theRadioSlider.fade, 1.0f);

        // The five entries around the rest position, listed in ring order.
        struct Near {
            std::int32_t entry;
            int offset;
        };
        std::vector<Near> near;
        // Adding n before the modulo keeps the index non-negative: resting on 0, offset -2 gives
        // (0 - 2 + n) % n = n - 2.
        for (int offset = -2; offset <= 2; ++offset) near.push_back({(rest + offset + n) % n, offset});
        // Sorting by entry index reproduces the ring order the host draws in.
        std::sort(near.begin(), near.end(), [](const Near& a, const Near& b) { return a.entry < b.entry; });
        // Indexed by distance: 192 at the centre, 128 one place away, 64 two places away.
        const std::uint8_t byDistance[] = {192, 128, 64};
        std::vector<Expected> expected;
        for (const Near& e : near) {
            const std::uint8_t alpha = byDistance[std::abs(e.offset)];
            expected.push_back({e.entry, true, alpha, static_cast<float>(e.offset)});
            // Only the centre gets a second draw, in colour at the same alpha, listed straight
            // after its grey draw.
            if (e.offset == 0) expected.push_back({e.entry, false, alpha, 0.0f});
        }
        // 960 and 180 are the centre x and spacing of the default 1920x1080 screen with gap 3.
        ExpectDraws(Draws(), expected, 960.0f, 180.0f);
    }
}

// Half way from entry 0 to entry 1: speed 50, one time step.
class HalfWayTest : public FrameFixture {
protected:
    // With speed 50 a single frame moves exactly half way, which the assertions below require
    // before any test relies on it.
    void ScrollHalfWay() {
        theSettings.RadioSliderAnimSpeed = 50;
        SettleAt(0);
        TuneEntry(1);
        RunFrame();
        ASSERT_EQ(theRadioSlider.scrollPos, 0.5f);
        ASSERT_EQ(theRadioSlider.fade, 1.0f);
    }
};

TEST_F(HalfWayTest, HalfWayBothEntriesAreGreyWithHalfTheColourOverThem) {
    ScrollHalfWay();
    const std::int32_t n = DialOf(false).count;
    // Six entries: the two middle ones at 0.5 (160, colour 80 over grey), the
    // next at 1.5 (96) and the outer two exactly 2.5 away at 0; in ring order.
    const std::vector<Expected> expected = {
        {0, true, 160, -0.5f}, {0, false, 80, -0.5f}, {1, true, 160, 0.5f},   {1, false, 80, 0.5f},
        {2, true, 96, 1.5f},   {3, true, 0, 2.5f},    {n - 2, true, 0, -2.5f}, {n - 1, true, 96, -1.5f},
    };
    // The grey alphas interpolate between the at-rest bytes: 0.5 is midway between 192 and 128,
    // giving 160, and 1.5 is midway between 128 and 64, giving 96.
    ExpectDraws(Draws(), expected, 960.0f, 180.0f);
}

struct SchemeCase {
    std::int32_t colorType;
    int scheme;  // 1 all colour, 3 all grey, 2 centre colour
};

TEST_F(HalfWayTest, ColourSchemes) {
    // Only ColorType 1 and 3 select their own schemes; 0, negatives, values above 3 and both int32
    // extremes all fall back to scheme 2.
    const SchemeCase cases[] = {{1, 1}, {3, 3}, {2, 2}, {0, 2}, {4, 2}, {-1, 2}, {7, 2},
                                {std::numeric_limits<std::int32_t>::min(), 2},
                                {std::numeric_limits<std::int32_t>::max(), 2}};
    for (const SchemeCase& c : cases) {
        for (const bool halfWay : {false, true}) {
            SCOPED_TRACE(testing::Message() << "ColorType " << c.colorType << (halfWay ? " half way" : " at rest"));
            theRadioSlider = RadioSlider{};
            // Restoring default settings each pass keeps the previous ColorType from leaking into
            // this case.
            theSettings = SliderSettings{};
            theSettings.ColorType = c.colorType;
            host.OnFoot();
            RunFrame();
            if (halfWay) ScrollHalfWay();
            else SettleAt(0);
            const std::vector<Drawn> draws = Draws();
            const std::size_t entries = halfWay ? 6 : 5;
            // At rest only the centre entry is nearer than one place; half way both entries 0 and
            // 1 are 0.5 away.
            const std::size_t coloured = halfWay ? 2 : 1;  // entries nearer than one place
            const auto greys = std::count_if(draws.begin(), draws.end(), [](const Drawn& d) { return d.grey; });
            for (const Drawn& d : draws) {
                EXPECT_GE(d.icon, 0);
                EXPECT_EQ(d.tint, 255);
            }
            switch (c.scheme) {
                case 1:
                    EXPECT_EQ(draws.size(), entries);
                    EXPECT_EQ(greys, 0);
                    break;
                case 3:
                    EXPECT_EQ(draws.size(), entries);
                    EXPECT_EQ(static_cast<std::size_t>(greys), entries);
                    break;
                default:
                    // Scheme 2 draws every entry grey and adds one colour draw per near entry, so
                    // half way gives 6 + 2 = 8 draws.
                    EXPECT_EQ(draws.size(), entries + coloured);
                    EXPECT_EQ(static_cast<std::size_t>(greys), entries);
                    break;
            }
        }
    }
}

// At rest only entry 0 is within one place; half way entries 0 and 1, each 0.5 away, both remain.
TEST_F(HalfWayTest, CentreIconOnlyKeepsTheEntriesWithinOnePlace) {
    theSettings.CenterIconOnly = 1;
    theSettings.ColorType = 1;
    SettleAt(0);
    std::vector<Drawn> draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].station, DialOf(false)[0].icon);
    EXPECT_NEAR(draws[0].CentreX(), 960.0f, 1e-3);

    // The slider is cleared and the player put on foot before scrolling, so the settle inside
    // ScrollHalfWay starts afresh.
    theRadioSlider = RadioSlider{};
    host.OnFoot();
    RunFrame();
    ScrollHalfWay();
    draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].station, DialOf(false)[0].icon);
    EXPECT_EQ(draws[1].station, DialOf(false)[1].icon);
}

// Wherever the strip stands, every entry within 2.5 places of its position,
// measured the shorter way around the whole ring, is drawn, and no other, in
// ring order: at whole places, at quarters, half way, and one float step
// either side of half way and of the next place, where a rounded distance
// lands on the strip's edge.
TEST_F(StripTest, EveryEntryWithinTwoAndAHalfPlacesIsDrawnWhereverTheStripStands) {
    for (const bool userTracks : {false, true}) {
        const Dial dial = DialOf(userTracks);
        const std::int32_t n = dial.count;
        const float ring = static_cast<float>(n);
        theRadioSlider = RadioSlider{};
        theSettings = SliderSettings{};
        theSettings.ColorType = 1;  // one sprite per entry
        // A huge timeout keeps the strip from fading out during the long sweep over positions.
        theSettings.RadioSliderTimeout = 1 << 30;
        host.OnFoot();
        RunFrame();
        SettleAt(0, userTracks);
        ASSERT_EQ(theRadioSlider.fade, 1.0f);
        // Set only after settling: with speed 0 each frame leaves scrollPos as written, which the
        // assertion below checks.
        theSettings.RadioSliderAnimSpeed = 0;  // the strip stays where it is put

        std::vector<float> positions;
        for (std::int32_t c = 0; c < n; ++c) {
            const float place = static_cast<float>(c);
            const float half = place + 0.5f;
            // One float step below and above each half place and just below the next place are
            // where a rounded distance can land exactly on 2.5.
            for (const float p : {place, place + 0.25f, std::nextafter(half, 0.0f), half, std::nextafter(half, ring),
                                  place + 0.75f, std::nextafter(place + 1.0f, 0.0f)})
                if (p > 0.01f && p < ring - 0.01f) positions.push_back(p);  // away from the target entry 0
        }
        for (const float p : positions) {
            SCOPED_TRACE(testing::Message() << "ring of " << n << " at " << p);
            theRadioSlider.scrollPos = p;
            RunFrame();
            ASSERT_EQ(theRadioSlider.scrollPos, p);
            std::vector<std::string> expected;
            for (std::int32_t j = 0; j < n; ++j) {
                // This wraps the difference to the shorter way round: with j = 0 and p = n - 1.25,
                // l starts at -(n - 1.25) and one added ring gives 1.25, so entry 0 is drawn.
                float l = static_cast<float>(j) - p;
                while (l < -ring / 2.0f) l += ring;
                while (l > ring / 2.0f) l -= ring;
                if (std::fabs(l) <= 2.5f) expected.push_back(dial[j].icon);
            }
            std::vector<std::string> drawn;
            for (const Drawn& d : Draws()) drawn.push_back(d.station);
            EXPECT_EQ(drawn, expected);
        }
        // This edition has only one ring, so the user-track pass is skipped.
        if (kModuleEdition == Edition::SA) break;  // one ring
    }
}

struct AlphaCase {
    std::int32_t first, second;         // Alpha1stNonActive, Alpha2ndNonActive
    std::uint8_t oneAway, twoAway;      // alpha bytes at rest, fully shown
};

TEST_F(StripTest, SideOpacitiesBecomeAlphaBytesByTruncationKeepingTheLowByte) {
    // Each byte is the setting's low eight bits: 300 → 44, -1 → 255, 256 and 512 → 0, -56 → 200,
    // 1000 → 232, -300 → 212, -600 → 168.
    const AlphaCase cases[] = {
        {128, 64, 128, 64}, {300, 64, 44, 64},   {-1, 64, 255, 64},      {256, 512, 0, 0},
        {128, -56, 128, 200}, {1000, 1000, 232, 232}, {0, 0, 0, 0},     {-300, -600, 212, 168},
    };
    const std::int32_t n = DialOf(false).count;
    for (const AlphaCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "alphas " << c.first << ", " << c.second);
        theRadioSlider = RadioSlider{};
        theSettings.Alpha1stNonActive = c.first;
        theSettings.Alpha2ndNonActive = c.second;
        theSettings.ColorType = 1;
        host.OnFoot();
        RunFrame();
        SettleAt(0);
        // The centre stays at 192 whatever the side settings are, so these two settings reach only
        // the side entries.
        const std::vector<Expected> expected = {
            {0, false, 192, 0.0f}, {1, false, c.oneAway, 1.0f}, {2, false, c.twoAway, 2.0f},
            {n - 2, false, c.twoAway, -2.0f}, {n - 1, false, c.oneAway, -1.0f},
        };
        ExpectDraws(Draws(), expected, 960.0f, 180.0f);
    }
}

struct FadeScaleCase {
    float fade;
    std::uint8_t centre, oneAway, twoAway;
};

TEST_F(StripTest, TheFadeScalesEveryOpacityTogether) {
    // Each byte is the full-strength value times the fade: 0.75 gives 192·0.75 = 144, 128·0.75 =
    // 96 and 64·0.75 = 48.
    const FadeScaleCase cases[] = {{1.0f, 192, 128, 64}, {0.5f, 96, 64, 32}, {0.25f, 48, 32, 16},
                                   {0.75f, 144, 96, 48}};
    const std::int32_t n = DialOf(false).count;
    for (const FadeScaleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "fade " << c.fade);
        theRadioSlider = RadioSlider{};
        // A unit step lets the settle finish; the zero step set afterwards then freezes the fade
        // written below.
        host.SetTimeStep(1.0f);
        host.OnFoot();
        RunFrame();
        SettleAt(0);
        // Hold the fade where it is: a zero time step moves neither fade nor scroll.
        theRadioSlider.fade = c.fade;
        host.SetTimeStep(0.0f);
        RunFrame();
        ASSERT_EQ(theRadioSlider.fade, c.fade);
        const std::vector<Expected> expected = {
            {0, true, c.centre, 0.0f},         {0, false, c.centre, 0.0f},        {1, true, c.oneAway, 1.0f},
            {2, true, c.twoAway, 2.0f},        {n - 2, true, c.twoAway, -2.0f},   {n - 1, true, c.oneAway, -1.0f},
        };
        ExpectDraws(Draws(), expected, 960.0f, 180.0f);
    }
}

// Every entry of both dials is settled on in turn, and each drawn icon must be one of that dial's
// icons.
TEST_F(StripTest, EveryDrawnIconBelongsToTheDialAndStandsForAStationOnIt) {
    for (const bool userTracks : {false, true}) {
        const Dial dial = DialOf(userTracks);
        for (std::int32_t entry = 0; entry < dial.count; ++entry) {
            SCOPED_TRACE(testing::Message() << "user tracks " << userTracks << ", entry " << entry);
            theRadioSlider = RadioSlider{};
            host.OnFoot();
            RunFrame();
            SettleAt(entry, userTracks);
            const std::vector<Drawn> draws = Draws();
            ASSERT_FALSE(draws.empty());
            for (const Drawn& d : draws) {
                bool onDial = false;
                for (std::int32_t i = 0; i < dial.count; ++i) onDial = onDial || d.station == dial[i].icon;
                EXPECT_TRUE(onDial) << d.name;
            }
            // The colour icon at the centre is the tuned entry's.
            const auto centre = std::find_if(draws.begin(), draws.end(), [](const Drawn& d) {
                return !d.grey && std::fabs(d.CentreX() - 960.0f) < 1e-3f;
            });
            ASSERT_NE(centre, draws.end());
            EXPECT_EQ(centre->station, dial[entry].icon);
        }
    }
}

}  // namespace
}  // namespace frame
