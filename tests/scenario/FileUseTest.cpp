// What the host logs of the files the module reads: each use of its settings
// file and its dictionary with the path, the icon names found and missing at
// renderer start, and the warning for a game folder without a data folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/StationTables.h"
#include "sim/txd/TextureDictionary.h"
#include "tests/scenario/SimRun.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSettingsPath = "quarnsby_mods/Tovrala/tovrala.ini";
// Where the module writes a new settings file before it takes its name.
constexpr const char* kFreshPath = "quarnsby_mods/Tovrala/tovrala.~1";

struct EditionPack {
    const char* edition;
    Edition plugin;
    Edition pack;
};
constexpr EditionPack kPacks[] = {
    {"iii", Edition::III, Edition::III},
    {"vc", Edition::VC, Edition::VC},
    {"sa", Edition::SA, Edition::SA},
};

// A game folder of its own for one run, removed afterwards.
class FileUseGame {
public:
    explicit FileUseGame(const EditionPack& pack) : pack_(pack) {
        char pattern[] = "/tmp/radio-slider-files-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~FileUseGame() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    fs::path Data() const { return path_ / "quarnsby_mods" / "Tovrala"; }
    std::string DictionaryPath() const {
        return std::string("quarnsby_mods/Tovrala/") + DictionaryFileName(pack_.plugin);
    }
    std::vector<std::string> Arguments() const { return {"--game-dir", path_.string()}; }

    // The edition's icon names, less those left out.
    std::vector<std::string> IconNames(const std::vector<std::string>& leftOut = {}) const {
        const IconTable table = IconTableOf(pack_.plugin);
        std::vector<std::string> names;
        for (int i = 0; i < table.count; ++i) {
            if (std::find(leftOut.begin(), leftOut.end(), table.names[i]) == leftOut.end())
                names.push_back(table.names[i]);
        }
        return names;
    }
    void MakeDataFolder() const { fs::create_directories(Data()); }
    void WriteSettings(const std::string& text) const { std::ofstream(Data() / "tovrala.ini") << text; }
    void WriteDictionary(const std::vector<std::string>& names) const {
        std::vector<txd::Image> images;
        for (const std::string& name : names) images.push_back({name, 4, 4, std::vector<std::uint8_t>(64, 200)});
        std::vector<std::uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(txd::Write(images, pack_.pack, txd::Encoding::B8G8R8A8, false, &bytes, &error)) << error;
        std::ofstream(Data() / DictionaryFileName(pack_.plugin), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

private:
    EditionPack pack_;
    fs::path path_;
};

// One file use as the log gives it.
struct Use {
    std::string event;
    std::string path;
    bool writing;
    bool opened;
    bool operator==(const Use&) const = default;
};
void PrintTo(const Use& use, std::ostream* out) {
    *out << use.event << " " << use.path << (use.writing ? " writing" : " reading")
         << (use.opened ? " opened" : " not opened");
}

std::vector<Use> FileUses(const SimRun& run) {
    std::vector<Use> uses;
    for (const nlohmann::json& line : run.lines) {
        if (!line.contains("path")) continue;
        uses.push_back({line["event"], line["path"], line["writing"], line["opened"]});
    }
    return uses;
}

std::vector<std::string> Names(const nlohmann::json& list) {
    std::vector<std::string> names;
    for (const nlohmann::json& name : list) names.push_back(name);
    return names;
}

struct FileUseCase {
    const char* what;
    const EditionPack& pack;
    std::function<void(const FileUseGame&)> setUp;
    // The uses of the first renderer start, in order; the second start reads
    // the settings and the dictionary as they then are.
    std::function<std::vector<Use>(const FileUseGame&)> uses;
    std::vector<std::string> missing;  // icon names left out of the dictionary, missing at renderer start
    bool dictionaryRead;               // whether there is a dictionary to find the icons in
    bool warned;                       // the game folder has no data folder
};
void PrintTo(const FileUseCase& c, std::ostream* out) { *out << c.what; }

const Use kSettingsRead{"settings", kSettingsPath, false, true};
const Use kSettingsMissing{"settings", kSettingsPath, false, false};
const Use kSettingsWritten{"settings", kSettingsPath, true, true};
const Use kSettingsNotWritten{"settings", kSettingsPath, true, false};
const Use kFreshWritten{"file", kFreshPath, true, true};
const Use kFreshRead{"file", kFreshPath, false, true};
const Use kFreshNotMade{"file", kFreshPath, true, false};

const FileUseCase kCases[] = {
    {"settings and a whole pack are read", kPacks[1],
     [](const FileUseGame& game) {
         game.MakeDataFolder();
         game.WriteSettings("[Settings]\nIconGap=3\n");
         game.WriteDictionary(game.IconNames());
     },
     [](const FileUseGame& game) {
         return std::vector<Use>{kSettingsRead, {"dictionary", game.DictionaryPath(), false, true}};
     },
     {}, true, false},
    {"a missing settings file is looked for, written beside (made, its keys, the header's pass, the values read "
     "back), moved into place and read",
     kPacks[0],
     [](const FileUseGame& game) {
         game.MakeDataFolder();
         game.WriteDictionary(game.IconNames());
     },
     [](const FileUseGame& game) {
         return std::vector<Use>{kSettingsMissing, kFreshWritten,  kFreshRead,
                                 kFreshWritten,    kFreshRead,     kSettingsWritten,
                                 kSettingsRead,    {"dictionary", game.DictionaryPath(), false, true}};
     },
     {}, true, false},
    {"a pack without two icons names both missing", kPacks[1],
     [](const FileUseGame& game) {
         game.MakeDataFolder();
         game.WriteSettings("[Settings]\n");
         game.WriteDictionary(game.IconNames({"flash", "kchat_gray"}));
     },
     [](const FileUseGame& game) {
         return std::vector<Use>{kSettingsRead, {"dictionary", game.DictionaryPath(), false, true}};
     },
     {"flash", "kchat_gray"}, true, false},
    {"a folder in the settings file's place is neither read nor written: the file written beside cannot take its "
     "name",
     kPacks[2],
     [](const FileUseGame& game) {
         fs::create_directories(game.Data() / "tovrala.ini");
         game.WriteDictionary(game.IconNames());
     },
     [](const FileUseGame& game) {
         return std::vector<Use>{kSettingsMissing, kFreshWritten,       kFreshRead,
                                 kFreshWritten,    kFreshRead,          kSettingsNotWritten,
                                 kSettingsMissing, {"dictionary", game.DictionaryPath(), false, true}};
     },
     {}, true, false},
    {"a game folder without the data folder is warned of", kPacks[2], [](const FileUseGame&) {},
     [](const FileUseGame& game) {
         return std::vector<Use>{kSettingsMissing, kFreshNotMade, kSettingsMissing,
                                 {"dictionary", game.DictionaryPath(), false, false}};
     },
     {}, false, true},
};

class ModuleFiles : public ::testing::TestWithParam<FileUseCase> {};

TEST_P(ModuleFiles, EachUseIsLoggedWithItsPathAndTheIconsFoundAndMissing) {
    const FileUseCase& c = GetParam();
    const FileUseGame game(c.pack);
    c.setUp(game);
    const SimRun run = RunSim(c.pack.edition, "renderer start\nframes 1\nrenderer stop\n", game.Arguments());
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    const bool warned = run.errors.find("has no data folder quarnsby_mods/Tovrala: the module will find no settings "
                                        "and no icons there") != std::string::npos;
    EXPECT_EQ(warned, c.warned) << run.errors;

    const nlohmann::json* start = run.Event("renderer-start");
    ASSERT_NE(start, nullptr);
    // Without a dictionary the module looks its icons up in an empty one: all are missing.
    EXPECT_EQ(Names((*start)["iconsFound"]), c.dictionaryRead ? game.IconNames(c.missing) : std::vector<std::string>{});
    EXPECT_EQ(Names((*start)["iconsMissing"]), c.dictionaryRead ? c.missing : game.IconNames());

    // The uses stand between the load line and the renderer start they belong to.
    std::vector<Use> beforeStart;
    for (const nlohmann::json& line : run.lines) {
        if (line["event"] == "renderer-start") break;
        if (line.contains("path")) beforeStart.push_back({line["event"], line["path"], line["writing"], line["opened"]});
    }
    EXPECT_EQ(beforeStart, c.uses(game));
    EXPECT_EQ(FileUses(run).size(), beforeStart.size()) << "a use after the renderer started";
}

INSTANTIATE_TEST_SUITE_P(Games, ModuleFiles, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FileUseCase>& info) {
                             return "case_" + std::to_string(info.index);
                         });

}  // namespace
