// Bad scripts, bad command lines, modules that cannot be loaded, and extreme
// host values: clear errors, and never a hang, a crash or a sanitizer report.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/common/WineCommand.h"
#include "tests/scenario/SimRun.h"

namespace {

struct ScriptError {
    const char* edition;
    const char* script;
    // The expected script line, counted from 1: "bogus" on the second line of the first row gives
    // 2, and the test looks for "script.txt:2: ".
    int line;
    const char* message;
};

// gtest finds this PrintTo by argument-dependent lookup in the same namespace as ScriptError, so a
// failing row prints as its edition and the quoted script, with the script's newlines escaped by
// PrintToString.
void PrintTo(const ScriptError& c, std::ostream* out) { *out << c.edition << ": " << ::testing::PrintToString(std::string(c.script)); }

// A fixture with no state of its own: each row given to INSTANTIATE_TEST_SUITE_P below runs the
// test once.
class BadScript : public ::testing::TestWithParam<ScriptError> {};

// Two rows end to end, through the program; every row of the table is read
// in process by the script tests (tests/unit/ScriptTest.cpp).
TEST_P(BadScript, ExitsTwoWithFileLineAndRunsNoFrame) {
    const ScriptError& c = GetParam();
    const SimRun run = RunSim(c.edition, c.script);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.errors.find("script.txt:" + std::to_string(c.line) + ": "), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    // No output lines at all, so a malformed script must be rejected while it is read, before any
    // load; a command that fails later exits 1 instead, as the test below shows.
    EXPECT_TRUE(run.lines.empty()) << "the module was loaded or frames ran";
}

// The name generator gives case_0 and case_1, because the raw script text, with its newlines and
// quotes, cannot serve as a test name.
INSTANTIATE_TEST_SUITE_P(
    Scripts, BadScript,
    ::testing::Values(
        ScriptError{"iii", "frames 1\nbogus 3\n", 2, "unknown command 'bogus'"},
        ScriptError{"iii", "snapshot a.png b.png\n", 1, "'snapshot' takes 1 argument (FILE), got 2"}),
    [](const ::testing::TestParamInfo<ScriptError>& info) { return "case_" + std::to_string(info.index); });

TEST(Script, AByteOrderMarkBeforeTheFirstCommandIsPassedOver) {
    // If the three leading bytes were not passed over, the first command would read as an unknown
    // word and the run would exit 2 instead of 0.
    const SimRun run = RunSim("iii", "\xEF\xBB\xBFrenderer start\nframes 2\n");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    // Event looks up a logged event by name; null here means the renderer-start event was never
    // logged.
    EXPECT_NE(run.Event("renderer-start"), nullptr);
    EXPECT_EQ(run.frames.size(), 2u);
}

// A sound script whose command fails while it runs: exit 1, FILE:LINE and the
// reason, after the frames before it.
TEST(Script, ACommandThatFailsWhileRunningExitsOne) {
    // mkdtemp rewrites the six X's in the array in place, so the pattern must be a writable char
    // array, not a string literal.
    char pattern[] = "/tmp/radio-slider-failing-XXXXXX";
    const std::filesystem::path game = mkdtemp(pattern);
    // plain.txt is a regular file, so plain.txt/settings.ini names a path through a file, which
    // cannot be written.
    std::ofstream(game / "plain.txt") << "x";
    std::filesystem::create_directories(game / "folder");
    // Each script fails on its second line. The first "frames 1" has run by then, and the third
    // line never runs.
    const std::pair<const char*, const char*> cases[] = {
        {"frames 1\nfile-write plain.txt/settings.ini x\nframes 1\n", "script.txt:2: cannot write "},
        {"frames 1\nfile-write folder x\nframes 1\n", "it is a folder"},
        {"frames 1\nfile-delete folder\nframes 1\n", "script.txt:2: "},
    };
    for (const auto& [script, message] : cases) {
        const SimRun run = RunSim("iii", script, {"--game-dir", game.string()});
        EXPECT_EQ(run.exitCode, 1) << script;
        EXPECT_NE(run.errors.find(message), std::string::npos) << run.errors;
        // Exactly one frame means the run stopped at the failing command instead of skipping it
        // and going on.
        EXPECT_EQ(run.frames.size(), 1u) << script;
    }
    std::filesystem::remove_all(game);
}

// Every place the host writes a file for the script refuses what is no
// regular file there, without opening it, and replaces a symbolic link
// itself, never the file it points to.
TEST(Script, WritePathsThatHoldNoRegularFileAreRefusedUnopened) {
    if (OnWindows()) GTEST_SKIP() << "Windows has no pipes among its files; the Windows build has no snapshots";
    char pattern[] = "/tmp/radio-slider-writes-XXXXXX";
    const std::filesystem::path game = mkdtemp(pattern);
    // The pipe has read and write permission for its owner only. Opening a pipe for writing alone
    // would block until some reader opened it.
    ASSERT_EQ(mkfifo((game / "pipe").c_str(), 0600), 0);
    // Held open for reading and writing, so that a wrong open of the pipe
    // cannot wait forever: the write would go through and the test fail.
    const int held = open((game / "pipe").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(held, 0);
    std::filesystem::create_directories(game / "folder");
    std::ofstream(game / "outside.txt") << "kept";
    // The link points at outside.txt, whose content "kept" is checked after every case.
    std::filesystem::create_symlink(game / "outside.txt", game / "link");
    const struct {
        const char* command;
        const char* place;
        // The {} in command and message stands for the full path of place, filled in per case.
        const char* message;  // null: written
    } cases[] = {
        {"file-write pipe x", "pipe", "cannot write {}: it is a pipe, not a regular file"},
        {"file-write folder x", "folder", "cannot write {}: it is a folder"},
        {"file-write link x", "link", nullptr},
        {"snapshot {}", "pipe", "cannot write {}: it is a pipe, not a regular file"},
        {"snapshot {}", "folder", "cannot write {}: it is a folder"},
        {"snapshot {}", "link", nullptr},
    };
    for (const auto& c : cases) {
        const std::string place = (game / c.place).string();
        // filled replaces only the first {} with the case's full path, e.g. "snapshot {}" with
        // place "pipe" becomes "snapshot <game>/pipe".
        auto filled = [&](std::string text) {
            if (const std::size_t at = text.find("{}"); at != std::string::npos) text.replace(at, 2, place);
            return text;
        };
        // A link case that succeeds leaves a regular file where the link was. The link is
        // therefore made again before each link case; otherwise the second one would only
        // overwrite a plain file.
        if (std::string(c.place) == "link") {
            std::filesystem::remove(game / "link");
            std::filesystem::create_symlink(game / "outside.txt", game / "link");
        }
        const SimRun run = RunSim("iii", "frames 1\n" + filled(c.command) + "\nframes 1\n", {"--game-dir", game.string()});
        if (c.message != nullptr) {
            EXPECT_EQ(run.exitCode, 1) << c.command << " " << c.place;
            EXPECT_NE(run.errors.find("script.txt:2: " + filled(c.message)), std::string::npos) << run.errors;
            EXPECT_EQ(run.frames.size(), 1u) << c.command;
        } else {
            EXPECT_EQ(run.exitCode, 0) << c.command << ": " << run.errors;
            // symlink_status examines the path itself, not its target, so a regular file here
            // shows the link was replaced rather than followed.
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(game / "link")))
                << c.command << ": the link is replaced by the file";
        }
        // Checked after every case, refused or written: outside.txt must still hold exactly
        // "kept".
        std::ifstream outside(game / "outside.txt");
        const std::string kept((std::istreambuf_iterator<char>(outside)), std::istreambuf_iterator<char>());
        EXPECT_EQ(kept, "kept") << c.command << ": the file a link pointed to is never written";
    }
    char drained[16];
    // The descriptor is non-blocking, so reading an empty pipe returns -1 instead of waiting. Any
    // byte written by the program would make the count at least 1.
    EXPECT_LT(read(held, drained, sizeof drained), 1) << "nothing was written into the pipe";
    close(held);

