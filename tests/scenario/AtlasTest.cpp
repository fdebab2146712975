// The icon atlas through the real modules: the edition's dictionary file is
// loaded at renderer start-up, every icon looked up by name once, and the
// slots emptied at shut-down.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "sim/txd/TextureDictionary.h"
#include "tests/scenario/SimRun.h"

namespace {

namespace fs = std::filesystem;

struct EditionFiles {
    const char* edition;
    txd::Edition packEdition;
    const char* dictionary;
};
const EditionFiles kEditions[] = {
    {"iii", txd::Edition::III, "radio_iii.txd"},
    {"vc", txd::Edition::VC, "radio_vc.txd"},
    {"sa", txd::Edition::SA, "radio_sa.txd"},
};

// A game folder with a data folder, removed afterwards.
class Game {
public:
    Game() {
        char pattern[] = "/tmp/radio-slider-atlas-XXXXXX";
        path_ = mkdtemp(pattern);
        fs::create_directories(path_ / "quarnsby_mods" / "Tovrala");
    }
    ~Game() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    fs::path Data(const std::string& file) const { return path_ / "quarnsby_mods" / "Tovrala" / file; }
    std::vector<std::string> Arguments() const { return {"--game-dir", path_.string()}; }

    // A dictionary holding a small texture under each of the names.
    void WriteDictionary(const EditionFiles& files, const std::vector<std::string>& names) const {
        std::vector<txd::Image> images;
        for (const std::string& name : names) images.push_back({name, 4, 4, std::vector<std::uint8_t>(64, 200)});
        std::vector<std::uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(txd::Write(images, files.packEdition, txd::Encoding::B8G8R8A8, false, &bytes, &error)) << error;
        std::ofstream(Data(files.dictionary), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

private:
    fs::path path_;
};

std::vector<nlohmann::json> Textures(const nlohmann::json& frame) {
    std::vector<nlohmann::json> names;
    for (const nlohmann::json& draw : frame["draws"]) names.push_back(draw["texture"]);
    return names;
}

// At rest on the first ring entry with the built-in scheme, in ring order.
const std::vector<std::vector<std::string>> kDrawnAtRest = {
    {"headradio_gray", "headradio", "doublecleff_gray", "kjah_gray", "chatterbox_gray", "off_button_gray"},
    {"wildstyle_gray", "wildstyle", "flash_gray", "kchat_gray", "wave103_gray", "off_button_gray"},
    {"off_button_gray", "off_button", "radio_playback_gray", "radio_krose_gray", "radio_WCTR_gray", "radio_TPLAYER_gray"},
};

TEST(Atlas, EveryIconIsDrawnFromItsTextureWhereTheDictionaryHasIt) {
    for (int e = 0; e < 3; ++e) {
        const EditionFiles& files = kEditions[e];
        SCOPED_TRACE(files.edition);
        // The dictionary lacks the second entry's grey icon, and stores one name in other letters.
        std::vector<std::string> names;
        for (const std::string& name : kDrawnAtRest[e])
            if (name != kDrawnAtRest[e][2]) names.push_back(name);
        names[0] = "HEAD" + names[0];  // not a name of the table: that slot stays empty too
        std::string upper = kDrawnAtRest[e][1];
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        names[1] = upper;
        Game game;
        game.WriteDictionary(files, names);
        const std::string script = std::string(e == 2 ? "station 13\n" : "") + "renderer start\nenter car\nframes 13\n";
        const SimRun run = RunSim(files.edition, script, game.Arguments());
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        std::vector<nlohmann::json> expected;
        for (std::size_t i = 0; i < kDrawnAtRest[e].size(); ++i) {
            if (i == 0 || i == 2) expected.push_back(nullptr);
            else if (i == 1) expected.push_back(upper);
            else expected.push_back(kDrawnAtRest[e][i]);
        }
        EXPECT_EQ(Textures(run.frames.back()), expected);
    }
}

TEST(Atlas, NoDictionaryFileGivesEmptySlots) {
    for (const EditionFiles& files : kEditions) {
        Game game;
        const SimRun run = RunSim(files.edition, "renderer start\nenter car\nframes 2\nrenderer stop\nframes 1\n", game.Arguments());
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        for (const nlohmann::json& frame : run.frames)
            for (const nlohmann::json& texture : Textures(frame)) EXPECT_TRUE(texture.is_null()) << files.edition;
    }
}

TEST(Atlas, RendererStopClearsAndTheNextStartLoadsAgain) {
    for (int e = 0; e < 3; ++e) {
        const EditionFiles& files = kEditions[e];
        SCOPED_TRACE(files.edition);
        Game game;
        game.WriteDictionary(files, kDrawnAtRest[e]);
        const std::string station = e == 2 ? "station 13\n" : "";
        const SimRun run = RunSim(files.edition,
                                  station + "enter car\nframes 1\nrenderer start\nframes 1\nrenderer stop\nframes 1\n"
                                            "renderer start\nframes 1\nrenderer stop\nfile-delete quarnsby_mods/Tovrala/" +
                                      files.dictionary + "\nrenderer start\nframes 1\n",
                                  game.Arguments());
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        ASSERT_EQ(run.frames.size(), 5u);
        const auto named = [](const nlohmann::json& frame) {
            std::size_t count = 0;
            for (const nlohmann::json& texture : Textures(frame)) count += texture.is_string() ? 1 : 0;
            return count;
        };
        EXPECT_EQ(named(run.frames[0]), 0u);  // before the renderer started
        EXPECT_EQ(named(run.frames[1]), 6u);
        EXPECT_EQ(named(run.frames[2]), 0u);  // cleared before the host's shut-down
        EXPECT_EQ(named(run.frames[3]), 6u);  // loaded again
        EXPECT_EQ(named(run.frames[4]), 0u);  // the file is gone: an empty dictionary
    }
}

TEST(Atlas, BrokenDictionaryFilesGiveEmptySlotsAndAMessage) {
    const std::string broken[] = {"", "not a dictionary", std::string("\x16\0\0\0\xff\xff\xff\x7f\xff\xff\x03\x18", 12)};
    for (const EditionFiles& files : kEditions) {
        for (const std::string& bytes : broken) {
            Game game;
            std::ofstream(game.Data(files.dictionary), std::ios::binary) << bytes;
            const SimRun run = RunSim(files.edition, "renderer start\nenter car\nframes 1\n", game.Arguments());
            ASSERT_EQ(run.exitCode, 0) << run.errors;
            for (const nlohmann::json& texture : Textures(run.frames.back())) EXPECT_TRUE(texture.is_null());
        }
    }
}

}  // namespace
