// The settings record and its INI file in the data folder under the game
// directory: creating the file when it is missing (written beside, moved
// into place only where nothing stands), reading it, refusing a path that
// does not fit, and how the kit finds the game directory and names files for
// the host.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "FileUseHook.h"
#include "HostFixture.h"
#include "kit/Kit.h"
#include "platform/Utf16Text.h"

namespace settings_test {
namespace {

// The file the plugin creates from the built-in values, line by line.
const std::vector<std::string> kBuiltInFileLines = {
    "; tovrala.ini - Tovrala Configuration",
    "[Settings]",
    "ReloadKey=162 #Key to reload configuration",
    "ColorType=2 #1 = Fully color, 2 = Active color / others grey, 3 = All grey",
    "IconGap=3 #Gap divisor between icons",
    "IconSizeMultiplier=50 #Size multiplier in percentage (e.g. 100 for 1.0x)",
    "Alpha1stNonActive=128 #Transparency level of the 1st non-active icon (0-255)",
    "Alpha2ndNonActive=64 #Transparency level of the 2nd non-active icon (0-255)",
    "RadioSliderTimeout=4000 #Display duration in milliseconds",
    "RadioSliderAnimSpeed=15 #Scroll animation speed factor (1-100, where 15 = 0.15)",
    "OnlyPlayScrollOnPress=0 #Play scroll slide animation only on button press (0 = false, 1 = true)",
    "DisableScrollAnim=0 #Disable scroll slide animation entirely (0 = false, 1 = true)",
    "CenterIconOnly=0 #Display center icon only, hiding side icons (0 = false, 1 = true)",
    "EnableBicycleRadioIcon=0 #Enable radio display on bicycles in SA (0 = false, 1 = true)",
    "DisableIconDisplayWhileEntering=0 #Disable radio icons display when entering a vehicle (0 = false, 1 = true)",
};

std::string JoinCrLf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// A record whose every field differs from its built-in value and from the
// values the tests write into files.
SliderSettings DistinctSettings() {
    SliderSettings s;
    std::int32_t value = 1001;
    for (const SettingsField& f : kSettingsFields) s.*f.field = value++;
    return s;
}

using SliderSettingsTest = HostFixture;

TEST_F(SliderSettingsTest, EnsureFileCreatesTheFileFromTheCurrentValues) {
    ASSERT_EQ(kBuiltInFileLines.size(), 15u);
    ASSERT_EQ(kBuiltInFileLines[14].size(), 108u);
    struct Case {
        const char* name;
        std::vector<std::pair<std::int32_t SliderSettings::*, std::int32_t>> values;  // set before
        std::vector<std::pair<std::size_t, std::string>> lines;  // lines (from 0) that differ from the built-in file
    };
    const Case cases[] = {
        {"the built-in values", {}, {}},
        {"values changed since module load, written as they stand",
         {{&SliderSettings::ReloadKey, -1}, {&SliderSettings::Alpha1stNonActive, 300},
          {&SliderSettings::RadioSliderTimeout, INT32_MIN}},
         {{2, "ReloadKey=-1 #Key to reload configuration"},
          {6, "Alpha1stNonActive=300 #Transparency level of the 1st non-active icon (0-255)"},
          {8, "RadioSliderTimeout=-2147483648 #Display duration in milliseconds"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder / "quarnsby_mods");
        MakeFolders(DataFolder());
        theSettings = SliderSettings{};
        for (const auto& [field, value] : c.values) theSettings.*field = value;
        const SliderSettings before = theSettings;

        theSettings.EnsureFile();

        std::vector<std::string> expected = kBuiltInFileLines;
        for (const auto& [index, line] : c.lines) expected[index] = line;
        EXPECT_EQ(ReadBytes(IniPath()), JoinCrLf(expected));
        ExpectSameSettings(theSettings, before);  // creating the file reads nothing back
    }
}

TEST_F(SliderSettingsTest, EnsureFileLeavesAnExistingFileUntouched) {
    const char* const contents[] = {
        "",
        "; my own notes\r\n[Settings]\r\nIconGap=9\r\n#x\r\n",
        "[Settings]\nReloadKey=116",
    };
    MakeFolders(DataFolder());
    for (const char* content : contents) {
        SCOPED_TRACE(testing::Message() << "file \"" << content << "\"");
        WriteBytes(IniPath(), content);
        theSettings.EnsureFile();
        EXPECT_EQ(ReadBytes(IniPath()), std::string(content));
    }
}

TEST_F(SliderSettingsTest, LoadTakesEveryKeyTheFileHoldsAsItStands) {
    using Field = std::int32_t SliderSettings::*;
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::pair<Field, std::int32_t>> changed;  // every other field keeps its value
    };
    const Case cases[] = {
        {"a value with its comment and one edited to a bare number",
         "[Settings]\r\nReloadKey=162 #Key to reload configuration\r\nIconGap=116\r\n",
         {{&SliderSettings::ReloadKey, 162}, {&SliderSettings::IconGap, 116}}},
        {"section and keys in any letter case", "[sEtTiNgS]\r\nalpha1stnonactive=300\r\nCOLORTYPE=7 #x\r\n",
         {{&SliderSettings::Alpha1stNonActive, 300}, {&SliderSettings::ColorType, 7}}},
        {"values out of their ranges are not clamped",
         "[Settings]\r\nReloadKey=-5\r\nRadioSliderTimeout=-1\r\nDisableScrollAnim=2\r\nIconSizeMultiplier=0\r\n"
         "RadioSliderAnimSpeed=1000\r\nAlpha2ndNonActive=-300\r\nEnableBicycleRadioIcon=1\r\n",
         {{&SliderSettings::ReloadKey, -5},
          {&SliderSettings::RadioSliderTimeout, -1},
          {&SliderSettings::DisableScrollAnim, 2},
          {&SliderSettings::IconSizeMultiplier, 0},
          {&SliderSettings::RadioSliderAnimSpeed, 1000},
          {&SliderSettings::Alpha2ndNonActive, -300},
          {&SliderSettings::EnableBicycleRadioIcon, 1}}},
        {"the built-in file sets every field to its built-in value", JoinCrLf(kBuiltInFileLines),
         {{&SliderSettings::ReloadKey, 162},
          {&SliderSettings::ColorType, 2},
          {&SliderSettings::IconGap, 3},
          {&SliderSettings::IconSizeMultiplier, 50},
          {&SliderSettings::Alpha1stNonActive, 128},
          {&SliderSettings::Alpha2ndNonActive, 64},
          {&SliderSettings::RadioSliderTimeout, 4000},
          {&SliderSettings::RadioSliderAnimSpeed, 15},
          {&SliderSettings::OnlyPlayScrollOnPress, 0},
          {&SliderSettings::DisableScrollAnim, 0},
          {&SliderSettings::CenterIconOnly, 0},
          {&SliderSettings::EnableBicycleRadioIcon, 0},
          {&SliderSettings::DisableIconDisplayWhileEntering, 0}}},
        {"keys of another section", "[Other]\r\nIconGap=5\r\n", {}},
        {"an empty file", "", {}},
    };
    MakeFolders(DataFolder());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(IniPath(), c.content);
        theSettings = DistinctSettings();
        SliderSettings expected = DistinctSettings();
        for (const auto& [field, value] : c.changed) expected.*field = value;

        EXPECT_TRUE(theSettings.Load());
        ExpectSameSettings(theSettings, expected);
        EXPECT_EQ(ReadBytes(IniPath()), c.content) << "reading changed the file";
    }
}

TEST_F(SliderSettingsTest, WithoutAFileLoadChangesNothing) {
    struct Case {
        const char* name;
        const char* folderToMake;  // under the game directory, or null
        bool fileCanBeCreated;     // by EnsureFile afterwards
    };
    const Case cases[] = {
        {"the data folder holds no file", "quarnsby_mods/Tovrala", true},
        {"a folder stands in place of the file", "quarnsby_mods/Tovrala/tovrala.ini", false},
        {"the data folder is missing", nullptr, false},
        {"only the outer data folder exists", "quarnsby_mods", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder / "quarnsby_mods");
        if (c.folderToMake != nullptr) MakeFolders(folder / c.folderToMake);
        theSettings = DistinctSettings();

        EXPECT_FALSE(theSettings.Load());
        ExpectSameSettings(theSettings, DistinctSettings());

        const auto before = Snapshot(folder.Path());
        theSettings.EnsureFile();
        if (c.fileCanBeCreated) {
            // Written from the current values, the new file reads them back.
            EXPECT_TRUE(ReadBytes(IniPath()).has_value());
            theSettings = SliderSettings{};
            EXPECT_TRUE(theSettings.Load());
            ExpectSameSettings(theSettings, DistinctSettings());
        } else {
            EXPECT_EQ(Snapshot(folder.Path()), before);
            EXPECT_FALSE(theSettings.Load());
            ExpectSameSettings(theSettings, DistinctSettings());
        }
    }
}

// A disk with room for at most limit bytes of any file this process writes
// (the file-size limit, which fails a write past it as a full disk does),
// while it lives.
class DiskRoom {
public:
    explicit DiskRoom(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &before_);
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
        const rlimit room{limit, before_.rlim_max};
        set_ = setrlimit(RLIMIT_FSIZE, &room) == 0;
    }
    ~DiskRoom() {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previousSignal_);
    }
    DiskRoom(const DiskRoom&) = delete;
    DiskRoom& operator=(const DiskRoom&) = delete;
    bool Set() const { return set_; }

private:
    rlimit before_{};
    void (*previousSignal_)(int) = SIG_DFL;
    bool set_ = false;
};

