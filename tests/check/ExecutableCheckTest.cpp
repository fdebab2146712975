// The check on the game's executable: the simulated host's written images of
// each build, as they are and with one changed byte per kind of check, give
// the verdict, the exit status and the kit's own reason.
#include <gtest/gtest.h>

#include "tests/check/CheckRun.h"
#include "tests/common/WineCommand.h"

namespace {

using namespace checktest;

struct BoundBuild {
    const char* edition;
    int build;
    const char* named;
};

void PrintTo(const BoundBuild& b, std::ostream* out) { *out << b.named; }

class WorkingGame : public testing::TestWithParam<BoundBuild> {};

TEST_P(WorkingGame, WorksAndNamesTheBuild) {
    const BoundBuild& b = GetParam();
    const Folder game;
    MakeGame(game, b.edition, b.build);
    const CheckRun run = RunCheck({game.Path().string()});
    EXPECT_EQ(run.exitCode, 0) << run.text << run.errors;
    EXPECT_EQ(run.text.rfind("radio-slider-check: the plugin will work here\n", 0), 0u) << run.text;
    EXPECT_NE(run.text.find(std::string("game.exe: ") + b.named + ": the plugin binds"), std::string::npos) << run.text;
    const std::string last = "\nthe plugin will work here\n";  // first and last
    ASSERT_GE(run.text.size(), last.size());
    EXPECT_EQ(run.text.substr(run.text.size() - last.size()), last);

    const CheckRun json = RunCheckJson(game.Path());
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_EQ(json.report["verdict"], "works");
    EXPECT_TRUE(json.report["reason"].is_null());
    ASSERT_EQ(json.report["executables"].size(), 1u);
    const nlohmann::json& exe = json.report["executables"][0];
    EXPECT_EQ(exe["edition"], b.edition);
    EXPECT_EQ(exe["build"], b.build);
    EXPECT_TRUE(exe["binds"].get<bool>());
    EXPECT_TRUE(exe["refused"].is_null());
    EXPECT_EQ(json.report["modules"].size(), 1u);
    EXPECT_TRUE(json.report["dictionary"]["passesCheck"].get<bool>());
}

INSTANTIATE_TEST_SUITE_P(Builds, WorkingGame,
                         testing::Values(BoundBuild{"iii", 100, "III 1.0 (build 100)"},
                                         BoundBuild{"vc", 100, "VC 1.0 (build 100)"},
                                         BoundBuild{"sa", 1001, "SA 1.0 US (build 1001)"},
                                         BoundBuild{"sa", 1002, "SA 1.0 US (build 1002)"}),
                         [](const auto& info) { return std::string(info.param.edition) + "_" + std::to_string(info.param.build); });

// What stops the plugin, for one changed byte per kind of check, a build the
// plugin does not bind and an unknown program: the kit's own reason in the
// executable's line and in --json, and players' words in the verdict.
struct Stopped {
    const char* what;
    const char* edition;
    int build;
    std::vector<std::string> hostBytes;
    const char* refused;  // the kit's reason
    const char* summary;  // part of the executable's line
    const char* reason;   // part of the verdict
};

const Stopped kStopped[] = {
    {"detection", "sa", 1001, {"0x401000=90909090"}, "not a version the plugin supports (0x5C1E70 holds 0xCCCCCCCC, "
     "0x667BF0 holds 0xCCCCCCCC, 0x401000 holds 0x90909090)", "not a version the plugin supports",
     "none of the executables here is a version of the game the check knows (game.exe)"},
    {"cross-check", "vc", 100, {"0x6339D0=5C87E8FF"}, "0x6339D0 holds 0xFFE8875C, expected 0xFFE8874C",
     "VC 1.0 (build 100) as far as its first bytes tell, but the plugin binds nothing: 0x6339D0 holds 0xFFE8875C",
     "game.exe is VC 1.0 by its first bytes, but it differs from that version where the plugin checks it"},
    {"US cross-checks", "sa", 1002, {"0x82457C=00000000", "0x8A4004=0A3A8300"},
     "none of the cross-checks holds, one must: 0x82457C holds 0x00000000, expected 0x000094BF; 0x8A4004 holds "
     "0x00833A0A, expected 0x008339CA", "SA 1.0 EU: a version the plugin does not support; it needs the 1.0 US executable",
     "game.exe is SA 1.0 EU, which the plugin does not support: the plugin needs the 1.0 US executable"},
    {"an event call", "iii", 100, {"0x48E49B=9090909090"}, "frameProcessCall at 0x48E49B holds 90, not a relative call (E8)",
     "frameProcessCall at 0x48E49B holds 90", "game.exe is III 1.0, but its code differs where the plugin hooks in"},
    {"the 2D routine's call", "sa", 1001, {"0x53E4FA=9090909090"},
     "the 2D routine at 0x53E230 holds no call of 0x507030 in its first 0x400 bytes", "holds no call of 0x507030",
     "game.exe is SA 1.0 US, but its code differs where the plugin hooks in"},
    {"the routine's first byte", "vc", 100, {"0x5F9EE0=C3"},
     "the station-name routine at 0x5F9EE0 begins with C3: another module has taken it over",
     "this executable file has been patched where the game shows the station name (the routine at 0x5F9EE0 begins "
     "with C3)", "game.exe is VC 1.0, but this executable file has been patched where the game shows the station name"},
    {"the routine's indirect jump", "sa", 1001, {"0x507030=FF25"},
     "the station-name routine at 0x507030 begins with FF 25: another module has taken it over",
     "(the routine at 0x507030 begins with FF 25)",
     "game.exe is SA 1.0 US, but this executable file has been patched where the game shows the station name"},
    {"an unbound build", "iii", 110, {}, "build 110, a version the plugin does not bind (0x5C2130 holds 0x53E58955)",
     "III 1.1: a version the plugin does not support; it needs the 1.0 executable",
     "game.exe is III 1.1, which the plugin does not support: the plugin needs the 1.0 executable"},
    // The simulated host writes images of the builds it knows only: this one's identifying bytes are another's.
    {"an unknown program", "iii", 100, {"0x5C1E70=90909090"}, nullptr, "not a version the plugin supports",
     "none of the executables here is a version of the game the check knows"},
    {"a packed VC 120", "vc", 120, {"0x666BA0=00000000", "0x61C11C=8782E524"},
     "the executable's code is still packed (0x61C11C holds 0x24E58287, as build 120 does before it unpacks itself)",
     "VC download-store version with its code still packed (it unpacks itself at start): a version the plugin does "
     "not support", "game.exe is VC download-store version with its code still packed"},
};

TEST(StoppedGame, SaysTheKitsReason) {
    for (const Stopped& c : kStopped) {
        SCOPED_TRACE(c.what);
        const Folder game;
        MakeGame(game, c.edition, c.build, c.hostBytes);
        const CheckRun run = RunCheckJson(game.Path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.report["verdict"], "stopped");
        ASSERT_EQ(run.report["executables"].size(), 1u);
        const nlohmann::json& exe = run.report["executables"][0];
        EXPECT_FALSE(exe["binds"].get<bool>());
        if (c.refused != nullptr) EXPECT_EQ(exe["refused"], c.refused);
        else EXPECT_EQ(exe["refused"].get<std::string>().rfind("not a version the plugin supports (", 0), 0u) << exe["refused"];
        EXPECT_NE(exe["summary"].get<std::string>().find(c.summary), std::string::npos) << exe["summary"];
        EXPECT_NE(run.report["reason"].get<std::string>().find(c.reason), std::string::npos) << run.report["reason"];
    }
}

// The evidence counts what the written image holds: one relative call of each
// event's routine, the object loads of the 2D pass and the station-name
// routine, and a call added by hand.
TEST(Evidence, CountsTheCallsAndOperandsTheImageHolds) {
    const Folder game;
    // A call of the sprite routine at a place of the code part nothing else uses.
    MakeGame(game, "sa", 1001, {"0x401900=E84B6A3200"});
    const CheckRun run = RunCheckJson(game.Path());
    const nlohmann::json& evidence = run.report["executables"][0]["evidence"];
    EXPECT_EQ(evidence["rendererStartupCallee"], 1);
    EXPECT_EQ(evidence["frameProcessCallee"], 1);
    EXPECT_EQ(evidence["rendererShutdownCallee"], 1);
    EXPECT_EQ(evidence["drawSprite"], 1);
    EXPECT_EQ(evidence["audioObject"], 1);  // mov ecx, audio before the station-name call
    EXPECT_EQ(evidence["radioTuner"], 1);   // mov ecx, tuner in the station-name routine
    EXPECT_EQ(evidence["playerCharacter"], 0);
    EXPECT_FALSE(evidence.contains("redirectSite"));

    const CheckRun text = RunCheck({game.Path().string(), "--evidence"});
    EXPECT_NE(text.text.find("drawSprite 0x728350: 1 calls\n"), std::string::npos) << text.text;
    EXPECT_NE(text.text.find("playerCharacter 0x56E210: 0 calls (unconfirmed)\n"), std::string::npos);
    EXPECT_EQ(RunCheck({game.Path().string()}).text.find("evidence"), std::string::npos);
}

// Another module's hook already written into the file is named; the plugin
// still binds and calls it in turn.
TEST(Evidence, NamesAHookTheFileAlreadyHolds) {
    const Folder game;
    MakeGame(game, "vc", 100, {"0x4A5DA0=E8FFFFFFFF"});
    const CheckRun run = RunCheckJson(game.Path());
    EXPECT_EQ(run.exitCode, 0);
    const nlohmann::json& notes = run.report["executables"][0]["notes"];
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "frameProcessCall at 0x4A5DA0 calls 0x4A5DA4, not the game's routine at 0x4A4410: another "
                        "module's hook, which the plugin will call in turn");
}

// Each executable's SHA-256, as sha256sum gives it: of two games' images,
// each many reads of the file long.
TEST(Report, GivesEachExecutablesSha256AsSha256sumDoes) {
    const Folder game;
    MakeGame(game, "iii", 100);
    ASSERT_TRUE(WriteImage("sa", 1001, {"0x401900=E84B6A3200"}, game.Path() / "other.exe"));
    const CheckRun run = RunCheckJson(game.Path());
    std::size_t seen = 0;
    for (const nlohmann::json& executable : run.report["executables"]) {
        const std::string path = executable["path"];
        const Command sum = RunCommand("sha256sum " + ShellQuote(path));
        ASSERT_EQ(sum.exitCode, 0) << path;
        EXPECT_EQ(executable["sha256"], sum.out.substr(0, 64)) << path;
        ++seen;
    }
    EXPECT_EQ(seen, 2u) << run.text;
}

}  // namespace
