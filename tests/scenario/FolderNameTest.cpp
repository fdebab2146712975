// The module in a game folder of any name. A folder whose path the system's
// ANSI code page cannot hold (in Cyrillic, in Japanese) works as one in plain
// letters: the settings file is made byte for byte and read back, the icons
// are found, and every frame is the same, whether the game runs from its own
// folder (the host's narrow file calls then get the dictionary's path relative
// to it) or from another (the full path, or its short form). The emulated
// system keeps no short names and has Windows-1252 as its code page: there,
// from another folder, the host cannot open the dictionary, and its log says why.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/StationTables.h"
#include "sim/txd/TextureDictionary.h"
#include "tests/common/CreatedSettingsFile.h"
#include "tests/scenario/SimRun.h"

namespace folder_name_test {
namespace {

namespace fs = std::filesystem;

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

// A game folder of the name, with the edition's data folder and a dictionary
// of every icon, removed afterwards.
class NamedGame {
public:
    NamedGame(const char* name, Edition edition) {
        char pattern[] = "/tmp/radio-slider-named-XXXXXX";
        root_ = mkdtemp(pattern);
        path_ = root_ / fs::path(std::u8string(reinterpret_cast<const char8_t*>(name)));
        fs::create_directories(Data());
        const IconTable table = IconTableOf(edition);
        std::vector<txd::Image> images;
        for (int i = 0; i < table.count; ++i)
            images.push_back({table.names[i], 4, 4, std::vector<std::uint8_t>(64, static_cast<std::uint8_t>(16 * i))});
        std::vector<std::uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(txd::Write(images, edition, txd::Encoding::B8G8R8A8, false, &bytes, &error)) << error;
        std::ofstream(Data() / DictionaryFileName(edition), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~NamedGame() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const fs::path& Path() const { return path_; }
    fs::path Data() const { return path_ / "quarnsby_mods" / "Tovrala"; }
    fs::path Ini() const { return Data() / "tovrala.ini"; }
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

// Distance between neighbouring icon centres in a frame at rest on a 1080-high screen.
float Spacing(const nlohmann::json& frame) {
    std::vector<float> lefts;
    for (const DrawnSprite& d : Draws(frame)) lefts.push_back(d.left);
    std::sort(lefts.begin(), lefts.end());
    lefts.erase(std::unique(lefts.begin(), lefts.end()), lefts.end());
    return lefts.size() < 2 ? 0.0f : lefts[1] - lefts[0];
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
                const NamedGame game(folder.name, e.edition);
                const auto run = [&] {
                    return fromTheGameFolder ? RunSimIn(game.Path().string(), e.name, kScript, game.Arguments())
                                             : RunSim(e.name, kScript, game.Arguments());
                };
                const SimRun created = run();
                ASSERT_EQ(created.exitCode, 0) << created.errors;
                EXPECT_EQ(ReadBytes(game.Ini()), kCreatedSettingsFile);
                std::ofstream(game.Ini(), std::ios::binary) << "[Settings]\r\nIconGap=6\r\n";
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
}  // namespace folder_name_test
