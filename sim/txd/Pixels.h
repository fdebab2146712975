// Raster pixel layouts: their sizes, decoding level 0 to RGBA, and the
// writer's mipmap filter and DXT compression.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace txd::pixels {

// Pal4 holds two 4-bit palette indices a byte, low nibble first; Pal4Wide one
// index a byte (only its low 4 bits count), as PC dictionaries of public game
// folders store 4-bit rasters. Both are format PAL4 with a 32-entry palette.
enum class Layout {
    B8G8R8A8, B8G8R8X8, R5G6B5, A1R5G5B5, A4R4G4B4, X1R5G5B5, L8, Pal8, Pal4, Pal4Wide, Dxt1, Dxt3, Dxt5
};

// "8888", "888", "565", "1555", "4444", "555", "L8", "PAL8", "PAL4" (both 4-bit forms), "DXT1", "DXT3", "DXT5".
const char* Name(Layout layout);

bool IsDxt(Layout layout);

// Bits per pixel that the depth field must state; 0 for DXT, whose depth is not checked.
unsigned DepthBits(Layout layout);

// Bytes of the palette that precedes the levels (0 when not palettised).
std::size_t PaletteBytes(Layout layout);

// Bytes a level of that size takes. 64-bit: never overflows for u16 sizes.
std::uint64_t LevelBytes(Layout layout, std::uint32_t width, std::uint32_t height);

// Decodes one level into width * height * 4 RGBA bytes. The pixels must hold
// LevelBytes and the palette PaletteBytes; false (and nothing written) if not.
// dxt1Alpha: the raster has alpha, so DXT1's three-colour mode index 3 is
// transparent; without it every DXT1 pixel is opaque.
bool Decode(Layout layout, const std::uint8_t* pixels, std::size_t pixelBytes, const std::uint8_t* palette,
            std::size_t paletteBytes, std::uint32_t width, std::uint32_t height, bool dxt1Alpha,
            std::vector<std::uint8_t>* rgba);

// The next level of a mipmap chain: both sizes halved (down to 1), each pixel
// the rounded mean of the 2x2 (or 2x1, 1x2) source pixels it covers. Of an
// odd width or height the last column or row has no part in the next level.
std::vector<std::uint8_t> HalfSize(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                   std::uint32_t height);

// RGBA to the level bytes of 8888 (B, G, R, A) or of DXT1/3/5 blocks, into
// the LevelBytes(layout, width, height) bytes at out.
void Encode(Layout layout, const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height,
            std::uint8_t* out);

}  // namespace txd::pixels
