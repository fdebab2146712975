// Little-endian reads and writes of the dictionary's integers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace txd::bytes {

// Reads two bytes low byte first, so the bytes 0x34 0x12 give 0x1234; p must point at two readable
// bytes.
inline std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened to u32 before its shift, so a top byte of 0x80 or more lands in bit 31
// without passing through a signed int.
inline std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Only the low 8 bits of value are kept.
inline void PutU8(std::vector<std::uint8_t>* out, std::uint32_t value) {
    out->push_back(static_cast<std::uint8_t>(value));
}

inline void PutU16(std::vector<std::uint8_t>* out, std::uint32_t value) {
    PutU8(out, value);
    PutU8(out, value >> 8);
}

// Low half first, then high half, so 0x11223344 appends 44 33 22 11.
inline void PutU32(std::vector<std::uint8_t>* out, std::uint32_t value) {
    PutU16(out, value);
    PutU16(out, value >> 16);
}

// Overwrites four bytes already in out; out must already hold offset + 4 bytes, because indexing
// does not grow the vector.
inline void SetU32(std::vector<std::uint8_t>* out, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) (*out)[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A four-character code such as "DXT1" read as a u32.
constexpr std::uint32_t FourCC(char a, char b, char c, char d) {
    // Each char goes through uint8_t first, so a char with its top bit set cannot sign-extend into
    // the higher bytes; the first character lands in the lowest byte.
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(a)) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b)) << 8) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(c)) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24);
}

}  // namespace txd::bytes
