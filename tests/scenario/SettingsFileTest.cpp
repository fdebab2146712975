// The settings file and the hotkeys through the real modules in the simulated
// host: creation at the first renderer start-up (whole, beside, and into
// place only where nothing stands), reloads, the radio-off key, and a game
// folder of any name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/StationTables.h"
#include "sim/txd/TextureDictionary.h"
#include "tests/common/CreatedSettingsFile.h"
#include "tests/scenario/SimRun.h"

namespace {

namespace fs = std::filesystem;

const char* const kEditions[] = {"iii", "vc", "sa"};

// A game directory of its own for one test, removed afterwards.
class GameDirectory {
public:
    explicit GameDirectory(bool withDataFolder = true, const std::string& name = "game") {
        char pattern[] = "/tmp/radio-slider-game-XXXXXX";
        root_ = mkdtemp(pattern);
        path_ = root_ / name;
        fs::create_directories(withDataFolder ? DataFolder() : path_);
    }
    ~GameDirectory() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const fs::path& Path() const { return path_; }
    fs::path DataFolder() const { return path_ / "quarnsby_mods" / "Tovrala"; }
    fs::path Ini() const { return DataFolder() / "tovrala.ini"; }
    std::vector<std::string> Arguments() const { return {"--game-dir", path_.string()}; }

private:
    fs::path root_;
    fs::path path_;
};

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Distance between neighbouring icon centres in a frame at rest on a 1080-high screen.
float Spacing(const nlohmann::json& frame) {
    std::vector<float> lefts;
    for (const DrawnSprite& d : Draws(frame)) lefts.push_back(d.left);
    std::sort(lefts.begin(), lefts.end());
    lefts.erase(std::unique(lefts.begin(), lefts.end()), lefts.end());
    return lefts.size() < 2 ? 0.0f : lefts[1] - lefts[0];
}

std::vector<std::pair<std::string, int>> Commands(const nlohmann::json& frame) {
    std::vector<std::pair<std::string, int>> commands;
    for (const nlohmann::json& c : frame["commands"]) commands.emplace_back(c["op"], c["value"]);
    return commands;
}

TEST(SettingsFile, CreatedAtTheFirstRendererStartByteForByte) {
    for (const char* edition : kEditions) {
        GameDirectory game;
        const SimRun run = RunSim(edition, "frames 1\nrenderer start\nframes 1\n", game.Arguments());
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(ReadBytes(game.Ini()), kCreatedSettingsFile) << edition;
    }
    std::istringstream lines(kCreatedSettingsFile);
    std::string line;
    for (int i = 0; i < 15; ++i) std::getline(lines, line);
    EXPECT_EQ(line.size(), 108u + 1);  // the last line, with the CR before its LF
}

// A first start on a full disk leaves no empty or cut settings file behind,
// which would count as the player's own and never be written: the start runs
// on the built-in values, and the next start, with room, writes the whole file.
TEST(SettingsFile, AFirstStartOnAFullDiskLeavesNoFileAndTheNextWritesIt) {
    for (const char* edition : kEditions) {
        SCOPED_TRACE(edition);
        GameDirectory game;
        const std::string script = "renderer start\nenter car\nframes 13\n";
        const SimRun full = RunSimOnAFullDisk(edition, script, game.Arguments());
        ASSERT_EQ(full.exitCode, 0) << full.errors;
        ASSERT_FALSE(full.frames.empty()) << full.errors;
        EXPECT_FLOAT_EQ(Spacing(full.frames.back()), 180.0f);
        EXPECT_FALSE(fs::exists(game.Ini()));
        EXPECT_TRUE(fs::is_empty(game.DataFolder()));

        const SimRun room = RunSim(edition, script, game.Arguments());
        ASSERT_EQ(room.exitCode, 0) << room.errors;
        EXPECT_EQ(ReadBytes(game.Ini()), kCreatedSettingsFile);
    }
}

// The names the module writes a new settings file under before it takes its
// own, left in the data folder.
std::vector<std::string> FreshFilesLeft(const GameDirectory& game) {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(game.DataFolder()))
        if (entry.path().filename().string().rfind("tovrala.~", 0) == 0)
            left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    return left;
}

