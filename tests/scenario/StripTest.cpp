// What the modules draw, read from the simulated host's log: geometry,
// opacities, fade, scrolling, the gates, and the current-station rules seen
// through where the strip scrolls to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tests/scenario/SimRun.h"

namespace {

constexpr float kCentreLeft1080 = 888.0f;  // 960 - 144 / 2
constexpr float kSpacing1080 = 180.0f;     // 1080 / 3 * 0.5

// Left edges of the icons drawn with the strip centred at ring position s on
// a 1920 x 1080 screen, one per entry within 2.5 places, sorted.
std::vector<float> ExpectedLefts(float s, int count) {
    std::vector<float> lefts;
    for (int j = 0; j < count; ++j) {
        float l = static_cast<float>(j) - s;
        while (l < -count / 2.0f) l += count;
        while (l > count / 2.0f) l -= count;
        if (std::fabs(l) <= 2.5f) lefts.push_back(l * kSpacing1080 + 960.0f - 72.0f);
    }
    std::sort(lefts.begin(), lefts.end());
    return lefts;
}

std::vector<float> DrawnLefts(const nlohmann::json& frame) {
    std::vector<float> lefts;
    for (const DrawnSprite& d : Draws(frame))
        if (lefts.empty() || std::find_if(lefts.begin(), lefts.end(), [&](float x) { return std::fabs(x - d.left) < 0.01f; }) == lefts.end())
            lefts.push_back(d.left);
    std::sort(lefts.begin(), lefts.end());
    return lefts;
}

void ExpectLefts(const nlohmann::json& frame, float s, int count) {
    const std::vector<float> expected = ExpectedLefts(s, count);
    const std::vector<float> drawn = DrawnLefts(frame);
    ASSERT_EQ(drawn.size(), expected.size()) << frame.dump();
    for (std::size_t i = 0; i < drawn.size(); ++i) EXPECT_NEAR(drawn[i], expected[i], 0.02f) << "at ring position " << s;
}

// Alpha of the first icon drawn at the centre of a 1920 x 1080 screen, or -1.
int CentreAlpha(const nlohmann::json& frame) {
    for (const DrawnSprite& d : Draws(frame))
        if (d.left == kCentreLeft1080) return d.alpha;
    return -1;
}

// The strip fully faded in at rest: 13 frames at time step 1.
const std::string kShown = "enter car\nframes 13\n";

TEST(StripGeometry, FullHdScreenMatchesTheWorkedExample) {
    for (const char* edition : {"iii", "vc", "sa"}) {
        const SimRun run = RunSim(edition, kShown);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const nlohmann::json& frame = run.frames.back();
        // In the host's own SA executable the render-state setter is reached
        // through the engine pointer, which is null until the renderer starts.
        const bool noSetter = InGameProcess() && std::string(edition) == "sa";
        EXPECT_EQ(frame["states"], nlohmann::json::parse(noSetter ? "[]" : "[[7,2],[9,6],[12,1]]"));
        const std::vector<DrawnSprite> draws = Draws(frame);
        ASSERT_EQ(draws.size(), 6u) << edition;  // five entries, the centre one grey and colour

        const float h = 0.5f * 128.0f * 1080.0f / 448.0f;
        int centred = 0;
        for (const DrawnSprite& d : draws) {
            EXPECT_FLOAT_EQ(d.right - d.left, 144.0f);
            EXPECT_FLOAT_EQ(d.bottom, 167.14285f);
            EXPECT_EQ(d.top, 90.0f - h / 2.0f);  // 12.857139..., logged as its shortest text 12.85714
            EXPECT_FALSE(d.textured);
            if (d.left == kCentreLeft1080) {
                EXPECT_EQ(d.right, 1032.0f);
                EXPECT_EQ(d.alpha, 192);
                ++centred;
            }
        }
        EXPECT_EQ(centred, 2) << edition;
        EXPECT_NE(frame.dump().find("[888,167.14285,1032,12.85714]"), std::string::npos) << frame.dump();
    }
}

TEST(StripGeometry, SmallScreenScalesWithTheHeight) {
    const SimRun run = RunSim("iii", "screen 640 480\n" + kShown);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::vector<DrawnSprite> draws = Draws(run.frames.back());
    ASSERT_EQ(draws.size(), 6u);
    std::vector<float> lefts;
    for (const DrawnSprite& d : draws) {
        EXPECT_FLOAT_EQ(d.right - d.left, 64.0f);
        EXPECT_NEAR(d.bottom - d.top, 68.571426f, 1e-4f);
        EXPECT_FLOAT_EQ((d.bottom + d.top) / 2.0f, 40.0f);  // one twelfth of the height
        lefts.push_back(d.left);
    }
    std::sort(lefts.begin(), lefts.end());
    lefts.erase(std::unique(lefts.begin(), lefts.end()), lefts.end());
    ASSERT_EQ(lefts.size(), 5u);
    for (std::size_t i = 1; i < lefts.size(); ++i) EXPECT_FLOAT_EQ(lefts[i] - lefts[i - 1], 80.0f);
}

TEST(StripOpacity, AtRestTheCentreIs192AndNeighboursFollowTheSettings) {
    const SimRun run = RunSim("vc", kShown);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    for (const DrawnSprite& d : Draws(run.frames.back())) {
        const float places = std::fabs(d.left - kCentreLeft1080) / kSpacing1080;
        const int expected = places < 0.5f ? 192 : places < 1.5f ? 128 : 64;
        EXPECT_EQ(d.alpha, expected) << "at " << places << " places";
        EXPECT_EQ(d.red, 255);
        EXPECT_EQ(d.green, 255);
        EXPECT_EQ(d.blue, 255);
    }
}

TEST(StripFade, FadesInByEightHundredthsPerTimeStep) {
    const SimRun run = RunSim("sa", "enter car\nframes 16\n");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    float fade = 0.0f;
    for (std::size_t n = 0; n < run.frames.size(); ++n) {
        fade = std::min(1.0f, fade + 1.0f * 0.08f);
        EXPECT_EQ(CentreAlpha(run.frames[n]), static_cast<int>(192.0f * fade)) << "frame " << n + 1;
    }
    EXPECT_EQ(CentreAlpha(run.frames[0]), 15);   // 192 x 0.08
    EXPECT_EQ(CentreAlpha(run.frames[12]), 192);  // full after 12.5 time steps
}

TEST(StripFade, FadesOutAfterTheTimeoutAndStopsDrawing) {
    // Entering at clock 20 keeps the strip wanted up to 4020; then 12.5 time steps of fade.
    const SimRun run = RunSim("iii", "enter car\nwait 5000\n");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    unsigned lastDrawn = 0;
    for (const nlohmann::json& frame : run.frames) {
        const unsigned clock = frame["clock"];
        if (!frame["draws"].empty()) lastDrawn = clock;
        if (clock <= 4020) {
            EXPECT_FALSE(frame["draws"].empty()) << clock;
        }
        if (clock == 4020) {
            EXPECT_EQ(CentreAlpha(frame), 192);
        }
        if (clock == 4040) {
            EXPECT_EQ(CentreAlpha(frame), static_cast<int>(192.0f * (1.0f - 0.08f)));
        }
        if (clock > 4020 && clock <= 4260) {
            EXPECT_LT(CentreAlpha(frame), 192) << clock;
        }
    }
    EXPECT_EQ(lastDrawn, 4260u);
}

TEST(StripScroll, OneEntryForwardEasesAndSnaps) {
    const SimRun run = RunSim("iii", kShown + "station 1\nframes 60\n");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // The expected positions: 0.15 of the remaining distance per time step,
    // snapping onto the entry once 0.001 or less is left.
    float s = 0.0f;
    std::vector<float> positions;
    while (std::fabs(1.0f - s) > 0.001f) {
        s = s + 0.15f * (1.0f - s);
        positions.push_back(s);
    }
    positions.push_back(1.0f);
    EXPECT_FLOAT_EQ(positions[0], 0.15f);
    EXPECT_FLOAT_EQ(positions[1], 0.2775f);
    for (std::size_t n = 0; n < positions.size(); ++n) {
        SCOPED_TRACE("frame " + std::to_string(n + 1) + " after the change");
        ExpectLefts(run.frames[13 + n], positions[n], 10);
    }
    // Snapped exactly: the centred entry is at the centre, to the pixel.
    const std::vector<DrawnSprite> rest = Draws(run.frames[13 + positions.size() - 1]);
    EXPECT_EQ(std::count_if(rest.begin(), rest.end(), [](const DrawnSprite& d) { return d.left == kCentreLeft1080; }), 2);
    EXPECT_EQ(run.frames.back()["draws"], run.frames[13 + positions.size() - 1]["draws"]);
}

TEST(StripScroll, TakesTheShorterWayAroundTheRing) {
    // From the last entry (9) to the first (0) the strip moves forward through 9.x.
    const SimRun run = RunSim("iii", "station 12\n" + kShown + "station 0\nframes 1\n");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    ExpectLefts(run.frames[12], 9.0f, 10);
    ExpectLefts(run.frames[13], 9.15f, 10);
}

TEST(StripScroll, PendingStepsPointAtTheStationTheRadioWillLandOn) {
    struct Case {
        const char* edition;
        int pending;
        float position;  // after one frame from entry 0
        int count;
    };
    const Case cases[] = {
        {"iii", 1, 0.15f, 10}, {"iii", -1, 9.85f, 10}, {"iii", 3, 0.45f, 10}, {"iii", 2147483647, 9.55f, 10},
        // VC without user tracks: steps of 2 or more count one less.
        {"vc", 3, 0.3f, 10},   {"vc", -2, 9.85f, 10},  {"vc", 1, 0.15f, 10},
        {"sa", 2, 1.3f, 13},   {"sa", -1, 0.85f, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edition) + " pending " + std::to_string(c.pending));
        const SimRun run = RunSim(c.edition, kShown + "pending " + std::to_string(c.pending) + "\nframes 1\n");
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        ExpectLefts(run.frames.back(), c.position, c.count);
    }
}

