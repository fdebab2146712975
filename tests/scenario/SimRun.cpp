#include "tests/scenario/SimRun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/common/WineCommand.h"
#include "tests/common/WrittenImages.h"

namespace {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::filesystem::path RunFolder() {
    char pattern[] = "/tmp/radio-slider-scenario-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made != nullptr ? std::filesystem::path(made) : std::filesystem::temp_directory_path();
}

}  // namespace

const nlohmann::json* SimRun::Event(const std::string& name) const {
    for (const nlohmann::json& line : lines)
        if (line.contains("event") && line["event"] == name) return &line;
    return nullptr;
}

namespace {

// The release modules' folder, the 32-bit wine, its prefix and the release
// tree. Each is empty where the build was not given the release tree.
constexpr const char* kReleaseModules = RADIO_SLIDER_RELEASE_MODULES;
constexpr const char* kWine32 = RADIO_SLIDER_WINE32;
constexpr const char* kWine32Prefix = RADIO_SLIDER_WINE32_PREFIX;
constexpr const char* kReleaseBuild = RADIO_SLIDER_RELEASE_TREE;
// The game process's executable in the game folder while a run goes on: this
// prefix, the test's process number and ".exe", as the 32-bit program names it.
constexpr const char* kGameExecutablePrefix = "radio-slider-game-";

enum class Target { Native, I686, Wine32 };
Target target = Target::Native;
GameProcessStart gameProcessStart = GameProcessStart::ByTheTest;

}  // namespace

bool SetSimTarget(const std::string& name, std::string* why) {
    if (name == "native") {
        target = Target::Native;
    } else if (name == "i686") {
        if (kReleaseModules[0] == '\0') {
            *why = "this build was configured without RADIO_SLIDER_RELEASE_BUILD";
            return false;
        }
        target = Target::I686;
    } else if (name == "wine32") {
        if (kReleaseModules[0] == '\0') {
            *why = "this build was configured without RADIO_SLIDER_RELEASE_BUILD";
            return false;
        }
        target = Target::Wine32;
    } else {
        *why = "no such target (native, i686 or wine32)";
        return false;
    }
    return true;
}

void SetGameProcessStart(GameProcessStart start) { gameProcessStart = start; }

bool Emulated() { return target == Target::I686; }
bool InGameProcess() { return target == Target::Wine32; }
bool OnWindows() { return target == Target::Wine32; }

std::string ModulePath(const std::string& edition) {
    if (Emulated() || InGameProcess()) return std::string(kReleaseModules) + "/radio_slider_" + edition + ".asi";
    return std::string(RADIO_SLIDER_MODULE_DIR) + "/radio_slider_" + edition + ".so";
}

namespace {

// The release DLL of the run's edition, where the run names no module itself.
void AddReleaseModule(std::vector<std::string>* arguments) {
    if (!Emulated()) return;
    std::string edition;
    for (std::size_t i = 0; i < arguments->size(); ++i) {
        if ((*arguments)[i] == "--module") return;
        if ((*arguments)[i] == "--edition" && i + 1 < arguments->size()) edition = (*arguments)[i + 1];
    }
    if (edition == "iii" || edition == "vc" || edition == "sa") {
        arguments->insert(arguments->begin(), ModulePath(edition));
        arguments->insert(arguments->begin(), "--module");
    }
}

// The game process's executables, one per command line that lays the
// executable out differently: the command line with the paths of the run's
// own files (its game folder, log, module and script) left out, which the
// executable does not depend on. Each run's game folder gets a link to one.
class GameImages {
public:
    // The executable for the command line (empty where the program would not run it).
    std::filesystem::path For(const std::vector<std::string>& arguments, const std::filesystem::path& script) {
        std::string key;
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            const std::string& argument = arguments[i];
            const bool ownFile = argument == "--game-dir" || argument == "--log" || argument == "--module";
            key += (key.empty() ? "" : "\x1F") + (argument == script.string() ? std::string("<script>") : argument);
            if (ownFile && i + 1 < arguments.size()) {
                key += "\x1F<file>";
                ++i;
            }
        }
        return written_.For(key, [&arguments](const std::filesystem::path& image) {
            std::string writer = ShellQuote(RADIO_SLIDER_GAME_IMAGE_WRITER) + " " + ShellQuote(image.string());
            for (const std::string& argument : arguments) writer += " " + ShellQuote(argument);
            writer += " </dev/null";
            const int status = std::system(writer.c_str());
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        });
    }

private:
    WrittenImages written_{"game"};
};
GameImages gameImages;

