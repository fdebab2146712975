#include "kit/Kit.h"

#include <cstddef>
#include <cstring>

#include "kit/BindingPlan.h"
#include "kit/CodePatch.h"
#include "kit/RealHost.h"
#include "platform/Platform.h"

namespace Kit {

constinit HostLink* boundHost = nullptr;

namespace {

// Host builds the kit covers through a host link, per edition (0 III, 1 VC, 2 SA).
struct KnownBuilds {
    std::int32_t builds[3];
    int count;
};
constexpr KnownBuilds kKnownBuilds[3] = {
    {{100, 110, 120}, 3},
    {{100, 110, 120}, 3},
    {{1001, 1002, 0}, 2},
};

bool IsKnownBuild(std::int32_t edition, std::int32_t build) {
    if (edition < 0 || edition > 2) return false;
    const KnownBuilds& known = kKnownBuilds[edition];
    for (int i = 0; i < known.count; ++i)
        if (known.builds[i] == build) return true;
    return false;
}

// The binding of the real host: its link, filled by the kit, the plan its
// checks made, and its image.
constinit HostLink realLink{};
constinit BindingPlan realPlan{};
constinit HostImage realImage{};
constinit bool boundToRealHost = false;

// A module loaded into a process pins itself there once it has written
// anything into the host: other modules chain onto its relays and call them
// from then on, so it must never be unloaded while the process goes on.
constinit bool pinOnWrite = false;
constinit bool pinned = false;

void Wrote() {
    if (!pinOnWrite || pinned) return;
    pinned = true;
    Platform::PinModule(reinterpret_cast<const void*>(&Wrote));
}

constexpr std::uint8_t kRelativeCall = 0xE8;
constexpr std::uint8_t kRelativeJump = 0xE9;

// One host moment: how the host calls it (a field of the host link, or a
// relative call in the real host's code), the host's routine found there when
// the kit hooked it, and the handlers in registration order.
struct Event {
    static constexpr int kCapacity = 8;
    void (*HostLink::*field)();
    std::uint32_t HostBuildTable::*callSite;
    void (*fieldRelay)();
    std::uint32_t (*callRelay)();
    void (*hostCall)() = nullptr;   // the link's routine
    std::uintptr_t hostTarget = 0;  // the routine the real host's call led to
    bool hooked = false;
    CodePatch patch{};
    Handler before[kCapacity] = {};
    Handler after[kCapacity] = {};
    int beforeCount = 0;
    int afterCount = 0;

