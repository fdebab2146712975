// The i686 release DLLs, run in the simulated host's CPU emulator, against the
// native modules of the same source: the same scripts give the same log, line
// for line, and the same settings file. The emulated host is honest with what
// it runs: test modules that break a host's rules stop the run with exit 1 and
// say where, and broken module files are refused with the reason.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/pe/PeHeaders.h"
#include "tests/common/ScratchFolder.h"
#include "tests/scenario/SimRun.h"

namespace {

namespace fs = std::filesystem;

const fs::path kReleaseModules = RADIO_SLIDER_RELEASE_BUILD "/modules";
const fs::path kTestModules = RADIO_SLIDER_RELEASE_BUILD "/test-modules";
const fs::path kNativeModules = RADIO_SLIDER_MODULE_DIR;
const fs::path kPacks = RADIO_SLIDER_PACK_DIR;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A game folder of its own, with the edition's default icon pack in place.
class GameFolder : public ScratchFolder {
public:
    explicit GameFolder(const std::string& edition) : ScratchFolder("radio-slider-emulated") {
        fs::create_directories(Path() / "quarnsby_mods" / "Tovrala");
        const std::string pack = "radio_" + edition + ".txd";
        std::error_code ignored;
        fs::copy_file(kPacks / pack, Path() / "quarnsby_mods" / "Tovrala" / pack, ignored);
    }
    std::string Settings() const { return ReadFile(Path() / "quarnsby_mods" / "Tovrala" / "tovrala.ini"); }
    bool HasSettings() const { return fs::exists(Path() / "quarnsby_mods" / "Tovrala" / "tovrala.ini"); }
};

// One run of a module in a fresh game folder: its log and the settings file it left.
struct ModuleRun {
    SimRun run;
    bool madeSettings;
    std::string settings;
};

ModuleRun RunModule(const std::string& edition, const fs::path& module, const std::string& script,
                    std::vector<std::string> arguments = {}) {
    GameFolder game(edition);
    arguments.insert(arguments.end(), {"--module", module.string(), "--game-dir", game.Path().string()});
    ModuleRun result{RunSim(edition, script, arguments), game.HasSettings(), ""};
    result.settings = game.Settings();
    return result;
}

fs::path ReleaseModule(const std::string& edition) {
    return kReleaseModules / ("radio_slider_" + edition + RADIO_SLIDER_RELEASE_SUFFIX);
}
fs::path NativeModule(const std::string& edition) { return kNativeModules / ("radio_slider_" + edition + ".so"); }

// Drives that reach every rule of the frame routine and the handlers.
const char* const kCommonDrive = R"(renderer start
wait 200
enter car
frames 10
pending 1
frames 4
pending 2
frames 3
pending 0
station 2
wait 600
pending -1
frames 6
pending 0
station 1
wait 300
key 88 down
frames 2
key 88 up
frames 20
restore-input 1
frames 1
restore-input 0
restore-input-2 1
frames 1
restore-input-2 0
frames 5
file-write quarnsby_mods\Tovrala\tovrala.ini [Settings]\r\nIconGap=4\r\nColorType=3\r\nAlpha1stNonActive=300\r\nRadioSliderAnimSpeed=40\r\n
key 162 down
frames 2
key 162 up
pending 3
frames 8
pending 0
freeze a 1
frames 3
freeze a 0
freeze b 1
frames 3
freeze b 0
freeze c 1
frames 3
freeze c 0
freeze d 1
frames 3
freeze d 0
hide-input 1
frames 3
hide-input 0
screen 640 480
timestep 0.37
frames 30
wait 5000
leave
frames 3
enter car
frames 40
renderer stop
frames 3
renderer start
frames 5
no-character
frames 3
)";

struct Drive {
    const char* edition;
    const char* name;
    const char* script;
};