// Whether the module's new file took the settings file's name: the log's
// write of the settings file, which is the move into place.
bool MovedIntoPlace(const SimRun& run) {
    for (const nlohmann::json& line : run.lines)
        if (line.value("event", "") == "settings" && line["writing"] == true) return line["opened"] == true;
    return false;
}

// The player's own file, saved while the module writes its new one: at each
// step of the module's making the file (the look-up, the new file made beside
// with its keys, the header's pass reading and writing it, the values read
// back, the move into place), the player's file appears right after it. It is
// never replaced, cut or removed, nothing is left beside it, and the module
// reads it. (After the move the player's save replaces the module's file, as
// any save does.)
TEST(SettingsFile, APlayersFileSavedWhileTheModuleWritesItsOwnIsKept) {
    const std::string players = "[Settings]\r\nIconGap=6 #mine\r\n";
    const std::string asScripted = "[Settings]\\r\\nIconGap=6 #mine\\r\\n";
    constexpr int kCreationSteps = 6;  // the file-use lines of creating the settings file
    for (int step = 1; step <= kCreationSteps; ++step) {
        SCOPED_TRACE("after step " + std::to_string(step));
        GameDirectory game;
        const SimRun run = RunSim(
            "vc",
            "file-write-after-use " + std::to_string(step) + " quarnsby_mods/Tovrala/tovrala.ini " + asScripted +
                "\nrenderer start\nenter car\nframes 13\n",
            game.Arguments());
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(MovedIntoPlace(run), step == kCreationSteps);  // before the move, the player's file is in the way
        EXPECT_EQ(ReadBytes(game.Ini()), players);
        EXPECT_EQ(FreshFilesLeft(game), std::vector<std::string>{});
        EXPECT_FLOAT_EQ(Spacing(run.frames.back()), 90.0f);  // IconGap 6 read: 1080 / 6 / 2
    }
}

// Where something stands at the names the new file is written under, it is
// left as it is: the module takes the next free name, and none at all when
// all nine are taken.
TEST(SettingsFile, WhatStandsAtTheNewFilesNamesIsLeftAlone) {
    {
        GameDirectory game;
        WriteBytes(game.DataFolder() / "tovrala.~1", "a player's notes");
        fs::create_directories(game.DataFolder() / "tovrala.~2");
        const SimRun run = RunSim("iii", "renderer start\n", game.Arguments());
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(ReadBytes(game.Ini()), kCreatedSettingsFile);
        EXPECT_EQ(ReadBytes(game.DataFolder() / "tovrala.~1"), "a player's notes");
        EXPECT_TRUE(fs::is_directory(game.DataFolder() / "tovrala.~2"));
        EXPECT_EQ(FreshFilesLeft(game), (std::vector<std::string>{"tovrala.~1", "tovrala.~2"}));
    }
    {
        GameDirectory game;
        for (char digit = '1'; digit <= '9'; ++digit)
            WriteBytes(game.DataFolder() / (std::string("tovrala.~") + digit), std::string("notes ") + digit);
        const SimRun run = RunSim("sa", "renderer start\nenter car\nframes 13\n", game.Arguments());
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_FALSE(fs::exists(game.Ini()));
        for (char digit = '1'; digit <= '9'; ++digit)
            EXPECT_EQ(ReadBytes(game.DataFolder() / (std::string("tovrala.~") + digit)), std::string("notes ") + digit);
        EXPECT_FLOAT_EQ(Spacing(run.frames.back()), 180.0f);
    }
}

