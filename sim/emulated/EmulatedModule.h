// A 32-bit Windows module (PE32, i386: a release DLL) run inside a CPU
// emulator, with the host's side of it in emulated memory. The simulated host
// drives it through the same SimHost, script and log as a module of its own
// platform. Where this build of the simulated host has no emulator,
// CreateEmulatedModule says so (EmulatorUnavailable.cpp); elsewhere it gives
// the one implementation, UnicornModule.cpp. In the real layout it is also
// what the program reads of the host's executable it plays (RealHostView.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/host/SimHost.h"
#include "sim/real/HostLayout.h"
#include "sim/real/RealHostView.h"

class EmulatedModule : public RealHostView {
public:
    virtual ~EmulatedModule() = default;

    // What the SimHost is built with: the host's station-name routine (it runs
    // the emulated one) and the flag the host's own display sets.
    virtual void (*StationNameRoutine())() = 0;
    virtual volatile std::int32_t* OwnDisplayFlag() = 0;

    // Lays out the host for the module and loads it (its DllMain runs).
    // programPath is the host executable's path on this system.
    virtual bool Load(SimHost& host, const std::string& programPath, const std::vector<std::uint8_t>& file,
                      const std::string& fileName, std::string* error) = 0;
    // Real layout: lays out the host without loading any module and writes its
    // image [kHostImageBase, kHostImageEnd) to path as the program file it
    // stands for (its sections lie in the file where they lie in the image).
    virtual bool WriteHostImage(SimHost& host, const std::string& path, std::string* error) = 0;
    // Whether the module overwrote the station-name routine while loading.
    virtual bool Redirected() const = 0;
    // DLL_PROCESS_DETACH as the process ends (lpReserved 1), as at the end of a run.
    virtual void Unload() = 0;
    // The module freed while the process goes on: DLL_PROCESS_DETACH
    // (lpReserved 0) and its image unmapped, unless the module pinned itself.
    // Whether it is still loaded afterwards.
    virtual bool UnloadWhileRunning() = 0;
    // Why the emulated module stopped, or empty while it runs.
    virtual const std::string& Failure() const = 0;

    // The host's image as it is now (also after unload); false outside mapped memory.
    virtual bool ReadHostMemory(std::uint32_t address, void* out, std::size_t size) const = 0;
    // Writes over the host's memory whatever its protection, as another
    // module that lifted it would; false outside mapped memory.
    virtual bool WriteHostMemory(std::uint32_t address, const void* data, std::size_t size) = 0;
    // Real layout: the order the host routines ran in (the first 4096
    // calls), and the answer of the host's start-up routine.
    virtual const std::vector<HostCallee>& CalleeOrder() const = 0;
    virtual void SetStartupAnswer(std::uint8_t answer) = 0;
    // Real layout: another module that loads after this one hooks the frame
    // call and chains to what it finds there; false with the reason.
    virtual bool ChainForeignFrameHook(std::string* error) = 0;
    // Calls a routine of the image as the host's own code would, with ECX set
    // (thiscall) and 32-bit stack arguments; false when the run stopped.
    virtual bool CallHostRoutine(std::uint32_t address, std::uint32_t thisArgument,
                                 const std::vector<std::uint32_t>& arguments, std::uint32_t popBytes,
                                 std::uint32_t* result) = 0;
};

// A module for the station-name routine at site, or null with the reason.
std::unique_ptr<EmulatedModule> CreateEmulatedModule(std::uint32_t stationNameSite, const HostLayoutOptions& options,
                                                     std::string* why);

