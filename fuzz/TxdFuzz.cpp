// Any bytes through the reader: no crash, no out-of-bounds access, and every
// texture it keeps is whole.
#include <cstddef>
#include <cstdint>

#include "sim/txd/TextureDictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    txd::Dictionary dictionary;
    std::string error;
    std::vector<std::string> warnings;
    if (!txd::Read(data, size, &dictionary, &error, &warnings)) {
        // A failed read must come with a reason and must leave no texture in the dictionary.
        if (error.empty() || !dictionary.textures.empty()) __builtin_trap();
        return 0;
    }
    for (const txd::Texture& texture : dictionary.textures) {
        if (texture.width == 0 || texture.height == 0 || texture.levels == 0) __builtin_trap();
        // The kept pixels must be exactly 4 bytes per pixel of width by height, e.g. 128 bytes for
        // 8 by 4.
        if (texture.rgba.size() != std::size_t(texture.width) * texture.height * 4) __builtin_trap();
        // Each kept texture must be found again by its own name.
        if (txd::Find(dictionary, texture.name) == nullptr) __builtin_trap();
    }
    std::size_t offset = 0;
    txd::FindChunk(data, size, 0x16, &offset);
    // Whether or not the chunk is found, the offset left behind must not pass the end of the data.
    if (offset > size) __builtin_trap();
    return 0;
}
