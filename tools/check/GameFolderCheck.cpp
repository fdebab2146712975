/*
 * Examines a game folder and gives one verdict with what to do. CheckGameFolder lists the top
 * folder once into a Scan, then fills the FolderReport in order: executables, modules from the
 * loader folders, loaders, misplaced files, settings, and one dictionary report per edition seen
 * in an executable or a module. Decide runs last because it, through Stops, reads everything the
 * earlier steps recorded, including the damaged modules FindModules leaves in the Scan. A folder
 * not read whole gets no verdict; otherwise the first thing found to stop the plugin becomes the
 * reason.
 */
#include "tools/check/GameFolderCheck.h"

#include <algorithm>
#include <set>

#include "host/DataFolder.h"
#include "host/Edition.h"
#include "kit/BindingPlan.h"
#include "settings/SliderSettings.h"
#include "tools/check/CheckConsole.h"
#include "sim/pe/ExecutableImage.h"
#include "tools/check/FolderFiles.h"

namespace check {

using pe::ClassifyProgram;
using pe::ProgramKind;

namespace {

// The folders plugin loaders take .asi modules from, beside the game folder
// itself; a mod loader's folder is searched at any depth.
constexpr const char* kModuleFolders[] = {"", "scripts", "plugins"};
constexpr const char* kModLoaderFolder = "modloader";

// The plugin loaders players use for this game, by their files: each row's
// files must all stand in the game folder. A name proves nothing: loaders come
// under many names, and other programs use these too.
struct LoaderFiles {
    // The second name is null for a loader of one file; FindLoaders and LoadersLookedFor both test
    // for it.
    const char* files[2];
};

constexpr LoaderFiles kLoaders[] = {
    {{"dinput8.dll"}}, {{"winmm.dll"}}, {{"d3d8.dll"}}, {{"d3d9.dll"}}, {{"dsound.dll"}}, {{"version.dll"}},
    // The loader that replaces the game's own audio-decoding library, which it keeps under another name.
    {{"vorbisFile.dll", "vorbisHooked.dll"}},
};

// The folder players copy from the download into the game folder: the
// first folder of the data folder's path.
std::string DataFolderName() {
    const std::string folder = kDataFolder;
    // The text up to the first backslash; with none, find gives npos and the whole data folder
    // path comes back.
    return folder.substr(0, folder.find('\\'));
}

// The data folder, relative to the game folder.
std::string DataFolder() { return kDataFolder; }

// "tovrala.ini": the settings file's name in the data folder.
std::string SettingsFileName() {
    const std::string settings = SliderSettings::kRelativePath;
    // With no backslash rfind gives npos, and npos + 1 wraps to 0, so the whole path is taken as
    // the name.
    return settings.substr(settings.rfind('\\') + 1);
}

std::string Extension(const std::filesystem::path& path) {
    std::string extension = Utf8(path.extension());
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// A path under the game folder as players write it: relative, with backslashes.
std::string Shown(const std::filesystem::path& folder, const std::filesystem::path& path) {
    std::error_code code;
    const std::filesystem::path relative = std::filesystem::relative(path, folder, code);
    // When no relative path can be made, the path is shown as given, keeping its own separators.
    std::string text = Utf8(code || relative.empty() ? path : relative);
    if (!code && !relative.empty()) std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// The download's folder of the edition's files, named as players know the edition: "III".
std::string EditionFolder(Edition edition) { return TraitsOf(edition).title; }

std::string ModuleName(Edition edition) { return std::string("radio_slider_") + EditionName(edition) + ".asi"; }

// What the scan learns that the report does not keep: the top folder's listing, reused for modules
// and loaders, the folders that could not be read whole, and damaged files named like the plugin's
// module.
struct Scan {
    FolderListing top;
    std::vector<std::string> incomplete;  // folders not read whole, with why
    std::vector<std::pair<std::filesystem::path, std::string>> unreadable;  // our module's name, what could not be read
};

void Listed(Scan* scan, const std::filesystem::path& folder, const FolderReport& report, const FolderListing& listing) {
    // Only incomplete listings are recorded, each naming the folder relative to the game folder
    // with the error text.
    if (!listing.complete)
        scan->incomplete.push_back(Shown(report.folder, folder) + " (" + listing.error + ")");
}

bool Exists(const std::filesystem::path& path) {
    std::error_code code;
    return std::filesystem::exists(path, code);
}

bool IsFolder(const std::filesystem::path& path) {
    std::error_code code;
    return std::filesystem::is_directory(path, code);
}

void FindExecutables(FolderReport* report, const Scan& scan, const std::filesystem::path& exe) {
    // A named executable is checked alone, whatever its extension or kind; every other .exe in the
    // folder is then ignored.
    if (!exe.empty()) {
        report->executables.push_back(CheckExecutable(exe));
        return;
    }
    for (const std::filesystem::path& entry : scan.top.entries) {
        std::error_code code;
        if (Extension(entry) != ".exe" || !std::filesystem::is_regular_file(entry, code)) continue;
        const ProgramKind kind = ClassifyProgram(entry);
        // Files that ClassifyProgram calls Other are noted in skipped and never reach
        // CheckExecutable.
        if (kind == ProgramKind::Other) {
            report->skipped.push_back(Utf8(entry.filename()) + ": not a 32-bit Windows program");
            continue;
        }
        report->executables.push_back(CheckExecutable(entry));
    }
}

void ReadModules(FolderReport* report, Scan* scan, const std::vector<std::filesystem::path>& entries) {
    for (const std::filesystem::path& entry : entries) {
        const std::string extension = Extension(entry);
        // Only .asi and .dll files are read; a file that is no module of any edition is passed
        // over without a word.
        if (extension != ".asi" && extension != ".dll") continue;
        ModuleFile module;
        std::string why;
        const ModuleRead read = ReadModuleFile(entry, &module, &why);
        if (read == ModuleRead::Module) report->modules.push_back(module);
        // An unreadable file is kept only when its name starts with "radio_slider_" in any letter
        // case, so damaged files of other programs raise no warning.
        if (read == ModuleRead::Unreadable && LowerName(entry).rfind("radio_slider_", 0) == 0)
            scan->unreadable.push_back({entry, why});
    }
}

void FindModules(FolderReport* report, Scan* scan) {
    for (const char* sub : kModuleFolders) {
        // The empty entry stands for the game folder itself, whose listing was already taken, so
        // it is not listed again.
        if (*sub == '\0') {
            ReadModules(report, scan, scan->top.entries);
            continue;
        }
        const std::filesystem::path folder = FindInFolder(report->folder, sub);
        const FolderListing listing = ListFolder(folder);
        Listed(scan, folder, *report, listing);
        ReadModules(report, scan, listing.entries);
    }
    const std::filesystem::path modLoader = FindInFolder(report->folder, kModLoaderFolder);
    const FolderListing tree = ListTree(modLoader);
    Listed(scan, modLoader, *report, tree);
    ReadModules(report, scan, tree.entries);

    int copies[std::size(kEditions)] = {};
    for (const ModuleFile& module : report->modules) {
        ++copies[EditionIndex(module.edition)];
        if (Extension(module.path) == ".dll")
            report->warnings.push_back(Shown(report->folder, module.path) +
                                       " is named .dll: plugin loaders pass over it; name it .asi");
    }
    for (Edition edition : kEditions)
        if (copies[EditionIndex(edition)] > 1)
            report->warnings.push_back(std::to_string(copies[EditionIndex(edition)]) + " copies of the " + EditionFolder(edition) +
                                       " module: keep one");
    for (const auto& [path, why] : scan->unreadable)
        report->warnings.push_back(Shown(report->folder, path) + ": its version resource cannot be read (" + why +
                                   "): the check cannot tell which module it is");
}

bool InTop(const Scan& scan, const char* name) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::filesystem::path& entry : scan.top.entries)
        if (LowerName(entry) == lower) return true;
    return false;
}

void FindLoaders(FolderReport* report, const Scan& scan) {
    for (const LoaderFiles& loader : kLoaders) {
        bool all = true;
        std::string shown;
        for (const char* file : loader.files) {
            // The empty slot of a one-file row is skipped; shown joins the names, as in
            // "vorbisFile.dll with vorbisHooked.dll".
            if (file == nullptr) continue;
            all = all && InTop(scan, file);
            shown += (shown.empty() ? "" : " with ") + std::string(file);
        }
        // A row counts only when every one of its files is in the top folder, compared without
        // regard to case.
        if (all) report->loaders.push_back(shown);
    }
    const std::filesystem::path modLoader = FindInFolder(report->folder, kModLoaderFolder);
    // The modloader folder counts as a loader only with modloader.asi, either inside it or in the
    // game folder.
    if (IsFolder(modLoader) && (Exists(FindInFolder(modLoader, "modloader.asi")) || InTop(scan, "modloader.asi")))
        report->loaders.push_back("modloader\\ with modloader.asi");
}

std::string LoadersLookedFor() {
    std::string text;
    for (const LoaderFiles& loader : kLoaders) {
        text += text.empty() ? "" : ", ";
        text += loader.files[1] != nullptr ? std::string(loader.files[0]) + " with " + loader.files[1] : loader.files[0];
    }
    return text + ", and a modloader\\ folder with modloader.asi";
}

// Files players put in the wrong place, each with its move.
void FindMisplaced(FolderReport* report) {
    const std::string data = DataFolderName();
    for (Edition edition : kEditions) {
        const std::filesystem::path folder = FindInFolder(report->folder, EditionFolder(edition));
        // Either the edition's module or the data folder inside a folder named for the edition
        // marks a whole copy of the download's folder.
        if (Exists(FindInFolder(folder, ModuleName(edition))) || IsFolder(FindInFolder(folder, data)))
            report->misplaced.push_back("the download's " + EditionFolder(edition) + " folder was copied in whole: move the "
                                        "contents of " + EditionFolder(edition) + "\\ into the game folder");
    }
    for (const char* sub : {"scripts", "plugins", kModLoaderFolder}) {
        const std::filesystem::path folder = FindInFolder(report->folder, std::string(sub) + "\\" + data);
        if (IsFolder(folder))
            report->misplaced.push_back(std::string(sub) + "\\" + data + " is the data folder in the wrong place: move " +
                                        data + " into the game folder, beside the executable");
    }
    const std::string settings = SliderSettings::kRelativePath;
    const std::string file = SettingsFileName();
    // Catches a settings file saved with a second ending, the settings path followed by ".txt".
    if (Exists(FindInFolder(report->folder, settings + ".txt")))
        report->misplaced.push_back(settings + ".txt: the plugin reads " + file + "; rename it (Windows may hide the "
                                    "ending .txt)");
    // The settings file's name found at the top, in the first folder of the data folder's path, or
    // in scripts\, is reported with its move.
    for (const std::string& wrong : {file, DataFolderName() + "\\" + file, std::string("scripts\\") + file})
        if (Exists(FindInFolder(report->folder, wrong)))
            report->misplaced.push_back(wrong + " is in the wrong folder: the plugin reads " + settings + "; move it there");
}

// What stops the plugin for an edition whose executable binds, or empty.
std::string Stops(FolderReport* report, const Scan& scan, Edition edition) {
    const std::string module = ModuleName(edition);
    bool asi = false, dll = false;
    for (const ModuleFile& m : report->modules) {
        // A module of another edition does not count for this one; it only adds a warning.
        if (m.edition != edition) {
            report->warnings.push_back(Shown(report->folder, m.path) + " is the module for the " +
                                       EditionFolder(m.edition) + " edition; this game is " + EditionFolder(edition));
            continue;
        }
        (Extension(m.path) == ".asi" ? asi : dll) = true;
    }
    // With no .asi module, the reasons are tried in order: a damaged file of the module's exact
    // name, a module named .dll, the module inside a copied edition folder, and last the module
    // missing altogether.
    if (!asi) {
        for (const auto& [path, why] : scan.unreadable)
            if (LowerName(path) == module)
                return Shown(report->folder, path) + " is there, but its version resource cannot be read (" + why +
                       "): the file is damaged; copy it again from the download's " + EditionFolder(edition) + " folder";
        if (dll) return "the plugin's module is named .dll, which plugin loaders pass over: rename it to " + module;
        const std::filesystem::path copied = FindInFolder(report->folder, EditionFolder(edition) + "\\" + module);
        if (Exists(copied))
            return "the plugin's module is in " + EditionFolder(edition) + "\\, a copy of the download's folder: move "
                   "the contents of " + EditionFolder(edition) + "\\ into the game folder";
        return "the plugin's module " + module + " is not in the game folder, nor in scripts\\, plugins\\ or "
               "modloader\\: copy it from the download's " + EditionFolder(edition) + " folder";
    }
    // The loader check is reached only once a module named .asi is found.
    if (report->loaders.empty())
        return "no plugin loader seems present: the plugin's module is never loaded; install one (looked for " +
               LoadersLookedFor() + "; a loader under another name would also do)";
    const std::string data = DataFolderName();
    for (const DictionaryReport& dictionary : report->dictionaries) {
        if (dictionary.edition != edition || dictionary.problem.empty()) continue;
        const std::string shown = Utf8(dictionary.path.filename());
        for (const char* sub : {"scripts", "plugins", kModLoaderFolder})
            if (IsFolder(FindInFolder(report->folder, std::string(sub) + "\\" + data)))
                return "the data folder " + data + " is in " + sub + "\\: move it into the game folder, beside the "
                       "executable (the plugin reads " + shown + " only there)";
        return DataFolder() + "\\" + shown + " " + dictionary.problem + ": copy the " + EditionFolder(edition) +
               " data folder " + data + " from the download into the game's folder";
    }
    // A missing settings file is accepted when the plugin can create it at its first start: the
    // data folder must exist and accept a new file.
    if (!report->settings.exists) {
        const std::filesystem::path folder = FindInFolder(report->folder, DataFolder());
        if (!IsFolder(folder))
            return DataFolder() + " is not a folder: the plugin cannot write its settings file there at its first "
                   "start; copy the data folder " + data + " from the download's " + EditionFolder(edition) + " folder";
        if (!CanCreateFileIn(folder))
            return "the plugin cannot write into " + DataFolder() + " and " + SettingsFileName() +
                   " is not there: its first start cannot write the settings file; make the folder writable "
                   "(not read-only), or install the game outside a protected folder";
    }
    return {};
}

void Decide(FolderReport* report, const Scan& scan) {
    // Any folder not read whole, the top one or a loader folder, ends the check before any
    // executable is weighed.
    if (!scan.top.complete || !scan.incomplete.empty()) {
        std::string which = scan.top.complete ? "" : "the game folder (" + scan.top.error + ")";
        for (const std::string& folder : scan.incomplete) which += (which.empty() ? "" : ", ") + folder;
        report->reason = "a folder could not be read whole: " + which + "; the check gives no verdict on part of a "
                         "folder: check that the folders can be read, and run it again";
        return;
    }
    // Pointers into report->executables, which is not changed while they are in use.
    std::vector<const ExecutableReport*> games, bound, wide, other;
    bool ours = false;
    for (const ExecutableReport& e : report->executables) {
        if (e.kind == ExecutableKind::Game) games.push_back(&e);
        if (e.binds) bound.push_back(&e);
        if (e.kind == ExecutableKind::Wide) wide.push_back(&e);
        if (e.kind == ExecutableKind::Other) other.push_back(&e);
        ours = ours || e.kind == ExecutableKind::Ours;
    }
    const auto name = [](const ExecutableReport* e) { return Utf8(e->path.filename()); };
    const auto list = [&](const std::vector<const ExecutableReport*>& files, const std::string& separator) {
        std::string text;
        // Each file appears as its name, a space and its said text, joined by separator.
        for (const ExecutableReport* e : files) text += (text.empty() ? "" : separator) + name(e) + " " + e->said;
        return text;
    };
    // With no recognised game executable the reason is chosen in this order: 64-bit programs, the
    // unzipped download holding this check, unknown executables, and last a folder with no
    // executable.
    if (games.empty()) {
        bool download = false;
        for (Edition edition : kEditions)
            download = download || Exists(FindInFolder(report->folder, EditionFolder(edition) + "\\" + ModuleName(edition)));
        if (!wide.empty()) {
            report->reason = list(wide, "; ") + "; the plugin needs " + NeededExecutable(std::nullopt);
        } else if (download && ours) {
            report->misplaced.clear();  // the download's folders are where they belong
            report->reason = "this is the unzipped download, not the game's folder: copy radio-slider-check.exe into "
                             "the game's folder and run it there";
        } else if (!other.empty()) {
            std::string names;
            for (const ExecutableReport* e : other) names += (names.empty() ? "" : ", ") + name(e);
            report->reason = "none of the executables here is a version of the game the check knows (" + names +
                             "): run the check in the game's folder, or name the game's executable with --exe; the "
                             "plugin needs " + NeededExecutable(std::nullopt);
        } else {
            report->reason = "no executable of the game is in this folder: copy the check into the game's folder and "
                             "run it there, or name the game's executable with --exe";
        }
        return;
    }
    std::set<Edition> editions;
    for (const ExecutableReport* e : games) editions.insert(*e->edition);
    // The edition reported is that of the first binding executable, or else the first recognised
    // edition in the set's order.
    report->edition = bound.empty() ? *editions.begin() : bound.front()->edition;
    if (bound.empty()) {
        // With several editions recognised and none binding, NeededExecutable is asked for no
        // edition, so both forms are named.
        report->reason = list(games, "; ") + ": the plugin needs " +
                         NeededExecutable(editions.size() == 1 ? std::optional(*editions.begin()) : std::nullopt);
        return;
    }
    std::set<Edition> boundEditions;
    for (const ExecutableReport* e : bound) boundEditions.insert(*e->edition);
    // Editions are tried in the set's order; the first that Stops finds blocked becomes the
    // verdict's edition.
    for (Edition edition : boundEditions) {
        const std::string stops = Stops(report, scan, edition);
        if (!stops.empty()) {
            report->edition = edition;
            report->reason = stops;
            return;
        }
    }
    // Every bound edition is usable but some recognised executables do not bind, so the reason
    // names the files to start from and what each other file is.
    if (bound.size() < games.size()) {
        std::string works;
        for (const ExecutableReport* e : bound) works += (works.empty() ? "" : " or ") + name(e);
        std::vector<const ExecutableReport*> unbound;
        for (const ExecutableReport* e : games)
            if (!e->binds) unbound.push_back(e);
        report->reason = "the plugin works when the game is started from " + works + "; " + list(unbound, "; ");
        return;
    }
    // works is set only here, after every check passed, and reason stays empty.
    report->works = true;
}

}  // namespace

FolderReport CheckGameFolder(const std::filesystem::path& folder, const std::filesystem::path& exe) {
    FolderReport report;
    report.folder = folder;
    Scan scan;
    scan.top = ListFolder(folder);
    FindExecutables(&report, scan, exe);
    FindModules(&report, &scan);
    FindLoaders(&report, scan);
    FindMisplaced(&report);
    report.settings = CheckSettings(folder);
    std::set<Edition> editions;
    for (const ExecutableReport& e : report.executables)
        if (e.edition) editions.insert(*e.edition);
    for (const ModuleFile& module : report.modules) editions.insert(module.edition);
    // One dictionary report per edition, whether an executable or only a module shows it; Stops
    // reads these.
    for (Edition edition : editions) report.dictionaries.push_back(CheckDictionary(folder, edition));
    // Decide must follow every step above, since it and Stops read what they recorded.
    Decide(&report, scan);
    return report;
}

}  // namespace check
