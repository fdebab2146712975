#include "sim/game32/GameProcess.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "sim/game32/GameImage.h"
#include "sim/game32/GameModule.h"
#include "sim/game32/ImportWatch.h"
#include "sim/game32/WatchedCall.h"
#include "sim/program/SimProgram.h"

namespace {

// The host link of the game process: filled by the SimHost, published nowhere.
HostLink gameLink;

// The process's command line, in the system's code page, as the C runtime
// gives a program its arguments (and as its file calls read narrow paths).
std::vector<std::string> CommandLineArguments() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        const int size = WideCharToMultiByte(CP_ACP, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
        WideCharToMultiByte(CP_ACP, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
        arguments.push_back(std::move(text));
    }
    LocalFree(wide);
    return arguments;
}

}  // namespace

extern "C" std::uint32_t RadioSliderHostRoutine(std::uint32_t number, std::uint32_t self, const std::uint32_t* arguments) {
    return game32::RunThunk(number, self, arguments);
}

extern "C" void RadioSliderGameMain() {
    game32::WatchCalls();
    game32::WatchModuleImports(&game32::OpenModuleKeyState);
    std::vector<std::string> arguments = CommandLineArguments();
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int status =
        RunSimProgram(static_cast<int>(arguments.size()), argv.data(), &game32::OpenGameModule, &gameLink);
    std::fflush(nullptr);
    // The launcher bounds what is left: the modules' part of the process's end.
    wchar_t handle[32] = {};
    if (GetEnvironmentVariableW(game32::kEndingEventVariable, handle, 32) != 0)
        SetEvent(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoul(handle, nullptr, 10))));
    ExitProcess(static_cast<UINT>(status));
}
