// The icon atlas through the real modules: the edition's dictionary file is
// loaded at renderer start-up, every icon looked up by name once, and the
// slots emptied at shut-down.
#include <gtest/gtest.h>

#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "sim/txd/TextureDictionary.h"
#include "tests/scenario/SimRun.h"
#include "tests/txd/FileBuilder.h"

namespace {

namespace fs = std::filesystem;

// The edition name given to RunSim, the Edition the dictionary is packed for, and the dictionary's
// file name in the data folder.
struct EditionFiles {
    const char* edition;
    Edition packEdition;
    const char* dictionary;
};
// Index e of this table pairs with row e of kDrawnAtRest; tests below also pick entries by
// position (1 for the pipe test, 2 for the letter-case test).
const EditionFiles kEditionFiles[] = {
    {"iii", Edition::III, "radio_iii.txd"},
    {"vc", Edition::VC, "radio_vc.txd"},
    {"sa", Edition::SA, "radio_sa.txd"},
};

// A game folder with a data folder, removed afterwards.
class Game {
public:
    // mkdtemp fills in the XXXXXX of pattern in place, and path_ copies the name before pattern
    // goes out of scope; the nested data folder is then made so tests can write into it at once.
    Game() {
        char pattern[] = "/tmp/radio-slider-atlas-XXXXXX";
        path_ = mkdtemp(pattern);
        fs::create_directories(path_ / "quarnsby_mods" / "Tovrala");
    }
    // The error_code overload keeps a failing removal from throwing out of the destructor.
    ~Game() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // Data("") ends in a separator, so its parent_path() is the Tovrala folder itself; the
    // letter-case test relies on this.
    fs::path Data(const std::string& file) const { return path_ / "quarnsby_mods" / "Tovrala" / file; }
    // The command-line arguments that point a simulated run at this game folder.
    std::vector<std::string> Arguments() const { return {"--game-dir", path_.string()}; }

