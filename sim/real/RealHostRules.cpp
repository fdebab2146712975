/*
 * Carries out the host executable's rules that every runner of its image shares: how many stack
 * bytes a routine pops, checks of the object the module passes in ECX, copying mirrored values
 * into and out of the image, and driving and counting the three event calls. HostEvents holds
 * per-callee counts, the first kMaxCalleeOrder callees in order and the last start-up result;
 * CallMoment runs the image's calling routine, whose call reaches the host routine RunRoutine
 * plays. PlanAsTheKit asks the kit's own binding plan whether the image binds.
 */
#include "sim/real/RealHostRules.h"

#include <cstddef>

#include "kit/BindingPlan.h"
#include "sim/host/SimHost.h"
#include "sim/pe/Hex.h"

namespace real {
namespace {

// Caps the recorded order so a long run cannot grow it without end; Count keeps counting calls
// past the cap.
constexpr std::size_t kMaxCalleeOrder = 4096;

}  // namespace

bool TakesThis(const RealRoutine& routine) { return routine.convention != RealConvention::Cdecl; }

std::uint16_t PoppedBytes(const RealRoutine& routine) {
    // A thiscall routine pops 4 bytes per stack argument, so drawSprite with 2 pops 8; a cdecl
    // routine pops 0.
    return TakesThis(routine) ? static_cast<std::uint16_t>(4 * routine.stackArguments) : 0;
}

void* ObjectInEcx(const RealBuild& build, HostMemory& memory, std::uint32_t controlsRecord, const RoutineInputs& in,
                  HostObject kind, const char* routine) {
    struct Expected {
        std::uint32_t address;
        void* native;
        const char* name;
    };
    const Expected expected[] = {
        {controlsRecord, &memory.controls, "player 0's controls record"},
        {build.audioObject, &memory.audioObject, "audio object"},
        {build.radioTuner, memory.tuner, "radio tuner"},
    };
    // kind indexes this list, so it must be 0, 1 or 2 in the list's order.
    const Expected& want = expected[static_cast<int>(kind)];
    // An object the build lacks has address 0 and is refused even when ECX is 0.
    if (in.self != want.address || want.address == 0) {
        in.process.Fail(std::string(routine) + " was called with ECX " + pe::HexAddress(in.self) +
                        ", where the host expects its " + want.name + " at " + pe::HexAddress(want.address));
        return nullptr;
    }
    return want.native;
}

bool SpriteSlotInEcx(const RoutineInputs& in, const char* routine) {
    std::uint32_t protection = 0;
    const bool inImage = in.self >= kRealImageBase && in.self < kRealImageEnd;
    if (in.self == 0 || inImage || !in.process.ProtectionAt(in.self, &protection) || (protection & kWrite) == 0) {
        in.process.Fail(std::string(routine) + " was called with ECX " + pe::HexAddress(in.self) +
                        ", where the host expects a sprite slot in writable memory");
        return false;
    }
    return true;
}

void CopyToImage(const std::vector<RealMirror>& mirrors, ImageMemory& image) {
    for (const RealMirror& mirror : mirrors) image.Write(mirror.address, mirror.native, mirror.size);
}

void CopyToHost(const std::vector<RealMirror>& mirrors, const ImageMemory& image) {
    for (const RealMirror& mirror : mirrors) image.Read(mirror.address, mirror.native, mirror.size);
}

void HostEvents::CallMoment(const RealBuild* build, RealEvent moment, ImageMemory& image,
                            std::uint32_t startupResult, const ImageCall& call) {
    static constexpr const char* kWhat[kRealEvents] = {"the renderer start-up call", "the frame-processing call",
                                                       "the renderer shut-down call"};
    if (build == nullptr) return;
    const bool startup = moment == RealEvent::RendererStartup;
    // Zeroing the word first keeps a call that stores nothing from leaving a stale result.
    if (startup) image.WriteU32(startupResult, 0);
    call(EventOf(*build, moment).routine, static_cast<std::uint32_t>(moment), kWhat[static_cast<int>(moment)]);
    if (startup) image.ReadU32(startupResult, &lastStartupResult_);
}

std::uint32_t HostEvents::RunRoutine(const RealBuild& build, RealEvent event, ImageMemory& image) {
    Count(static_cast<HostCallee>(event));
    if (build.enginePointer != 0) {
        if (event == RealEvent::RendererStartup) image.WriteU32(build.enginePointer, build.engineBlock);
        if (event == RealEvent::RendererShutdown) image.WriteU32(build.enginePointer, 0);
    }
    // Start-up answers in AL with kResultGarbage above it; the other events give 0.
    return event == RealEvent::RendererStartup ? kResultGarbage | startupAnswer_ : 0u;
}

void HostEvents::Count(HostCallee callee) {
    ++calls_[static_cast<int>(callee)];
    if (order_.size() < kMaxCalleeOrder) order_.push_back(callee);
}

KitVerdict PlanAsTheKit(Edition edition, const std::uint8_t* image) {
    const Kit::BindingPlan plan = Kit::PlanBinding(edition, Kit::HostImage::OfModule(image));
    KitVerdict verdict;
    verdict.binds = plan.table != nullptr;
    if (verdict.binds) return verdict;
    char reason[256];
    Kit::DescribeRefusal(plan.refusal, plan.detected, reason, sizeof reason);
    verdict.refused = reason;
    return verdict;
}

}  // namespace real
