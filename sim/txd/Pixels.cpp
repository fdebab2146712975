/*
 * Turns one level of any raster layout into RGBA bytes, gives the byte sizes of levels and
 * palettes, and for the writer halves RGBA images and encodes them. Decode checks the supplied
 * bytes against LevelBytes and PaletteBytes before it writes anything, then hands the level to one
 * helper per layout, each writing four bytes a pixel. DXT levels are decoded block by block
 * through dxt::DecompressBlock, keeping only the texels that fall inside the image. Encode writes
 * DXT through dxt::CompressImage and every other layout as B, G, R, A.
 */
#include "sim/txd/Pixels.h"

#include <algorithm>

#include "sim/txd/Bytes.h"
#include "sim/txd/Dxt.h"

namespace txd::pixels {
namespace {

// Widens an n-bit channel to 8 bits by repeating its top bits, so the maximum maps to 255: for 5
// bits, 31 gives 248 | 7 = 255; for 4 bits, 15 * 17 = 255; for 1 bit, any nonzero value gives 255.
// Other widths pass through unchanged.
std::uint8_t Expand(std::uint32_t value, unsigned bits) {
    switch (bits) {
        case 1: return value ? 255 : 0;
        case 4: return static_cast<std::uint8_t>(value * 17);
        case 5: return static_cast<std::uint8_t>((value << 3) | (value >> 2));
        case 6: return static_cast<std::uint8_t>((value << 2) | (value >> 4));
        default: return static_cast<std::uint8_t>(value);
    }
}

// Channel widths, from blue in the low bits upwards, of a 16-bit layout.
struct Packed16 {
    unsigned blue, green, red, alpha;
};

// The default also covers any layout that is not 16-bit, so callers pass only the 16-bit layouts.
Packed16 Bits16(Layout layout) {
    switch (layout) {
        case Layout::R5G6B5: return {5, 6, 5, 0};
        case Layout::A1R5G5B5: return {5, 5, 5, 1};
        case Layout::A4R4G4B4: return {4, 4, 4, 4};
        default: return {5, 5, 5, 0};  // X1R5G5B5
    }
}

// bits must be below 32 for the mask; for example, Field(0xF800, 11, 5) = 31.
std::uint32_t Field(std::uint32_t value, unsigned shift, unsigned bits) {
    return (value >> shift) & ((1u << bits) - 1);
}

// Red sits above blue and green, and alpha above red. In 565 the value 0xF800 gives red 31, which
// becomes 255, with green and blue 0; the alpha of 1555 is bit 15 and that of 4444 is bits 12 to
// 15.
void Decode16(Layout layout, const std::uint8_t* pixels, std::size_t count, std::uint8_t* out) {
    const Packed16 b = Bits16(layout);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t v = bytes::U16(pixels + 2 * i);
        out[4 * i + 0] = Expand(Field(v, b.blue + b.green, b.red), b.red);
        out[4 * i + 1] = Expand(Field(v, b.blue, b.green), b.green);
        out[4 * i + 2] = Expand(Field(v, 0, b.blue), b.blue);
        out[4 * i + 3] = b.alpha ? Expand(Field(v, b.blue + b.green + b.red, b.alpha), b.alpha) : 255;
    }
}

// The source is stored B, G, R, A and is swapped to R, G, B; without alpha the fourth byte is
// ignored and 255 is written.
void Decode32(bool alpha, const std::uint8_t* pixels, std::size_t count, std::uint8_t* out) {
    for (std::size_t i = 0; i < count; ++i) {
        out[4 * i + 0] = pixels[4 * i + 2];
        out[4 * i + 1] = pixels[4 * i + 1];
        out[4 * i + 2] = pixels[4 * i + 0];
        out[4 * i + 3] = alpha ? pixels[4 * i + 3] : 255;
    }
}

void DecodeLuminance(const std::uint8_t* pixels, std::size_t count, std::uint8_t* out) {
    for (std::size_t i = 0; i < count; ++i) {
        std::fill_n(out + 4 * i, 3, pixels[i]);
        out[4 * i + 3] = 255;
    }
}

// Each palette entry is four bytes copied as stored; a byte index reaches at most entry 255,
// within the 1024 bytes Decode checked.
void DecodePalette(const std::uint8_t* pixels, const std::uint8_t* palette, std::size_t count, std::uint8_t* out) {
    for (std::size_t i = 0; i < count; ++i) std::copy_n(palette + 4 * pixels[i], 4, out + 4 * i);
}

// Two indices a byte (low nibble first), or one a byte of which the low 4 bits count.
void DecodePalette4(bool packed, const std::uint8_t* pixels, const std::uint8_t* palette, std::size_t count,
                    std::uint8_t* out) {
    // Packed: pixel i is in byte i / 2, with odd pixels in the high nibble, so the byte 0x5A gives
    // index 10 and then 5. Wide: only the low nibble of each byte is used.
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t index = pixels[packed ? i / 2 : i];
        index = (packed && i % 2 == 1) ? (index >> 4) : (index & 0x0F);
        std::copy_n(palette + 4 * index, 4, out + 4 * i);
    }
}

