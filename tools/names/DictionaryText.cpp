/*
 * Turns a dictionary's version stamp and its textures' platforms into the one-line description the
 * tools print.
 */
#include "tools/names/DictionaryText.h"

#include <algorithm>
#include <cstdio>

#include "tools/common/HexText.h"

namespace naming {

std::vector<std::uint32_t> Platforms(const txd::Dictionary& dictionary) {
    std::vector<std::uint32_t> platforms;
    for (const txd::Texture& texture : dictionary.textures) {
        // A linear search keeps each platform once, in first-appearance order.
        if (std::find(platforms.begin(), platforms.end(), texture.platform) == platforms.end())
            platforms.push_back(texture.platform);
    }
    return platforms;
}

const char* PlatformName(std::uint32_t platform) {
    switch (platform) {
        case 8: return "the older PC platform";
        case 9: return "the newer PC platform";
        default: return "an unknown platform";
    }
}

std::string FormatStamp(const txd::Dictionary& dictionary) {
    std::string text = "version " + HexText(txd::VersionOf(dictionary.versionStamp));
    // Only a stamp with non-zero upper 16 bits has a build in its low 16: 0x1803FFFF gives build
    // 0xFFFF, 0x310 none.
    if (dictionary.versionStamp >> 16) text += ", build " + HexText(dictionary.versionStamp & 0xFFFF);
    const std::vector<std::uint32_t> platforms = Platforms(dictionary);
    for (std::size_t i = 0; i < platforms.size(); ++i) {
        // The first platform gets ", platform " or ", platforms " by the count, later ones " and
        // "; with no textures nothing is added.
        text += (i == 0 ? (platforms.size() == 1 ? ", platform " : ", platforms ") : " and ") +
                std::to_string(platforms[i]) + " (" + PlatformName(platforms[i]) + ")";
    }
    return text;
}

}  // namespace naming
