// The rules of the host's real executable that hold wherever its image runs:
// in the CPU emulator's real layout (sim/emulated/RealLayout.cpp) and in the
// 32-bit Windows game process (sim/game32/). Each is written here once: the
// stack a routine pops, the objects a thiscall routine takes in ECX, the
// host's values copied between the host and the image around each call, the
// host's calls of its three moments and its own routines those calls reach,
// and the kit's verdict on the image before the module loads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/real/CallerMemory.h"
#include "sim/real/HostRoutines.h"
#include "sim/real/RealBuildTable.h"
#include "sim/real/RealHostView.h"

struct HostMemory;

namespace real {

// A routine of a bound build at its address: a thiscall routine takes its
// object in ECX and pops its stack arguments; a cdecl one takes nothing in
// ECX and leaves the caller to pop what it pushed.
bool TakesThis(const RealRoutine& routine);
std::uint16_t PoppedBytes(const RealRoutine& routine);

// The host object a routine was given in ECX, which must be that object's
// fixed address (player 0's controls record: controlsRecord, where the host
// keeps it as the module sees it); null after failing the run, saying so.
void* ObjectInEcx(const RealBuild& build, HostMemory& memory, std::uint32_t controlsRecord, const RoutineInputs& in,
                  HostObject kind, const char* routine);
// Whether a sprite routine was given in ECX writable memory of the module's
// own (not null, not the host's image); false after failing the run, saying so.
bool SpriteSlotInEcx(const RoutineInputs& in, const char* routine);

// The host's values that lie at fixed addresses of the image (MirrorsOf): into
// the image before its code runs, back into the host after.
void CopyToImage(const std::vector<RealMirror>& mirrors, ImageMemory& image);
void CopyToHost(const std::vector<RealMirror>& mirrors, const ImageMemory& image);

// The host's three moments as its executable has them: its calls of them, its
// own routines those calls reach and another module's hook, each counted and
// ordered.
class HostEvents {
public:
    // How whoever runs the image calls one of its routines, with one stack
    // argument; what is the call as a message names it.
    using ImageCall = std::function<void(std::uint32_t routine, std::uint32_t argument, const char* what)>;

    explicit HostEvents(std::uint8_t startupAnswer) : startupAnswer_(startupAnswer) {}

    // The host's call of a moment: the routine holding the moment's call, given
    // the moment as its argument (VC's start-up and shut-down calls share one
    // routine, which it picks between). The start-up routine stores what its
    // call gave back in the word at startupResult, which is kept. Nothing runs
    // for a build the table does not hold: none of its calls is known.
    void CallMoment(const RealBuild* build, RealEvent moment, ImageMemory& image, std::uint32_t startupResult,
                    const ImageCall& call);
    // The host's own routine of an event, as the event's call reaches it:
    // counted; the start-up routine answers in AL, with garbage above it, and
    // (SA) makes the engine block reachable; the shut-down one takes it away
    // again. What it leaves in EAX.
    std::uint32_t RunRoutine(const RealBuild& build, RealEvent event, ImageMemory& image);
    // A routine counted that does nothing of the host's (another module's hook).
    void Count(HostCallee callee);

    std::uint32_t Calls(HostCallee callee) const { return calls_[static_cast<int>(callee)]; }
    // The first 4096 calls, in order.
    const std::vector<HostCallee>& Order() const { return order_; }
    std::uint32_t LastStartupResult() const { return lastStartupResult_; }
    void SetStartupAnswer(std::uint8_t answer) { startupAnswer_ = answer; }

private:
    std::uint8_t startupAnswer_;
    std::uint32_t calls_[4] = {};
    std::vector<HostCallee> order_;
    std::uint32_t lastStartupResult_ = 0;
};

// Whether the kit's own checks, run for the edition on the image (from its
// first byte at 0x400000) as it stands before the module loads, bind it; if
// not, the first failed check as a sentence.
struct KitVerdict {
    bool binds = false;
    std::string refused;
};
KitVerdict PlanAsTheKit(Edition edition, const std::uint8_t* image);

}  // namespace real
