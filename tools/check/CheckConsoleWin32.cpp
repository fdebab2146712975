/*
 * Windows answers to the check's system questions: the console test counts the processes sharing
 * the console, the probe file is deleted as its handle closes, and the arguments come from the
 * wide command line, so they reach UTF-8 whatever the code page.
 */
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "tools/check/CheckConsole.h"

namespace check {

bool HasConsoleOfItsOwn() {
    // Two slots are enough, as the call returns the full count even when it exceeds the buffer; a
    // count of exactly one means this process alone holds the console.
    DWORD processes[2] = {};
    return GetConsoleProcessList(processes, 2) == 1;
}

void WaitForEnter() {
    std::fputs("Press Enter to close this window.", stdout);
    std::fflush(stdout);
    for (int c = std::getchar(); c != '\n' && c != EOF; c = std::getchar()) {
    }
}

const bool kWritesReportFile = true;

std::filesystem::path ProgramFolder() {
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::filesystem::current_path();
    return std::filesystem::path(path).parent_path();
}

bool CanCreateFileIn(const std::filesystem::path& folder) {
    const std::filesystem::path probe = folder / L"radio-slider-check-probe.tmp";
    const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    // A probe file already there also proves that files can be created in the folder.
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS;
    CloseHandle(file);
    return true;
}

std::vector<std::string> Arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(size > 0 ? static_cast<std::size_t>(size) : 1u, '\0');
        if (size > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
        // Sizes count the NUL: "ab" gives 3, trimmed to 2; a failed conversion leaves one NUL,
        // trimmed to an empty argument.
        text.resize(text.size() - 1);  // the NUL
        arguments.push_back(text);
    }
    LocalFree(wide);
    return arguments;
}

}  // namespace check
