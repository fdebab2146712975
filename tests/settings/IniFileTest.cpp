// IniFile on its own: the rewrite pass that puts the header line first,
// drops comment lines and spaces the sections apart, the writing of one
// integer key with its comment, and a new file made and moved only where
// nothing stands.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "settings/IniFile.h"

namespace settings_test {
namespace {

// Where the test puts the file before the pass: a file with the case's bytes, nothing, or a folder
// at its path.
enum class FilePlace { File, Missing, Folder };

// One rewrite-pass case; before and after are read only for FilePlace::File, and the other places
// are checked by comparing folder snapshots instead.
struct RewriteCase {
    const char* name;
    FilePlace place;
    std::string header;
    std::string before;  // the file's bytes, for FilePlace::File
    std::string after;   // the file's bytes after the pass, for FilePlace::File
};

std::vector<RewriteCase> RewriteCases() {
    // Every File case with a non-empty header expects it first, in this CR LF form, whatever line
    // end the header text had.
    const std::string h = "; H\r\n";  // the header "; H\n" as written
    // A line of 600 characters whose 512th character starts a second piece.
    const std::string head = "k=" + std::string(509, 'a');  // the first piece: 511 characters
    // Each tail is 89 characters, so head plus a tail is the 600-character line, with the tail's
    // first character at position 512.
    const std::string tailComment = ";" + std::string(88, 'b');
    const std::string tailHash = "#" + std::string(88, 'b');
    const std::string tailSection = "[X]" + std::string(86, 'b');
    // When a dropped comment piece held the line's CR LF, the head before it loses its line end
    // and runs straight into the next line, as the ';' and '#' piece cases expect.
    return {
        {"a blank line before the second and every later section header", FilePlace::File, "; H\n",
         "[A]\r\nx=1\r\n[B]\r\ny=2\r\n[C]\r\nz=3\r\n", h + "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n\r\n[C]\r\nz=3\r\n"},
        {"none before the first section header, even after other lines", FilePlace::File, "; H\n",
         "k=0\r\n[A]\r\nx=1\r\n", h + "k=0\r\n[A]\r\nx=1\r\n"},
        {"an existing blank line before a section header is kept and one added", FilePlace::File, "; H\n",
         "[A]\r\n\r\n[B]\r\n", h + "[A]\r\n\r\n\r\n[B]\r\n"},
        {"comment lines go, an indented comment and blank lines stay", FilePlace::File, "; H\n",
         "[A]\r\n; semicolon\r\n# hash\r\n  ; indented\r\n\r\nx=1\r\n\r\n;[B] commented out\r\n#\r\n;\r\n",
         h + "[A]\r\n  ; indented\r\n\r\nx=1\r\n\r\n"},
        {"a header without final LF gets one", FilePlace::File, "; H", "[A]\r\nx=1\r\n", h + "[A]\r\nx=1\r\n"},
        {"an empty header adds nothing; comments still go", FilePlace::File, "", "; old\r\n[A]\r\n#x\r\nx=1\r\n",
         "[A]\r\nx=1\r\n"},
        {"the header of an earlier pass is not doubled", FilePlace::File, "; tovrala.ini - Tovrala Configuration\n",
         "; tovrala.ini - Tovrala Configuration\r\n[Settings]\r\nA=1\r\n",
         "; tovrala.ini - Tovrala Configuration\r\n[Settings]\r\nA=1\r\n"},
        {"an empty file gets the header alone", FilePlace::File, "; H\n", "", h},
        {"a last line without line end stays so", FilePlace::File, "; H\n", "[A]\r\nx=1", h + "[A]\r\nx=1"},
        {"LF line ends come out as CR LF", FilePlace::File, "; H\n", "[A]\nx=1\n\n[B]\n", h + "[A]\r\nx=1\r\n\r\n\r\n[B]\r\n"},
        {"a line of 511 characters and its line end stay one line", FilePlace::File, "; H\n",
         "[A]\r\n" + head + "\r\n; c\r\n", h + "[A]\r\n" + head + "\r\n"},
        {"a later piece of a long line that starts with ';' goes", FilePlace::File, "; H\n",
         "[A]\r\n" + head + tailComment + "\r\nz=1\r\n", h + "[A]\r\n" + head + "z=1\r\n"},
        {"a later piece of a long line that starts with '#' goes", FilePlace::File, "; H\n",
         "[A]\r\n" + head + tailHash + "\r\nz=1\r\n", h + "[A]\r\n" + head + "z=1\r\n"},
        {"a later piece that starts with '[' is a section header with a blank line before it", FilePlace::File, "; H\n",
         "[A]\r\n" + head + tailSection + "\r\n", h + "[A]\r\n" + head + "\r\n" + tailSection + "\r\n"},
        {"a later piece that starts with '[' as the first section header", FilePlace::File, "; H\n",
         head + tailSection + "\r\n[B]\r\n", h + head + tailSection + "\r\n\r\n[B]\r\n"},
        {"a missing file: nothing is created", FilePlace::Missing, "; H\n", "", ""},
        {"a folder in place of the file: nothing changes", FilePlace::Folder, "; H\n", "", ""},
    };
}

// Each case gets a fresh folder, so cases cannot see each other's files.
TEST(IniFileTest, RewriteWithHeader) {
    for (const RewriteCase& c : RewriteCases()) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder / "tovrala.ini";
        if (c.place == FilePlace::File) WriteBytes(path, c.before);
        if (c.place == FilePlace::Folder) MakeFolders(path);
        // Taken after setup: for the Missing and Folder cases the pass must leave the folder's
        // entries and contents exactly as they were.
        const auto before = Snapshot(folder.Path());

        IniFile(path.c_str()).RewriteWithHeader(c.header.c_str());

        if (c.place == FilePlace::File) EXPECT_EQ(ReadBytes(path), c.after);
        else EXPECT_EQ(Snapshot(folder.Path()), before);
    }
}

// Besides the file's bytes, each case reads the value back, so a comment after the value must not
// spoil the integer read.
TEST(IniFileTest, WriteIntPutsTheCommentAfterTheValue) {
    struct Case {
        const char* name;
        std::int32_t value;
        std::optional<std::string> comment;  // nothing: no comment given
        std::string line;                    // the key's line in the file
    };
    // 200 characters is well past what fits, so the cut shows in the expected line.
    const std::string longComment(200, 'c');
    const Case cases[] = {
        {"value and comment", 162, "Key to reload configuration", "K=162 #Key to reload configuration"},
        {"an empty comment writes the value alone", -7, "", "K=-7"},
        {"no comment writes the value alone", INT32_MIN, std::nullopt, "K=-2147483648"},
        // The value text holds at most 127 characters: "1 #" and 124 of the comment.
        {"a long comment is cut to fit the value text", 1, longComment, "K=1 #" + std::string(124, 'c')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder / "tovrala.ini";
        const IniFile file(path.c_str());
        // A missing comment is passed as a null pointer, separate from the empty-string case, and
        // both must give the bare value.
        file.WriteInt("Settings", "K", c.value, c.comment ? c.comment->c_str() : nullptr);
        // The folder starts empty, so the file is made with just the section line and the key
        // line, each ended by CR LF.
        EXPECT_EQ(ReadBytes(path), "[Settings]\r\n" + c.line + "\r\n");
        // Lower-case section and key names still find the value, so the lookup ignores letter
        // case; the default 99 differs from every case's value, so a failed read would show.
        EXPECT_EQ(file.GetInt("settings", "k", 99), c.value);
    }
}

// An empty file counts as existing; a folder at the name or nothing there does not.
TEST(IniFileTest, ExistsOnlyForAFile) {
    TempFolder folder;
    WriteBytes(folder / "file.ini", "");
    MakeFolders(folder / "folder.ini");
    EXPECT_TRUE(IniFile((folder / "file.ini").c_str()).Exists());
    EXPECT_FALSE(IniFile((folder / "folder.ini").c_str()).Exists());
    EXPECT_FALSE(IniFile((folder / "absent.ini").c_str()).Exists());
}

// What a test puts at the name a new file is made at or moved to.
enum class Standing { Nothing, File, Folder, LinkToNothing, LinkToAFile, OtherLetterCase, NoFolderAbove };

// One Standing with the results expected from CreateNew and from MoveTo at that name.
struct NewNameCase {
    const char* name;
    Standing standing;
    Platform::NewFile made;  // CreateNew there
    bool moved;              // MoveTo there
};

// Only a free name gives Created and a successful move; a missing parent folder is a failure
// rather than a taken name, and a file whose name differs only in letter case counts as taking it.
const NewNameCase kNewNameCases[] = {
    {"nothing", Standing::Nothing, Platform::NewFile::Created, true},
    {"a file", Standing::File, Platform::NewFile::NameTaken, false},
    {"a folder", Standing::Folder, Platform::NewFile::NameTaken, false},
    {"a symbolic link that points nowhere", Standing::LinkToNothing, Platform::NewFile::NameTaken, false},
    {"a symbolic link to a file", Standing::LinkToAFile, Platform::NewFile::NameTaken, false},
    {"a file of the name in other letters' case", Standing::OtherLetterCase, Platform::NewFile::NameTaken, false},
    {"no folder for the name", Standing::NoFolderAbove, Platform::NewFile::Failed, false},
};

// The name in the folder, with what the case puts there.
std::string PutAtName(const TempFolder& folder, Standing standing) {
    // The path the plugin's file would take; the other Standing values build something at or
    // around it.
    const std::string name = folder / "tovrala.ini";
    switch (standing) {
        case Standing::Nothing: break;
        case Standing::File: WriteBytes(name, "the player's own"); break;
        case Standing::Folder: MakeFolders(name); break;
        // The link points at a name that does not exist; the tests check afterwards that nowhere
        // never appears, so following the link would show.
        case Standing::LinkToNothing: EXPECT_EQ(symlink((folder / "nowhere").c_str(), name.c_str()), 0); break;
        case Standing::LinkToAFile:
            WriteBytes(folder / "target", "the player's own");
            EXPECT_EQ(symlink((folder / "target").c_str(), name.c_str()), 0);
            break;
        // Only the upper-case name is written: tovrala.ini itself stays absent, yet CreateNew and
        // MoveTo must treat it as taken.
        case Standing::OtherLetterCase: WriteBytes(folder / "TOVRALA.INI", "the player's own"); break;
        // Nothing is made here; the returned path lies under a folder that does not exist.
        case Standing::NoFolderAbove: return folder / "missing/tovrala.ini";
    }
    return name;
}

// A new file is made, and a file moved, only where nothing stands at the
// name: what stands there is never replaced, cut, followed or removed, and a
// file that could not move keeps its own name.
TEST(IniFileTest, NewFilesAndMovesTakeOnlyAFreeName) {
    // Each case runs twice in fresh folders: first CreateNew at the name, then MoveTo onto it from
    // another file.
    for (const NewNameCase& c : kNewNameCases) {
        SCOPED_TRACE(c.name);
        {
            TempFolder folder;
            const std::string name = PutAtName(folder, c.standing);
            const auto before = Snapshot(folder.Path());
            EXPECT_EQ(IniFile(name.c_str()).CreateNew(), c.made);
            // A created file must be empty, and it is removed so the folder can be compared with
            // the snapshot from before the call.
            if (c.made == Platform::NewFile::Created) {
                EXPECT_EQ(ReadBytes(name), "");
                std::filesystem::remove(name);
            }
            EXPECT_EQ(Snapshot(folder.Path()), before);
            // A create that followed the dangling link would have made this file.
            EXPECT_FALSE(std::filesystem::exists(folder / "nowhere"));
        }
        {
            TempFolder folder;
            const std::string name = PutAtName(folder, c.standing);
            WriteBytes(folder / "fresh", "the plugin's");
            // The expected folder starts as the current one, fresh included; a failed move must
            // change nothing.
            auto expected = Snapshot(folder.Path());
            const bool moved = IniFile((folder / "fresh").c_str()).MoveTo(IniFile(name.c_str()));
            EXPECT_EQ(moved, c.moved);
            // On success fresh is gone and tovrala.ini holds its bytes; any other outcome keeps
            // fresh under its own name.
            if (moved) {
                expected.erase("fresh");
                expected["tovrala.ini"] = "the plugin's";
            }
            EXPECT_EQ(Snapshot(folder.Path()), expected);
            EXPECT_FALSE(std::filesystem::exists(folder / "nowhere"));
        }
    }
}

}  // namespace
}  // namespace settings_test
