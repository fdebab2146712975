/*
 * Writes five bytes over host code. Encode forms an opcode with its relative displacement; Write
 * stores the bytes through Store, which lifts the protection, copies, restores it and flushes the
 * instruction cache, and records the site only on success.
 */
#include "kit/CodePatch.h"

#include <cstring>

#include "platform/Platform.h"

namespace Kit {
namespace {

bool Store(std::uint8_t* site, const std::uint8_t* bytes) {
    std::uint32_t previous = 0;
    if (!Platform::LiftProtection(site, CodePatch::kSize, &previous)) return false;
    std::memcpy(site, bytes, CodePatch::kSize);
    Platform::RestoreProtection(site, CodePatch::kSize, previous);
    __builtin___clear_cache(reinterpret_cast<char*>(site), reinterpret_cast<char*>(site + CodePatch::kSize));
    return true;
}

}  // namespace

void CodePatch::Encode(std::uint8_t opcode, std::uintptr_t site, std::uintptr_t target, std::uint8_t (&out)[kSize]) {
    // With site 0x1000 and target 0x2000 this gives 0x2000 - 0x1005 = 0xFFB; a target below the
    // site wraps to a negative displacement.
    const std::uint32_t distance = static_cast<std::uint32_t>(target - (site + kSize));
    out[0] = opcode;
    std::memcpy(out + 1, &distance, sizeof distance);
}

bool CodePatch::Write(std::uint8_t* site, const std::uint8_t (&bytes)[kSize]) {
    if (!Store(site, bytes)) return false;
    at = site;
    return true;
}

}  // namespace Kit
