// The simulated host as a 32-bit Windows game process: its main module is
// the host's executable of the build (GameImage.h), which the Windows loader
// mapped at 0x400000, and which brings in the host's library by the two
// entries below. The process by job: its entry here; its calls into the
// image and the module watched (WatchedCall.h); the watch of a module's
// imports (ImportWatch.h); and the module with the host's side of it
// (GameModule.h).
#pragma once

#include <cstdint>

// The game process's entry, which the image's entry part calls: watches its
// calls and modules, runs the program on the process's command line and ends
// the process with its status.
extern "C" __declspec(dllexport) void RadioSliderGameMain();
// A host routine's thunk in the image: its number, ECX and the caller's stack arguments.
extern "C" __declspec(dllexport) std::uint32_t RadioSliderHostRoutine(std::uint32_t number, std::uint32_t self,
                                                                      const std::uint32_t* arguments);
