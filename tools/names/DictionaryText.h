// A dictionary's format as the pack tool's list and the modders' page show it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/txd/TextureDictionary.h"

namespace naming {

// The texture platforms of a dictionary, in the order they first appear.
std::vector<std::uint32_t> Platforms(const txd::Dictionary& dictionary);

// "the older PC platform" (8, III's and VC's), "the newer PC platform" (9,
// SA's), or "an unknown platform".
const char* PlatformName(std::uint32_t platform);

// "version 0x34003, build 0xFFFF, platform 8 (the older PC platform)": the
// format version of the stamp, its build when the stamp has one, and the
// textures' platforms with their names ("platforms 8 (the older PC
// platform) and 9 (the newer PC platform)").
std::string FormatStamp(const txd::Dictionary& dictionary);

}  // namespace naming
