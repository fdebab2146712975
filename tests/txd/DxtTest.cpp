// DXT1/3/5 written by the writer and decoded by the reader, within each
// format's error bounds.
//
// The test images are smooth in the sense that matters to block compression:
// inside every 4x4 block each channel is an affine function of the column, so
// a block's four colours lie on one line, which is exactly what a DXT colour
// block stores (two end colours and the two colours between them). What the
// encoder cannot keep is the precision of the ends: they are 5:6:5 bits, so
// each end may sit up to one 5-bit step (8) away from the ideal, and the
// colours between, being weighted means of the ends, no further. Hence a
// bound of 8 per colour channel.
// Alpha: DXT3 stores 4 bits per pixel, the nearest of 0, 17, ..., 255: at most
// 8 away. DXT5 stores the block's lowest and highest alpha exactly and six
// evenly spaced values between: at most half of (range / 7) away, plus one
// for the integer rounding of those values; the alpha range in a block here is
// 60, so at most 60 / 14 + 1 < 6.
// DXT1 with alpha has 1-bit alpha: a pixel below 128 comes back fully
// transparent, any other fully opaque.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/txd/ReadExact.h"

namespace txdtest {
namespace {

constexpr std::uint32_t kSize = 16;

// Bases per block from the block's position; per-pixel steps along the column.
txd::Image SmoothImage(bool transparentHoles) {
    txd::Image image{"smooth", kSize, kSize, {}};
    for (std::uint32_t y = 0; y < kSize; ++y) {
        for (std::uint32_t x = 0; x < kSize; ++x) {
            const std::uint32_t bx = x / 4, by = y / 4, column = x % 4;
            const std::uint8_t r = static_cast<std::uint8_t>(20 + 40 * bx + 12 * column);
            const std::uint8_t g = static_cast<std::uint8_t>(230 - 30 * by - 10 * column);
            const std::uint8_t b = static_cast<std::uint8_t>(60 + 20 * bx + 20 * by + 6 * column);
            std::uint8_t a = static_cast<std::uint8_t>(30 + 50 * by + 20 * column);
            if (transparentHoles) a = ((x + y) % 5 == 0) ? 40 : 255;
            image.rgba.insert(image.rgba.end(), {r, g, b, a});
        }
    }
    return image;
}

// For the DXT1 alpha test: one colour per block, so the three-colour mode's
// fewer colours cost nothing and only the alpha is under test.
txd::Image FlatBlocksWithHoles() {
    txd::Image image = SmoothImage(true);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        const std::uint32_t x = (i / 4) % kSize, y = (i / 4) / kSize;
        image.rgba[i + 0] = static_cast<std::uint8_t>(20 + 50 * (x / 4));
        image.rgba[i + 1] = static_cast<std::uint8_t>(200 - 40 * (y / 4));
        image.rgba[i + 2] = 128;
    }
    return image;
}

struct DxtCase {
    std::string label;
    Edition edition;
    txd::Encoding encoding;
    std::string format;
    txd::Image image;
    int colourBound;
    int alphaBound;   // -1: alpha is 1-bit (below 128 transparent), -2: alpha must be 255
};

std::vector<DxtCase> DxtCases() {
    const txd::Image smooth = SmoothImage(false);
    const txd::Image opaque = [] {
        txd::Image image = SmoothImage(false);
        for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
        return image;
    }();
    return {
        {"DXT1_opaque_III", Edition::III, txd::Encoding::DXT1, "DXT1", opaque, 8, -2},
        {"DXT1_opaque_SA", Edition::SA, txd::Encoding::DXT1, "DXT1", opaque, 8, -2},
        {"DXT1_alpha_VC", Edition::VC, txd::Encoding::DXT1, "DXT1", FlatBlocksWithHoles(), 8, -1},
        {"DXT1_alpha_SA", Edition::SA, txd::Encoding::DXT1, "DXT1", FlatBlocksWithHoles(), 8, -1},
        {"DXT3_VC", Edition::VC, txd::Encoding::DXT3, "DXT3", smooth, 8, 8},
        {"DXT3_SA", Edition::SA, txd::Encoding::DXT3, "DXT3", smooth, 8, 8},
        {"DXT5_III", Edition::III, txd::Encoding::DXT5, "DXT5", smooth, 8, 5},
        {"DXT5_SA", Edition::SA, txd::Encoding::DXT5, "DXT5", smooth, 8, 5},
    };
}

void PrintTo(const DxtCase& c, std::ostream* out) { *out << c.label; }

class DxtRoundTrip : public ::testing::TestWithParam<DxtCase> {};

TEST_P(DxtRoundTrip, DecodesWithinTheFormatsErrorBounds) {
    const DxtCase& c = GetParam();
    std::vector<std::uint8_t> file;
    std::string error;
    ASSERT_TRUE(txd::Write({c.image}, c.edition, c.encoding, false, &file, &error)) << error;
    EXPECT_EQ(file.size(), 12 + 16 + 12 + 12 + 88 + 4 + (kSize / 4) * (kSize / 4) * (c.format == "DXT1" ? 8 : 16) +
                               12 + 12);
    const ReadResult result = ReadExact(file);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.dictionary.textures.size(), 1u);
    const txd::Texture& t = result.dictionary.textures[0];
    EXPECT_EQ(t.format, c.format);
    ASSERT_EQ(t.rgba.size(), c.image.rgba.size());
    int worstColour = 0, alphaMisses = 0, worstAlpha = 0;
    for (std::size_t i = 0; i < t.rgba.size(); i += 4) {
        const int sourceAlpha = c.image.rgba[i + 3];
        const int alpha = t.rgba[i + 3];
        if (c.alphaBound == -1) {
            alphaMisses += alpha != (sourceAlpha < 128 ? 0 : 255);
            if (sourceAlpha < 128) continue;  // a transparent pixel's colour is not kept
        } else if (c.alphaBound == -2) {
            alphaMisses += alpha != 255;
        } else {
            worstAlpha = std::max(worstAlpha, std::abs(alpha - sourceAlpha));
        }
        for (int channel = 0; channel < 3; ++channel) {
            worstColour = std::max(worstColour, std::abs(int(t.rgba[i + channel]) - int(c.image.rgba[i + channel])));
        }
    }
    EXPECT_LE(worstColour, c.colourBound);
    EXPECT_EQ(alphaMisses, 0);
    if (c.alphaBound >= 0) {
        EXPECT_LE(worstAlpha, c.alphaBound);
    }
}

INSTANTIATE_TEST_SUITE_P(Writer, DxtRoundTrip, ::testing::ValuesIn(DxtCases()),
                         [](const ::testing::TestParamInfo<DxtCase>& info) { return info.param.label; });

// The images really differ from block to block, so a decoder that returned
// one colour everywhere would fail the bounds above.
TEST(DxtRoundTrip, TestImageSpansMoreThanTheBounds) {
    const txd::Image image = SmoothImage(false);
    int lowest = 255, highest = 0;
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        lowest = std::min<int>(lowest, image.rgba[i]);
        highest = std::max<int>(highest, image.rgba[i]);
    }
    EXPECT_GT(highest - lowest, 100);
}

}  // namespace
}  // namespace txdtest
