// Paths between the plugin's UTF-8 and Windows' UTF-16: every text comes back
// whole, a character beyond the basic plane takes two units, a lone surrogate
// (which a Windows file name may hold) survives the way there and back, and a
// buffer too small is refused rather than cut.
#include <gtest/gtest.h>

#include <string>

#include "platform/Utf16Text.h"

namespace {

struct TextCase {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

const TextCase kTexts[] = {
    {"ASCII", "C:\\Games\\III\\game.exe", u"C:\\Games\\III\\game.exe"},
    {"Latin-1 letters", "Z:\\\xC3\x9C" "ber St\xC3\xA4" "dte", u"Z:\\\u00DCber St\u00E4dte"},
    {"Cyrillic", "\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0", u"\u0418\u0433\u0440\u0430"},
    {"Japanese", "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0", u"\u30B2\u30FC\u30E0"},
    {"beyond the basic plane", "a\xF0\x9F\x98\x80z", u"a\U0001F600z"},
    {"a lone high surrogate", "a\xED\xA0\x80z", std::u16string{u'a', char16_t(0xD800), u'z'}},
    {"a lone low surrogate at the end", "a\xED\xB0\x80", std::u16string{u'a', char16_t(0xDC00)}},
    {"empty", "", u""},
};

TEST(Utf16Text, EveryTextGoesThereAndBackWhole) {
    for (const TextCase& c : kTexts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Platform::Utf16Length(c.utf8.c_str()), c.utf16.size());
        char16_t units[64] = {};
        ASSERT_TRUE(Platform::ToUtf16(c.utf8.c_str(), units, 64));
        EXPECT_EQ(std::u16string(units), c.utf16);
        char bytes[64] = {};
        ASSERT_TRUE(Platform::FromUtf16(c.utf16.c_str(), bytes, 64));
        EXPECT_EQ(std::string(bytes), c.utf8);
    }
}

// A byte that starts no well-formed sequence is a character of its own:
// counted once, never read past the text's end.
TEST(Utf16Text, BytesOfNoWellFormedSequenceCountOnce) {
    const struct {
        const char* text;
        std::size_t units;
    } cases[] = {
        {"\xC3", 1},               // a lead byte at the end
        {"\xE3\x82", 2},           // a sequence cut short
        {"\x80\x80", 2},           // continuation bytes alone
        {"\xC0\xAF", 2},           // an overlong form of '/'
        {"\xF4\x90\x80\x80", 4},   // beyond U+10FFFF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Platform::Utf16Length(c.text), c.units);
    }
}

TEST(Utf16Text, ABufferTooSmallIsRefused) {
    char16_t units[4] = {};
    EXPECT_TRUE(Platform::ToUtf16("abc", units, 4));
    EXPECT_FALSE(Platform::ToUtf16("abcd", units, 4));
    EXPECT_FALSE(Platform::ToUtf16("ab\xF0\x9F\x98\x80", units, 4)) << "the pair needs both units";
    EXPECT_FALSE(Platform::ToUtf16("", units, 0));
    char bytes[4] = {};
    EXPECT_TRUE(Platform::FromUtf16(u"\u0433a", bytes, 4));
    EXPECT_FALSE(Platform::FromUtf16(u"\u30B2a", bytes, 4));
    EXPECT_FALSE(Platform::FromUtf16(u"", bytes, 0));
}

}  // namespace
