// What the kit may bind in the executable it finds itself in: the build's
// table, once every check on the executable's own bytes has passed, and what
// those bytes tell beyond the table. Made before the first byte is written;
// when a check fails there is no plan, only the reason, and nothing is ever
// written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/HostBuildTable.h"
#include "kit/HostImage.h"

namespace Kit {

// The checks of the binding, in the order they are made.
enum class Check : std::uint8_t {
    None,             // every check passed
    Header,           // the header is not that of a 32-bit Windows executable
    UnknownBuild,     // no build the kit knows for the edition
    UnboundBuild,     // a build the kit knows and never binds
    PackedBuild,      // a build whose code is still packed
    CrossCheck,       // a value that must hold beside the detection value
    EitherCheck,      // none of the values of which one must hold
    OutsideImage,     // a table address outside the image the header declares
    EventCall,        // no relative call at a host moment's call site
    RoutineTaken,     // the station-name routine starts with another module's jump, call or return
    RoutineUncalled,  // the host's 2D pass does not call the station-name routine where it should
};

// A value read while checking: where, what was found, what was expected.
struct Reading {
    std::uint32_t address;
    std::uint32_t found;
    std::uint32_t expected;
};

// The first check that failed, with what it read.
struct Refusal {
    static constexpr int kMaxReadings = 4;
    Check check = Check::None;
    const char* role = nullptr;  // the table's name of the address (OutsideImage, EventCall)
    std::int32_t build = 0;      // the build found (UnboundBuild, PackedBuild)
    Reading readings[kMaxReadings] = {};
    int readingCount = 0;
    std::uint32_t imageSize = 0;  // OutsideImage: what the header declares
};

struct BindingPlan {
    const HostBuildTable* table = nullptr;  // null: bind nothing
    // The build the detection value named, also when a later check refused it.
    const HostBuildTable* detected = nullptr;
    Refusal refusal;  // check None when table is set
    // Where the three moments' calls lead now, in the preferred address space
    // (modulo 2^32): the host's routine, or another module's hook of it.
    std::uint32_t rendererStartupTarget = 0;
    std::uint32_t frameProcessTarget = 0;
    std::uint32_t rendererShutdownTarget = 0;
    // The pending station steps' variable: the table's, else the one the
    // host's code shows, else 0 (none).
    std::uint32_t pendingStationSteps = 0;
};

// The plan for this module's edition in the given image. Checks, in this
// order, that the image has a header, the build's detection value and its
// cross-checks, that every address of its table lies in the image, that a
// relative call stands at each moment's call site, that the station-name
// routine has not been taken over by another module, and that the host calls
// it where the table says. The first failure is the plan's refusal.
BindingPlan PlanBinding(Edition edition, const HostImage& image);

// The refusal as a sentence, for people (the simulated host's log, the
// check players run): "0x82457C holds 0x00000000, expected 0x000094BF".
// Cut to fit size; the module itself never needs it.
void DescribeRefusal(const Refusal& refusal, const HostBuildTable* detected, char* out, std::size_t size);

// The target of the relative call (E8 rel32) at site, in the preferred space;
// false when no such call stands there.
bool RelativeCallTarget(const HostImage& image, std::uint32_t site, std::uint32_t* target);

// The variable counting the pending station steps that the code after the
// table's steps call shows, or 0 when it shows none beyond doubt.
std::uint32_t FindPendingStepsVariable(const HostBuildTable& table, const HostImage& image);

}  // namespace Kit
