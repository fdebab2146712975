// The check on the settings file: one table of odd files, each problem with
// its line, the value the plugin reads and what that value does. Under the
// 32-bit wine the shipped check reads every file of the table with the real
// profile calls, and its report equals the Linux build's.
#include <gtest/gtest.h>

#include "tests/check/CheckRun.h"

namespace {

using namespace checktest;

// One problem the report must list, matched by index against the report's settings.problems array;
// line counts from 1, and key is empty where the problem is about the whole file or a section
// header rather than one key.
struct Problem {
    int line;
    const char* key;
    const char* message;
};

// One odd settings file: its bytes are written as they stand, values holds only the keys whose
// read value differs from the built-in map in the test, and problems must appear in exactly this
// order.
struct SettingsCase {
    const char* name;
    std::string bytes;
    std::vector<std::pair<const char*, int>> values;  // keys whose value is not the built-in one
    std::vector<Problem> problems;
};

// ASCII text as UTF-16, little-endian, after its byte-order mark.
std::string Utf16(const std::string& text) {
    // Only ASCII text maps correctly this way: each character becomes a UTF-16 unit whose high
    // byte is zero, so "[S" turns into the mark, then '[' and a zero byte, then 'S' and a zero
    // byte.
    std::string bytes = "\xFF\xFE";
    for (char c : text) bytes += std::string{c, '\0'};
    return bytes;
}

// Built once on the first call, as a function-local static, and shared by reference by the two
// tests that walk the table, so both read the same files.
const std::vector<SettingsCase>& Cases() {
    static const std::vector<SettingsCase> cases = {
        {"the plugin's own file", "; tovrala.ini\r\n[Settings]\r\nReloadKey=162 #Key to reload configuration\r\n", {}, {}},
        {"an unknown key", "[Settings]\r\nIconGapp=4\r\n", {}, {{2, "IconGapp", "is no key of the plugin's; the nearest is IconGap"}}},
        {"a key outside [Settings]", "ColorType=3\r\n[Other]\r\nIconGap=4\r\n[Settings]\r\n", {},
         {{1, "ColorType", "stands before any section: the plugin reads it only under [Settings]"},
          {3, "IconGap", "stands in [Other]: the plugin reads it only in the first [Settings]"}}},
        {"a repeated key", "[Settings]\r\nIconGap=4\r\nICONGAP=5\r\n", {{"IconGap", 4}},
         {{3, "ICONGAP", "repeats the key of line 2: the plugin reads line 2"}}},
        {"a second [Settings]", "[Settings]\r\n[settings]\r\nIconGap=4\r\n", {},
         {{2, "", "a second [Settings] section: the plugin reads only the first, at line 1"},
          {3, "IconGap", "stands in a second [Settings] section: the plugin reads only the first"}}},
        {"values that are not plain integers",
         "[Settings]\r\nRadioSliderTimeout=4 000\r\nIconGap=0x10\r\nColorType=\r\nCenterIconOnly=yes\r\n",
         {{"RadioSliderTimeout", 4}, {"IconGap", 16}},
         {{2, "RadioSliderTimeout", "reads 4 ('4 000' is not a plain whole number): the strip stays up 4 ms"},
          {3, "IconGap", "reads 16 ('0x10' is not a plain whole number): the icons stand screen height / 16 / 2 apart"},
          {4, "ColorType", "has no value: the plugin keeps 2: the centre in colour and the rest grey"},
          {5, "CenterIconOnly", "reads 0 ('yes' is not a plain whole number): off"}}},
        {"values outside their ranges",
         "[Settings]\r\nAlpha1stNonActive=300\r\nAlpha2ndNonActive=-1\r\nColorType=4\r\nIconGap=0\r\nIconSizeMultiplier=-5\r\n"
         "ReloadKey=255\r\nRadioSliderTimeout=-1\r\n",
         {{"Alpha1stNonActive", 300}, {"Alpha2ndNonActive", -1}, {"ColorType", 4}, {"IconGap", 0},
          {"IconSizeMultiplier", -5}, {"ReloadKey", 255}, {"RadioSliderTimeout", -1}},
         {{2, "Alpha1stNonActive", "300 is outside 0-255: the opacity wraps round to 44"},
          {3, "Alpha2ndNonActive", "-1 is outside 0-255: the opacity wraps round to 255"},
          {4, "ColorType", "4 is outside 1-3: no colour scheme has it"},
          {5, "IconGap", "0 hides the strip"},
          {6, "IconSizeMultiplier", "-5 is 0 or less: no icon is drawn as meant"},
          {7, "ReloadKey", "255 is outside 1-254: no key has that code (0 or less turns the key off)"},
          {8, "RadioSliderTimeout", "-1 is a time already past: the strip is hidden"}}},
        {"the reload key switched off", "[Settings]\r\nReloadKey=0\r\n", {{"ReloadKey", 0}}, {}},
        {"a byte-order mark", "\xEF\xBB\xBF[Settings]\r\nIconGap=4\r\n", {{"IconGap", 4}},
         {{1, "", "the file is UTF-8 text with a byte-order mark; the plugin reads it so, but plain text is safer"}}},
        {"UTF-16", Utf16("[Settings]\r\nIconGap=4\r\n"), {{"IconGap", 4}},
         {{1, "", "the file is UTF-16 text, little-endian; the plugin reads it so, but plain text is safer"}}},
        // The plugin's own reading ends a name at a NUL, and reads a UTF-16
        // name as the characters it holds: the line notes read the same way.
        {"a NUL inside a key name", std::string("[Settings]\r\nIconGap\0 old=7\r\n", 28), {{"IconGap", 7}}, {}},
        {"UTF-16 with a key outside ASCII", "\xFF\xFE" + std::string("[\0S\0e\0t\0t\0i\0n\0g\0s\0]\0\r\0\n\0"
                                                                   "I\0c\0o\0n\0G\0\xE4\0p\0=\0" "4\0\r\0\n\0", 46),
         {}, {{1, "", "the file is UTF-16 text, little-endian; the plugin reads it so, but plain text is safer"},
              {2, "IconG\xC3\xA4p", "is no key of the plugin's; the nearest is IconGap"}}},
    };
    return cases;
}

// Each case's bytes go unchanged into tovrala.ini in the game folder's Data() folder, the file the
// check reads.
void WriteSettings(const Folder& game, const std::string& bytes) { WriteText(game.Data() / "tovrala.ini", bytes); }

// Each case gets its own game folder and its own run of the check, so no file is left over from an
// earlier case; SCOPED_TRACE names the case in any failure.
TEST(SettingsCheck, EachProblemWithItsLineAndTheValueRead) {
    for (const SettingsCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Folder game;
        WriteSettings(game, c.bytes);
        const CheckRun run = RunCheckJson(game.Path());
        const nlohmann::json& settings = run.report["settings"];
        // The file was just written, so the report must say it exists even when every line in it
        // is rejected.
        EXPECT_TRUE(settings["exists"].get<bool>());
        // These are the values kCreatedSettingsFile writes; the report must give all 13 keys,
        // including those the file leaves out.
        const std::map<std::string, int> builtIn = {
            {"ReloadKey", 162}, {"ColorType", 2}, {"IconGap", 3}, {"IconSizeMultiplier", 50}, {"Alpha1stNonActive", 128},
            {"Alpha2ndNonActive", 64}, {"RadioSliderTimeout", 4000}, {"RadioSliderAnimSpeed", 15},
            {"OnlyPlayScrollOnPress", 0}, {"DisableScrollAnim", 0}, {"CenterIconOnly", 0}, {"EnableBicycleRadioIcon", 0},
            {"DisableIconDisplayWhileEntering", 0}};
        std::map<std::string, int> expected = builtIn;
        // Each case overrides only the keys it changes, for example {"IconGap", 4} on top of the
        // built-in 3.
        for (const auto& [key, value] : c.values) expected[key] = value;
        // Asserting the count first means an extra or missing key stops the case before the
        // per-key checks index into the report.
        ASSERT_EQ(settings["values"].size(), expected.size());
        for (const auto& [key, value] : expected) EXPECT_EQ(settings["values"][key], value) << key;
        // On a count mismatch the whole problems array is dumped, since the index-by-index
        // comparison below would be skipped.
        ASSERT_EQ(settings["problems"].size(), c.problems.size()) << settings["problems"].dump();
        for (std::size_t i = 0; i < c.problems.size(); ++i) {
            EXPECT_EQ(settings["problems"][i]["line"], c.problems[i].line);
            EXPECT_EQ(settings["problems"][i]["key"], c.problems[i].key);
            EXPECT_EQ(settings["problems"][i]["message"], c.problems[i].message);
        }
    }
}

// Here the game folder is made with MakeGame but no settings file is written: the check must exit
// with 0, report no file and no problems, and still give the built-in ReloadKey of 162.
TEST(SettingsCheck, AMissingFileIsFine) {
    const Folder game;
    MakeGame(game, "vc", 100);
    const CheckRun run = RunCheckJson(game.Path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.report["settings"]["exists"].get<bool>());
    EXPECT_TRUE(run.report["settings"]["problems"].empty());
    EXPECT_EQ(run.report["settings"]["values"]["ReloadKey"], 162);
}

// A file of bad lines lists the first 100 of each kind and counts the rest.
TEST(SettingsCheck, ProblemsOfAKindAreListedAHundredAtATime) {
    const Folder game;
    std::string bytes = "[Settings]\r\n";
    // Each round adds one unknown key and one more IconGap line, so 300 rounds give 300
    // unknown-key lines and 299 repeats (the first IconGap=1 is the one read).
    for (int i = 0; i < 300; ++i) bytes += "Unknown" + std::to_string(i) + "=1\r\nIconGap=" + std::to_string(i + 1) + "\r\n";
    WriteSettings(game, bytes);
    const nlohmann::json problems = RunCheckJson(game.Path()).report["settings"]["problems"];
    // 100 listed of each kind plus one summary entry per kind: 100 + 100 + 2 = 202.
    ASSERT_EQ(problems.size(), 202u) << problems.dump();
    // The summaries follow the 200 listed entries; 300 - 100 = 200 unknown-key lines left
    // unlisted.
    EXPECT_EQ(problems[200]["message"], "200 more lines of unknown keys are not listed (the first 100 are)");
    // 299 - 100 = 199 repeated-key lines left unlisted.
    EXPECT_EQ(problems[201]["message"], "199 more lines of repeated keys are not listed (the first 100 are)");
}

// The shipped check reads each file of the table with wine's real profile
// calls, and its whole report equals the Linux build's.
TEST(SettingsCheck, TheShippedCheckReadsTheSameValues) {
    // Skipping here, when every other test of the run also skips or none passes, lets
    // TestRunExitCode return kSkippedRun instead of a pass.
    if (!HaveShippedCheck()) GTEST_SKIP() << "no 32-bit wine or shipped check is configured";
    for (const SettingsCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Both folders are fresh for each case; the settings go only into game, and program is a
        // second folder handed to the shipped run.
        const Folder game, program;
        WriteSettings(game, c.bytes);
        const CheckRun linux = RunCheckJson(game.Path());
        const CheckRun windows = RunShippedCheck(game.Path(), program.Path(), true);
        // A discarded report stops the case and prints the shipped run's output and error text;
        // comparing a discarded value would say nothing useful.
        ASSERT_FALSE(windows.report.is_discarded()) << windows.text << windows.errors;
        // Both whole reports are passed through Normalised with the same game path before they are
        // compared, not just the settings part.
        EXPECT_EQ(Normalised(windows.report, game.Path()), Normalised(linux.report, game.Path()));
        EXPECT_EQ(windows.exitCode, linux.exitCode);
    }
}

}  // namespace
