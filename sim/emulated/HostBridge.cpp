/*
 * Translates between the SimHost's native pointers and the 32-bit addresses the emulated module
 * sees, and installs the host in the emulated process. Pointers into the host's memory map
 * linearly onto memoryAddress_. Any other object gets a handle at kHandles plus 16 per slot,
 * remembered both ways, so the same object keeps its handle until Forget empties its slot. Install
 * must come before To32 and ToNative, which reach through host_.
 */
#include "sim/emulated/HostBridge.h"

#include <cstddef>
#include <cstring>
#include <iterator>

#include "sim/pe/Hex.h"
#include "sim/emulated/SystemLibrary.h"

namespace emulated {

using real::RealEvent;

namespace {

// Objects handed to the module by handle, 16 bytes apart.
constexpr std::uint32_t kHandles = 0xE0000000;
// At 16 bytes apart, 0x01000000 handles span 0xE0000000 up to 0xF0000000.
constexpr std::uint32_t kMaxHandles = 0x01000000;

}  // namespace

HostBridge* HostBridge::current_ = nullptr;

HostBridge::HostBridge(EmulatedProcess& process, std::uint32_t stationNameSite, const HostLayoutOptions& options)
    : process_(process),
      site_(stationNameSite),
      options_(options),
      layout_(options.realLayout ? MakeRealLayout(*this) : MakeLinkLayout(*this)),
      memoryAddress_(layout_->MemoryAddress()),
      data_(std::make_unique<HostData>()),
      events_(options.startupAnswer) {
    // The host link's callbacks capture nothing, so they find the bridge through current_, which
    // names the bridge constructed last.
    current_ = this;
}

HostBridge::~HostBridge() {
    if (current_ == this) current_ = nullptr;
}

bool HostBridge::Install(SimHost& host, std::string* error) {
    host_ = &host;
    // The layout builds its image before the host's memory is mapped, and Publish runs only once
    // that memory is mapped.
    if (!layout_->LayOut(error)) return false;
    if (!process_.MapShared(layout_->DataAddress(), data_.get(), sizeof(HostData), kRead | kWrite) ||
        !process_.MapShared(memoryAddress_, &host.Memory(), sizeof(HostMemory), kRead | kWrite)) {
        *error = "the emulated process cannot map the host's memory";
        return false;
    }
    layout_->Publish();
    HostLink& calls = host.Link();
    calls.rendererStartupCall = [] { current_->layout_->CallMoment(RealEvent::RendererStartup); };
    calls.frameProcessCall = [] { current_->layout_->CallMoment(RealEvent::FrameProcess); };
    calls.rendererShutdownCall = [] { current_->layout_->CallMoment(RealEvent::RendererShutdown); };
    // Publishing can fail the process without returning an error, so such a failure is reported as
    // the install's error.
    if (process_.Failed()) {
        *error = process_.Failure();
        return false;
    }
    return true;
}

void HostBridge::StationNameRoutine() { current_->layout_->CallStationName(); }

// The host's file calls take narrow paths, in the system's ANSI code page.
std::string HostBridge::HostPath(const std::string& modulePath) const {
    return SystemLibrary::NativePath(SystemLibrary::FromAnsi(modulePath));
}

std::uint32_t HostBridge::To32(const void* native) {
    if (native == nullptr) return 0;
    const auto* memory = reinterpret_cast<const std::uint8_t*>(&host_->Memory());
    const auto* at = static_cast<const std::uint8_t*>(native);
    // For example, a pointer 0x10 bytes into HostMemory becomes memoryAddress_ + 0x10.
    if (at >= memory && at < memory + sizeof(HostMemory)) return memoryAddress_ + static_cast<std::uint32_t>(at - memory);
    const auto known = handleOf_.find(native);
    if (known != handleOf_.end()) return known->second;
    if (handles_.size() >= kMaxHandles) {
        process_.Fail("the emulated host ran out of object handles");
        return 0;
    }
    // Emptied slots stay in handles_, so a slot is never handed out twice: the third new object
    // gets 0xE0000020.
    const std::uint32_t handle = kHandles + 16 * static_cast<std::uint32_t>(handles_.size());
    handles_.push_back(native);
    handleOf_[native] = handle;
    return handle;
}

void* HostBridge::ToNative(std::uint32_t address, const char* routine) {
    if (address == 0) return nullptr;
    // For an address below memoryAddress_ the unsigned difference wraps, so this single comparison
    // checks both bounds.
    if (address - memoryAddress_ < sizeof(HostMemory))
        return reinterpret_cast<std::uint8_t*>(&host_->Memory()) + (address - memoryAddress_);
    const std::uint32_t index = (address - kHandles) / 16;
    // Only the exact start of a live slot counts; an address inside a slot, such as 0xE0000004,
    // fails the run.
    if (address >= kHandles && (address - kHandles) % 16 == 0 && index < handles_.size() && handles_[index] != nullptr)
        return const_cast<void*>(handles_[index]);
    process_.Fail(std::string("the module passed ") + pe::HexAddress(address) + " to " + routine +
                  ", where the host expects one of its own objects");
    return nullptr;
}

void HostBridge::Forget(std::uint32_t handle) {
    const std::uint32_t index = (handle - kHandles) / 16;
    // An unknown or already forgotten handle is ignored without failing the run.
    if (handle < kHandles || index >= handles_.size() || handles_[index] == nullptr) return;
    handleOf_.erase(handles_[index]);
    // After this, To32 of the same object hands out a new handle.
    handles_[index] = nullptr;
}

}  // namespace emulated
