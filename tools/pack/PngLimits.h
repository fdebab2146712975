// The limits a picture's declared size is held to before any pixel is
// decoded, shared by both PNG readers (libpng's and Windows' codec).
#pragma once

#include <cstdint>
#include <string>

namespace pack {

// "WIDTHxHEIGHT".
std::string SizeText(std::uint32_t width, std::uint32_t height);

// Empty when a picture of this declared size may be decoded from a file of
// fileBytes bytes; else why not: a side of 0 or above kMaxPictureSide, or
// more pixels than such a file can hold.
std::string SizeProblem(std::uint32_t width, std::uint32_t height, std::uintmax_t fileBytes);

}  // namespace pack
