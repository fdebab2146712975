// DXT1/3/5 blocks: decompression for the reader and compression for the
// writer, through libsquish in every build (DxtSquish.cpp).
#pragma once

#include <cstdint>

#include "sim/txd/Pixels.h"

namespace txd::dxt {

// One 4x4 block of the layout (8 bytes for DXT1, 16 otherwise) into 64 RGBA bytes.
void DecompressBlock(pixels::Layout layout, const std::uint8_t* block, std::uint8_t* rgba);

// A whole RGBA image into the layout's blocks, as many as cover it.
void CompressImage(pixels::Layout layout, const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height,
                   std::uint8_t* blocks);

}  // namespace txd::dxt
