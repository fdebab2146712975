// The check on the rest of the game folder: the icon dictionary, the
// plugin's modules where loaders look for them, hostile files of every kind,
// and the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "sim/pe/PeHeaders.h"
#include "tests/check/CheckRun.h"

namespace {

using namespace checktest;

// The whole file as a byte string, read in binary so nothing is translated; a file that cannot be
// opened gives an empty string.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A dictionary chunk header: type, size, version stamp.
std::string Chunk(std::uint32_t type, std::uint32_t size) {
    // The three 32-bit words are copied in host byte order, so the header is little-endian on x86:
    // type, then size, then the stamp.
    std::string bytes(12, '\0');
    const std::uint32_t header[3] = {type, size, 0x1803FFFF};
    std::memcpy(bytes.data(), header, sizeof header);
    return bytes;
}

// --- The icon dictionary. ---

TEST(DictionaryCheck, TheDefaultPackPasses) {
    // Each edition with the build it is bound to: 1001 for SA, 100 for III and VC.
    for (const char* edition : {"iii", "vc", "sa"}) {
        const Folder game;
        MakeGame(game, edition, std::string(edition) == "sa" ? 1001 : 100);
        const nlohmann::json d = RunCheckJson(game.Path()).report["dictionary"];
        EXPECT_TRUE(d["exists"].get<bool>()) << edition;
        EXPECT_TRUE(d["passesCheck"].get<bool>()) << edition;
        EXPECT_TRUE(d["missing"].empty()) << edition;
        EXPECT_TRUE(d["unused"].empty()) << edition;
        EXPECT_TRUE(d["warnings"].empty()) << edition;
    }
}

TEST(DictionaryCheck, ABrokenDictionaryFailsTheStructureCheckAndStopsThePlugin) {
    // Sizes traced: the second dictionary declares 16 bytes, exactly the struct's 12-byte header
    // and its 4 bytes, so the 0x15 chunk lies after it; the third declares 0xFFFFFFF0 bytes while
    // only 16 follow its header.
    const std::pair<const char*, std::string> broken[] = {
        {"a struct of 8 bytes", Chunk(0x16, 20) + Chunk(1, 8) + std::string(8, '\x01')},
        {"a struct past its dictionary", Chunk(0x16, 16) + Chunk(1, 4) + std::string(4, '\x01') + Chunk(0x15, 64)},
        {"a dictionary that claims 4 GiB", Chunk(0x16, 0xFFFFFFF0) + Chunk(1, 4) + std::string(4, '\x01')},
        {"an empty file", ""},
    };
    for (const auto& [what, bytes] : broken) {
        SCOPED_TRACE(what);
        const Folder game;
        MakeGame(game, "sa", 1001);
        // Written under the default pack's name, replacing the pack MakeGame copied in.
        WriteText(game.Data() / "radio_sa.txd", bytes);
        const CheckRun run = RunCheckJson(game.Path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_FALSE(run.report["dictionary"]["passesCheck"].get<bool>());
        // Every case, the empty file included, must be reported as failing the structure check
        // rather than by some other reason.
        EXPECT_NE(run.report["reason"].get<std::string>().find("fails the structure check"), std::string::npos)
            << run.report["reason"];
    }
}

// Two textures renamed: both icon names are missing, with the nearest name
// the pack holds, and the renamed textures are unused.
TEST(DictionaryCheck, APackWithoutTwoIconsNamesBoth) {
    const Folder game;
    MakeGame(game, "sa", 1001);
    std::string bytes = ReadBytes(game.Data() / "radio_sa.txd");
    // Each name includes its terminating zero, 9 + 1 and 15 + 1 bytes, so find matches the whole
    // stored name and not a longer name that begins with it.
    for (const std::string& name : {std::string("radio_csr\0", 10), std::string("radio_KDST_gray\0", 16)}) {
        const std::size_t at = bytes.find(name);
        ASSERT_NE(at, std::string::npos);
        // Changing only the first letter keeps every length and offset, so the pack stays
        // structurally sound: radio_csr becomes Xadio_csr.
        bytes[at] = 'X';
    }
    WriteText(game.Data() / "radio_sa.txd", bytes);
    const CheckRun run = RunCheckJson(game.Path());
    EXPECT_EQ(run.exitCode, 0);  // two plain boxes do not stop the plugin
    const nlohmann::json& d = run.report["dictionary"];
    EXPECT_EQ(d["missing"], nlohmann::json::array({"radio_csr", "radio_KDST_gray"}));
    std::vector<std::string> unused = d["unused"];
    // Sorted so the comparison does not depend on the order in which unused names are reported.
    std::sort(unused.begin(), unused.end());
    EXPECT_EQ(unused, (std::vector<std::string>{"Xadio_KDST_gray", "Xadio_csr"}));
    const CheckRun text = RunCheck({game.Path().string()});
    EXPECT_NE(text.text.find("missing radio_csr (nearest it holds: Xadio_csr): that icon will be a plain box"),
              std::string::npos)
        << text.text;
}

TEST(DictionaryCheck, AnotherEditionsPackIsNamedByItsFormatAndStopsThePlugin) {
    const Folder game;
    MakeGame(game, "vc", 100);
    // The SA pack under VC's file name, overwriting the VC pack.
    fs::copy_file(DefaultPack("sa"), game.Data() / "radio_vc.txd", fs::copy_options::overwrite_existing);
    const CheckRun run = RunCheckJson(game.Path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.report["reason"], "quarnsby_mods\\Tovrala\\radio_vc.txd holds the SA icons: copy the VC data folder "
                                    "quarnsby_mods from the download into the game's folder");
    const nlohmann::json d = run.report["dictionary"];
    // The SA pack's format version and its texture platform each give one warning, in that order.
    EXPECT_EQ(d["warnings"], nlohmann::json::array({"its format version 0x36003 is not one the vc edition reads",
                                                    "it holds textures of platform 9; the edition reads platform 8"}));
    EXPECT_EQ(d["missing"].size(), 22u);  // all but off_button and its grey icon, which both editions have
}

// --- The plugin's modules. ---

TEST(ModuleCheck, FindsTheModulesWhereLoadersLookAndWarnsOfWhatLoadersMiss) {
    const Folder game;
    MakeGame(game, "sa", 1001);
    // With the module MakeGame put in the root this makes four: a second SA copy under scripts,
    // the VC module under plugins and the III module named .dll in the root.
    fs::create_directories(game.Path() / "scripts");
    fs::copy_file(ReleaseModule("sa"), game.Path() / "scripts" / "radio_slider_sa.asi");
    fs::create_directories(game.Path() / "plugins");
    fs::copy_file(ReleaseModule("vc"), game.Path() / "plugins" / "radio_slider_vc.asi");
    fs::copy_file(ReleaseModule("iii"), game.Path() / "radio_slider_iii.dll");
    const CheckRun run = RunCheckJson(game.Path());
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.report["modules"].size(), 4u);
    // Every copy, whichever edition it is for, must report the same module version.
    for (const nlohmann::json& module : run.report["modules"]) EXPECT_EQ(module["version"], "1.0.0");
    const std::string warnings = run.report["warnings"].dump();
    EXPECT_NE(warnings.find("radio_slider_iii.dll is named .dll: plugin loaders pass over it; name it .asi"), std::string::npos)
        << warnings;
    EXPECT_NE(warnings.find("2 copies of the SA module: keep one"), std::string::npos) << warnings;
    // The backslash is doubled because the warnings were dumped as JSON text, which escapes it.
    EXPECT_NE(warnings.find("plugins\\\\radio_slider_vc.asi is the module for the VC edition; this game is SA"), std::string::npos)
        << warnings;
}

TEST(ModuleCheck, OnlyADllOrNoModuleStopsThePlugin) {
    const Folder game;
    MakeGame(game, "iii", 100);
    // Each step keeps the folder as the step before left it: first the only module is a .dll, then
    // neither module nor loader file is present, then the module is back without a loader.
    fs::rename(game.Path() / "radio_slider_iii.asi", game.Path() / "radio_slider_iii.dll");
    CheckRun run = RunCheckJson(game.Path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.report["reason"], "the plugin's module is named .dll, which plugin loaders pass over: rename it to "
                                    "radio_slider_iii.asi");
    fs::remove(game.Path() / "radio_slider_iii.dll");
    // The placeholder loader file from MakeGame goes too, so the last run finds a module but no
    // loader.
    fs::remove(game.Path() / "dinput8.dll");
    run = RunCheckJson(game.Path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.report["reason"].get<std::string>().find("radio_slider_iii.asi is not in the game folder"), std::string::npos);
    fs::copy_file(ReleaseModule("iii"), game.Path() / "radio_slider_iii.asi");
    run = RunCheckJson(game.Path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.report["reason"].get<std::string>().find("no plugin loader seems present"), std::string::npos);
}

// --- Hostile files: each gets a clear line, nothing crashes or hangs. ---

TEST(BadFiles, EachGetsAClearLine) {
    const Folder game;
    MakeGame(game, "sa", 1001);
    const std::string image = ReadBytes(game.Path() / "game.exe");
    // A copy cut short in its sections, one that claims more than a 32-bit
    // process holds, and one whose second section runs past the file's end.
    WriteText(game.Path() / "cut.exe", image.substr(0, 0x2000));
    // The image's PE header sits at 0x80; 24 bytes on, past the signature and file header, begins
    // the optional header, whose SizeOfImage field lies 56 bytes in.
    std::string huge = image.substr(0, 0x1000);
    const std::uint32_t size = 0xF0000000;
    std::memcpy(&huge[0x80 + 24 + 56], &size, 4);
    WriteText(game.Path() / "huge.exe", huge);
    // Neither of these two is a Windows program at all, so they are listed under skipped rather
    // than under executables.
    WriteText(game.Path() / "tiny.exe", "MZ");
    WriteText(game.Path() / "text.exe", "just text");
    const CheckRun run = RunCheckJson(game.Path());
    EXPECT_EQ(run.exitCode, 0);  // the one sound executable binds
    // Keyed by file name, since the report gives each executable's full path.
    std::map<std::string, std::string> summaries;
    for (const nlohmann::json& exe : run.report["executables"])
        summaries[fs::path(exe["path"].get<std::string>()).filename().string()] = exe["summary"];
    // cut.exe keeps its headers but stops at 0x2000, while the code section needs 0x457000 bytes
    // from offset 0x1000.
    EXPECT_EQ(summaries["cut.exe"], "cannot be checked: section 1 (.text) holds 0x457000 bytes from file offset 0x1000, past "
                                    "the end of the file (0x2000 bytes): the file is cut short");
    EXPECT_EQ(summaries["huge.exe"], "cannot be checked: its header declares an image of 0xF0000000 bytes, more than a "
                                     "32-bit process can hold (0x80000000): it is not laid out");
    EXPECT_EQ(run.report["skipped"], nlohmann::json::array({"text.exe: not a 32-bit Windows program",
                                                            "tiny.exe: not a 32-bit Windows program"}));
}

// An executable whose code section is declared 61 times over: the evidence
// scan reads each byte of the image once, so it counts what the file holds,
// as for the file with one code section, and says that its sections overlap.
TEST(BadFiles, OverlappingSectionsAreScannedOnce) {
    const Folder game, plain;
    MakeGame(game, "sa", 1001);
    // A second, untouched game gives the evidence that a single code section yields, for
    // comparison.
    MakeGame(plain, "sa", 1001);
    std::string image = ReadBytes(game.Path() / "game.exe");
    pe::Headers headers;
    ASSERT_EQ(pe::ReadHeaders(reinterpret_cast<const std::uint8_t*>(image.data()), image.size(), &headers),
              pe::HeadersRead::Read);
    const std::uint16_t sections = headers.sectionCount;
    // Section headers are 40 bytes each; the 60 copies of the first are written right after the
    // existing entries, and the section count at offset 2 of the file header is raised to match.
    const std::size_t table = headers.SectionTableOffset();
    const std::string code = image.substr(table, 40);  // the first section: the code
    for (int i = 0; i < 60; ++i) image.replace(table + 40 * (sections + i), 40, code);
    const std::uint16_t more = static_cast<std::uint16_t>(sections + 60);
    std::memcpy(&image[headers.FileHeaderOffset() + 2], &more, 2);
    WriteText(game.Path() / "game.exe", image);
    const CheckRun run = RunCheckJson(game.Path());
    EXPECT_EQ(run.exitCode, 0) << run.report.dump();
    const nlohmann::json& exe = run.report["executables"][0];
    // The evidence must equal the untouched image's, so no byte of the repeated section is counted
    // more than once.
    EXPECT_EQ(exe["evidence"], RunCheckJson(plain.Path()).report["executables"][0]["evidence"]);
    ASSERT_EQ(exe["notes"].size(), 1u);
    // 61 declarations of the code section make 61 × 60 / 2 = 1830 overlapping pairs: one named in
    // the note and 1829 more.
    EXPECT_EQ(exe["notes"][0], "its sections overlap (1 (.text) and 3 (.text), and 1829 more pairs): each byte of the "
                               "image is scanned once");
}

TEST(BadFiles, ASettingsFileThatIsHugeOrAPipeOrAFolder) {
    const Folder game;
    MakeGame(game, "vc", 100);
    const fs::path settings = game.Data() / "tovrala.ini";
    {
        std::ofstream out(settings, std::ios::binary);
        const std::string line = "; padding of a file far larger than settings\r\n";
        // 10u << 20 is 10,485,760 bytes; whole lines are written until at least that many are out,
        // and the block's end closes the file before the check reads it.
        for (std::size_t written = 0; written < (10u << 20); written += line.size()) out << line;
    }
    CheckRun run = RunCheckJson(game.Path());
    ASSERT_EQ(run.report["settings"]["problems"].size(), 1u);
    EXPECT_NE(run.report["settings"]["problems"][0]["message"].get<std::string>().find("far more than a settings file"),
              std::string::npos);
    // Removed first because mkfifo and create_directory below both fail on a path that already
    // exists.
    fs::remove(settings);
    ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0);
    run = RunCheckJson(game.Path());  // would block forever if the check opened the pipe
    ASSERT_EQ(run.report["settings"]["problems"].size(), 1u);
    EXPECT_EQ(run.report["settings"]["problems"][0]["message"],
              "is not a regular file (a pipe or a device): the plugin cannot read it and keeps its built-in values");
    fs::remove(settings);
    fs::create_directory(settings);
    run = RunCheckJson(game.Path());
    EXPECT_EQ(run.report["settings"]["problems"][0]["message"],
              "is a folder: the plugin cannot read it and keeps its built-in values");
    // The dictionary as a pipe: refused without opening it.
    fs::remove(game.Data() / "radio_vc.txd");
    // Nothing ever writes to this pipe, so a check that opened it for reading would wait
    // indefinitely.
    ASSERT_EQ(mkfifo((game.Data() / "radio_vc.txd").c_str(), 0600), 0);
    run = RunCheckJson(game.Path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.report["reason"].get<std::string>().find("is not a regular file"), std::string::npos);
}

