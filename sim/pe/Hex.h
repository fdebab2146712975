// Numbers in the simulated host's messages: addresses as eight hexadecimal
// digits, other values (file offsets, sizes, machine types) without padding.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace pe {

inline std::string HexAddress(std::uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", address);
    return text;
}

inline std::string Hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace pe
