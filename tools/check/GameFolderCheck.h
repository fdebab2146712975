// The whole check of a game folder: every executable, the plugin's modules
// where loaders look for them, the plugin loaders, the settings file and the
// icon dictionaries, files that stand in the wrong place, and the verdict:
// whether the plugin will work here, or the one thing that stops it and what
// to do.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/check/DictionaryReport.h"
#include "tools/check/ExecutableCheck.h"
#include "tools/check/ModuleFile.h"
#include "tools/check/SettingsCheck.h"

namespace check {

struct FolderReport {
    std::filesystem::path folder;
    bool works = false;
    std::optional<Edition> edition;  // of the executables the verdict rests on, none when none is recognised
    std::string reason;  // what stops the plugin, and what to do; empty when it works
    std::vector<ExecutableReport> executables;
    std::vector<std::string> skipped;  // .exe files that are no Windows program, with why
    std::vector<ModuleFile> modules;
    std::vector<std::string> loaders;   // the plugin loaders found, by their files
    std::vector<std::string> warnings;  // about modules and loaders
    std::vector<std::string> misplaced;  // files in the wrong place, each with its move
    SettingsReport settings;
    std::vector<DictionaryReport> dictionaries;  // the editions that have a module or an executable here
};

// exe: the executable to check instead of every .exe in the folder (empty: all).
FolderReport CheckGameFolder(const std::filesystem::path& folder, const std::filesystem::path& exe);

}  // namespace check
