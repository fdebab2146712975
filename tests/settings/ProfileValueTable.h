// How a profile value text reads as an integer: the text after "key=" in an
// INI file, the fallback passed to Platform::ReadProfileInt, and the result.
//
// These rows document the Linux stand-in (src/platform/PosixProfile.cpp):
// blanks (and Ctrl-Z) around the value are dropped, a value in matching quotes
// loses them, an empty value gives the fallback, then only the first 29
// characters are looked at: control characters and blanks, one sign, a base
// prefix "0x", "0o" or "0b" (in lower case only), and the digits of that base
// up to the first other character, wrapping modulo 2^32. A text without
// digits reads as 0. The differential tests run the same rows through
// GetPrivateProfileIntA under the 32-bit wine and find the same answers; the plugin
// itself relies only on plain decimal values with a comment after them.
//
// kProfileFileCases are whole files of other kinds read the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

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

// A quoted value whose text after the opening quote just fills the buffer: the
// reader drops the buffer's last character in place of the closing quote.
inline constexpr char kQuotedFull[] = "\"" "0000000000" "0000000000" "00000000" "5\"";  // 28 zeros, 5, quote
inline constexpr char kQuotedLonger[] = "\"" "0000000000" "0000000000" "0000000" "5\"";  // 27 zeros, 5, quote
static_assert(sizeof kQuotedFull - 1 == 31);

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
    // Quotes around the whole value are dropped; any other quote is a character.
    {"\"5\"", -7, 5},
    {"'6'", -7, 6},
    {"\" 9\"", -7, 9},
    {"\"-3\"", -7, -3},
    {"\"\"", -7, -7},  // nothing left: the fallback
    {"''", -7, -7},
    {"\"7", -7, 0},
    {"\"8\"x", -7, 0},
    {"'\"4\"'", -7, 0},  // one pair only
    {"\"", -7, 0},
    {"\"5'", -7, 0},
    {kQuotedFull, -7, 0},
    {kQuotedLonger, -7, 5},
    // Control characters before the digits are passed over like blanks; not after the sign.
    {"\x01" "5", -7, 5},
    {"\x1f" "6", -7, 6},
    {"\x0b" "9", -7, 9},
    {"\x1a" "4", -7, 4},
    {"\x7f" "7", -7, 0},
    {"-\x01" "8", -7, 0},
    {"5\x1a", -7, 5},
};

struct ProfileFileCase {
    const char* name;
    std::string_view bytes;  // the whole file
    const char* section;
    const char* key;
    std::int32_t expected;  // the fallback given is -7
};

using namespace std::string_view_literals;

// Files of other kinds: their line ends, encodings, odd headers and bytes.
inline constexpr ProfileFileCase kProfileFileCases[] = {
    {"CR-only line ends", "[Settings]\ra=5\rb=6\r"sv, "Settings", "b", 6},
    {"CR, CR CR LF and LF line ends mixed", "[Settings]\ra=5\r\r\nb=6\nc=7"sv, "Settings", "c", 7},
    {"UTF-16 little-endian with a byte-order mark",
     "\xff\xfe[\0S\0e\0t\0t\0i\0n\0g\0s\0]\0\r\0\n\0b\0=\0" "6\0\r\0\n\0"sv, "Settings", "b", 6},
    {"UTF-16 big-endian with a byte-order mark",
     "\xfe\xff\0[\0S\0e\0t\0t\0i\0n\0g\0s\0]\0\r\0\n\0b\0=\0" "6\0\r\0\n"sv, "Settings", "b", 6},
    {"UTF-16 with a non-ASCII key", "\xff\xfe[\0S\0]\0\n\0\xe9\0=\0" "3\0\n\0k\0=\0" "4\0"sv, "S", "k", 4},
    {"UTF-8 with a byte-order mark", "\xef\xbb\xbf[Settings]\r\nb=6\r\n"sv, "Settings", "b", 6},
    {"a header with two closing brackets names the section up to the last",
     "[Settings]]\r\na=5\r\n[Settings]\r\na=6\r\n"sv, "Settings", "a", 6},
    {"the section with the bracket in its name", "[Settings]]\r\na=5\r\n"sv, "Settings]", "a", 5},
    {"a bracket inside the name", "[Set]tings]\r\na=5\r\n"sv, "Set", "a", -7},
    {"text after the closing bracket", "[Settings] x\r\na=5\r\n"sv, "Settings", "a", 5},
    {"Ctrl-Z at the start of a key line", "[Settings]\r\n\x1a" "a=5\r\n"sv, "Settings", "a", 5},
    {"Ctrl-Z at the start of a header line", "[Settings]\r\n\x1a[Other]\r\nb=6\r\n"sv, "Other", "b", 6},
    {"Ctrl-Z at the start of the file", "\x1a[Settings]\r\na=5\r\n"sv, "Settings", "a", 5},
    {"a NUL inside a value ends it", "[Settings]\r\na=1\0" "2\r\n"sv, "Settings", "a", 1},
    {"a NUL at the start of a value empties it", "[Settings]\r\nb=\0" "3\r\nc=4\r\n"sv, "Settings", "b", -7},
    {"the line after a NUL is read", "[Settings]\r\nb=\0" "3\r\nc=4\r\n"sv, "Settings", "c", 4},
    {"a NUL inside a key ends it", "[Settings]\r\na\0x=1\r\n"sv, "Settings", "a", 1},
    {"a NUL inside a section name ends it", "[Set\0tings]\r\na=1\r\n"sv, "Set", "a", 1},
};

}  // namespace settings_test
