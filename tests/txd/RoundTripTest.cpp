// The writer: 8888 dictionaries read back unchanged, the header fields of
// each edition and encoding, the mipmap chain, and the images it refuses.
#include <gtest/gtest.h>

#include <random>

#include "tests/txd/FileBuilder.h"
#include "tests/txd/ReadExact.h"

namespace txdtest {
namespace {

// Every byte of the pixels, alpha included, is the low 8 bits of one draw from the engine. Each
// caller seeds its engine with a fixed number, so the same images come back on every run.
txd::Image RandomImage(const std::string& name, std::uint32_t width, std::uint32_t height, std::mt19937* random) {
    txd::Image image{name, width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    for (std::uint8_t& byte : image.rgba) byte = static_cast<std::uint8_t>((*random)());
    return image;
}

// Every pixel is the same colour, so only `alpha` varies between calls. The header cases use this
// to choose whether the writer sees an opaque image or one with alpha.
txd::Image FlatImage(const std::string& name, std::uint32_t width, std::uint32_t height, std::uint8_t alpha) {
    txd::Image image{name, width, height, {}};
    for (std::size_t i = 0; i < std::size_t(width) * height; ++i) image.rgba.insert(image.rgba.end(), {90, 160, 30, alpha});
    return image;
}

// Counts the levels down to 1x1 by halving the larger side with integer division. For 64x32 that
// is 64, 32, 16, 8, 4, 2, 1, so 7 levels; for 3x40 it is 40, 20, 10, 5, 2, 1, so 6 levels.
std::uint32_t FullChain(std::uint32_t width, std::uint32_t height) {
    std::uint32_t levels = 1;
    for (std::uint32_t size = std::max(width, height); size > 1; size /= 2) ++levels;
    return levels;
}

// The stamp and platform the reader must report for a dictionary written in `edition`, with or
// without mipmaps.
struct EditionCase {
    Edition edition;
    std::uint32_t stamp;
    std::uint32_t platform;
    bool mipmaps;
};

class RoundTrip8888 : public ::testing::TestWithParam<EditionCase> {};

// The sizes include 1x1, odd sides and non-square shapes, so the mipmap chain is checked where the
// halving rounds down.
TEST_P(RoundTrip8888, ReadsBackEveryPixelUnchanged) {
    const EditionCase& c = GetParam();
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1}, {2, 3}, {7, 5}, {16, 16}, {64, 32}, {3, 40}};
    std::mt19937 random(1234);
    std::vector<txd::Image> images;
    for (const auto& [width, height] : sizes) {
        images.push_back(RandomImage("icon_" + std::to_string(width) + "x" + std::to_string(height), width, height,
                                     &random));
    }
    std::vector<std::uint8_t> file;
    std::string error;
    ASSERT_TRUE(txd::Write(images, c.edition, txd::Encoding::B8G8R8A8, c.mipmaps, &file, &error)) << error;

    // `ReadExact` gives the reader a heap block of exactly the file's size, so the reader cannot
    // run past the end unnoticed.
    const ReadResult result = ReadExact(file);
    ASSERT_TRUE(result.ok) << result.error;
    // The streamed message is evaluated only when the expectation fails, that is when there is at
    // least one warning, so `[0]` is then in range.
    EXPECT_TRUE(result.warnings.empty()) << result.warnings[0];
    EXPECT_EQ(result.dictionary.versionStamp, c.stamp);
    ASSERT_EQ(result.dictionary.textures.size(), images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const txd::Texture& t = result.dictionary.textures[i];
        SCOPED_TRACE(images[i].name);
        EXPECT_EQ(t.name, images[i].name);
        EXPECT_EQ(t.platform, c.platform);
        EXPECT_EQ(t.format, "8888");
        EXPECT_EQ(t.width, images[i].width);
        EXPECT_EQ(t.height, images[i].height);
        // Only the level count reflects the chain. `t.rgba` is expected to equal the input, so it
        // is the top level's pixels alone.
        EXPECT_EQ(t.levels, c.mipmaps ? FullChain(t.width, t.height) : 1u);
        EXPECT_EQ(t.rgba, images[i].rgba);
    }
}

// Each of the three editions is written with and without mipmaps. III and VC share platform 8; SA
// has 9.
INSTANTIATE_TEST_SUITE_P(Writer, RoundTrip8888,
                         ::testing::Values(EditionCase{Edition::III, 0x0800FFFF, 8, false},
                                           EditionCase{Edition::III, 0x0800FFFF, 8, true},
                                           EditionCase{Edition::VC, 0x1003FFFF, 8, false},
                                           EditionCase{Edition::VC, 0x1003FFFF, 8, true},
                                           EditionCase{Edition::SA, 0x1803FFFF, 9, false},
                                           EditionCase{Edition::SA, 0x1803FFFF, 9, true}));

// Where the first texture's struct payload starts in a written file: after
// the dictionary's header, its struct chunk and the native's header.
std::size_t FirstNativeStruct(const Bytes& file) {
    // The dictionary's 12-byte chunk header comes first, then its struct chunk's 12-byte header,
    // whose size field is at offset 16, then that payload. Two more 12-byte headers follow, for
    // the native chunk and its struct. With a 4-byte dictionary payload, the native chunk starts
    // at 28 and its struct payload at 52.
    const std::size_t native = 12 + 12 + Get32(file, 16);
    return native + 12 + 12;
}

// The expected header values for one 8x8 flat image. `alphaOrCode` holds a FourCC in the SA DXT
// rows and a plain number in the others.
struct HeaderCase {
    std::string label;
    Edition edition;
    txd::Encoding encoding;
    bool mipmaps;
    std::uint8_t alpha;  // of every pixel of the 8x8 image
    std::uint32_t stamp, platform, device, filter, raster, alphaOrCode;
    std::uint8_t depth, byte87;
};

const std::uint32_t kDxt1 = FourCC("DXT1"), kDxt3 = FourCC("DXT3"), kDxt5 = FourCC("DXT5");

// Lets gtest print a failing parameter as its label instead of as raw bytes.
void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.label; }

class WriterHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(WriterHeader, StoresTheEditionsFields) {
    const HeaderCase& c = GetParam();
    std::vector<std::uint8_t> file;
    std::string error;
    ASSERT_TRUE(txd::Write({FlatImage("radio_KDST", 8, 8, c.alpha)}, c.edition, c.encoding, c.mipmaps, &file, &error))
        << error;
    EXPECT_EQ(Get32(file, 0), 0x16u);
    EXPECT_EQ(Get32(file, 8), c.stamp);
    EXPECT_EQ(Get32(file, 12), 0x01u);
    // The dictionary's struct payload starts at 24: the texture count in the low half, the device
    // id in the high half.
    EXPECT_EQ(Get32(file, 24), 1u | (c.device << 16));  // count 1, device id
    const std::size_t s = FirstNativeStruct(file);
    // `s - 12` and `s - 4` are the type and stamp fields of the native struct's chunk header.
    EXPECT_EQ(Get32(file, s - 12), 0x01u);
    EXPECT_EQ(Get32(file, s - 4), c.stamp);
    EXPECT_EQ(Get32(file, s), c.platform);
    EXPECT_EQ(Get32(file, s + 4), c.filter);
    // The name is read up to its first NUL, so any padding after it is ignored.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[s + 8])), "radio_KDST");
    EXPECT_EQ(Get32(file, s + 72), c.raster);
    EXPECT_EQ(Get32(file, s + 76), c.alphaOrCode);
    // Width sits in the low 16 bits and height in the high 16 bits.
    EXPECT_EQ(Get32(file, s + 80), 8u | (8u << 16));
    EXPECT_EQ(file[s + 84], c.depth);
    // A full chain for 8x8 is 8, 4, 2, 1, which is 4 levels.
    EXPECT_EQ(file[s + 85], c.mipmaps ? 4 : 1);
    EXPECT_EQ(file[s + 86], 4);
    EXPECT_EQ(file[s + 87], c.byte87);
}

