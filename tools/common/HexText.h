// The tools' one way of writing numbers and bytes in hexadecimal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// A number as the kit's own sentences write it: "0x" and capitals, at least
// `digits` digits.
inline std::string HexText(std::uint64_t value, int digits = 1) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

// Machine-code bytes as a listing shows them, the value's bytes from its
// highest non-zero one, in capitals with a space between: 0xFF25 is "FF 25",
// 0xE9 is "E9".
inline std::string HexBytes(std::uint32_t value) {
    int top = 3;
    while (top > 0 && (value >> (8 * top)) == 0) --top;
    std::string text;
    char byte[3];
    for (int i = top; i >= 0; --i) {
        std::snprintf(byte, sizeof byte, "%02X", static_cast<unsigned>((value >> (8 * i)) & 0xFF));
        text += (i == top ? "" : " ") + std::string(byte);
    }
    return text;
}

// A digest as sha256sum and certutil print it: two lowercase digits a byte,
// nothing between.
inline std::string HexDigest(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    char byte[3];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(byte, sizeof byte, "%02x", bytes[i]);
        text += byte;
    }
    return text;
}
