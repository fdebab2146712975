// A build without a DXT codec: the reader refuses DXT textures before it
// would get here, and nothing writes them.
#include <algorithm>

#include "sim/txd/Dxt.h"

namespace txd::dxt {

const bool kAvailable = false;

void DecompressBlock(pixels::Layout, const std::uint8_t*, std::uint8_t* rgba) { std::fill_n(rgba, 64, 0); }

void CompressImage(pixels::Layout layout, const std::uint8_t*, std::uint32_t width, std::uint32_t height,
                   std::uint8_t* blocks) {
    std::fill_n(blocks, pixels::LevelBytes(layout, width, height), 0);
}

}  // namespace txd::dxt
