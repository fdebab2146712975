// Files of the game folder found as the game's system finds them: on Windows
// as they are named, elsewhere without regard to letter case (our stand-in's
// rule), and the paths as the plugin composes them for its own calls.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace check {

// The file under the folder that relative (backslash-separated) names.
std::filesystem::path FindInFolder(const std::filesystem::path& folder, const std::string& relative);

// The path as the plugin composes it: the game folder, then relative, in UTF-8.
std::string PluginPath(const std::filesystem::path& folder, const std::string& relative);

// A folder's entries (never its subfolders' entries), every one of them,
// sorted by name. complete is false (and error says why) when the folder
// could not be read to its end; a folder that does not exist is complete and
// empty.
struct FolderListing {
    std::vector<std::filesystem::path> entries;
    bool complete = true;
    std::string error;
};

FolderListing ListFolder(const std::filesystem::path& folder);

// The files under a folder at any depth (up to 16 folders down), sorted; the
// same for completeness.
FolderListing ListTree(const std::filesystem::path& folder);

// The path as UTF-8 text (on Windows from its wide characters; elsewhere its
// bytes as they are, which need not be UTF-8).
std::string Utf8(const std::filesystem::path& path);

// The path that UTF-8 text names.
std::filesystem::path PathFromUtf8(const std::string& text);

// The text with every byte that is not part of valid UTF-8 replaced by U+FFFD,
// so that reports and JSON always carry valid UTF-8.
std::string ValidUtf8(const std::string& text);

// The file opened for reading bytes (on Windows by its wide name), or null.
std::FILE* OpenToRead(const std::filesystem::path& path);

// The name in lower case, for comparisons that ignore case.
std::string LowerName(const std::filesystem::path& path);

}  // namespace check