    // A background that is no regular file is a usage error before any frame.
    for (const char* place : {"pipe", "folder"}) {
        const SimRun run = RunSim("iii", "frames 1\n", {"--game-dir", game.string(), "--background",
                                                         (game / place).string()});
        EXPECT_EQ(run.exitCode, 2) << place;
        EXPECT_NE(run.errors.find("cannot read the picture: it is not a regular file"), std::string::npos)
            << run.errors;
        EXPECT_TRUE(run.frames.empty());
    }
    std::filesystem::remove_all(game);
}

// A game file written in another letter case is the file the module reads,
// as on Windows: no second file, no second folder.
TEST(Script, FileWriteInAnotherLetterCaseEditsTheFileThere) {
    char pattern[] = "/tmp/radio-slider-case-XXXXXX";
    const std::filesystem::path game = mkdtemp(pattern);
    // On disk the folder is lower case and its subfolder mixed case. The script below names the
    // path as QUARNSBY_MODS/tovrala/TOVRALA.INI, so each part must be matched without regard to
    // case.
    const std::filesystem::path data = game / "quarnsby_mods" / "Tovrala";
    std::filesystem::create_directories(data);
    std::ofstream(data / "tovrala.ini") << "[Settings]\nIconGap=3\n";
    // In the C++ literal, \\n reaches the script as a backslash and an n, so the whole new content
    // stays on one script line.
    const SimRun run = RunSim("iii", "file-write QUARNSBY_MODS/tovrala/TOVRALA.INI [Settings]\\nIconGap=5\\n\n",
                              {"--game-dir", game.string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    std::vector<std::string> entries;
    // Every entry under the game folder is listed, so a second folder or file made in the script's
    // letter case would show up as an extra entry.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(game))
        entries.push_back(std::filesystem::relative(entry.path(), game).generic_string());
    // Sorted because the order of directory iteration is unspecified.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"quarnsby_mods", "quarnsby_mods/Tovrala",
                                                  "quarnsby_mods/Tovrala/tovrala.ini"}));
    std::ifstream in(data / "tovrala.ini");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("IconGap=5"), std::string::npos) << text;
    std::filesystem::remove_all(game);
}

