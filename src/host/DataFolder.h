// The plugin's data folder under the game directory, which holds its
// settings file and its edition's texture dictionary: the one place that
// names it. Paths are the Windows paths the plugin hands to the host's file
// calls, relative to the game directory.
#pragma once

#include <cstddef>

inline constexpr char kDataFolder[] = "quarnsby_mods\\Tovrala";

// A file's path in the data folder, as one constant text.
template <std::size_t N>
struct DataFilePath {
    char text[sizeof kDataFolder + N];  // the folder, a backslash, the file name and its end
};

template <std::size_t N>
consteval DataFilePath<N> InDataFolder(const char (&name)[N]) {
    DataFilePath<N> path{};
    std::size_t at = 0;
    for (std::size_t i = 0; i + 1 < sizeof kDataFolder; ++i) path.text[at++] = kDataFolder[i];
    path.text[at++] = '\\';
    for (std::size_t i = 0; i < N; ++i) path.text[at++] = name[i];
    return path;
}