std::size_t BlockBytes(Layout layout) {
    return layout == Layout::Dxt1 ? 8 : 16;
}

void DecodeDxt(Layout layout, const std::uint8_t* blocks, std::uint32_t width, std::uint32_t height,
               bool dxt1Alpha, std::uint8_t* out) {
    // Block counts round up, so a width of 5 needs 2 blocks across.
    const std::uint32_t across = (width + 3) / 4;
    const std::uint32_t down = (height + 3) / 4;
    std::uint8_t block[64];
    for (std::uint32_t by = 0; by < down; ++by) {
        for (std::uint32_t bx = 0; bx < across; ++bx) {
            // Blocks are stored row by row, left to right.
            dxt::DecompressBlock(layout, blocks + (std::size_t(by) * across + bx) * BlockBytes(layout), block);
            // Texels past the right or bottom edge are dropped; for a 5x5 image only the first
            // column and row of the edge blocks are kept.
            for (std::uint32_t y = 0; y < 4 && by * 4 + y < height; ++y) {
                for (std::uint32_t x = 0; x < 4 && bx * 4 + x < width; ++x) {
                    std::uint8_t* pixel = out + ((std::size_t(by) * 4 + y) * width + bx * 4 + x) * 4;
                    std::copy_n(block + (y * 4 + x) * 4, 4, pixel);
                    // Without dxt1Alpha, DXT1 alpha is forced to 255, so every pixel is opaque.
                    if (layout == Layout::Dxt1 && !dxt1Alpha) pixel[3] = 255;
                }
            }
        }
    }
}

}  // namespace

// Both 4-bit forms report "PAL4"; a value outside the enum gives "?".
const char* Name(Layout layout) {
    switch (layout) {
        case Layout::B8G8R8A8: return "8888";
        case Layout::B8G8R8X8: return "888";
        case Layout::R5G6B5: return "565";
        case Layout::A1R5G5B5: return "1555";
        case Layout::A4R4G4B4: return "4444";
        case Layout::X1R5G5B5: return "555";
        case Layout::L8: return "L8";
        case Layout::Pal8: return "PAL8";
        case Layout::Pal4:
        case Layout::Pal4Wide: return "PAL4";
        case Layout::Dxt1: return "DXT1";
        case Layout::Dxt3: return "DXT3";
        case Layout::Dxt5: return "DXT5";
    }
    return "?";
}

bool IsDxt(Layout layout) {
    return layout == Layout::Dxt1 || layout == Layout::Dxt3 || layout == Layout::Dxt5;
}

// Pal4Wide is 8 because it stores one index a byte; the default 16 covers the four 16-bit layouts.
unsigned DepthBits(Layout layout) {
    switch (layout) {
        case Layout::B8G8R8A8:
        case Layout::B8G8R8X8: return 32;
        case Layout::L8:
        case Layout::Pal8:
        case Layout::Pal4Wide: return 8;
        case Layout::Pal4: return 4;
        case Layout::Dxt1:
        case Layout::Dxt3:
        case Layout::Dxt5: return 0;
        default: return 16;
    }
}

std::size_t PaletteBytes(Layout layout) {
    if (layout == Layout::Pal8) return 256 * 4;
    if (layout == Layout::Pal4 || layout == Layout::Pal4Wide) return 32 * 4;
    return 0;
}