TEST(StripStations, StationsOffTheRingFallBackToTheLastEntry) {
    struct Case {
        const char* edition;
        bool userTracks;
        int from;       // station at rest (index 8, or 11 in SA)
        int to;
        float position; // one frame after the change
        int count;
    };
    const Case cases[] = {
        {"iii", true, 8, 10, 8.3f, 11},   // id 10 is not on the ring with user tracks: the off entry
        {"iii", true, 8, 13, 8.3f, 11},   // off byte: station 11, the last entry
        {"iii", true, 8, 9, 8.15f, 11},   // the user-track station itself
        {"iii", false, 8, 12, 8.15f, 10}, // off byte without user tracks: station 10
        {"iii", false, 8, 200, 8.15f, 10},
        {"vc", false, 8, 11, 8.15f, 10},
        {"vc", false, 8, 9, 8.15f, 10},   // 9 is the off entry without user tracks
        {"vc", true, 8, 14, 8.3f, 11},    // off byte with user tracks: station 10
        {"sa", false, 11, -1, 11.15f, 13},
        {"sa", false, 11, 0, 11.15f, 13},
        {"sa", false, 11, 13, 11.3f, 13}, // the off entry stands first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edition) + " from " + std::to_string(c.from) + " to " + std::to_string(c.to));
        const std::string script = std::string("user-tracks ") + (c.userTracks ? "1" : "0") + "\nstation " +
                                   std::to_string(c.from) + "\n" + kShown + "station " + std::to_string(c.to) +
                                   "\nframes 1\n";
        const SimRun run = RunSim(c.edition, script);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        ExpectLefts(run.frames[12], static_cast<float>(c.from == 11 ? 11 : 8), c.count);
        ExpectLefts(run.frames.back(), c.position, c.count);
    }
}

