#include "tools/pack/PngLimits.h"

namespace pack {
namespace {

// Each deflate match copies at most 258 bytes and takes at least 2 bits, so a
// PNG's compressed pixel data is at least 1/1032 of its unpacked size; and
// unpacked, each row is a filter byte and at least 1 bit a pixel.
std::uint64_t LeastFileBytes(std::uint32_t width, std::uint32_t height) {
    const std::uint64_t unpacked = std::uint64_t(height) * (1 + (std::uint64_t(width) + 7) / 8);
    return unpacked / 1032;
}

}  // namespace

std::string SizeText(std::uint32_t width, std::uint32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

std::string MibText(std::uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB"; }

std::string SizeProblem(std::uint32_t width, std::uint32_t height, std::uintmax_t fileBytes) {
    if (width == 0 || height == 0 || width > kLimits.side || height > kLimits.side) {
        return "the picture claims " + SizeText(width, height) + " pixels; width and height must be 1 to " +
               std::to_string(kLimits.side);
    }
    if (fileBytes < LeastFileBytes(width, height)) {
        return "the picture claims " + SizeText(width, height) + " pixels, which take at least " +
               std::to_string(LeastFileBytes(width, height)) + " bytes; the file holds " + std::to_string(fileBytes);
    }
    return {};
}

std::string OutOfMemory(std::uint32_t width, std::uint32_t height) {
    return "not enough memory for the picture: its " + SizeText(width, height) + " pixels take " +
           MibText(std::uint64_t(width) * height * 4) + " as RGBA";
}

}  // namespace pack
