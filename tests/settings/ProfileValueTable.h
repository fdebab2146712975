// How a profile value text reads as an integer: the text after "key=" in an
// INI file, the fallback passed to Platform::ReadProfileInt, and the result.
//
// These rows document the Linux stand-in (src/platform/PosixProfile.cpp):
// blanks around the value are dropped, an empty value gives the fallback,
// then only the first 29 characters are looked at: blanks, one sign, a base
// prefix "0x", "0o" or "0b" (in lower case only), and the digits of that base
// up to the first other character, wrapping modulo 2^32. A text without
// digits reads as 0. The differential tests run the same rows through
// GetPrivateProfileIntA under wine64 and find the same answers; the plugin
// itself relies only on plain decimal values with a comment after them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace settings_test {

struct ProfileValueCase {
    const char* text;       // the value text as it stands after "="
    std::int32_t fallback;  // the default given to the read
    std::int32_t expected;  // what the read returns
};

// Long values: only their first 29 characters are read.
inline constexpr char kDigit29th[] = "0000000000" "0000000000" "00000000" "5";   // 28 zeros, then 5
inline constexpr char kDigit30th[] = "0000000000" "0000000000" "000000000" "5";  // 29 zeros, then 5
inline constexpr char kNegativeCut[] = "-" "0000000000" "0000000000" "0000000" "98";  // sign, 27 zeros, 98
static_assert(sizeof kDigit29th - 1 == 29);
static_assert(sizeof kDigit30th - 1 == 30);
static_assert(sizeof kNegativeCut - 1 == 30);

inline constexpr std::int32_t kMin = INT32_MIN;
inline constexpr std::int32_t kMax = INT32_MAX;

inline constexpr ProfileValueCase kProfileValueCases[] = {
    // Empty values give the fallback, whatever it is.
    {"", -7, -7},
    {"", 123, 123},
    {"   ", -7, -7},
    {"\t", -7, -7},
    // Plain decimal numbers, with or without a sign, blanks or a tail.
    {"0", -7, 0},
    {"116", -7, 116},
    {"162 #Key to reload configuration", -7, 162},
    {"+5", -7, 5},
    {"-5", -7, -5},
    {"   42", -7, 42},
    {"\t42", -7, 42},
    {"42   ", -7, 42},
    {"12abc", -7, 12},
    {"1 2", -7, 1},
    {"1e3", -7, 1},
    {"3.9", -7, 3},
    {"007", -7, 7},
    {"010", -7, 10},  // a leading zero does not make it octal
    // No digits where the number should start: 0, not the fallback.
    {"abc", -7, 0},
    {"#5", -7, 0},
    {"-", -7, 0},
    {"+", -7, 0},
    {"- 5", -7, 0},
    {"+-5", -7, 0},
    // Base prefixes.
    {"0x10", -7, 16},
    {"0x1f", -7, 31},
    {"0X1f", -7, 0},  // prefixes count in lower case only
    {"-0x10", -7, -16},
    {"0x7FFFFFFF", -7, kMax},
    {"0xFFFFFFFF", -7, -1},
    {"0x", -7, 0},
    {"0xg", -7, 0},
    {"0b101", -7, 5},
    {"0B11", -7, 0},
    {"0b2", -7, 0},
    {"0o17", -7, 15},
    {"0O17", -7, 0},
    {"0o8", -7, 0},
    // Out of the 32-bit range: the value wraps modulo 2^32.
    {"2147483647", -7, kMax},
    {"2147483648", -7, kMin},
    {"-2147483648", -7, kMin},
    {"-2147483649", -7, kMax},
    {"4294967295", -7, -1},
    {"4294967296", -7, 0},
    {"4294967297", -7, 1},
    {"99999999999", -7, 1215752191},  // 99999999999 - 23 * 2^32
    // Long values.
    {kDigit29th, -7, 5},
    {kDigit30th, -7, 0},
    {kNegativeCut, -7, -9},
};

}  // namespace settings_test
