// Files of the game folder found as the game's system finds them: on Windows
// as they are named, elsewhere without regard to letter case (our stand-in's
// rule), and the paths as the plugin composes them for its own calls.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace check {

// The file under the folder that relative (backslash-separated) names.
std::filesystem::path FindInFolder(const std::filesystem::path& folder, const std::string& relative);

// The path as the plugin composes it: the game folder, then relative.
std::string PluginPath(const std::filesystem::path& folder, const std::string& relative);

// The entries of a folder (never its subfolders' entries), sorted by name;
// empty when it cannot be read. At most `limit`.
std::vector<std::filesystem::path> FolderEntries(const std::filesystem::path& folder, std::size_t limit = 4096);

// The name in lower case, for comparisons that ignore case.
std::string LowerName(const std::filesystem::path& path);

}  // namespace check
