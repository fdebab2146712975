// The simulated host as an emulated 32-bit module meets it: the host's
// variables and records (the SimHost's own memory, mapped), a stub per host
// routine that turns 32-bit arguments into the SimHost's and calls the very
// routine the native link offers, and the SimHost's calls of the three
// moments and of the station-name routine, which run in the emulator.
//
// Where the module finds all that is the layout's (--host-layout), one of two
// behind one interface (EmulatedLayout below):
// - the link layout (LinkLayout.cpp): an image at 0x400000 with the
//   station-name routine at the edition's site and the host's own routines of
//   the three moments, and the host link in its 32-bit layout, published;
// - the real layout (RealLayout.cpp): the image looks like the host's own
//   executable of the build (RealBuildTable.h), no link is published, the
//   host's variables are copied to and from their fixed addresses around every
//   call, each host routine sits at its address with the build's convention,
//   and the SimHost's calls of the moments and of the station-name routine run
//   the routines that hold the host's own calls, so that what a module hooks
//   there runs between.
//
// Objects the module only passes back (dictionaries, textures, streams) are
// handles in unmapped memory: a module that reads one stops with its address.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/host/SimHost.h"
#include "sim/emulated/EmulatedModule.h"
#include "sim/emulated/EmulatedProcess.h"
#include "sim/real/HostLink32.h"
#include "sim/real/HostRoutines.h"
#include "sim/real/RealBuildTable.h"
#include "sim/real/RealHostRules.h"
#include "sim/real/RealImageBuilder.h"

namespace emulated {

// The host's data page, shared by the SimHost and the emulated process.
struct alignas(4096) HostData {
    real::HostLink32 link;
    std::int32_t ownDisplayRan;  // set by the host's own station-name routine
    std::uint32_t startupResult;  // real layout: EAX after the start-up call
};

class HostBridge;

// How the emulated host lays itself out for the module: where its memory
// and data page are mapped, the image the module finds, and what the
// SimHost's calls of the moments and of the station-name routine run.
class EmulatedLayout {
public:
    virtual ~EmulatedLayout() = default;
    virtual std::uint32_t MemoryAddress() const = 0;
    virtual std::uint32_t DataAddress() const = 0;
    // The image and the host routines in it, before the host's memory is mapped.
    virtual bool LayOut(std::string* error) = 0;
    // What the module looks up, once the host's memory is mapped.
    virtual void Publish() = 0;
    // Where GetProcAddress finds the link under its name; 0 where none is published.
    virtual std::uint32_t LinkAddress() const = 0;
    virtual void CallMoment(real::RealEvent moment) = 0;
    virtual void CallStationName() = 0;
    // The host object a routine was given; null after failing the run.
    virtual void* Object(const real::RoutineInputs& in, real::HostObject kind, const char* routine) = 0;
    // Whether a sprite routine was given a slot the host takes; false after failing the run.
    virtual bool SpriteSlot(const real::RoutineInputs& in, const char* routine) = 0;
    virtual bool ChainForeignFrameHook(std::string* error) = 0;
    // The program file the image stands for, where it differs from the image
    // (a header the command line changed lays the file out anew); null where
    // the image itself is the file.
    virtual const std::vector<std::uint8_t>* ProgramFile() const { return nullptr; }
};

std::unique_ptr<EmulatedLayout> MakeLinkLayout(HostBridge& bridge);
std::unique_ptr<EmulatedLayout> MakeRealLayout(HostBridge& bridge);

// The real layout's image of a build (real::BuildRealImage) as the emulated
// process's memory at 0x400000: its header page read only, its code part read
// and execute, its data part read and write. False with the reason.
bool LayOutRealImage(EmulatedProcess& process, const real::RealBuild* build, Edition edition, std::uint32_t site,
                     const real::RealImageLinks& links, std::string* error);

class HostBridge final : public real::RoutineHost {
public:
    static constexpr std::uint32_t kImageBase = 0x00400000;

    HostBridge(EmulatedProcess& process, std::uint32_t stationNameSite, const HostLayoutOptions& options);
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

    std::uint32_t LinkAddress() const { return layout_->LinkAddress(); }
    // The first bytes of the station-name routine as they are now.
    bool SiteBytes(std::uint8_t* out, std::size_t size) const { return process_.Read(site_, out, size); }

    // Real layout: the host's moments, its own routines of them and their calls.
    real::HostEvents& Events() { return events_; }
    const real::HostEvents& Events() const { return events_; }
    // Real layout: another module, loaded after the module, hooks the frame
    // call as the public kit's modules do: its hook runs, then calls whatever
    // the call led to (the module's relay). False with the reason.
    bool ChainForeignFrameHook(std::string* error) { return layout_->ChainForeignFrameHook(error); }
    const std::vector<std::uint8_t>* ProgramFile() const { return layout_->ProgramFile(); }

    // For the layouts and the routines' work.
    EmulatedProcess& Process() { return process_; }
    SimHost& Host() { return *host_; }
    const HostLink& Link() const override { return host_->Link(); }
    HostData& Data() { return *data_; }
    const HostLayoutOptions& Options() const { return options_; }
    std::uint32_t Site() const { return site_; }
    std::uint32_t MemoryAddress() const { return memoryAddress_; }
    void* Object(const real::RoutineInputs& in, real::HostObject kind, const char* routine) override {
        return layout_->Object(in, kind, routine);
    }
    bool SpriteSlot(const real::RoutineInputs& in, const char* routine) override { return layout_->SpriteSlot(in, routine); }
    std::string HostPath(const std::string& modulePath) const override;
    // A native pointer as the module sees it (the host's memory mapped, or a
    // handle), and back; ToNative fails the run for anything else.
    std::uint32_t To32(const void* native) override;
    void* ToNative(std::uint32_t address, const char* routine) override;
    void Forget(std::uint32_t handle) override;

private:
    static HostBridge* current_;

    EmulatedProcess& process_;
    std::uint32_t site_;
    HostLayoutOptions options_;
    std::unique_ptr<EmulatedLayout> layout_;
    std::uint32_t memoryAddress_;
    SimHost* host_ = nullptr;
    std::unique_ptr<HostData> data_;
    real::HostEvents events_;
    std::vector<const void*> handles_;
    std::unordered_map<const void*, std::uint32_t> handleOf_;
};

}  // namespace emulated