const Drive kDrives[] = {
    {"iii", "common", kCommonDrive},
    {"vc", "common", kCommonDrive},
    {"sa", "common", kCommonDrive},
    {"iii", "userTracks", "renderer start\nuser-tracks 1\nenter car\nframes 5\nstation 9\nframes 5\nkey 88 down\n"
                          "frames 3\nkey 88 up\nframes 5\npending 2147483647\nframes 4\n"},
    {"vc", "userTracks", "renderer start\nuser-tracks 1\nenter car\nframes 5\npending 1\nframes 4\nkey 88 down\n"
                         "frames 3\nkey 88 up\nrestore-input 1\nframes 5\n"},
    {"sa", "radioStates", "renderer start\nenter bike\nframes 5\nfile-write quarnsby_mods\\Tovrala\\tovrala.ini "
                          "[Settings]\\r\\nEnableBicycleRadioIcon=1\\r\\n\nkey 162 down\nframes 2\nkey 162 up\n"
                          "frames 5\nenter car\nradio-active 0\nframes 4\nradio-active 1\ntuner-flag 3\nframes 4\n"
                          "key 88 down\nframes 2\nkey 88 up\nframes 3\nradio-output 0\nframes 3\n"
                          "vehicle-field 0x1d3 1 2\nframes 3\nkey-state-function missing\nframes 2\n"
                          "key-state-function present\nframes 2\n"},
};

class SameLogAsNative : public ::testing::TestWithParam<Drive> {};

TEST_P(SameLogAsNative, FrameByFrameAndTheSettingsFile) {
    const Drive& drive = GetParam();
    const ModuleRun native = RunModule(drive.edition, NativeModule(drive.edition), drive.script);
    const ModuleRun emulated = RunModule(drive.edition, ReleaseModule(drive.edition), drive.script);
    ASSERT_EQ(native.run.exitCode, 0) << native.run.errors;
    ASSERT_EQ(emulated.run.exitCode, 0) << emulated.run.errors;
    ASSERT_FALSE(native.run.frames.empty());
    ASSERT_EQ(emulated.run.lines.size(), native.run.lines.size());
    for (std::size_t i = 0; i < native.run.lines.size(); ++i)
        ASSERT_EQ(emulated.run.lines[i].dump(), native.run.lines[i].dump()) << "log line " << i + 1;
    EXPECT_EQ(emulated.run.errors, native.run.errors);
    ASSERT_TRUE(native.madeSettings);
    EXPECT_EQ(emulated.settings, native.settings);
}

INSTANTIATE_TEST_SUITE_P(Drives, SameLogAsNative, ::testing::ValuesIn(kDrives),
                         [](const auto& info) { return std::string(info.param.edition) + "_" + info.param.name; });

// The log of a real-layout run without what only that layout logs (the
// start-up routine's result, the host routines' calls at unload).
std::vector<std::string> WithoutRealLayoutFields(const SimRun& run) {
    std::vector<std::string> lines;
    for (nlohmann::json line : run.lines) {
        for (const char* field : {"startupResult", "rendererStartupCalls", "frameProcessCalls", "rendererShutdownCalls",
                                  "foreignHookCalls", "bound", "refused"})
            line.erase(field);
        lines.push_back(line.dump());
    }
    return lines;
}

// The native log as the real layout gives it: in SA the render-state setter
// is reached through the engine pointer, which the host nulls while its
// renderer is stopped, so frames drawn then set no render state.
std::vector<std::string> AsInTheRealLayout(const std::string& edition, const SimRun& run) {
    std::vector<std::string> lines;
    bool rendererStopped = false;
    for (nlohmann::json line : run.lines) {
        if (line.contains("event")) {
            if (line["event"] == "renderer-stop") rendererStopped = true;
            if (line["event"] == "renderer-start") rendererStopped = false;
        }
        if (edition == "sa" && rendererStopped && line.contains("states")) line["states"] = nlohmann::json::array();
        lines.push_back(line.dump());
    }
    return lines;
}

// The release module bound to the real layout of a build, beside the native
// module given the same build through the host link.
// VC and SA may have the 2D pass's call of the station-name routine elsewhere
// in its first 0x400 bytes: moved to +0x40 (the call at its real place made
// five NOPs), with the bytes that call the routine from there.
struct RealDrive {
    const Drive* drive;
    const char* build;
    bool foreignFrameHook;
    std::vector<std::string> movedCall;  // --host-bytes arguments
};