// Mipmaps show up as filter 0x1106 instead of 0x1102 and as 0x8000 added to the raster value. The
// two VC DXT1 rows pin the alpha threshold. Alpha 127 gives raster 0x100 with flag 1, while alpha
// 128 is written like opaque: 0x200 with flag 0.
INSTANTIATE_TEST_SUITE_P(
    Writer, WriterHeader,
    ::testing::Values(
        HeaderCase{"III_8888_opaque", Edition::III, txd::Encoding::B8G8R8A8, false, 255, 0x0800FFFF, 8, 1,
                   0x1102, 0x500, 0, 32, 0},
        HeaderCase{"VC_8888_alpha_mipmaps", Edition::VC, txd::Encoding::B8G8R8A8, true, 254, 0x1003FFFF, 8, 1,
                   0x1106, 0x8500, 1, 32, 0},
        HeaderCase{"SA_8888_alpha", Edition::SA, txd::Encoding::B8G8R8A8, false, 0, 0x1803FFFF, 9, 2, 0x1102,
                   0x500, 21, 32, 0x01},
        HeaderCase{"SA_8888_opaque_mipmaps", Edition::SA, txd::Encoding::B8G8R8A8, true, 255, 0x1803FFFF, 9, 2,
                   0x1106, 0x8500, 21, 32, 0x00},
        HeaderCase{"III_DXT1_opaque", Edition::III, txd::Encoding::DXT1, false, 255, 0x0800FFFF, 8, 1, 0x1102,
                   0x200, 0, 16, 1},
        HeaderCase{"VC_DXT1_alpha_below_128", Edition::VC, txd::Encoding::DXT1, false, 127, 0x1003FFFF, 8, 1,
                   0x1102, 0x100, 1, 16, 1},
        HeaderCase{"VC_DXT1_alpha_128_counts_as_opaque", Edition::VC, txd::Encoding::DXT1, false, 128,
                   0x1003FFFF, 8, 1, 0x1102, 0x200, 0, 16, 1},
        HeaderCase{"III_DXT3_alpha", Edition::III, txd::Encoding::DXT3, false, 200, 0x0800FFFF, 8, 1, 0x1102,
                   0x300, 1, 16, 3},
        HeaderCase{"VC_DXT5_opaque_mipmaps", Edition::VC, txd::Encoding::DXT5, true, 255, 0x1003FFFF, 8, 1,
                   0x1106, 0x8300, 0, 16, 5},
        HeaderCase{"SA_DXT1_opaque", Edition::SA, txd::Encoding::DXT1, false, 255, 0x1803FFFF, 9, 2, 0x1102,
                   0x200, kDxt1, 16, 0x08},
        HeaderCase{"SA_DXT1_alpha", Edition::SA, txd::Encoding::DXT1, false, 0, 0x1803FFFF, 9, 2, 0x1102,
                   0x100, kDxt1, 16, 0x09},
        HeaderCase{"SA_DXT3_alpha", Edition::SA, txd::Encoding::DXT3, false, 100, 0x1803FFFF, 9, 2, 0x1102,
                   0x300, kDxt3, 16, 0x09},
        HeaderCase{"SA_DXT5_opaque_mipmaps", Edition::SA, txd::Encoding::DXT5, true, 255, 0x1803FFFF, 9, 2,
                   0x1106, 0x8300, kDxt5, 16, 0x08}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return info.param.label; });

// The mean of n bytes, rounded half up.
std::uint8_t Mean(std::initializer_list<std::uint32_t> values) {
    // Adding n / 2 before dividing rounds half up. For {1, 2}, (3 + 1) / 2 = 2. For {1, 2, 2, 2},
    // (7 + 2) / 4 = 2.
    std::uint32_t sum = 0;
    for (std::uint32_t v : values) sum += v;
    const std::uint32_t n = static_cast<std::uint32_t>(values.size());
    return static_cast<std::uint8_t>((sum + n / 2) / n);
}

// A 4x2 image halves to 2x1 and then to 1x1. Level 2 is averaged from the already rounded level-1
// values, not from the original pixels.
TEST(WriterMipmaps, EachLevelIsTheBoxFilteredHalfOfTheOneBefore) {
    std::mt19937 random(99);
    const txd::Image image = RandomImage("chain", 4, 2, &random);
    std::vector<std::uint8_t> file;
    std::string error;
    ASSERT_TRUE(txd::Write({image}, Edition::III, txd::Encoding::B8G8R8A8, true, &file, &error)) << error;
    const auto px = [&](std::uint32_t x, std::uint32_t y, int c) -> std::uint32_t {
        return image.rgba[(y * 4 + x) * 4 + c];
    };
    std::uint8_t level1[2][4], level2[4];
    for (int c = 0; c < 4; ++c) {
        for (std::uint32_t x = 0; x < 2; ++x) {
            // Level-1 pixel x is the mean of the 2x2 block made of columns 2x and 2x+1 across both
            // rows.
            level1[x][c] = Mean({px(2 * x, 0, c), px(2 * x + 1, 0, c), px(2 * x, 1, c), px(2 * x + 1, 1, c)});
        }
        level2[c] = Mean({level1[0][c], level1[1][c]});
    }
    // The first level's size prefix follows the 88 bytes of native struct fields. Level 0 is 4 x 2
    // x 4 = 32 bytes.
    std::size_t at = FirstNativeStruct(file) + 88;
    ASSERT_EQ(Get32(file, at), 4u * 2 * 4);
    at += 4 + 32;
    ASSERT_EQ(Get32(file, at), 2u * 4);
    at += 4;
    for (int x = 0; x < 2; ++x) {
        // The file stores pixels as BGRA, so red and blue change places against the RGBA image.
        const Bytes bgra{level1[x][2], level1[x][1], level1[x][0], level1[x][3]};
        EXPECT_EQ(Bytes(file.begin() + at + 4 * x, file.begin() + at + 4 * x + 4), bgra) << "level 1 pixel " << x;
    }
    at += 8;
    ASSERT_EQ(Get32(file, at), 4u);
    at += 4;
    EXPECT_EQ(Bytes(file.begin() + at, file.begin() + at + 4), (Bytes{level2[2], level2[1], level2[0], level2[3]}));
    // Level 2's 4 bytes are followed by two 12-byte extension headers that end the file, so
    // neither extension carries a payload.
    EXPECT_EQ(at + 4 + 12, file.size() - 12);  // then the native's extension, then the dictionary's
}

