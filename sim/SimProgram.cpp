/*
 * Runs the simulated host from the command line: it reads options, reads and parses the whole
 * script, loads the radio slider module, and plays the script's commands against a SimHost while a
 * FrameLog records the load, each frame and events. The module is either loaded by the system or,
 * where the system cannot load 32-bit Windows modules and the file starts with "MZ", run through
 * an EmulatedModule; the real host layout requires that emulated path. Run turns each
 * ScriptCommand into a host call, and ScriptPlace carries what the file, snapshot and free-module
 * commands need. Option, script and log errors exit with 2, module and run failures with 1.
 */
#include "sim/SimProgram.h"

#include <CLI/CLI.hpp>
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

#include "sim/EmulatedModule.h"
#include "sim/FrameLog.h"
#include "sim/FileWriting.h"
#include "sim/Script.h"
#include "sim/SimHost.h"
#include "sim/SimPictures.h"
#include "sim/SimProcess.h"

namespace {

// The number of bytes at the start of the station name routine compared before and after a system
// load, to tell whether the module rewrote it.
constexpr std::size_t kRoutineBytes = 16;

// A path as text for messages and for the host link (UTF-8 on every platform).
std::string Shown(const std::filesystem::path& path) {
    // u8string yields UTF-8 code units; copying them one by one keeps the same bytes in a
    // std::string.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path FindModule(const std::string& edition) {
    // Edition "vc", for example, looks for "radio_slider_vc" followed by the platform's module
    // suffix.
    const std::string file = "radio_slider_" + edition + SimProcess::kModuleSuffix;
    const std::filesystem::path folder = SimProcess::ProgramPath().parent_path();
    // The program's own folder is tried before a sibling "modules" folder.
    for (const std::filesystem::path& candidate : {folder / file, folder / ".." / "modules" / file}) {
        std::error_code ignored;
        if (std::filesystem::is_regular_file(candidate, ignored)) return candidate;
    }
    // When neither exists, the first candidate is returned, so the load error names a path next to
    // the program.
    return folder / file;
}

// A module file's bytes when it is a 32-bit Windows module, which the host
// runs in its CPU emulator; false for any other file (the system's loader
// takes it and names what is wrong with it).
// Only the first 64 MiB are read: no module's headers and sections lie beyond.
bool ReadWindowsModule(const std::filesystem::path& path, std::vector<std::uint8_t>* bytes) {
    constexpr std::size_t kMaxModuleBytes = 64u << 20;
    std::ifstream in(path, std::ios::binary);
    char start[2] = {};
    // Only files starting with the two bytes "MZ" are read; anything else, including a file
    // shorter than two bytes, returns false with bytes untouched.
    if (!in.read(start, 2) || start[0] != 'M' || start[1] != 'Z') return false;
    // Rewinds so the read below starts at the file's first byte.
    in.seekg(0);
    std::error_code code;
    const std::uintmax_t size = std::filesystem::file_size(path, code);
    // When the size cannot be read, the full 64 MiB is allotted and the resize below trims it to
    // what was read.
    bytes->resize(code ? kMaxModuleBytes : static_cast<std::size_t>(std::min<std::uintmax_t>(size, kMaxModuleBytes)));
    in.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    // gcount gives how many bytes the read produced, so a short read leaves bytes holding only
    // those.
    bytes->resize(static_cast<std::size_t>(in.gcount()));
    return true;
}

// ADDR=HEX of --host-bytes: a hexadecimal address (0x optional) and an even
// number of hexadecimal digits, every byte inside the host's image.
bool ParseHostBytes(const std::string& text, EmulatedHostOptions::Bytes* out, std::string* why) {
    // "12AB=0102", for example, gives address 0x12AB and the bytes 0x01 and 0x02, before the range
    // check below.
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) {
        *why = "is not ADDR=HEX";
        return false;
    }
    std::string address = text.substr(0, equals);
    const std::string hex = text.substr(equals + 1);
    // The 0x prefix is dropped only when digits follow it, so "0x" alone stays and fails the digit
    // check.
    if (address.size() > 2 && address[0] == '0' && (address[1] == 'x' || address[1] == 'X')) address = address.substr(2);
    auto digit = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    // At most 8 digits keeps the value within 32 bits for the cast below.
    if (address.empty() || address.size() > 8 || !std::all_of(address.begin(), address.end(), digit)) {
        *why = "has no hexadecimal address before '='";
        return false;
    }
    if (hex.empty() || hex.size() % 2 != 0 || !std::all_of(hex.begin(), hex.end(), digit)) {
        *why = "needs an even number of hexadecimal digits after '='";
        return false;
    }
    out->address = static_cast<std::uint32_t>(std::stoul(address, nullptr, 16));
    out->bytes.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2)
        out->bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    // The sum is taken in 64 bits, so an address near the top of the 32-bit range plus the byte
    // count cannot wrap; the image's end is exclusive, as the printed range ends at kHostImageEnd
    // - 1.
    if (out->address < kHostImageBase || std::uint64_t{out->address} + out->bytes.size() > kHostImageEnd) {
        char range[64];
        std::snprintf(range, sizeof range, "0x%X..0x%X", kHostImageBase, kHostImageEnd - 1);
        *why = std::string("lies outside the host's image (") + range + ")";
        return false;
    }
    return true;
}

