// The host's three moments as events: the first registration hooks the
// moment's call (a field of the host link, or the relative call in the real
// host's code), and the kit's relay runs the handlers around the host's routine.
#include <cstdint>

#include "kit/CodePatch.h"
#include "kit/Kit.h"
#include "kit/KitBinding.h"

namespace Kit {
namespace {

constexpr std::uint8_t kRelativeCall = 0xE8;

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

}  // namespace

void OnRendererStartup(Handler handler, EventTiming timing) { Register(rendererStartup, handler, timing); }
void OnFrameProcess(Handler handler, EventTiming timing) { Register(frameProcess, handler, timing); }
void OnRendererShutdown(Handler handler, EventTiming timing) { Register(rendererShutdown, handler, timing); }

void ForgetEvents() {
    Unhook(rendererStartup);
    Unhook(frameProcess);
    Unhook(rendererShutdown);
}

}  // namespace Kit
