#include <windows.h>

#include <cstdio>

#include "tools/check/CheckConsole.h"

namespace check {

bool HasConsoleOfItsOwn() {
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

}  // namespace check