// A start that cannot write the file whole leaves none: an empty or cut file
// would count as the user's own and never be written again. The next start
// with room writes the whole file, comments and header included.
TEST_F(SliderSettingsTest, AFileThatCannotBeWrittenWholeIsNotLeftAndTheNextStartWritesIt) {
    const std::string whole = JoinCrLf(kBuiltInFileLines);
    const std::string header = kBuiltInFileLines[0] + "\r\n";
    struct Case {
        const char* name;
        rlim_t room;  // bytes
    };
    const Case cases[] = {
        {"a full disk: the file is made but nothing goes into it", 0},
        {"room for half the keys", whole.size() / 2},
        {"room for every key but not the header and its rewrite", whole.size() - header.size()},
        {"one byte short of the whole file", whole.size() - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder / "quarnsby_mods");
        MakeFolders(DataFolder());
        theSettings = SliderSettings{};
        {
            const DiskRoom room(c.room);
            ASSERT_TRUE(room.Set());
            theSettings.EnsureFile();
        }
        EXPECT_FALSE(ReadBytes(IniPath()).has_value()) << "left: \"" << ReadBytes(IniPath()).value_or("") << "\"";
        EXPECT_TRUE(std::filesystem::is_empty(DataFolder()));
        EXPECT_FALSE(theSettings.Load());

        theSettings.EnsureFile();
        EXPECT_EQ(ReadBytes(IniPath()), whole);
    }
}

