// Text-mode files as the Windows C runtime keeps them: reading turns CR LF
// into LF and stops at Ctrl-Z, writing turns LF into CR LF, and a line longer
// than the buffer comes in pieces.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "platform/Platform.h"

namespace settings_test {
namespace {

using namespace std::string_literals;

TEST(TextFileTest, ReadsPiecesInTextMode) {
    struct Case {
        const char* name;
        std::string bytes;  // the file as it lies on disk
        int size;           // the buffer given to each read
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"CR LF reads as LF", "a\r\nbc\r\n", 512, {"a\n", "bc\n"}},
        {"LF alone stays LF", "a\nb\n", 512, {"a\n", "b\n"}},
        {"a lone CR is kept", "a\rb\r\nc\r", 512, {"a\rb\n", "c\r"}},
        {"CR CR LF reads as CR LF", "a\r\r\nb", 512, {"a\r\n", "b"}},
        {"a last line without line end", "a\r\nlast", 512, {"a\n", "last"}},
        {"Ctrl-Z ends the read", "ab\x1A" "cd\r\nef\r\n", 512, {"ab"}},
        {"Ctrl-Z at a line start ends the read", "ab\r\n\x1A" "cd\r\n", 512, {"ab\n"}},
        {"Ctrl-Z after a lone CR", "ab\r\x1A" "cd", 512, {"ab\r"}},
        {"an empty file gives nothing", "", 512, {}},
        {"at most size - 1 characters a piece", "abcdefg\r\nh\r\n", 4, {"abc", "def", "g\n", "h\n"}},
        {"a CR LF split from its line", "ab\r\ncd", 3, {"ab", "\n", "cd"}},
        {"NUL bytes are read as characters", "a\0b\r\n\0\r\nc"s, 512, {"a\0b\n"s, "\0\n"s, "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder / "text.txt";
        WriteBytes(path, c.bytes);
        Platform::TextFile* file = Platform::OpenTextFile(path.c_str(), false);
        ASSERT_NE(file, nullptr);
        std::vector<char> buffer(static_cast<std::size_t>(c.size));
        for (const std::string& piece : c.pieces) {
            std::memset(buffer.data(), 'Z', buffer.size());
            ASSERT_EQ(Platform::ReadTextLine(file, buffer.data(), c.size), buffer.data());
            EXPECT_EQ(std::string(buffer.data(), piece.size()), piece);
            EXPECT_EQ(buffer[piece.size()], '\0');
        }
        EXPECT_EQ(Platform::ReadTextLine(file, buffer.data(), c.size), nullptr);
        EXPECT_EQ(Platform::ReadTextLine(file, buffer.data(), c.size), nullptr) << "a second read after the end";
        Platform::CloseTextFile(file);
    }
}

TEST(TextFileTest, WritesLfAsCrLfIntoAnEmptiedFile) {
    struct Case {
        const char* name;
        std::vector<const char*> texts;  // one WriteText call each
        std::string bytes;               // the file afterwards
    };
    const Case cases[] = {
        {"LF becomes CR LF", {"a\nb"}, "a\r\nb"},
        {"blank lines", {"\n\n"}, "\r\n\r\n"},
        {"a CR before LF stays, and LF still gets its CR", {"a\r\nb\n"}, "a\r\r\nb\r\n"},
        {"a lone CR stays", {"x\ry"}, "x\ry"},
        {"several writes follow each other", {"one\n", "", "two\n"}, "one\r\ntwo\r\n"},
        {"nothing written leaves an empty file", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder / "text.txt";
        WriteBytes(path, "old content that must go\r\n");
        Platform::TextFile* file = Platform::OpenTextFile(path.c_str(), true);
        ASSERT_NE(file, nullptr);
        for (const char* text : c.texts) EXPECT_TRUE(Platform::WriteText(file, text));
        Platform::CloseTextFile(file);
        EXPECT_EQ(ReadBytes(path), c.bytes);
    }
}

TEST(TextFileTest, OpenFailsWhereThereIsNoFile) {
    struct Case {
        const char* name;
        const char* relative;
        bool makeFolder;  // a folder stands at the path
        bool forWriting;
    };
    const Case cases[] = {
        {"reading a missing file", "absent.txt", false, false},
        {"reading a folder", "folder", true, false},
        {"writing over a folder", "folder", true, true},
        {"writing into a missing folder", "absent/file.txt", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder / c.relative;
        if (c.makeFolder) MakeFolders(path);
        const auto before = Snapshot(folder.Path());
        Platform::TextFile* file = Platform::OpenTextFile(path.c_str(), c.forWriting);
        EXPECT_EQ(file, nullptr);
        if (file != nullptr) Platform::CloseTextFile(file);
        EXPECT_EQ(Snapshot(folder.Path()), before);
    }
}

}  // namespace
}  // namespace settings_test
