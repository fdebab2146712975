#include "tools/check/GameFolderCheck.h"

#include <algorithm>
#include <set>

#include "kit/BindingPlan.h"
#include "tools/check/ExecutableImage.h"
#include "tools/check/FolderFiles.h"

namespace check {
namespace {

// The folders plugin loaders take .asi modules from, beside the game folder itself.
constexpr const char* kModuleFolders[] = {"", "scripts", "plugins"};

// File names plugin loaders take in a game folder. A name proves nothing:
// loaders come under many names, and other programs use these too.
constexpr const char* kLoaderNames[] = {"dinput8.dll", "winmm.dll", "d3d8.dll", "d3d9.dll", "dsound.dll", "version.dll"};

constexpr const char* kEditionFolders[] = {"III", "VC", "SA"};

std::string Extension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

std::string Shown(const std::filesystem::path& folder, const std::filesystem::path& path) {
    std::error_code code;
    const std::filesystem::path relative = std::filesystem::relative(path, folder, code);
    return code || relative.empty() ? path.string() : relative.string();
}

void FindExecutables(FolderReport* report, const std::filesystem::path& exe) {
    if (!exe.empty()) {
        report->executables.push_back(CheckExecutable(exe));
        return;
    }
    for (const std::filesystem::path& entry : FolderEntries(report->folder)) {
        std::error_code code;
        if (Extension(entry) != ".exe" || !std::filesystem::is_regular_file(entry, code)) continue;
        if (!IsWindowsProgram32(entry)) {
            report->skipped.push_back(entry.filename().string() + ": not a 32-bit Windows program");
            continue;
        }
        report->executables.push_back(CheckExecutable(entry));
    }
}

void FindModules(FolderReport* report) {
    for (const char* sub : kModuleFolders) {
        const std::filesystem::path folder = *sub == '\0' ? report->folder : FindInFolder(report->folder, sub);
        for (const std::filesystem::path& entry : FolderEntries(folder)) {
            const std::string extension = Extension(entry);
            if (extension != ".asi" && extension != ".dll") continue;
            ModuleFile module;
            if (ReadModuleFile(entry, &module)) report->modules.push_back(module);
        }
    }
    int copies[3] = {};
    for (const ModuleFile& module : report->modules) {
        ++copies[module.edition];
        if (Extension(module.path) == ".dll")
            report->warnings.push_back(Shown(report->folder, module.path) +
                                       " is named .dll: plugin loaders pass over it; name it .asi");
    }
    for (int edition = 0; edition < 3; ++edition)
        if (copies[edition] > 1)
            report->warnings.push_back(std::to_string(copies[edition]) + " copies of the " + kEditionFolders[edition] +
                                       " module: keep one");
    bool loader = false;
    for (const std::filesystem::path& entry : FolderEntries(report->folder))
        for (const char* name : kLoaderNames) loader = loader || LowerName(entry) == name;
    if (!loader)
        report->warnings.push_back(
            "no plugin loader seems present (none of dinput8.dll, winmm.dll, d3d8.dll, d3d9.dll, dsound.dll, "
            "version.dll): loaders come under many names, but without one no .asi module is loaded");
}

// The executable the verdict rests on: the one the plugin binds, else the
// one the check recognised furthest.
const ExecutableReport* MainExecutable(const FolderReport& report) {
    const ExecutableReport* best = nullptr;
    auto rank = [](const ExecutableReport& e) { return e.binds ? 2 : e.edition >= 0 ? 1 : 0; };
    for (const ExecutableReport& e : report.executables)
        if (best == nullptr || rank(e) > rank(*best)) best = &e;
    return best;
}

void Decide(FolderReport* report) {
    const ExecutableReport* main = MainExecutable(*report);
    if (main == nullptr) {
        report->reason = "no 32-bit Windows program of the game is in " + report->folder.string() +
                         ": run the check in the game's folder, or name the game's executable with --exe";
        return;
    }
    report->edition = main->edition;
    if (!main->binds) {
        report->reason = main->path.filename().string() + ": " + main->summary;
        if (main->edition < 0) report->reason += "; the plugin supports III 1.0, VC 1.0 and SA 1.0 US";
        return;
    }
    const int edition = main->edition;
    std::string lowerModule = std::string("radio_slider_") + Kit::EditionName(edition) + ".asi";
    for (char& c : lowerModule) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool asi = false, dll = false;
    for (const ModuleFile& module : report->modules) {
        if (module.edition != edition) {
            report->warnings.push_back(Shown(report->folder, module.path) + " is the module for the " +
                                       kEditionFolders[module.edition] + " edition; this game is " +
                                       kEditionFolders[edition]);
            continue;
        }
        (Extension(module.path) == ".asi" ? asi : dll) = true;
    }
    if (!asi) {
        report->reason = dll ? "the plugin's module is named .dll, which plugin loaders pass over: rename it to " + lowerModule
                             : "the plugin's module " + lowerModule + " is not in the game folder, nor in scripts\\ or plugins\\: "
                               "copy it from the download's " + kEditionFolders[edition] + " folder";
        return;
    }
    for (const DictionaryReport& dictionary : report->dictionaries) {
        if (dictionary.edition != edition || dictionary.problem.empty()) continue;
        report->reason = "quarnsby_mods\\Tovrala\\" + dictionary.path.filename().string() + " " + dictionary.problem +
                         ": copy the data folder quarnsby_mods from the download's " + kEditionFolders[edition] +
                         " folder into the game's folder";
        return;
    }
    report->works = true;
}

}  // namespace

FolderReport CheckGameFolder(const std::filesystem::path& folder, const std::filesystem::path& exe) {
    FolderReport report;
    report.folder = folder;
    FindExecutables(&report, exe);
    FindModules(&report);
    report.settings = CheckSettings(folder);
    std::set<int> editions;
    for (const ExecutableReport& e : report.executables)
        if (e.edition >= 0) editions.insert(e.edition);
    for (const ModuleFile& module : report.modules) editions.insert(module.edition);
    for (int edition : editions) report.dictionaries.push_back(CheckDictionary(folder, edition));
    Decide(&report);
    return report;
}

}  // namespace check
