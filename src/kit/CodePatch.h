// Five bytes of host code that the kit overwrites (a jump or a relative
// call), with what stood there before, so that they can be put back.
#pragma once

#include <cstdint>

namespace Kit {

struct CodePatch {
    static constexpr int kSize = 5;

    std::uint8_t* at = nullptr;  // null while nothing is written
    std::uint8_t original[kSize] = {};
    std::uint8_t written[kSize] = {};

    // An opcode followed by the 32-bit displacement from the end of the
    // instruction at site to target (modulo 2^32).
    static void Encode(std::uint8_t opcode, std::uintptr_t site, std::uintptr_t target, std::uint8_t (&out)[kSize]);

    // Writes bytes at site, keeping what stood there. False, with nothing
    // written, when the code's protection cannot be lifted.
    bool Write(std::uint8_t* site, const std::uint8_t (&bytes)[kSize]);
    // Puts back what stood there if the site still holds what Write wrote:
    // code that someone wrote over it later is left alone. Forgets the patch.
    void Restore();
};

}  // namespace Kit
