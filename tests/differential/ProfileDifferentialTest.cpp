// The same settings-file scenarios through the Linux stand-ins and through
// the system's own profile and file calls (the 32-bit wine's): the answers and the
// files left behind must be identical. Each scenario starts from the same
// files in two fresh folders; the probe runs its commands in each.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/CreatedSettingsFile.h"
#include "tests/common/WineCommand.h"
#include "tests/settings/ProfileValueTable.h"
#include "tests/settings/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using settings_test::MakeFolders;
using settings_test::ReadBytes;
using settings_test::Snapshot;
using settings_test::TempFolder;
using settings_test::WriteBytes;

// A field of a probe command: the probe's escapes for the characters that
// would end a field or a line.
std::string Field(const std::string& text) {
    // Each character is handled on its own, so the order of the checks does not matter: a
    // backslash becomes two backslashes and a tab, CR or LF becomes a backslash and a letter. For
    // example, "no folder\a.ini" reaches the probe with its one backslash doubled, and "a<TAB>b"
    // as a, backslash, t, b. Because of this escaping, raw tabs only ever separate fields and raw
    // LFs only ever end commands.
    std::string field;
    for (char c : text) {
        if (c == '\\') field += "\\\\";
        else if (c == '\t') field += "\\t";
        else if (c == '\r') field += "\\r";
        else if (c == '\n') field += "\\n";
        else field += c;
    }
    return field;
}

// Fields are joined by tabs and the command ends with one LF. Because Field escapes every LF
// inside a field, Compare can count the commands by counting LFs, even for a text command whose
// content holds line ends.
std::string Command(std::initializer_list<std::string> fields) {
    std::string line;
    for (const std::string& f : fields) line += (line.empty() ? "" : "\t") + Field(f);
    return line + "\n";
}

// exitCode stays -1 and ended stays false until Run fills them; files maps each file name left in
// the scenario's folder to its bytes.
struct Outcome {
    int exitCode = -1;
    bool ended = false;  // the probe's line that ends the scenario's answers came
    std::vector<std::string> answers;
    std::map<std::string, std::string> files;
};

// File names may hold a folder, such as "sub/keep.txt", and Run makes that folder first; commands
// is a concatenation of Command lines.
struct Scenario {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    std::string commands;
};