// A symbolic link at the settings file's path that points nowhere is not
// followed: the module makes no file outside the game folder through it,
// leaves the link as it is, and runs on its built-in values.
TEST(SettingsFile, ALinkThatPointsNowhereIsNotFollowed) {
    GameDirectory game;
    const fs::path outside = game.Path().parent_path() / "outside";
    fs::create_directories(outside);
    fs::create_symlink(outside / "tovrala.ini", game.Ini());
    const SimRun run = RunSim("iii", "renderer start\nenter car\nframes 13\n", game.Arguments());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(fs::is_empty(outside));
    ASSERT_TRUE(fs::is_symlink(fs::symlink_status(game.Ini())));
    EXPECT_EQ(fs::read_symlink(game.Ini()), outside / "tovrala.ini");
    EXPECT_EQ(FreshFilesLeft(game), std::vector<std::string>{});
    EXPECT_FLOAT_EQ(Spacing(run.frames.back()), 180.0f);
}

// On Linux two files may differ only in letter case: file-write, naming the
// settings file in any case, edits the one the module reads, and warns of the other.
TEST(SettingsFile, FileWriteEditsTheCaseTwinTheModuleReads) {
    GameDirectory game;
    WriteBytes(game.Ini(), "[Settings]\r\nIconGap=6\r\n");
    WriteBytes(game.DataFolder() / "TOVRALA.INI", "[Settings]\r\nIconGap=9\r\n");
    const SimRun run = RunSim("vc",
                              "file-write quarnsby_mods/TOVRALA/TOVRALA.INI [Settings]\\nIconGap=4\\n\n"
                              "renderer start\nenter car\nframes 13\n",
                              game.Arguments());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_FLOAT_EQ(Spacing(run.frames.back()), 135.0f);  // IconGap 4: 1080 / 4 / 2
    EXPECT_EQ(ReadBytes(game.Ini()), "[Settings]\nIconGap=4\n");
    EXPECT_EQ(ReadBytes(game.DataFolder() / "TOVRALA.INI"), "[Settings]\r\nIconGap=9\r\n");
    EXPECT_NE(run.errors.find("holds TOVRALA.INI beside tovrala.ini, differing only in letter case; this command "
                              "uses tovrala.ini, the one the module's reads find"),
              std::string::npos)
        << run.errors;
}

TEST(SettingsFile, NotCreatedWithoutTheDataFolderOrForAnUnknownBuild) {
    GameDirectory bare(false);
    RunSim("iii", "renderer start\n", bare.Arguments());
    EXPECT_FALSE(fs::exists(bare.DataFolder()));

    GameDirectory game;
    const SimRun run = RunSim("sa", "renderer start\nframes 1\n", [&] {
        auto arguments = game.Arguments();
        arguments.insert(arguments.end(), {"--build", "1003"});
        return arguments;
    }());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_FALSE(fs::exists(game.Ini()));
}

TEST(SettingsFile, AUsersFileIsNeverWritten) {
    const std::string users[] = {
        "[settings]\r\nIconGap = 6 ; closer\r\n\r\n# mine\r\n[Other]\r\nx=1",
        std::string("[Settings]\nIconGap=6\n\0\x01\x02\xff binary\n", 30) + std::string(2000, 'y'),
    };
    for (const std::string& content : users) {
        GameDirectory game;
        WriteBytes(game.Ini(), content);
        const SimRun run = RunSim("vc",
                                  "renderer start\nenter car\nframes 13\nkey 162 down\nframes 2\nkey 162 up\n"
                                  "renderer stop\nrenderer start\nframes 1\n",
                                  game.Arguments());
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(ReadBytes(game.Ini()), content);
        EXPECT_FLOAT_EQ(Spacing(run.frames[12]), 90.0f);  // IconGap 6 read at start-up: 1080 / 6 / 2
    }
}

