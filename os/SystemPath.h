// Paths as the tools and the simulated host carry them: UTF-8 text in their
// arguments and messages, made into the system's own paths for its file calls
// (wide characters on Windows), and the program's arguments as UTF-8 whatever
// the system's code page. PosixSystemPath.cpp, Win32SystemPath.cpp.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fileio {

// The path of UTF-8 text, and back.
inline std::filesystem::path PathOf(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
inline std::string TextOf(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Why the system's file calls cannot take the path: empty on Linux, and on
// Windows for a path whose full form (with its drive or share) is shorter than
// 260 characters; else "the path is 300 characters long; Windows programs
// take at most 259". Nothing is opened.
std::string PathTooLong(const std::string& path);

// The file at the path opened by the C runtime in mode ("w", "rb"), or null
// with errno set; on Windows through the wide-character open.
std::FILE* OpenFile(const std::string& path, const char* mode);

// The program's command line as UTF-8 arguments, the program's name first.
// On Windows the console also shows UTF-8 output as such.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace fileio