// The game process's command that the harness starts itself, with one start
// of the 32-bit wine: the build's executable in the game folder, as the
// 32-bit program writes it there before it starts the process. Empty where
// the command line is one the program refuses or a file stands at the
// executable's name: the 32-bit program itself then runs, and says so. The
// program bounds the process's end by its own budget; here the whole run is
// bounded instead, at 120 s, far beyond any run of the suite.
std::string GameProcessStartedByTheTest(const std::filesystem::path& game, const std::filesystem::path& script,
                                        const std::vector<std::string>& arguments,
                                        std::vector<std::filesystem::path>* written) {
    std::error_code ignored;
    const std::filesystem::path executable =
        game / (std::string(kGameExecutablePrefix) + std::to_string(getpid()) + ".exe");
    if (std::filesystem::exists(std::filesystem::symlink_status(executable, ignored))) return {};
    const std::filesystem::path image = gameImages.For(arguments, script);
    if (image.empty()) return {};
    std::error_code linked;
    std::filesystem::create_hard_link(image, executable, linked);
    if (linked && !std::filesystem::copy_file(image, executable, ignored)) return {};
    written->push_back(executable);
    // The executable finds the host's library in the 32-bit build's program folder.
    return "timeout -k 5 120 env WINEPATH=" + ShellQuote(WinePath(std::string(kReleaseBuild) + "/bin")) + " " +
           WineCommandPrefix(kWine32, kWine32Prefix) + " " + ShellQuote(executable.string());
}

// The release module of the run's edition copied into the game folder (the
// run's --game-dir, or the scratch folder, given to the program), as a player
// installs it, and the command that starts the game process under the 32-bit
// wine. A --game-dir that is no folder stays for the program to refuse.
std::string GameProcessCommand(const std::filesystem::path& folder, std::vector<std::string>* arguments,
                               std::vector<std::filesystem::path>* copies) {
    std::filesystem::path game = folder;
    std::string edition;
    bool hasGameDir = false;
    bool gameDirIsFolder = true;
    std::error_code ignored;
    for (std::size_t i = 0; i + 1 < arguments->size(); ++i) {
        if ((*arguments)[i] == "--edition") edition = (*arguments)[i + 1];
        if ((*arguments)[i] != "--game-dir") continue;
        hasGameDir = true;
        if (std::filesystem::is_directory((*arguments)[i + 1], ignored)) {
            game = (*arguments)[i + 1];
        } else {
            gameDirIsFolder = false;
        }
    }
    if (!hasGameDir) arguments->insert(arguments->begin(), {"--game-dir", game.string()});
    if (edition == "iii" || edition == "vc" || edition == "sa") {
        const std::filesystem::path module = ModulePath(edition);
        if (!std::filesystem::exists(game / module.filename(), ignored)) {
            std::filesystem::copy_file(module, game / module.filename(), ignored);
            copies->push_back(game / module.filename());
        }
    }
    if (gameProcessStart == GameProcessStart::ByTheTest && gameDirIsFolder) {
        const std::string direct = GameProcessStartedByTheTest(game, folder / "script.txt", *arguments, copies);
        if (!direct.empty()) return direct;
    }
    return WineCommandPrefix(kWine32, kWine32Prefix) + " " +
           ShellQuote(std::string(kReleaseBuild) + "/bin/radio-slider-sim.exe");
}

// How a run's files are written: on a disk with room, or a full one.
enum class Disk { Room, Full };

