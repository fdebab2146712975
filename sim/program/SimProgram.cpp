#include "sim/program/SimProgram.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "host/DataFolder.h"
#include "os/InputGuard.h"
#include "os/Occupant.h"
#include "os/SimProcess.h"
#include "os/SystemPath.h"
#include "sim/emulated/EmulatedModule.h"
#include "sim/host/SimHost.h"
#include "sim/log/FileUseWatch.h"
#include "sim/log/FrameLog.h"
#include "sim/program/GameFiles.h"
#include "sim/program/LoadedModule.h"
#include "sim/program/Options.h"
#include "sim/program/ScriptRun.h"
#include "sim/program/SimPictures.h"
#include "sim/script/Script.h"

namespace {

// A path as text for messages and for the host link (UTF-8 on every platform).
std::string Shown(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The data folder's name as the warnings show it, with '/' between its parts.
std::string ShownDataFolder() {
    std::string name = kDataFolder;
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// The data folder the module's settings and icons live in, under the game folder.
bool HasDataFolder(const std::filesystem::path& folder) {
    std::error_code code;
    return std::filesystem::is_directory(
        fileio::PathOf(SimProcess::HostFilePath((Shown(folder) + "\\" + kDataFolder).c_str())), code);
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
    if (std::filesystem::is_directory(fileio::PathOf(path), code)) {
        *error = path + ":0: cannot read the script: " + fileio::NoFileIn(fileio::Occupant::Folder);
        return false;
    }
    std::ifstream in(fileio::PathOf(path), std::ios::binary);
    if (!in) {
        *error = path + ":0: cannot read the script: " + std::strerror(errno);
        return false;
    }
    buffer << in.rdbuf();
    *text = buffer.str();
    return true;
}

// The real layout's image of the build, written as its program file, never
// over one of the module's files in the game folder.
int WriteHostImage(const ProgramOptions& options) {
    std::filesystem::path folder;
    if (!FindGameFolder(options, &folder)) return 2;
    fileio::InputGuard inputs;
    GuardModuleFiles(folder, &inputs);
    if (const std::string refusal = inputs.Refusal("the executable", options.writeImage); !refusal.empty()) {
        std::cerr << "radio-slider-sim: --write-image: " << refusal << '\n';
        return 2;
    }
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

// Reads the script and checks it in full, and that its snapshots can be
// drawn here: 0, or the exit code 2 with the error shown.
int ReadCheckedScript(const ProgramOptions& options, const std::string& scriptName,
                      std::vector<ScriptCommand>* commands) {
    std::string scriptText;
    std::string error;
    if (!ReadScript(options.scriptPath, &scriptText, &error) ||
        !ParseScript(scriptText, scriptName, options.edition, commands, &error)) {
        std::cerr << error << '\n';
        return 2;
    }
    if (std::string why; !PicturesAvailable(&why)) {
        for (const ScriptCommand& command : *commands) {
            if (!command.writesOutput) continue;
            std::cerr << scriptName << ":" << command.line << ": '" << command.name << "': " << why << '\n';
            return 2;
        }
    }
    return 0;
}

// No output of the run goes over one of its inputs (the module's own files in
// the game folder among them), nor a snapshot over the log: refused (exit
// code 2) before anything is opened for writing; else 0.
int RefuseOverwrites(const ProgramOptions& options, const std::filesystem::path& moduleFile,
                     const std::filesystem::path& folder, const std::string& scriptName,
                     const std::vector<ScriptCommand>& commands) {
    fileio::InputGuard inputs;
    GuardModuleFiles(folder, &inputs);
    if (options.scriptPath != "-") inputs.Add("the script", options.scriptPath);
    inputs.Add("the module", Shown(moduleFile));
    if (!options.background.empty()) inputs.Add("the background picture", options.background);
    if (!options.logPath.empty() && options.logPath != "-") {
        if (const std::string refusal = inputs.Refusal("the log", options.logPath); !refusal.empty()) {
            std::cerr << "radio-slider-sim: " << refusal << '\n';
            return 2;
        }
        inputs.Add("the log", options.logPath);
    }
    for (const ScriptCommand& command : commands) {
        if (!command.writesOutput) continue;
        if (const std::string refusal = inputs.Refusal("the snapshot", command.path); !refusal.empty()) {
            std::cerr << scriptName << ":" << command.line << ": " << refusal << '\n';
            return 2;
        }
    }
    return 0;
}

// Where the log goes: standard output, or the file --log names, opened here.
class LogOutput {
public:
    // False, with the error shown, when the log file cannot be opened: a bad
    // command line, before any module loads.
    bool Open(const std::string& path) {
        if (path.empty() || path == "-") return true;
        owned_.reset(fileio::OpenFile(path, "w"));
        if (!owned_) {
            std::cerr << "radio-slider-sim: --log " << path << " cannot be opened: " << std::strerror(errno) << '\n';
            return false;
        }
        file_ = owned_.get();
        name_ = path;
        return true;
    }
    std::FILE* File() const { return file_; }
    // The log as its errors name it.
    const std::string& Name() const { return name_; }
    // Closes a log file; false, with the error shown, when its last lines cannot be written.
    bool Close() {
        if (!owned_) return true;
        file_ = stdout;
        if (std::fclose(owned_.release()) == 0) return true;
        std::cerr << "radio-slider-sim: cannot write the log " << name_ << ": " << std::strerror(errno) << '\n';
        return false;
    }

private:
    std::FILE* file_ = stdout;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> owned_{nullptr, &std::fclose};
    std::string name_ = "on standard output";
};

// The run's first log line: the edition, the build, whether the module
// redirected the host's display, and (real layout) whether the kit binds it.
void LogLoad(FrameLog& log, const ProgramOptions& options, LoadedModule& module) {
    const char* edition = EditionName(options.edition);
    if (RealHostView* real = module.RealLayout(); real != nullptr) {
        std::string refused;
        const bool bound = real->KitBinds(&refused);
        log.Load(edition, options.build, module.Redirected(), FrameLog::Binding{bound, refused});
    } else {
        log.Load(edition, options.build, module.Redirected());
    }
}

// The run's last log line: for the real layout, how often the host's own
// routines of the three events (and another module's hook) ran.
void LogUnload(FrameLog& log, LoadedModule& module) {
    if (RealHostView* real = module.RealLayout(); real != nullptr) {
        log.Event("unload", {{"rendererStartupCalls", real->CalleeCalls(HostCallee::RendererStartup)},
                             {"frameProcessCalls", real->CalleeCalls(HostCallee::FrameProcess)},
                             {"rendererShutdownCalls", real->CalleeCalls(HostCallee::RendererShutdown)},
                             {"foreignHookCalls", real->CalleeCalls(HostCallee::ForeignHook)}});
    } else {
        log.Event("unload");
    }
}

// A log that cannot be written ends the run: its lines would be lost. True,
// with the error shown, when it has failed.
bool LogFailed(const FrameLog& log, const LogOutput& output) {
    if (!log.Failed()) return false;
    std::cerr << "radio-slider-sim: cannot write the log " << output.Name() << ": " << log.FailureReason() << '\n';
    return true;
}

// Runs the commands in order, then unloads the module: the exit code.
int RunCommands(const std::vector<ScriptCommand>& commands, const std::string& scriptName, ScriptRun& run,
                FrameLog& log, const LogOutput& output, LoadedModule& module) {
    if (LogFailed(log, output)) {
        module.Unload();
        return 1;
    }
    for (const ScriptCommand& command : commands) {
        std::string error;
        bool ran = command.Run(run, scriptName, &error);
        if (const std::string armed = run.TakeArmedWriteFailure(); ran && !armed.empty()) {
            ran = false;
            error = scriptName + ":" + armed;
        }
        if (LogFailed(log, output)) {
            module.Unload();
            return 1;
        }
        if (run.ModuleFailed()) {
            std::fflush(output.File());
            std::cerr << "radio-slider-sim: " << scriptName << ":" << command.line << ": " << module.Failure() << '\n';
            return 1;
        }
        if (!ran) {
            std::fflush(output.File());
            std::cerr << error << '\n';
            module.Unload();
            return 1;  // the script was sound; the command failed while running
        }
    }
    module.Unload();
    if (run.ModuleFailed()) {
        std::fflush(output.File());
        std::cerr << "radio-slider-sim: unloading the module: " << module.Failure() << '\n';
        return 1;
    }
    LogUnload(log, module);
    return LogFailed(log, output) ? 1 : 0;
}

}  // namespace

int RunSimProgram(int argc, char** argv, ModuleOpener open, HostLink* link) {
    ProgramOptions options;
    int exitCode = 0;
    if (!ParseOptions(argc, argv, &options, &exitCode)) return exitCode;
    if (!options.writeImage.empty()) return WriteHostImage(options);

    const std::string scriptName = options.scriptPath == "-" ? "<stdin>" : options.scriptPath;
    std::vector<ScriptCommand> commands;
    if (const int refused = ReadCheckedScript(options, scriptName, &commands); refused != 0) return refused;
    const std::filesystem::path moduleFile =
        options.modulePath.empty() ? FindModule(options.editionName) : fileio::PathOf(options.modulePath);
    std::filesystem::path folder;
    if (!FindGameFolder(options, &folder)) return 2;
    if (const int refused = RefuseOverwrites(options, moduleFile, folder, scriptName, commands); refused != 0)
        return refused;
    LogOutput output;
    if (!output.Open(options.logPath)) return 2;

    const std::filesystem::path program = SimProcess::ProgramPath();
    // Where modules can ask the system for the executable's path, the host
    // tells them a path only for a game directory of its own.
    const std::string mainModulePath = options.gameDir.empty() && SimProcess::kModulesFindProgramPath
                                           ? std::string()
                                           : Shown(folder / program.filename());
    // The log and the watch of the module's files outlast the module, which
    // may use its files until it is gone.
    FrameLog log(output.File());
    FileUseWatch watch(Shown(folder), options.edition);
    SimHost::ReportOpenFailures(&FileUseWatch::ReportHostFailure);
    std::string why;
    std::unique_ptr<LoadedModule> module;
    std::error_code statusError;
    const std::filesystem::file_status status = std::filesystem::status(moduleFile, statusError);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        why = "it is not a regular file";  // never opened: a pipe would be waited on
    else
        module = open(moduleFile, options.host, options.edition, options.build, Shown(folder / program.filename()), &why);
    if (!module) {
        std::cerr << "radio-slider-sim: cannot load module " << Shown(moduleFile) << ": " << why << '\n';
        return 1;
    }
    if (options.host.realLayout && module->RealLayout() == nullptr) {
        std::cerr << "radio-slider-sim: --host-layout real needs a 32-bit Windows module, run in the CPU emulator; "
                  << Shown(moduleFile) << " is none\n";
        return 2;
    }
    if (!HasDataFolder(folder)) {
        std::cerr << "radio-slider-sim: warning: " << Shown(folder) << " has no data folder " << ShownDataFolder()
                  << ": the module will find no settings and no icons there\n";
    }

    SimHost host(options.edition, options.build, mainModulePath, module->StationNameRoutine(), module->OwnDisplayFlag(),
                 link);
    if (!module->Load(host, &why)) {
        std::cerr << "radio-slider-sim: cannot load module " << Shown(moduleFile) << ": " << why << '\n';
        return 1;
    }
    LogLoad(log, options, *module);
    watch.Start(log);
    const GameFiles files(folder, scriptName, options.edition);
    ScriptRun run(host, log, watch, *module, files, options.background);
    if (const int failed = RunCommands(commands, scriptName, run, log, output, *module); failed != 0) return failed;
    watch.Stop();
    return output.Close() ? 0 : 1;
}