// Creates the file with the bytes, only where nothing stands, as a program
// that never replaces a file does; false when something was there.
bool CreateExclusively(const std::string& path, const std::string& bytes) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (descriptor < 0) return false;
    const bool written = write(descriptor, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return close(descriptor) == 0 && written;
}

std::string WithSlashes(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// The player saves their own settings file while the plugin writes its new
// one: between any two file calls of the creation. Before the plugin's file
// has moved into place, the player's file is there to stay (never replaced,
// cut or removed, and nothing left beside it); after, the player's program
// finds the plugin's file in place, whole.
TEST_F(SliderSettingsTest, AFileThatAppearsBetweenAnyTwoStepsOfTheCreationIsKept) {
    struct Step {
        std::string path;
        bool writing;
    };
    MakeFolders(DataFolder());
    std::vector<Step> steps;
    SetFileUseHook([&steps](const std::string& path, bool writing, bool) { steps.push_back({WithSlashes(path), writing}); });
    theSettings.EnsureFile();
    SetFileUseHook({});
    ASSERT_EQ(ReadBytes(IniPath()), JoinCrLf(kBuiltInFileLines));
    // The move into place: the first write of the settings file's name.
    std::size_t move = 0;
    while (move < steps.size() && !(steps[move].path == IniPath() && steps[move].writing)) ++move;
    ASSERT_LT(move, steps.size());
    ASSERT_GE(move, 4u) << "the look-up, the new file, its keys and header, and the values read back come first";

    const std::string players = "[Settings]\r\nIconGap=6\r\n";
    for (std::size_t step = 0; step < steps.size(); ++step) {
        SCOPED_TRACE("after file call " + std::to_string(step + 1) + " of " + std::to_string(steps.size()) + ", " +
                     steps[step].path + (steps[step].writing ? " written" : " read"));
        std::filesystem::remove_all(folder / "quarnsby_mods");
        MakeFolders(DataFolder());
        theSettings = SliderSettings{};
        std::size_t calls = 0;
        bool saved = false;
        SetFileUseHook([&](const std::string&, bool, bool) {
            if (calls++ == step) saved = CreateExclusively(IniPath(), players);
        });
        theSettings.EnsureFile();
        SetFileUseHook({});
        EXPECT_EQ(saved, step < move);
        const std::map<std::string, std::string> expected = {
            {"tovrala.ini", saved ? players : JoinCrLf(kBuiltInFileLines)}};
        EXPECT_EQ(Snapshot(DataFolder()), expected);
        EXPECT_TRUE(theSettings.Load());
        EXPECT_EQ(theSettings.IconGap, saved ? 6 : 3);
    }
}

// The new file is written under the first of its nine names where nothing
// stands; what stands at the others is left as it is. With all nine taken no
// file is written at all.
TEST_F(SliderSettingsTest, WhatStandsAtTheNewFilesNamesIsLeftAlone) {
    MakeFolders(DataFolder());
    WriteBytes(DataFolder() + "/tovrala.~1", "notes");
    MakeFolders(DataFolder() + "/tovrala.~2");
    ASSERT_EQ(symlink((folder / "nowhere").c_str(), (DataFolder() + "/tovrala.~3").c_str()), 0);
    theSettings.EnsureFile();
    EXPECT_EQ(ReadBytes(IniPath()), JoinCrLf(kBuiltInFileLines));
    EXPECT_EQ(ReadBytes(DataFolder() + "/tovrala.~1"), "notes");
    EXPECT_TRUE(std::filesystem::is_directory(DataFolder() + "/tovrala.~2"));
    EXPECT_TRUE(std::filesystem::is_symlink(DataFolder() + "/tovrala.~3"));
    EXPECT_FALSE(std::filesystem::exists(folder / "nowhere"));
    EXPECT_FALSE(std::filesystem::exists(DataFolder() + "/tovrala.~4"));

    std::filesystem::remove(IniPath());
    for (char digit = '4'; digit <= '9'; ++digit) WriteBytes(DataFolder() + "/tovrala.~" + digit, "notes");
    const auto before = Snapshot(folder.Path());
    theSettings.EnsureFile();
    EXPECT_EQ(Snapshot(folder.Path()), before);
    EXPECT_FALSE(theSettings.Load());
}

// A symbolic link at the settings file's path is never followed to make the
// file where it points (outside the game folder, say): it stays as it is.
TEST_F(SliderSettingsTest, ALinkThatPointsNowhereIsNotFollowed) {
    MakeFolders(DataFolder());
    MakeFolders(folder / "elsewhere");
    const std::string target = folder / "elsewhere/tovrala.ini";
    ASSERT_EQ(symlink(target.c_str(), IniPath().c_str()), 0);
    theSettings.EnsureFile();
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(std::filesystem::read_symlink(IniPath()), target);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(DataFolder()), {}), 1);
    EXPECT_FALSE(theSettings.Load());
}