TEST(SettingsFile, OddFilesKeepTheSettings) {
    const std::string odd[] = {
        std::string("\0\0\0[Settings]\0IconGap=6", 24),
        "[Settings]\r\nIconGap",
        std::string(5000, '[') + "\nIconGap=6\n",
        "\xef\xbb\xbf[Settings]\r\nIconGap=x6\r\n",
        "",
    };
    for (const std::string& content : odd) {
        GameDirectory game;
        WriteBytes(game.Ini(), content);
        const SimRun run = RunSim("iii", "renderer start\nenter car\nframes 13\n", game.Arguments());
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(ReadBytes(game.Ini()), content);
        const float spacing = Spacing(run.frames.back());
        EXPECT_TRUE(spacing == 180.0f || spacing == 0.0f) << spacing;  // built-in gap, or IconGap=x6 read as 0
    }
}

TEST(SettingsFile, AFolderInPlaceOfTheFileCountsAsNone) {
    GameDirectory game;
    fs::create_directories(game.Ini());
    const SimRun run = RunSim("sa", "renderer start\nenter car\nframes 13\nkey 162 down\nframes 1\n", game.Arguments());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(fs::is_directory(game.Ini()));
    EXPECT_FLOAT_EQ(Spacing(run.frames.back()), 180.0f);
}

// A named pipe with nobody at its other end, or a link to a device that reads
// endlessly, counts as a file that cannot be read: the built-in values, never
// a hang, never a write.
TEST(SettingsFile, APipeOrADeviceInPlaceOfTheFileIsUnreadable) {
    if (OnWindows()) GTEST_SKIP() << "Windows has no pipes or devices among its files; wine's own file calls wait on them";
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "pipe" : "device");
        GameDirectory game;
        ASSERT_EQ(pipe ? mkfifo(game.Ini().c_str(), 0644) : symlink("/dev/zero", game.Ini().c_str()), 0);
        const SimRun run = RunSim("vc", "renderer start\nenter car\nframes 13\nkey 162 down\nframes 1\n", game.Arguments());
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_FLOAT_EQ(Spacing(run.frames.back()), 180.0f);
        EXPECT_EQ(pipe ? fs::is_fifo(fs::symlink_status(game.Ini())) : fs::is_symlink(fs::symlink_status(game.Ini())), true);
    }
}

TEST(SettingsFile, AGameDirectoryTooLongForThePathIsRefused) {
    // The composed path would be 261 characters or more: nothing is created or
    // read, not even at the place a cut path would name.
    if (InGameProcess())
        GTEST_SKIP() << "the game process's executable lies in the game folder, and the system starts no program "
                        "whose path is longer than 260 characters";
    const std::string name(220, 'g');
    GameDirectory game(true, name);
    const SimRun run = RunSim("iii", "renderer start\nenter car\nframes 13\n", game.Arguments());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    ASSERT_GT((game.Ini()).string().size(), 260u);
    EXPECT_FALSE(fs::exists(game.Ini()));
    EXPECT_FLOAT_EQ(Spacing(run.frames.back()), 180.0f);
}

TEST(SettingsFile, AGameFolderWithSpacesAndAccentsIsUsedAsItIs) {
    GameDirectory game(true, "Some Game \xC3\x9C" "ber St\xC3\xA4" "dte");
    const SimRun created = RunSim("vc", "renderer start\n", game.Arguments());
    ASSERT_EQ(created.exitCode, 0) << created.errors;
    EXPECT_EQ(ReadBytes(game.Ini()), kCreatedSettingsFile);

    WriteBytes(game.Ini(), "[Settings]\r\nIconGap=6\r\n");
    const SimRun read = RunSim("vc", "renderer start\nenter car\nframes 13\n", game.Arguments());
    ASSERT_EQ(read.exitCode, 0) << read.errors;
    EXPECT_FLOAT_EQ(Spacing(read.frames.back()), 90.0f);
}

