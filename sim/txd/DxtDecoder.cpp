// DXT blocks decoded here, for the builds without libsquish (Windows): the
// same texels as libsquish's decoder gives (its 5:6:5 widening and integer
// interpolation, DXT1's three-colour mode only where the first colour is not
// above the second), which a test compares block for block. These builds
// write no DXT.
#include <algorithm>

#include "sim/txd/Dxt.h"

namespace txd::dxt {
namespace {

// The 5:6:5 colour at the bytes (little-endian) as 8-bit R, G, B, and its value.
int Unpack565(const std::uint8_t* bytes, std::uint8_t* colour) {
    const int value = bytes[0] | (bytes[1] << 8);
    const int red = (value >> 11) & 0x1F, green = (value >> 5) & 0x3F, blue = value & 0x1F;
    colour[0] = static_cast<std::uint8_t>((red << 3) | (red >> 2));
    colour[1] = static_cast<std::uint8_t>((green << 2) | (green >> 4));
    colour[2] = static_cast<std::uint8_t>((blue << 3) | (blue >> 2));
    colour[3] = 255;
    return value;
}

// The colour half of a block: 8 bytes, two end colours and 2-bit indices.
void DecodeColour(const std::uint8_t* block, bool dxt1, std::uint8_t* rgba) {
    std::uint8_t codes[16];
    const int a = Unpack565(block, codes);
    const int b = Unpack565(block + 2, codes + 4);
    const bool threeColours = dxt1 && a <= b;
    for (int i = 0; i < 3; ++i) {
        const int c = codes[i], d = codes[4 + i];
        codes[8 + i] = static_cast<std::uint8_t>(threeColours ? (c + d) / 2 : (2 * c + d) / 3);
        codes[12 + i] = static_cast<std::uint8_t>(threeColours ? 0 : (c + 2 * d) / 3);
    }
    codes[11] = 255;
    codes[15] = threeColours ? 0 : 255;
    for (int i = 0; i < 16; ++i) {
        const int index = (block[4 + i / 4] >> (2 * (i % 4))) & 3;
        std::copy_n(codes + 4 * index, 4, rgba + 4 * i);
    }
}

// DXT3's alpha: 4 bits a texel, widened by repetition.
void DecodeExplicitAlpha(const std::uint8_t* block, std::uint8_t* rgba) {
    for (int i = 0; i < 8; ++i) {
        const std::uint8_t low = block[i] & 0x0F, high = block[i] & 0xF0;
        rgba[8 * i + 3] = static_cast<std::uint8_t>(low | (low << 4));
        rgba[8 * i + 7] = static_cast<std::uint8_t>(high | (high >> 4));
    }
}

// DXT5's alpha: two end values and 3-bit indices into their interpolation
// (six steps when the first is above the second, else four and 0 and 255).
void DecodeInterpolatedAlpha(const std::uint8_t* block, std::uint8_t* rgba) {
    const int alpha0 = block[0], alpha1 = block[1];
    std::uint8_t codes[8] = {block[0], block[1]};
    if (alpha0 <= alpha1) {
        for (int i = 1; i < 5; ++i) codes[1 + i] = static_cast<std::uint8_t>(((5 - i) * alpha0 + i * alpha1) / 5);
        codes[6] = 0;
        codes[7] = 255;
    } else {
        for (int i = 1; i < 7; ++i) codes[1 + i] = static_cast<std::uint8_t>(((7 - i) * alpha0 + i * alpha1) / 7);
    }
    // Two groups of eight indices, each in three bytes.
    for (int group = 0; group < 2; ++group) {
        const std::uint8_t* bytes = block + 2 + 3 * group;
        const std::uint32_t bits = bytes[0] | (bytes[1] << 8) | (std::uint32_t(bytes[2]) << 16);
        for (int j = 0; j < 8; ++j) rgba[4 * (8 * group + j) + 3] = codes[(bits >> (3 * j)) & 7];
    }
}

}  // namespace

const bool kAvailable = true;
const bool kEncodes = false;

void DecompressBlock(pixels::Layout layout, const std::uint8_t* block, std::uint8_t* rgba) {
    if (layout == pixels::Layout::Dxt1) {
        DecodeColour(block, true, rgba);
        return;
    }
    DecodeColour(block + 8, false, rgba);
    if (layout == pixels::Layout::Dxt3) DecodeExplicitAlpha(block, rgba);
    else DecodeInterpolatedAlpha(block, rgba);
}

void CompressImage(pixels::Layout layout, const std::uint8_t*, std::uint32_t width, std::uint32_t height,
                   std::uint8_t* blocks) {
    std::fill_n(blocks, pixels::LevelBytes(layout, width, height), 0);
}

}  // namespace txd::dxt