// comparisons_ gives each Compare call its own numbered folder under scratch_, so a test that
// compares several times never reuses a folder.
class Differential : public testing::Test {
protected:
    // The scenarios through one side in one start of its probe, each in a
    // folder of its own under base (the probe starts each from the built-in
    // settings record, as a start of its own would).
    std::vector<Outcome> Run(const std::vector<Scenario>& scenarios, const fs::path& base, bool windows) {
        // The side name is used both as the scenario's folder name and in the answers file's name,
        // keeping the two runs apart under the same base.
        const std::string side = windows ? "windows" : "linux";
        // Both probes take the same arguments, one pair per scenario of its folder and its
        // commands file, so all scenarios of one side run in a single start.
        std::string line = windows ? WineCommandPrefix(RADIO_SLIDER_WINE, RADIO_SLIDER_WINE_PREFIX) + " " +
                                         ShellQuote(RADIO_SLIDER_WINDOWS_PROFILE_PROBE)
                                   : ShellQuote(RADIO_SLIDER_PROFILE_PROBE);
        std::vector<fs::path> folders;
        for (std::size_t i = 0; i < scenarios.size(); ++i) {
            // The two sides share base/i/commands.txt, which the second run writes again with the
            // same bytes, while each side works in its own folder.
            const fs::path folder = base / std::to_string(i) / side;
            MakeFolders(folder.string());
            for (const auto& [name, bytes] : scenarios[i].files) {
                MakeFolders((folder / name).parent_path().string());
                WriteBytes((folder / name).string(), bytes);
            }
            const fs::path commands = base / std::to_string(i) / "commands.txt";
            WriteBytes(commands.string(), scenarios[i].commands);
            // The Windows probe gets Z: paths from WinePath, the Linux probe the plain path; both
            // point at the same files.
            line += " " + ShellQuote(windows ? WinePath(folder) : folder.string()) + " " +
                    ShellQuote(windows ? WinePath(commands) : commands.string());
            folders.push_back(folder);
        }
        const fs::path answers = base / (side + ".txt");
        // Answers go to a file rather than a pipe, and standard input comes from /dev/null, so a
        // probe that tries to read input gets end of file instead of waiting.
        line += " >" + ShellQuote(answers.string()) + " </dev/null";
        // One status covers the whole run, so every scenario of the side is given the same exit
        // code below.
        const int status = std::system(line.c_str());
        std::vector<Outcome> outcomes(scenarios.size());
        // A missing answers file reads as empty, leaving every scenario with no answers and ended
        // false, so Compare reports it instead of crashing.
        std::istringstream lines(ReadBytes(answers.string()).value_or(""));
        std::size_t scenario = 0;
        // A line "=" closes the current scenario's answers; lines after the last expected "=" are
        // ignored. For example, the lines a, b, =, c, = with two scenarios give [a, b] and [c]
        // with scenario at 2, so both count as ended.
        for (std::string answer; std::getline(lines, answer) && scenario < scenarios.size();) {
            if (!answer.empty() && answer.back() == '\r') answer.pop_back();  // Windows standard output is text mode
            if (answer == "=") {
                ++scenario;
                continue;
            }
            outcomes[scenario].answers.push_back(answer);
        }
        for (std::size_t i = 0; i < scenarios.size(); ++i) {
            // A probe ended by a signal gets 128 rather than its status, which can never equal the
            // 0 that Compare expects.
            outcomes[i].exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            // A scenario counts as ended only if a "=" line came after its answers, so a probe
            // that stops partway marks only the scenarios it finished.
            outcomes[i].ended = i < scenario;
            // The files are read only after the whole run, so they show the state after each
            // scenario's last command.
            outcomes[i].files = Snapshot(folders[i].string());
        }
        return outcomes;
    }

    // Runs the scenarios both ways and compares each; returns the Linux outcomes.
    std::vector<Outcome> Compare(const std::vector<Scenario>& scenarios) {
        const fs::path base = fs::path(scratch_.Path()) / std::to_string(comparisons_++);
        // Linux runs first and Windows second, each in its own folders, so neither side can see
        // files the other wrote.
        const std::vector<Outcome> linux = Run(scenarios, base, false);
        const std::vector<Outcome> windows = Run(scenarios, base, true);
        for (std::size_t i = 0; i < scenarios.size(); ++i) {
            SCOPED_TRACE(scenarios[i].name);
            EXPECT_EQ(linux[i].exitCode, 0);
            EXPECT_EQ(windows[i].exitCode, 0);
            EXPECT_TRUE(linux[i].ended && windows[i].ended) << "each probe said where the scenario's answers end";
            const std::string& commands = scenarios[i].commands;
            // One answer is expected per LF in the commands, which works because Field escapes LFs
            // inside fields.
            const std::size_t count = static_cast<std::size_t>(std::count(commands.begin(), commands.end(), '\n'));
            EXPECT_EQ(linux[i].answers.size(), count) << "one answer per command";
            EXPECT_EQ(windows[i].answers.size(), count) << "one answer per command";
            // Comparing only up to the shorter list avoids reading past the end; a count mismatch
            // is already reported by the two checks above.
            for (std::size_t j = 0; j < std::min(linux[i].answers.size(), windows[i].answers.size()); ++j)
                EXPECT_EQ(linux[i].answers[j], windows[i].answers[j]) << "command " << j + 1;
            EXPECT_EQ(linux[i].files, windows[i].files) << "the files left behind";
        }
        return linux;
    }
    // Wraps one scenario in a list and returns its Linux outcome.
    Outcome Compare(const Scenario& scenario) { return Compare(std::vector<Scenario>{scenario})[0]; }