TEST(StripStations, SaOffUnlessTheRadioPlays) {
    // From station 2 (entry 2) the off entry (0) is two places back.
    for (const char* change : {"radio-active 0", "vehicle-field 0x1d3 1 3", "vehicle-field 0x1d3 1 255"}) {
        SCOPED_TRACE(change);
        const SimRun run = RunSim("sa", "station 2\n" + kShown + change + "\nframes 1\n");
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        ExpectLefts(run.frames.back(), 2.0f - 0.3f, 13);
    }
}

TEST(StripGates, AnyFreezeFlagFreezesTheStrip) {
    for (const char* flag : {"a", "b", "c", "d"}) {
        SCOPED_TRACE(std::string("freeze ") + flag);
        const SimRun run = RunSim("vc", std::string("enter car\nframes 5\nfreeze ") + flag + " 1\nstation 3\nframes 10\nfreeze " +
                                            flag + " 0\nstation 0\nframes 1\n");
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        for (int n = 5; n < 15; ++n) {
            EXPECT_TRUE(run.frames[n]["draws"].empty());
            EXPECT_TRUE(run.frames[n]["states"].empty());
        }
        // The frame after the gate opens goes on from the sixth step of the fade.
        float fade = 0.0f;
        for (int n = 0; n < 6; ++n) fade += 0.08f;
        EXPECT_EQ(CentreAlpha(run.frames.back()), static_cast<int>(192.0f * fade));
        ExpectLefts(run.frames.back(), 0.0f, 10);
    }
}

