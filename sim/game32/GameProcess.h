// The simulated host as a 32-bit Windows game process: its main module is
// the host's executable of the build (GameImage.h), which the Windows loader
// mapped at 0x400000, and the module a plugin loader loads is loaded into it
// by LoadLibrary and runs natively. The host's moments run the image's own
// routines, the module's calls of host routines enter the image's thunks, and
// those do each routine's one row (HostRoutines.h) on the SimHost.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "sim/program/LoadedModule.h"

// The module in file, for the host's executable that this process runs.
std::unique_ptr<LoadedModule> OpenGameModule(const std::filesystem::path& file, const HostLayoutOptions& options,
                                             Edition edition, std::int32_t build, std::string* why);

// The game process's entry, which the image's entry part calls: runs the
// program on the process's command line and ends the process with its status.
extern "C" __declspec(dllexport) void RadioSliderGameMain();
// A host routine's thunk in the image: its number, ECX and the caller's stack arguments.
extern "C" __declspec(dllexport) std::uint32_t RadioSliderHostRoutine(std::uint32_t number, std::uint32_t self,
                                                                      const std::uint32_t* arguments);
