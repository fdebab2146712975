// Reading scripts: what each command becomes, and where errors are reported.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim/script/Script.h"

namespace {

// Parses text as file "s.txt" and expects success, printing the parser's error if it fails. The
// commands are returned either way, so a later ASSERT on their count stops the test.
std::vector<ScriptCommand> Parse(const std::string& text, Edition edition = Edition::III) {
    std::vector<ScriptCommand> commands;
    std::string error;
    EXPECT_TRUE(ParseScript(text, "s.txt", edition, &commands, &error)) << error;
    return commands;
}

// The reverse of Parse: it expects ParseScript to refuse the text and returns the error, which
// begins with "s.txt:LINE:".
std::string ErrorOf(const std::string& text, Edition edition = Edition::III) {
    std::vector<ScriptCommand> commands;
    std::string error;
    EXPECT_FALSE(ParseScript(text, "s.txt", edition, &commands, &error)) << text;
    return error;
}

TEST(Script, CommentsBlankLinesAndLineNumbers) {
    const std::vector<ScriptCommand> commands = Parse("# a drive\n\n  enter car   # comment\r\nframes 3\n\tleave\n");
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].name, "enter");
    // "enter car" leaves bike false; "enter bike" sets it in ArgumentsAndTheirForms.
    EXPECT_FALSE(commands[0].bike);
    EXPECT_EQ(commands[0].line, 3);
    EXPECT_EQ(commands[1].name, "frames");
    EXPECT_EQ(commands[1].frames, 3);
    EXPECT_EQ(commands[2].name, "leave");
    // leave shares on-foot's action rather than having one of its own.
    EXPECT_EQ(commands[2].action, Parse("on-foot")[0].action);
    EXPECT_EQ(commands[2].line, 5);
}

TEST(Script, WaitRunsFramesUntilTheTimeHasPassed) {
    struct Case {
        const char* text;
        std::int64_t frames;
    };
    // The counts round up wait's time divided by frame-ms, and without frame-ms they fit 20 ms.
    // 1000 gives 50, 30 gives 1.5 and so 2, and 100 at 7 ms gives 14.3 and so 15. wait 0 runs none
    // even at frame-ms 0, and 4294967295 at 4294967295 gives exactly 1.
    const Case cases[] = {{"wait 1000", 50}, {"wait 30", 2}, {"wait 0", 0}, {"wait 1", 1},
                          {"frame-ms 7\nwait 100", 15}, {"frame-ms 0\nwait 0", 0}, {"frame-ms 4294967295\nwait 4294967295", 1}};
    for (const Case& c : cases) {
        const std::vector<ScriptCommand> commands = Parse(c.text);
        ASSERT_FALSE(commands.empty());
        // A wait becomes the frames action with a count, so it is compared with what "frames 1"
        // becomes.
        EXPECT_EQ(commands.back().action, Parse("frames 1")[0].action) << c.text;
        EXPECT_EQ(commands.back().frames, c.frames) << c.text;
    }
}

TEST(Script, ArgumentsAndTheirForms) {
    const std::vector<ScriptCommand> commands =
        Parse("vehicle-field 0x594 4 0xFFFFFFFF\nvehicle-field 561 1 -1\ntimestep -inf\ntimestep nan\nfreeze c 1\n"
              "renderer stop\nenter bike\nstation -128\npending -2147483648\n",
              Edition::SA);
    ASSERT_EQ(commands.size(), 9u);
    EXPECT_EQ(commands[0].offset, 0x594u);
    EXPECT_EQ(commands[0].bytes, 4u);
    // Hex 0xFFFFFFFF stays 4294967295 rather than wrapping to -1, while a decimal -1 in a 1-byte
    // field stays -1.
    EXPECT_EQ(commands[0].value, 0xFFFFFFFFLL);
    EXPECT_EQ(commands[1].offset, 561u);
    EXPECT_EQ(commands[1].value, -1);
    EXPECT_TRUE(std::isinf(commands[2].timeStep) && commands[2].timeStep < 0);
    EXPECT_TRUE(std::isnan(commands[3].timeStep));
    EXPECT_EQ(commands[4].freezeFlag, 'c');
    EXPECT_TRUE(commands[4].flag);
    EXPECT_FALSE(commands[5].start);
    EXPECT_TRUE(commands[6].bike);
    EXPECT_EQ(commands[7].value, -128);
    // The lowest 32-bit value is accepted by pending without overflow.
    EXPECT_EQ(commands[8].value, -2147483648LL);
}

