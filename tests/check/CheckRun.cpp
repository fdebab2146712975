/*
 * Builds throwaway game folders and runs the check program on them through the shell, for the
 * check tests. Each run sends its standard output and errors into files of a scratch Folder. They
 * are read back into a Command before the folder is removed with it. MakeGame writes the
 * executable image through the simulated host first, then adds the release module, the default
 * icon pack and a placeholder loader file. RunCheckJson and RunShippedCheck parse --json output
 * without throwing, and Normalised rewrites a report's folder paths so the Linux and wine reports
 * compare.
 */
#include "tests/check/CheckRun.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/common/WineCommand.h"
#include "tests/common/WrittenImages.h"

namespace checktest {
namespace {

// A file that cannot be opened inserts nothing, so the result is an empty string and a silent
// command reads as empty output.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each argument gets a leading space before its quoted form, so the result can be appended
// directly after a quoted program path.
std::string Join(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) line += " " + ShellQuote(argument);
    return line;
}

}  // namespace

Folder::Folder() {
    // mkdtemp replaces the six X's in place with a unique suffix and creates the folder; when it
    // fails, the object falls back to the system temporary folder itself.
    char pattern[] = "/tmp/radio-slider-check-XXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made != nullptr ? fs::path(made) : fs::temp_directory_path();
}

Folder::~Folder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

Command RunCommand(const std::string& line) {
    const Folder scratch;
    const fs::path out = scratch.Path() / "out", errors = scratch.Path() / "errors";
    const int status = std::system((line + " >" + ShellQuote(out.string()) + " 2>" + ShellQuote(errors.string())).c_str());
    Command command;
    // std::system returns a wait status; a command ended by a signal rather than by exiting gives
    // -1.
    command.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    command.out = ReadFile(out);
    command.errors = ReadFile(errors);
    return command;
}

bool WriteImage(const std::string& edition, int build, const std::vector<std::string>& hostBytes, const fs::path& file) {
    static WrittenImages written("layout");
    std::vector<std::string> arguments = {"--edition", edition, "--host-layout", "real", "--build", std::to_string(build)};
    // Each ADDR=HEX string becomes its own --host-bytes flag, in the given order: two strings give
    // two flags.
    for (const std::string& bytes : hostBytes) arguments.insert(arguments.end(), {"--host-bytes", bytes});
    // The joined argument line is the key given to WrittenImages::For; the lambda runs the
    // simulated host to write the image to the path it is handed and reports whether that exited
    // with 0. An empty path back means no image.
    const fs::path image = written.For(Join(arguments), [&arguments](const fs::path& to) {
        const Command command =
            RunCommand(ShellQuote(RADIO_SLIDER_SIM) + Join(arguments) + " --write-image " + ShellQuote(to.string()));
        EXPECT_EQ(command.exitCode, 0) << command.errors;
        return command.exitCode == 0;
    });
    if (image.empty()) return false;
    std::error_code code;
    // Overwrites, so a file left by an earlier call does not fail the copy; a copy error fails the
    // test and returns false.
    fs::copy_file(image, file, fs::copy_options::overwrite_existing, code);
    EXPECT_FALSE(code) << code.message();
    return !code;
}

fs::path ReleaseModule(const std::string& edition) {
    return fs::path(RADIO_SLIDER_RELEASE_BUILD) / "modules" / ("radio_slider_" + edition + ".asi");
}

fs::path DefaultPack(const std::string& edition) { return fs::path(RADIO_SLIDER_PACK_DIR) / ("radio_" + edition + ".txd"); }

void MakeGame(const Folder& game, const std::string& edition, int build, const std::vector<std::string>& hostBytes) {
    ASSERT_TRUE(WriteImage(edition, build, hostBytes, game.Path() / "game.exe"));
    fs::create_directories(game.Data());
    fs::copy_file(ReleaseModule(edition), game.Path() / ReleaseModule(edition).filename());
    fs::copy_file(DefaultPack(edition), game.Data() / DefaultPack(edition).filename());
    WriteText(game.Path() / "dinput8.dll", "a plugin loader stands here");
}

