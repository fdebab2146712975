// Number rules of the slider: the shorter way around the ring, the wrap of the
// eased position for every float, and opacities as alpha bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "slider/SliderMath.h"

namespace {

using SliderMath::AlphaByte;
using SliderMath::ShorterWay;
using SliderMath::WrapPosition;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Half the ring or less is kept, sign and all; more goes the other way, so 6 of 10 becomes 6 - 10
// = -4. Exactly half (5 of 10, 5.5 of 11) keeps its sign.
TEST(ShorterWay, HalfTheRingKeepsItsSign) {
    struct Case {
        float distance;
        int count;
        float expected;
    };
    const Case cases[] = {{5, 10, 5}, {-5, 10, -5}, {6, 10, -4}, {-6, 10, 4}, {9, 10, -1}, {-9, 10, 1},
                          {6, 11, -5}, {5.5f, 11, 5.5f}, {-7, 13, 6}, {0.5f, 13, 0.5f}};
    for (const Case& c : cases) EXPECT_EQ(ShorterWay(c.distance, c.count), c.expected) << c.distance << " of " << c.count;
}

// The plain loops: add while negative, then subtract while count or more.
float LoopWrap(float position, int count) {
    while (position < 0.0f) position += static_cast<float>(count);
    while (position >= static_cast<float>(count)) position -= static_cast<float>(count);
    return position;
}

// Finite positions ignore the second argument here. -1e-9 plus 10 rounds to exactly 10 in float,
// so the loops end at 0, never at 10.
TEST(WrapPosition, SameAsTheLoopsWhereTheyEndQuickly) {
    for (float position : {-0.15f, -0.45f, -1e-9f, -9.99f, -19.5f, -38.2f, 0.0f, 9.999f, 10.0f, 10.25f, 21.7f, 39.9f}) {
        EXPECT_EQ(WrapPosition(position, 3.0f, 10), LoopWrap(position, 10)) << position;
        EXPECT_EQ(WrapPosition(position, 3.0f, 13), LoopWrap(position, 13)) << position;
    }
}

// The loops could not end here, as 3.4e38 plus 10 is still 3.4e38. The literal 16777217 rounds to
// 16777216, whose fmod by 10 is 6; the outer fmod maps negative remainders into [0, count).
TEST(WrapPosition, HugeValuesWrapInConstantTimeAndStayOnTheRing) {
    for (float position : {1e9f, -1e9f, 3.4e38f, -3.4e38f, 1.5e8f * 7.0f, -123456789.0f, 16777217.0f}) {
        for (int count : {10, 11, 13}) {
            const float wrapped = WrapPosition(position, 0.0f, count);
            EXPECT_GE(wrapped, 0.0f) << position;
            EXPECT_LT(wrapped, static_cast<float>(count)) << position;
            EXPECT_EQ(wrapped, std::fmod(std::fmod(position, static_cast<float>(count)) + count, static_cast<float>(count)))
                << position;
        }
    }
}

// Infinity and NaN give back the second argument.
TEST(WrapPosition, NonFiniteSnapsToTheTarget) {
    for (float position : {kInf, -kInf, kNaN}) EXPECT_EQ(WrapPosition(position, 7.0f, 10), 7.0f);
}

TEST(AlphaByte, TruncatesTowardZeroAndKeepsTheLowByte) {
    struct Case {
        float opacity;
        int alpha;
    };
    const Case cases[] = {
        {0.0f, 0},          {191.99f, 191},      {192.0f, 192},       {255.9f, 255},       {256.0f, 0},
        {300.0f, 44},       {-0.5f, 0},          {-1.0f, 255},        {-200.7f, 56},       {2147483520.0f, 0x80},
        {-2147483648.0f, 0}, {2147483648.0f, 0}, {-2147483904.0f, 0}, {1e20f, 0},          {kInf, 0},
        {-kInf, 0},         {kNaN, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(AlphaByte(c.opacity), c.alpha) << c.opacity;
}

}  // namespace
