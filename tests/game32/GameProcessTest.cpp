// The 32-bit Windows game process under the 32-bit wine, in the cases only a
// real loader has: the release module loaded at another base (its preferred
// range reserved first), FreeLibrary after binding, a second module chaining
// onto the frame relay, the refusals leaving the host's image as it was, and
// a game folder of any name on the program's command line.
// Modules that fault, loop, copy gigabytes or overflow the stack in DllMain end the run with
// exit 1 and a reason, and leave no process behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/CreatedSettingsFile.h"
#include "tests/common/ScratchFolder.h"
#include "tests/scenario/SimRun.h"

namespace {

namespace fs = std::filesystem;

const fs::path kTestModules = RADIO_SLIDER_RELEASE_BUILD "/test-modules";

// The game process as the 32-bit program starts it, which bounds the process's end.
const bool kInGameProcess = [] {
    std::string why;
    SetGameProcessStart(GameProcessStart::ByTheProgram);
    return SetSimTarget("wine32", &why);
}();

// The name of a game folder inside the scratch folder (UTF-8).
struct Named {
    const char* name;
};

// A game folder with the edition's release module and, where given, a test
// module beside it; or, named, a game folder of that name inside the scratch
// folder, with the edition's default icon pack too.
class GameFolder : public ScratchFolder {
public:
    explicit GameFolder(const std::string& edition, const std::string& testModule = {})
        : ScratchFolder("radio-slider-game32"), game_(ScratchFolder::Path()) {
        Fill(edition);
        if (!testModule.empty()) fs::copy_file(kTestModules / testModule, Path() / testModule);
    }
    GameFolder(const std::string& edition, Named named)
        : ScratchFolder("radio-slider-game32"),
          game_(ScratchFolder::Path() / fs::path(std::u8string(reinterpret_cast<const char8_t*>(named.name)))) {
        Fill(edition);
        const std::string pack = "radio_" + edition + ".txd";
        fs::copy_file(fs::path(RADIO_SLIDER_PACK_DIR) / pack, Path() / "quarnsby_mods" / "Tovrala" / pack);
    }
    const fs::path& Path() const { return game_; }

private:
    void Fill(const std::string& edition) const {
        fs::create_directories(Path() / "quarnsby_mods" / "Tovrala");
        const fs::path release = ModulePath(edition);
        fs::copy_file(release, Path() / release.filename());
    }
    fs::path game_;
};

SimRun RunIn(const GameFolder& game, const std::string& edition, const std::string& script,
             std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.end(), {"--game-dir", game.Path().string()});
    return RunSim(edition, script, arguments);
}

std::vector<std::string> FrameDraws(const SimRun& run) {
    std::vector<std::string> draws;
    for (const nlohmann::json& frame : run.frames) draws.push_back(frame["draws"].dump());
    return draws;
}

// Whether a process of the run's game folder is still there: its command line
// names the folder (whose name is unique), as a Linux or a Windows path.
bool AnyProcessOf(const fs::path& folder) {
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        const std::string line((std::istreambuf_iterator<char>(in)), {});
        if (line.find(folder.filename().string()) != std::string::npos)
            return true;
    }
    return false;
}

const char* const kDrive = "renderer start\nenter car\nframes 4\npending 1\nframes 3\npending 0\nstation 2\nframes 3\n";