    TempFolder scratch_;
    int comparisons_ = 0;
};

const std::string kSettings = "Settings";

TEST_F(Differential, CreationGivesTheSameFileAndReadsBackTheBuiltInValues) {
    // The first attributes command runs before any file exists and the second after save, so the
    // answers show the file going from missing to present.
    const Outcome linux = Compare({"creation", {},
                                   Command({"attributes", "tovrala.ini"}) + Command({"save", "tovrala.ini"}) +
                                       Command({"attributes", "tovrala.ini"}) + Command({"load", "tovrala.ini"})});
    EXPECT_EQ(linux.files.at("tovrala.ini"), kCreatedSettingsFile);
    ASSERT_EQ(linux.answers.size(), 4u);
    // The fourth answer, to load, begins with true and then gives the 13 values in the file's key
    // order.
    EXPECT_EQ(linux.answers[3], "true 162 2 3 50 128 64 4000 15 0 0 0 0 0");
}

TEST_F(Differential, TheWorkedExampleReadsAndReloadsAfterEdits) {
    // Beyond requiring the two sides to agree, nothing more is checked: the writes put "116" and
    // then "6 #wider" as raw value texts, text replaces the whole file, and the final load follows
    // a reset.
    Compare({"worked example", {{"tovrala.ini", kCreatedSettingsFile}},
             Command({"load", "tovrala.ini"}) + Command({"write", kSettings, "ReloadKey", "116", "tovrala.ini"}) +
                 Command({"write", kSettings, "IconGap", "6 #wider", "tovrala.ini"}) +
                 Command({"load", "tovrala.ini"}) + Command({"text", "tovrala.ini", "[Settings]\nColorType=3\n"}) +
                 Command({"load", "tovrala.ini"}) + Command({"reset"}) + Command({"load", "tovrala.ini"})});
}

TEST_F(Differential, OddValueTextsReadAlike) {
    // All the value cases share one file, as keys v0, v1 and so on, each read with its own case's
    // fallback, so one scenario covers the whole table.
    std::string file = "[Settings]\r\n";
    std::string commands;
    for (std::size_t i = 0; i < std::size(settings_test::kProfileValueCases); ++i) {
        const settings_test::ProfileValueCase& c = settings_test::kProfileValueCases[i];
        const std::string key = "v" + std::to_string(i);
        file += key + "=" + c.text + "\r\n";
        commands += Command({"read", kSettings, key, std::to_string(c.fallback), "odd.ini"});
    }
    Compare({"odd values", {{"odd.ini", file}}, commands});
}

TEST_F(Differential, FilesOfOtherKindsReadAlike) {
    std::vector<Scenario> scenarios;
    // Each file kind is its own scenario, read with -7 as the fallback, so any side that falls
    // back shows -7 in its answer.
    for (const settings_test::ProfileFileCase& c : settings_test::kProfileFileCases)
        scenarios.push_back({c.name, {{"kind.ini", std::string(c.bytes)}}, Command({"read", c.section, c.key, "-7", "kind.ini"})});
    Compare(scenarios);
}

