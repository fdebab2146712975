// Paths as the plugin carries them, UTF-8 text, and as Windows takes them,
// UTF-16 units: the conversions both ways into buffers of fixed size, and a
// path's length as Windows counts it. Any sequence of UTF-16 units converts
// and comes back whole: a lone surrogate, which a Windows file name may hold,
// takes the three bytes a UTF-8 encoder would give its code point.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Platform {

namespace utf16 {

// The code point of the UTF-8 sequence at text, and its length in bytes; a
// byte that starts no well-formed sequence is one character of its own value.
struct Decoded {
    std::uint32_t point;
    std::size_t bytes;
};
constexpr Decoded Decode(const char* text) {
    const auto byte = [text](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const auto follows = [&byte](std::size_t i) { return (byte(i) & 0xC0) == 0x80; };
    const std::uint8_t lead = byte(0);
    if (lead >= 0xC2 && lead <= 0xDF && follows(1)) return {(lead & 0x1Fu) << 6 | (byte(1) & 0x3Fu), 2};
    if (lead >= 0xE0 && lead <= 0xEF && follows(1) && follows(2)) {
        const std::uint32_t point = (lead & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
        if (point >= 0x800) return {point, 3};
    }
    if (lead >= 0xF0 && lead <= 0xF4 && follows(1) && follows(2) && follows(3)) {
        const std::uint32_t point =
            (lead & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 | (byte(3) & 0x3Fu);
        if (point >= 0x10000 && point <= 0x10FFFF) return {point, 4};
    }
    return {lead, 1};
}

}  // namespace utf16

// The UTF-8 text's length in UTF-16 units, the characters Windows counts.
constexpr std::size_t Utf16Length(const char* text) {
    std::size_t units = 0;
    for (std::size_t at = 0; text[at] != '\0';) {
        const utf16::Decoded decoded = utf16::Decode(text + at);
        units += decoded.point >= 0x10000 ? 2 : 1;
        at += decoded.bytes;
    }
    return units;
}

// The UTF-8 text as UTF-16 units (char16_t, or wchar_t on Windows) into out,
// ended by a zero unit; false when it does not fit size units (out then holds
// nothing usable).
template <typename Unit>
constexpr bool ToUtf16(const char* text, Unit* out, std::size_t size) {
    std::size_t written = 0;
    for (std::size_t at = 0; text[at] != '\0';) {
        const utf16::Decoded decoded = utf16::Decode(text + at);
        at += decoded.bytes;
        if (decoded.point >= 0x10000) {
            if (written + 2 >= size) return false;
            out[written++] = static_cast<Unit>(0xD800 + ((decoded.point - 0x10000) >> 10));
            out[written++] = static_cast<Unit>(0xDC00 + ((decoded.point - 0x10000) & 0x3FF));
        } else {
            if (written + 1 >= size) return false;
            out[written++] = static_cast<Unit>(decoded.point);
        }
    }
    if (size == 0) return false;
    out[written] = Unit{0};
    return true;
}

// UTF-16 units, up to a zero unit, as UTF-8 text into out, ended by a NUL;
// false when it does not fit size bytes.
template <typename Unit>
constexpr bool FromUtf16(const Unit* text, char* out, std::size_t size) {
    std::size_t written = 0;
    const auto put = [out, size, &written](std::uint32_t byte) {
        if (written + 1 >= size) return false;
        out[written++] = static_cast<char>(byte);
        return true;
    };
    const auto unit = [text](std::size_t at) { return static_cast<std::uint32_t>(static_cast<char16_t>(text[at])); };
    for (std::size_t at = 0; unit(at) != 0; ++at) {
        std::uint32_t point = unit(at);
        if (point >= 0xD800 && point <= 0xDBFF && unit(at + 1) >= 0xDC00 && unit(at + 1) <= 0xDFFF) {
            point = 0x10000 + ((point - 0xD800) << 10) + (unit(at + 1) - 0xDC00u);
            ++at;
        }
        bool fits = true;
        if (point < 0x80) {
            fits = put(point);
        } else if (point < 0x800) {
            fits = put(0xC0 | point >> 6) && put(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            fits = put(0xE0 | point >> 12) && put(0x80 | (point >> 6 & 0x3F)) && put(0x80 | (point & 0x3F));
        } else {
            fits = put(0xF0 | point >> 18) && put(0x80 | (point >> 12 & 0x3F)) && put(0x80 | (point >> 6 & 0x3F)) &&
                   put(0x80 | (point & 0x3F));
        }
        if (!fits) return false;
    }
    if (size == 0) return false;
    out[written] = '\0';
    return true;
}

}  // namespace Platform
