#include "sim/program/SimProgram.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "host/Edition.h"
#include "settings/SliderSettings.h"
#include "sim/emulated/EmulatedModule.h"
#include "sim/log/FrameLog.h"
#include "sim/program/LoadedModule.h"
#include "sim/program/Options.h"
#include "sim/program/FileWriting.h"
#include "sim/script/Script.h"
#include "sim/host/SimHost.h"
#include "sim/program/SimPictures.h"
#include "sim/program/SimProcess.h"
#include "tools/common/InputGuard.h"

namespace {

// A path as text for messages and for the host link (UTF-8 on every platform).
std::string Shown(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The file name at the end of a Windows or native path, in lower case.
std::string LowerFileName(const std::string& path) {
    std::string name = path.substr(path.find_last_of("\\/") + 1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// The files the module uses, as the stand-ins and the emulated system library
// report them (ReportModuleFileUse): named by what they are, shown relative
// to the game folder. Uses reported before the log's first line wait for it.
class FileWatch {
public:
    FileWatch(const std::filesystem::path& folder, SimEdition edition)
        : folder_(WithSlashes(Shown(folder))),
          settingsName_(LowerFileName(SliderSettings::kRelativePath)),
          dictionaryName_(LowerFileName(TraitsOf(static_cast<Edition>(static_cast<int>(edition))).dictionaryFile)) {
        active_ = this;
    }
    ~FileWatch() { active_ = nullptr; }
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // From here on uses go to the log, those kept so far first.
    void Start(FrameLog& log) {
        log_ = &log;
        for (const Use& use : waiting_) Log(use);
        waiting_.clear();
    }
    // The log is closed: later uses are not logged.
    void Stop() { stopped_ = true; }

    static void Report(const char* path, bool writing, bool opened) {
        if (active_ == nullptr || active_->stopped_ || path == nullptr) return;
        Use use{SimProcess::HostFilePath(path), writing, opened};
        for (char& c : use.path)
            if (c == '\\') c = '/';
        const std::string prefix = active_->folder_ + "/";
        if (use.path.compare(0, prefix.size(), prefix) == 0) use.path.erase(0, prefix.size());
        if (active_->log_ != nullptr) active_->Log(use);
        else active_->waiting_.push_back(std::move(use));
    }

private:
    // A path as the uses are compared: with '/' between its parts (Windows paths have '\\').
    static std::string WithSlashes(std::string path) {
        std::replace(path.begin(), path.end(), '\\', '/');
        return path;
    }
    struct Use {
        std::string path;
        bool writing;
        bool opened;
    };
    void Log(const Use& use) {
        const std::string name = LowerFileName(use.path);
        const char* kind = name == settingsName_ ? "settings" : name == dictionaryName_ ? "dictionary" : "file";
        log_->FileUse(kind, use.path, use.writing, use.opened);
    }

    static FileWatch* active_;
    std::string folder_;
    std::string settingsName_;
    std::string dictionaryName_;
    FrameLog* log_ = nullptr;
    bool stopped_ = false;
    std::vector<Use> waiting_;
};
FileWatch* FileWatch::active_ = nullptr;

// The data folder the module's settings and icons live in, under the game folder.
bool HasDataFolder(const std::filesystem::path& folder) {
    std::string relative = SliderSettings::kRelativePath;
    relative.erase(relative.find_last_of('\\'));
    std::error_code code;
    return std::filesystem::is_directory(SimProcess::HostFilePath((Shown(folder) + "\\" + relative).c_str()), code);
}

std::filesystem::path FindModule(const std::string& edition) {
    const std::string file = "radio_slider_" + edition + SimProcess::kModuleSuffix;
    const std::filesystem::path folder = SimProcess::ProgramPath().parent_path();
    for (const std::filesystem::path& candidate :
         {folder / file, folder / "scripts" / file, folder / ".." / "modules" / file}) {
        std::error_code ignored;
        if (std::filesystem::is_regular_file(candidate, ignored)) return candidate;
    }
    return folder / file;
}

bool ReadScript(const std::string& path, std::string* text, std::string* error) {
    std::ostringstream buffer;
    if (path == "-") {
        buffer << std::cin.rdbuf();
        *text = buffer.str();
        return true;
    }
    std::error_code code;
    if (std::filesystem::is_directory(path, code)) {
        *error = path + ":0: cannot read the script: it is a folder";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ":0: cannot read the script: " + std::strerror(errno);
        return false;
    }
    buffer << in.rdbuf();
    *text = buffer.str();
    return true;
}

// The game directory, the script's name and the background picture, for the
// file and picture commands and their errors; the loaded module.
struct ScriptPlace {
    std::filesystem::path gameDirectory;
    std::string scriptName;
    std::string background;
    LoadedModule& module;
    Edition edition;

    // Whether the module has stopped the run.
    bool ModuleFailed() const { return !module.Failure().empty(); }

    // A script error at the command's line: "FILE:LINE: message".
    bool Fail(const ScriptCommand& command, const std::string& message, std::string* error) const {
        *error = scriptName + ":" + std::to_string(command.line) + ": " + message;
        return false;
    }
};

bool WriteSnapshot(const SimHost& host, const ScriptPlace& place, const ScriptCommand& command, std::string* error) {
    std::string why;
    if (WriteSnapshot(host, place.background, command.path, &why)) return true;
    return place.Fail(command, why, error);
}

bool SetKeyStateFunction(SimHost& host, const ScriptPlace& place, const ScriptCommand& command, std::string* error) {
    if (host.SetKeyStateFunctionPresent(command.present)) return true;
    return place.Fail(command,
                      "key-state-function missing cannot be played here: the system's user32.dll always has GetKeyState",
                      error);
}

bool SameNameAnyCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A game file's path as the host's reads find it: each part that names an
// existing file or folder in another letter case takes that entry's spelling,
// as Windows finds files, so that a write edits the file the module reads.
// One of the module's own files (its settings file, its dictionary), named in
// any letter case, is looked up as the module spells it: where two files
// differ only in letter case (on Linux), that is the one the module reads.
std::filesystem::path GameFile(const ScriptPlace& place, const std::string& relative) {
    std::string spelt = relative;
    for (const char* ownFile : {SliderSettings::kRelativePath, TraitsOf(place.edition).dictionaryFile}) {
        std::string own = ownFile;
        std::replace(own.begin(), own.end(), '\\', '/');
        if (SameNameAnyCase(own, relative)) spelt = own;
    }
    return SimProcess::HostFilePath((Shown(place.gameDirectory) + "/" + spelt).c_str());
}

// The other entries of the file's folder whose names differ from its own only
// in letter case, in byte order.
std::vector<std::string> CaseTwins(const std::filesystem::path& file) {
    std::vector<std::string> twins;
    const std::string name = file.filename().string();
    std::error_code code;
    for (std::filesystem::directory_iterator entry(file.parent_path(), code), end; !code && entry != end;
         entry.increment(code)) {
        const std::string other = entry->path().filename().string();
        if (other != name && SameNameAnyCase(other, name)) twins.push_back(other);
    }
    std::sort(twins.begin(), twins.end());
    return twins;
}

// Warns of files that differ from the one a command edits only in letter
// case: Windows would hold one of them, and the module reads only this one.
void WarnOfCaseTwins(const ScriptPlace& place, const ScriptCommand& command, const std::filesystem::path& file) {
    const std::vector<std::string> twins = CaseTwins(file);
    if (twins.empty()) return;
    std::string others;
    for (const std::string& twin : twins) others += (others.empty() ? "" : ", ") + twin;
    std::cerr << "radio-slider-sim: warning: " << place.scriptName << ":" << command.line << ": "
              << Shown(file.parent_path()) << " holds " << others << " beside " << file.filename().string()
              << ", differing only in letter case; this command uses " << file.filename().string()
              << ", the one the module's reads find\n";
}

bool WriteGameFile(const ScriptPlace& place, const ScriptCommand& command, std::string* error) {
    const std::filesystem::path file = GameFile(place, command.path);
    WarnOfCaseTwins(place, command, file);
    std::string why;
    if (WriteWholeFile(file, command.text, &why)) return true;
    return place.Fail(command, "cannot write " + Shown(file) + ": " + why, error);
}

bool DeleteGameFile(const ScriptPlace& place, const ScriptCommand& command, std::string* error) {
    const std::filesystem::path file = GameFile(place, command.path);
    WarnOfCaseTwins(place, command, file);
    std::error_code code;
    if (std::filesystem::is_directory(file, code)) {
        return place.Fail(command, Shown(file) + " is a folder", error);
    }
    std::filesystem::remove(file, code);  // deleting a missing file is no error
    if (!code) return true;
    return place.Fail(command, "cannot delete " + Shown(file) + ": " + code.message(), error);
}

bool Run(SimHost& host, FrameLog& log, const ScriptPlace& place, const ScriptCommand& command, std::string* error) {
    switch (command.op) {
        case ScriptOp::Screen: host.SetScreen(command.width, command.height); break;
        case ScriptOp::FrameMs: host.SetFrameMs(static_cast<std::uint32_t>(command.value)); break;
        case ScriptOp::TimeStep: host.SetTimeStep(command.timeStep); break;
        case ScriptOp::Clock: host.SetClock(static_cast<std::uint32_t>(command.value)); break;
        case ScriptOp::UserTracks: host.SetUserTracks(command.flag); break;
        case ScriptOp::OnFoot: host.OnFoot(); break;
        case ScriptOp::Enter: host.Enter(command.bike); break;
        case ScriptOp::NoCharacter: host.NoCharacter(); break;
        case ScriptOp::CharacterState: host.SetCharacterState(static_cast<std::int32_t>(command.value)); break;
        case ScriptOp::VehicleField:
            host.SetVehicleField(command.offset, command.bytes, static_cast<std::uint32_t>(command.value));
            break;
        case ScriptOp::Station: host.SetStation(static_cast<std::int32_t>(command.value)); break;
        case ScriptOp::RadioActive: host.SetRadioActive(command.flag); break;
        case ScriptOp::Pending: host.SetPendingSteps(static_cast<std::int32_t>(command.value)); break;
        case ScriptOp::Freeze: host.SetFreezeFlag(command.freezeFlag, command.flag); break;
        case ScriptOp::HideInput: host.SetHideInput(command.flag); break;
        case ScriptOp::RestoreInput: host.SetRestoreInput(command.flag); break;
        case ScriptOp::RestoreInput2: host.SetRestoreInput2(command.flag); break;
        case ScriptOp::RadioOutput: host.SetRadioOutput(static_cast<std::uint8_t>(command.value)); break;
        case ScriptOp::TunerFlag: host.SetTunerFlag(static_cast<std::uint8_t>(command.value)); break;
        case ScriptOp::Renderer:
            if (command.start) {
                EmulatedModule* real = place.module.RealLayout();
                const std::uint32_t calls = real != nullptr ? real->CalleeCalls(HostCallee::RendererStartup) : 0;
                host.TakeTextureLookups();  // only the names looked up while the renderer starts
                host.StartRenderer();
                // The real layout's start-up routine keeps what its call gave back.
                const bool answered = real != nullptr && real->CalleeCalls(HostCallee::RendererStartup) != calls;
                const std::int64_t startupResult = answered ? real->LastStartupResult() : 0;
                log.RendererStart(answered ? &startupResult : nullptr, host.TakeTextureLookups());
            } else {
                host.StopRenderer();
                log.Event("renderer-stop");
            }
            break;
        case ScriptOp::Frames:
            for (std::int64_t i = 0; i < command.frames && !place.ModuleFailed() && !log.Failed(); ++i) {
                host.RunFrame();
                if (place.ModuleFailed()) break;
                log.Frame(host);
            }
            break;
        case ScriptOp::Key: host.SetKey(command.key, command.down); break;
        case ScriptOp::KeyStateFunction: return SetKeyStateFunction(host, place, command, error);
        case ScriptOp::FileWrite: return WriteGameFile(place, command, error);
        case ScriptOp::FileDelete: return DeleteGameFile(place, command, error);
        case ScriptOp::Snapshot: return WriteSnapshot(host, place, command, error);
        case ScriptOp::FreeModule: log.Event("free-module", "stayedLoaded", place.module.FreeWhileRunning()); break;
    }
    return true;
}

// The real layout's image of the build, written as its program file.
int WriteHostImage(const ProgramOptions& options) {
    std::string why;
    std::unique_ptr<EmulatedModule> emulated =
        CreateEmulatedModule(StationNameSite(options.edition, options.build), options.host, &why);
    if (!emulated) {
        std::cerr << "radio-slider-sim: --write-image: " << why << '\n';
        return 1;
    }
    SimHost host(options.edition, options.build, "", emulated->StationNameRoutine(), emulated->OwnDisplayFlag());
    if (!emulated->WriteHostImage(host, options.writeImage, &why)) {
        std::cerr << "radio-slider-sim: --write-image: " << why << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

void ReportModuleFileUse(const char* path, int writing, int opened) {
    FileWatch::Report(path, writing != 0, opened != 0);
}

int RunSimProgram(int argc, char** argv, const HostCode& code) {
    ProgramOptions options;
    int exitCode = 0;
    if (!ParseOptions(argc, argv, &options, &exitCode)) return exitCode;
    const HostRecords& records = kHostRecords[static_cast<int>(options.edition)];
    if (!options.writeImage.empty()) return WriteHostImage(options);

    std::string scriptText;
    std::string error;
    const std::string scriptName = options.scriptPath == "-" ? "<stdin>" : options.scriptPath;
    std::vector<ScriptCommand> commands;
    if (!ReadScript(options.scriptPath, &scriptText, &error) ||
        !ParseScript(scriptText, scriptName, options.edition, &commands, &error)) {
        std::cerr << error << '\n';
        return 2;
    }
    if (std::string why; !PicturesAvailable(&why)) {
        for (const ScriptCommand& command : commands) {
            if (command.op != ScriptOp::Snapshot) continue;
            std::cerr << scriptName << ":" << command.line << ": 'snapshot': " << why << '\n';
            return 2;
        }
    }

    const std::filesystem::path moduleFile =
        options.modulePath.empty() ? FindModule(options.editionName) : std::filesystem::path(options.modulePath);
    // No output of the run goes over one of its inputs, nor a snapshot over
    // the log: refused before anything is opened for writing.
    const bool ownLog = !options.logPath.empty() && options.logPath != "-";
    fileio::InputGuard inputs;
    if (options.scriptPath != "-") inputs.Add("the script", options.scriptPath);
    inputs.Add("the module", Shown(moduleFile));
    if (!options.background.empty()) inputs.Add("the background picture", options.background);
    if (ownLog) {
        if (const std::string refusal = inputs.Refusal("the log", options.logPath); !refusal.empty()) {
            std::cerr << "radio-slider-sim: " << refusal << '\n';
            return 2;
        }
        inputs.Add("the log", options.logPath);
    }
    for (const ScriptCommand& command : commands) {
        if (command.op != ScriptOp::Snapshot) continue;
        if (const std::string refusal = inputs.Refusal("the snapshot", command.path); !refusal.empty()) {
            std::cerr << scriptName << ":" << command.line << ": " << refusal << '\n';
            return 2;
        }
    }

    std::FILE* logFile = stdout;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> ownedLog(nullptr, &std::fclose);
    if (ownLog) {
        ownedLog.reset(std::fopen(options.logPath.c_str(), "w"));
        if (!ownedLog) {
            std::cerr << "radio-slider-sim: cannot write the log " << options.logPath << ": " << std::strerror(errno)
                      << '\n';
            return 2;
        }
        logFile = ownedLog.get();
    }

    const std::filesystem::path program = SimProcess::ProgramPath();
    std::error_code folderError;
    if (!options.gameDir.empty() && !std::filesystem::is_directory(options.gameDir, folderError)) {
        std::cerr << "radio-slider-sim: --game-dir " << options.gameDir << " is not a folder\n";
        return 2;
    }
    const std::filesystem::path folder =
        options.gameDir.empty() ? program.parent_path() : std::filesystem::absolute(options.gameDir, folderError);
    // Where modules can ask the system for the executable's path, the host
    // tells them a path only for a game directory of its own.
    const std::string mainModulePath = options.gameDir.empty() && SimProcess::kModulesFindProgramPath
                                           ? std::string()
                                           : Shown(folder / program.filename());
    // The log and the watch of the module's files outlast the module, which
    // may use its files until it is gone.
    FrameLog log(logFile);
    FileWatch watch(folder, options.edition);
    std::string why;
    const std::unique_ptr<LoadedModule> module = OpenModule(moduleFile, options.host, options.edition, options.build,
                                                            code, Shown(folder / program.filename()), &why);
    if (!module) {
        std::cerr << "radio-slider-sim: cannot load module " << Shown(moduleFile) << ": " << why << '\n';
        return 1;
    }
    if (options.host.realLayout && module->RealLayout() == nullptr) {
        std::cerr << "radio-slider-sim: --host-layout real needs a 32-bit Windows module, run in the CPU emulator; "
                  << Shown(moduleFile) << " is none\n";
        return 2;
    }
    const ScriptPlace place{folder, scriptName, options.background, *module,
                            static_cast<Edition>(static_cast<int>(options.edition))};
    if (!HasDataFolder(folder)) {
        std::cerr << "radio-slider-sim: warning: " << Shown(folder) << " has no data folder "
                  << "quarnsby_mods/Tovrala: the module will find no settings and no icons there\n";
    }

    SimHost host(options.edition, options.build, mainModulePath, module->StationNameRoutine(), module->OwnDisplayFlag(),
                 code.link);
    if (!module->Load(host, &why)) {
        std::cerr << "radio-slider-sim: cannot load module " << Shown(moduleFile) << ": " << why << '\n';
        return 1;
    }

    EmulatedModule* real = module->RealLayout();
    if (real != nullptr) {
        std::string refused;
        const bool bound = real->KitBinds(&refused);
        log.Load(records.name, options.build, module->Redirected(), FrameLog::Binding{bound, refused});
    } else {
        log.Load(records.name, options.build, module->Redirected());
    }
    watch.Start(log);
    // A log that cannot be written ends the run: its lines would be lost.
    const std::string logName = logFile == stdout ? "on standard output" : options.logPath;
    auto logFailed = [&] {
        if (!log.Failed()) return false;
        std::cerr << "radio-slider-sim: cannot write the log " << logName << ": " << log.FailureReason() << '\n';
        return true;
    };
    if (logFailed()) {
        module->Unload();
        return 1;
    }
    for (const ScriptCommand& command : commands) {
        const bool ran = Run(host, log, place, command, &error);
        if (logFailed()) {
            module->Unload();
            return 1;
        }
        if (place.ModuleFailed()) {
            std::fflush(logFile);
            std::cerr << "radio-slider-sim: " << place.scriptName << ":" << command.line << ": " << module->Failure()
                      << '\n';
            return 1;
        }
        if (!ran) {
            std::fflush(logFile);
            std::cerr << error << '\n';
            module->Unload();
            return 1;  // the script was sound; the command failed while running
        }
    }

    module->Unload();
    if (place.ModuleFailed()) {
        std::fflush(logFile);
        std::cerr << "radio-slider-sim: unloading the module: " << module->Failure() << '\n';
        return 1;
    }
    if (real != nullptr) {
        // How often the host's own routines of the three events (and another
        // module's hook) ran.
        log.Event("unload", {{"rendererStartupCalls", real->CalleeCalls(HostCallee::RendererStartup)},
                             {"frameProcessCalls", real->CalleeCalls(HostCallee::FrameProcess)},
                             {"rendererShutdownCalls", real->CalleeCalls(HostCallee::RendererShutdown)},
                             {"foreignHookCalls", real->CalleeCalls(HostCallee::ForeignHook)}});
    } else {
        log.Event("unload");
    }
    if (logFailed()) return 1;
    watch.Stop();
    if (ownedLog && std::fclose(ownedLog.release()) != 0) {
        std::cerr << "radio-slider-sim: cannot write the log " << logName << ": " << std::strerror(errno) << '\n';
        return 1;
    }
    return 0;
}
