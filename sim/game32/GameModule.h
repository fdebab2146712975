// The module a plugin loader loads, in the 32-bit Windows game process: the
// host's side in the process, whose main module is the host's executable of
// the build (GameImage.h), and the module loaded into it by LoadLibrary, which
// runs natively. The host's moments run the image's own routines, the
// module's calls of host routines enter the image's thunks, and those do each
// routine's one row (HostRoutines.h) on the SimHost, by the real host's rules
// (RealHostRules.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "sim/game32/ImportWatch.h"
#include "sim/program/LoadedModule.h"

namespace game32 {

// The module in file, for the host's executable that this process runs (a
// ModuleOpener: the module finds the executable's path itself).
std::unique_ptr<LoadedModule> OpenGameModule(const std::filesystem::path& file, const HostLayoutOptions& options,
                                             Edition edition, std::int32_t build, const std::string& programPath,
                                             std::string* why);

// The script's key-state function of the module open now; null while none is
// open, and where the script withdrew it.
KeyStateFunction OpenModuleKeyState();

// A thunk of the image: its number, ECX and the caller's stack arguments
// (RadioSliderHostRoutine, GameProcess.h).
std::uint32_t RunThunk(std::uint32_t number, std::uint32_t self, const std::uint32_t* arguments);

}  // namespace game32