// A number beyond the float range is the infinity it rounds to, as "inf" is;
// one below the smallest float is the zero it rounds to.
TEST(Script, ATimeStepIsTheFloatItRoundsTo) {
    const struct {
        const char* text;
        float expected;
    } cases[] = {
        {"1e39", std::numeric_limits<float>::infinity()},   {"inf", std::numeric_limits<float>::infinity()},
        {"-1e50", -std::numeric_limits<float>::infinity()}, {"3.4e38", 3.4e38f},
        {"1e-50", 0.0f},                                     {"0.02", 0.02f},
    };
    for (const auto& c : cases) {
        const std::vector<ScriptCommand> commands = Parse(std::string("timestep ") + c.text + "\n", Edition::SA);
        ASSERT_EQ(commands.size(), 1u) << c.text;
        // Compared exactly. 3.4e38 lies just under the float maximum and stays finite, while 1e39
        // and -1e50 become infinities and 1e-50 becomes zero.
        EXPECT_EQ(commands[0].timeStep, c.expected) << c.text;
    }
}

TEST(Script, FileWriteKeepsTheRestOfTheLineWithEscapes) {
    const std::vector<ScriptCommand> commands =
        Parse("file-write data\\x.ini ReloadKey=65 #A key\\r\\n\\tnext\\\\\r\nfile-write a.txt\nfile-delete data/x.ini\n");
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].name, "file-write");
    EXPECT_EQ(commands[0].path, "data/x.ini");
    EXPECT_EQ(commands[0].text, "ReloadKey=65 #A key\r\n\tnext\\");
    // A path with no text writes an empty text; only a missing path is refused.
    EXPECT_EQ(commands[1].text, "");
    EXPECT_EQ(commands[2].name, "file-delete");
    EXPECT_EQ(commands[2].path, "data/x.ini");

    // One space after the path separates it from the text, so the second of the two spaces starts
    // the text, and "#" inside the text is no comment.
    const std::vector<ScriptCommand> armed = Parse("file-write-after-use 3  data\\x.ini  [S]\\r\\n# not a comment\n");
    ASSERT_EQ(armed.size(), 1u);
    EXPECT_EQ(armed[0].value, 3);
    EXPECT_EQ(armed[0].path, "data/x.ini");
    EXPECT_EQ(armed[0].text, " [S]\r\n# not a comment");
}

// Two commands do the same exactly when they become the same operation
// (leave is on-foot, wait runs frames), named here by its command.
TEST(Script, EveryCommandBecomesItsOwnOperation) {
    const struct {
        const char* line;
        const char* op;
    } cases[] = {
        {"screen 1 2", "screen"}, {"frame-ms 5", "frame-ms"}, {"timestep 1", "timestep"}, {"clock 1", "clock"},
        {"user-tracks 1", "user-tracks"}, {"on-foot", "on-foot"}, {"enter car", "enter"}, {"leave", "on-foot"},
        {"no-character", "no-character"}, {"character-state 1", "character-state"},
        {"vehicle-field 0 1 1", "vehicle-field"}, {"station 1", "station"}, {"radio-active 1", "radio-active"},
        {"pending 1", "pending"}, {"freeze a 1", "freeze"}, {"hide-input 1", "hide-input"},
        {"restore-input 1", "restore-input"}, {"restore-input-2 1", "restore-input-2"},
        {"radio-output 1", "radio-output"}, {"tuner-flag 1", "tuner-flag"}, {"renderer start", "renderer"},
        {"frames 1", "frames"}, {"wait 20", "frames"}, {"key 1 down", "key"},
        {"key-state-function present", "key-state-function"}, {"file-write a.txt x", "file-write"},
        {"file-write-after-use 1 a.txt x", "file-write-after-use"},
        {"file-delete a.txt", "file-delete"}, {"snapshot a.png", "snapshot"}, {"free-module", "free-module"},
    };
    // Every action is kept so that each pair can be compared below.
    std::vector<ScriptAction> actions;
    for (const auto& c : cases) {
        const std::vector<ScriptCommand> commands = Parse(c.line);
        ASSERT_EQ(commands.size(), 1u) << c.line;
        // The command's name is the line's first word, up to the first space.
        EXPECT_EQ(commands[0].name, std::string_view(c.line).substr(0, std::string_view(c.line).find(' '))) << c.line;
        ASSERT_NE(commands[0].action, nullptr) << c.line;
        // Only a snapshot writes a file outside the game folder, which the program checks against its inputs.
        EXPECT_EQ(commands[0].writesOutput, std::string_view(c.op) == "snapshot") << c.line;
        actions.push_back(commands[0].action);
    }
    // Each pair of cases is compared: two actions are equal exactly when their op names match.
    // Only leave/on-foot and wait/frames share an action; every other command has one of its own.
    for (std::size_t i = 0; i < actions.size(); ++i)
        for (std::size_t j = 0; j < actions.size(); ++j)
            EXPECT_EQ(actions[i] == actions[j], std::string_view(cases[i].op) == cases[j].op)
                << cases[i].line << " / " << cases[j].line;
    EXPECT_EQ(ErrorOf("wai 20"), "s.txt:1: unknown command 'wai'");
}