// DXT counts whole blocks: a 5x5 DXT1 level is 2 * 2 * 8 = 32 bytes. Pal4 rounds up: 3x3 is 9
// pixels, so 5 bytes. Others take pixels * bits / 8, so a 16-bit 3x3 level is 18 bytes.
std::uint64_t LevelBytes(Layout layout, std::uint32_t width, std::uint32_t height) {
    const std::uint64_t pixels = std::uint64_t(width) * height;
    if (IsDxt(layout)) {
        return std::uint64_t((width + 3) / 4) * ((height + 3) / 4) * BlockBytes(layout);
    }
    if (layout == Layout::Pal4) return (pixels + 1) / 2;
    return pixels * DepthBits(layout) / 8;
}

bool Decode(Layout layout, const std::uint8_t* pixels, std::size_t pixelBytes, const std::uint8_t* palette,
            std::size_t paletteBytes, std::uint32_t width, std::uint32_t height, bool dxt1Alpha,
            std::vector<std::uint8_t>* rgba) {
    if (width == 0 || height == 0) return false;
    // Both checks come before rgba is touched, which keeps the promise that nothing is written on
    // false.
    if (pixelBytes < LevelBytes(layout, width, height) || paletteBytes < PaletteBytes(layout)) return false;
    const std::size_t count = std::size_t(width) * height;
    // Zero-fills the whole output before the helper writes it.
    rgba->assign(count * 4, 0);
    std::uint8_t* out = rgba->data();
    switch (layout) {
        case Layout::B8G8R8A8: Decode32(true, pixels, count, out); break;
        case Layout::B8G8R8X8: Decode32(false, pixels, count, out); break;
        case Layout::L8: DecodeLuminance(pixels, count, out); break;
        case Layout::Pal8: DecodePalette(pixels, palette, count, out); break;
        case Layout::Pal4: DecodePalette4(true, pixels, palette, count, out); break;
        case Layout::Pal4Wide: DecodePalette4(false, pixels, palette, count, out); break;
        case Layout::Dxt1:
        case Layout::Dxt3:
        case Layout::Dxt5: DecodeDxt(layout, pixels, width, height, dxt1Alpha, out); break;
        default: Decode16(layout, pixels, count, out); break;
    }
    return true;
}

std::vector<std::uint8_t> HalfSize(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                   std::uint32_t height) {
    // Sizes halve down to 1, and a span becomes 1 where a size is already 1. For 5x3 the result is
    // 2x1 from columns 0 to 3 and rows 0 to 1; column 4 and row 2 are unused.
    const std::uint32_t halfWidth = std::max(1u, width / 2);
    const std::uint32_t halfHeight = std::max(1u, height / 2);
    const std::uint32_t spanX = width > 1 ? 2 : 1;
    const std::uint32_t spanY = height > 1 ? 2 : 1;
    std::vector<std::uint8_t> out(std::size_t(halfWidth) * halfHeight * 4);
    for (std::uint32_t y = 0; y < halfHeight; ++y) {
        for (std::uint32_t x = 0; x < halfWidth; ++x) {
            for (std::uint32_t c = 0; c < 4; ++c) {
                std::uint32_t sum = 0;
                for (std::uint32_t dy = 0; dy < spanY; ++dy) {
                    for (std::uint32_t dx = 0; dx < spanX; ++dx) {
                        sum += rgba[((std::size_t(y) * spanY + dy) * width + x * spanX + dx) * 4 + c];
                    }
                }
                const std::uint32_t n = spanX * spanY;
                // Rounded mean: 1, 2, 2, 2 sum to 7, giving (7 + 2) / 4 = 2; a 2x1 pair of 255 and
                // 0 gives (255 + 1) / 2 = 128.
                out[(std::size_t(y) * halfWidth + x) * 4 + c] = static_cast<std::uint8_t>((sum + n / 2) / n);
            }
        }
    }
    return out;
}

void Encode(Layout layout, const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height,
            std::uint8_t* out) {
    // out must hold LevelBytes for the DXT layout.
    if (IsDxt(layout)) {
        dxt::CompressImage(layout, rgba.data(), width, height, out);
        return;
    }
    // Any layout that is not DXT is written as 8888: four bytes a pixel, with R and B swapped.
    for (std::size_t i = 0; i < std::size_t(width) * height; ++i) {
        out[4 * i + 0] = rgba[4 * i + 2];
        out[4 * i + 1] = rgba[4 * i + 1];
        out[4 * i + 2] = rgba[4 * i + 0];
        out[4 * i + 3] = rgba[4 * i + 3];
    }
}

}  // namespace txd::pixels
