// radio-slider-pack run as a process, in a scratch folder of its own per
// test: the fixture, PNG pictures and dictionary files for its tests. A test
// may run the 32-bit Windows build instead (UseWindowsBuild), under the
// 32-bit wine, where the release tree is given.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/WineCommand.h"
#include "tests/txd/FileBuilder.h"

namespace packtest {

namespace fs = std::filesystem;

struct Png {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

inline void WritePng(const fs::path& path, const Png& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGBA;
    ASSERT_TRUE(png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr)) << png.message;
}

inline Png ReadPng(const fs::path& path) {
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

inline Png RandomPng(std::uint32_t width, std::uint32_t height, unsigned seed) {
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

inline std::string Slurp(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A way of packing a folder: its name and pack's options.
struct PackForm {
    const char* label;
    const char* options;
};

class PackTool : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A parameterised test's name holds a slash ("Case/3"): one folder, not two.
        std::string name = info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dir_ = fs::temp_directory_path() / ("txd_pack_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Whether the release tree's Windows build can be run; the test is skipped if not.
    static bool HasWindowsBuild() {
#if defined(RADIO_SLIDER_PACK_WIN32)
        return fs::exists(RADIO_SLIDER_PACK_WIN32);
#else
        return false;
#endif
    }

    // The runs after this one start the Windows build under the 32-bit wine:
    // paths such as /tmp/... name the same files through its drive Z:, which
    // is also its current drive. Its lines end in CR LF, as Windows programs'
    // do; Tool gives them with LF.
    void UseWindowsBuild() {
#if defined(RADIO_SLIDER_PACK_WIN32)
        program_ = WineCommandPrefix(RADIO_SLIDER_WINE32, RADIO_SLIDER_WINE32_PREFIX) + " " +
                   ShellQuote(RADIO_SLIDER_PACK_WIN32);
        windows_ = true;
#endif
    }

    // The folder packed with the options by the Linux build, then by the
    // Windows build (into LABEL_linux.txd and LABEL_windows.txd): the same
    // lines and the same bytes. The runs after it are the Linux build's.
    void ExpectTheSamePackOnWindows(const PackForm& form, const std::string& folder) {
        const std::string linux = std::string(form.label) + "_linux.txd";
        const std::string windows = std::string(form.label) + "_windows.txd";
        const std::string args = std::string("pack ") + form.options + " " + Path(folder) + " ";
        const ToolRun onLinux = Tool(args + Path(linux));
        ASSERT_EQ(onLinux.status, 0) << form.label << ": " << onLinux.err;
        UseWindowsBuild();
        const ToolRun onWindows = Tool(args + Path(windows));
        program_ = ShellQuote(RADIO_SLIDER_PACK);
        windows_ = false;
        ASSERT_EQ(onWindows.status, 0) << form.label << ": " << onWindows.err;
        EXPECT_EQ(onWindows.out, onLinux.out) << form.label;
        EXPECT_EQ(onWindows.err, onLinux.err) << form.label;
        EXPECT_TRUE(Slurp(dir_ / windows) == Slurp(dir_ / linux)) << form.label << ": the dictionaries differ";
    }

    ToolRun Tool(const std::string& args) {
        ToolRun run;
        const std::string command = program_ + " " + args + " >'" + (dir_ / "out.txt").string() + "' 2>'" +
                                    (dir_ / "err.txt").string() + "' </dev/null";
        const int status = std::system(command.c_str());
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = Slurp(dir_ / "out.txt");
        run.err = Slurp(dir_ / "err.txt");
        if (windows_) {
            for (std::string* text : {&run.out, &run.err}) {
                for (std::size_t at; (at = text->find("\r\n")) != std::string::npos;) text->erase(at, 1);
            }
        }
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
        return run;
    }

    std::string Path(const std::string& name) const { return "'" + (dir_ / name).string() + "'"; }

    fs::path dir_;
    std::string program_ = ShellQuote(RADIO_SLIDER_PACK);
    bool windows_ = false;
};

inline bool HasLine(const ToolRun& run, const std::string& line) {
    return std::find(run.lines.begin(), run.lines.end(), line) != run.lines.end();
}

inline std::size_t CountPrefix(const ToolRun& run, const std::string& prefix) {
    return std::count_if(run.lines.begin(), run.lines.end(),
                         [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

inline void WriteBytes(const fs::path& path, const txdtest::Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A dictionary file of the natives with the version stamp on every chunk's place that matters to a reader.
inline txdtest::Bytes DictionaryWithStamp(const std::vector<txdtest::Native>& natives, std::uint32_t stamp) {
    txdtest::Bytes file = txdtest::DictionaryFile(natives);
    txdtest::Set32(&file, 8, stamp);
    return file;
}

// A 1x1 8888 texture of the name with the colour.
inline txdtest::Native Flat(const std::string& name, std::vector<std::uint8_t> bgra) {
    txdtest::Native n;
    n.name = name;
    n.levels = {std::move(bgra)};
    return n;
}

inline std::uint32_t Crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

inline std::string Be32(std::uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

inline std::string PngChunk(const std::string& type, const std::string& data) {
    return Be32(std::uint32_t(data.size())) + type + data + Be32(Crc32(type + data));
}

// A well-formed PNG header claiming the size, followed by a few bytes of pixel
// data (a zlib stream of ten zero bytes) and the end chunk: 68 bytes in all.
inline void WriteLyingPng(const fs::path& path, std::uint32_t width, std::uint32_t height) {
    const std::string header = Be32(width) + Be32(height) + std::string("\x08\x06\0\0\0", 5);
    const std::string data("\x78\x9c\x63\x60\x80\x00\x00\x00\x0a\x00\x01", 11);
    std::ofstream(path, std::ios::binary) << "\x89PNG\r\n\x1a\n" << PngChunk("IHDR", header)
                                          << PngChunk("IDAT", data) << PngChunk("IEND", "");
}

// A PNG bomb: a small file whose header claims a picture of width x height
// pixels, one bit of grey each, all black (8192 x 8192 packs into about 8 KB
// and unpacks to 256 MiB of RGBA).
inline void WriteBomb(const fs::path& path, std::uint32_t width, std::uint32_t height) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row((width + 7) / 8, 0);
    for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// The text with each "{dir}" replaced by the folder.
inline std::string Expand(std::string text, const fs::path& dir) {
    for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir.string());
    return text;
}

}  // namespace packtest
