// The redirect: an unconditional jump written at a host routine (the
// station-name routine) to a routine of the module, through a relay near the
// site where a 64-bit module's routine lies beyond a relative jump's reach.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kit/CodePatch.h"
#include "kit/Kit.h"
#include "kit/KitBinding.h"
#include "platform/Platform.h"

namespace Kit {
namespace {

constexpr std::uint8_t kRelativeJump = 0xE9;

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

}  // namespace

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

void ForgetRedirect() { redirectPatch = CodePatch{}; }

}  // namespace Kit