    // The host's routine between the handlers; its EAX goes back to the host
    // unchanged (the renderer start-up's caller tests it).
    std::uint32_t Run() const {
        for (int i = 0; i < beforeCount; ++i) before[i]();
        std::uint32_t result = 0;
        if (hostTarget != 0) result = reinterpret_cast<std::uint32_t (*)()>(hostTarget)();
        else if (hostCall != nullptr) hostCall();
        for (int i = 0; i < afterCount; ++i) after[i]();
        return result;
    }
};

void RunRendererStartup();
void RunFrameProcess();
void RunRendererShutdown();
std::uint32_t RelayRendererStartup();
std::uint32_t RelayFrameProcess();
std::uint32_t RelayRendererShutdown();

constinit Event rendererStartup{&HostLink::rendererStartupCall, &HostBuildTable::rendererStartupCall,
                                &RunRendererStartup, &RelayRendererStartup};
constinit Event frameProcess{&HostLink::frameProcessCall, &HostBuildTable::frameProcessCall, &RunFrameProcess,
                             &RelayFrameProcess};
constinit Event rendererShutdown{&HostLink::rendererShutdownCall, &HostBuildTable::rendererShutdownCall,
                                 &RunRendererShutdown, &RelayRendererShutdown};

void RunRendererStartup() { rendererStartup.Run(); }
void RunFrameProcess() { frameProcess.Run(); }
void RunRendererShutdown() { rendererShutdown.Run(); }
std::uint32_t RelayRendererStartup() { return rendererStartup.Run(); }
std::uint32_t RelayFrameProcess() { return frameProcess.Run(); }
std::uint32_t RelayRendererShutdown() { return rendererShutdown.Run(); }

// The real host's call of the moment now leads to the kit's relay, which
// calls whatever routine the call leads to now (another module's hook, too).
bool HookCall(Event& event) {
    const std::uint32_t callSite = realPlan.table->*event.callSite;
    std::uint32_t target = 0;
    if (!RelativeCallTarget(realImage, callSite, &target)) return false;
    auto* site = reinterpret_cast<std::uint8_t*>(realImage.Actual(callSite));
    std::uint8_t call[CodePatch::kSize];
    CodePatch::Encode(kRelativeCall, reinterpret_cast<std::uintptr_t>(site),
                      reinterpret_cast<std::uintptr_t>(event.callRelay), call);
    if (!event.patch.Write(site, call)) return false;
    event.hostTarget = realImage.Actual(target);
    return true;
}

void Register(Event& event, Handler handler, EventTiming timing) {
    if (boundHost == nullptr || handler == nullptr) return;
    if (!event.hooked) {
        if (boundToRealHost) {
            if (!HookCall(event)) return;
        } else {
            event.hostCall = boundHost->*event.field;
            boundHost->*event.field = event.fieldRelay;
        }
        event.hooked = true;
        Wrote();
    }
    if (timing == EventTiming::Before) {
        if (event.beforeCount < Event::kCapacity) event.before[event.beforeCount++] = handler;
    } else {
        if (event.afterCount < Event::kCapacity) event.after[event.afterCount++] = handler;
    }
}

// Forgets the moment's hook (in-process hosts): a host link gets its own
// call back where it still holds the kit's relay.
void Unhook(Event& event) {
    if (event.hooked && boundHost != nullptr && !boundToRealHost && boundHost->*event.field == event.fieldRelay)
        boundHost->*event.field = event.hostCall;
    event.patch = CodePatch{};
    event.hostCall = nullptr;
    event.hostTarget = 0;
    event.hooked = false;
    event.beforeCount = 0;
    event.afterCount = 0;
}

// The jump at the station-name routine.
constinit CodePatch redirectPatch{};

bool FitsRel32(std::int64_t distance) { return distance >= INT32_MIN && distance <= INT32_MAX; }

// A relay near the site for a target beyond the reach of a relative jump:
// jmp [rip+0] followed by the absolute target address.
void* BuildRelay(const void* site, std::uintptr_t target) {
    constexpr std::size_t kRelaySize = 14;
    auto* relay = static_cast<std::uint8_t*>(Platform::AllocateNear(site, kRelaySize));
    if (relay == nullptr) return nullptr;
    const std::uint8_t jumpIndirect[6] = {0xFF, 0x25, 0x00, 0x00, 0x00, 0x00};
    std::memcpy(relay, jumpIndirect, sizeof jumpIndirect);
    const std::uint64_t absolute = target;
    std::memcpy(relay + sizeof jumpIndirect, &absolute, sizeof absolute);
    Platform::SealCode(relay, kRelaySize);
    return relay;
}

// The game directory, found at the first call of GameDirectoryPath.
constinit char gameDirectory[kMaxPath + 1] = {};
constinit bool gameDirectoryKnown = false;
constinit bool gameDirectoryTooLong = false;

void FindGameDirectory() {
    gameDirectoryKnown = true;
    // One byte more than a path may hold, so that a longer one shows as such.
    char path[kMaxPath + 2] = {};
    const char* hostPath = boundHost != nullptr ? boundHost->mainModulePath : nullptr;
    if (hostPath != nullptr) {
        std::strncpy(path, hostPath, sizeof path - 1);
    } else if (!Platform::MainModulePath(path, sizeof path)) {
        Platform::ShowErrorMessage("plugin-sdk", "FILESYSTEM\nFailed to retrieve game dir path");
        return;
    }
    if (std::strlen(path) > kMaxPath) {
        gameDirectoryTooLong = true;
        return;
    }
    // Cut after the later of the last backslash and the last slash.
    std::size_t length = 0;
    for (std::size_t i = 0; path[i] != '\0'; ++i)
        if (path[i] == '\\' || path[i] == '/') length = i + 1;
    if (length == 0) return;
    std::memcpy(gameDirectory, path, length);
    gameDirectory[length] = '\0';
}

}  // namespace

const char* GameDirectoryPath(const char* relative) {
    static char composed[kMaxPath + 1];
    if (!gameDirectoryKnown) FindGameDirectory();
    if (gameDirectoryTooLong) return nullptr;
    const std::size_t directory = std::strlen(gameDirectory);
    const std::size_t rest = std::strlen(relative);
    if (directory + rest > kMaxPath) return nullptr;
    std::memcpy(composed, gameDirectory, directory);
    std::memcpy(composed + directory, relative, rest + 1);
    return composed;
}

bool Attach(HostLink* link, std::int32_t edition) {
    Detach();
    if (link == nullptr || link->size < sizeof(HostLink)) return false;
    if (link->edition != edition || !IsKnownBuild(edition, link->build)) return false;
    boundHost = link;
    return true;
}

// A host that publishes its link is bound through it; otherwise, in a 32-bit
// Windows process, the executable itself when its build is one the kit binds.
bool AttachToProcessHost(std::int32_t edition) {
    static const bool attached = [edition] {
        if (auto* link = static_cast<HostLink*>(Platform::FindHostSymbol(kHostLinkSymbol))) {
            if (!Attach(link, edition)) return false;
            pinOnWrite = true;
            return true;
        }
        Detach();
        if (!AttachToRealHost(edition, &realLink, &realPlan, &realImage)) return false;
        boundToRealHost = true;
        boundHost = &realLink;
        pinOnWrite = true;
        return true;
    }();
    return attached;
}

void Detach() {
    gameDirectoryKnown = false;
    gameDirectoryTooLong = false;
    gameDirectory[0] = '\0';
    Unhook(rendererStartup);
    Unhook(frameProcess);
    Unhook(rendererShutdown);
    redirectPatch = CodePatch{};
    boundToRealHost = false;
    pinOnWrite = false;
    pinned = false;
    boundHost = nullptr;
}

bool IsBound() { return boundHost != nullptr; }
std::int32_t HostBuild() { return boundHost != nullptr ? boundHost->build : 0; }

void OnRendererStartup(Handler handler, EventTiming timing) { Register(rendererStartup, handler, timing); }
void OnFrameProcess(Handler handler, EventTiming timing) { Register(frameProcess, handler, timing); }
void OnRendererShutdown(Handler handler, EventTiming timing) { Register(rendererShutdown, handler, timing); }

bool RedirectRoutine(std::uint32_t site, void (*routine)()) {
    if (boundHost == nullptr || routine == nullptr || redirectPatch.at != nullptr) return false;
    // In the real host only the station-name routine whose call was confirmed.
    if (boundToRealHost && site != realPlan.table->redirectSite) return false;
    const std::uintptr_t base = Platform::MainModuleBase();
    auto* at = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(site) + (base - kPreferredImageBase));
    std::uintptr_t target = reinterpret_cast<std::uintptr_t>(routine);
    if constexpr (sizeof(void*) == 8) {
        const std::uintptr_t jumpEnd = reinterpret_cast<std::uintptr_t>(at) + CodePatch::kSize;
        if (!FitsRel32(static_cast<std::int64_t>(target) - static_cast<std::int64_t>(jumpEnd))) {
            void* relay = BuildRelay(at, target);
            if (relay == nullptr) return false;
            target = reinterpret_cast<std::uintptr_t>(relay);
            if (!FitsRel32(static_cast<std::int64_t>(target) - static_cast<std::int64_t>(jumpEnd))) return false;
        }
    }
    // Every 32-bit target is in reach: the distance wraps modulo 2^32.
    std::uint8_t jump[CodePatch::kSize];
    CodePatch::Encode(kRelativeJump, reinterpret_cast<std::uintptr_t>(at), target, jump);
    if (!redirectPatch.Write(at, jump)) return false;
    Wrote();
    return true;
}

}  // namespace Kit
