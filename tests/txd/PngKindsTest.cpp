// The pack tool reads every kind of PNG file to the colours it stores: a
// fixture per colour type and bit depth, interlaced or not, with a
// transparency chunk or none, and with no colour-space chunk, a gAMA of 1/2.2
// or an sRGB chunk, is packed and unpacked and must come back exactly. A
// 16-bit picture holds the colours of its 8-bit twin a little off the 8-bit
// steps, so only a rounding scale to 8 bits gives the same texels. A gamma the
// file declares otherwise is converted.
#include <cmath>
#include <map>

#include "tests/txd/PackToolFixture.h"

namespace fs = std::filesystem;
using namespace packtest;

namespace {

using Rgba = std::array<std::uint8_t, 4>;

// The colours every fixture is made from: 4 x 3 pixels, (120, 200, 40) first
// (a 16-bit picture of it once came back brighter), black, white and partly
// transparent ones.
constexpr std::uint32_t kWidth = 4, kHeight = 3;
const Rgba kColours[kWidth * kHeight] = {
    {120, 200, 40, 255}, {0, 0, 0, 255},   {255, 255, 255, 255}, {255, 0, 0, 128},
    {0, 255, 0, 1},      {0, 0, 255, 0},   {17, 34, 51, 254},    {128, 128, 128, 64},
    {200, 100, 50, 200}, {1, 2, 3, 4},     {250, 5, 128, 255},   {64, 192, 32, 100},
};

// One kind of PNG file.
struct PngKind {
    const char* label;
    int colourType;
    int bitDepth;
    bool interlaced = false;
    bool colourKey = false;  // a tRNS chunk naming one colour (or grey) transparent
};

const PngKind kKinds[] = {
    {.label = "rgba8", .colourType = PNG_COLOR_TYPE_RGBA, .bitDepth = 8},
    {.label = "rgba16", .colourType = PNG_COLOR_TYPE_RGBA, .bitDepth = 16},
    {.label = "rgb8", .colourType = PNG_COLOR_TYPE_RGB, .bitDepth = 8},
    {.label = "rgb16", .colourType = PNG_COLOR_TYPE_RGB, .bitDepth = 16},
    {.label = "rgb8key", .colourType = PNG_COLOR_TYPE_RGB, .bitDepth = 8, .colourKey = true},
    {.label = "ga8", .colourType = PNG_COLOR_TYPE_GRAY_ALPHA, .bitDepth = 8},
    {.label = "ga16", .colourType = PNG_COLOR_TYPE_GRAY_ALPHA, .bitDepth = 16},
    {.label = "g8", .colourType = PNG_COLOR_TYPE_GRAY, .bitDepth = 8},
    {.label = "g16", .colourType = PNG_COLOR_TYPE_GRAY, .bitDepth = 16},
    {.label = "g8key", .colourType = PNG_COLOR_TYPE_GRAY, .bitDepth = 8, .colourKey = true},
    {.label = "g4", .colourType = PNG_COLOR_TYPE_GRAY, .bitDepth = 4},
    {.label = "g2", .colourType = PNG_COLOR_TYPE_GRAY, .bitDepth = 2},
    {.label = "g1", .colourType = PNG_COLOR_TYPE_GRAY, .bitDepth = 1},
    {.label = "pal8", .colourType = PNG_COLOR_TYPE_PALETTE, .bitDepth = 8, .colourKey = true},
    {.label = "pal4", .colourType = PNG_COLOR_TYPE_PALETTE, .bitDepth = 4},
    {.label = "rgba8i", .colourType = PNG_COLOR_TYPE_RGBA, .bitDepth = 8, .interlaced = true},
    {.label = "rgb16i", .colourType = PNG_COLOR_TYPE_RGB, .bitDepth = 16, .interlaced = true},
};

// The colour-space chunk of a fixture: none, a gAMA chunk, or an sRGB chunk
// (with the gAMA and cHRM chunks that go with it).
enum class Chunk { None, Gamma, Srgb };

struct ColourSpace {
    const char* label;
    Chunk chunk;
    png_fixed_point gamma = 0;  // of the gAMA chunk, in 1/100000
};

constexpr png_fixed_point kGamma22 = 45455;  // 1 / 2.2
constexpr png_fixed_point kLinear = 100000;

const ColourSpace kRoundTripSpaces[] = {
    {"none", Chunk::None},
    {"gama", Chunk::Gamma, kGamma22},
    {"srgb", Chunk::Srgb},
};

bool IsGrey(const PngKind& kind) { return (kind.colourType & PNG_COLOR_MASK_COLOR) == 0; }
bool HasAlpha(const PngKind& kind) { return (kind.colourType & PNG_COLOR_MASK_ALPHA) != 0; }
bool IsPalette(const PngKind& kind) { return kind.colourType == PNG_COLOR_TYPE_PALETTE; }

// The colour a kind can hold of colour i, as 8-bit RGBA: grey takes the red
// sample, on its own bit depth's steps; without alpha (and without a colour
// key or palette transparency) it is opaque; the colour key is colour 5, the
// transparent blue (grey 0 for grey).
Rgba Held(const PngKind& kind, std::size_t i) {
    Rgba c = kColours[i];
    if (IsGrey(kind)) {
        const int steps = kind.bitDepth >= 8 ? 255 : (1 << kind.bitDepth) - 1;
        const int grey = (c[0] * steps + 127) / 255 * 255 / steps;
        c = {std::uint8_t(grey), std::uint8_t(grey), std::uint8_t(grey), c[3]};
    }
    if (!HasAlpha(kind) && !(IsPalette(kind) && kind.colourKey)) c[3] = 255;
    if (kind.colourKey && !IsPalette(kind)) {
        const Rgba key = IsGrey(kind) ? Rgba{0, 0, 0, 0} : kColours[5];
        c[3] = c[0] == key[0] && c[1] == key[1] && c[2] == key[2] ? 0 : 255;
    }
    return c;
}

// A sample of a 16-bit fixture: the 8-bit value v is v × 257 off by up to
// 127, different for every sample, which rounds back to v and no other.
std::uint16_t Wide(std::uint8_t v, std::size_t sample) {
    const int off = static_cast<int>((sample * 37) % 255) - 127;
    return static_cast<std::uint16_t>(std::clamp(v * 257 + off, 0, 65535));
}

// Writes the kind's fixture of kColours with libpng's full interface.
void WriteKind(const fs::path& path, const PngKind& kind, const ColourSpace& space) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        FAIL() << "libpng could not write " << path;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, kWidth, kHeight, kind.bitDepth, kind.colourType,
                 kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;
    if (IsPalette(kind)) {
        for (std::size_t i = 0; i < kWidth * kHeight; ++i) {
            const Rgba c = Held(kind, i);
            palette.push_back({c[0], c[1], c[2]});
            paletteAlpha.push_back(c[3]);
        }
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        if (kind.colourKey)
            png_set_tRNS(png, info, paletteAlpha.data(), static_cast<int>(paletteAlpha.size()), nullptr);
    } else if (kind.colourKey) {
        png_color_16 key{};
        const Rgba c = IsGrey(kind) ? Rgba{0, 0, 0, 0} : kColours[5];
        key.red = c[0];
        key.green = c[1];
        key.blue = c[2];
        key.gray = c[0];
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    if (space.chunk == Chunk::Gamma) png_set_gAMA_fixed(png, info, space.gamma);
    if (space.chunk == Chunk::Srgb) png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    if (kind.bitDepth < 8) png_set_packing(png);  // one sample a byte in the rows below

    // Rows as libpng takes them: samples in the file's order, 16-bit ones big-endian.
    const int channels = IsPalette(kind) ? 1 : (IsGrey(kind) ? 1 : 3) + (HasAlpha(kind) ? 1 : 0);
    const int bytesPerSample = kind.bitDepth == 16 ? 2 : 1;
    std::vector<std::vector<png_byte>> rows(kHeight);
    std::size_t sample = 0;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const std::size_t i = y * kWidth + x;
            const Rgba c = Held(kind, i);
            std::vector<int> values;
            if (IsPalette(kind)) {
                values = {static_cast<int>(i)};
            } else {
                values = IsGrey(kind) ? std::vector<int>{c[0]} : std::vector<int>{c[0], c[1], c[2]};
                if (HasAlpha(kind)) values.push_back(c[3]);
            }
            ASSERT_EQ(values.size(), std::size_t(channels));
            for (int v : values) {
                if (bytesPerSample == 2) {
                    const std::uint16_t wide = Wide(static_cast<std::uint8_t>(v), sample++);
                    rows[y].push_back(static_cast<png_byte>(wide >> 8));
                    rows[y].push_back(static_cast<png_byte>(wide & 0xFF));
                } else if (kind.bitDepth < 8 && !IsPalette(kind)) {
                    rows[y].push_back(static_cast<png_byte>(v * ((1 << kind.bitDepth) - 1) / 255));
                } else {
                    rows[y].push_back(static_cast<png_byte>(v));
                }
            }
        }
    }
    std::vector<png_bytep> rowPointers;
    for (auto& row : rows) rowPointers.push_back(row.data());
    png_write_image(png, rowPointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    ASSERT_EQ(std::fclose(file), 0) << path;
}

