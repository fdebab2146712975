// What the kit may bind in the executable it finds itself in: the build's
// table, once every check on the executable's own bytes has passed, and what
// those bytes tell beyond the table. Made before the first byte is written;
// when a check fails there is no plan and nothing is ever written.
#pragma once

#include <cstdint>

#include "kit/HostBuildTable.h"
#include "kit/HostImage.h"

namespace Kit {

struct BindingPlan {
    const HostBuildTable* table = nullptr;  // null: bind nothing
    // Where the three moments' calls lead now, in the preferred address space
    // (modulo 2^32): the host's routine, or another module's hook of it.
    std::uint32_t rendererStartupTarget = 0;
    std::uint32_t frameProcessTarget = 0;
    std::uint32_t rendererShutdownTarget = 0;
    // The pending station steps' variable: the table's, else the one the
    // host's code shows, else 0 (none).
    std::uint32_t pendingStationSteps = 0;
};

// The plan for this module's edition in the given image. Checks the build's
// identity values, that every address of its table lies in the image, that a
// relative call stands at each moment's call site, and that the host calls
// the station-name routine where the table says.
BindingPlan PlanBinding(std::int32_t edition, const HostImage& image);

// The target of the relative call (E8 rel32) at site, in the preferred space;
// false when no such call stands there.
bool RelativeCallTarget(const HostImage& image, std::uint32_t site, std::uint32_t* target);

// The variable counting the pending station steps that the code after the
// table's steps call shows, or 0 when it shows none beyond doubt.
std::uint32_t FindPendingStepsVariable(const HostBuildTable& table, const HostImage& image);

}  // namespace Kit
