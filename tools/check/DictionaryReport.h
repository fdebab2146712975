// An edition's icon dictionary as the plugin will find it: whether it passes
// the structure check the plugin makes before the game may read it (the same
// check, not a copy), its format version and texture platform against what
// the edition reads, the icon names it lacks and the textures no icon uses.
// Only chunk and texture headers are read, never pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/Edition.h"

namespace check {

struct DictionaryReport {
    Edition edition = Edition::III;
    std::filesystem::path path;
    bool exists = false;
    bool passesCheck = false;
    std::string problem;  // why it cannot serve, empty when it can
    std::uint32_t version = 0;
    std::vector<std::uint32_t> platforms;
    std::vector<std::string> warnings;  // format version or platform the edition does not read
    std::vector<std::string> textures;  // names as stored, in file order
    std::vector<std::pair<std::string, std::string>> missing;  // icon name, nearest name it holds
    std::vector<std::string> unused;
};

// The edition's dictionary under the game folder.
DictionaryReport CheckDictionary(const std::filesystem::path& gameFolder, Edition edition);

// The same for the file at path.
DictionaryReport CheckDictionaryFile(const std::filesystem::path& path, Edition edition);

}  // namespace check
