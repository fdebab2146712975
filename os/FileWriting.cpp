/*
 * Writes a whole file from a string by first making any missing folders above it and then handing
 * the bytes to fileio::ReplaceWholeFile.
 */
#include "os/FileWriting.h"

#include <cstdint>
#include <vector>

#include "os/OutputFile.h"
#include "os/SystemPath.h"

bool MakeParentFolders(const std::filesystem::path& path, std::string* why) {
    const std::filesystem::path parent = path.parent_path();
    if (parent.empty()) return true;
    std::error_code code;
    // A parent folder that already exists ends the work here, without calling create_directories.
    if (std::filesystem::is_directory(parent, code)) return true;
    std::filesystem::create_directories(parent, code);
    if (!code) return true;
    *why = code.message();
    return false;
}

bool WriteWholeFile(const std::filesystem::path& path, const std::string& bytes, std::string* why) {
    if (!MakeParentFolders(path, why)) return false;
    // Copies the string's bytes into a vector and passes the path as text from TextOf, the two
    // forms ReplaceWholeFile takes.
    return fileio::ReplaceWholeFile(fileio::TextOf(path), std::vector<std::uint8_t>(bytes.begin(), bytes.end()), why);
}
