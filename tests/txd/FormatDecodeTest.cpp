// Each raster format of the reader decoded from hand-built pixel bytes.
#include <gtest/gtest.h>

#include "tests/txd/FileBuilder.h"
#include "tests/txd/ReadExact.h"

namespace txdtest {
namespace {

using Rgba = std::vector<std::uint8_t>;

// One native stored alone in a dictionary, the format name the reader should report, and its level
// 0 as RGBA.
struct DecodeCase {
    std::string label;
    Native native;
    std::string format;
    Rgba expected;  // width * height * 4
};

// Packs 16-bit pixels little-endian, two bytes each, for the 16-bit rasters.
Bytes U16s(std::initializer_list<std::uint32_t> values) {
    Bytes out;
    for (std::uint32_t v : values) Put16(&out, v);
    return out;
}

// Sets only the fields a decode case varies; the name stays "icon" and levelCount stays 1, so each
// case holds exactly one level.
Native Make(std::uint32_t platform, std::uint32_t raster, std::uint32_t alphaOrCode, std::uint32_t width,
            std::uint32_t height, std::uint8_t depth, std::uint8_t compressionOrFlags, Bytes level,
            Bytes palette = {}) {
    Native n;
    n.platform = platform;
    n.raster = raster;
    n.alphaOrCode = alphaOrCode;
    n.width = width;
    n.height = height;
    n.depth = depth;
    n.compressionOrFlags = compressionOrFlags;
    n.levels = {std::move(level)};
    n.palette = std::move(palette);
    return n;
}

// Palette entry i of the 8-bit test palette.
Rgba Pal8Entry(std::uint32_t i) {
    // Red equals i, so all 256 entries differ and a wrong index shows in the result; the fixed
    // alpha of 200 shows whether the palette's alpha reaches the pixel.
    return {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2), std::uint8_t(200)};
}

Bytes Pal8Palette() {
    Bytes out;
    for (std::uint32_t i = 0; i < 256; ++i) {
        Rgba e = Pal8Entry(i);
        out.insert(out.end(), e.begin(), e.end());
    }
    return out;
}

// Red is i * 16, so the 16 entries differ from each other and from the 0xEE filler of entries 16
// to 31.
Rgba Pal4Entry(std::uint32_t i) {
    return {std::uint8_t(i * 16), std::uint8_t(i), std::uint8_t(100), std::uint8_t(255 - i)};
}

Bytes Pal4Palette() {
    Bytes out;
    for (std::uint32_t i = 0; i < 16; ++i) {
        Rgba e = Pal4Entry(i);
        out.insert(out.end(), e.begin(), e.end());
    }
    out.resize(128, 0xEE);  // entries 16 to 31: present but unused
    return out;
}

Rgba Concat(std::initializer_list<Rgba> pixels) {
    Rgba out;
    for (const Rgba& p : pixels) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Rgba Repeat(const Rgba& pixel, int times) {
    Rgba out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), pixel.begin(), pixel.end());
    return out;
}

// A DXT colour block: two 565 colours and 2-bit indices, pixel 0 in the low bits.
Bytes ColourBlock(std::uint32_t c0, std::uint32_t c1, std::uint32_t indices) {
    Bytes out;
    Put16(&out, c0);
    Put16(&out, c1);
    Put32(&out, indices);
    return out;
}

const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};

