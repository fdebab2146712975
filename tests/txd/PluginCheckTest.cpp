// Every dictionary the writer makes (and so every icon pack we ship) passes
// the structure check the plugin runs before it hands a file to the host:
// a pack that failed it would show no icons in the game.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "host/DictionaryCheck.h"
#include "sim/txd/TextureDictionary.h"

namespace txdtest {
namespace {

struct MemorySource {
    const std::vector<std::uint8_t>& bytes;
    bool Read(std::uint64_t offset, void* out, std::size_t size) {
        if (offset > bytes.size() || size > bytes.size() - offset) return false;
        std::memcpy(out, bytes.data() + offset, size);
        return true;
    }
};

bool PassesCheck(const std::vector<std::uint8_t>& bytes) {
    MemorySource source{bytes};
    return DictionaryCheck::IsSound(source, bytes.size());
}

TEST(PluginCheck, EveryEditionEncodingAndMipmapChainPasses) {
    // Block-compressed rasters need sides of multiples of 4; 8888 takes any.
    std::vector<txd::Image> blocks;
    std::vector<txd::Image> odd;
    for (const auto& [name, width, height] : {std::tuple{"off_button", 64u, 64u}, {"rise", 8u, 4u}, {"msx", 4u, 4u}})
        blocks.push_back({name, width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4, 77)});
    odd = blocks;
    for (const auto& [name, width, height] : {std::tuple{"rise_gray", 5u, 3u}, {"a", 1u, 1u}})
        odd.push_back({name, width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4, 77)});
    for (const Edition edition : kEditions) {
        for (const txd::Encoding encoding :
             {txd::Encoding::B8G8R8A8, txd::Encoding::DXT1, txd::Encoding::DXT3, txd::Encoding::DXT5}) {
            for (const bool mipmaps : {false, true}) {
                SCOPED_TRACE(testing::Message() << "edition " << int(edition) << ", encoding " << int(encoding)
                                                << ", mipmaps " << mipmaps);
                std::vector<std::uint8_t> bytes;
                std::string error;
                const std::vector<txd::Image>& images = encoding == txd::Encoding::B8G8R8A8 ? odd : blocks;
                ASSERT_TRUE(txd::Write(images, edition, encoding, mipmaps, &bytes, &error)) << error;
                EXPECT_TRUE(PassesCheck(bytes));
                // The same file a byte short fails: the check reads to the end.
                bytes.pop_back();
                EXPECT_FALSE(PassesCheck(bytes));
            }
        }
    }
}

}  // namespace
}  // namespace txdtest
