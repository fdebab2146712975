// The simulated host as an emulated 32-bit module meets it: the host's image
// at 0x400000 with its station-name routine at the edition's site and its own
// routines of the three host moments, the host link in its 32-bit layout, the
// host's variables and records (the SimHost's own memory, mapped), and a stub
// per host routine that turns 32-bit arguments into the SimHost's and calls
// the very routine the native link offers. The SimHost's calls of the three
// moments and of the station-name routine run in the emulator.
//
// Objects the module only passes back (dictionaries, textures, streams) are
// handles in unmapped memory: a module that reads one stops with its address.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/SimHost.h"
#include "sim/emulated/EmulatedProcess.h"
#include "sim/emulated/HostLink32.h"

namespace emulated {

// The host's data page, shared by the SimHost and the emulated process.
struct alignas(4096) HostData {
    HostLink32 link;
    std::int32_t ownDisplayRan;  // set by the host's own station-name routine
};

class HostBridge {
public:
    static constexpr std::uint32_t kImageBase = 0x00400000;

    HostBridge(EmulatedProcess& process, std::uint32_t stationNameSite);
    ~HostBridge();
    HostBridge(const HostBridge&) = delete;
    HostBridge& operator=(const HostBridge&) = delete;

    // What the SimHost is built with: its station-name routine and the flag
    // that routine sets.
    static void StationNameRoutine();
    volatile std::int32_t* OwnDisplayFlag() { return &data_->ownDisplayRan; }

    // Lays out the host in the emulated process and takes over the SimHost's
    // calls of the moments.
    bool Install(SimHost& host, std::string* error);

    std::uint32_t LinkAddress() const;
    // The first bytes of the station-name routine as they are now.
    bool SiteBytes(std::uint8_t* out, std::size_t size) const;

private:
    static void RendererStartup();
    static void FrameProcess();
    static void RendererShutdown();
    void CallSite(std::uint32_t HostLink32::*site, const char* what);
    bool LayOutImage(std::string* error);
    void AddRoutines();

    std::uint32_t To32(const void* native);
    void* ToNative(std::uint32_t address, const char* routine);
    void Forget(std::uint32_t handle);

    static HostBridge* current_;

    EmulatedProcess& process_;
    std::uint32_t site_;
    SimHost* host_ = nullptr;
    std::unique_ptr<HostData> data_;
    std::vector<const void*> handles_;
    std::unordered_map<const void*, std::uint32_t> handleOf_;
};

}  // namespace emulated
