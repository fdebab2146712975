// A 32-bit Windows module (PE32, i386: a release DLL) run inside a CPU
// emulator, with the host's side of it in emulated memory. The simulated host
// drives it through the same SimHost, script and log as a module of its own
// platform. Where this build of the simulated host has no emulator,
// CreateEmulatedModule says so.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/SimHost.h"

class EmulatedModule {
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
    // Whether the module overwrote the station-name routine while loading.
    virtual bool Redirected() const = 0;
    // DLL_PROCESS_DETACH.
    virtual void Unload() = 0;
    // Why the emulated module stopped, or empty while it runs.
    virtual const std::string& Failure() const = 0;
};

// A module for the station-name routine at site, or null with the reason.
std::unique_ptr<EmulatedModule> CreateEmulatedModule(std::uint32_t stationNameSite, std::string* why);
