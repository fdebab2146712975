// The structure check that a texture dictionary file passes before any host
// routine reads it. The host's dictionary reader trusts the file's sizes: it
// reads the dictionary's struct chunk, whatever size that claims, into a
// 4-byte slot on its stack, and the texture reads trust the sizes of their
// own structs. A file passes when it is one texture dictionary chunk (0x16)
// from its first byte, whose first child is a struct chunk of exactly 4 bytes;
// every chunk lies inside its parent (the dictionary's children, each
// texture's and each extension's); every texture native starts with a struct
// large enough for its 88-byte header, its palette and each of its declared
// mipmap levels; and the dictionary holds at least as many texture natives as
// its struct counts, since the host reads that many.
//
// The file is read through a source with one operation,
//     bool Read(std::uint64_t offset, void* out, std::size_t size)
// that fills out with exactly size bytes from offset, or answers false. Only
// chunk headers, texture headers and level byte counts are read, never pixels.
// Header-only and free of allocation and exceptions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace DictionaryCheck {

inline constexpr std::uint32_t kStruct = 0x01;
inline constexpr std::uint32_t kExtension = 0x03;
inline constexpr std::uint32_t kTextureNative = 0x15;
inline constexpr std::uint32_t kTextureDictionary = 0x16;

inline constexpr std::uint64_t kChunkHeaderBytes = 12;
inline constexpr std::uint64_t kDictionaryStructBytes = 4;
inline constexpr std::uint64_t kNativeHeaderBytes = 88;
inline constexpr std::uint64_t kRasterFlagsAt = 72;
inline constexpr std::uint64_t kLevelCountAt = 85;
inline constexpr std::uint32_t kPalette8 = 0x2000;
inline constexpr std::uint32_t kPalette4 = 0x4000;
inline constexpr std::uint64_t kPalette8Bytes = 256 * 4;
inline constexpr std::uint64_t kPalette4Bytes = 32 * 4;

namespace detail {

inline std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

struct Chunk {
    std::uint32_t type;
    std::uint64_t payload;  // offset of the payload
    std::uint64_t end;      // offset just past it
};

// The chunk whose header starts at `at`, when header and payload lie inside [at, parentEnd).
template <class Source>
bool ChunkAt(Source& source, std::uint64_t at, std::uint64_t parentEnd, Chunk* chunk) {
    if (at > parentEnd || parentEnd - at < kChunkHeaderBytes) return false;
    std::uint8_t header[kChunkHeaderBytes];
    if (!source.Read(at, header, sizeof header)) return false;
    const std::uint64_t size = U32(header + 4);
    chunk->type = U32(header);
    chunk->payload = at + kChunkHeaderBytes;
    if (size > parentEnd - chunk->payload) return false;
    chunk->end = chunk->payload + size;
    return true;
}

// The chunks from `at` to `end` lie back to back inside it, and where
// `intoExtensions`, the children of each extension among them too (one level
// only: a loop, so that no file can nest its way through the stack).
template <class Source>
bool ChildrenFit(Source& source, std::uint64_t at, std::uint64_t end, bool intoExtensions) {
    while (at < end) {
        Chunk child;
        if (!ChunkAt(source, at, end, &child)) return false;
        if (intoExtensions && child.type == kExtension && !ChildrenFit(source, child.payload, child.end, false))
            return false;
        at = child.end;
    }
    return true;
}

// A texture native's struct holds its header, its palette and every level it declares.
template <class Source>
bool NativeStructFits(Source& source, const Chunk& body) {
    if (body.end - body.payload < kNativeHeaderBytes) return false;
    std::uint8_t header[kNativeHeaderBytes];
    if (!source.Read(body.payload, header, sizeof header)) return false;
    const std::uint32_t raster = U32(header + kRasterFlagsAt);
    const unsigned levels = header[kLevelCountAt];
    if ((raster & kPalette8) != 0 && (raster & kPalette4) != 0) return false;  // no one palette size
    if (levels == 0) return false;
    const std::uint64_t palette = (raster & kPalette8) != 0 ? kPalette8Bytes : (raster & kPalette4) != 0 ? kPalette4Bytes : 0;
    std::uint64_t at = body.payload + kNativeHeaderBytes;
    if (body.end - at < palette) return false;
    at += palette;
    for (unsigned level = 0; level < levels; ++level) {
        std::uint8_t count[4];
        if (body.end - at < sizeof count || !source.Read(at, count, sizeof count)) return false;
        at += sizeof count;
        if (U32(count) > body.end - at) return false;
        at += U32(count);
    }
    return true;
}

template <class Source>
bool NativeFits(Source& source, const Chunk& native) {
    Chunk body;
    if (!ChunkAt(source, native.payload, native.end, &body) || body.type != kStruct) return false;
    return NativeStructFits(source, body) && ChildrenFit(source, body.end, native.end, true);
}

}  // namespace detail

// Whether the file of fileSize bytes that source reads passes the check.
template <class Source>
bool IsSound(Source& source, std::uint64_t fileSize) {
    detail::Chunk dictionary;
    if (!detail::ChunkAt(source, 0, fileSize, &dictionary) || dictionary.type != kTextureDictionary) return false;
    detail::Chunk header;
    if (!detail::ChunkAt(source, dictionary.payload, dictionary.end, &header) || header.type != kStruct ||
        header.end - header.payload != kDictionaryStructBytes)
        return false;
    std::uint8_t count[2];
    if (!source.Read(header.payload, count, sizeof count)) return false;
    const unsigned counted = unsigned(count[0]) | unsigned(count[1]) << 8;
    unsigned natives = 0;
    for (std::uint64_t at = header.end; at < dictionary.end;) {
        detail::Chunk child;
        if (!detail::ChunkAt(source, at, dictionary.end, &child)) return false;
        if (child.type == kTextureNative) {
            if (!detail::NativeFits(source, child)) return false;
            ++natives;
        } else if (child.type == kExtension && !detail::ChildrenFit(source, child.payload, child.end, false)) {
            return false;
        }
        at = child.end;
    }
    return natives >= counted;
}

// The texture natives of a dictionary that passed the check, in file order,
// for tools that list them: visit(std::uint64_t header) gets the file offset
// of each native's header (its struct's payload, kNativeHeaderBytes long) and
// returns false to stop the walk.
template <class Source, class Visit>
void ForEachTexture(Source& source, std::uint64_t fileSize, Visit visit) {
    detail::Chunk dictionary, header;
    if (!detail::ChunkAt(source, 0, fileSize, &dictionary) ||
        !detail::ChunkAt(source, dictionary.payload, dictionary.end, &header))
        return;
    for (std::uint64_t at = header.end; at < dictionary.end;) {
        detail::Chunk child, body;
        if (!detail::ChunkAt(source, at, dictionary.end, &child)) return;
        at = child.end;
        if (child.type != kTextureNative || !detail::ChunkAt(source, child.payload, child.end, &body)) continue;
        if (!visit(body.payload)) return;
    }
}

}  // namespace DictionaryCheck
