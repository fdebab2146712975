// DXT1/3/5 blocks: decompression for the reader and compression for the
// writer. Linux builds have both through libsquish (DxtSquish.cpp); the
// Windows builds decode with DxtDecoder.cpp and encode nothing, which they
// say through kEncodes, and the writer refuses DXT there.
#pragma once

#include <cstdint>

#include "sim/txd/Pixels.h"

namespace txd::dxt {

extern const bool kAvailable;  // DXT textures are decoded
extern const bool kEncodes;    // DXT textures are encoded

// One 4x4 block of the layout (8 bytes for DXT1, 16 otherwise) into 64 RGBA bytes.
void DecompressBlock(pixels::Layout layout, const std::uint8_t* block, std::uint8_t* rgba);

// A whole RGBA image into the layout's blocks, as many as cover it.
void CompressImage(pixels::Layout layout, const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height,
                   std::uint8_t* blocks);

}  // namespace txd::dxt
