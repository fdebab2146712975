// radio-slider-pack run as a process: pack a folder of PNGs, list and unpack
// the result, and the exit codes and messages for bad files and bad usage.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct Png {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

void WritePng(const fs::path& path, const Png& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGBA;
    ASSERT_TRUE(png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr)) << png.message;
}

Png ReadPng(const fs::path& path) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    Png image;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
    png.format = PNG_FORMAT_RGBA;
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) return Png{};
    image.width = png.width;
    image.height = png.height;
    return image;
}

Png RandomPng(std::uint32_t width, std::uint32_t height, unsigned seed) {
    std::mt19937 random(seed);
    Png image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    for (std::uint8_t& byte : image.rgba) byte = static_cast<std::uint8_t>(random());
    return image;
}

struct ToolRun {
    int status = -1;
    std::string out, err;
    std::vector<std::string> lines;  // of out
};

std::string Slurp(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PackTool : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / ("txd_pack_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    ToolRun Tool(const std::string& args) {
        ToolRun run;
        const std::string command = std::string("'") + RADIO_SLIDER_PACK + "' " + args + " >'" +
                                    (dir_ / "out.txt").string() + "' 2>'" + (dir_ / "err.txt").string() + "'";
        const int status = std::system(command.c_str());
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = Slurp(dir_ / "out.txt");
        run.err = Slurp(dir_ / "err.txt");
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
        return run;
    }

    std::string Path(const std::string& name) const { return "'" + (dir_ / name).string() + "'"; }

    fs::path dir_;
};

bool HasLine(const ToolRun& run, const std::string& line) {
    return std::find(run.lines.begin(), run.lines.end(), line) != run.lines.end();
}

