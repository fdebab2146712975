// The whole check of a game folder: every executable, the plugin's modules
// where loaders look for them, the settings file and the icon dictionaries,
// and the verdict: whether the plugin will work here, or the one thing that
// stops it and what to do.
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
    int edition = -1;    // the edition of the executable the verdict rests on, -1 when none is recognised
    std::string reason;  // what stops the plugin, and what to do; empty when it works
    std::vector<ExecutableReport> executables;
    std::vector<std::string> skipped;  // .exe files that are no 32-bit Windows program, with why
    std::vector<ModuleFile> modules;
    std::vector<std::string> warnings;  // about modules and loaders
    SettingsReport settings;
    std::vector<DictionaryReport> dictionaries;  // the editions that have a module or an executable here
};

// exe: the executable to check instead of every .exe in the folder (empty: all).
FolderReport CheckGameFolder(const std::filesystem::path& folder, const std::filesystem::path& exe);

}  // namespace check
