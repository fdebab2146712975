// A dictionary's format as the pack tool's list and the modders' page show it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/txd/TextureDictionary.h"

namespace naming {

// The texture platforms of a dictionary, in the order they first appear.
std::vector<std::uint32_t> Platforms(const txd::Dictionary& dictionary);

// "version 0x34003, build 0xFFFF, platform 8": the format version of the
// stamp, its build when the stamp has one, and the textures' platforms
// ("platforms 8 and 9").
std::string FormatStamp(const txd::Dictionary& dictionary);

}  // namespace naming
