// Shell commands that start a Windows program of the 32-bit Windows build
// under the 32-bit wine, for the tests that compare it with the Linux build.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

// text quoted for the shell.
inline std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A Linux path as wine's drive Z: names it.
inline std::string WinePath(const std::filesystem::path& path) {
    std::string windows = "Z:" + std::filesystem::absolute(path).string();
    for (char& c : windows)
        if (c == '/') c = '\\';
    return windows;
}

// The environment that has the 32-bit loader run the program in its first
// start. Debian's 32-bit wine has no preloader: its loader, started without
// WINELOADERNOEXEC, looks for the preloader, finds none and starts itself
// once more with WINELOADERNOEXEC set, and that second start runs the
// program. Set from the start, the first start runs it, in the same state:
// one start of the loader less per program, about a tenth of a second where
// 32-bit programs run through an emulator. (Only the first start reads wine's
// own options, --help and --version, which these commands never give.) Where
// a preloader stands beside the loader, the loader is left to start it.
inline std::string WineLoaderStart(const std::string& wine) {
    std::error_code ignored;
    const std::filesystem::path preloader = std::filesystem::path(wine).parent_path() / "wine-preloader";
    return std::filesystem::exists(preloader, ignored) ? "" : "WINELOADERNOEXEC=1 ";
}

// The start of the command line: the environment and the wine loader. Linux
// file names are UTF-8 to wine whatever the caller's locale; wine's own
// messages are off.
inline std::string WineCommandPrefix(const std::string& wine, const std::string& prefix) {
    return "LC_ALL=C.UTF-8 WINEDEBUG=-all " + WineLoaderStart(wine) + "WINEPREFIX=" + ShellQuote(prefix) + " " +
           ShellQuote(wine);
}