const std::vector<std::string> kVcCallAt0x40 = {"0x4A64B0=9090909090", "0x4A61D0=E80B3D1500"};
const std::vector<std::string> kSaCallAt0x40 = {"0x53E4FA=9090909090", "0x53E270=E8BB8DFCFF"};

void PrintTo(const RealDrive& real, std::ostream* out) {
    *out << real.drive->edition << " " << real.build << " " << real.drive->name
         << (real.foreignFrameHook ? " with another module's hook" : "")
         << (real.movedCall.empty() ? "" : " with the station-name call at +0x40");
}

std::vector<RealDrive> RealDrives() {
    std::vector<RealDrive> drives;
    for (const Drive& drive : kDrives) {
        const std::string edition = drive.edition;
        for (const char* build : edition == "sa" ? std::vector<const char*>{"1001", "1002"} : std::vector<const char*>{"100"})
            drives.push_back({&drive, build, false, {}});
        if (std::string(drive.name) != "common") continue;
        drives.push_back({&drive, edition == "sa" ? "1001" : "100", true, {}});
        if (edition == "vc") drives.push_back({&drive, "100", false, kVcCallAt0x40});
        if (edition == "sa") drives.push_back({&drive, "1002", false, kSaCallAt0x40});
    }
    return drives;
}

class RealLayoutSameFramesAsNative : public ::testing::TestWithParam<RealDrive> {};

TEST_P(RealLayoutSameFramesAsNative, FrameByFrameAndTheSettingsFile) {
    const RealDrive& real = GetParam();
    const Drive& drive = *real.drive;
    std::vector<std::string> options = {"--host-layout", "real", "--build", real.build};
    if (real.foreignFrameHook) options.push_back("--foreign-frame-hook");
    for (const std::string& bytes : real.movedCall) options.insert(options.end(), {"--host-bytes", bytes});
    const ModuleRun native = RunModule(drive.edition, NativeModule(drive.edition), drive.script, {"--build", real.build});
    const ModuleRun emulated = RunModule(drive.edition, ReleaseModule(drive.edition), drive.script, options);
    ASSERT_EQ(native.run.exitCode, 0) << native.run.errors;
    ASSERT_EQ(emulated.run.exitCode, 0) << emulated.run.errors;
    ASSERT_FALSE(native.run.frames.empty());
    const std::vector<std::string> expected = AsInTheRealLayout(drive.edition, native.run);
    const std::vector<std::string> got = WithoutRealLayoutFields(emulated.run);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "log line " << i + 1;
    EXPECT_EQ(emulated.run.errors, native.run.errors);
    ASSERT_TRUE(native.madeSettings);
    EXPECT_EQ(emulated.settings, native.settings);
    const nlohmann::json* load = emulated.run.Event("load");
    ASSERT_NE(load, nullptr);
    EXPECT_TRUE((*load)["bound"].get<bool>());
    EXPECT_TRUE((*load)["refused"].is_null());
    const nlohmann::json* unload = emulated.run.Event("unload");
    ASSERT_NE(unload, nullptr);
    EXPECT_EQ((*unload)["frameProcessCalls"], emulated.run.frames.size());
    EXPECT_EQ((*unload)["foreignHookCalls"], real.foreignFrameHook ? emulated.run.frames.size() : 0);
}

INSTANTIATE_TEST_SUITE_P(Drives, RealLayoutSameFramesAsNative, ::testing::ValuesIn(RealDrives()), [](const auto& info) {
    return std::string(info.param.drive->edition) + "_" + info.param.build + "_" + info.param.drive->name +
           (info.param.foreignFrameHook ? "_foreignFrameHook" : "") + (info.param.movedCall.empty() ? "" : "_callAt0x40");
});

