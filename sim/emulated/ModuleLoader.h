// Loads a PE32 module into the emulated process as the Windows loader does:
// maps its image at the given base with its relocations applied, fills its
// import slots from the system library, sets each section's protection, sets
// up its thread-local storage, and calls its TLS callbacks and its entry point
// for DLL_PROCESS_ATTACH, and at unload for DLL_PROCESS_DETACH.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/emulated/EmulatedProcess.h"
#include "sim/emulated/PeImage.h"
#include "sim/emulated/SystemLibrary.h"

namespace emulated {

class ModuleLoader {
public:
    ModuleLoader(EmulatedProcess& process, SystemLibrary& system) : process_(process), system_(system) {}

    // Maps and attaches the module file; false with the reason.
    bool Load(const std::vector<std::uint8_t>& file, const std::string& fileName, std::uint32_t base, std::string* error);
    // DLL_PROCESS_DETACH, once, for a module that was attached: as the process
    // ends (lpReserved 1, as Windows passes at exit), or while it goes on (0),
    // after which its image is unmapped. A module that pinned itself stays
    // loaded while the process goes on: nothing runs and nothing is unmapped.
    bool Unload(bool processEnds);
    bool Attached() const { return attached_; }

    std::uint32_t Base() const { return image_.base; }

private:
    bool Map(std::string* error);
    bool SetUpThreadStorage(std::string* error);
    bool Notify(std::uint32_t reason, std::uint32_t reserved, const char* reasonName);

    EmulatedProcess& process_;
    SystemLibrary& system_;
    PeImage image_;
    std::string fileName_;
    std::vector<std::uint32_t> tlsCallbacks_;
    bool attached_ = false;
};

}  // namespace emulated
