// The Windows build of the pack tool as modders run it: paths as Windows
// gives them (a drive letter, backslashes, a folder with spaces and
// non-ASCII letters), a path too long for Windows refused, DXT dictionaries
// written to the same bytes and read with the same texels as the Linux
// build (both through libsquish), and a picture of the largest size packed
// within what a 32-bit process holds.
#include "tests/txd/PackToolFixture.h"

namespace fs = std::filesystem;
using namespace packtest;

namespace {

class WindowsPackTool : public PackTool {
protected:
    void SetUp() override {
        if (!HasWindowsBuild()) GTEST_SKIP() << "no Windows build of the pack tool (the release tree is not given)";
        PackTool::SetUp();
    }

    // A run of the Linux build between runs of the Windows build.
    ToolRun LinuxTool(const std::string& args) {
        const std::string program = program_;
        const bool windows = windows_;
        program_ = ShellQuote(RADIO_SLIDER_PACK);
        windows_ = false;
        ToolRun run = Tool(args);
        program_ = program;
        windows_ = windows;
        return run;
    }
};

TEST_F(WindowsPackTool, PacksAFolderWithSpacesAndNonAsciiLettersGivenAsWindowsPaths) {
    const fs::path icons = dir_ / "my icons \xC3\xA9t\xC3\xA9 \xD0\xB8\xD0\xBA";  // "my icons été ик"
    fs::create_directories(icons);
    WritePng(icons / "emotion.png", RandomPng(4, 4, 30));
    WritePng(icons / "fever_gray.png", RandomPng(2, 8, 31));
    const ToolRun onLinux = Tool("pack --edition vc " + ShellQuote(icons.string()) + " " + Path("linux.txd"));
    ASSERT_EQ(onLinux.status, 0) << onLinux.err;

    UseWindowsBuild();
    const std::string out = WinePath(dir_ / "radio_vc.txd");
    const ToolRun pack = Tool("pack --edition vc " + ShellQuote(WinePath(icons)) + " " + ShellQuote(out));
    ASSERT_EQ(pack.status, 0) << pack.err;
    EXPECT_EQ(pack.out, onLinux.out);
    EXPECT_EQ(Slurp(dir_ / "radio_vc.txd"), Slurp(dir_ / "linux.txd"));

    const ToolRun unpack = Tool("unpack " + ShellQuote(out) + " " + ShellQuote(WinePath(icons / "back")));
    ASSERT_EQ(unpack.status, 0) << unpack.err;
    EXPECT_TRUE(HasLine(unpack, "wrote " + WinePath(icons / "back" / "emotion.png"))) << unpack.out;
    EXPECT_EQ(ReadPng(icons / "back" / "emotion.png").rgba, RandomPng(4, 4, 30).rgba);
    EXPECT_EQ(ReadPng(icons / "back" / "fever_gray.png").rgba, RandomPng(2, 8, 31).rgba);
}

TEST_F(WindowsPackTool, RefusesAPathTooLongForWindowsAndWritesNothing) {
    fs::create_directories(dir_ / "icons");
    WritePng(dir_ / "icons" / "emotion.png", RandomPng(2, 2, 32));
    const fs::path deep = dir_ / std::string(200, 'd');
    fs::create_directories(deep);
    const fs::path out = deep / (std::string(300 - WinePath(deep).size() - 5, 'x') + ".txd");
    ASSERT_EQ(WinePath(out).size(), 300u);

    UseWindowsBuild();
    const ToolRun pack = Tool("pack --edition vc " + Path("icons") + " " + ShellQuote(WinePath(out)));
    EXPECT_EQ(pack.status, 1) << pack.err;
    EXPECT_EQ(pack.err, "radio-slider-pack: " + WinePath(out) +
                            ": the path is 300 characters long; Windows programs take at most 259\n");
    EXPECT_TRUE(fs::is_empty(deep));

    // A folder of a short enough path whose picture's path is too long.
    const fs::path shallow = dir_ / std::string(100, 's');
    fs::create_directories(shallow);
    ASSERT_LT(WinePath(shallow).size(), 260u);
    const fs::path picture = shallow / (std::string(280 - WinePath(shallow).size() - 5, 'p') + ".png");
    WritePng(picture, RandomPng(2, 2, 33));
    const ToolRun inside = Tool("pack --edition vc " + ShellQuote(WinePath(shallow)) + " " + Path("radio_vc.txd"));
    EXPECT_EQ(inside.status, 1) << inside.err;
    EXPECT_EQ(inside.err, "radio-slider-pack: " + WinePath(picture) +
                              ": cannot read the file: the path is 280 characters long; Windows programs take at "
                              "most 259\n");
    EXPECT_FALSE(fs::exists(dir_ / "radio_vc.txd"));
}

// A dictionary of one encoding whose only level's blocks are random bytes:
// every colour and alpha mode of the blocks comes up.
void WriteRandomBlocks(const fs::path& file, std::size_t blockBytes, unsigned seed) {
    std::string bytes = Slurp(file);
    constexpr std::size_t kExtensions = 24;  // the texture's and the dictionary's empty extension chunks
    const std::size_t levelBytes = 16 * blockBytes;  // 16x16 pixels
    ASSERT_GT(bytes.size(), kExtensions + levelBytes + 4);
    const std::size_t at = bytes.size() - kExtensions - levelBytes;
    ASSERT_EQ(txdtest::Get32(txdtest::Bytes(bytes.begin() + at - 4, bytes.begin() + at), 0), levelBytes) << file;
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < levelBytes; ++i) bytes[at + i] = static_cast<char>(random());
    std::ofstream(file, std::ios::binary) << bytes;
}