TEST_F(Differential, FilesWithAByteOrderMarkAreWrittenInTheirEncoding) {
    // The zero bytes are kept by explicit lengths (22 each), and each literal is split before a
    // digit that follows "\0", so the digit is not taken into an octal escape. The big-endian
    // file's bytes come in reversed pairs and end on the LF, with no final zero byte.
    const std::vector<Scenario> scenarios = {
        {"UTF-8", {{"a.ini", "\xef\xbb\xbf[S]\r\nk=1\r\n"}}, Command({"write", "S", "k", "2", "a.ini"})},
        {"UTF-16 little-endian", {{"a.ini", std::string("\xff\xfe[\0S\0]\0\r\0\n\0k\0=\0" "1\0\r\0\n\0", 22)}},
         Command({"write", "S", "k", "2", "a.ini"}) + Command({"write", "S", "j", "3", "a.ini"})},
        {"UTF-16 big-endian", {{"a.ini", std::string("\xfe\xff\0[\0S\0]\0\r\0\n\0k\0=\0" "1\0\r\0\n", 22)}},
         Command({"write", "S", "k", "2", "a.ini"})},
        {"CR-only line ends", {{"a.ini", "[S]\rk=1\rj=2\r"}}, Command({"write", "S", "k", "3", "a.ini"})},
    };
    Compare(scenarios);
}

TEST_F(Differential, SectionsAndKeysMatchInAnyCaseAndKeepTheirSpelling) {
    // The file spells the section and keys in other cases than the commands, and [other] repeats
    // ReloadKey, so any difference between the sides in matching by case, or in the spelling a
    // write leaves behind, shows in the answers or in the file.
    Compare({"case", {{"case.ini", "[SETTINGS]\r\nreloadkey=5\r\nIconGAP = 7\r\n[other]\r\nReloadKey=9\r\n"}},
             Command({"read", "settings", "RELOADKEY", "-1", "case.ini"}) +
                 Command({"read", "Settings", "icongap", "-1", "case.ini"}) +
                 Command({"read", "OTHER", "reloadKEY", "-1", "case.ini"}) +
                 Command({"write", "Settings", "ReloadKey", "116", "case.ini"}) +
                 Command({"write", "SeTtInGs", "IconGap", "2", "case.ini"}) +
                 Command({"read", "Settings", "ReloadKey", "-1", "case.ini"})});
}

TEST_F(Differential, WritesReplaceInPlaceOrAddAtTheEndOfTheSection) {
    // No blank lines and no blanks around "=": wine's writer drops those from
    // every line it rewrites, where Windows keeps untouched lines as they are.
    const std::string file = "; a comment\r\n[Settings]\r\nReloadKey=162 #old\r\n; inside\r\nIconGap=3\r\n[Other]\r\nx=1\r\n";
    // The writes cover a replaced value with trailing text, a key added to an existing section, a
    // key added to a later section, and a section that does not exist yet, which is then read
    // back.
    Compare({"replace and add", {{"a.ini", file}},
             Command({"write", kSettings, "ReloadKey", "116 #new", "a.ini"}) +
                 Command({"write", kSettings, "ColorType", "1", "a.ini"}) +
                 Command({"write", "Other", "y", "2", "a.ini"}) + Command({"write", "New", "z", "3", "a.ini"}) +
                 Command({"read", "New", "z", "-1", "a.ini"})});
}

