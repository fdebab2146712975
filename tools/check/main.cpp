// radio-slider-check: will the plugin work in this game folder, and if not, why.
//   radio-slider-check [GAME_FOLDER] [--exe FILE] [--json] [--evidence]
// Reads files only: runs nothing and changes nothing in the game folder.
// Exit status: 0 it will work, 1 something stops it, 2 a bad command line.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tools/check/CheckConsole.h"
#include "tools/check/FolderFiles.h"
#include "tools/check/GameFolderCheck.h"
#include "tools/check/Report.h"

namespace {

// The report beside the program, for a bug report; never through anything
// that is not a regular file.
// Returns where it was written, or empty.
std::filesystem::path WriteReportFile(const std::string& text) {
    const std::filesystem::path file = check::ProgramFolder() / "radio-slider-check.txt";
    std::error_code code;
    const auto status = std::filesystem::symlink_status(file, code);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        std::fprintf(stderr, "radio-slider-check: %s is not a regular file: the report is not written there\n",
                     check::ValidUtf8(check::Utf8(file)).c_str());
        return {};
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
        std::fprintf(stderr, "radio-slider-check: cannot write the report to %s\n",
                     check::ValidUtf8(check::Utf8(file)).c_str());
        return {};
    }
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    // On Windows the arguments come from the wide command line, so that a
    // folder named outside the ANSI code page is read as it is named.
    std::vector<std::string> arguments = check::Arguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    CLI::App app{"Checks whether the radio slider will work in a game folder, and if not, why."};
    app.set_version_flag("--version", "radio-slider-check " RADIO_SLIDER_VERSION);
    app.allow_windows_style_options(false);
    std::string folder;
    std::string exe;
    bool json = false;
    bool evidence = false;
    app.add_option("GAME_FOLDER", folder, "The game's folder (default: the folder the check was started from)");
    app.add_option("--exe", exe, "The game's executable, instead of every .exe in the folder");
    app.add_flag("--json", json, "The report as one JSON object (with the evidence)");
    app.add_flag("--evidence", evidence, "List the evidence the executable's code gives for each fact");
    const bool ownConsole = check::HasConsoleOfItsOwn();
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        if (ownConsole) check::WaitForEnter();
        return code == 0 ? 0 : 2;
    }
    std::error_code code;
    const std::filesystem::path gameFolder = folder.empty() ? std::filesystem::current_path(code) : check::PathFromUtf8(folder);
    if (!std::filesystem::is_directory(gameFolder, code)) {
        std::fprintf(stderr, "radio-slider-check: %s is not a folder\n", check::ValidUtf8(check::Utf8(gameFolder)).c_str());
        if (ownConsole) check::WaitForEnter();
        return 2;
    }
    const std::filesystem::path exePath = check::PathFromUtf8(exe);
    if (!exe.empty() && !std::filesystem::exists(exePath, code)) {
        std::fprintf(stderr, "radio-slider-check: --exe %s: no such file\n", check::ValidUtf8(exe).c_str());
        if (ownConsole) check::WaitForEnter();
        return 2;
    }

    const check::FolderReport report = check::CheckGameFolder(std::filesystem::absolute(gameFolder, code).lexically_normal(), exePath);
    const std::string text = json ? check::ReportJson(report) : check::ReportText(report, evidence);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    if (check::kWritesReportFile) {
        const std::filesystem::path written = WriteReportFile(check::ReportFile(report, "radio-slider-check " RADIO_SLIDER_VERSION));
        // The console's last line says where; beside JSON it goes to the errors, so that the output stays one object.
        if (!written.empty())
            std::fprintf(json ? stderr : stdout, "The report was written to %s\n",
                         check::ValidUtf8(check::Utf8(written)).c_str());
    }
    if (ownConsole) check::WaitForEnter();
    return report.works ? 0 : 1;
}
