// Shell commands that start a Windows program of the 32-bit Windows build
// under the 32-bit wine, for the tests that compare it with the Linux build.
#pragma once

#include <filesystem>
#include <string>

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

// The start of the command line: the environment and the wine loader. Linux
// file names are UTF-8 to wine whatever the caller's locale; wine's own
// messages are off.
inline std::string WineCommandPrefix(const std::string& wine, const std::string& prefix) {
    return "LC_ALL=C.UTF-8 WINEDEBUG=-all WINEPREFIX=" + ShellQuote(prefix) + " " + ShellQuote(wine);
}
