// Float text in the simulated host's log: the shortest decimal text that
// reads back as the same single-precision value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "sim/log/FrameLog.h"

namespace {

std::string Text(float value) {
    std::string out;
    AppendFloat(out, value);
    return out;
}

// Each value must print as exactly the given text. -0 keeps its sign, 1e-45 is the smallest
// subnormal, and 16777216 (2^24) prints with no exponent.
TEST(FloatText, ShortestRoundTrip) {
    // h is 0.5 * 128 * 1080 / 448 ≈ 154.2857 in float arithmetic, so 90 - h / 2 ≈ 12.857143 is a
    // computed value, and its shortest round-trip text is "12.85714".
    const float h = 0.5f * 128.0f * 1080.0f / 448.0f;
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {888.0f, "888"},           {167.14285f, "167.14285"}, {90.0f - h / 2.0f, "12.85714"}, {0.1f, "0.1"},
        {-0.0f, "-0"},             {1e-45f, "1e-45"},         {3.4028235e38f, "3.4028235e+38"}, {681.00006f, "681.00006"},
        {-72.5f, "-72.5"},         {16777216.0f, "16777216"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.value), c.text);
}

TEST(FloatText, EveryTextReadsBackAsTheSameFloat) {
    // The fixed seed gives the same 100000 bit patterns on every run, so any failing text repeats.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::uint32_t> bits;
    for (int i = 0; i < 100000; ++i) {
        const std::uint32_t pattern = bits(random);
        float value;
        // Copying raw bits into a float covers both zeros, subnormals and every exponent.
        // Infinities and NaNs are skipped: they print as "null", and NaN never compares equal.
        std::memcpy(&value, &pattern, sizeof value);
        if (!std::isfinite(value)) continue;
        const std::string text = Text(value);
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
    }
}

TEST(FloatText, NonFiniteIsNull) {
    EXPECT_EQ(Text(std::numeric_limits<float>::infinity()), "null");
    EXPECT_EQ(Text(-std::numeric_limits<float>::infinity()), "null");
    EXPECT_EQ(Text(std::numeric_limits<float>::quiet_NaN()), "null");
}

}  // namespace
