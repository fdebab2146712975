// Number rules of the slider that must hold for every input: wrap-around of
// ring positions and the conversion of opacities to alpha bytes.
#pragma once

#include <cmath>
#include <cstdint>

namespace SliderMath {

// The signed distance taken the shorter way around a ring of ring entries
// (a whole number) whose half is half: below -half add ring, then above half
// subtract ring. A distance of exactly half the ring keeps its sign. Callers
// pass distances between two positions on rings of at most 13 entries, so each
// loop makes at most two passes.
inline float ShorterWay(float distance, float ring, float half) {
    while (distance < -half) distance += ring;
    while (distance > half) distance -= ring;
    return distance;
}

// The same on a ring of count entries.
inline float ShorterWay(float distance, std::int32_t count) {
    const float ring = static_cast<float>(count);
    return ShorterWay(distance, ring, ring / 2.0f);
}

// Brings an eased scroll position into 0 .. count: while negative add count,
// then while count or more subtract count. A position more than a few rings
// away first takes its exact floating-point remainder, so huge values cost
// constant time; nearer positions get exactly the additions of the plain
// loops. A position that is not finite snaps to the target entry.
inline float WrapPosition(float position, float target, std::int32_t count) {
    constexpr float kPasses = 4.0f;
    if (!std::isfinite(position)) return target;
    const float ring = static_cast<float>(count);
    if (position < -kPasses * ring || position >= kPasses * ring) position = std::fmod(position, ring);
    while (position < 0.0f) position += ring;
    while (position >= ring) position -= ring;
    return position;
}

// An opacity as an 8-bit alpha: truncated toward zero, low 8 bits kept. Values
// outside the signed 32-bit range, and NaN, give 0, as a 32-bit x86 conversion
// does (its out-of-range result 0x80000000 has low byte 0). -2^31 itself
// converts to 0x80000000 as well, so one test of the magnitude covers both ends.
inline std::uint8_t AlphaByte(float opacity) {
    if (!(std::fabs(opacity) < 2147483648.0f)) return 0;
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(opacity));
}

}  // namespace SliderMath