// --- The command line. ---

TEST(CommandLine, BadUsageExitsTwo) {
    const Folder game;
    // Four misuses: an unknown option, a folder that does not exist, an --exe file that does not
    // exist, and two folders.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--no-such-option"}, {(game.Path() / "missing").string()},
          {game.Path().string(), "--exe", (game.Path() / "missing.exe").string()}, {"a", "b"}}) {
        const CheckRun run = RunCheck(arguments);
        // The first argument identifies the failing case in the message.
        EXPECT_EQ(run.exitCode, 2) << arguments[0];
        EXPECT_FALSE(run.errors.empty());
    }
    const CheckRun version = RunCheck({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // The version macro is spliced into the literal, so the output must be exactly the program
    // name, the version and a newline.
    EXPECT_EQ(version.text, "radio-slider-check " RADIO_SLIDER_VERSION "\n");
}

TEST(CommandLine, ChecksTheFolderItWasStartedFromAndTheExeItIsGiven) {
    const Folder game, elsewhere;
    MakeGame(game, "iii", 100);
    // Moved out, so the game folder holds no executable and only --exe can lead the check to it.
    fs::rename(game.Path() / "game.exe", elsewhere.Path() / "renamed.exe");
    // Started from inside the game folder with no folder argument, so the check takes the folder
    // it was started from.
    const Command here = RunCommand("cd " + game.Path().string() + " && " + RADIO_SLIDER_CHECK + " --json");
    EXPECT_EQ(here.exitCode, 1);  // no executable in the folder
    const CheckRun given = RunCheckJson(game.Path(), {"--exe", (elsewhere.Path() / "renamed.exe").string()});
    EXPECT_EQ(given.exitCode, 0) << given.report.dump();
    // Build 100 shows the moved III executable was found and identified under its new name.
    EXPECT_EQ(given.report["executables"][0]["build"], 100);
}

}  // namespace
