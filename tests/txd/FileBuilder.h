// Builds dictionary files byte by byte, independently of the writer, so the
// reader can be given exactly the bytes a test needs, well formed or not.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace txdtest {

using Bytes = std::vector<std::uint8_t>;

// Writes v little-endian, lowest byte first, so 0x1803FFFF becomes FF FF 03 18; every multi-byte
// field built here goes through this or Put16.
inline void Put32(Bytes* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Keeps only the low 16 bits of v: a width of 65536 would be stored as 0, so 65535 is the largest
// size a test can state.
inline void Put16(Bytes* out, std::uint32_t v) {
    out->push_back(static_cast<std::uint8_t>(v));
    out->push_back(static_cast<std::uint8_t>(v >> 8));
}

// Reads a little-endian word back; at + 3 must lie inside in. The top byte is widened to 32 bits
// before its shift by 24, since a byte of 128 or more shifted as an int would overflow.
inline std::uint32_t Get32(const Bytes& in, std::size_t at) {
    return in[at] | (in[at + 1] << 8) | (in[at + 2] << 16) | (std::uint32_t(in[at + 3]) << 24);
}

inline void Set32(Bytes* out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A chunk is a 12-byte header of type, payload size and stamp, then the payload; the size counts
// the payload alone, so a parent's size already includes its children's headers.
inline Bytes Chunk(std::uint32_t type, const Bytes& payload, std::uint32_t stamp = 0x1803FFFF) {
    Bytes out;
    Put32(&out, type);
    Put32(&out, static_cast<std::uint32_t>(payload.size()));
    Put32(&out, stamp);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Puts text[0] in the lowest byte so that Put32 writes the four characters back in text order;
// text must hold at least four characters.
constexpr std::uint32_t FourCC(const char* text) {
    return std::uint32_t(std::uint8_t(text[0])) | (std::uint32_t(std::uint8_t(text[1])) << 8) |
           (std::uint32_t(std::uint8_t(text[2])) << 16) | (std::uint32_t(std::uint8_t(text[3])) << 24);
}

// The fields of a texture native's 88-byte header and what follows it.
struct Native {
    std::uint32_t platform = 8;
    std::uint32_t filter = 0x1102;
    std::string name = "icon";
    std::string mask;
    std::uint32_t raster = 0x500;
    std::uint32_t alphaOrCode = 0;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint8_t depth = 32;
    std::uint8_t levelCount = 1;  // as stored, whatever levels holds
    std::uint8_t rasterType = 4;
    std::uint8_t compressionOrFlags = 0;
    // Written straight after the header with no length of its own, so nothing in the bytes marks
    // where it ends and the levels begin.
    Bytes palette;
    std::vector<Bytes> levels{Bytes{0, 0, 0, 255}};
    Bytes raw;  // when not empty: stored after the palette instead of the levels
};

// Names go in fixed 32-byte fields padded with zeros; a longer name is cut to 32 bytes, and one of
// exactly 32 has no zero after it.
inline Bytes Name32(const std::string& name) {
    Bytes out(32, 0);
    for (std::size_t i = 0; i < name.size() && i < 32; ++i) out[i] = static_cast<std::uint8_t>(name[i]);
    return out;
}

// The header comes to 88 bytes: 4 + 4 + 32 + 32 + 4 + 4 + 2 + 2 + 1 + 1 + 1 + 1. Each level
// follows with its byte count in front, unless raw replaces them all.
inline Bytes NativeStruct(const Native& n) {
    Bytes out;
    Put32(&out, n.platform);
    Put32(&out, n.filter);
    Bytes name = Name32(n.name), mask = Name32(n.mask);
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), mask.begin(), mask.end());
    Put32(&out, n.raster);
    Put32(&out, n.alphaOrCode);
    Put16(&out, n.width);
    Put16(&out, n.height);
    out.push_back(n.depth);
    out.push_back(n.levelCount);
    out.push_back(n.rasterType);
    out.push_back(n.compressionOrFlags);
    out.insert(out.end(), n.palette.begin(), n.palette.end());
    if (!n.raw.empty()) {
        out.insert(out.end(), n.raw.begin(), n.raw.end());
        return out;
    }
    for (const Bytes& level : n.levels) {
        Put32(&out, static_cast<std::uint32_t>(level.size()));
        out.insert(out.end(), level.begin(), level.end());
    }
    return out;
}

inline Bytes NativeChunk(const Native& n) {
    return Chunk(0x15, Join({Chunk(0x01, NativeStruct(n)), Chunk(0x03, {})}));
}

inline Bytes DictionaryStruct(std::uint32_t count, std::uint32_t device = 1) {
    Bytes out;
    Put16(&out, count);
    Put16(&out, device);
    return out;
}

// A dictionary of those natives, its count as given (by default the true count).
inline Bytes DictionaryFile(const std::vector<Native>& natives, int count = -1) {
    Bytes body = Chunk(0x01, DictionaryStruct(count < 0 ? std::uint32_t(natives.size()) : std::uint32_t(count)));
    for (const Native& n : natives) {
        Bytes chunk = NativeChunk(n);
        body.insert(body.end(), chunk.begin(), chunk.end());
    }
    // A dictionary ends with an empty 0x03 chunk after its natives, as NativeChunk gives each
    // native one too.
    Bytes extension = Chunk(0x03, {});
    body.insert(body.end(), extension.begin(), extension.end());
    return Chunk(0x16, body);
}

}  // namespace txdtest
