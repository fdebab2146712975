#include "tests/scenario/SimRun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::filesystem::path ScratchFolder() {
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

std::string ModulePath(const std::string& edition) {
    return std::string(RADIO_SLIDER_MODULE_DIR) + "/radio_slider_" + edition + ".so";
}

namespace {

SimRun Run(const std::filesystem::path& folder, const std::vector<std::string>& arguments) {
    const std::filesystem::path logFile = folder / "log.jsonl";
    const std::filesystem::path errorFile = folder / "errors.txt";
    std::string command = Quote(RADIO_SLIDER_SIM) + " --log " + Quote(logFile);
    for (const std::string& argument : arguments) command += " " + Quote(argument);
    command += " 2>" + Quote(errorFile) + " </dev/null";

    SimRun run;
    const int status = std::system(command.c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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

SimRun RunSimArguments(const std::vector<std::string>& arguments) { return Run(ScratchFolder(), arguments); }

SimRun RunSim(const std::string& edition, const std::string& script, const std::vector<std::string>& arguments) {
    const std::filesystem::path folder = ScratchFolder();
    const std::filesystem::path scriptFile = folder / "script.txt";
    std::ofstream(scriptFile, std::ios::binary) << script;
    std::vector<std::string> all = {"--edition", edition};
    all.insert(all.end(), arguments.begin(), arguments.end());
    all.push_back(scriptFile.string());
    return Run(folder, all);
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