// DXT5 takes 16 bytes for each 4x4 block. Levels narrower or shorter than 4 pixels still take one
// whole block.
TEST(WriterMipmaps, DxtLevelsBelowFourPixelsTakeWholeBlocks) {
    std::vector<std::uint8_t> file;
    std::string error;
    ASSERT_TRUE(txd::Write({FlatImage("chain", 8, 4, 255)}, Edition::SA, txd::Encoding::DXT5, true, &file,
                           &error))
        << error;
    std::size_t at = FirstNativeStruct(file) + 88;
    // 8x4, 4x2, 2x1, 1x1: two blocks, then one block each, 16 bytes a block.
    for (std::uint32_t bytes : {32u, 16u, 16u, 16u}) {
        ASSERT_EQ(Get32(file, at), bytes);
        at += 4 + bytes;
    }
    // Reading the file back confirms that the reader accepts these block-padded levels and counts
    // all 4 of them.
    const ReadResult result = ReadExact(file);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.dictionary.textures.size(), 1u);
    EXPECT_EQ(result.dictionary.textures[0].levels, 4u);
}

// `part` is a piece of text the writer's error must contain. Only that substring is checked, not
// the whole message.
struct RefusedCase {
    std::string label;
    std::vector<txd::Image> images;
    txd::Encoding encoding;
    std::string part;
};

class WriterRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(WriterRefuses, ImagesItCannotWrite) {
    const RefusedCase& c = GetParam();
    std::vector<std::uint8_t> file;
    std::string error;
    // The edition and mipmaps are fixed, so each refusal comes only from the images and the
    // encoding.
    EXPECT_FALSE(txd::Write(c.images, Edition::VC, c.encoding, false, &file, &error));
    EXPECT_NE(error.find(c.part), std::string::npos) << error;
}

txd::Image Sized(const std::string& name, std::uint32_t width, std::uint32_t height) {
    return FlatImage(name, width, height, 255);
}

// The bounds are checked from both sides. A name of 0 or 32 characters is refused, while 31 is
// kept, as shown below. Width 0 and 65536 are refused. A 2x2 image needs 16 bytes, not 15. Names
// that differ only in case count as the same name. DXT sides must be multiples of 4.
INSTANTIATE_TEST_SUITE_P(
    Writer, WriterRefuses,
    ::testing::Values(
        RefusedCase{"empty_name", {Sized("", 1, 1)}, txd::Encoding::B8G8R8A8, "1 to 31 characters"},
        RefusedCase{"name_of_32", {Sized(std::string(32, 'n'), 1, 1)}, txd::Encoding::B8G8R8A8,
                    "1 to 31 characters"},
        RefusedCase{"name_with_nul", {Sized(std::string("a\0b", 3), 1, 1)}, txd::Encoding::B8G8R8A8, "NUL"},
        RefusedCase{"zero_width", {txd::Image{"flat", 0, 1, {}}}, txd::Encoding::B8G8R8A8, "1 to 65535"},
        RefusedCase{"width_65536", {txd::Image{"wide", 65536, 1, {}}}, txd::Encoding::B8G8R8A8, "1 to 65535"},
        RefusedCase{"pixels_short", {txd::Image{"short", 2, 2, std::vector<std::uint8_t>(15)}},
                    txd::Encoding::B8G8R8A8, "width x height x 4"},
        RefusedCase{"same_name_other_case", {Sized("kchat", 1, 1), Sized("KChat", 1, 1)}, txd::Encoding::B8G8R8A8,
                    "used twice"},
        RefusedCase{"dxt1_width_6", {Sized("odd", 6, 4)}, txd::Encoding::DXT1, "multiples of 4"},
        RefusedCase{"dxt5_height_2", {Sized("odd", 4, 2)}, txd::Encoding::DXT5, "multiples of 4"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.label; });

// The 31-character upper bound survives a write and a read with no character lost.
TEST(WriterNames, AThirtyOneCharacterNameIsKeptWhole) {
    const std::string name(31, 'q');
    std::vector<std::uint8_t> file;
    std::string error;
    ASSERT_TRUE(txd::Write({Sized(name, 1, 1)}, Edition::III, txd::Encoding::B8G8R8A8, false, &file, &error));
    const ReadResult result = ReadExact(file);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.dictionary.textures.size(), 1u);
    EXPECT_EQ(result.dictionary.textures[0].name, name);
}

}  // namespace
}  // namespace txdtest

