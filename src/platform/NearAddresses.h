// The search both platform layers make for memory near a code site: 64 KB
// granules at growing distances below and above it, well inside the reach of
// a 32-bit displacement, nearest first.
#pragma once

#include <cstdint>

namespace Platform {

// Calls allocateAt(candidate) for each candidate address until one gives
// memory; that memory, or null when none did.
template <typename AllocateAt>
void* FirstNearAllocation(const void* place, AllocateAt allocateAt) {
    constexpr std::uintptr_t kGranule = 0x10000;
    constexpr std::uintptr_t kReach = 0x70000000;
    constexpr std::uintptr_t kLowest = 0x10000;
    const std::uintptr_t origin = reinterpret_cast<std::uintptr_t>(place) & ~(kGranule - 1);
    for (std::uintptr_t distance = kGranule; distance < kReach; distance += kGranule) {
        if (origin >= kLowest + distance) {
            if (void* got = allocateAt(origin - distance)) return got;
        }
        if (void* got = allocateAt(origin + distance)) return got;
    }
    return nullptr;
}

}  // namespace Platform
