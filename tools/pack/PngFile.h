// PNG files as 8-bit RGBA images.
#pragma once

#include <string>

#include "sim/txd/TextureDictionary.h"

namespace pack {

// Any PNG, converted to RGBA. False with a message.
bool ReadPng(const std::string& path, txd::Image* image, std::string* error);
bool WritePng(const std::string& path, std::uint32_t width, std::uint32_t height,
              const std::vector<std::uint8_t>& rgba, std::string* error);

}  // namespace pack