TEST_F(SliderSettingsTest, APathBeyond260CharactersIsRefusedNotCut) {
    // The settings file's path is the game directory followed by these
    // 33 characters; it may hold at most 260.
    const std::string relative = "quarnsby_mods/Tovrala/tovrala.ini";
    ASSERT_EQ(relative.size(), 33u);
    struct Case {
        const char* name;
        std::size_t directoryLength;  // the game directory, its final separator included
        bool accepted;
    };
    const Case cases[] = {
        {"a path of exactly 260 characters", 227, true},
        {"a path of 261 characters, cut it would end in \"tovrala.in\"", 228, false},
        {"a path of 264 characters, cut it would end in \"tovrala\"", 231, false},
        {"an executable path beyond 260 characters", 278, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The game directory: the scratch folder and one folder of the length needed.
        const std::size_t nameLength = c.directoryLength - folder.Path().size() - 2;
        ASSERT_LE(nameLength, 255u);
        const std::string directory = folder.Path() + "/" + std::string(nameLength, 'd') + "/";
        ASSERT_EQ(directory.size(), c.directoryLength);
        const std::string iniPath = directory + relative;
        MakeFolders(directory + "quarnsby_mods/Tovrala");
        Bind(directory + "game.exe");
        theSettings = SliderSettings{};
        const std::string file = "[Settings]\r\nIconGap=77\r\n";

        if (c.accepted) {
            theSettings.EnsureFile();
            EXPECT_EQ(ReadBytes(iniPath), JoinCrLf(kBuiltInFileLines));
            WriteBytes(iniPath, file);
            EXPECT_TRUE(theSettings.Load());
            EXPECT_EQ(theSettings.IconGap, 77);
        } else {
            // A settings file where the cut path would point: never created, read or written.
            const std::string cutPath = iniPath.substr(0, 260);
            WriteBytes(cutPath, file);
            const auto before = Snapshot(folder.Path());
            theSettings.EnsureFile();
            EXPECT_EQ(Snapshot(folder.Path()), before) << "something was created or changed";
            EXPECT_FALSE(theSettings.Load());
            // Nor is a settings file at the full path read.
            WriteBytes(iniPath, file);
            EXPECT_FALSE(theSettings.Load());
            ExpectSameSettings(theSettings, SliderSettings{});
            EXPECT_EQ(ReadBytes(cutPath), file);
        }
        std::filesystem::remove_all(directory);
        std::filesystem::remove_all(iniPath.substr(0, 260));
    }
}

// A path's characters count as Windows counts them, in UTF-16 units, never
// as bytes: a path of 260 characters fits (in Cyrillic it takes 520 bytes),
// one of 261 does not, and a character beyond the basic plane counts twice.
TEST_F(SliderSettingsTest, APathsCharactersCountAsWindowsCountsThem) {
    const std::string relative = "quarnsby_mods/Tovrala/tovrala.ini";
    struct Case {
        const char* name;
        const char* letter;  // one character in UTF-8
        std::size_t units;   // its UTF-16 units
        std::size_t pathUnits;
        bool accepted;
    };
    const Case cases[] = {
        {"260 characters, the folders' names in Cyrillic", "\xD0\xB4", 1, 260, true},
        {"261 characters, in Cyrillic", "\xD0\xB4", 1, 261, false},
        {"260 units, of characters beyond the basic plane", "\xF0\x9F\x98\x80", 2, 260, true},
        {"261 units, of characters beyond the basic plane", "\xF0\x9F\x98\x80", 2, 261, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The game directory, its last separator included, of pathUnits less
        // the relative path's: folders of up to 40 letters, padded with 'd'.
        const std::size_t directoryUnits = c.pathUnits - relative.size();
        std::string directory = folder.Path() + "/";
        std::size_t units = directory.size();
        while (units + 40 * c.units + 1 < directoryUnits - 2 * c.units - 1) {
            for (int i = 0; i < 40; ++i) directory += c.letter;
            directory += '/';
            units += 40 * c.units + 1;
        }
        while (units + c.units + 1 <= directoryUnits) {
            directory += c.letter;
            units += c.units;
        }
        directory.append(directoryUnits - 1 - units, 'd');
        directory += '/';
        ASSERT_EQ(Platform::Utf16Length(directory.c_str()) + relative.size(), c.pathUnits);
        ASSERT_GT(directory.size() + relative.size(), 260u + 100u) << "the path takes far more bytes than characters";
        MakeFolders(directory + "quarnsby_mods/Tovrala");
        Bind(directory + "game.exe");
        theSettings.EnsureFile();
        EXPECT_EQ(ReadBytes(directory + relative).has_value(), c.accepted);
        EXPECT_EQ(theSettings.Load(), c.accepted);
        std::filesystem::remove_all(directory.substr(0, directory.find('/', folder.Path().size() + 1)));
    }
}

// ---------------------------------------------------------------- the game directory

using GameDirectoryTest = HostFixture;

TEST_F(GameDirectoryTest, CutAfterTheLaterOfTheLastBackslashAndTheLastSlash) {
    struct Case {
        const char* mainModulePath;
        const char* expected;  // for the relative path "x"
    };
    const Case cases[] = {
        {"C:\\Games\\III/game.exe", "C:\\Games\\III/x"},
        {"/a/b\\c.exe", "/a/b\\x"},
        {"C:/Games\\III\\game.exe", "C:/Games\\III\\x"},
        {"C:\\game.exe", "C:\\x"},
        {"/games/iii/", "/games/iii/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mainModulePath);
        Bind(c.mainModulePath);
        const char* path = Kit::GameDirectoryPath("x");
        ASSERT_NE(path, nullptr);
        EXPECT_STREQ(path, c.expected);
        EXPECT_STREQ(Kit::GameDirectoryPath("longer\\name.ini"),
                     (std::string(c.expected, std::strlen(c.expected) - 1) + "longer\\name.ini").c_str())
            << "the next call overwrites the path";
    }
}

// The host's own narrow file calls get a file of the game directory by the
// path relative to it where the game directory is the process's current
// folder, as the host names its own files; elsewhere by the full path, which
// on Linux is the narrow path itself, whatever the folder is called.
TEST_F(GameDirectoryTest, TheHostsFileCallsGetAPathRelativeToTheCurrentFolder) {
    const char* relative = "quarnsby_mods\\Tovrala\\radio_iii.txd";
    for (const std::string name :
         {"game", "\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0", "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0"}) {
        SCOPED_TRACE(name);
        const std::string directory = folder / name;
        MakeFolders(directory);
        Bind(directory + "/game.exe");
        EXPECT_STREQ(Kit::NarrowGamePath(relative), (directory + "/" + relative).c_str());
        const std::filesystem::path before = std::filesystem::current_path();
        std::filesystem::current_path(directory);
        EXPECT_STREQ(Kit::NarrowGamePath(relative), relative);
        std::filesystem::current_path(folder.Path());
        EXPECT_STREQ(Kit::NarrowGamePath(relative), (directory + "/" + relative).c_str());
        std::filesystem::current_path(before);
    }
    Bind(folder.Path() + "/" + std::string(240, 'd') + "/game.exe");
    EXPECT_EQ(Kit::NarrowGamePath(relative), nullptr) << "a path too long for the composed one";
}

TEST_F(GameDirectoryTest, WithoutAMainModulePathTheKitShowsItsMessageOnce) {
    host->Link().mainModulePath = nullptr;
    ASSERT_TRUE(Kit::Attach(&host->Link(), Edition::III));
    testing::internal::CaptureStderr();
    Kit::GameDirectoryPath("x");
    Kit::GameDirectoryPath("y");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "plugin-sdk: FILESYSTEM\nFailed to retrieve game dir path\n");
}

}  // namespace
}  // namespace settings_test
