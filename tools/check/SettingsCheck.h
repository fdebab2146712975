// The plugin's settings file as the plugin will read it: each key's value,
// read with the plugin's own code (on Windows the real profile calls,
// elsewhere our stand-in for them), and what in the file will not do what
// its writer meant, each with its line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace check {

struct SettingsProblem {
    int line;         // 1-based; 0 for the file as a whole
    std::string key;  // empty for the file as a whole
    std::string message;
};

struct SettingsReport {
    std::filesystem::path path;
    bool exists = false;
    std::vector<std::pair<std::string, std::int32_t>> values;  // every key, in file order, as the plugin reads it
    std::vector<SettingsProblem> problems;
};

// The settings file (SliderSettings::kRelativePath) under the game folder.
SettingsReport CheckSettings(const std::filesystem::path& gameFolder);

// The same for the file at path.
SettingsReport CheckSettingsFile(const std::filesystem::path& path, const std::string& pathAsThePluginNamesIt);

// The nearest of the names to a misspelt one (fewest single-letter edits,
// ignoring case; the first on a tie).
std::string Nearest(const std::string& name, const std::vector<std::string>& names);

}  // namespace check