TEST(GameProcessLoader, RelocatesTheModuleWhenItsPreferredRangeIsTaken) {
    ASSERT_TRUE(kInGameProcess);
    GameFolder plain("iii");
    const SimRun expected = RunIn(plain, "iii", kDrive);
    ASSERT_EQ(expected.exitCode, 0) << expected.errors;
    GameFolder game("iii", "game_test_loads_relocated.asi");
    const SimRun run = RunIn(game, "iii", kDrive, {"--module", (game.Path() / "game_test_loads_relocated.asi").string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::size_t at = run.errors.find("preferred base 0x");
    ASSERT_NE(at, std::string::npos) << run.errors;
    const std::string preferred = run.errors.substr(at + 15, 10);
    EXPECT_NE(run.errors.find(preferred + " reserved, loaded at 0x"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("loaded at " + preferred), std::string::npos) << run.errors;
    const nlohmann::json* load = run.Event("load");
    ASSERT_NE(load, nullptr);
    EXPECT_TRUE((*load)["bound"].get<bool>());
    EXPECT_TRUE((*load)["redirected"].get<bool>());
    EXPECT_EQ(FrameDraws(run), FrameDraws(expected));
    EXPECT_FALSE(run.frames.back()["draws"].empty());
}

TEST(GameProcessLoader, FreeLibraryAfterBindingLeavesTheModuleAndItsHooks) {
    GameFolder game("vc");
    const SimRun run = RunIn(game, "vc", "renderer start\nenter car\nframes 3\nfree-module\nframes 3\n");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const nlohmann::json* freed = run.Event("free-module");
    ASSERT_NE(freed, nullptr);
    EXPECT_TRUE((*freed)["stayedLoaded"].get<bool>());
    ASSERT_EQ(run.frames.size(), 6u);
    for (std::size_t i = 3; i < 6; ++i) {
        EXPECT_FALSE(run.frames[i]["hostStationName"].get<bool>()) << "frame " << i + 1;
        EXPECT_FALSE(run.frames[i]["draws"].empty()) << "frame " << i + 1;
    }
    EXPECT_EQ((*run.Event("unload"))["frameProcessCalls"], 6);
}

TEST(GameProcessLoader, ASecondModuleChainsOntoTheFrameRelay) {
    GameFolder plain("sa");
    const SimRun expected = RunIn(plain, "sa", kDrive);
    ASSERT_EQ(expected.exitCode, 0) << expected.errors;
    GameFolder game("sa", "game_test_chains_frame_hook.asi");
    const SimRun run = RunIn(game, "sa", kDrive, {"--module", (game.Path() / "game_test_chains_frame_hook.asi").string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.errors.find("chained to 0x"), std::string::npos) << run.errors;
    ASSERT_EQ(run.frames.size(), expected.frames.size());
    for (std::size_t i = 0; i < run.frames.size(); ++i) {
        // The second module's hook ran (render state 99 set to its count), then ours drew as alone.
        const nlohmann::json& states = run.frames[i]["states"];
        ASSERT_FALSE(states.empty()) << "frame " << i + 1;
        EXPECT_EQ(states[0].dump(), nlohmann::json::array({99, i + 1}).dump()) << "frame " << i + 1;
        EXPECT_EQ(run.frames[i]["draws"], expected.frames[i]["draws"]) << "frame " << i + 1;
    }
    EXPECT_FALSE(run.frames.back()["draws"].empty());
}

// The 32-bit program and its game process read their command line wide: a
// game folder named in Cyrillic or in Japanese, which the system's code page
// cannot hold, is the game folder, and the module there makes and reads its
// settings file and draws the same frames from its icons as in a folder of
// plain letters.
TEST(GameProcessLoader, TheProgramTakesAGameFolderOfAnyName) {
    const char* const names[] = {
        "Game",
        "\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0 \xD0\xB4\xD0\xBB\xD1\x8F \xD0\xB2\xD1\x81\xD0\xB5\xD1\x85",
        "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB\xE3\x83\x80",
    };
    std::vector<std::string> plain, plainRead;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const GameFolder game("vc", Named{name});
        const SimRun run = RunIn(game, "vc", kDrive);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const fs::path ini = game.Path() / "quarnsby_mods" / "Tovrala" / "tovrala.ini";
        std::ifstream created(ini, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(created)), {}), kCreatedSettingsFile);
        const nlohmann::json* start = run.Event("renderer-start");
        ASSERT_NE(start, nullptr);
        EXPECT_TRUE((*start)["iconsMissing"].empty()) << start->dump();
        if (name == names[0]) plain = FrameDraws(run);
        else EXPECT_EQ(FrameDraws(run), plain);

        std::ofstream(ini, std::ios::binary) << "[Settings]\r\nCenterIconOnly=1\r\n";
        const SimRun read = RunIn(game, "vc", kDrive);
        ASSERT_EQ(read.exitCode, 0) << read.errors;
        EXPECT_NE(FrameDraws(read), FrameDraws(run)) << "the edited settings file was read";
        if (name == names[0]) plainRead = FrameDraws(read);
        else EXPECT_EQ(FrameDraws(read), plainRead);
    }
    EXPECT_FALSE(plain.empty());
}

TEST(GameProcessLoader, TheRefusalsWriteNothing) {
    const struct {
        const char* edition;
        const char* build;
        std::vector<std::string> hostBytes;
        const char* refused;
    } cases[] = {
        {"sa", "1001", {"0x82457C=00000000", "0x8A4004=0A3A8300"},
         "none of the cross-checks holds, one must: 0x82457C holds 0x00000000, expected 0x000094BF; "
         "0x8A4004 holds 0x00833A0A, expected 0x008339CA"},
        {"iii", "100", {"0x57E6D0=E905000000"},
         "the station-name routine at 0x57E6D0 begins with E9: another module has taken it over"},
        {"sa", "1002", {"0x53E4FA=9090909090"},
         "the 2D routine at 0x53E230 holds no call of 0x507030 in its first 0x400 bytes"},
    };
    for (const auto& c : cases) {
        GameFolder game(c.edition, "game_test_watches_image.asi");
        std::vector<std::string> arguments = {"--build", c.build, "--module",
                                              (game.Path() / "game_test_watches_image.asi").string()};
        for (const std::string& bytes : c.hostBytes) arguments.insert(arguments.end(), {"--host-bytes", bytes});
        const SimRun run = RunIn(game, c.edition, "renderer start\nenter car\nframes 2\n", arguments);
        ASSERT_EQ(run.exitCode, 0) << c.refused << ": " << run.errors;
        EXPECT_NE(run.errors.find("the host's image is unchanged"), std::string::npos) << c.refused << ": " << run.errors;
        const nlohmann::json* load = run.Event("load");
        ASSERT_NE(load, nullptr);
        EXPECT_FALSE((*load)["bound"].get<bool>());
        EXPECT_FALSE((*load)["redirected"].get<bool>());
        EXPECT_EQ((*load)["refused"], c.refused);
        for (const nlohmann::json& frame : run.frames) EXPECT_TRUE(frame["draws"].empty()) << c.refused;
    }
}

TEST(GameProcessBadModules, EndTheRunWithExitOneAndAReason) {
    const struct {
        const char* module;
        const char* reason;
    } cases[] = {
        // Under QEMU's user-mode emulator wine sees an access violation as an
        // illegal instruction: the line names the fault as wine reports it.
        {"game_test_faults.asi", ", in game_test_faults.asi+0x"},
        {"game_test_loops.asi", "radio-slider-sim: loading the module did not end within 5 s: the run ends"},
        {"game_test_copies_gigabytes.asi", ", during loading the module"},
        {"game_test_overflows_stack.asi", "radio-slider-sim: a stack overflow (0xC00000FD) at 0x"},
        {"game_test_loops_at_process_end.asi",
         "radio-slider-sim: the end of the game process (the modules' DLL_PROCESS_DETACH) did not end within 5 s"},
    };
    for (const auto& c : cases) {
        GameFolder game("sa", c.module);
        const SimRun run = RunIn(game, "sa", "enter car\nframes 2\n", {"--module", (game.Path() / c.module).string()});
        EXPECT_EQ(run.exitCode, 1) << c.module << ": " << run.errors;
        EXPECT_NE(run.errors.find(c.reason), std::string::npos) << c.module << ": " << run.errors;
        EXPECT_EQ(run.errors.rfind("radio-slider-sim: ", 0), 0u) << c.module << ": " << run.errors;
        // A module that breaks the process's end ran the script first.
        EXPECT_EQ(run.frames.empty(), std::string(c.module) != "game_test_loops_at_process_end.asi") << c.module;
        EXPECT_FALSE(AnyProcessOf(game.Path())) << c.module;
    }
}

}  // namespace