std::vector<DecodeCase> DecodeCases() {
    // Platform 9 DXT cases pass these codes through alphaOrCode; platform 8 ones put a small
    // number in compressionOrFlags. Worked blocks: with indices 0x401 pixels 0 and 5 take index 1,
    // and a 2x2 image reads block pixels 0, 1, 4 and 5, giving blue, red, red, blue. DXT3 alpha
    // bytes 0x0F, 0xF8 give 255, 0, 136, 255, each nibble times 17. In DXT5 the index byte 0x01
    // sends pixel 0 to the second stored alpha, 0 on platform 8 and 255 on platform 9, the rest to
    // the first.
    const std::uint32_t dxt1 = FourCC("DXT1"), dxt3 = FourCC("DXT3"), dxt5 = FourCC("DXT5");
    // Blue as c0 <= red as c1: three-colour mode; pixel 0 takes index 3, the others index 0.
    const Bytes threeColour = ColourBlock(0x001F, 0xF800, 0x3);
    // Index 3 in three-colour mode decodes to black; without alpha that black stays opaque.
    const Rgba threeColourOpaque = Concat({{0, 0, 0, 255}, Repeat(kBlue, 15)});
    // The same block with alpha: pixel 0 comes back black and fully transparent, while the 15 blue
    // pixels keep alpha 255.
    const Rgba threeColourClear = Concat({{0, 0, 0, 0}, Repeat(kBlue, 15)});
    // Worked 16-bit values: 565 0x8410 splits into 16, 32, 16, which widen to 132, 130, 132 by
    // repeating their top bits into the low ones; 1555 0x4210 has top bit 0, so alpha 0, and three
    // 5-bit 16s, each 132; 4444 0x1234 gives alpha 1 * 17 = 17 and red, green, blue 34, 51, 68.
    // For 4-bit palettes 0xA2 gives index 2 then 10, and 3x2 pixels take bytes 0x10, 0x32, 0x54
    // with no padding at the row end.
    return {
        {"8888 is B, G, R, A", Make(8, 0x500, 1, 2, 1, 32, 0, {10, 20, 30, 40, 1, 2, 3, 4}), "8888",
         {30, 20, 10, 40, 3, 2, 1, 4}},
        {"8888 on platform 9", Make(9, 0x500, 21, 1, 2, 32, 1, {10, 20, 30, 40, 1, 2, 3, 4}), "8888",
         {30, 20, 10, 40, 3, 2, 1, 4}},
        {"888 ignores its fourth byte", Make(8, 0x600, 0, 2, 1, 32, 0, {10, 20, 30, 99, 5, 6, 7, 0}), "888",
         {30, 20, 10, 255, 7, 6, 5, 255}},
        {"565", Make(8, 0x200, 0, 4, 1, 16, 0, U16s({0xF800, 0x07E0, 0x001F, 0x8410})), "565",
         Concat({kRed, kGreen, kBlue, {132, 130, 132, 255}})},
        {"1555", Make(8, 0x100, 1, 4, 1, 16, 0, U16s({0xFC00, 0x03E0, 0x801F, 0x4210})), "1555",
         {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255, 132, 132, 132, 0}},
        {"4444", Make(8, 0x300, 1, 5, 1, 16, 0, U16s({0xF000, 0x0F00, 0x00F0, 0x000F, 0x1234})), "4444",
         {0, 0, 0, 255, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 34, 51, 68, 17}},
        {"555 ignores its top bit", Make(8, 0xA00, 0, 4, 1, 16, 0, U16s({0x7C00, 0x8000, 0x03E0, 0x001F})), "555",
         Concat({kRed, {0, 0, 0, 255}, kGreen, kBlue})},
        {"luminance 8", Make(9, 0x400, 50, 3, 1, 8, 0, {0, 128, 255}), "L8",
         {0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255}},
        {"8-bit palette", Make(8, 0x2500, 1, 3, 1, 8, 0, {0, 7, 255}, Pal8Palette()), "PAL8",
         Concat({Pal8Entry(0), Pal8Entry(7), Pal8Entry(255)})},
        {"8-bit palette on platform 9", Make(9, 0x2500, 41, 1, 2, 8, 1, {200, 1}, Pal8Palette()), "PAL8",
         Concat({Pal8Entry(200), Pal8Entry(1)})},
        {"4-bit palette, low nibble first", Make(8, 0x4500, 1, 3, 1, 4, 0, {0xA2, 0x0F}, Pal4Palette()), "PAL4",
         Concat({Pal4Entry(2), Pal4Entry(10), Pal4Entry(15)})},
        {"4-bit palette runs on across rows", Make(8, 0x4500, 1, 3, 2, 4, 0, {0x10, 0x32, 0x54}, Pal4Palette()),
         "PAL4", Concat({Pal4Entry(0), Pal4Entry(1), Pal4Entry(2), Pal4Entry(3), Pal4Entry(4), Pal4Entry(5)})},
        // Public PC dictionaries store 4-bit rasters with depth 8 and one index a byte.
        {"4-bit palette, one index a byte", Make(8, 0x4500, 1, 3, 1, 8, 0, {2, 10, 15}, Pal4Palette()), "PAL4",
         Concat({Pal4Entry(2), Pal4Entry(10), Pal4Entry(15)})},
        {"4-bit palette, one index a byte over two rows",
         Make(8, 0x4500, 1, 2, 2, 8, 0, {0, 1, 14, 15}, Pal4Palette()), "PAL4",
         Concat({Pal4Entry(0), Pal4Entry(1), Pal4Entry(14), Pal4Entry(15)})},
        {"4-bit palette, one index a byte on platform 9",
         Make(9, 0x4500, 41, 1, 2, 8, 1, {7, 3}, Pal4Palette()), "PAL4", Concat({Pal4Entry(7), Pal4Entry(3)})},
        // The byte count decides the form, whatever the depth says.
        {"4-bit palette, one index a byte under depth 4",
         Make(8, 0x4500, 1, 3, 1, 4, 0, {2, 10, 15}, Pal4Palette()), "PAL4",
         Concat({Pal4Entry(2), Pal4Entry(10), Pal4Entry(15)})},
        {"4-bit palette, two indices a byte under depth 8",
         Make(8, 0x4500, 1, 3, 1, 8, 0, {0xA2, 0x0F}, Pal4Palette()), "PAL4",
         Concat({Pal4Entry(2), Pal4Entry(10), Pal4Entry(15)})},
        {"4-bit palette, a single pixel", Make(8, 0x4500, 1, 1, 1, 8, 0, {0x09}, Pal4Palette()), "PAL4",
         Pal4Entry(9)},
        {"DXT1 four-colour block", Make(8, 0x200, 0, 4, 4, 16, 1, ColourBlock(0xF800, 0x001F, 0x1)), "DXT1",
         Concat({kBlue, Repeat(kRed, 15)})},
        {"DXT1 smaller than its block", Make(8, 0x200, 0, 2, 2, 16, 1, ColourBlock(0xF800, 0x001F, 0x401)),
         "DXT1", Concat({kBlue, kRed, kRed, kBlue})},
        {"DXT1 without alpha stays opaque", Make(8, 0x200, 0, 4, 4, 16, 1, threeColour), "DXT1",
         threeColourOpaque},
        {"DXT1 with alpha on platform 8", Make(8, 0x100, 1, 4, 4, 16, 1, threeColour), "DXT1", threeColourClear},
        {"DXT1 without alpha on platform 9", Make(9, 0x200, dxt1, 4, 4, 16, 0x08, threeColour), "DXT1",
         threeColourOpaque},
        {"DXT1 with alpha on platform 9", Make(9, 0x100, dxt1, 4, 4, 16, 0x09, threeColour), "DXT1",
         threeColourClear},
        {"DXT3 explicit alpha, low nibble first",
         Make(9, 0x300, dxt3, 4, 4, 16, 0x09,
              Join({{0x0F, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, ColourBlock(0x07E0, 0x0000, 0)})),
         "DXT3", Concat({{0, 255, 0, 255}, {0, 255, 0, 0}, {0, 255, 0, 136}, Repeat(kGreen, 13)})},
        {"DXT5 interpolated alpha endpoints",
         Make(8, 0x300, 1, 4, 4, 16, 5, Join({{255, 0, 0x01, 0, 0, 0, 0, 0}, ColourBlock(0xF800, 0x0000, 0)})),
         "DXT5", Concat({{255, 0, 0, 0}, Repeat(kRed, 15)})},
        {"DXT5 on platform 9",
         Make(9, 0x300, dxt5, 4, 4, 16, 0x09, Join({{0, 255, 0x01, 0, 0, 0, 0, 0}, ColourBlock(0x001F, 0, 0)})),
         "DXT5", Concat({kBlue, Repeat({0, 0, 255, 0}, 15)})},
    };
}

// Lets gtest print a failing case by its label instead of dumping the whole struct.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.label; }

class FormatDecode : public ::testing::TestWithParam<DecodeCase> {};

// Level 0 must decode exactly, with platform, raster and size passed through unchanged and no
// warning, as every case here is well formed.
TEST_P(FormatDecode, DecodesLevelZeroToRgba) {
    const DecodeCase& c = GetParam();
    const ReadResult result = ReadExact(DictionaryFile({c.native}));
    ASSERT_TRUE(result.ok) << result.error;
    // A skipped texture leaves the list empty; the first warning then tells why.
    ASSERT_EQ(result.dictionary.textures.size(), 1u) << (result.warnings.empty() ? "" : result.warnings[0]);
    const txd::Texture& t = result.dictionary.textures[0];
    EXPECT_EQ(t.format, c.format);
    EXPECT_EQ(t.platform, c.native.platform);
    EXPECT_EQ(t.rasterFormat, c.native.raster);
    EXPECT_EQ(t.width, c.native.width);
    EXPECT_EQ(t.height, c.native.height);
    EXPECT_EQ(t.levels, 1u);
    EXPECT_EQ(t.rgba, c.expected);
    EXPECT_TRUE(result.warnings.empty());
}

// gtest allows only letters, digits and underscores in parameter names, so every other character
// becomes '_': "8888 is B, G, R, A" turns into "8888_is_B__G__R__A"; labels must stay distinct
// after this.
INSTANTIATE_TEST_SUITE_P(Formats, FormatDecode, ::testing::ValuesIn(DecodeCases()),
                         [](const ::testing::TestParamInfo<DecodeCase>& info) {
                             std::string name;
                             for (char c : info.param.label) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// Three bytes for 3x1 pixels mean one index a byte; 0x13 (19) and 0xF2 (242) keep their low four
// bits, 3 and 2, and are the two pixels the warning names, while 4 is in range.
TEST(FormatDecode, FourBitIndicesAboveFifteenInTheByteFormUseTheirLowBitsWithAWarning) {
    const ReadResult result =
        ReadExact(DictionaryFile({Make(8, 0x4500, 1, 3, 1, 8, 0, {0x13, 0xF2, 4}, Pal4Palette())}));
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.dictionary.textures.size(), 1u);
    EXPECT_EQ(result.dictionary.textures[0].rgba, Concat({Pal4Entry(3), Pal4Entry(2), Pal4Entry(4)}));
    EXPECT_TRUE(AnyContains(result.warnings, "2 pixels have 4-bit palette indices above 15"))
        << (result.warnings.empty() ? "no warning" : result.warnings[0]);
}

TEST(FormatDecode, NamesAndVersionStampAreKept) {
    Native n = Make(8, 0x500, 1, 1, 1, 32, 0, {1, 2, 3, 4});
    n.name = "radio_KDST";
    n.mask = "radio_KDSTa";
    Bytes file = DictionaryFile({n});
    // Byte 8 is the lowest byte of the outer dictionary chunk's stamp, written by Chunk after type
    // and size.
    file[8] = 0x10;  // version stamp 0x1803FFFF becomes 0x1803FF10
    const ReadResult result = ReadExact(file);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.dictionary.versionStamp, 0x1803FF10u);
    ASSERT_EQ(result.dictionary.textures.size(), 1u);
    EXPECT_EQ(result.dictionary.textures[0].name, "radio_KDST");
    EXPECT_EQ(result.dictionary.textures[0].maskName, "radio_KDSTa");
    // Lookup ignores letter case but needs the whole name: "RADIO_kdst" finds the texture and the
    // prefix "radio_KDS" finds nothing.
    EXPECT_EQ(txd::Find(result.dictionary, "RADIO_kdst"), &result.dictionary.textures[0]);
    EXPECT_EQ(txd::Find(result.dictionary, "radio_KDS"), nullptr);
}

}  // namespace
}  // namespace txdtest
