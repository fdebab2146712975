#include <windows.h>

#include <cstdlib>

#include "os/SystemPath.h"

namespace fileio {

std::string PathTooLong(const std::string& path) {
    const std::wstring wide = PathOf(path).native();
    // The full path's length without its terminating null character.
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    const std::size_t length = needed > 0 ? needed - 1 : wide.size();
    if (length < MAX_PATH) return {};
    return "the path is " + std::to_string(length) + " characters long; Windows programs take at most " +
           std::to_string(MAX_PATH - 1);
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(PathOf(path).c_str(), wideMode.c_str());
}

namespace {

// The console's output code page before the program set UTF-8, given back at
// exit: the console outlives the program.
UINT consoleCodePage = 0;

void RestoreConsoleCodePage() { SetConsoleOutputCP(consoleCodePage); }

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    consoleCodePage = GetConsoleOutputCP();
    if (consoleCodePage != 0 && consoleCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit(RestoreConsoleCodePage);
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(TextOf(std::filesystem::path(wide[i])));
    LocalFree(wide);
    return arguments;
}

}  // namespace fileio