std::vector<std::uint8_t> HeldPixels(const PngKind& kind) {
    std::vector<std::uint8_t> pixels;
    for (std::size_t i = 0; i < kWidth * kHeight; ++i) {
        const Rgba c = Held(kind, i);
        pixels.insert(pixels.end(), c.begin(), c.end());
    }
    return pixels;
}

TEST_F(PackTool, EveryKindOfPngComesBackWithTheColoursItStores) {
    fs::create_directories(dir_ / "icons");
    std::map<std::string, std::vector<std::uint8_t>> expected;
    for (const PngKind& kind : kKinds) {
        for (const ColourSpace& space : kRoundTripSpaces) {
            const std::string name = std::string(kind.label) + "_" + space.label;
            WriteKind(dir_ / "icons" / (name + ".png"), kind, space);
            expected[name] = HeldPixels(kind);
        }
    }
    const ToolRun pack = Tool("pack --edition vc " + Path("icons") + " " + Path("radio_vc.txd"));
    ASSERT_EQ(pack.status, 0) << pack.err;
    const ToolRun unpack = Tool("unpack " + Path("radio_vc.txd") + " " + Path("back"));
    ASSERT_EQ(unpack.status, 0) << unpack.err;
    for (const auto& [name, pixels] : expected) {
        const Png back = ReadPng(dir_ / "back" / (name + ".png"));
        EXPECT_EQ(back.width, kWidth) << name;
        EXPECT_EQ(back.rgba, pixels) << name;
    }
}