TEST(ReloadHotkey, EditingAndPressingChangesTheLayoutFromTheNextFrame) {
    GameDirectory game;
    const SimRun run = RunSim("iii",
                              "renderer start\nenter car\nframes 13\n"
                              "file-write quarnsby_mods\\Tovrala\\tovrala.ini [SETTINGS]\\r\\niconGAP=6\\r\\n\n"
                              "frames 1\nkey 162 down\nframes 1\n"
                              // Held: an edit now is not read.
                              "file-write quarnsby_mods/Tovrala/tovrala.ini [Settings]\\r\\nIconGap=2\\r\\n\n"
                              "frames 3\nkey 162 up\nframes 1\n"
                              // Pressed again: read again.
                              "key 162 down\nframes 1\n",
                              game.Arguments());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_FLOAT_EQ(Spacing(run.frames[13]), 180.0f);  // edited, not yet reloaded
    EXPECT_FLOAT_EQ(Spacing(run.frames[14]), 90.0f);
    for (int n = 15; n < 19; ++n) EXPECT_FLOAT_EQ(Spacing(run.frames[n]), 90.0f) << n;
    EXPECT_FLOAT_EQ(Spacing(run.frames[19]), 270.0f);
}

TEST(ReloadHotkey, ADeletedFileIsNotRecreatedByAReload) {
    GameDirectory game;
    const SimRun run = RunSim("vc",
                              "renderer start\nfile-delete quarnsby_mods/Tovrala/tovrala.ini\nkey 162 down\nframes 2\n"
                              "key 162 up\nframes 1\n",
                              game.Arguments());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_FALSE(fs::exists(game.Ini()));
    const SimRun restart = RunSim("vc", "renderer start\n", game.Arguments());
    EXPECT_EQ(ReadBytes(game.Ini()), kCreatedSettingsFile);
}

struct RadioOffCase {
    const char* edition;
    bool userTracks;
    std::vector<std::pair<std::string, int>> commands;
    nlohmann::json station;  // the vehicle's station byte afterwards
};

TEST(RadioOffHotkey, XInACarTurnsTheRadioOffAndTheRestoreInputBringsItBack) {
    const RadioOffCase cases[] = {
        // The host's own off code, III 11 and VC 10, whatever the user tracks.
        {"iii", false, {{"SetRadioOutputSetting", 0}, {"SwitchRadioStation", 11}}, 11},
        {"iii", true, {{"SetRadioOutputSetting", 0}, {"SwitchRadioStation", 11}}, 11},
        {"vc", false, {{"SetRadioOutputSetting", 0}, {"SwitchRadioStation", 10}}, 10},
        {"vc", true, {{"SetRadioOutputSetting", 0}, {"SwitchRadioStation", 10}}, 10},
        {"sa", false, {{"SetRadioOutputSetting", 1}}, nullptr},
    };
    for (const RadioOffCase& c : cases) {
        SCOPED_TRACE(std::string(c.edition) + (c.userTracks ? " with user tracks" : ""));
        const SimRun run = RunSim(c.edition, std::string("user-tracks ") + (c.userTracks ? "1" : "0") +
                                                 "\nradio-output 77\nenter car\nframes 2\nkey 88 down\nframes 3\n"
                                                 "restore-input 1\nframes 1\nframes 1\n");
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_TRUE(run.frames[1]["commands"].empty());
        EXPECT_EQ(Commands(run.frames[2]), c.commands);
        EXPECT_EQ(run.frames[2]["host"]["radioOutput"], c.commands[0].second);
        EXPECT_EQ(run.frames[2]["host"]["station"], c.station);
        EXPECT_TRUE(run.frames[3]["commands"].empty());  // held: one press
        const std::vector<std::pair<std::string, int>> restored = {{"SetRadioOutputSetting", 77}};
        EXPECT_EQ(Commands(run.frames[5]), restored);
        EXPECT_EQ(run.frames[5]["host"]["radioOutput"], 77);
        EXPECT_EQ(run.frames[5]["host"]["station"], c.station);  // the restore leaves the vehicle alone
        EXPECT_TRUE(run.frames[6]["commands"].empty());
    }
}

