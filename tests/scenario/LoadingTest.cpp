// Loading a module into the simulated host: which builds get the redirect,
// what the host shows, and the order of the host's moments in the log.
#include <gtest/gtest.h>

#include <tuple>

#include "tests/scenario/SimRun.h"

namespace {

struct BuildCase {
    const char* edition;
    int build;
    bool redirected;  // through the host link
    bool boundByAddress = redirected;  // in the host's own executable of the build
};

void PrintTo(const BuildCase& c, std::ostream* out) { *out << c.edition << " build " << c.build; }

class RedirectByBuild : public ::testing::TestWithParam<BuildCase> {};

TEST_P(RedirectByBuild, JumpIsWrittenOnlyWhereTheRoutineIsKnown) {
    BuildCase c = GetParam();
    // The game process is the build's own executable: only the builds bound by address get the jump.
    if (InGameProcess()) c.redirected = c.boundByAddress;
    const SimRun run = RunSim(c.edition, "enter car\nframes 3\n", {"--build", std::to_string(c.build)});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const nlohmann::json* load = run.Event("load");
    ASSERT_NE(load, nullptr);
    EXPECT_EQ((*load)["edition"], c.edition);
    EXPECT_EQ((*load)["build"], c.build);
    EXPECT_EQ((*load)["redirected"], c.redirected);
    ASSERT_EQ(run.frames.size(), 3u);
    for (const nlohmann::json& frame : run.frames) {
        // Once redirected the host's own display never runs again; otherwise it runs every frame.
        EXPECT_EQ(frame["hostStationName"], !c.redirected);
        EXPECT_EQ(frame["draws"].empty(), !c.redirected);
    }
}

INSTANTIATE_TEST_SUITE_P(KnownAndUnknownBuilds, RedirectByBuild,
                         ::testing::Values(BuildCase{"iii", 100, true}, BuildCase{"iii", 110, true, false},
                                           BuildCase{"iii", 120, true, false}, BuildCase{"vc", 100, true},
                                           BuildCase{"vc", 110, false}, BuildCase{"vc", 120, false},
                                           BuildCase{"sa", 1001, true}, BuildCase{"sa", 1002, true},
                                           BuildCase{"iii", 101, false}, BuildCase{"vc", 0, false},
                                           BuildCase{"sa", 100, false}, BuildCase{"sa", 1000, false}),
                         [](const ::testing::TestParamInfo<BuildCase>& info) {
                             return std::string(info.param.edition) + "_" + std::to_string(info.param.build);
                         });

TEST(Loading, DefaultBuildIsTheEditionsFirst) {
    for (const auto& [edition, build] : {std::pair{"iii", 100}, std::pair{"vc", 100}, std::pair{"sa", 1001}}) {
        const SimRun run = RunSim(edition, "frames 1\n");
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        ASSERT_NE(run.Event("load"), nullptr);
        EXPECT_EQ((*run.Event("load"))["build"], build) << edition;
        EXPECT_EQ((*run.Event("load"))["redirected"], true) << edition;
    }
}

TEST(Loading, ModuleOfAnotherEditionBindsNothing) {
    const SimRun run = RunSim("iii", "enter car\nframes 2\n", {"--module", ModulePath("vc")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ((*run.Event("load"))["redirected"], false);
    for (const nlohmann::json& frame : run.frames) {
        EXPECT_TRUE(frame["hostStationName"].get<bool>());
        EXPECT_TRUE(frame["draws"].empty());
    }
}

TEST(Loading, HostMomentsAreLoggedInOrder) {
    const SimRun run = RunSim("sa", "frames 1\nrenderer start\nframes 2\nrenderer stop\nrenderer start\n");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    std::vector<std::string> kinds;
    for (const nlohmann::json& line : run.lines) {
        if (line.contains("path")) continue;  // the module's use of its files, not a host moment
        kinds.push_back(line.contains("event") ? line["event"].get<std::string>() : "frame");
    }
    const std::vector<std::string> expected = {"load",  "frame",         "renderer-start", "frame", "frame",
                                               "renderer-stop", "renderer-start", "unload"};
    EXPECT_EQ(kinds, expected);
    EXPECT_EQ(run.frames[0]["frame"], 1);
    EXPECT_EQ(run.frames[2]["frame"], 3);
    EXPECT_EQ(run.frames[2]["clock"], 60);
}

// A bound module pins itself: freed while the game goes on it stays, and the
// strip goes on being drawn; one that bound nothing goes, and the host shows
// its own name again.
TEST(Loading, ABoundModuleStaysLoadedWhenTheHostFreesIt) {
    for (const auto& [edition, build, bound] :
         {std::tuple{"iii", 100, true}, {"vc", 100, true}, {"sa", 1001, true}, {"sa", 1000, false}}) {
        const SimRun run = RunSim(edition, "renderer start\nenter car\nframes 2\nfree-module\nframes 3\nrenderer stop\n",
                                  {"--build", std::to_string(build)});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const nlohmann::json* freed = run.Event("free-module");
        ASSERT_NE(freed, nullptr) << edition;
        EXPECT_EQ((*freed)["stayedLoaded"], bound) << edition << " " << build;
        ASSERT_EQ(run.frames.size(), 5u);
        for (const nlohmann::json& frame : run.frames) {
            EXPECT_EQ(frame["hostStationName"], !bound) << edition;
            EXPECT_EQ(frame["draws"].empty(), !bound) << edition;
        }
    }
}

TEST(Loading, SliderRunsBeforeTheRendererHasStarted) {
    const SimRun run = RunSim("vc", "enter car\nframes 1\n");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    ASSERT_EQ(run.frames.size(), 1u);
    EXPECT_FALSE(run.frames[0]["draws"].empty());
    for (const nlohmann::json& draw : run.frames[0]["draws"]) EXPECT_TRUE(draw["texture"].is_null());
}

}  // namespace