// The same drives in the 32-bit Windows game process under the 32-bit wine:
// the release module, installed in the game folder, loaded by the system's
// loader into the build's own executable, its settings file through wine's
// profile calls. Its log equals the native module's as the emulated real
// layout's does.
ModuleRun RunInGameProcess(const std::string& edition, const std::string& script, std::vector<std::string> arguments) {
    std::string why;
    if (!SetSimTarget("wine32", &why)) {
        ModuleRun refused{SimRun{}, false, ""};
        refused.run.errors = why;
        return refused;
    }
    GameFolder game(edition);
    arguments.insert(arguments.end(), {"--game-dir", game.Path().string()});
    ModuleRun result{RunSim(edition, script, arguments), game.HasSettings(), ""};
    result.settings = game.Settings();
    SetSimTarget("native", &why);
    return result;
}

class GameProcessSameFramesAsNative : public ::testing::TestWithParam<RealDrive> {};

TEST_P(GameProcessSameFramesAsNative, FrameByFrameAndTheSettingsFile) {
    const RealDrive& real = GetParam();
    const Drive& drive = *real.drive;
    std::vector<std::string> options = {"--build", real.build};
    if (real.foreignFrameHook) options.push_back("--foreign-frame-hook");
    for (const std::string& bytes : real.movedCall) options.insert(options.end(), {"--host-bytes", bytes});
    const ModuleRun native = RunModule(drive.edition, NativeModule(drive.edition), drive.script, {"--build", real.build});
    const ModuleRun game = RunInGameProcess(drive.edition, drive.script, options);
    ASSERT_EQ(native.run.exitCode, 0) << native.run.errors;
    ASSERT_EQ(game.run.exitCode, 0) << game.run.errors;
    ASSERT_FALSE(native.run.frames.empty());
    const std::vector<std::string> expected = AsInTheRealLayout(drive.edition, native.run);
    const std::vector<std::string> got = WithoutRealLayoutFields(game.run);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "log line " << i + 1;
    EXPECT_EQ(game.run.errors, native.run.errors);
    ASSERT_TRUE(native.madeSettings);
    EXPECT_EQ(game.settings, native.settings);
    const nlohmann::json* load = game.run.Event("load");
    ASSERT_NE(load, nullptr);
    EXPECT_TRUE((*load)["bound"].get<bool>());
    const nlohmann::json* unload = game.run.Event("unload");
    ASSERT_NE(unload, nullptr);
    EXPECT_EQ((*unload)["frameProcessCalls"], game.run.frames.size());
    EXPECT_EQ((*unload)["foreignHookCalls"], real.foreignFrameHook ? game.run.frames.size() : 0);
}

INSTANTIATE_TEST_SUITE_P(Drives, GameProcessSameFramesAsNative, ::testing::ValuesIn(RealDrives()), [](const auto& info) {
    return std::string(info.param.drive->edition) + "_" + info.param.build + "_" + info.param.drive->name +
           (info.param.foreignFrameHook ? "_foreignFrameHook" : "") + (info.param.movedCall.empty() ? "" : "_callAt0x40");
});