TEST(RadioOffHotkey, SecondPressKeepsTheSettingSavedAtTheFirst) {
    const SimRun run = RunSim("iii",
                              "radio-output 90\nenter car\nframes 1\nkey 88 down\nframes 1\nkey 88 up\nframes 1\n"
                              "key 88 down\nframes 1\nrestore-input 1\nframes 1\n");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(Commands(run.frames[3]).size(), 2u);  // the second press commands the same again
    const std::vector<std::pair<std::string, int>> restored = {{"SetRadioOutputSetting", 90}};
    EXPECT_EQ(Commands(run.frames[4]), restored);
}

TEST(RadioOffHotkey, SaRestoresOnEitherInputAndOnlyInAVehicle) {
    const SimRun run = RunSim("sa",
                              "radio-output 33\nenter car\nframes 1\nkey 88 down\nframes 1\nleave\n"
                              "restore-input-2 1\nframes 2\nenter car\nframes 1\n");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(run.frames[2]["commands"].empty());  // on foot the hotkey does not run
    const std::vector<std::pair<std::string, int>> restored = {{"SetRadioOutputSetting", 33}};
    EXPECT_EQ(Commands(run.frames[4]), restored);
}

TEST(Hotkeys, ReloadKey88SharesTheFlagWithTheRadioOffKey) {
    GameDirectory game;
    WriteBytes(game.Ini(), "[Settings]\r\nReloadKey=88\r\nIconGap=6\r\n");
    const SimRun run = RunSim("vc",
                              "renderer start\nenter car\nframes 13\n"
                              "file-write quarnsby_mods/Tovrala/tovrala.ini [Settings]\\r\\nReloadKey=88\\r\\nIconGap=2\\r\\n\n"
                              "key 88 down\nframes 2\n",
                              game.Arguments());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // The per-frame reload asks first: it reloads, and the radio-off key sees no press.
    EXPECT_FLOAT_EQ(Spacing(run.frames[13]), 270.0f);
    for (const nlohmann::json& frame : run.frames) EXPECT_TRUE(frame["commands"].empty());
}

TEST(Hotkeys, MissingKeyStateFunctionSilencesBoth) {
    GameDirectory game;
    const SimRun run = RunSim("iii",
                              "key-state-function missing\nrenderer start\nenter car\nframes 2\n"
                              "file-write quarnsby_mods/Tovrala/tovrala.ini [Settings]\\r\\nIconGap=6\\r\\n\n"
                              "key 162 down\nkey 88 down\nframes 13\n",
                              game.Arguments());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    for (const nlohmann::json& frame : run.frames) EXPECT_TRUE(frame["commands"].empty());
    EXPECT_FLOAT_EQ(Spacing(run.frames.back()), 180.0f);

    // Found again later: a key already down counts as pressed at its first test.
    const SimRun later = RunSim("iii", "key-state-function missing\nenter car\nkey 88 down\nframes 2\n"
                                       "key-state-function present\nframes 1\n");
    EXPECT_TRUE(later.frames[1]["commands"].empty());
    EXPECT_FALSE(later.frames[2]["commands"].empty());
}

// ---------------------------------------------------------------- the game folder's name

// The module in a game folder of any name. A folder whose path the system's
// ANSI code page cannot hold (in Cyrillic, in Japanese) works as one in plain
// letters: the settings file is made byte for byte and read back, the icons
// are found, and every frame is the same, whether the game runs from its own
// folder (the host's narrow file calls then get the dictionary's path relative
// to it) or from another (the full path, or its short form). The emulated
// system keeps no short names and has Windows-1252 as its code page: there,
// from another folder, the host cannot open the dictionary, and its log says why.
struct FolderName {
    const char* script;
    const char* name;  // UTF-8
};
const FolderName kNames[] = {
    {"plain letters", "Game"},
    {"Cyrillic", "\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0 \xD0\xB4\xD0\xBB\xD1\x8F \xD0\xB2\xD1\x81\xD0\xB5\xD1\x85"},
    {"Japanese", "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB\xE3\x83\x80"},
};

