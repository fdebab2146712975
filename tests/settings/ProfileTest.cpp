// The profile calls on INI files, Platform::ReadProfileInt and
// Platform::WriteProfileText: creating a file, editing it line by line with
// CR LF line ends, and reading a key's leading integer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "ProfileValueTable.h"
#include "TestFiles.h"
#include "platform/Platform.h"

namespace settings_test {
namespace {

// What stands at the path the call is given.
enum class Place { File, Missing, Folder, Pipe, Device };

// ---------------------------------------------------------------- writing

TEST(ProfileWriteTest, CreatesTheFileFromNothingWithCrLfLines) {
    // Each test case gets its own scratch folder, so no file from an earlier case is ever found at
    // the path.
    TempFolder folder;
    const std::string path = folder / "new.ini";
    // No file exists yet: the first write must create both the section header and the key.
    EXPECT_TRUE(Platform::WriteProfileText("Settings", "A", "1", path.c_str()));
    // The second write edits the file the first one made, so its key goes right after A inside
    // [Settings].
    EXPECT_TRUE(Platform::WriteProfileText("Settings", "B", "2", path.c_str()));
    // The header comes first and the keys follow in the order they were written, each line ending
    // in CR LF.
    EXPECT_EQ(ReadBytes(path), std::string("[Settings]\r\nA=1\r\nB=2\r\n"));
}

// Each case puts something at the path that cannot be opened as a file for writing, or removes the
// folder it would be created in.
TEST(ProfileWriteTest, WhereNoFileCanBeCreatedNothingChanges) {
    struct Case {
        const char* name;
        Odd inPlace;  // Odd::Nothing: the file's folder is missing
    };
    const Case cases[] = {
        {"the file's folder is missing", Odd::Nothing},
        {"a folder stands in place of the file", Odd::Folder},
        {"a pipe stands in place of the file", Odd::Pipe},
        {"a link to a device stands in place of the file", Odd::Device},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        // Only the missing-folder case points into the subfolder "absent", which is never made;
        // the other cases put their odd thing at the path itself.
        const std::string path = c.inPlace != Odd::Nothing ? folder / "tovrala.ini" : folder / "absent/tovrala.ini";
        MakeOdd(c.inPlace, path);
        // The snapshot covers the whole scratch folder, so any stray file counts as a change,
        // including one made beside the target.
        const auto before = Snapshot(folder.Path());

        EXPECT_FALSE(Platform::WriteProfileText("Settings", "A", "1", path.c_str()));
        // A failed write must leave every entry as it was, with no partial or temporary file.
        EXPECT_EQ(Snapshot(folder.Path()), before);
    }
}

TEST(ProfileWriteTest, EditsAnExistingFileLineByLine) {
    struct Case {
        const char* name;
        const char* before;
        const char* section;
        const char* key;
        const char* text;
        std::string after;
    };
    // Each row gives the whole file before and after the write. Every line the write does not
    // target must come back byte for byte, including comments, indentation and blank lines.
    const Case cases[] = {
        {"a key is replaced in place, section and key matched in any letter case",
         "; kept comment\r\n[settings]\r\nalpha=1 #first\r\nBETA=2 #second\r\n  ; indented\r\n\r\n[Other]\r\nbeta=9\r\n",
         "SETTINGS", "Beta", "5 #new",
         "; kept comment\r\n[settings]\r\nalpha=1 #first\r\nBETA=5 #new\r\n  ; indented\r\n\r\n[Other]\r\nbeta=9\r\n"},
        {"a new key becomes the section's last line, before the blank lines ahead of the next section",
         "[Settings]\r\nA=1\r\n\r\n\r\n[Other]\r\nX=1\r\n", "Settings", "B", "2",
         "[Settings]\r\nA=1\r\nB=2\r\n\r\n\r\n[Other]\r\nX=1\r\n"},
        {"a key known only in another section is added to the named one",
         "[Other]\r\nA=1\r\n[Settings]\r\nB=1\r\n", "Settings", "A", "2",
         "[Other]\r\nA=1\r\n[Settings]\r\nB=1\r\nA=2\r\n"},
        {"a comment that looks like the key is not the key", "[Settings]\r\n;A=1\r\n", "Settings", "A", "2",
         "[Settings]\r\n;A=1\r\nA=2\r\n"},
        {"a missing section is added at the end of the file", "[Other]\r\nX=1\r\n", "Settings", "B", "2",
         "[Other]\r\nX=1\r\n[Settings]\r\nB=2\r\n"},
        {"an empty file", "", "Settings", "B", "2", "[Settings]\r\nB=2\r\n"},
        {"a key added after a last line without line end", "[Settings]\r\nA=1", "Settings", "B", "2",
         "[Settings]\r\nA=1\r\nB=2\r\n"},
        {"a section added after a last line without line end", "[Other]\r\nX=1", "Settings", "B", "2",
         "[Other]\r\nX=1\r\n[Settings]\r\nB=2\r\n"},
        {"a replaced last line without line end gets one", "[Settings]\r\nA=1", "Settings", "A", "2",
         "[Settings]\r\nA=2\r\n"},
        {"an untouched last line without line end stays so", "[Settings]\r\nA=1\r\n[Other]\r\nX=1", "Settings", "A",
         "2", "[Settings]\r\nA=2\r\n[Other]\r\nX=1"},
        {"of duplicate keys and sections only the first key is replaced",
         "[Settings]\r\nA=1\r\nA=2\r\n[SETTINGS]\r\nA=3\r\n", "Settings", "A", "9",
         "[Settings]\r\nA=9\r\nA=2\r\n[SETTINGS]\r\nA=3\r\n"},
    };
    // The rows share no folder, so every edit starts from exactly the row's own bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder / "edit.ini";
        WriteBytes(path, c.before);
        // A successful edit reports true; the exact bytes are then compared rather than read back
        // through the API.
        EXPECT_TRUE(Platform::WriteProfileText(c.section, c.key, c.text, path.c_str()));
        EXPECT_EQ(ReadBytes(path), c.after);
    }
}

// ---------------------------------------------------------------- reading

TEST(ProfileReadTest, FindsTheKeyInItsSection) {
    struct Case {
        const char* name;
        Place place;
        const char* content;  // for Place::File
        const char* section;
        const char* key;
        std::int32_t expected;  // the fallback passed is 41
    };
    // 41 appears in none of the file contents, so a case that wrongly falls back cannot pass by
    // accident.
    constexpr std::int32_t kFallback = 41;
    const Case cases[] = {
        {"the leading integer, the comment after it ignored", Place::File,
         "[Settings]\r\nReloadKey=162 #Key to reload configuration\r\n", "Settings", "ReloadKey", 162},
        {"a value edited to a bare number", Place::File, "[Settings]\r\nReloadKey=116\r\n", "Settings", "ReloadKey",
         116},
        {"section and key in any letter case", Place::File, "[sEtTiNgS]\r\nRELOADKEY=7\r\n", "Settings", "reloadKey",
         7},
        {"blanks around key and value", Place::File, "[Settings]\r\n  ReloadKey  =  7  \r\n", "Settings",
         "ReloadKey", 7},
        {"a last line without line end", Place::File, "[Settings]\r\nReloadKey=7", "Settings", "ReloadKey", 7},
        {"LF line ends", Place::File, "[Settings]\nReloadKey=7\n", "Settings", "ReloadKey", 7},
        {"a later key of the section", Place::File, "[Settings]\r\nA=1\r\n\r\n; note\r\nReloadKey=7\r\n",
         "Settings", "ReloadKey", 7},
        {"duplicate keys: the first counts", Place::File, "[Settings]\r\nReloadKey=1\r\nReloadKey=2\r\n", "Settings",
         "ReloadKey", 1},
        {"duplicate sections: the first counts", Place::File,
         "[Settings]\r\nReloadKey=1\r\n[settings]\r\nReloadKey=2\r\n", "Settings", "ReloadKey", 1},
        {"a line without the closing bracket is no section header", Place::File,
         "[Settings]\r\nA=1\r\n[Other\r\nReloadKey=7\r\n", "Settings", "ReloadKey", 7},
        {"missing file", Place::Missing, nullptr, "Settings", "ReloadKey", kFallback},
        {"a folder in place of the file", Place::Folder, nullptr, "Settings", "ReloadKey", kFallback},
        {"a pipe in place of the file, never waited on", Place::Pipe, nullptr, "Settings", "ReloadKey", kFallback},
        {"a link to a device in place of the file", Place::Device, nullptr, "Settings", "ReloadKey", kFallback},
        {"empty file", Place::File, "", "Settings", "ReloadKey", kFallback},
        {"missing section", Place::File, "[Other]\r\nReloadKey=7\r\n", "Settings", "ReloadKey", kFallback},
        {"missing key", Place::File, "[Settings]\r\nIconGap=7\r\n", "Settings", "ReloadKey", kFallback},
        {"the key in the next section does not count", Place::File, "[Settings]\r\nA=1\r\n[Other]\r\nReloadKey=7\r\n",
         "Settings", "ReloadKey", kFallback},
        {"a key before any section does not count", Place::File, "ReloadKey=7\r\n[Settings]\r\nA=1\r\n", "Settings",
         "ReloadKey", kFallback},
        {"a commented-out key does not count", Place::File, "[Settings]\r\n;ReloadKey=7\r\n", "Settings",
         "ReloadKey", kFallback},
        {"a longer key does not match", Place::File, "[Settings]\r\nReloadKeys=7\r\n", "Settings", "ReloadKey",
         kFallback},
    };
    // Each case writes a different kind of thing at the same path name inside a fresh folder.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder / "read.ini";
        // Place::Missing matches none of these branches, so nothing is made at the path.
        if (c.place == Place::File) WriteBytes(path, c.content);
        // This puts a directory where the file should be, so opening it to read fails.
        if (c.place == Place::Folder) MakeFolders(path);
        if (c.place == Place::Pipe) MakeOdd(Odd::Pipe, path);
        if (c.place == Place::Device) MakeOdd(Odd::Device, path);
        // The fallback passed is the same in every case; only the rows where the key cannot be
        // found expect it back.
        EXPECT_EQ(Platform::ReadProfileInt(c.section, c.key, kFallback, path.c_str()), c.expected);
    }
}

