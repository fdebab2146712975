// The Windows build of the pack tool as modders run it: paths as Windows
// gives them (a drive letter, backslashes, a folder with spaces and
// non-ASCII letters), a path too long for Windows refused, DXT dictionaries
// read with the same texels as the Linux build reads, and DXT writing
// refused with what to do instead.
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

TEST_F(WindowsPackTool, RefusesToWriteDxtAndSaysWhatToDoInstead) {
    fs::create_directories(dir_ / "icons");
    WritePng(dir_ / "icons" / "emotion.png", RandomPng(4, 4, 33));
    UseWindowsBuild();
    for (const char* option : {"--dxt1", "--dxt3", "--dxt5"}) {
        const ToolRun pack = Tool(std::string("pack --edition vc ") + option + " " + Path("icons") + " " +
                                  Path("radio_vc.txd"));
        EXPECT_EQ(pack.status, 2) << option;
        EXPECT_EQ(pack.err, std::string("radio-slider-pack: ") + option +
                                ": this build of the tool writes no DXT textures (it has no DXT encoder); pack "
                                "without " + option +
                                " for uncompressed 8888 textures, which every edition reads, or with the Linux build "
                                "of the tool\n");
        EXPECT_FALSE(fs::exists(dir_ / "radio_vc.txd")) << option;
    }
}

}  // namespace
