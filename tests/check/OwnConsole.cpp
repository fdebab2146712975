// Starts a program with a console of its own, as a double-click in the file
// manager starts a console program, with its output and input on pipes of
// this program: what it writes is passed on to this program's standard
// output. Once it asks for Enter, this program gives it none for a second,
// says on standard error whether it is still waiting then, and gives it Enter.
//
//   own-console.exe PROGRAM ARGUMENTS...
//
// Ends with the program's exit status (3 where it cannot be started).
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr char kPrompt[] = "Press Enter to close this window.";

// The command line after this program's own name.
std::wstring ChildCommandLine() {
    const std::wstring line = GetCommandLineW();
    std::size_t at = 0;
    if (!line.empty() && line[0] == L'"') {
        at = line.find(L'"', 1);
        at = at == std::wstring::npos ? line.size() : at + 1;
    } else {
        at = line.find(L' ');
        if (at == std::wstring::npos) at = line.size();
    }
    while (at < line.size() && line[at] == L' ') ++at;
    return line.substr(at);
}

}  // namespace

int wmain() {
    std::wstring child = ChildCommandLine();
    if (child.empty()) {
        std::fputs("usage: own-console.exe PROGRAM ARGUMENTS...\n", stderr);
        return 2;
    }
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, inRead = nullptr, inWrite = nullptr;
    if (!CreatePipe(&outRead, &outWrite, &inherited, 0) || !CreatePipe(&inRead, &inWrite, &inherited, 0)) return 3;
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, child.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr, nullptr, &startup,
                        &process)) {
        std::fprintf(stderr, "own-console: cannot start the program: system error %lu\n", GetLastError());
        return 3;
    }
    CloseHandle(outWrite);
    CloseHandle(inRead);
    std::string seen;
    char buffer[4096];
    DWORD got = 0;
    bool asked = false;
    while (ReadFile(outRead, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        std::fwrite(buffer, 1, got, stdout);
        std::fflush(stdout);
        if (asked) continue;
        seen.append(buffer, got);
        if (seen.find(kPrompt) == std::string::npos) continue;
        asked = true;
        const bool waiting = WaitForSingleObject(process.hProcess, 1000) == WAIT_TIMEOUT;
        std::fputs(waiting ? "own-console: still waiting for Enter after 1 s\n" : "own-console: ended without Enter\n",
                   stderr);
        DWORD written = 0;
        WriteFile(inWrite, "\r\n", 2, &written, nullptr);
    }
    CloseHandle(inWrite);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(outRead);
    return static_cast<int>(status);
}