TEST(ProfileReadTest, ValueTextsReadAsDocumented) {
    TempFolder folder;
    const std::string path = folder / "values.ini";
    for (const ProfileValueCase& c : kProfileValueCases) {
        // Table rows carry no name, so the trace shows the value text and the fallback instead.
        SCOPED_TRACE(testing::Message() << "value text \"" << c.text << "\", fallback " << c.fallback);
        // The same path is overwritten for each row. The value is always the key's whole line,
        // followed by CR LF.
        WriteBytes(path, std::string("[Settings]\r\nValue=") + c.text + "\r\n");
        EXPECT_EQ(Platform::ReadProfileInt("Settings", "Value", c.fallback, path.c_str()), c.expected);
    }
}

TEST(ProfileReadTest, FilesOfOtherKindsReadAsDocumented) {
    TempFolder folder;
    const std::string path = folder / "kinds.ini";
    for (const ProfileFileCase& c : kProfileFileCases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, std::string(c.bytes));
        // -7 is the fallback that every row in kProfileFileCases assumes.
        EXPECT_EQ(Platform::ReadProfileInt(c.section, c.key, -7, path.c_str()), c.expected);
    }
}

// A file is read in pieces: whatever their size (any power of two up to 64 KB,
// as 64 KB is a multiple of each), a line end, a UTF-16 surrogate pair or a
// line that falls across the end of a piece reads and rewrites as anywhere
// else. Each file has a long comment line whose line end stands at each byte
// around 64 KB, and after it a key with a character beyond U+FFFF in its name.
std::string Utf8(const std::u32string& text) {
    // The input may hold only ASCII and characters at or above U+10000, as every text in this test
    // does. Anything not ASCII is written in the four-byte form; for example, U+1D11E becomes F0
    // 9D 84 9E.
    std::string bytes;
    for (char32_t c : text) {
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else {
            bytes += static_cast<char>(0xF0 | c >> 18);
            bytes += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return bytes;
}

std::string Utf16(const std::u32string& text, bool big) {
    // The byte-order mark comes first, in the same byte order as the units that follow.
    std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
    const auto put = [&](std::uint32_t unit) {
        // For big-endian output the high byte goes first. For example, unit 0xD834 gives D8 34,
        // while little-endian gives 34 D8.
        bytes += static_cast<char>(big ? unit >> 8 : unit & 0xFF);
        bytes += static_cast<char>(big ? unit & 0xFF : unit >> 8);
    };
    for (char32_t c : text) {
        if (c < 0x10000) {
            put(c);
        } else {
            // A character beyond U+FFFF becomes a surrogate pair. For U+1D11E: 0xD11E >> 10 = 0x34
            // gives 0xD834, and 0xD11E & 0x3FF = 0x11E gives 0xDD1E.
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return bytes;
}

TEST(ProfileReadTest, WhatFallsAcrossTheEndOfAPieceReadsAsAnywhereElse) {
    struct Kind {
        const char* name;
        std::string (*encode)(const std::u32string& text);
        std::size_t unit;  // bytes a character of the comment takes
        std::size_t mark;  // bytes of the byte-order mark
    };
    const Kind kinds[] = {
        {"bytes", [](const std::u32string& t) { return Utf8(t); }, 1, 0},
        {"UTF-8 with a byte-order mark", [](const std::u32string& t) { return "\xEF\xBB\xBF" + Utf8(t); }, 1, 3},
        {"UTF-16 little-endian", [](const std::u32string& t) { return Utf16(t, false); }, 2, 2},
        {"UTF-16 big-endian", [](const std::u32string& t) { return Utf16(t, true); }, 2, 2},
    };
    // In UTF-16 the key's second character is a surrogate pair, so a piece boundary can fall
    // between its two units.
    const std::u32string key = U"k\U0001D11E";
    const auto text = [&](std::size_t comment, const std::u32string& end, const std::u32string& a) {
        // The layout is the header, a comment of `comment` x's, the key with 6, then "a" with the
        // value given, each line closed by `end`.
        return U"[Settings]" + end + U";" + std::u32string(comment, U'x') + end + key + U"=6" + end + U"a=" + a + end;
    };
    TempFolder folder;
    const std::string path = folder / "pieces.ini";
    for (const Kind& kind : kinds) {
        // Each kind is tried with CR LF, LF and CR-only line ends.
        for (const std::u32string end : {U"\r\n", U"\n", U"\r"}) {
            // 11 counts the characters "[Settings]" and ";". For UTF-16 with CR LF this gives 2 +
            // 2 * 13 = 28 bytes before the first x.
            const std::size_t before = kind.mark + kind.unit * (11 + end.size());  // up to the comment's first x
            constexpr std::size_t kPieces = 64 * 1024;
            // The step is one character's size, so in UTF-16 `at` stays on a unit boundary:
            // `before` and 64 KB are both even.
            for (std::size_t at = kPieces - 8; at <= kPieces + 8; at += kind.unit) {
                SCOPED_TRACE(testing::Message() << kind.name << ", line ends of " << end.size()
                                                << " characters, the comment's line end at byte " << at);
                // `comment` is chosen so the comment's line end starts at byte `at`. For example,
                // UTF-16 with CR LF and at 65528 gives (65528 - 28) / 2 = 32750 x's, and 28 +
                // 65500 = 65528.
                const std::size_t comment = (at - before) / kind.unit;
                WriteBytes(path, kind.encode(text(comment, end, U"5")));
                // The key is always passed in UTF-8, whatever encoding the file uses.
                EXPECT_EQ(Platform::ReadProfileInt("Settings", Utf8(key).c_str(), -7, path.c_str()), 6);
                EXPECT_EQ(Platform::ReadProfileInt("Settings", "a", -7, path.c_str()), 5);
                EXPECT_TRUE(Platform::WriteProfileText("Settings", "a", "7", path.c_str()));
                // The rewrite is expected to keep the file's encoding and mark, but to give every
                // line a CR LF end, whatever the line ends were before.
                const std::string rewritten = kind.encode(text(comment, U"\r\n", U"7"));
                EXPECT_TRUE(ReadBytes(path) == rewritten) << "the rewritten file differs";
                // Each file is about 64 KB, so stopping at the first failure keeps one fault from
                // repeating for every offset and line end.
                if (HasFailure()) return;
            }
        }
    }
}

// A load asks for one key after another; each read gives the file as it is
// at that moment, however many keys its section holds, whichever section was
// read before, and however the file was changed in between.
TEST(ProfileReadTest, ReadsOneAfterAnotherGiveTheFileAsItIsNow) {
    TempFolder folder;
    const std::string path = folder / "many.ini";
    std::string text = "[A]\r\n";
    // This makes 100 keys, k0 to k99, whose values equal their numbers, so each read checks
    // itself.
    for (int i = 0; i < 100; ++i) text += "k" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    // It then adds a second k3 that the first one must hide, an empty value, another section, and
    // a second [A] whose key must stay unseen.
    text += "k3=999\r\nempty=\r\n[B]\r\nx=1\r\n[A]\r\nlater=5\r\n";
    WriteBytes(path, text);
    for (int pass = 0; pass < 2; ++pass) {
        for (int n = 0; n < 100; ++n) {
            // The second pass reads backwards, so no result can depend on the order in which keys
            // are asked for.
            const int i = pass == 0 ? n : 99 - n;
            SCOPED_TRACE(testing::Message() << "pass " << pass << ", k" << i);
            // "K" against the file's "k" checks that key matching ignores letter case on every
            // read.
            ASSERT_EQ(Platform::ReadProfileInt("A", ("K" + std::to_string(i)).c_str(), -7, path.c_str()), i);
            if (i % 10 == 0) {
                // Every tenth key, a read of section B comes in between, in a different letter
                // case from the file.
                ASSERT_EQ(Platform::ReadProfileInt("b", "X", -7, path.c_str()), 1);
            }
        }
    }
    // An empty value gives the fallback, not 0.
    EXPECT_EQ(Platform::ReadProfileInt("A", "empty", -7, path.c_str()), -7);
    EXPECT_EQ(Platform::ReadProfileInt("A", "missing", -7, path.c_str()), -7);
    EXPECT_EQ(Platform::ReadProfileInt("A", "later", -7, path.c_str()), -7) << "only the first section of a name";

    // The same size, another value: the change is seen.
    std::string changed = text;
    // The replacement has the same length, so the file keeps its size while a value changes; the
    // next read must still see the new value.
    changed.replace(changed.find("k5=5\r\n"), 6, "k5=6\r\n");
    WriteBytes(path, changed);
    EXPECT_EQ(Platform::ReadProfileInt("A", "k5", -7, path.c_str()), 6);
    // Reads following a write through the API must see the written value and leave neighbouring
    // keys intact.
    ASSERT_TRUE(Platform::WriteProfileText("A", "k7", "70", path.c_str()));
    EXPECT_EQ(Platform::ReadProfileInt("A", "k7", -7, path.c_str()), 70);
    EXPECT_EQ(Platform::ReadProfileInt("A", "k8", -7, path.c_str()), 8);
    // Once the file is removed, every later read must give the fallback.
    std::remove(path.c_str());
    EXPECT_EQ(Platform::ReadProfileInt("A", "k8", -7, path.c_str()), -7) << "a file that is gone holds no keys";
}

// A lone surrogate of a UTF-16 file reads as U+FFFD, and what follows it as
// itself, a line end too.
template <std::size_t N>
std::string Literal(const char (&bytes)[N]) {
    // N - 1 drops only the literal's terminating NUL and keeps every NUL inside it, where a const
    // char* constructor would stop at the first one.
    return std::string(bytes, N - 1);
}

TEST(ProfileReadTest, ALoneSurrogateReadsAsTheReplacementCharacter) {
    TempFolder folder;
    const std::string path = folder / "lone.ini";
    // In this file a lone surrogate is the whole key, so the key asked for is U+FFFD written in
    // UTF-8.
    WriteBytes(path, Literal("\xFF\xFE[\0S\0]\0\r\0\n\0\x00\xD8=\0" "5\0\r\0\n\0\x1E\xDD=\0" "6\0"));
    EXPECT_EQ(Platform::ReadProfileInt("S", "\xEF\xBF\xBD", -7, path.c_str()), 5);
    // Here the surrogate stands between the value 5 and a CR-only line end. Reading "j" shows the
    // CR after it still ends the line, and reading "k" gives 5 because the digits stop at the
    // replacement character.
    WriteBytes(path, Literal("\xFF\xFE[\0S\0]\0\r\0k\0=\0" "5\0\x00\xD8\r\0j\0=\0" "6\0"));
    EXPECT_EQ(Platform::ReadProfileInt("S", "j", -7, path.c_str()), 6);
    EXPECT_EQ(Platform::ReadProfileInt("S", "k", -7, path.c_str()), 5);
}

TEST(ProfileWriteTest, AFileWithAByteOrderMarkKeepsItsEncoding) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"UTF-8", "\xef\xbb\xbf[S]\r\nk=1\r\n", "\xef\xbb\xbf[S]\r\nk=2\r\n"},
        {"UTF-16 little-endian", std::string("\xff\xfe[\0S\0]\0\n\0\xe9\0=\0" "1\0", 16),
         std::string("\xff\xfe[\0S\0]\0\r\0\n\0\xe9\0=\0" "1\0\r\0\n\0k\0=\0" "2\0\r\0\n\0", 32)},
        {"UTF-16 big-endian", std::string("\xfe\xff\0[\0S\0]\0\n", 10),
         std::string("\xfe\xff\0[\0S\0]\0\r\0\n\0k\0=\0" "2\0\r\0\n", 22)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder / "marked.ini";
        WriteBytes(path, c.before);
        EXPECT_TRUE(Platform::WriteProfileText("S", "k", "2", path.c_str()));
        // The expected bytes show LF turned into CR LF and the last line closed, all in the file's
        // own encoding.
        EXPECT_EQ(ReadBytes(path), c.after);
        // Reading back through the API shows the rewritten file still parses in its encoding.
        EXPECT_EQ(Platform::ReadProfileInt("S", "k", -7, path.c_str()), 2);
    }
}

}  // namespace
}  // namespace settings_test
