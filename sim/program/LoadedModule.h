// The module radio-slider-sim loads, behind one interface: a module of this
// system's own, loaded by its loader and run natively; a 32-bit Windows
// module run in the CPU emulator (sim/emulated/); or, in the 32-bit Windows
// game process, a module loaded into the host's executable itself
// (sim/game32/).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "sim/host/SimHost.h"
#include "sim/real/HostLayout.h"
#include "sim/real/RealHostView.h"

// The host's own code in the Linux program's image (sim/program/HostCode.S
// and main.cpp): its station-name display routine per edition and build, and
// the flag those routines set when they run.
struct HostCode {
    void (*(*stationNameRoutine)(Edition edition, std::int32_t build))();
    volatile std::int32_t* ownDisplayRan;
};

class LoadedModule {
public:
    virtual ~LoadedModule() = default;

    // Whether the module runs in the CPU emulator.
    virtual bool Emulated() const = 0;
    // What the SimHost is built with: the host's station-name routine and the
    // flag its own display sets.
    virtual void (*StationNameRoutine())() = 0;
    virtual volatile std::int32_t* OwnDisplayFlag() = 0;
    // Loads the module into the host (its start-up runs); false with the reason.
    virtual bool Load(SimHost& host, std::string* why) = 0;
    // Whether the module overwrote the station-name routine while loading.
    virtual bool Redirected() const = 0;
    // free-module: the host frees the module while the game goes on; whether
    // it is still loaded afterwards.
    virtual bool FreeWhileRunning() = 0;
    // The end of the run, which is the process's end.
    virtual void Unload() = 0;
    // Why the module stopped the run; empty while it runs (a native module
    // never stops it).
    virtual std::string Failure() const = 0;
    // The host's real executable the module runs in (--host-layout real), for
    // what the log says of that layout; else null.
    virtual RealHostView* RealLayout() = 0;
};

// How the executable around the program opens the module in file (a regular
// file or none) for the host of edition and build: the Linux program's, by
// OpenModule below, or the game process's own. Nothing is loaded yet. Null
// with the reason. programPath is the host executable's path the module is told.
using ModuleOpener = std::unique_ptr<LoadedModule> (*)(const std::filesystem::path& file,
                                                      const HostLayoutOptions& options, Edition edition,
                                                      std::int32_t build, const std::string& programPath,
                                                      std::string* why);

// The module in file for the host of edition and build: an emulated one for a
// 32-bit Windows module where this system's loader does not take those, else
// a native one with the host's own code. Null with the reason when the
// emulator cannot be had.
std::unique_ptr<LoadedModule> OpenModule(const std::filesystem::path& file, const HostLayoutOptions& options,
                                         Edition edition, std::int32_t build, const HostCode& code,
                                         const std::string& programPath, std::string* why);
