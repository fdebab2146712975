#include "kit/Kit.h"

#include <cstddef>
#include <cstring>

#include "platform/Platform.h"

namespace Kit {

constinit HostLink* boundHost = nullptr;

namespace {

// Host builds the kit covers, per edition (0 III, 1 VC, 2 SA).
struct KnownBuilds {
    std::int32_t builds[3];
    int count;
};
constexpr KnownBuilds kKnownBuilds[3] = {
    {{100, 110, 120}, 3},
    {{100, 110, 120}, 3},
    {{1001, 1002, 0}, 2},
};

constexpr std::uintptr_t kPreferredImageBase = 0x400000;


bool IsKnownBuild(std::int32_t edition, std::int32_t build) {
    if (edition < 0 || edition > 2) return false;
    const KnownBuilds& known = kKnownBuilds[edition];
    for (int i = 0; i < known.count; ++i)
        if (known.builds[i] == build) return true;
    return false;
}

// One host moment: its call site in the host link, the host's own routine
// found there when the kit hooked it, and the handlers in registration order.
struct Event {
    static constexpr int kCapacity = 8;
    void (*HostLink::*site)();
    void (*hostCall)() = nullptr;
    bool hooked = false;
    Handler before[kCapacity] = {};
    Handler after[kCapacity] = {};
    int beforeCount = 0;
    int afterCount = 0;

    void Run() const {
        for (int i = 0; i < beforeCount; ++i) before[i]();
        if (hostCall != nullptr) hostCall();
        for (int i = 0; i < afterCount; ++i) after[i]();
    }
};

constinit Event rendererStartup{&HostLink::rendererStartupCall};
constinit Event frameProcess{&HostLink::frameProcessCall};
constinit Event rendererShutdown{&HostLink::rendererShutdownCall};

void RunRendererStartup() { rendererStartup.Run(); }
void RunFrameProcess() { frameProcess.Run(); }
void RunRendererShutdown() { rendererShutdown.Run(); }

void Register(Event& event, void (*hook)(), Handler handler, EventTiming timing) {
    if (boundHost == nullptr || handler == nullptr) return;
    if (!event.hooked) {
        event.hostCall = boundHost->*event.site;
        boundHost->*event.site = hook;
        event.hooked = true;
    }
    if (timing == EventTiming::Before) {
        if (event.beforeCount < Event::kCapacity) event.before[event.beforeCount++] = handler;
    } else {
        if (event.afterCount < Event::kCapacity) event.after[event.afterCount++] = handler;
    }
}

void Unhook(Event& event) {
    if (event.hooked && boundHost != nullptr) boundHost->*event.site = event.hostCall;
    Event fresh{event.site};
    event = fresh;
}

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

bool AttachToProcessHost(std::int32_t edition) {
    static const bool attached =
        Attach(static_cast<HostLink*>(Platform::FindHostSymbol(kHostLinkSymbol)), edition);
    return attached;
}

void Detach() {
    gameDirectoryKnown = false;
    gameDirectoryTooLong = false;
    gameDirectory[0] = '\0';
    Unhook(rendererStartup);
    Unhook(frameProcess);
    Unhook(rendererShutdown);
    boundHost = nullptr;
}

bool IsBound() { return boundHost != nullptr; }
std::int32_t HostBuild() { return boundHost != nullptr ? boundHost->build : 0; }

void OnRendererStartup(Handler handler, EventTiming timing) {
    Register(rendererStartup, &RunRendererStartup, handler, timing);
}
void OnFrameProcess(Handler handler, EventTiming timing) {
    Register(frameProcess, &RunFrameProcess, handler, timing);
}
void OnRendererShutdown(Handler handler, EventTiming timing) {
    Register(rendererShutdown, &RunRendererShutdown, handler, timing);
}

bool RedirectRoutine(std::uint32_t site, void (*routine)()) {
    if (boundHost == nullptr || routine == nullptr) return false;
    const std::uintptr_t base = Platform::MainModuleBase();
    auto* at = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(site) + (base - kPreferredImageBase));
    std::uintptr_t target = reinterpret_cast<std::uintptr_t>(routine);
    const std::uintptr_t jumpEnd = reinterpret_cast<std::uintptr_t>(at) + 5;
    std::int32_t distance = 0;
    if constexpr (sizeof(void*) == 4) {
        // Every 32-bit target is in reach: the distance wraps modulo 2^32.
        distance = static_cast<std::int32_t>(static_cast<std::uint32_t>(target - jumpEnd));
    } else {
        std::int64_t wide = static_cast<std::int64_t>(target) - static_cast<std::int64_t>(jumpEnd);
        if (!FitsRel32(wide)) {
            void* relay = BuildRelay(at, target);
            if (relay == nullptr) return false;
            target = reinterpret_cast<std::uintptr_t>(relay);
            wide = static_cast<std::int64_t>(target) - static_cast<std::int64_t>(jumpEnd);
            if (!FitsRel32(wide)) return false;
        }
        distance = static_cast<std::int32_t>(wide);
    }
    std::uint32_t previous = 0;
    if (!Platform::LiftProtection(at, 5, &previous)) return false;
    at[0] = 0xE9;
    std::memcpy(at + 1, &distance, sizeof distance);
    Platform::RestoreProtection(at, 5, previous);
    __builtin___clear_cache(reinterpret_cast<char*>(at), reinterpret_cast<char*>(at + 5));
    return true;
}

}  // namespace Kit
