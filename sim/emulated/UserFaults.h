// Instructions a module may not run in a Windows process: the privileged ones,
// which fault at the user's privilege level (lgdt, hlt, in, mov to a control
// register, ...), and the ones that enter the system directly (sysenter,
// syscall, int 0x2E), which the emulated host does not provide. The emulated process
// names the one that stopped a run from its bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace emulated {

struct UserFault {
    const char* name;  // as an assembler spells it, or what it does
    const char* kind;  // "privileged instruction" or "system-call instruction"
};

// The instruction that the bytes (up to 15, from its first prefix) begin
// with, when it is one of them; null for any other instruction.
const UserFault* FindUserFault(const std::uint8_t* bytes, std::size_t size);

}  // namespace emulated