// A picture whose gAMA declares linear samples is converted to the game's
// gamma of 2.2 (each colour sample s of n bits to 255 (s / (2^n - 1))^(1 / 2.2)),
// its alpha kept; 8 and 16 bits alike.
TEST_F(PackTool, AGammaTheFileDeclaresIsConverted) {
    fs::create_directories(dir_ / "icons");
    const ColourSpace linear{"linear", Chunk::Gamma, kLinear};
    const PngKind kinds[] = {kKinds[0], kKinds[1]};  // rgba8, rgba16
    for (const PngKind& kind : kinds) WriteKind(dir_ / "icons" / (std::string(kind.label) + ".png"), kind, linear);
    const ToolRun pack = Tool("pack --edition vc " + Path("icons") + " " + Path("radio_vc.txd"));
    ASSERT_EQ(pack.status, 0) << pack.err;
    const ToolRun unpack = Tool("unpack " + Path("radio_vc.txd") + " " + Path("back"));
    ASSERT_EQ(unpack.status, 0) << unpack.err;
    for (const PngKind& kind : kinds) {
        const Png back = ReadPng(dir_ / "back" / (std::string(kind.label) + ".png"));
        ASSERT_EQ(back.rgba.size(), std::size_t(kWidth * kHeight * 4)) << kind.label;
        for (std::size_t i = 0; i < kWidth * kHeight; ++i) {
            for (int channel = 0; channel < 3; ++channel) {
                const double stored = kind.bitDepth == 16 ? Wide(kColours[i][channel], i * 4 + channel) / 65535.0
                                                          : kColours[i][channel] / 255.0;
                const double wanted = 255.0 * std::pow(stored, 1 / 2.2);
                EXPECT_NEAR(back.rgba[i * 4 + channel], wanted, 0.5) << kind.label << " pixel " << i;
            }
            EXPECT_EQ(back.rgba[i * 4 + 3], kColours[i][3]) << kind.label << " pixel " << i;
        }
    }
}

// The Windows build, whose pictures go through Windows' own codec, against
// the Linux build: one folder of every kind in every colour space, and a
// declared linear gamma, packs to the same bytes in each row's form (one
// start of the Windows build a row), and the Windows build's unpacked
// pictures hold the same pixels.
const PackForm kPackForms[] = {
    {"plain_vc", "--edition vc"},
    {"mipmaps_sa", "--edition sa --mipmaps"},
    {"grey_from_colour_vc", "--edition vc --gray-from-colour"},
};

TEST_F(PackTool, EveryKindOfPngPacksToTheSameBytesOnWindows) {
    if (!HasWindowsBuild()) GTEST_SKIP() << "no Windows build of the pack tool (the release tree is not given)";
    fs::create_directories(dir_ / "icons");
    for (const PngKind& kind : kKinds) {
        for (const ColourSpace& space : kRoundTripSpaces)
            WriteKind(dir_ / "icons" / (std::string(kind.label) + "_" + space.label + ".png"), kind, space);
        WriteKind(dir_ / "icons" / (std::string(kind.label) + "_linear.png"), kind, {"linear", Chunk::Gamma, kLinear});
    }
    // Colour icons of vc, whose grey icons --gray-from-colour makes.
    WriteKind(dir_ / "icons" / "emotion.png", kKinds[0], kRoundTripSpaces[0]);
    WriteKind(dir_ / "icons" / "fever.png", kKinds[1], kRoundTripSpaces[0]);

    for (const PackForm& form : kPackForms) ExpectTheSamePackOnWindows(form, "icons");

    UseWindowsBuild();
    const ToolRun unpack = Tool("unpack " + Path("plain_vc_linux.txd") + " " + Path("back"));
    ASSERT_EQ(unpack.status, 0) << unpack.err;
    for (const PngKind& kind : kKinds) {
        for (const ColourSpace& space : kRoundTripSpaces) {
            const std::string name = std::string(kind.label) + "_" + space.label;
            const Png back = ReadPng(dir_ / "back" / (name + ".png"));
            EXPECT_EQ(back.width, kWidth) << name;
            EXPECT_EQ(back.rgba, HeldPixels(kind)) << name;
        }
    }
}

}  // namespace
