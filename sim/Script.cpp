/*
 * Turns a script's text into a list of ScriptCommand values, checking every line before anything
 * runs. ParseScript splits the text into lines, Tokens splits each line into blank-separated
 * words, and the command's name selects both the argument count in kCommands and the branch that
 * converts each word through a LineParser. The first bad line stops the parse, and
 * LineParser::Fail writes "FILE:LINE: message" into the caller's error string. file-write lines
 * skip the word count because their text keeps its own blanks, and wait becomes a frame count
 * using the frame-ms that precedes it in the script.
 */
#include "sim/Script.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Splits on spaces, tabs and carriage returns; the returned views point into line, so they stay
// valid only while the caller's text lives.
std::vector<std::string_view> Tokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        // A '#' ends the line only where a word would begin, so "a#b" stays one word while "a #b"
        // gives just the word "a".
        if (i >= line.size() || line[i] == '#') break;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

// Converts the words of one script line, reporting any failure with the file name and line number
// it was built with.
class LineParser {
public:
    // Holds file by reference, so the caller's name must outlive the parser; ParseScript's
    // fileName does.
    LineParser(const std::string& file, int line, std::string* error) : file_(file), line_(line), error_(error) {}

    // Always returns false, so callers can write "return Fail(...)" or "ok = Fail(...)".
    bool Fail(const std::string& message) {
        *error_ = file_ + ":" + std::to_string(line_) + ": " + message;
        return false;
    }

    // A whole number in [low, high]; hex (0x...) only when allowHex.
    bool Int(std::string_view command, std::string_view token, std::int64_t low, std::int64_t high,
             std::int64_t* value, bool allowHex = false) {
        const std::string text(token);
        // strtoll reports overflow only through errno, so it is cleared first; a value past the
        // long long range is clamped and flagged ERANGE, which the check below turns into an
        // out-of-range error.
        errno = 0;
        char* end = nullptr;
        // Hex is recognised only by a leading 0x or 0X, so a negative hex value such as -0x10 goes
        // through base 10, stops at 'x' and fails as not a whole number.
        const bool hex = allowHex && (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0);
        const long long parsed = std::strtoll(text.c_str(), &end, hex ? 16 : 10);
        // The whole token must be consumed: "12abc" leaves end at 'a' and fails here rather than
        // reading as 12.
        if (text.empty() || end != text.c_str() + text.size())
            return Fail("'" + std::string(command) + "': '" + text + "' is not a whole number");
        if (errno == ERANGE || parsed < low || parsed > high)
            return Fail("'" + std::string(command) + "': " + text + " is out of range " + std::to_string(low) +
                        ".." + std::to_string(high));
        *value = parsed;
        return true;
    }

    bool Float(std::string_view command, std::string_view token, float* value) {
        const std::string text(token);
        errno = 0;
        char* end = nullptr;
        const float parsed = std::strtof(text.c_str(), &end);
        if (text.empty() || end != text.c_str() + text.size())
            return Fail("'" + std::string(command) + "': '" + text + "' is not a number");
        // Only overflow to infinity is rejected; underflow also sets ERANGE but yields a tiny or
        // zero value, which is kept.
        if (errno == ERANGE && std::isinf(parsed))
            return Fail("'" + std::string(command) + "': " + text + " is out of the float range");
        *value = parsed;
        return true;
    }

    // Sets *isSecond true when token equals second, which is how enter stores bike as true and key
    // stores down as true.
    bool Choice(std::string_view command, std::string_view token, std::string_view first, std::string_view second,
                bool* isSecond) {
        if (token == first || token == second) {
            *isSecond = token == second;
            return true;
        }
        return Fail("'" + std::string(command) + "': expected " + std::string(first) + " or " + std::string(second) +
                    ", got '" + std::string(token) + "'");
    }

private:
    const std::string& file_;
    int line_;
    std::string* error_;
};

// The fixed argument count and usage text of a command name, used to check a line's word count
// before any argument is converted.
struct CommandShape {
    std::string_view name;
    int arguments;
    const char* usage;
};

