#include "sim/game32/GameProcess.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "os/SystemPath.h"
#include "sim/game32/GameImage.h"
#include "sim/game32/GameModule.h"
#include "sim/game32/ImportWatch.h"
#include "sim/game32/WatchedCall.h"
#include "sim/program/SimProgram.h"

namespace {

// The host link of the game process: filled by the SimHost, published nowhere.
HostLink gameLink;

// The process's wide command line as UTF-8, as the program takes its paths:
// a game folder of any name.
std::vector<std::string> CommandLineArguments() { return fileio::ProgramArguments(0, nullptr); }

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
