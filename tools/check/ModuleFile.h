// A module file of the plugin, as the check finds it in the game folder:
// which edition and version its version resource names. Reads at most the
// first 64 MiB of the file; a file that is not a Windows module, or has no
// version resource of the plugin, is none of the plugin's.
#pragma once

#include <filesystem>
#include <string>

namespace check {

struct ModuleFile {
    std::filesystem::path path;
    int edition = -1;      // 0 III, 1 VC, 2 SA
    std::string version;   // "1.0.0"
};

// The plugin's module at path, or false when the file is none.
bool ReadModuleFile(const std::filesystem::path& path, ModuleFile* module);

}  // namespace check