// Holds every command except file-write, whose text may contain any number of blanks and is split
// by ParseFileWrite instead.
constexpr CommandShape kCommands[] = {
    {"screen", 2, "W H"},
    {"frame-ms", 1, "N"},
    {"timestep", 1, "F"},
    {"clock", 1, "N"},
    {"user-tracks", 1, "0|1"},
    {"on-foot", 0, ""},
    {"enter", 1, "car|bike"},
    {"leave", 0, ""},
    {"no-character", 0, ""},
    {"character-state", 1, "N"},
    {"vehicle-field", 3, "OFFSET BYTES VALUE"},
    {"station", 1, "N"},
    {"radio-active", 1, "0|1"},
    {"pending", 1, "N"},
    {"freeze", 2, "a|b|c|d 0|1"},
    {"hide-input", 1, "0|1"},
    {"restore-input", 1, "0|1"},
    {"restore-input-2", 1, "0|1"},
    {"radio-output", 1, "N"},
    {"tuner-flag", 1, "N"},
    {"renderer", 1, "start|stop"},
    {"frames", 1, "N"},
    {"wait", 1, "MS"},
    {"key", 2, "VK down|up"},
    {"key-state-function", 1, "present|missing"},
    {"file-delete", 1, "PATH"},
    {"snapshot", 1, "FILE"},
    {"free-module", 0, ""},
};


// A path under the game directory: relative, "\\" or "/" separators, no "..".
bool GamePath(LineParser& p, std::string_view command, std::string_view given, std::string* path) {
    // Backslashes become slashes first, so the checks below and the stored path see only '/';
    // "sub\\a.txt" is kept as "sub/a.txt".
    std::string normal(given);
    for (char& c : normal)
        if (c == '\\') c = '/';
    const auto fail = [&](const char* why) {
        return p.Fail("'" + std::string(command) + "': " + std::string(given) + " " + why);
    };
    // A leading slash or a drive letter such as "C:" marks an absolute path.
    if (normal.empty() || normal.front() == '/' || (normal.size() > 1 && normal[1] == ':'))
        return fail("is not a path relative to the game directory");
    std::size_t start = 0;
    // Walks each slash-separated part, including an empty last part when the path ends in '/';
    // empty and "." parts pass and only ".." fails, so "a/../b" fails at its second part.
    while (start <= normal.size()) {
        std::size_t end = normal.find('/', start);
        if (end == std::string::npos) end = normal.size();
        const std::string_view part = std::string_view(normal).substr(start, end - start);
        if (part == "..") return fail("leaves the game directory");
        start = end + 1;
    }
    // normal is not empty here, because the empty case already failed above.
    if (normal.back() == '/') return fail("names a folder");
    *path = normal;
    return true;
}

// The rest of a file-write line with its escapes resolved: \r, \n, \t, \\.
bool Unescape(LineParser& p, std::string_view raw, std::string* text) {
    text->clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            *text += raw[i];
            continue;
        }
        // The index moves onto the escaped character; a backslash as the last character has
        // nothing to escape.
        if (++i == raw.size()) return p.Fail("'file-write': the text ends in a lone backslash");
        switch (raw[i]) {
            case 'r': *text += '\r'; break;
            case 'n': *text += '\n'; break;
            case 't': *text += '\t'; break;
            case '\\': *text += '\\'; break;
            default: return p.Fail(std::string("'file-write': unknown escape \\") + raw[i]);
        }
    }
    return true;
}

// Splits "file-write PATH TEXT": TEXT is the rest of the line after PATH and one blank.
bool ParseFileWrite(LineParser& p, std::string_view line, ScriptCommand* command) {
    // The line's first word is file-write with only blanks before it, so the first match is that
    // word.
    std::size_t i = line.find("file-write") + std::string_view("file-write").size();
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t pathStart = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i == pathStart) return p.Fail("'file-write' takes a path and a text (PATH TEXT), got none");
    const std::string_view path = line.substr(pathStart, i - pathStart);
    // Exactly one blank is dropped: "file-write a.txt  hi" stores " hi". A '#' in the text is
    // kept, since this line never passes through the comment rule of Tokens.
    if (i < line.size()) ++i;  // the blank after the path
    command->op = ScriptOp::FileWrite;
    // The path is checked before the text, so a bad path is reported even when the text also has a
    // bad escape.
    return GamePath(p, "file-write", path, &command->path) && Unescape(p, line.substr(i), &command->text);
}

constexpr std::int64_t kInt32Min = INT32_MIN;
constexpr std::int64_t kInt32Max = INT32_MAX;
constexpr std::int64_t kUint32Max = UINT32_MAX;

}  // namespace

