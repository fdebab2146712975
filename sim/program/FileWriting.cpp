#include "sim/program/FileWriting.h"

#include <cerrno>
#include <cstring>
#include <fstream>

bool MakeParentFolders(const std::filesystem::path& path, std::string* why) {
    const std::filesystem::path parent = path.parent_path();
    if (parent.empty()) return true;
    std::error_code code;
    if (std::filesystem::is_directory(parent, code)) return true;
    std::filesystem::create_directories(parent, code);
    if (!code) return true;
    *why = code.message();
    return false;
}

bool WriteWholeFile(const std::filesystem::path& path, const std::string& text, std::string* why) {
    if (!MakeParentFolders(path, why)) return false;
    std::error_code code;
    if (std::filesystem::is_directory(path, code)) {
        *why = "it is a folder";
        return false;
    }
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        *why = errno != 0 ? std::strerror(errno) : "it cannot be opened";
        return false;
    }
    out << text;
    out.close();
    if (out) return true;
    *why = errno != 0 ? std::strerror(errno) : "the write failed";
    return false;
}
