// PNG files as 8-bit RGBA images.
#pragma once

#include <cstdint>
#include <string>

#include "sim/txd/TextureDictionary.h"

namespace pack {

// The largest width and height of a picture the tool packs: far above any
// icon, and its RGBA pixels (256 MiB) fit a texture's level many times over.
constexpr std::uint32_t kMaxPictureSide = 8192;

// Any PNG, converted to RGBA. False with a message; a picture larger than
// kMaxPictureSide, or larger than a file of its size can hold, is refused
// before its pixels are allocated.
bool ReadPng(const std::string& path, txd::Image* image, std::string* error);
// False with a message that gives the system's reason.
bool WritePng(const std::string& path, std::uint32_t width, std::uint32_t height,
              const std::vector<std::uint8_t>& rgba, std::string* error);

}  // namespace pack
