// The simulated host without a CPU emulator (its Windows build).
#include "sim/emulated/EmulatedModule.h"

std::unique_ptr<EmulatedModule> CreateEmulatedModule(std::uint32_t, const HostLayoutOptions&, std::string* why) {
    *why = "this build of the simulated host cannot run 32-bit Windows modules (it has no CPU emulator)";
    return nullptr;
}
