// Game folders for the check players run, made from the simulated host's
// written images of the executables, the release modules and the default
// icon packs, and runs of the check on them.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace checktest {

namespace fs = std::filesystem;

// A fresh folder under /tmp, removed with the object.
class Folder {
public:
    Folder();
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const fs::path& Path() const { return path_; }
    fs::path Data() const { return path_ / "quarnsby_mods" / "Tovrala"; }

private:
    fs::path path_;
};

struct Command {
    int exitCode = -1;
    std::string out;
    std::string errors;
};

// Runs a shell command line, capturing its output and errors.
Command RunCommand(const std::string& line);

// Writes the emulated real layout's image of an edition's build, with the
// bytes given as ADDR=HEX, to file. False (with the reason in a failure) when
// the simulated host refuses.
bool WriteImage(const std::string& edition, int build, const std::vector<std::string>& hostBytes, const fs::path& file);

// A game folder holding the build's executable, the edition's release module
// and its default icon pack.
void MakeGame(const Folder& game, const std::string& edition, int build, const std::vector<std::string>& hostBytes = {});

struct CheckRun {
    int exitCode = -1;
    std::string text;  // standard output
    std::string errors;
    nlohmann::json report;  // the --json report, when asked for
};

// The Linux build of the check on a folder.
CheckRun RunCheck(const std::vector<std::string>& arguments);
// The same with --json, its output parsed.
CheckRun RunCheckJson(const fs::path& folder, const std::vector<std::string>& more = {});

// The shipped check (the release tree's radio-slider-check.exe) under the
// 32-bit wine, started from a folder of its own (it writes its report file
// beside itself), on the folder given as wine's Z: path; with --json when
// json, its output then parsed.
CheckRun RunShippedCheck(const fs::path& folder, const fs::path& programFolder, bool json,
                         const std::string& launcher = "");
bool HaveShippedCheck();

// A --json report with the folder's paths, as the Linux build or wine names
// them, written "<game>", and every backslash as a slash: the two builds'
// reports then compare equal.
nlohmann::json Normalised(nlohmann::json report, const fs::path& folder);

fs::path ReleaseModule(const std::string& edition);
fs::path DefaultPack(const std::string& edition);

void WriteText(const fs::path& file, const std::string& text);

}  // namespace checktest