TEST(BadCommandLine, AnEmptyGameDirectoryIsAUsageError) {
    // The option is present, but its value is the empty string.
    const SimRun run = RunSim("iii", "frames 1\n", {"--game-dir", ""});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.errors.find("--game-dir"), std::string::npos) << run.errors;
    EXPECT_TRUE(run.lines.empty());
}

TEST(CommandLine, LogDashWritesTheLogToStandardOutput) {
    if (OnWindows()) GTEST_SKIP() << "runs the Linux program directly";
    char pattern[] = "/tmp/radio-slider-log-XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    std::ofstream(folder / "script.txt") << "frames 2\n";
    // The shell runs the program from inside the folder, so script.txt and "--game-dir ." resolve
    // there. Standard output goes to out.jsonl and errors to errors.txt.
    const std::string command = "cd " + ShellQuote(folder) + " && " + ShellQuote(RADIO_SLIDER_SIM) +
                                " --edition iii --game-dir . --log - script.txt >out.jsonl 2>errors.txt </dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream out(folder / "out.jsonl");
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    // A load event, one line per frame, and an unload event, so "frames 2" gives 4 lines.
    ASSERT_EQ(lines.size(), 4u);  // load, two frames, unload
    EXPECT_NE(lines[0].find("\"event\":\"load\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\"frame\":1"), std::string::npos) << lines[1];
    // "-" must select standard output rather than create a file named "-" in the working folder.
    EXPECT_FALSE(std::filesystem::exists(folder / "-")) << "no file named -";
    std::filesystem::remove_all(folder);
}