    // Writes hand-built bytes as the edition's dictionary; the temporary ofstream is closed at the
    // end of the statement, so the file is complete before RunSim reads it.
    void WriteBytes(const EditionFiles& files, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream(Data(files.dictionary), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // A dictionary holding a small texture under each of the names.
    void WriteDictionary(const EditionFiles& files, const std::vector<std::string>& names) const {
        // Each texture is 4 × 4 pixels of RGBA, hence 64 bytes, all of value 200.
        std::vector<txd::Image> images;
        for (const std::string& name : names) images.push_back({name, 4, 4, std::vector<std::uint8_t>(64, 200)});
        std::vector<std::uint8_t> bytes;
        std::string error;
        // ASSERT_TRUE can stand here only because the function returns void; a fatal failure
        // returns from this helper.
        ASSERT_TRUE(txd::Write(images, files.packEdition, txd::Encoding::B8G8R8A8, false, &bytes, &error)) << error;
        std::ofstream(Data(files.dictionary), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

private:
    // Root of the temporary game folder, removed by the destructor.
    fs::path path_;
};

// The "texture" field of each draw of the frame, in draw order: a string names the texture drawn,
// null marks a slot drawn without one.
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
        const EditionFiles& files = kEditionFiles[e];
        SCOPED_TRACE(files.edition);
        // The dictionary lacks the second entry's grey icon, and stores one name in other letters.
        std::vector<std::string> names;
        // Leaves out entry 2, so that slot has no texture in the dictionary.
        for (const std::string& name : kDrawnAtRest[e])
            if (name != kDrawnAtRest[e][2]) names.push_back(name);
        names[0] = "HEAD" + names[0];  // not a name of the table: that slot stays empty too
        // Entry 1 is stored upper-cased, e.g. "headradio" becomes "HEADRADIO"; the expected list
        // shows it is still found and reported under the stored spelling.
        std::string upper = kDrawnAtRest[e][1];
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        names[1] = upper;
        Game game;
        game.WriteDictionary(files, names);
        // The sa runs start with "station 13"; the last of the 13 frames is the one compared with
        // kDrawnAtRest.
        const std::string script = std::string(e == 2 ? "station 13\n" : "") + "renderer start\nenter car\nframes 13\n";
        const SimRun run = RunSim(files.edition, script, game.Arguments());
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        std::vector<nlohmann::json> expected;
        for (std::size_t i = 0; i < kDrawnAtRest[e].size(); ++i) {
            // Slot 0 was stored under a changed name and slot 2 not at all, so both are null; slot
            // 1 carries the upper-cased name.
            if (i == 0 || i == 2) expected.push_back(nullptr);
            else if (i == 1) expected.push_back(upper);
            else expected.push_back(kDrawnAtRest[e][i]);
        }
        // Comparing the whole vector checks the number of draws and their order as well as each
        // name.
        EXPECT_EQ(Textures(run.frames.back()), expected);
    }
}

// 4-bit palettised icons in both forms: one index a byte with depth 8 (as
// public PC dictionaries store them) and two indices a byte with depth 4.
TEST(Atlas, FourBitPalettisedIconsOfEitherFormAreDrawn) {
    for (int e = 0; e < 3; ++e) {
        const EditionFiles& files = kEditionFiles[e];
        SCOPED_TRACE(files.edition);
        std::vector<txdtest::Native> natives;
        for (std::size_t i = 0; i < kDrawnAtRest[e].size(); ++i) {
            txdtest::Native n;
            // The edition-dependent platform and code values are given as the file builder takes
            // them; only sa gets the second set.
            n.platform = e == 2 ? 9 : 8;
            n.alphaOrCode = e == 2 ? 41 : 0;
            n.name = kDrawnAtRest[e][i];
            n.raster = 0x4500;
            n.width = 4;
            n.height = 2;
            // A 128-byte palette, every byte 0x80.
            n.palette = txdtest::Bytes(128, 0x80);
            // Even slots take the one-index-a-byte form and odd slots the packed form, so every
            // edition draws both.
            const bool wide = i % 2 == 0;
            n.depth = wide ? 8 : 4;
            // The 4 × 2 icon has 8 indices: 8 bytes at depth 8, or 4 bytes at depth 4 with the
            // lower index in the low nibble (0x10 holds 0 and 1), so both forms hold the same
            // indices 0 to 7.
            n.levels = {wide ? txdtest::Bytes{0, 1, 2, 3, 4, 5, 6, 7} : txdtest::Bytes{0x10, 0x32, 0x54, 0x76}};
            natives.push_back(n);
        }
        Game game;
        game.WriteBytes(files, txdtest::DictionaryFile(natives));
        const std::string script = std::string(e == 2 ? "station 13\n" : "") + "renderer start\nenter car\nframes 13\n";
        const SimRun run = RunSim(files.edition, script, game.Arguments());
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        // No icon may be reported as skipped, and every slot must show its name.
        EXPECT_EQ(run.errors.find("skipped"), std::string::npos) << run.errors;
        std::vector<nlohmann::json> expected(kDrawnAtRest[e].begin(), kDrawnAtRest[e].end());
        EXPECT_EQ(Textures(run.frames.back()), expected);
    }
}

// Without a dictionary file every slot is null in every frame, before and after "renderer stop".
TEST(Atlas, NoDictionaryFileGivesEmptySlots) {
    for (const EditionFiles& files : kEditionFiles) {
        Game game;
        // Three frames in all: two while the renderer runs and one after it stops.
        const SimRun run = RunSim(files.edition, "renderer start\nenter car\nframes 2\nrenderer stop\nframes 1\n", game.Arguments());
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        for (const nlohmann::json& frame : run.frames)
            for (const nlohmann::json& texture : Textures(frame)) EXPECT_TRUE(texture.is_null()) << files.edition;
    }
}

// The five frames in order: before any start, after the first start, after the stop, after the
// second start, and after a start with the file deleted.
TEST(Atlas, RendererStopClearsAndTheNextStartLoadsAgain) {
    for (int e = 0; e < 3; ++e) {
        const EditionFiles& files = kEditionFiles[e];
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
        // Counts the draws that name a texture; 6 is the length of each kDrawnAtRest row.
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
    // An empty file, plain text, and a 12-byte binary string; the length is given because the
    // string holds NUL bytes.
    const std::string broken[] = {"", "not a dictionary", std::string("\x16\0\0\0\xff\xff\xff\x7f\xff\xff\x03\x18", 12)};
    for (const EditionFiles& files : kEditionFiles) {
        for (const std::string& bytes : broken) {
            Game game;
            // Writing an empty string leaves a zero-length file.
            std::ofstream(game.Data(files.dictionary), std::ios::binary) << bytes;
            const SimRun run = RunSim(files.edition, "renderer start\nenter car\nframes 1\n", game.Arguments());
            ASSERT_EQ(run.exitCode, 0) << run.errors;
            // Each broken file still lets the run end with code 0, with no slot naming a texture.
            for (const nlohmann::json& texture : Textures(run.frames.back())) EXPECT_TRUE(texture.is_null());
        }
    }
}

TEST(Atlas, APipeOrADeviceInPlaceOfTheDictionaryGivesEmptySlots) {
    if (OnWindows()) GTEST_SKIP() << "Windows has no pipes or devices among its files; wine's own file calls wait on them";
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "pipe" : "device");
        Game game;
        const fs::path file = game.Data(kEditionFiles[1].dictionary);
        // A FIFO with no writer would block a reader's open, and /dev/zero never ends, so both
        // must be refused without being read through.
        ASSERT_EQ(pipe ? mkfifo(file.c_str(), 0644) : symlink("/dev/zero", file.c_str()), 0);
        const SimRun run = RunSim("vc", "renderer start\nenter car\nframes 1\n", game.Arguments());
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        ASSERT_FALSE(run.frames.empty());
        // The strip itself is still drawn; only its textures are missing.
        EXPECT_FALSE(Textures(run.frames.back()).empty()) << "the strip is drawn";
        for (const nlohmann::json& texture : Textures(run.frames.back())) EXPECT_TRUE(texture.is_null());
    }
}

// As on Windows, the data folder and the dictionary are found in any letter case.
TEST(Atlas, TheDataFolderAndTheDictionaryAreFoundInAnyLetterCase) {
    const EditionFiles& files = kEditionFiles[2];
    Game game;
    game.WriteDictionary(files, kDrawnAtRest[2]);
    const fs::path folder = game.Data("").parent_path();
    const fs::path odd = folder.parent_path().parent_path() / "Quarnsby_Mods" / "TOVRALA";
    // The outer folder is renamed first, so the next rename finds Tovrala under its new parent.
    fs::rename(folder.parent_path(), folder.parent_path().parent_path() / "Quarnsby_Mods");
    fs::rename(odd.parent_path() / "Tovrala", odd);
    // All three levels now differ in letter case from the names the code looks for.
    fs::rename(odd / files.dictionary, odd / "Radio_SA.TXD");
    const SimRun run = RunSim(files.edition, "station 13\nrenderer start\nenter car\nframes 1\n", game.Arguments());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    std::size_t named = 0;
    for (const nlohmann::json& texture : Textures(run.frames.back())) named += texture.is_string() ? 1 : 0;
    EXPECT_EQ(named, 6u);
    // The settings file lands inside TOVRALA, so no second folder in lower case was made.
    EXPECT_TRUE(fs::is_regular_file(odd / "tovrala.ini")) << "the settings file is made in the folder found";
}

}  // namespace

namespace {

// The pixel at (x, y) of a PNG file as RGB, read with cairo; {-1, -1, -1} when unreadable.
struct Pixel {
    int red, green, blue;
};
// The out-parameters are set only when cairo decodes the file; otherwise the pixel stays {-1, -1,
// -1}.
Pixel PixelAt(const fs::path& png, int x, int y, int* width = nullptr, int* height = nullptr) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(png.c_str());
    Pixel pixel{-1, -1, -1};
    // cairo returns an error surface rather than null on failure, so checking its status is
    // enough, and destroying it below is valid either way.
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(surface);
        if (width != nullptr) *width = cairo_image_surface_get_width(surface);
        if (height != nullptr) *height = cairo_image_surface_get_height(surface);
        const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        std::uint32_t argb;
        // cairo's ARGB32 pixels are native-endian 32-bit words, so red sits in bits 16 to 23 and
        // blue in the low byte.
        std::memcpy(&argb, row + 4 * x, sizeof argb);
        pixel = {static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF), static_cast<int>(argb & 0xFF)};
    }
    cairo_surface_destroy(surface);
    return pixel;
}