CheckRun RunCheck(const std::vector<std::string>& arguments) {
    const Command command = RunCommand(ShellQuote(RADIO_SLIDER_CHECK) + Join(arguments));
    return {command.exitCode, command.out, command.errors, {}};
}

CheckRun RunCheckJson(const fs::path& folder, const std::vector<std::string>& more) {
    std::vector<std::string> arguments = {folder.string(), "--json"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    CheckRun run = RunCheck(arguments);
    // Parsing with exceptions off gives a discarded value for output that is not JSON, which the
    // expectation then reports along with the raw text.
    run.report = nlohmann::json::parse(run.text, nullptr, false);
    EXPECT_FALSE(run.report.is_discarded()) << run.text << run.errors;
    return run;
}

bool HaveShippedCheck() {
#if defined(RADIO_SLIDER_WINE32)
    return fs::exists(RADIO_SLIDER_SHIPPED_CHECK);
#else
    return false;
#endif
}

CheckRun RunShippedCheck(const fs::path& folder, const fs::path& programFolder, bool json, const std::string& launcher) {
    CheckRun run;
#if defined(RADIO_SLIDER_WINE32)
    const fs::path program = programFolder / "radio-slider-check.exe";
    // Copied into programFolder, overwriting any earlier copy, so the report file it writes beside
    // itself lands there.
    fs::copy_file(RADIO_SLIDER_SHIPPED_CHECK, program, fs::copy_options::overwrite_existing);
    // echo pipes one empty line into the program's standard input; a non-empty launcher precedes
    // the program with a separating space, and both paths are passed in their wine form.
    const Command command = RunCommand("echo | " + WineCommandPrefix(RADIO_SLIDER_WINE32, RADIO_SLIDER_WINE32_PREFIX) +
                                       " " + launcher + (launcher.empty() ? "" : " ") + ShellQuote(WinePath(program)) +
                                       (json ? " --json " : " ") + ShellQuote(WinePath(folder)));
    run = {command.exitCode, command.out, command.errors, {}};
    if (json) run.report = nlohmann::json::parse(command.out, nullptr, false);
#else
    (void)folder, (void)programFolder, (void)json, (void)launcher;
#endif
    // Without the 32-bit wine the run keeps its defaults: exit code -1 and no output.
    return run;
}

namespace {

void Replace(std::string* text, const std::string& from, const std::string& to) {
    // The search resumes past the inserted text, so a replacement containing from is not replaced
    // again; an empty from is skipped, since it would match everywhere. From "/tmp/a" to "<game>"
    // turns "/tmp/a/game.exe" into "<game>/game.exe".
    for (std::size_t at = text->find(from); !from.empty() && at != std::string::npos; at = text->find(from, at + to.size()))
        text->replace(at, from.size(), to);
}

void NormaliseStrings(nlohmann::json* value, const fs::path& folder) {
    if (value->is_string()) {
        std::string text = value->get<std::string>();
        // Both path forms are replaced before backslashes become slashes, so each is matched as
        // the program wrote it.
        Replace(&text, WinePath(folder), "<game>");
        Replace(&text, folder.string(), "<game>");
        for (char& c : text)
            if (c == '\\') c = '/';
        *value = text;
    }
    // Ranging over a JSON object yields its values, so object keys stay as they are; string values
    // at any depth are rewritten.
    if (value->is_structured())
        for (nlohmann::json& child : *value) NormaliseStrings(&child, folder);
}

}  // namespace

nlohmann::json Normalised(nlohmann::json report, const fs::path& folder) {
    NormaliseStrings(&report, folder);
    return report;
}

void WriteText(const fs::path& file, const std::string& text) {
    // Missing parent folders are created first; the text is written byte for byte in binary mode.
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

}  // namespace checktest
