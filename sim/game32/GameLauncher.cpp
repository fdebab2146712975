/*
 * Runs the simulator as a launcher for the 32-bit game process. It parses the options, lays out
 * the build's executable image and then takes one of two paths. With --write-image it only writes
 * the image to that path and returns. Otherwise it writes the image into the game folder under a
 * per-process name, puts this program's folder first on PATH, passes an inheritable "ending" event
 * by number in the environment, starts the image with this process's own command line and returns
 * the child's exit status, deleting the file afterwards.
 */
#include "sim/game32/GameLauncher.h"

#include <windows.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "os/InputGuard.h"
#include "os/OutputFile.h"
#include "os/SimProcess.h"
#include "os/SystemPath.h"
#include "os/Win32SystemMessage.h"
#include "sim/game32/GameImage.h"
#include "sim/program/GameFiles.h"
#include "sim/program/Options.h"

int RunGameLauncher(int argc, char** argv) {
    // The wide command line as UTF-8: a game folder of any name.
    std::vector<std::string> arguments = fileio::ProgramArguments(argc, argv);
    // ParseOptions takes argv form: each pointer aims into an element of arguments, which must
    // stay alive and unchanged, and a trailing null ends the list as in a real argv.
    std::vector<char*> texts;
    for (std::string& argument : arguments) texts.push_back(argument.data());
    texts.push_back(nullptr);
    ProgramOptions options;
    int exitCode = 0;
    // A false return ends the run with whatever exit code ParseOptions stored in exitCode.
    if (!ParseOptions(static_cast<int>(arguments.size()), texts.data(), &options, &exitCode)) return exitCode;
    std::vector<std::uint8_t> image;
    std::string why;
    if (!game32::BuildGameImage(options.edition, options.build, options.host, &image, &why)) {
        std::cerr << "radio-slider-sim: the host's executable cannot be laid out: " << why << '\n';
        return 1;
    }
    std::filesystem::path folder;
    if (!FindGameFolder(options, &folder)) return 2;
    const std::filesystem::path program = SimProcess::ProgramPath();
    // The --write-image path is refused when it names one of the module files guarded in the game
    // folder; on success nothing is started and the exit status is 0.
    if (!options.writeImage.empty()) {
        fileio::InputGuard inputs;
        GuardModuleFiles(folder, &inputs);
        if (const std::string refusal = inputs.Refusal("the executable", options.writeImage); !refusal.empty()) {
            std::cerr << "radio-slider-sim: --write-image: " << refusal << '\n';
            return 2;
        }
        if (!fileio::ReplaceWholeFile(options.writeImage, image, &why)) {
            std::cerr << "radio-slider-sim: --write-image: cannot write " << options.writeImage << ": " << why << '\n';
            return 1;
        }
        return 0;
    }
    const std::filesystem::path executable =
        folder / (game32::kGameExecutablePrefix + std::to_string(GetCurrentProcessId()) + ".exe");
    std::error_code existing;
    // symlink_status also counts a dangling link as present; the error_code form does not throw,
    // and a failed query reads as absent.
    if (std::filesystem::exists(std::filesystem::symlink_status(executable, existing))) {
        std::cerr << "radio-slider-sim: " << fileio::TextOf(executable) << " is in the way of the host's executable\n";
        return 1;
    }
    if (!fileio::ReplaceWholeFile(fileio::TextOf(executable), image, &why)) {
        std::cerr << "radio-slider-sim: cannot write the host's executable " << fileio::TextOf(executable) << ": "
                  << why << '\n';
        return 1;
    }
    // The executable finds the host's library beside this program.
    std::vector<wchar_t> path(32768);
    // The old PATH is kept only when it fits the 32768-character buffer; an absent or longer PATH
    // leaves just this program's folder.
    const DWORD length = GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size()));
    std::wstring searched = program.parent_path().wstring();
    if (length > 0 && length < path.size()) searched += L";" + std::wstring(path.data(), length);
    SetEnvironmentVariableW(L"PATH", searched.c_str());

    // Set by the game process once its script has run.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Manual-reset, initially unset and inheritable. Its handle value is passed as decimal text,
    // and an inherited handle has the same value in the child.
    HANDLE ending = CreateEventW(&inherited, TRUE, FALSE, nullptr);
    SetEnvironmentVariableW(game32::kEndingEventVariable,
                            std::to_wstring(static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(ending))).c_str());

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    std::wstring commandLine = GetCommandLineW();
    const std::wstring file = executable.wstring();
    DWORD status = 1;
    // bInheritHandles TRUE hands the child both the standard handles and the ending event; the
    // identical command line makes the child parse the same options.
    if (!CreateProcessW(file.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::cerr << "radio-slider-sim: cannot start the host's executable " << fileio::TextOf(executable) << ": "
                  << Win32SystemMessage(GetLastError()) << '\n';
    } else {
        // Every call into the module runs within the game process's own time
        // budget; its end (DLL_PROCESS_DETACH at the process's exit) within this one.
        const HANDLE events[2] = {process.hProcess, ending};
        // If the process ends first, the result is WAIT_OBJECT_0 and nothing more happens. Only
        // when the event wins does the 5000 ms budget for the process's end begin, and it is
        // killed with status 1 once that budget runs out.
        if (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1 &&
            WaitForSingleObject(process.hProcess, game32::kEndingBudgetMs) == WAIT_TIMEOUT) {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, INFINITE);
            std::cerr << "radio-slider-sim: the end of the game process (the modules' DLL_PROCESS_DETACH) did not "
                         "end within "
                      << game32::kEndingBudgetMs / 1000 << " s: the run ends\n";
        }
        // status keeps its initial 1 when CreateProcessW failed.
        GetExitCodeProcess(process.hProcess, &status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(ending);
    // The loader may hold the file for a moment after the process ended.
    for (int attempt = 0; attempt < 50 && !DeleteFileW(file.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND; ++attempt)
        Sleep(10);
    return static_cast<int>(status);
}