bool ReadScript(const std::string& path, std::string* text, std::string* error) {
    std::ostringstream buffer;
    // "-" reads standard input to its end.
    if (path == "-") {
        buffer << std::cin.rdbuf();
        *text = buffer.str();
        return true;
    }
    std::error_code code;
    // A folder is rejected with its own message before any attempt to open it as a file.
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
// file and picture commands and their errors; the emulated module, if any.
struct ScriptPlace {
    std::filesystem::path gameDirectory;
    std::string scriptName;
    std::string background;
    // Null when the system loaded the module; non-null whenever realLayout is true, since
    // RunSimProgram stops before building a place otherwise.
    const EmulatedModule* emulated;
    bool realLayout;
    // Frees the module while the game goes on; whether it stayed loaded.
    std::function<bool()> freeModule;

    // Whether the emulated module has stopped the run.
    bool ModuleFailed() const { return emulated != nullptr && !emulated->Failure().empty(); }

    // A script error at the command's line: "FILE:LINE: message".
    bool Fail(const ScriptCommand& command, const std::string& message, std::string* error) const {
        *error = scriptName + ":" + std::to_string(command.line) + ": " + message;
        return false;
    }
};

// Turns the snapshot writer's reason into a script error at the command's line.
bool WriteSnapshot(const SimHost& host, const ScriptPlace& place, const ScriptCommand& command, std::string* error) {
    std::string why;
    if (WriteSnapshot(host, place.background, command.path, &why)) return true;
    return place.Fail(command, why, error);
}

bool SetKeyStateFunction(SimHost& host, const ScriptPlace& place, const ScriptCommand& command, std::string* error) {
    // false means the host cannot play a missing GetKeyState, which the message puts down to the
    // system's user32.dll.
    if (host.SetKeyStateFunctionPresent(command.on)) return true;
    return place.Fail(command,
                      "key-state-function missing cannot be played here: the system's user32.dll always has GetKeyState",
                      error);
}

bool WriteGameFile(const ScriptPlace& place, const ScriptCommand& command, std::string* error) {
    // GamePath already required command.path to be relative with no ".." part, so the file lies
    // under gameDirectory.
    const std::filesystem::path file = place.gameDirectory / command.path;
    std::string why;
    if (WriteWholeFile(file, command.text, &why)) return true;
    return place.Fail(command, "cannot write " + Shown(file) + ": " + why, error);
}

bool DeleteGameFile(const ScriptPlace& place, const ScriptCommand& command, std::string* error) {
    const std::filesystem::path file = place.gameDirectory / command.path;
    std::error_code code;
    // Checked first because std::filesystem::remove would also remove an empty folder; here any
    // folder fails.
    if (std::filesystem::is_directory(file, code)) {
        return place.Fail(command, Shown(file) + " is a folder", error);
    }
    std::filesystem::remove(file, code);  // deleting a missing file is no error
    if (!code) return true;
    return place.Fail(command, "cannot delete " + Shown(file) + ": " + code.message(), error);
}

// Plays one command; it returns false with *error set only for key-state-function, file-write,
// file-delete and snapshot. A module failure during a command still returns true, and the caller
// checks ModuleFailed after each command.
bool Run(SimHost& host, FrameLog& log, const ScriptPlace& place, const ScriptCommand& command, std::string* error) {
    switch (command.op) {
        // The casts narrow values ParseScript already bounded, such as frame-ms to 0..UINT32_MAX
        // and radio-output to 0..255.
        case ScriptOp::Screen: host.SetScreen(static_cast<std::int32_t>(command.a), static_cast<std::int32_t>(command.b)); break;
        case ScriptOp::FrameMs: host.SetFrameMs(static_cast<std::uint32_t>(command.a)); break;
        case ScriptOp::TimeStep: host.SetTimeStep(command.f); break;
        case ScriptOp::Clock: host.SetClock(static_cast<std::uint32_t>(command.a)); break;
        case ScriptOp::UserTracks: host.SetUserTracks(command.on); break;
        case ScriptOp::OnFoot: host.OnFoot(); break;
        case ScriptOp::Enter: host.Enter(command.on); break;
        case ScriptOp::NoCharacter: host.NoCharacter(); break;
        case ScriptOp::CharacterState: host.SetCharacterState(static_cast<std::int32_t>(command.a)); break;
        case ScriptOp::VehicleField:
            host.SetVehicleField(static_cast<std::uint32_t>(command.a), static_cast<std::uint32_t>(command.b),
                                 static_cast<std::uint32_t>(command.c));
            break;
        case ScriptOp::Station: host.SetStation(static_cast<std::int32_t>(command.a)); break;
        case ScriptOp::RadioActive: host.SetRadioActive(command.on); break;
        case ScriptOp::Pending: host.SetPendingSteps(static_cast<std::int32_t>(command.a)); break;
        case ScriptOp::Freeze: host.SetFreezeFlag(command.which, command.on); break;
        case ScriptOp::HideInput: host.SetHideInput(command.on); break;
        case ScriptOp::RestoreInput: host.SetRestoreInput(command.on); break;
        case ScriptOp::RestoreInput2: host.SetRestoreInput2(command.on); break;
        case ScriptOp::RadioOutput: host.SetRadioOutput(static_cast<std::uint8_t>(command.a)); break;
        case ScriptOp::TunerFlag: host.SetTunerFlag(static_cast<std::uint8_t>(command.a)); break;
        case ScriptOp::Renderer:
            if (command.on) {
                // In the real layout the emulated module counts calls of the host's start-up
                // routine; comparing the count before and after StartRenderer shows whether this
                // start reached it.
                const std::uint32_t calls = place.realLayout ? place.emulated->CalleeCalls(HostCallee::RendererStartup) : 0;
                host.StartRenderer();
                // The real layout's start-up routine keeps what its call gave back.
                if (place.realLayout && place.emulated->CalleeCalls(HostCallee::RendererStartup) != calls)
                    log.Event("renderer-start", {{"startupResult", place.emulated->LastStartupResult()}});
                else log.Event("renderer-start");
            } else {
                host.StopRenderer();
                log.Event("renderer-stop");
            }
            break;
        case ScriptOp::Frames:
            // The failure is checked before each frame and again after it, so the frame in which
            // the module failed is not logged and no further frame runs.
            for (std::int64_t i = 0; i < command.a && !place.ModuleFailed(); ++i) {
                host.RunFrame();
                if (place.ModuleFailed()) break;
                log.Frame(host);
            }
            break;
        case ScriptOp::Key: host.SetKey(static_cast<std::int32_t>(command.a), command.on); break;
        case ScriptOp::KeyStateFunction: return SetKeyStateFunction(host, place, command, error);
        case ScriptOp::FileWrite: return WriteGameFile(place, command, error);
        case ScriptOp::FileDelete: return DeleteGameFile(place, command, error);
        case ScriptOp::Snapshot: return WriteSnapshot(host, place, command, error);
        case ScriptOp::FreeModule: log.Event("free-module", "stayedLoaded", place.freeModule()); break;
    }
    return true;
}

// The real layout's image of the build, written as its program file.
int WriteHostImage(SimEdition edition, std::int32_t build, const EmulatedHostOptions& options, const std::string& path) {
    std::string why;
    // An emulated module is built only to lay out the host's image; no radio slider module is
    // loaded and no script runs, and either failure exits with 1.
    std::unique_ptr<EmulatedModule> emulated = CreateEmulatedModule(StationNameSite(edition, build), options, &why);
    if (!emulated) {
        std::cerr << "radio-slider-sim: --write-image: " << why << '\n';
        return 1;
    }
    SimHost host(edition, build, "", emulated->StationNameRoutine(), emulated->OwnDisplayFlag());
    if (!emulated->WriteHostImage(host, path, &why)) {
        std::cerr << "radio-slider-sim: --write-image: " << why << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

// Options are checked and the script is read and parsed before the log file is opened or the
// module loaded, so a bad script neither truncates the log nor loads anything.
int RunSimProgram(int argc, char** argv, const HostImage& image) {
    CLI::App app{"Simulated host game: loads a radio slider module and runs a script of host moments."};
    app.set_version_flag("--version", "radio-slider-sim " RADIO_SLIDER_VERSION);
    app.allow_windows_style_options(false);  // a path such as /tmp/script.txt is no option on Windows either
    std::string editionName;
    std::int32_t build = 0;
    std::string modulePath;
    std::string gameDir;
    std::string logPath;
    std::string background;
    std::string scriptPath;
    std::string hostLayout = "link";
    std::vector<std::string> hostBytes;
    int startupAnswer = 1;
    bool foreignFrameHook = false;
    app.add_option("--edition", editionName, "Host edition")->required()->check(CLI::IsMember({"iii", "vc", "sa"}));
    app.add_option("--build", build, "Host build number (default 100 for III and VC, 1001 for SA)");
    app.add_option("--module", modulePath, "Module file to load instead of the edition's own");
    app.add_option("--game-dir", gameDir, "Game directory (default: the program's folder)")
        ->check(CLI::Validator([](std::string& dir) { return dir.empty() ? "is empty" : ""; }, "DIR"));
    app.add_option("--log", logPath, "Write the JSON-lines log here instead of standard output (- for standard output)");
    app.add_option("--background", background, "Screenshot to draw under the strip");
    app.add_option("--host-layout", hostLayout,
                   "link: the host publishes its link table (default); real: a Windows module in the emulator finds "
                   "the host's executable laid out as the build's own, and no link table")
        ->check(CLI::IsMember({"link", "real"}));
    app.add_option("--host-bytes", hostBytes, "Real layout: ADDR=HEX bytes written over the host's image before the "
                                              "module loads (repeatable)")
        ->allow_extra_args(false);  // one value each: the script may follow
    app.add_option("--startup-answer", startupAnswer, "Real layout: what the host's renderer start-up routine answers")
        ->check(CLI::Range(0, 255));
    app.add_flag("--foreign-frame-hook", foreignFrameHook,
                 "Real layout: another module's hook at the frame call, laid out before the module loads");
    std::string writeImage;
    app.add_option("--write-image", writeImage,
                   "Real layout: write the host's executable as laid out (with --host-bytes) to this file and exit");
    app.add_option("SCRIPT", scriptPath, "Script of host moments, or - for standard input");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints help, version or the parse error; help and version give 0, and every
        // parse error becomes exit code 2.
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }
    // The background is checked before the script is read, so its error comes first.
    if (!background.empty()) {
        std::string why;
        if (!CheckBackground(background, &why)) {
            std::cerr << "radio-slider-sim: --background " << background << ": " << why << '\n';
            return 2;
        }
    }

    EmulatedHostOptions hostOptions;
    hostOptions.realLayout = hostLayout == "real";
    hostOptions.startupAnswer = static_cast<std::uint8_t>(startupAnswer);
    hostOptions.foreignFrameHook = foreignFrameHook;
    // Every --host-bytes value is parsed before the layout check below, so a malformed value is
    // reported even without --host-layout real.
    for (const std::string& text : hostBytes) {
        EmulatedHostOptions::Bytes change;
        std::string why;
        if (!ParseHostBytes(text, &change, &why)) {
            std::cerr << "radio-slider-sim: --host-bytes " << text << ": " << why << '\n';
            return 2;
        }
        hostOptions.hostBytes.push_back(std::move(change));
    }
    // app.count tells whether --startup-answer was given at all, since its default of 1 could also
    // be typed.
    if (!hostOptions.realLayout && (!hostBytes.empty() || app.count("--startup-answer") != 0 || foreignFrameHook)) {
        std::cerr << "radio-slider-sim: --host-bytes, --startup-answer and --foreign-frame-hook need --host-layout real\n";
        return 2;
    }

    const SimEdition edition = editionName == "iii" ? SimEdition::III : editionName == "vc" ? SimEdition::VC : SimEdition::SA;
    const HostLayout& layout = kHostLayouts[static_cast<int>(edition)];
    // Without --build, the build comes from the edition's layout entry.
    if (app.count("--build") == 0) build = layout.defaultBuild;
    // --write-image ends the run here, before SCRIPT is required, so it needs no script.
    if (!writeImage.empty()) {
        if (!hostOptions.realLayout || !scriptPath.empty() || !modulePath.empty()) {
            std::cerr << "radio-slider-sim: --write-image takes --host-layout real, and neither a module nor a script\n";
            return 2;
        }
        return WriteHostImage(edition, build, hostOptions, writeImage);
    }
    // SCRIPT is optional to the option parser because --write-image runs without one, so its
    // absence is reported here.
    if (scriptPath.empty()) {
        std::cerr << "radio-slider-sim: SCRIPT is required\nRun with --help for more information.\n";
        return 2;
    }

    std::string scriptText;
    std::string error;
    // Errors from standard input are named "<stdin>".
    const std::string scriptName = scriptPath == "-" ? "<stdin>" : scriptPath;
    std::vector<ScriptCommand> commands;
    if (!ReadScript(scriptPath, &scriptText, &error) ||
        !ParseScript(scriptText, scriptName, edition, &commands, &error)) {
        std::cerr << error << '\n';
        return 2;
    }

    // stdout is never closed; ownedLog closes only a file opened here, at any return below.
    std::FILE* logFile = stdout;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> ownedLog(nullptr, &std::fclose);
    // Opening with "w" truncates the file, and this happens only after the script parsed.
    if (!logPath.empty() && logPath != "-") {
        ownedLog.reset(std::fopen(logPath.c_str(), "w"));
        if (!ownedLog) {
            std::cerr << "radio-slider-sim: cannot write the log " << logPath << ": " << std::strerror(errno) << '\n';
            return 2;
        }
        logFile = ownedLog.get();
    }

    const std::filesystem::path program = SimProcess::ProgramPath();
    std::error_code code;
    // A missing path or one that is not a folder stops the run.
    if (!gameDir.empty() && !std::filesystem::is_directory(gameDir, code)) {
        std::cerr << "radio-slider-sim: --game-dir " << gameDir << " is not a folder\n";
        return 2;
    }
    // Without --game-dir the program's folder is the game directory; a given one is made absolute.
    const std::filesystem::path folder =
        gameDir.empty() ? program.parent_path() : std::filesystem::absolute(gameDir, code);
    // Where modules can ask the system for the executable's path, the host
    // tells them a path only for a game directory of its own.
    const std::string mainModulePath = gameDir.empty() && SimProcess::kModulesFindProgramPath
                                           ? std::string()
                                           : Shown(folder / program.filename());
    // --module replaces FindModule's search.
    const std::filesystem::path moduleFile = modulePath.empty() ? FindModule(editionName) : std::filesystem::path(modulePath);
    std::vector<std::uint8_t> windowsModule;
    std::unique_ptr<EmulatedModule> emulated;
    std::string why;
    // The emulator is used only where the system cannot load Windows modules and the file starts
    // with "MZ"; otherwise the system loader gets the file and windowsModule stays empty.
    if (!SimProcess::kLoadsWindowsModules && ReadWindowsModule(moduleFile, &windowsModule)) {
        emulated = CreateEmulatedModule(StationNameSite(edition, build), hostOptions, &why);
        if (!emulated) {
            std::cerr << "radio-slider-sim: cannot load module " << Shown(moduleFile) << ": " << why << '\n';
            return 1;
        }
    }
    // --host-layout real is refused for a system-loaded module, since only EmulatedModule provides
    // the real layout.
    if (hostOptions.realLayout && !emulated) {
        std::cerr << "radio-slider-sim: --host-layout real needs a 32-bit Windows module, run in the CPU emulator; "
                  << Shown(moduleFile) << " is none\n";
        return 2;
    }
    void* module = nullptr;
    bool moduleHeld = false;  // the host still holds the module it loaded
    // module and moduleHeld are captured by reference, so the lambda sees the handle set after
    // loading; moduleHeld makes a second call return false instead of unloading twice.
    auto freeModule = [&] {
        if (emulated) return emulated->UnloadWhileRunning();
        if (!moduleHeld) return false;
        moduleHeld = false;
        return SimProcess::UnloadModule(module, moduleFile);
    };
    // place keeps a copy of freeModule, whose reference captures still point at this function's
    // locals.
    const ScriptPlace place{folder, scriptName, background, emulated.get(), hostOptions.realLayout, freeModule};

    // The routine and the flag come from the emulator when there is one, otherwise from the image
    // built into this program.
    void (*routine)() = emulated ? emulated->StationNameRoutine() : image.stationNameRoutine(edition, build);
    volatile std::int32_t* ownDisplayRan = emulated ? emulated->OwnDisplayFlag() : image.ownDisplayRan;
    std::uint8_t original[kRoutineBytes];
    // The routine's first bytes are saved before a system load so the memcmp after loading can
    // detect a rewrite.
    if (!emulated) std::memcpy(original, reinterpret_cast<const void*>(routine), sizeof original);

    SimHost host(edition, build, mainModulePath, routine, ownDisplayRan, image.link);

    bool redirected = false;
    if (emulated) {
        if (!emulated->Load(host, Shown(folder / program.filename()), windowsModule, Shown(moduleFile.filename()), &why)) {
            std::cerr << "radio-slider-sim: cannot load module " << Shown(moduleFile) << ": " << why << '\n';
            return 1;
        }
        redirected = emulated->Redirected();
    } else {
        module = SimProcess::LoadModule(moduleFile, &why);
        if (module == nullptr) {
            std::cerr << "radio-slider-sim: cannot load module " << Shown(moduleFile) << ": " << why << '\n';
            return 1;
        }
        moduleHeld = true;
        // redirected is true when loading changed any of the routine's first kRoutineBytes bytes.
        redirected = std::memcmp(original, reinterpret_cast<const void*>(routine), sizeof original) != 0;
    }
    // The end of the run is the process's end: a module that pinned itself
    // stays until then, and whatever it does at the end runs then.
    auto unload = [&] {
        // The emulated module gets a full Unload; a system-loaded one goes through freeModule,
        // which does nothing if the script's free-module already released it.
        if (emulated) emulated->Unload();
        else freeModule();
    };

    FrameLog log(logFile);
    // In the real layout the load record also says whether the kit binds and, if not, the reason
    // given.
    if (hostOptions.realLayout) {
        std::string refused;
        const bool bound = emulated->KitBinds(&refused);
        log.Load(layout.name, build, redirected, FrameLog::Binding{bound, refused});
    } else {
        log.Load(layout.name, build, redirected);
    }
    for (const ScriptCommand& command : commands) {
        const bool ran = Run(host, log, place, command, &error);
        // A module failure is checked before the command's own result and exits without unloading;
        // the flush puts everything logged so far out before the message reaches standard error.
        if (place.ModuleFailed()) {
            std::fflush(logFile);
            std::cerr << "radio-slider-sim: " << place.scriptName << ":" << command.line << ": "
                      << emulated->Failure() << '\n';
            return 1;
        }
        if (!ran) {
            std::fflush(logFile);
            std::cerr << error << '\n';
            unload();
            return 1;  // the script was sound; the command failed while running
        }
    }

    unload();
    // Unloading can itself fail the emulated module, which is reported only after the unload.
    if (place.ModuleFailed()) {
        std::fflush(logFile);
        std::cerr << "radio-slider-sim: unloading the module: " << emulated->Failure() << '\n';
        return 1;
    }
    if (hostOptions.realLayout) {
        // How often the host's own routines of the three events (and another
        // module's hook) ran.
        log.Event("unload", {{"rendererStartupCalls", emulated->CalleeCalls(HostCallee::RendererStartup)},
                             {"frameProcessCalls", emulated->CalleeCalls(HostCallee::FrameProcess)},
                             {"rendererShutdownCalls", emulated->CalleeCalls(HostCallee::RendererShutdown)},
                             {"foreignHookCalls", emulated->CalleeCalls(HostCallee::ForeignHook)}});
    } else {
        // In the link layout the unload event carries no call counts.
        log.Event("unload");
    }
    // Flushes output still buffered, which matters when the log is stdout; a log file is also
    // closed by ownedLog on return.
    std::fflush(logFile);
    return 0;
}