struct DxtForm {
    const char* option;
    std::size_t blockBytes;
    bool opaque;
};

const DxtForm kDxtForms[] = {
    {"--dxt1", 8, true},
    {"--dxt1", 8, false},
    {"--dxt3", 16, false},
    {"--dxt5", 16, false},
};

TEST_F(WindowsPackTool, ReadsDxtBlocksAsTheLinuxBuildDoes) {
    fs::create_directories(dir_ / "icons");
    for (std::size_t i = 0; i < std::size(kDxtForms); ++i) {
        const DxtForm& form = kDxtForms[i];
        const std::string name = "form" + std::to_string(i);
        const fs::path folder = dir_ / "icons" / name;
        fs::create_directories(folder);
        Png picture = RandomPng(16, 16, 40 + i);
        if (form.opaque) {
            for (std::size_t p = 3; p < picture.rgba.size(); p += 4) picture.rgba[p] = 255;
        }
        WritePng(folder / "emotion.png", picture);
        const ToolRun pack = LinuxTool(std::string("pack --edition vc ") + form.option + " " +
                                       ShellQuote(folder.string()) + " " + Path(name + ".txd"));
        ASSERT_EQ(pack.status, 0) << name << ": " << pack.err;
        WriteRandomBlocks(dir_ / (name + ".txd"), form.blockBytes, 50 + i);
        const ToolRun onLinux = LinuxTool("unpack " + Path(name + ".txd") + " " + Path(name + "_linux"));
        ASSERT_EQ(onLinux.status, 0) << name << ": " << onLinux.err;

        UseWindowsBuild();
        const ToolRun onWindows = Tool("unpack " + Path(name + ".txd") + " " + Path(name + "_windows"));
        ASSERT_EQ(onWindows.status, 0) << name << ": " << onWindows.err;
        const Png linux = ReadPng(dir_ / (name + "_linux") / "emotion.png");
        const Png windows = ReadPng(dir_ / (name + "_windows") / "emotion.png");
        ASSERT_EQ(linux.rgba.size(), 16u * 16 * 4) << name;
        EXPECT_EQ(windows.rgba, linux.rgba) << name << " (" << form.option << ")";
    }
}

// Pictures whose blocks take every path of the encoder: noise with any
// alpha, a smooth opaque gradient, holes of alpha 0 in an opaque picture
// (DXT1's transparent texels), one colour throughout, and a size of several
// levels; each packed in each form by both builds, one start of the Windows
// build a form. Every edition's icon names are vc's here: --force packs them
// for the others.
const PackForm kDxtPackForms[] = {
    {"dxt1_vc", "--edition vc --dxt1"},
    {"dxt1_mipmaps_sa", "--force --edition sa --dxt1 --mipmaps"},
    {"dxt3_mipmaps_vc", "--edition vc --dxt3 --mipmaps"},
    {"dxt3_sa", "--force --edition sa --dxt3"},
    {"dxt5_iii", "--force --edition iii --dxt5"},
    {"dxt5_mipmaps_sa", "--force --edition sa --dxt5 --mipmaps"},
};

Png Gradient(std::uint32_t width, std::uint32_t height) {
    Png image{width, height, {}};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x)
            image.rgba.insert(image.rgba.end(), {std::uint8_t(x * 255 / width), std::uint8_t(y * 255 / height),
                                                 std::uint8_t((x + y) * 3), 255});
    }
    return image;
}

TEST_F(WindowsPackTool, PacksDxtToTheSameBytesAsTheLinuxBuild) {
    fs::create_directories(dir_ / "icons");
    WritePng(dir_ / "icons" / "emotion.png", RandomPng(16, 16, 60));
    WritePng(dir_ / "icons" / "emotion_gray.png", Gradient(64, 32));
    Png holes = Gradient(32, 32);
    for (std::size_t p = 0; p < holes.rgba.size() / 4; ++p) {
        if (p % 7 == 0) holes.rgba[4 * p + 3] = 0;
    }
    WritePng(dir_ / "icons" / "fever.png", holes);
    WritePng(dir_ / "icons" / "fever_gray.png", Png{8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 200)});
    WritePng(dir_ / "icons" / "wave.png", RandomPng(128, 64, 61));

    for (const PackForm& form : kDxtPackForms) ExpectTheSamePackOnWindows(form, "icons");
}

// One picture of the largest size, with its whole mipmap chain: its pixels
// are held while the dictionary is written, and the dictionary while it is
// read back, in a process of 2 GiB.
TEST_F(WindowsPackTool, PacksAPictureOfTheLargestSizeWithMipmaps) {
    fs::create_directories(dir_ / "icons");
    WriteBomb(dir_ / "icons" / "lips.png", 8192, 8192);
    UseWindowsBuild();
    const ToolRun pack = Tool("pack --edition iii --mipmaps " + Path("icons") + " " + Path("radio_iii.txd"));
    ASSERT_EQ(pack.status, 0) << pack.err;
    EXPECT_TRUE(HasLine(pack, "packed lips 8192x8192 8888 14 levels")) << pack.out;
    EXPECT_EQ(fs::file_size(dir_ / "radio_iii.txd"), 12u + 16 + 12 + 12 + 88 + 14 * 4 + 357913940 + 12 + 12);
}

}  // namespace