SimRun Run(const std::filesystem::path& folder, std::vector<std::string> arguments, Disk disk = Disk::Room,
           const std::string& currentFolder = {}) {
    AddReleaseModule(&arguments);
    const std::filesystem::path logFile = folder / "log.jsonl";
    const std::filesystem::path errorFile = folder / "errors.txt";
    const std::filesystem::path statusFile = folder / "status.txt";
    std::vector<std::filesystem::path> copies;
    std::string command =
        InGameProcess() ? GameProcessCommand(folder, &arguments, &copies) : ShellQuote(RADIO_SLIDER_SIM);
    if (disk == Disk::Room) command += " --log " + ShellQuote(logFile);
    for (const std::string& argument : arguments) command += " " + ShellQuote(argument);
    if (disk == Disk::Room) {
        command += " 2>" + ShellQuote(errorFile) + " </dev/null";
    } else {
        // The log on standard output and standard error (through descriptor 3)
        // each go through a pipe to a writer outside the limit; the program's
        // exit status is written once the limit is lifted again.
        command = "( (ulimit -S -f 0; trap '' XFSZ; " + command + " 2>&3 </dev/null; status=$?; ulimit -S -f unlimited; " +
                  "echo $status >" + ShellQuote(statusFile) + ") | cat >" + ShellQuote(logFile) + " ) 3>&1 | cat >" +
                  ShellQuote(errorFile);
    }

    if (!currentFolder.empty()) command = "cd " + ShellQuote(currentFolder) + " && " + command;

    SimRun run;
    const int status = std::system(command.c_str());
    for (const std::filesystem::path& copy : copies) {
        std::error_code ignored;
        std::filesystem::remove(copy, ignored);
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (disk == Disk::Full && run.exitCode == 0) {
        const std::string code = ReadFile(statusFile);
        run.exitCode = code.empty() ? -1 : std::atoi(code.c_str());
    }
    run.errors = ReadFile(errorFile);
    std::istringstream log(ReadFile(logFile));
    for (std::string line; std::getline(log, line);) {
        nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
        if (parsed.is_discarded()) {
            run.errors += "unparsable log line: " + line + "\n";
            run.exitCode = run.exitCode == 0 ? 99 : run.exitCode;
            continue;
        }
        if (parsed.contains("frame")) run.frames.push_back(parsed);
        run.lines.push_back(std::move(parsed));
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return run;
}

}  // namespace

SimRun RunSimArguments(const std::vector<std::string>& arguments) { return Run(RunFolder(), arguments); }

namespace {

SimRun RunScript(const std::string& edition, const std::string& script, const std::vector<std::string>& arguments,
                 Disk disk, const std::string& currentFolder = {}) {
    const std::filesystem::path folder = RunFolder();
    const std::filesystem::path scriptFile = folder / "script.txt";
    std::ofstream(scriptFile, std::ios::binary) << script;
    std::vector<std::string> all = {"--edition", edition};
    all.insert(all.end(), arguments.begin(), arguments.end());
    all.push_back(scriptFile.string());
    return Run(folder, all, disk, currentFolder);
}

}  // namespace

SimRun RunSim(const std::string& edition, const std::string& script, const std::vector<std::string>& arguments) {
    return RunScript(edition, script, arguments, Disk::Room);
}

SimRun RunSimIn(const std::string& currentFolder, const std::string& edition, const std::string& script,
                const std::vector<std::string>& arguments) {
    return RunScript(edition, script, arguments, Disk::Room, currentFolder);
}

SimRun RunSimOnAFullDisk(const std::string& edition, const std::string& script,
                         const std::vector<std::string>& arguments) {
    return RunScript(edition, script, arguments, Disk::Full);
}

std::vector<DrawnSprite> Draws(const nlohmann::json& frame) {
    std::vector<DrawnSprite> draws;
    for (const nlohmann::json& draw : frame["draws"]) {
        const nlohmann::json& rect = draw["rect"];
        const nlohmann::json& rgba = draw["rgba"];
        draws.push_back({rect[0].get<float>(), rect[1].get<float>(), rect[2].get<float>(), rect[3].get<float>(),
                         rgba[0].get<int>(), rgba[1].get<int>(), rgba[2].get<int>(), rgba[3].get<int>(),
                         !draw["texture"].is_null()});
    }
    return draws;
}