std::size_t CountPrefix(const ToolRun& run, const std::string& prefix) {
    return std::count_if(run.lines.begin(), run.lines.end(),
                         [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

TEST_F(PackTool, PacksListsAndUnpacksAFolderOfPngs) {
    fs::create_directories(dir_ / "icons");
    const std::map<std::string, Png> images{
        {"emotion", RandomPng(8, 4, 1)}, {"fever_gray", RandomPng(1, 1, 2)}, {"extra", RandomPng(3, 5, 3)}};
    for (const auto& [name, image] : images) WritePng(dir_ / "icons" / (name + ".png"), image);
    std::ofstream(dir_ / "icons" / "notes.txt") << "not an image";

    const ToolRun pack = Tool("pack --edition vc " + Path("icons") + " " + Path("radio_vc.txd"));
    ASSERT_EQ(pack.status, 0) << pack.err;
    EXPECT_TRUE(HasLine(pack, "packed emotion 8x4 8888 1 level")) << pack.out;
    EXPECT_TRUE(HasLine(pack, "packed extra 3x5 8888 1 level")) << pack.out;
    EXPECT_TRUE(HasLine(pack, "packed fever_gray 1x1 8888 1 level")) << pack.out;
    EXPECT_EQ(CountPrefix(pack, "packed "), 3u);
    EXPECT_TRUE(HasLine(pack, "2 of 24 vc icons present")) << pack.out;
    EXPECT_EQ(CountPrefix(pack, "missing icon: "), 22u);
    EXPECT_TRUE(HasLine(pack, "missing icon: 810vcn")) << pack.out;
    EXPECT_TRUE(HasLine(pack, "missing icon: wildstyle_gray")) << pack.out;
    EXPECT_FALSE(HasLine(pack, "missing icon: emotion"));
    EXPECT_FALSE(HasLine(pack, "missing icon: fever_gray"));

    const ToolRun list = Tool("list " + Path("radio_vc.txd") + " --edition vc");
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_TRUE(HasLine(list, "emotion 8x4 8888 1 level")) << list.out;
    EXPECT_TRUE(HasLine(list, "extra 3x5 8888 1 level")) << list.out;
    EXPECT_TRUE(HasLine(list, "fever_gray 1x1 8888 1 level")) << list.out;
    EXPECT_EQ(CountPrefix(list, "missing icon: "), 22u);

    const ToolRun plain = Tool("list " + Path("radio_vc.txd"));
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.lines.size(), 3u) << plain.out;

    const ToolRun unpack = Tool("unpack " + Path("radio_vc.txd") + " " + Path("back"));
    ASSERT_EQ(unpack.status, 0) << unpack.err;
    EXPECT_EQ(CountPrefix(unpack, "wrote "), 3u);
    for (const auto& [name, image] : images) {
        const Png back = ReadPng(dir_ / "back" / (name + ".png"));
        EXPECT_EQ(back.width, image.width) << name;
        EXPECT_EQ(back.height, image.height) << name;
        EXPECT_EQ(back.rgba, image.rgba) << name;
    }
}

TEST_F(PackTool, CompressesWithMipmapsAndMatchesIconNamesIgnoringCase) {
    fs::create_directories(dir_ / "icons");
    WritePng(dir_ / "icons" / "radio_kdst.png", RandomPng(8, 8, 4));
    WritePng(dir_ / "icons" / "OFF_BUTTON.PNG", RandomPng(4, 4, 5));
    const ToolRun pack = Tool("pack --edition sa --dxt5 --mipmaps " + Path("icons") + " " + Path("radio_sa.txd"));
    ASSERT_EQ(pack.status, 0) << pack.err;
    EXPECT_TRUE(HasLine(pack, "packed radio_kdst 8x8 DXT5 4 levels")) << pack.out;
    EXPECT_TRUE(HasLine(pack, "packed OFF_BUTTON 4x4 DXT5 3 levels")) << pack.out;
    EXPECT_TRUE(HasLine(pack, "2 of 26 sa icons present")) << pack.out;
    EXPECT_FALSE(HasLine(pack, "missing icon: radio_KDST"));
    EXPECT_TRUE(HasLine(pack, "missing icon: radio_KDST_gray"));

    const ToolRun list = Tool("list --edition iii " + Path("radio_sa.txd"));
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_TRUE(HasLine(list, "1 of 22 iii icons present")) << list.out;  // off_button is in both tables
}

struct FailureCase {
    std::string label;
    std::string args;  // {dir} stands for the test's folder
    int status;
    std::string errPart;  // {dir} likewise
};

class PackToolFails : public PackTool, public ::testing::WithParamInterface<FailureCase> {};

std::string Expand(std::string text, const fs::path& dir) {
    for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir.string());
    return text;
}

TEST_P(PackToolFails, WithItsExitCodeAndMessage) {
    const FailureCase& c = GetParam();
    std::ofstream(dir_ / "garbage.txd") << "this is no texture dictionary at all";
    std::ofstream(dir_ / "empty.txd");
    fs::create_directories(dir_ / "broken");
    std::ofstream(dir_ / "broken" / "bad.png") << "not a png";
    fs::create_directories(dir_ / "nopngs");
    fs::create_directories(dir_ / "odd");
    WritePng(dir_ / "odd" / "lips.png", RandomPng(3, 5, 6));

    const ToolRun run = Tool(Expand(c.args, dir_));
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_NE(run.err.find(Expand(c.errPart, dir_)), std::string::npos) << run.err;
    if (c.status == 1) {
        EXPECT_EQ(run.err.rfind("radio-slider-pack: ", 0), 0u) << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    PackTool, PackToolFails,
    ::testing::Values(
        FailureCase{"list_garbage", "list '{dir}/garbage.txd'", 1, "radio-slider-pack: {dir}/garbage.txd: chunk"},
        FailureCase{"list_empty", "list '{dir}/empty.txd'", 1, "radio-slider-pack: {dir}/empty.txd: the file is empty"},
        FailureCase{"list_missing", "list '{dir}/none.txd'", 1, "radio-slider-pack: {dir}/none.txd: cannot open"},
        FailureCase{"unpack_garbage", "unpack '{dir}/garbage.txd' '{dir}/out'", 1,
                    "radio-slider-pack: {dir}/garbage.txd: "},
        FailureCase{"pack_bad_png", "pack --edition iii '{dir}/broken' '{dir}/x.txd'", 1,
                    "radio-slider-pack: {dir}/broken/bad.png: "},
        FailureCase{"pack_no_pngs", "pack --edition iii '{dir}/nopngs' '{dir}/x.txd'", 1, "no .png files"},
        FailureCase{"pack_no_folder", "pack --edition iii '{dir}/absent' '{dir}/x.txd'", 1, "not a folder"},
        FailureCase{"pack_dxt_odd_size", "pack --edition iii --dxt1 '{dir}/odd' '{dir}/x.txd'", 1,
                    "multiples of 4"},
        FailureCase{"no_arguments", "", 2, ""},
        FailureCase{"unknown_subcommand", "squash '{dir}/garbage.txd'", 2, ""},
        FailureCase{"unknown_edition", "pack --edition xbox '{dir}/odd' '{dir}/x.txd'", 2, "xbox"},
        FailureCase{"missing_edition", "pack '{dir}/odd' '{dir}/x.txd'", 2, "--edition"},
        FailureCase{"two_encodings", "pack --edition vc --dxt1 --dxt5 '{dir}/odd' '{dir}/x.txd'", 2, "excludes"},
        FailureCase{"list_without_file", "list", 2, "FILE"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.label; });

}  // namespace