// A full disk loses every line: the run says so and fails instead of
// reporting success, whether the log is a file or standard output.
TEST(CommandLine, ALogThatCannotBeWrittenExitsOneWithTheReason) {
    if (OnWindows()) GTEST_SKIP() << "runs the Linux program directly";
    char pattern[] = "/tmp/radio-slider-log-XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    std::ofstream(folder / "script.txt") << "frames 200\n";
    const struct {
        const char* output;
        const char* message;
    } cases[] = {
        {"--log /dev/full >/dev/null", "radio-slider-sim: cannot write the log /dev/full: No space left on device"},
        {">/dev/full", "radio-slider-sim: cannot write the log on standard output: No space left on device"},
    };
    for (const auto& c : cases) {
        const std::string command = "cd " + ShellQuote(folder) + " && " + ShellQuote(RADIO_SLIDER_SIM) +
                                    " --edition iii --game-dir . script.txt " + c.output + " 2>errors.txt </dev/null";
        const int status = std::system(command.c_str());
        // WIFEXITED is false if the program ended by a signal, so the exit code is read only after
        // a crash has been ruled out.
        ASSERT_TRUE(WIFEXITED(status)) << c.output;
        EXPECT_EQ(WEXITSTATUS(status), 1) << c.output;
        std::ifstream in(folder / "errors.txt");
        const std::string errors((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    }
    std::filesystem::remove_all(folder);
}

// A log file that cannot be opened is a bad command line: the run says so
// naming the option, and nothing loads or runs.
TEST(BadCommandLine, ALogThatCannotBeOpenedExitsTwoNamingTheOption) {
    if (OnWindows()) GTEST_SKIP() << "runs the Linux program directly";
    char pattern[] = "/tmp/radio-slider-log-XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    std::ofstream(folder / "script.txt") << "frames 2\n";
    // The parent folder does not exist, so opening the log fails with ENOENT, "No such file or
    // directory".
    const std::string log = (folder / "no-such-folder" / "log.jsonl").string();
    const std::string command = "cd " + ShellQuote(folder) + " && " + ShellQuote(RADIO_SLIDER_SIM) +
                                " --edition iii --game-dir . --log " + ShellQuote(log) +
                                " script.txt >out.jsonl 2>errors.txt </dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::ifstream in(folder / "errors.txt");
    const std::string errors((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An exact match: the whole error output must be this one line and nothing else.
    EXPECT_EQ(errors, "radio-slider-sim: --log " + log + " cannot be opened: No such file or directory\n");
    // The shell creates out.jsonl for the redirect before the program starts, so the file exists;
    // a size of 0 means nothing reached it.
    EXPECT_EQ(std::filesystem::file_size(folder / "out.jsonl"), 0u) << "nothing is logged";
    std::filesystem::remove_all(folder);
}

TEST(BadCommandLine, UnreadableScriptIsAScriptError) {
    for (const char* script : {"/no/such/script.txt", "/tmp"}) {
        const SimRun run = RunSimArguments({"--edition", "iii", script});
        EXPECT_EQ(run.exitCode, 2) << script;
        EXPECT_NE(run.errors.find(std::string(script) + ":0: cannot read the script"), std::string::npos) << run.errors;
        EXPECT_TRUE(run.lines.empty());
    }
}

TEST(BadCommandLine, AGameDirectoryThatIsNoFolderExitsTwo) {
    // One path is missing and the other is a regular file; both must be refused as not a folder.
    for (const char* folder : {"/no/such/game", "/etc/hostname"}) {
        const SimRun run = RunSim("iii", "frames 1\n", {"--game-dir", folder});
        EXPECT_EQ(run.exitCode, 2) << folder;
        EXPECT_NE(run.errors.find(std::string("--game-dir ") + folder + " is not a folder"), std::string::npos)
            << run.errors;
        EXPECT_TRUE(run.lines.empty());
    }
}

TEST(BadCommandLine, UsageErrorsExitTwo) {
    // Three command lines that are each expected to be refused before anything loads or runs.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--edition", "iv"}, std::vector<std::string>{"--build", "many"},
          std::vector<std::string>{"--frobnicate"}}) {
        const SimRun run = RunSim("iii", "frames 1\n", arguments);
        // arguments[0] names the option of the failing row in the message.
        EXPECT_EQ(run.exitCode, 2) << arguments[0];
        EXPECT_FALSE(run.errors.empty());
        EXPECT_TRUE(run.lines.empty());
    }
    // --write-image of a build the real layout does not know (101 for 1001) writes nothing.
    if (Emulated()) return;  // the release modules add a module
    char pattern[] = "/tmp/radio-slider-image-XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    // Build 101 is not among the sa builds the expected message lists, 1001 and 1002.
    const SimRun image = RunSimArguments({"--edition", "sa", "--host-layout", "real", "--build", "101",
                                          "--write-image", (folder / "game.exe").string()});
    EXPECT_EQ(image.exitCode, 2);
    // A Windows program's standard error is in text mode: its lines end in CR LF.
    EXPECT_EQ(image.errors, std::string("radio-slider-sim: --write-image: the real layout knows no sa build 101; its "
                                        "sa builds are 1001, 1002") +
                                (OnWindows() ? "\r\n" : "\n"));
    // The refusal must come before the output image is created.
    EXPECT_FALSE(std::filesystem::exists(folder / "game.exe"));
    std::filesystem::remove_all(folder);
}

TEST(BadModule, MissingOrBrokenModuleExitsOneWithTheLoadersReason) {
    // A module path that does not exist.
    const SimRun missing = RunSim("iii", "frames 1\n", {"--module", "/no/such/module.so"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.errors.find("cannot load module /no/such/module.so"), std::string::npos) << missing.errors;
    // The system loader's own reason: dlerror's on Linux, FormatMessage's under wine.
    EXPECT_NE(missing.errors.find(OnWindows() ? "Module not found" : "No such file"), std::string::npos)
        << missing.errors;
    EXPECT_TRUE(missing.frames.empty());

    // The program's own file is passed as the module: the file exists but must still fail to load,
    // with exit 1.
    const SimRun broken = RunSim("iii", "frames 1\n", {"--module", RADIO_SLIDER_SIM});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_NE(broken.errors.find("cannot load module"), std::string::npos) << broken.errors;
}

// The Windows build of the program (the game process) says what it cannot
// do, before any frame: pictures are drawn only by the Linux program.
TEST(WindowsBuild, SaysWhatItCannotDoBeforeAnyFrame) {
    if (!OnWindows()) GTEST_SKIP() << "the Windows build under the 32-bit wine";
    char pattern[] = "/tmp/radio-slider-wine-XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    const SimRun snapshot = RunSim("iii", "frames 32\nsnapshot out.png\n");
    EXPECT_EQ(snapshot.exitCode, 2);
    EXPECT_NE(snapshot.errors.find(":2: 'snapshot': pictures are not available in this build of the simulated host"),
              std::string::npos)
        << snapshot.errors;
    EXPECT_TRUE(snapshot.frames.empty());

    // The picture file exists, so the expected message is the build's refusal rather than an error
    // about a missing file.
    std::ofstream(folder / "shot.png") << "x";
    const SimRun background = RunSim("iii", "frames 32\n", {"--background", (folder / "shot.png").string()});
    EXPECT_EQ(background.exitCode, 2);
    EXPECT_NE(background.errors.find("pictures are not available in this build"), std::string::npos)
        << background.errors;
    EXPECT_TRUE(background.frames.empty());
    std::filesystem::remove_all(folder);
}

// Every extreme the host or a user can hand the slider, with the strip up and
// stations changing; no coordinate may be non-finite (logged as null).
// One suite per edition, so that the editions' runs go side by side.
class ExtremeValuesOfAnEdition : public testing::TestWithParam<const char*> {};

TEST_P(ExtremeValuesOfAnEdition, NeverHangCrashOrDrawNonFiniteCoordinates) {
    const char* edition = GetParam();
    // Among the values: infinities, NaN, values near the largest float magnitude and the smallest
    // subnormal, the 32-bit signed limits, the largest unsigned 32-bit value, and zero-sized
    // screens.
    const char* extremes[] = {
        "timestep 1e9",         "timestep -1e9",          "timestep inf",         "timestep -inf",
        "timestep nan",         "timestep 3.4e38",        "timestep -1.4e-45",    "screen 0 0",
        "screen 0 1080",        "screen 1920 0",          "screen -2147483648 -2147483648",
        "screen 2147483647 2147483647", "screen -2147483648 2147483647", "screen 1 2147483647",
        "pending 2147483647",   "pending -2147483648",    "clock 4294967295",     "frame-ms 4294967295",
        "frame-ms 0",           "character-state -2147483648",
        "vehicle-field 0x594 4 0xFFFFFFFF", "vehicle-field 0x229 1 255", "vehicle-field 0x23c 1 255",
        "vehicle-field 0x1d3 1 255",
    };
    for (const char* extreme : extremes) {
        SCOPED_TRACE(std::string(edition) + ": " + extreme);
        // Frames run as 3, 5, 5, 5, 5 and 5, totalling 28. In between, the station changes,
        // including to 100, and pending goes negative and then to 0.
        const std::string script = std::string("enter car\nframes 3\n") + extreme +
                                   "\nframes 5\nstation 3\nframes 5\npending -7\nframes 5\npending 0\n"
                                   "station 100\nframes 5\nstation 0\nframes 5\n";
        const SimRun run = RunSim(edition, script);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        ASSERT_EQ(run.frames.size(), 28u);
        // A non-finite coordinate is logged as null, which is_number rejects, so any NaN or
        // infinity in any draw rectangle of any frame fails the case.
        for (const nlohmann::json& frame : run.frames)
            for (const nlohmann::json& draw : frame["draws"])
                for (const nlohmann::json& coordinate : draw["rect"])
                    ASSERT_TRUE(coordinate.is_number()) << frame.dump();
    }
}

INSTANTIATE_TEST_SUITE_P(III, ExtremeValuesOfAnEdition, testing::Values("iii"));
INSTANTIATE_TEST_SUITE_P(VC, ExtremeValuesOfAnEdition, testing::Values("vc"));
INSTANTIATE_TEST_SUITE_P(SA, ExtremeValuesOfAnEdition, testing::Values("sa"));

TEST(ExtremeValues, ZeroSizedScreenDrawsNothing) {
    for (const char* screen : {"screen 0 0", "screen 0 1080"}) {
        // Thirteen frames run after the car is entered; only the last frame is required to have no
        // draws.
        const SimRun run = RunSim("iii", std::string(screen) + "\nenter car\nframes 13\n");
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_TRUE(run.frames.back()["draws"].empty()) << screen;
    }
}

}  // namespace
