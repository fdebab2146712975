// Five bytes of host code that the kit overwrites (a jump or a relative
// call). Nothing is ever put back: the module stays loaded until the process
// ends once it has written here.
#pragma once

#include <cstdint>

namespace Kit {

struct CodePatch {
    static constexpr int kSize = 5;

    std::uint8_t* at = nullptr;  // null while nothing is written

    // An opcode followed by the 32-bit displacement from the end of the
    // instruction at site to target (modulo 2^32).
    static void Encode(std::uint8_t opcode, std::uintptr_t site, std::uintptr_t target, std::uint8_t (&out)[kSize]);

    // Writes bytes at site and keeps the site. False, with nothing written,
    // when the code's protection cannot be lifted.
    bool Write(std::uint8_t* site, const std::uint8_t (&bytes)[kSize]);
};

}  // namespace Kit
