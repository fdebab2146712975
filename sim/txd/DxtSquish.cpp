// DXT blocks through libsquish.
#include <squish.h>

#include "sim/txd/Dxt.h"

namespace txd::dxt {
namespace {

// Maps the layout to libsquish's format flag; any layout other than Dxt1 and Dxt3 gets kDxt5.
int SquishFlags(pixels::Layout layout) {
    if (layout == pixels::Layout::Dxt1) return squish::kDxt1;
    if (layout == pixels::Layout::Dxt3) return squish::kDxt3;
    return squish::kDxt5;
}

}  // namespace

void DecompressBlock(pixels::Layout layout, const std::uint8_t* block, std::uint8_t* rgba) {
    squish::Decompress(rgba, block, SquishFlags(layout));
}

void CompressImage(pixels::Layout layout, const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height,
                   std::uint8_t* blocks) {
    // kColourClusterFit selects libsquish's cluster-fit colour compressor; the sizes are narrowed
    // to int.
    squish::CompressImage(rgba, int(width), int(height), blocks, SquishFlags(layout) | squish::kColourClusterFit);
}

}  // namespace txd::dxt