// The scripts the program refuses before any module loads: exit 2 with
// "FILE:LINE: message" and no frame (tests/scenario/BadInputTest.cpp runs two
// of them through the program, per target): here each is read in process,
// and its whole message is compared.
struct ScriptError {
    // Edition the script is parsed for; ranges such as station's depend on it.
    Edition edition;
    const char* script;
    // The line expected after "script.txt:". Comments and blank lines are counted, so "#
    // comment\n\nscreen 640" fails on 3.
    int line;
    const char* message;
};

// Makes gtest print a failing case as its quoted, escaped script instead of the struct's raw
// bytes.
void PrintTo(const ScriptError& c, std::ostream* out) { *out << ::testing::PrintToString(std::string(c.script)); }

class BadScript : public ::testing::TestWithParam<ScriptError> {};

// Each case must be refused, and the error must be exactly "script.txt:LINE: message", with no
// more text.
TEST_P(BadScript, FailsWithFileLineAndMessage) {
    const ScriptError& c = GetParam();
    std::vector<ScriptCommand> commands;
    std::string error;
    EXPECT_FALSE(ParseScript(c.script, "script.txt", c.edition, &commands, &error));
    EXPECT_EQ(error, "script.txt:" + std::to_string(c.line) + ": " + c.message);
}

// Cases are named case_0, case_1 and so on by index, since scripts hold spaces and symbols a test
// name cannot. Worked limits: 0x5ff is 1535, so 4 bytes reach 1539, past the 1536-byte record.
// 4294967295 ms at frame-ms 1 is 4294967295 frames, above 10000000. "a\..\..\b.ini" rises two
// levels after entering one and leaves the game folder.
INSTANTIATE_TEST_SUITE_P(
    Scripts, BadScript,
    ::testing::Values(
        // Commands and their counts of arguments.
        ScriptError{Edition::III, "frames 1\nbogus 3\n", 2, "unknown command 'bogus'"},
        ScriptError{Edition::III, "Frames 1", 1, "unknown command 'Frames'"},
        ScriptError{Edition::III, "# comment\n\nscreen 640\n", 3, "'screen' takes 2 arguments (W H), got 1"},
        ScriptError{Edition::III, "frames 1\nframes 1 2\n", 2, "'frames' takes 1 argument (N), got 2"},
        ScriptError{Edition::III, "on-foot now\n", 1, "'on-foot' takes 0 arguments, got 1"},
        ScriptError{Edition::III, "snapshot", 1, "'snapshot' takes 1 argument (FILE), got 0"},
        ScriptError{Edition::III, "snapshot a.png b.png\n", 1, "'snapshot' takes 1 argument (FILE), got 2"},
        ScriptError{Edition::III, "file-write\n", 1, "'file-write' takes a path and a text (PATH TEXT), got none"},
        // Numbers and their ranges.
        ScriptError{Edition::III, "\n\nscreen 1 x\n", 3, "'screen': 'x' is not a whole number"},
        ScriptError{Edition::III, "frames 0x10", 1, "'frames': '0x10' is not a whole number"},
        ScriptError{Edition::VC, "frames ten\n", 1, "'frames': 'ten' is not a whole number"},
        ScriptError{Edition::III, "station 256\n", 1, "'station': 256 is out of range 0..255"},
        ScriptError{Edition::VC, "station -1", 1, "'station': -1 is out of range 0..255"},
        ScriptError{Edition::SA, "station 128\n", 1, "'station': 128 is out of range -128..127"},
        ScriptError{Edition::III, "key 256 down", 1, "'key': 256 is out of range 0..255"},
        ScriptError{Edition::VC, "frames -1\n", 1, "'frames': -1 is out of range 0..10000000"},
        ScriptError{Edition::VC, "frames 10000001\n", 1, "'frames': 10000001 is out of range 0..10000000"},
        ScriptError{Edition::VC, "clock 4294967296\n", 1, "'clock': 4294967296 is out of range 0..4294967295"},
        ScriptError{Edition::VC, "screen 1 99999999999999999999\n", 1,
                    "'screen': 99999999999999999999 is out of range -2147483648..2147483647"},
        ScriptError{Edition::SA, "timestep fast\n", 1, "'timestep': 'fast' is not a number"},
        ScriptError{Edition::III, "user-tracks 2\n", 1, "'user-tracks': 2 is out of range 0..1"},
        // Waits.
        ScriptError{Edition::SA, "frame-ms 0\nwait 100\n", 2, "'wait' needs a frame-ms above 0 to end"},
        ScriptError{Edition::SA, "frame-ms 1\nwait 4294967295\n", 2,
                    "'wait 4294967295' at frame-ms 1 runs more than 10000000 frames"},
        // Vehicle fields.
        ScriptError{Edition::SA, "vehicle-field 0x5ff 4 1\n", 1,
                    "'vehicle-field': a 4-byte field at 0x5ff runs past the vehicle record of 1536 bytes"},
        ScriptError{Edition::SA, "vehicle-field 0 3 1\n", 1, "'vehicle-field': BYTES must be 1, 2 or 4, got 3"},
        ScriptError{Edition::SA, "vehicle-field 0 1 256\n", 1, "'vehicle-field': 256 is out of range -128..255"},
        // Words.
        ScriptError{Edition::III, "freeze e 1\n", 1, "'freeze': expected a, b, c or d, got 'e'"},
        ScriptError{Edition::III, "enter boat\n", 1, "'enter': expected car or bike, got 'boat'"},
        ScriptError{Edition::III, "renderer pause\n", 1, "'renderer': expected start or stop, got 'pause'"},
        ScriptError{Edition::III, "key 88 sideways\n", 1, "'key': expected up or down, got 'sideways'"},
        ScriptError{Edition::III, "key-state-function gone\n", 1,
                    "'key-state-function': expected present or missing, got 'gone'"},
        // Paths and texts of the file commands.
        ScriptError{Edition::III, "file-write ../a.ini x", 1, "'file-write': ../a.ini leaves the game directory"},
        ScriptError{Edition::III, "file-write a\\..\\..\\b.ini x\n", 1,
                    "'file-write': a\\..\\..\\b.ini leaves the game directory"},
        ScriptError{Edition::III, "file-delete /etc/passwd", 1,
                    "'file-delete': /etc/passwd is not a path relative to the game directory"},
        ScriptError{Edition::III, "file-write a.ini bad \\q", 1, "'file-write': unknown escape \\q"},
        ScriptError{Edition::III, "file-write-after-use\n", 1,
                    "'file-write-after-use' takes a count, a path and a text (N PATH TEXT)"},
        ScriptError{Edition::III, "file-write-after-use 2\n", 1,
                    "'file-write-after-use' takes a path and a text (PATH TEXT), got none"},
        ScriptError{Edition::III, "file-write-after-use 0 a.ini x", 1,
                    "'file-write-after-use': 0 is out of range 1..10000000"},
        ScriptError{Edition::III, "file-write-after-use x a.ini x", 1,
                    "'file-write-after-use': 'x' is not a whole number"},
        ScriptError{Edition::III, "file-write-after-use 1 ../a.ini x", 1,
                    "'file-write-after-use': ../a.ini leaves the game directory"},
        ScriptError{Edition::III, "file-write-after-use 1 a.ini \\", 1,
                    "'file-write-after-use': the text ends in a lone backslash"}),
    [](const ::testing::TestParamInfo<ScriptError>& info) { return "case_" + std::to_string(info.index); });

}  // namespace