TEST_F(Differential, OddFileShapesAreReadAndWrittenAlike) {
    // Each shape gets its own scenario and folder, so a write in one shape cannot change the file
    // another one reads.
    const std::vector<Scenario> scenarios = {
        {"empty file", {{"a.ini", ""}},
         Command({"read", kSettings, "k", "-1", "a.ini"}) + Command({"write", kSettings, "k", "1", "a.ini"})},
        {"no final line end", {{"a.ini", "[Settings]\r\nk=1"}},
         Command({"read", kSettings, "k", "-1", "a.ini"}) + Command({"write", kSettings, "j", "2", "a.ini"})},
        {"only a comment", {{"a.ini", "; nothing here"}}, Command({"write", kSettings, "k", "1", "a.ini"})},
        {"lines end with LF only", {{"a.ini", "[Settings]\nk=1\nj=2\n"}},
         Command({"read", kSettings, "j", "-1", "a.ini"}) + Command({"write", kSettings, "k", "5", "a.ini"})},
        {"key lines of many shapes",
         {{"a.ini", "[Settings]\r\n  spaced  =  4  \r\n\ttabbed\t=\t5\r\nempty=\r\nnoequals\r\n;k=6\r\nk=7\r\n"}},
         Command({"read", kSettings, "spaced", "-1", "a.ini"}) + Command({"read", kSettings, "tabbed", "-1", "a.ini"}) +
             Command({"read", kSettings, "empty", "-1", "a.ini"}) +
             Command({"read", kSettings, "noequals", "-1", "a.ini"}) + Command({"read", kSettings, "k", "-1", "a.ini"})},
        {"sections of many shapes", {{"a.ini", "  [ Settings ]  \r\nk=1\r\n[Settings\r\nj=2\r\n"}},
         Command({"read", kSettings, "k", "-1", "a.ini"}) + Command({"read", kSettings, "j", "-1", "a.ini"})},
        {"twice the section, twice the key", {{"a.ini", "[Settings]\r\nk=1\r\nk=2\r\n[Settings]\r\nk=3\r\nj=4\r\n"}},
         Command({"read", kSettings, "k", "-1", "a.ini"}) + Command({"read", kSettings, "j", "-1", "a.ini"}) +
             Command({"write", kSettings, "k", "5", "a.ini"})},
        {"keys before any section", {{"a.ini", "k=1\r\n[Settings]\r\nj=2\r\n"}},
         Command({"read", kSettings, "k", "-1", "a.ini"}) + Command({"write", kSettings, "k", "3", "a.ini"})},
    };
    Compare(scenarios);
}

TEST_F(Differential, MissingFilesFoldersAndFoldersInPlaceOfFiles) {
    // "none.ini" never exists, "no folder" is a folder that is never created, "" is an empty name
    // and "sub" is a folder standing where a file is expected; the backslash is written in Windows
    // form for both probes.
    Compare({"missing and folders", {{"sub/keep.txt", "x"}},
             Command({"attributes", "none.ini"}) + Command({"read", kSettings, "k", "-3", "none.ini"}) +
                 Command({"write", kSettings, "k", "1", "no folder\\a.ini"}) +
                 Command({"attributes", "no folder\\a.ini"}) + Command({"attributes", ""}) +
                 Command({"attributes", "sub"}) + Command({"read", kSettings, "k", "-3", "sub"}) +
                 Command({"load", "sub"}) + Command({"save", "no folder\\a.ini"}) +
                 Command({"lines", "none.ini", "512"}) + Command({"text", "no folder\\b.txt", "x"})});
}

TEST_F(Differential, TextModeFilesAndTheRewritePass) {
    // 600 characters is longer than the limit of 512 that the lines commands give, so both sides
    // must cut or split the long line the same way.
    const std::string longLine(600, 'a');
    // The files cover lines with CR only, with CR LF, with a CR before CR LF, after a Ctrl-Z byte
    // and with no final line end; lines with a limit of 3 checks a limit smaller than the first
    // line.
    Compare({"text mode",
             {{"crlf.txt", "one\r\ntwo\r\n\r\nthree"},
              {"cr.txt", "a\rb\r\r\nc\n"},
              {"ctrlz.txt", "before\r\n\x1a" "after\r\n"},
              {"long.txt", longLine + "\r\n;x\r\n"},
              {"r.ini", "; old header\r\n[A]\r\nk=1\r\n# gone\r\n  ; kept\r\n\r\n[B]\r\nj=2\r\n[C]\r\n" + longLine +
                            ";tail\r\n"}},
             Command({"lines", "crlf.txt", "512"}) + Command({"lines", "crlf.txt", "3"}) +
                 Command({"lines", "cr.txt", "512"}) + Command({"lines", "ctrlz.txt", "512"}) +
                 Command({"lines", "long.txt", "512"}) + Command({"text", "out.txt", "a\nb\r\nc"}) +
                 Command({"rewrite", "r.ini", "; header\n"}) + Command({"rewrite", "long.txt", "no line end"})});
}

}  // namespace