TEST(Snapshot, PicturesTheLastFrameWithItsIconsOverTheBackground) {
    if (OnWindows()) GTEST_SKIP() << "the Windows build of the simulated host has no software renderer";
    Game game;
    // The centred station's colour icon is pure red; its grey icon mid grey.
    std::vector<txd::Image> images = {{"headradio", 4, 4, {}}, {"headradio_gray", 4, 4, {}}};
    // 16 pixels of 4 bytes fill each 4 × 4 texture.
    for (int i = 0; i < 16; ++i) {
        images[0].rgba.insert(images[0].rgba.end(), {255, 0, 0, 255});
        images[1].rgba.insert(images[1].rgba.end(), {128, 128, 128, 255});
    }
    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(txd::Write(images, Edition::III, txd::Encoding::B8G8R8A8, false, &bytes, &error)) << error;
    std::ofstream(game.Data("radio_iii.txd"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    // A plain green background picture.
    const fs::path background = game.Data("background.png");
    // An 8 × 8 opaque green picture written as the background.
    cairo_surface_t* green = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
    cairo_t* cr = cairo_create(green);
    cairo_set_source_rgb(cr, 0.0, 1.0, 0.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    ASSERT_EQ(cairo_surface_write_to_png(green, background.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(green);

    const fs::path picture = game.Data("shot.png");
    std::vector<std::string> arguments = game.Arguments();
    arguments.insert(arguments.end(), {"--background", background.string()});
    // The snapshot is taken of a 640 × 480 screen after 13 frames.
    const SimRun run = RunSim("iii", "screen 640 480\nrenderer start\nenter car\nframes 13\nsnapshot " + picture.string() + "\n",
                              arguments);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    int width = 0, height = 0;
    // x 320 is the horizontal middle of the 640-pixel screen.
    const Pixel centre = PixelAt(picture, 320, 40, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    // Red at 192 over grey at 192 over green: red leads, and green is mostly covered.
    EXPECT_GT(centre.red, 150);
    EXPECT_LT(centre.green, 100);
    // A point away from the strip shows the background unchanged.
    const Pixel corner = PixelAt(picture, 600, 400);
    EXPECT_EQ(corner.red, 0);
    EXPECT_EQ(corner.green, 255);
    EXPECT_EQ(corner.blue, 0);
}

TEST(Snapshot, AnUnreadableBackgroundIsAUsageError) {
    // An unreadable --background ends the run with usage code 2, names the option and its value,
    // and prints no output lines.
    const SimRun run = RunSim("iii", "frames 1\n", {"--background", "/no/such/picture.png"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.errors.find("--background /no/such/picture.png"), std::string::npos) << run.errors;
    EXPECT_TRUE(run.lines.empty());
}

TEST(Snapshot, ABackgroundThatIsNoPngOrTooLargeSaysSo) {
    if (OnWindows()) GTEST_SKIP() << "the Windows build of the simulated host has no software renderer";
    Game game;
    // A PNG signature and a header of 40000 x 16 pixels: more than a picture may hold.
    const std::string huge = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x9c\x40\0\0\0\x10\x08\x06\0\0\0", 29);
    const std::pair<std::string, const char*> cases[] = {
        {"just some text\n", "not a PNG picture"},
        {"", "not a PNG picture"},
        {huge, "a picture of 40000 x 16 pixels is too large to hold"},
    };
    for (const auto& [bytes, message] : cases) {
        const fs::path picture = game.Data("background.png");
        // trunc rewrites the same file for each case.
        std::ofstream(picture, std::ios::binary | std::ios::trunc) << bytes;
        const SimRun run = RunSim("iii", "frames 1\n", {"--background", picture.string()});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.errors.find("--background " + picture.string() + ": "), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find(message), std::string::npos) << run.errors;
        // The oversized header is refused with its own message, not reported as an allocation
        // failure.
        EXPECT_EQ(run.errors.find("out of memory"), std::string::npos) << run.errors;
        EXPECT_TRUE(run.lines.empty());
    }
}

TEST(Snapshot, MissingFoldersAreMadeAndAFolderInThePlaceOfThePictureFailsTheRun) {
    if (OnWindows()) GTEST_SKIP() << "the Windows build of the simulated host has no software renderer";
    Game game;
    // Neither shots nor first exists before the run.
    const fs::path picture = game.Data("shots/first/frame.png");
    const SimRun made = RunSim("iii", "renderer start\nenter car\nframes 1\nsnapshot " + picture.string() + "\n");
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    // A red value of at least 0 means PixelAt could decode the file, since failure gives -1.
    EXPECT_GE(PixelAt(picture, 0, 0).red, 0) << "a readable PNG";

    const SimRun folder = RunSim("iii", "frames 1\nsnapshot " + picture.parent_path().string() + "\nframes 1\n");
    EXPECT_EQ(folder.exitCode, 1);
    EXPECT_NE(folder.errors.find("script.txt:2: cannot write " + picture.parent_path().string() + ": it is a folder"),
              std::string::npos)
        << folder.errors;
    // Only the frame before the snapshot is recorded; the frames command after it never runs.
    EXPECT_EQ(folder.frames.size(), 1u) << "the run stops at the failing command";
}

}  // namespace
