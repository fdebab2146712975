// The script's file commands on the game folder: file-write and file-delete,
// on the file the host's reads find, warning of files that differ from it
// only in letter case.
#pragma once

#include <filesystem>
#include <string>

#include "os/InputGuard.h"
#include "sim/host/HostRecords.h"

// Adds the module's own files in the game folder, its settings file and the
// editions' icon dictionaries, to the inputs no output of the run may take,
// each as found in any letter case.
void GuardModuleFiles(const std::filesystem::path& folder, fileio::InputGuard* inputs);

class GameFiles {
public:
    // The game folder, the script's name (for warnings) and the edition whose module's files it knows.
    GameFiles(std::filesystem::path folder, std::string scriptName, Edition edition);

    // Writes text as the whole file at the path relative to the game folder
    // ('/' separators); false with the reason in *why.
    bool Write(const std::string& relative, const std::string& text, int line, std::string* why) const;
    // Deletes the file; a missing file is no error, a folder is.
    bool Delete(const std::string& relative, int line, std::string* why) const;

private:
    std::filesystem::path File(const std::string& relative) const;
    void WarnOfCaseTwins(const std::filesystem::path& file, int line) const;

    std::filesystem::path folder_;
    std::string scriptName_;
    Edition edition_;
};