// commands is cleared first and, on failure, holds the commands of the lines before the bad one.
bool ParseScript(std::string_view text, const std::string& fileName, SimEdition edition,
                 std::vector<ScriptCommand>* commands, std::string* error) {
    commands->clear();
    // A script saved with a UTF-8 byte-order mark reads as the same script without it.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::int64_t frameMs = 20;  // frame-ms in force at each line, for wait
    int lineNumber = 0;
    std::size_t position = 0;
    // Using <= lets the text after the last newline form a final line; a text ending in '\n' adds
    // one empty line, which is skipped.
    while (position <= text.size()) {
        std::size_t end = text.find('\n', position);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(position, end - position);
        // "\n" and "\r\n" endings give the same line, and the carriage return is also kept out of
        // file-write text.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        position = end + 1;
        ++lineNumber;

        const std::vector<std::string_view> tokens = Tokens(line);
        // Blank and comment-only lines still advance lineNumber, so errors name the line as it
        // stands in the file.
        if (tokens.empty()) continue;
        LineParser p(fileName, lineNumber, error);
        const std::string_view name = tokens[0];
        if (name == "file-write") {
            ScriptCommand command;
            command.line = lineNumber;
            if (!ParseFileWrite(p, line, &command)) return false;
            commands->push_back(std::move(command));
            continue;
        }

        const CommandShape* shape = nullptr;
        // A linear search over the table; the names are distinct, so at most one matches.
        for (const CommandShape& candidate : kCommands)
            if (candidate.name == name) shape = &candidate;
        if (shape == nullptr) return p.Fail("unknown command '" + std::string(name) + "'");
        const int given = static_cast<int>(tokens.size()) - 1;
        if (given != shape->arguments) {
            std::string usage = "'" + std::string(name) + "' takes " + std::to_string(shape->arguments) +
                                (shape->arguments == 1 ? " argument" : " arguments");
            if (shape->arguments > 0) usage += " (" + std::string(shape->usage) + ")";
            return p.Fail(usage + ", got " + std::to_string(given));
        }

        ScriptCommand command;
        command.line = lineNumber;
        bool ok = true;
        // Shared by the 0|1 commands: stores the number in a and the same value as on.
        const auto flag = [&](ScriptOp op) {
            command.op = op;
            ok = p.Int(name, tokens[1], 0, 1, &command.a);
            command.on = command.a != 0;
        };
        if (name == "screen") {
            command.op = ScriptOp::Screen;
            ok = p.Int(name, tokens[1], kInt32Min, kInt32Max, &command.a) &&
                 p.Int(name, tokens[2], kInt32Min, kInt32Max, &command.b);
        } else if (name == "frame-ms") {
            command.op = ScriptOp::FrameMs;
            ok = p.Int(name, tokens[1], 0, kUint32Max, &command.a);
            // Updated as the lines are read, so a later wait divides by the frame-ms in force at
            // that point of the script, not by the value the script ends with.
            frameMs = command.a;
        } else if (name == "timestep") {
            command.op = ScriptOp::TimeStep;
            ok = p.Float(name, tokens[1], &command.f);
        } else if (name == "clock") {
            command.op = ScriptOp::Clock;
            ok = p.Int(name, tokens[1], 0, kUint32Max, &command.a);
        } else if (name == "user-tracks") {
            flag(ScriptOp::UserTracks);
        } else if (name == "on-foot" || name == "leave") {
            command.op = ScriptOp::OnFoot;
        } else if (name == "enter") {
            command.op = ScriptOp::Enter;
            ok = p.Choice(name, tokens[1], "car", "bike", &command.on);
        } else if (name == "no-character") {
            command.op = ScriptOp::NoCharacter;
        } else if (name == "character-state") {
            command.op = ScriptOp::CharacterState;
            ok = p.Int(name, tokens[1], kInt32Min, kInt32Max, &command.a);
        } else if (name == "vehicle-field") {
            command.op = ScriptOp::VehicleField;
            // OFFSET may be hex, such as 0x10; BYTES is range-checked to 1..4 here and narrowed to
            // 1, 2 or 4 below.
            ok = p.Int(name, tokens[1], 0, kVehicleRecordSize - 1, &command.a, true) &&
                 p.Int(name, tokens[2], 1, 4, &command.b);
            if (ok && command.b != 1 && command.b != 2 && command.b != 4)
                ok = p.Fail("'vehicle-field': BYTES must be 1, 2 or 4, got " + std::to_string(command.b));
            // a + b must not exceed the record size: a 4-byte field at offset kVehicleRecordSize -
            // 2 fails here.
            if (ok && command.a + command.b > kVehicleRecordSize)
                ok = p.Fail("'vehicle-field': a " + std::to_string(command.b) + "-byte field at " +
                            std::string(tokens[1]) + " runs past the vehicle record of " +
                            std::to_string(kVehicleRecordSize) + " bytes");
            if (ok) {
                // The range admits both signed and unsigned readings of the field: for 2 bytes
                // bits is 16, low -32768 and high 65535; for 4 bytes low is -2147483648 and high
                // 4294967295.
                const std::int64_t bits = command.b * 8;
                const std::int64_t low = -(std::int64_t{1} << (bits - 1));
                const std::int64_t high = (std::int64_t{1} << bits) - 1;
                ok = p.Int(name, tokens[3], low, high, &command.c, true);
            }
        } else if (name == "station") {
            command.op = ScriptOp::Station;
            // SA takes a signed byte, the other editions an unsigned one.
            if (edition == SimEdition::SA) ok = p.Int(name, tokens[1], -128, 127, &command.a);
            else ok = p.Int(name, tokens[1], 0, 255, &command.a);
        } else if (name == "radio-active") {
            flag(ScriptOp::RadioActive);
        } else if (name == "pending") {
            command.op = ScriptOp::Pending;
            ok = p.Int(name, tokens[1], kInt32Min, kInt32Max, &command.a);
        } else if (name == "freeze") {
            command.op = ScriptOp::Freeze;
            const std::string_view letter = tokens[1];
            if (letter != "a" && letter != "b" && letter != "c" && letter != "d")
                ok = p.Fail("'freeze': expected a, b, c or d, got '" + std::string(letter) + "'");
            // Runs even when the letter was rejected; ok is already false then, so the next line
            // skips the number and the line fails.
            command.which = letter[0];
            ok = ok && p.Int(name, tokens[2], 0, 1, &command.a);
            command.on = command.a != 0;
        } else if (name == "hide-input") {
            flag(ScriptOp::HideInput);
        } else if (name == "restore-input") {
            flag(ScriptOp::RestoreInput);
        } else if (name == "restore-input-2") {
            flag(ScriptOp::RestoreInput2);
        } else if (name == "radio-output") {
            command.op = ScriptOp::RadioOutput;
            ok = p.Int(name, tokens[1], 0, 255, &command.a);
        } else if (name == "tuner-flag") {
            command.op = ScriptOp::TunerFlag;
            ok = p.Int(name, tokens[1], 0, 255, &command.a);
        } else if (name == "renderer") {
            command.op = ScriptOp::Renderer;
            bool stop = false;
            ok = p.Choice(name, tokens[1], "start", "stop", &stop);
            command.on = !stop;
        } else if (name == "frames") {
            command.op = ScriptOp::Frames;
            ok = p.Int(name, tokens[1], 0, kMaxFramesPerCommand, &command.a);
        } else if (name == "key") {
            command.op = ScriptOp::Key;
            // The key number is limited to 0..255, and down gives on true.
            ok = p.Int(name, tokens[1], 0, 255, &command.a) && p.Choice(name, tokens[2], "up", "down", &command.on);
        } else if (name == "key-state-function") {
            command.op = ScriptOp::KeyStateFunction;
            bool missing = false;
            ok = p.Choice(name, tokens[1], "present", "missing", &missing);
            command.on = !missing;
        } else if (name == "snapshot") {
            command.op = ScriptOp::Snapshot;
            // Unlike file-write and file-delete, the snapshot path is stored as given, without
            // GamePath's checks.
            command.path = std::string(tokens[1]);
        } else if (name == "free-module") {
            command.op = ScriptOp::FreeModule;
        } else if (name == "file-delete") {
            command.op = ScriptOp::FileDelete;
            ok = GamePath(p, name, tokens[1], &command.path);
        } else {  // wait
            // wait reuses the frames op; only its conversion from milliseconds differs.
            command.op = ScriptOp::Frames;
            std::int64_t ms = 0;
            ok = p.Int(name, tokens[1], 0, kUint32Max, &ms);
            // With frame-ms 0 a positive wait cannot become a frame count, while wait 0 is still
            // allowed.
            if (ok && ms > 0 && frameMs == 0) ok = p.Fail("'wait' needs a frame-ms above 0 to end");
            if (ok) {
                // Rounds up to whole frames: wait 50 at frame-ms 20 gives (50 + 19) / 20 = 3
                // frames, and wait 40 gives exactly 2.
                command.a = ms == 0 ? 0 : (ms + frameMs - 1) / frameMs;
                if (command.a > kMaxFramesPerCommand)
                    ok = p.Fail("'wait " + std::to_string(ms) + "' at frame-ms " + std::to_string(frameMs) +
                                " runs more than " + std::to_string(kMaxFramesPerCommand) + " frames");
            }
        }
        // ok carries the first failure of any branch, and Fail has already filled *error.
        if (!ok) return false;
        commands->push_back(command);
    }
    return true;
}
