// Text-mode files as the Windows C runtime keeps them: reading turns CR LF
// into LF and stops at Ctrl-Z, writing turns LF into CR LF, and a line longer
// than the buffer comes in pieces.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "platform/Platform.h"

namespace settings_test {
namespace {

using namespace std::string_literals;

// Each case writes raw bytes to disk, opens them for reading, and expects successive ReadTextLine
// calls to yield the pieces in order and then report the end.
TEST(TextFileTest, ReadsPiecesInTextMode) {
    struct Case {
        const char* name;
        std::string bytes;  // the file as it lies on disk
        int size;           // the buffer given to each read
        // Each piece is what one read must yield. With size 4 at most 3 characters fit before the
        // terminating NUL, so "abcdefg\r\nh\r\n" reads as "abc", "def", "g\n", "h\n". With size 3,
        // "ab\r\ncd" fills "ab", and the CR LF then arrives alone as "\n".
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
    // Every case gets its own folder, so no file is left over from an earlier case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder / "text.txt";
        WriteBytes(path, c.bytes);
        Platform::TextFile* file = Platform::OpenTextFile(path.c_str(), false);
        ASSERT_NE(file, nullptr);
        std::vector<char> buffer(static_cast<std::size_t>(c.size));
        for (const std::string& piece : c.pieces) {
            // Filling with 'Z' means a missing terminator after the piece shows as 'Z' rather than
            // as a zero left by an earlier read.
            std::memset(buffer.data(), 'Z', buffer.size());
            // On success the call must return the very buffer it was given, not a copy or another
            // pointer.
            ASSERT_EQ(Platform::ReadTextLine(file, buffer.data(), c.size), buffer.data());
            // The comparison uses the piece's length rather than the first NUL, so pieces that
            // hold NUL bytes are checked whole.
            EXPECT_EQ(std::string(buffer.data(), piece.size()), piece);
            EXPECT_EQ(buffer[piece.size()], '\0');
        }
        EXPECT_EQ(Platform::ReadTextLine(file, buffer.data(), c.size), nullptr);
        // Once the end is reached, later reads must keep reporting it instead of reading on.
        EXPECT_EQ(Platform::ReadTextLine(file, buffer.data(), c.size), nullptr) << "a second read after the end";
        Platform::CloseTextFile(file);
    }
}

// The file starts with old content, so opening it for writing must empty it before anything is
// added.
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
        // An empty text must also count as a successful write, while adding no bytes.
        for (const char* text : c.texts) EXPECT_TRUE(Platform::WriteText(file, text));
        Platform::CloseTextFile(file);
        // ReadBytes reads in binary mode, so every CR added by the translation is seen as it lies
        // on disk.
        EXPECT_EQ(ReadBytes(path), c.bytes);
    }
}

// Each case asks for a file where none can be opened, and expects both a null handle and a folder
// left exactly as it was.
TEST(TextFileTest, OpenFailsWhereThereIsNoFile) {
    struct Case {
        const char* name;
        const char* relative;
        Odd odd;  // what stands at the path
        bool forWriting;
    };
    const Case cases[] = {
        {"reading a missing file", "absent.txt", Odd::Nothing, false},
        {"reading a folder", "folder", Odd::Folder, false},
        {"writing over a folder", "folder", Odd::Folder, true},
        {"writing into a missing folder", "absent/file.txt", Odd::Nothing, true},
        // Never waiting for the other end of a pipe, never reading a device's endless bytes.
        {"reading a pipe", "pipe", Odd::Pipe, false},
        {"writing into a pipe", "pipe", Odd::Pipe, true},
        {"reading a link to a device", "zero", Odd::Device, false},
        {"writing through a link to a device", "zero", Odd::Device, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder / c.relative;
        MakeOdd(c.odd, path);
        // The snapshot taken before opening lets the check after it catch any side effect, such as
        // a created "absent" folder or an emptied file.
        const auto before = Snapshot(folder.Path());
        Platform::TextFile* file = Platform::OpenTextFile(path.c_str(), c.forWriting);
        EXPECT_EQ(file, nullptr);
        // A handle opened by mistake is still closed, so the later cases are not disturbed.
        if (file != nullptr) Platform::CloseTextFile(file);
        EXPECT_EQ(Snapshot(folder.Path()), before);
    }
}

// Windows finds files and folders without regard to letter case; so do the stand-ins.
TEST(TextFileTest, FilesAndFoldersAreFoundInAnyLetterCase) {
    TempFolder folder;
    MakeFolders(folder / "Quarnsby_Mods/TOVRALA");
    WriteBytes(folder / "Quarnsby_Mods/TOVRALA/Radio_SA.TXT", "found\r\n");
    // The path differs in letter case from what was made on disk and uses backslashes, so every
    // lookup below must map the separators and match names without regard to case.
    const std::string data = folder / "quarnsby_mods\\Tovrala";

    EXPECT_EQ(Platform::FileAttributes(data.c_str()), Platform::kFolderAttribute);
    Platform::TextFile* file = Platform::OpenTextFile((data + "\\radio_sa.txt").c_str(), false);
    ASSERT_NE(file, nullptr);
    char buffer[16];
    // Sixteen bytes hold "found\n" and its NUL in a single read.
    ASSERT_NE(Platform::ReadTextLine(file, buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "found\n");
    Platform::CloseTextFile(file);

    // A new file goes into the folder found, under the name given.
    file = Platform::OpenTextFile((data + "\\New.txt").c_str(), true);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(Platform::WriteText(file, "x"));
    Platform::CloseTextFile(file);
    // The new file keeps its name as given, "New.txt", and goes inside the existing TOVRALA folder
    // rather than into a second folder spelled "Tovrala".
    const std::map<std::string, std::string> expected = {
        {"Quarnsby_Mods", "<folder>"},
        {"Quarnsby_Mods/TOVRALA", "<folder>"},
        {"Quarnsby_Mods/TOVRALA/Radio_SA.TXT", "found\r\n"},
        {"Quarnsby_Mods/TOVRALA/New.txt", "x"},
    };
    EXPECT_EQ(Snapshot(folder.Path()), expected);

    // The profile calls edit the file found rather than make another.
    EXPECT_TRUE(Platform::WriteProfileText("S", "k", "4", (data + "\\RADIO_SA.txt").c_str()));
    // Section and key are read back in a different case from how they were written. The default -7
    // would show if the entry were not found.
    EXPECT_EQ(Platform::ReadProfileInt("s", "K", -7, (data + "\\radio_sa.TXT").c_str()), 4);
    // An unchanged count of entries shows that the profile calls made no second, differently cased
    // file.
    EXPECT_EQ(Snapshot(folder.Path()).size(), expected.size());
    // A missing name inside a folder that does exist must still be reported as invalid.
    EXPECT_EQ(Platform::FileAttributes((folder / "quarnsby_mods\\absent").c_str()), Platform::kInvalidFileAttributes);
}

}  // namespace
}  // namespace settings_test
