// The simulated host as an emulated 32-bit module meets it: the host's image
// at 0x400000 with its station-name routine at the edition's site and its own
// routines of the three host moments, the host link in its 32-bit layout, the
// host's variables and records (the SimHost's own memory, mapped), and a stub
// per host routine that turns 32-bit arguments into the SimHost's and calls
// the very routine the native link offers. The SimHost's calls of the three
// moments and of the station-name routine run in the emulator.
//
// In the real layout the image looks like the host's own executable of the
// build instead (RealLayout.h): no link is published, the host's variables
// are copied to and from their fixed addresses around every call, each host
// routine sits at its address with the build's convention, and the SimHost's
// calls of the moments and of the station-name routine run the routines that
// hold the host's own calls, so that what a module hooks there runs between.
//
// Objects the module only passes back (dictionaries, textures, streams) are
// handles in unmapped memory: a module that reads one stops with its address.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/EmulatedModule.h"
#include "sim/SimHost.h"
#include "sim/emulated/EmulatedProcess.h"
#include "sim/emulated/HostLink32.h"
#include "sim/emulated/RealLayout.h"

namespace emulated {

// The host's data page, shared by the SimHost and the emulated process.
struct alignas(4096) HostData {
    HostLink32 link;
    std::int32_t ownDisplayRan;  // set by the host's own station-name routine
    std::uint32_t startupResult;  // real layout: EAX after the start-up call
};

class HostBridge {
public:
    static constexpr std::uint32_t kImageBase = 0x00400000;

    HostBridge(EmulatedProcess& process, std::uint32_t stationNameSite, const EmulatedHostOptions& options);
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

    // Where GetProcAddress finds the link under its name; 0 in the real layout.
    std::uint32_t LinkAddress() const;
    // The first bytes of the station-name routine as they are now.
    bool SiteBytes(std::uint8_t* out, std::size_t size) const;

    // Real layout: the host routines' calls, their order, the start-up result.
    std::uint32_t CalleeCalls(HostCallee callee) const { return calleeCalls_[static_cast<int>(callee)]; }
    const std::vector<HostCallee>& CalleeOrder() const { return calleeOrder_; }
    std::uint32_t LastStartupResult() const { return lastStartupResult_; }
    void SetStartupAnswer(std::uint8_t answer) { options_.startupAnswer = answer; }
    // Real layout: another module, loaded after the module, hooks the frame
    // call as the public kit's modules do: its hook runs, then calls whatever
    // the call led to (the module's relay). False with the reason.
    bool ChainForeignFrameHook(std::string* error);

private:
    // A host routine's inputs as its convention passes them: the object
    // (ECX, or the first stack argument where the link passes it so) and the
    // other arguments.
    struct Inputs {
        EmulatedProcess& process;
        std::uint32_t self;
        int shift;
        std::uint32_t Arg(int i) const { return process.Argument(i + shift); }
    };
    enum class ObjectKind { Controls, Audio, Tuner };
    using RoleWork = std::function<std::uint32_t(const Inputs&)>;

    static void RendererStartup();
    static void FrameProcess();
    static void RendererShutdown();
    void CallSite(std::uint32_t HostLink32::*site, const char* what);
    void CallEvent(RealEvent event, const char* what);
    bool LayOutImage(std::string* error);
    bool LayOutReal(std::string* error);
    RoleWork Work(RealRole role);
    void AddRoutines();
    std::uint32_t AddRole(RealRole role, const RealRoutine& routine);
    std::uint32_t AddCallee(RealEvent event);
    void* Object(const Inputs& in, ObjectKind kind, const char* routine);
    bool SpriteSlot(const Inputs& in, const char* routine);
    void Count(HostCallee callee);
    void SyncToEmulated();
    void SyncToHost();

    std::uint32_t To32(const void* native);
    void* ToNative(std::uint32_t address, const char* routine);
    void Forget(std::uint32_t handle);

    static HostBridge* current_;

    EmulatedProcess& process_;
    std::uint32_t site_;
    EmulatedHostOptions options_;
    const RealBuild* real_ = nullptr;
    std::uint32_t memoryAddress_;
    std::uint32_t dataAddress_;
    SimHost* host_ = nullptr;
    std::unique_ptr<HostData> data_;
    // Host values kept at fixed addresses of the image: (address, host copy, size).
    struct Mirror {
        std::uint32_t address;
        void* native;
        std::uint32_t size;
    };
    std::vector<Mirror> mirrors_;
    std::uint32_t calleeCalls_[4] = {};
    std::vector<HostCallee> calleeOrder_;
    std::uint32_t lastStartupResult_ = 0;
    std::vector<const void*> handles_;
    std::unordered_map<const void*, std::uint32_t> handleOf_;
};

}  // namespace emulated
