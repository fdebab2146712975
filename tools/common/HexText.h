// The tools' one way of writing a number in hexadecimal, as the kit's own
// sentences write them: "0x" and capitals, at least `digits` digits.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

inline std::string HexText(std::uint64_t value, int digits = 1) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