TEST(StripGates, LeavingHidesAtOnceAndReenteringStartsAgain) {
    for (const char* away : {"leave", "no-character", "character-state 7", "hide-input 1"}) {
        SCOPED_TRACE(away);
        const std::string back = std::string(away) == "hide-input 1" ? "hide-input 0\n" : "enter car\n";
        const SimRun run = RunSim("iii", kShown + away + "\nframes 2\n" + back + "frames 1\n");
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(CentreAlpha(run.frames[12]), 192);
        EXPECT_TRUE(run.frames[13]["draws"].empty());  // no fade-out
        EXPECT_TRUE(run.frames[14]["draws"].empty());
        EXPECT_EQ(CentreAlpha(run.frames[15]), 15);  // a first frame in the vehicle again
    }
}

TEST(StripGates, SaBicycleHidesTheStrip) {
    const SimRun bike = RunSim("sa", "enter bike\nframes 13\n");
    ASSERT_EQ(bike.exitCode, 0) << bike.errors;
    for (const nlohmann::json& frame : bike.frames) EXPECT_TRUE(frame["draws"].empty());
    // The same vehicle field on the III and VC records means nothing.
    const SimRun other = RunSim("vc", "enter bike\nframes 1\n");
    EXPECT_FALSE(other.frames.back()["draws"].empty());
}

TEST(SaHost, TunerBookkeepingWhileTheRadioPlays) {
    const SimRun active = RunSim("sa", "enter car\nclock 1000\ntuner-flag 1\nframes 1\nframes 1\n");
    ASSERT_EQ(active.exitCode, 0) << active.errors;
    EXPECT_EQ(active.frames[0]["host"]["tunerTime"], 1020 + 2500);
    EXPECT_EQ(active.frames[0]["host"]["tunerFlag"], 0);
    EXPECT_EQ(active.frames[1]["host"]["tunerTime"], 1020 + 2500);

    for (const char* still : {"radio-active 0\nenter car\n", "on-foot\n"}) {
        const SimRun idle = RunSim("sa", std::string(still) + "tuner-flag 1\nframes 2\n");
        ASSERT_EQ(idle.exitCode, 0) << idle.errors;
        EXPECT_EQ(idle.frames.back()["host"]["tunerTime"], 0) << still;
        EXPECT_EQ(idle.frames.back()["host"]["tunerFlag"], 1) << still;
    }
}

}  // namespace