struct EditionUnderTest {
    const char* name;
    Edition edition;
};
// III loads its dictionary by path, VC through the host's stream routines.
const EditionUnderTest kEditionsUnderTest[] = {{"iii", Edition::III}, {"vc", Edition::VC}};

// A dictionary of every icon of the edition in the game folder's data folder.
void WriteAllIcons(const GameDirectory& game, Edition edition) {
    const IconTable table = IconTableOf(edition);
    std::vector<txd::Image> images;
    for (int i = 0; i < table.count; ++i)
        images.push_back({table.names[i], 4, 4, std::vector<std::uint8_t>(64, static_cast<std::uint8_t>(16 * i))});
    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(txd::Write(images, edition, txd::Encoding::B8G8R8A8, false, &bytes, &error)) << error;
    std::ofstream(game.DataFolder() / DictionaryFileName(edition), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

constexpr const char* kScript =
    "renderer start\nenter car\nframes 13\npending 1\nframes 5\npending 0\nstation 2\nframes 20\n";

// Whether the host said why it could not open the dictionary by the path the module gave.
bool HostSaidWhy(const SimRun& run) {
    for (const nlohmann::json& line : run.lines)
        if (line.value("event", "") == "dictionary" && line.contains("why") &&
            line["why"].get<std::string>().find("'?' stands for a character of it that the system's code page lacks") !=
                std::string::npos)
            return true;
    return false;
}

bool AllTextured(const SimRun& run) {
    for (const nlohmann::json& frame : run.frames)
        for (const DrawnSprite& draw : Draws(frame))
            if (!draw.textured) return false;
    return !run.frames.empty();
}

TEST(FolderName, AGameFolderOfAnyNameWorksAsOneInPlainLetters) {
    for (const EditionUnderTest& e : kEditionsUnderTest) {
        for (const bool fromTheGameFolder : {false, true}) {
            std::vector<nlohmann::json> reference;
            for (const FolderName& folder : kNames) {
                SCOPED_TRACE(std::string(e.name) + ", a folder in " + folder.script +
                             (fromTheGameFolder ? ", run from the game folder" : ", run from another folder"));
                GameDirectory game(true, folder.name);
                WriteAllIcons(game, e.edition);
                const auto run = [&] {
                    return fromTheGameFolder ? RunSimIn(game.Path().string(), e.name, kScript, game.Arguments())
                                             : RunSim(e.name, kScript, game.Arguments());
                };
                const SimRun created = run();
                ASSERT_EQ(created.exitCode, 0) << created.errors;
                EXPECT_EQ(ReadBytes(game.Ini()), kCreatedSettingsFile);
                WriteBytes(game.Ini(), "[Settings]\r\nIconGap=6\r\n");
                const SimRun read = run();
                ASSERT_EQ(read.exitCode, 0) << read.errors;
                ASSERT_FALSE(read.frames.empty());
                EXPECT_FLOAT_EQ(Spacing(read.frames.back()), 90.0f) << "IconGap 6 read: 1080 / 6 / 2";

                const bool plain = &folder == &kNames[0];
                if (Emulated() && !fromTheGameFolder && !plain) {
                    EXPECT_FALSE(AllTextured(created));
                    EXPECT_TRUE(HostSaidWhy(created));
                    continue;
                }
                EXPECT_TRUE(AllTextured(created));
                EXPECT_FALSE(HostSaidWhy(created));
                if (plain) reference = created.frames;
                else EXPECT_EQ(created.frames, reference) << "the frames differ from those in a folder in plain letters";
            }
        }
    }
}

}  // namespace
