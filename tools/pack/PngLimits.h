// The limits a picture's declared size is held to before any pixel is
// decoded, shared by both PNG readers (libpng's and Windows' codec), and the
// limits of a whole pack, one row per build.
#pragma once

#include <cstdint>
#include <string>

namespace pack {

struct PictureLimits {
    std::uint32_t side;           // the largest width and height of a picture
    std::uint64_t picturesBytes;  // the most RGBA bytes (4 a pixel) all the pictures of one pack hold together
};

// The Windows build is a 32-bit process, which holds at most 2 GiB, in
// pieces between its libraries: a pack's pictures are held while their
// dictionary is written (about a third more again with mipmaps) and while
// it is read back, each piece in one block. One picture of the largest size
// (256 MiB as RGBA) or several smaller ones.
inline constexpr PictureLimits kWindowsLimits{.side = 8192, .picturesBytes = std::uint64_t(256) << 20};
// Far above any icon: four pictures of the largest size, thousands of icons.
inline constexpr PictureLimits kLinuxLimits{.side = 8192, .picturesBytes = std::uint64_t(1) << 30};
#if defined(_WIN32)
inline constexpr PictureLimits kLimits = kWindowsLimits;
#else
inline constexpr PictureLimits kLimits = kLinuxLimits;
#endif

// The largest PNG file the tool reads: a picture of the largest size, 16-bit
// RGBA stored without compression, with room for its chunks.
inline constexpr std::uint64_t kMaxPngFileBytes = std::uint64_t(kLimits.side) * kLimits.side * 8 + (1u << 20);

// "WIDTHxHEIGHT".
std::string SizeText(std::uint32_t width, std::uint32_t height);

// "256 MiB": bytes in whole MiB, rounded up.
std::string MibText(std::uint64_t bytes);

// Empty when a picture of this declared size may be decoded from a file of
// fileBytes bytes; else why not: a side of 0 or above kLimits.side, or more
// pixels than such a file can hold.
std::string SizeProblem(std::uint32_t width, std::uint32_t height, std::uintmax_t fileBytes);

// Why a picture of this size could not be read: the memory its pixels take
// could not be had.
std::string OutOfMemory(std::uint32_t width, std::uint32_t height);

}  // namespace pack