// A settings file in UTF-16 with its byte-order mark, which wine's profile
// calls decode themselves and the Linux stand-ins by their own reading: the
// game process's log and file equal the native module's.
TEST(GameProcessSettingsFile, AUtf16FileReadsAsTheStandInsReadIt) {
    std::string utf16 = "\xff\xfe";
    for (char c : std::string("[Settings]\r\nIconGap=4\r\nColorType=3\r\nAlpha1stNonActive=300\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    // The file goes in before the module loads, bytes and all.
    for (const char* edition : {"iii", "sa"}) {
        auto run = [&](bool inGame) {
            GameFolder game(edition);
            std::ofstream(game.Path() / "quarnsby_mods" / "Tovrala" / "tovrala.ini", std::ios::binary) << utf16;
            std::vector<std::string> arguments = {"--game-dir", game.Path().string()};
            std::string why;
            if (inGame) SetSimTarget("wine32", &why);
            else arguments.insert(arguments.end(), {"--module", NativeModule(edition).string()});
            ModuleRun result{RunSim(edition, "renderer start\nenter car\nframes 20\n", arguments), game.HasSettings(), ""};
            result.settings = game.Settings();
            SetSimTarget("native", &why);
            return result;
        };
        const ModuleRun native = run(false);
        const ModuleRun game = run(true);
        ASSERT_EQ(native.run.exitCode, 0) << native.run.errors;
        ASSERT_EQ(game.run.exitCode, 0) << game.run.errors;
        ASSERT_EQ(game.run.frames.size(), native.run.frames.size());
        for (std::size_t i = 0; i < native.run.frames.size(); ++i)
            EXPECT_EQ(game.run.frames[i]["draws"], native.run.frames[i]["draws"]) << edition << " frame " << i + 1;
        EXPECT_EQ(game.settings, native.settings) << edition;
        EXPECT_EQ(game.settings, utf16) << edition;
    }
}

TEST(EmulatedReleaseModule, AnUnknownBuildBindsNothing) {
    for (const auto& [edition, build] : {std::pair{"iii", "101"}, {"vc", "0"}, {"sa", "1000"}}) {
        const ModuleRun emulated = RunModule(edition, ReleaseModule(edition), "renderer start\nenter car\nframes 3\n",
                                             {"--build", build});
        ASSERT_EQ(emulated.run.exitCode, 0) << emulated.run.errors;
        ASSERT_NE(emulated.run.Event("load"), nullptr);
        EXPECT_FALSE((*emulated.run.Event("load"))["redirected"].get<bool>()) << edition;
        ASSERT_EQ(emulated.run.frames.size(), 3u);
        for (const auto& frame : emulated.run.frames) {
            EXPECT_TRUE(frame["hostStationName"].get<bool>()) << edition;
            EXPECT_TRUE(frame["draws"].empty()) << edition;
        }
        EXPECT_FALSE(emulated.madeSettings) << edition;
    }
}

// Test modules that break a host's rules: the run stops with exit 1 and the
// message names what happened, where, and in which call.
struct BadModule {
    const char* name;
    const char* message;
};

const BadModule kBadModules[] = {
    {"pops_argument", "the stack pointer is off by 4 bytes after the return, in the frame-processing call"},
    {"clobbers_ebx", "the callee-saved register EBX changed across the call, in the frame-processing call"},
    {"reads_unmapped", "the module read unmapped memory at 0x00000010 (instruction at bad_module_reads_unmapped.dll+0x"},
    {"invalid_instruction", "the module ran an invalid instruction at bad_module_invalid_instruction.dll+0x"},
    {"endless_loop", "instructions (at bad_module_endless_loop.dll+0x"},
    {"missing_import", "the module called Beep, which the emulated host does not provide, in DllMain"},
};

class EmulatedHostStops : public ::testing::TestWithParam<BadModule> {};

TEST_P(EmulatedHostStops, WithExitOneAndWhere) {
    const fs::path module = kTestModules / (std::string("bad_module_") + GetParam().name + ".dll");
    const SimRun run = RunSim("sa", "renderer start\nenter car\nframes 3\n", {"--module", module.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find(GetParam().message), std::string::npos) << run.errors;
    EXPECT_TRUE(run.frames.empty());
}

INSTANTIATE_TEST_SUITE_P(Modules, EmulatedHostStops, ::testing::ValuesIn(kBadModules),
                         [](const auto& info) { return std::string(info.param.name); });

// A fault of the host's own code, here the 2D routine of III 100's image
// broken by --host-bytes, is said to be in the host's image and never blamed
// on the module, which runs as it should.
TEST(EmulatedHostStops, AFaultOfTheHostsOwnCodeIsSaidToBeInTheHostsImage) {
    struct HostFault {
        const char* bytes;
        const char* message;
    };
    const HostFault faults[] = {
        {"CC", "the host's code raised interrupt 3 at 0x0048E0E0, in the host's image"},
        {"F4", "the host's code ran the privileged instruction hlt at 0x0048E0E0, in the host's image"},
        {"0F0B", "the host's code ran an invalid instruction at 0x0048E0E0, in the host's image"},
        {"8B0500000000", "the host's code read unmapped memory at 0x00000000 (instruction at 0x0048E0E0, in the host's image)"},
        {"EBFE", "the host's code did not return within 50000000 instructions (at 0x0048E0E0, in the host's image)"},
        // Jumps out of both images, to 0x00E00000: a near jump, a call, a push of the target and a return.
        {"E91B1F9700", "the host's code jumped to unmapped memory at 0x00E00000 (instruction at 0x0048E0E0, in the host's image)"},
        {"E81B1F9700", "the host's code jumped to unmapped memory at 0x00E00000 (instruction at 0x0048E0E0, in the host's image)"},
        {"680000E000C3", "the host's code jumped to unmapped memory at 0x00E00000 (instruction at 0x0048E0E5, in the host's image)"},
    };
    for (const HostFault& fault : faults) {
        const ModuleRun run = RunModule("iii", ReleaseModule("iii"), "renderer start\nenter car\nframes 2\n",
                                        {"--host-layout", "real", "--build", "100", "--host-bytes",
                                         std::string("0x48E0E0=") + fault.bytes});
        EXPECT_EQ(run.run.exitCode, 1) << fault.bytes;
        EXPECT_NE(run.run.errors.find(fault.message), std::string::npos) << run.run.errors;
        EXPECT_EQ(run.run.errors.find("the module"), std::string::npos) << run.run.errors;
        ASSERT_NE(run.run.Event("load"), nullptr) << fault.bytes;
        EXPECT_TRUE((*run.run.Event("load"))["bound"].get<bool>()) << fault.bytes;
    }
}

// A host's bool result is its low byte only: a module that reads the whole
// register sees the garbage above it and takes the hide input as active.
TEST(EmulatedHostResults, ABoolReadAsAWordSeesTheUpperBits) {
    const SimRun run = RunSim("sa", "enter car\nhide-input 0\nframes 2\n",
                              {"--module", (kTestModules / "bad_module_bool_as_word.dll").string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    ASSERT_EQ(run.frames.size(), 2u);
    for (const auto& frame : run.frames) EXPECT_EQ(frame["states"].dump(), "[[99,1]]");
}

// A module file the emulated host cannot run: exit 1 with the reason, never a crash.
struct BrokenFile {
    const char* name;
    std::size_t offset;  // from the PE header; the file is the release DLL with 4 bytes there replaced
    std::uint32_t value;
    const char* reason;
};

const BrokenFile kBrokenFiles[] = {
    {"OtherMachine", 4, 0x00068664, "a Windows module for machine 0x8664"},
    {"NoSections", 4, 0x0000014C, "the module has 0 sections"},
    {"ImportsOutsideTheImage", 24 + 104, 0x7FFFFFF0, "the import table at 0x7FFFFFF0 runs past the end of the image"},
    {"RelocationsPastTheirTable", 24 + 140, 0x7FFFFFF0, "the relocation table"},
};

TEST(EmulatedHostRefuses, ModuleFilesItCannotRun) {
    const std::string dll = ReadFile(ReleaseModule("sa"));
    ASSERT_GT(dll.size(), 0x400u);
    pe::Headers headers;
    ASSERT_EQ(pe::ReadHeaders(reinterpret_cast<const std::uint8_t*>(dll.data()), dll.size(), &headers),
              pe::HeadersRead::Read);
    for (const BrokenFile& broken : kBrokenFiles) {
        GameFolder game("sa");
        std::string bytes = dll;
        std::memcpy(bytes.data() + headers.signatureOffset + broken.offset, &broken.value, 4);
        const fs::path file = game.Path() / "broken.asi";
        std::ofstream(file, std::ios::binary) << bytes;
        const SimRun run = RunSim("sa", "enter car\nframes 1\n", {"--module", file.string()});
        EXPECT_EQ(run.exitCode, 1) << broken.name;
        EXPECT_NE(run.errors.find(broken.reason), std::string::npos) << broken.name << ": " << run.errors;
        EXPECT_TRUE(run.lines.empty()) << broken.name;
    }
    GameFolder game("sa");
    const fs::path text = game.Path() / "text.asi";
    std::ofstream(text, std::ios::binary) << "MZ but nothing more";
    const SimRun run = RunSim("sa", "frames 1\n", {"--module", text.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("not a Windows module"), std::string::npos) << run.errors;
}

}  // namespace
