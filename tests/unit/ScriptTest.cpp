// Reading scripts: what each command becomes, and where errors are reported.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/Script.h"

namespace {

std::vector<ScriptCommand> Parse(const std::string& text, SimEdition edition = SimEdition::III) {
    std::vector<ScriptCommand> commands;
    std::string error;
    EXPECT_TRUE(ParseScript(text, "s.txt", edition, &commands, &error)) << error;
    return commands;
}

std::string ErrorOf(const std::string& text, SimEdition edition = SimEdition::III) {
    std::vector<ScriptCommand> commands;
    std::string error;
    EXPECT_FALSE(ParseScript(text, "s.txt", edition, &commands, &error)) << text;
    return error;
}

TEST(Script, CommentsBlankLinesAndLineNumbers) {
    const std::vector<ScriptCommand> commands = Parse("# a drive\n\n  enter car   # comment\r\nframes 3\n\tleave\n");
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].op, ScriptOp::Enter);
    EXPECT_FALSE(commands[0].on);
    EXPECT_EQ(commands[0].line, 3);
    EXPECT_EQ(commands[1].op, ScriptOp::Frames);
    EXPECT_EQ(commands[1].a, 3);
    EXPECT_EQ(commands[2].op, ScriptOp::OnFoot);
    EXPECT_EQ(commands[2].line, 5);
}

TEST(Script, WaitRunsFramesUntilTheTimeHasPassed) {
    struct Case {
        const char* text;
        std::int64_t frames;
    };
    const Case cases[] = {{"wait 1000", 50}, {"wait 30", 2}, {"wait 0", 0}, {"wait 1", 1},
                          {"frame-ms 7\nwait 100", 15}, {"frame-ms 0\nwait 0", 0}, {"frame-ms 4294967295\nwait 4294967295", 1}};
    for (const Case& c : cases) {
        const std::vector<ScriptCommand> commands = Parse(c.text);
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(commands.back().op, ScriptOp::Frames) << c.text;
        EXPECT_EQ(commands.back().a, c.frames) << c.text;
    }
}

TEST(Script, ArgumentsAndTheirForms) {
    const std::vector<ScriptCommand> commands =
        Parse("vehicle-field 0x594 4 0xFFFFFFFF\nvehicle-field 561 1 -1\ntimestep -inf\ntimestep nan\nfreeze c 1\n"
              "renderer stop\nenter bike\nstation -128\npending -2147483648\n",
              SimEdition::SA);
    ASSERT_EQ(commands.size(), 9u);
    EXPECT_EQ(commands[0].a, 0x594);
    EXPECT_EQ(commands[0].b, 4);
    EXPECT_EQ(commands[0].c, 0xFFFFFFFFLL);
    EXPECT_EQ(commands[1].a, 561);
    EXPECT_EQ(commands[1].c, -1);
    EXPECT_TRUE(std::isinf(commands[2].f) && commands[2].f < 0);
    EXPECT_TRUE(std::isnan(commands[3].f));
    EXPECT_EQ(commands[4].which, 'c');
    EXPECT_TRUE(commands[4].on);
    EXPECT_FALSE(commands[5].on);
    EXPECT_TRUE(commands[6].on);
    EXPECT_EQ(commands[7].a, -128);
    EXPECT_EQ(commands[8].a, -2147483648LL);
}

TEST(Script, FileWriteKeepsTheRestOfTheLineWithEscapes) {
    const std::vector<ScriptCommand> commands =
        Parse("file-write data\\x.ini ReloadKey=65 #A key\\r\\n\\tnext\\\\\r\nfile-write a.txt\nfile-delete data/x.ini\n");
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].op, ScriptOp::FileWrite);
    EXPECT_EQ(commands[0].path, "data/x.ini");
    EXPECT_EQ(commands[0].text, "ReloadKey=65 #A key\r\n\tnext\\");
    EXPECT_EQ(commands[1].text, "");
    EXPECT_EQ(commands[2].op, ScriptOp::FileDelete);
    EXPECT_EQ(commands[2].path, "data/x.ini");
}

TEST(Script, ErrorsNameFileAndLine) {
    EXPECT_EQ(ErrorOf("frames 1\nframes 1 2\n"), "s.txt:2: 'frames' takes 1 argument (N), got 2");
    EXPECT_EQ(ErrorOf("\n\nscreen 1 x\n"), "s.txt:3: 'screen': 'x' is not a whole number");
    EXPECT_EQ(ErrorOf("station 128", SimEdition::SA), "s.txt:1: 'station': 128 is out of range -128..127");
    EXPECT_EQ(ErrorOf("station -1", SimEdition::VC), "s.txt:1: 'station': -1 is out of range 0..255");
    EXPECT_EQ(ErrorOf("frames 0x10"), "s.txt:1: 'frames': '0x10' is not a whole number");
    EXPECT_EQ(ErrorOf("snapshot"), "s.txt:1: 'snapshot' takes 1 argument (FILE), got 0");
    EXPECT_EQ(ErrorOf("file-write ../a.ini x"), "s.txt:1: 'file-write': ../a.ini leaves the game directory");
    EXPECT_EQ(ErrorOf("file-delete /etc/passwd"),
              "s.txt:1: 'file-delete': /etc/passwd is not a path relative to the game directory");
    EXPECT_EQ(ErrorOf("file-write a.ini bad \\q"), "s.txt:1: 'file-write': unknown escape \\q");
    EXPECT_EQ(ErrorOf("key 256 down"), "s.txt:1: 'key': 256 is out of range 0..255");
    EXPECT_EQ(ErrorOf("Frames 1"), "s.txt:1: unknown command 'Frames'");
}

}  // namespace
