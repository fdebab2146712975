// A module file of the plugin, as the check finds it in the game folder:
// which edition and version its version resource names. Reads at most the
// first 64 MiB of the file; a file that is not a Windows module, or has no
// version resource of the plugin, is none of the plugin's. The same reading
// tells the project's own programs (the check itself) by their product name.
#pragma once

#include <filesystem>
#include <string>

#include "host/Edition.h"

namespace check {

// The product name every module and program of the project carries.
inline constexpr const char* kProductName = "Radio slider";

struct ModuleFile {
    std::filesystem::path path;
    Edition edition = Edition::III;  // when it is read as the plugin's module
    std::string version;   // "1.0.0"
};

struct VersionStrings {
    std::string internalName;  // "radio_slider_sa", "radio-slider-check"
    std::string fileVersion;   // "1.0.0"
    std::string productName;
};

enum class VersionRead {
    None,        // no Windows module, or one without a version resource
    Unreadable,  // a Windows module whose version resource cannot be read
    Read,
};

// The version resource's strings of a Windows module (PE32 or PE32+); why: what could not be read.
VersionRead ReadVersionStrings(const std::filesystem::path& path, VersionStrings* strings, std::string* why);

// Whether the strings are those of one of the project's own files.
bool IsOurs(const VersionStrings& strings);

enum class ModuleRead {
    Module,      // the plugin's module, of module->edition
    NotOurs,     // no module of the plugin
    Unreadable,  // a Windows module whose version resource cannot be read; why says what
};

ModuleRead ReadModuleFile(const std::filesystem::path& path, ModuleFile* module, std::string* why);

}  // namespace check
