/*
 * Turns script text into a list of ScriptCommand, one line at a time. Each line is split into
 * tokens and its first token is looked up in the kCommands table. Unless the row takes the rest of
 * the line, the argument count is checked against the row. Then each argument is checked in order
 * by its Kind into a Value array, and the row's read function copies the checked values into the
 * command along with the row's action. Parsing stops at the first bad line, with the error
 * prefixed by file and line. The frame-ms in force is state that runs through the whole parse, so
 * a wait is turned into frames by the last frame-ms line before it. ScriptCommand::Run later calls
 * the stored action against a ScriptStage.
 */
#include "sim/script/Script.h"

#include "sim/host/SimHost.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>

namespace {

// Blanks are space, tab and CR. A '#' that begins a token ends the line, but a '#' inside a token
// stays in it: "key 65 down # press" gives key, 65, down, while "a#b" stays one token. The tokens
// are views into line and live only as long as the text.
std::vector<std::string_view> Tokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= line.size() || line[i] == '#') break;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

// Holds a reference to the file name, which must outlive the parser. Every Fail writes "file:line:
// message" into *error, which must not be null, and returns false so callers can return it
// directly.
class LineParser {
public:
    LineParser(const std::string& file, int line, std::string* error) : file_(file), line_(line), error_(error) {}

    bool Fail(const std::string& message) {
        *error_ = file_ + ":" + std::to_string(line_) + ": " + message;
        return false;
    }
    // The message made of its parts, put together one after another.
    bool Fail(std::initializer_list<std::string_view> parts) {
        std::string message;
        for (const std::string_view part : parts) message.append(part);
        return Fail(message);
    }

    // A whole number in [low, high]; hex (0x...) only when allowHex.
    bool Int(std::string_view command, std::string_view token, std::int64_t low, std::int64_t high,
             std::int64_t* value, bool allowHex = false) {
        // Copied so that strtoll sees a null-terminated string.
        const std::string text(token);
        // Reset so that ERANGE below can only come from this call.
        errno = 0;
        char* end = nullptr;
        // The prefix must be at the very start, so "-0x10" is read in base 10 and fails at the
        // 'x'; a negative value has to be written in decimal. Without allowHex, "0x10" stops after
        // "0" and fails as not a whole number.
        const bool hex = allowHex && (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0);
        const long long parsed = std::strtoll(text.c_str(), &end, hex ? 16 : 10);
        // Trailing characters fail the whole token: "12abc" is not a whole number.
        if (text.empty() || end != text.c_str() + text.size())
            return Fail({"'", command, "': '", text, "' is not a whole number"});
        // ERANGE covers values beyond long long. Example: 300 for Whole(0, 255) fails with "out of
        // range 0..255".
        if (errno == ERANGE || parsed < low || parsed > high)
            return Fail({"'", command, "': ", text, " is out of range ", std::to_string(low), "..",
                         std::to_string(high)});
        *value = parsed;
        return true;
    }

    bool Float(std::string_view command, std::string_view token, float* value) {
        const std::string text(token);
        char* end = nullptr;
        // Only the end pointer is checked, so "inf", "nan" and hexadecimal floats are accepted as
        // well.
        const float parsed = std::strtof(text.c_str(), &end);
        if (text.empty() || end != text.c_str() + text.size())
            return Fail({"'", command, "': '", text, "' is not a number"});
        // One rule for every number: it is the float it rounds to, so that a
        // value beyond the float range is the infinity "inf" also gives.
        *value = parsed;
        return true;
    }

    bool Choice(std::string_view command, std::string_view token, std::string_view first, std::string_view second,
                bool* isSecond) {
        // The match is exact and case-sensitive; *isSecond is set only on success.
        if (token == first || token == second) {
            *isSecond = token == second;
            return true;
        }
        return Fail({"'", command, "': expected ", first, " or ", second, ", got '", token, "'"});
    }

private:
    const std::string& file_;
    int line_;
    std::string* error_;
};

// A path under the game directory: relative, "\\" or "/" separators, no "..".
bool GamePath(LineParser& p, std::string_view command, std::string_view given, std::string* path) {
    // Backslashes become '/' first, so the later checks see one separator: "data\\radio.ini"
    // becomes "data/radio.ini".
    std::string normal(given);
    for (char& c : normal)
        if (c == '\\') c = '/';
    const auto fail = [&](const char* why) {
        return p.Fail({"'", command, "': ", given, " ", why});
    };
    // A second character ':' is taken as a drive letter, as in "C:x" or "a:b".
    if (normal.empty() || normal.front() == '/' || (normal.size() > 1 && normal[1] == ':'))
        return fail("is not a path relative to the game directory");
    std::size_t start = 0;
    // Walks every part between slashes and rejects only a part that is exactly "..". So "a/../b"
    // fails, while "a..b", "." and the empty part in "a//b" pass. The loop ends once start passes
    // the last part.
    while (start <= normal.size()) {
        std::size_t end = normal.find('/', start);
        if (end == std::string::npos) end = normal.size();
        const std::string_view part = std::string_view(normal).substr(start, end - start);
        if (part == "..") return fail("leaves the game directory");
        start = end + 1;
    }
    // The empty check above guarantees back() has a character to read.
    if (normal.back() == '/') return fail("names a folder");
    *path = normal;
    return true;
}

// The text of a file-write line with its escapes resolved: \r, \n, \t, \\.
bool Unescape(LineParser& p, std::string_view command, std::string_view raw, std::string* text) {
    // Example: the raw text a\nb becomes 'a', a newline and 'b'. A trailing lone backslash fails,
    // as does any other escape such as \x.
    text->clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            *text += raw[i];
            continue;
        }
        if (++i == raw.size()) return p.Fail({"'", command, "': the text ends in a lone backslash"});
        switch (raw[i]) {
            case 'r': *text += '\r'; break;
            case 'n': *text += '\n'; break;
            case 't': *text += '\t'; break;
            case '\\': *text += '\\'; break;
            default: return p.Fail({"'", command, "': unknown escape \\", std::string_view(&raw[i], 1)});
        }
    }
    return true;
}

// Splits the rest of a file-write line after the token it follows into PATH
// and TEXT: TEXT is the rest of the line after PATH and one blank.
bool ParsePathAndText(LineParser& p, std::string_view command, std::string_view line, std::string_view after,
                      ScriptCommand* c) {
    // Works on the raw line rather than the tokens, so blanks inside TEXT survive. The offset
    // comes from pointers, so `after` must be a view into `line`, as tokens from Tokens are. The
    // raw line also keeps a '#' that Tokens would have treated as a comment.
    std::size_t i = static_cast<std::size_t>(after.data() + after.size() - line.data());
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t pathStart = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i == pathStart) return p.Fail({"'", command, "' takes a path and a text (PATH TEXT), got none"});
    const std::string_view path = line.substr(pathStart, i - pathStart);
    // Only one blank is dropped: "file-write a.txt  hi" gives the text " hi". With no blank at
    // all, the text is empty.
    if (i < line.size()) ++i;  // the blank after the path
    return GamePath(p, command, path, &c->path) && Unescape(p, command, line.substr(i), &c->text);
}

// Widened to int64 so that they can serve as bounds for LineParser::Int.
constexpr std::int64_t kInt32Min = INT32_MIN;
constexpr std::int64_t kInt32Max = INT32_MAX;
constexpr std::int64_t kUint32Max = UINT32_MAX;

// What a command's reader is given: the line's parser, its tokens (the
// command's name first), the whole line, the host's edition and the frame-ms
// in force, which frame-ms changes and wait reads.
struct Line {
    LineParser& p;
    std::string_view name;
    const std::vector<std::string_view>& tokens;
    std::string_view raw;
    Edition edition;
    // A reference to ParseScript's counter: frame-ms's read writes it, and wait's read divides by
    // it.
    std::int64_t& frameMs;

    // i counts arguments from 0, and token 0 is the name. There is no bounds check, so it is only
    // called after the arity check in ParseScript.
    std::string_view Arg(int i) const { return tokens[static_cast<std::size_t>(i) + 1]; }
};

// An argument as its kind has checked it: the field its kind fills.
struct Value {
    std::int64_t whole = 0;  // Whole, Hex, Flag (0 or 1)
    float number = 0.0f;     // Number
    bool isSecond = false;   // Choice: the second word was given
    char letter = 0;         // Letter
    std::string path;        // GamePath (with / separators), OutputFile (as given)
};

// The range of a whole number whose bounds depend on the edition or on the
// arguments before it.
struct Range {
    std::int64_t low;
    std::int64_t high;
};

// What an argument may be. Whole and Hex (which also takes 0x...) are in
// [low, high], or in rangeOf's range where the row gives one; Flag is 0 or 1;
// Choice is one of two words; Letter one of the letters; GamePath a path
// under the game directory; OutputFile a file the run writes; RestOfLine
// takes the rest of the line as it is, for a command that splits it itself.
enum class Kind { Whole, Hex, Number, Flag, Choice, Letter, GamePath, OutputFile, RestOfLine };

struct Argument {
    Kind kind;
    std::int64_t low = 0;
    std::int64_t high = 0;
    // When set, this takes precedence over low and high, and it may read the values already
    // checked before this argument.
    Range (*rangeOf)(const Line& line, const Value* before) = nullptr;
    std::string_view first = {};   // Choice: the two words; Letter: the letters
    std::string_view second = {};
};

// Helpers for the table rows; with designated initializers, the fields they leave out keep their
// defaults.
constexpr Argument Whole(std::int64_t low, std::int64_t high) { return {.kind = Kind::Whole, .low = low, .high = high}; }
constexpr Argument Hex(std::int64_t low, std::int64_t high) { return {.kind = Kind::Hex, .low = low, .high = high}; }
constexpr Argument Choice(std::string_view first, std::string_view second) {
    return {.kind = Kind::Choice, .first = first, .second = second};
}
constexpr Argument kFlag{.kind = Kind::Flag};

// Checks one argument by its kind, into *value.
bool CheckArgument(const Line& l, const Argument& argument, int i, const Value* before, Value* value) {
    // `before` is the start of the whole values array, not just the earlier entries; Flag reuses
    // Int with 0 … 1, so "2" is out of range and "true" is not a whole number.
    const std::string_view token = l.Arg(i);
    switch (argument.kind) {
        case Kind::Whole:
        case Kind::Hex: {
            const Range range = argument.rangeOf != nullptr ? argument.rangeOf(l, before)
                                                            : Range{argument.low, argument.high};
            return l.p.Int(l.name, token, range.low, range.high, &value->whole, argument.kind == Kind::Hex);
        }
        case Kind::Number: return l.p.Float(l.name, token, &value->number);
        case Kind::Flag: return l.p.Int(l.name, token, 0, 1, &value->whole);
        case Kind::Choice: return l.p.Choice(l.name, token, argument.first, argument.second, &value->isSecond);
        case Kind::Letter: {
            if (token.size() == 1 && argument.first.find(token[0]) != std::string_view::npos) {
                value->letter = token[0];
                return true;
            }
            std::string expected;
            for (std::size_t k = 0; k < argument.first.size(); ++k) {
                // Joins the letters for the message: "abcd" gives "a, b, c or d".
                expected.append(k == 0 ? "" : k + 1 == argument.first.size() ? " or " : ", ");
                expected.push_back(argument.first[k]);
            }
            return l.p.Fail({"'", l.name, "': expected ", expected, ", got '", token, "'"});
        }
        case Kind::GamePath: return GamePath(l.p, l.name, token, &value->path);
        // Taken as given, with no path checks; ParseScript marks the command as writing output.
        case Kind::OutputFile: value->path = std::string(token); return true;
        // The row's read function parses the line itself.
        case Kind::RestOfLine: return true;
    }
    return true;
}

// vehicle-field's VALUE: any value of a field of BYTES bytes, signed or not.
Range FieldValueRange(const Line&, const Value* before) {
    // before[1] is BYTES, already checked to 1 … 4 because arguments are checked in order, so the
    // shifts stay in range. Example: BYTES 2 gives -32768 … 65535, covering both signed and
    // unsigned 16-bit values. BYTES 3 passes here and is rejected by ReadVehicleField.
    const std::int64_t bits = before[1].whole * 8;
    return {-(std::int64_t{1} << (bits - 1)), (std::int64_t{1} << bits) - 1};
}

// A station number is the station field's: a signed byte in SA, unsigned in III and VC.
Range StationRange(const Line& l, const Value*) {
    return l.edition == Edition::SA ? Range{-128, 127} : Range{0, 255};
}

using Values = const Value*;

bool NothingToRead(const Line&, Values, ScriptCommand*) { return true; }
bool ReadValue(const Line&, Values v, ScriptCommand* c) {
    c->value = v[0].whole;
    return true;
}
bool ReadFlag(const Line&, Values v, ScriptCommand* c) {
    c->flag = v[0].whole != 0;
    return true;
}

bool ReadVehicleField(const Line& l, Values v, ScriptCommand* c) {
    const std::int64_t offset = v[0].whole, bytes = v[1].whole;
    // 3 passes the argument check (Whole(1, 4)) and is rejected only here.
    if (bytes != 1 && bytes != 2 && bytes != 4)
        return l.p.Fail("'vehicle-field': BYTES must be 1, 2 or 4, got " + std::to_string(bytes));
    // OFFSET is at most kVehicleRecordSize − 1 by its own check, but a wider field can still
    // overrun. For example, a 4-byte field two bytes before the end runs two bytes past.
    if (offset + bytes > kVehicleRecordSize)
        return l.p.Fail("'vehicle-field': a " + std::to_string(bytes) + "-byte field at " + std::string(l.Arg(0)) +
                        " runs past the vehicle record of " + std::to_string(kVehicleRecordSize) + " bytes");
    c->offset = static_cast<std::uint32_t>(offset);
    c->bytes = static_cast<std::uint32_t>(bytes);
    // Kept as int64; the action casts it to uint32, which is modular, so -1 reaches the host as
    // 0xFFFFFFFF.
    c->value = v[2].whole;
    return true;
}

bool ReadWait(const Line& l, Values v, ScriptCommand* c) {
    const std::int64_t ms = v[0].whole;
    if (ms > 0 && l.frameMs == 0) return l.p.Fail("'wait' needs a frame-ms above 0 to end");
    // Rounds up: 50 ms at frame-ms 20 gives (50 + 19) / 20 = 3 frames, and 0 ms is always 0
    // frames. The frame-ms used is the one in force at this line, so a later frame-ms does not
    // change it. The sum cannot overflow int64, since both values are at most UINT32_MAX.
    c->frames = ms == 0 ? 0 : (ms + l.frameMs - 1) / l.frameMs;
    if (c->frames > kMaxFramesPerCommand)
        return l.p.Fail("'wait " + std::to_string(ms) + "' at frame-ms " + std::to_string(l.frameMs) + " runs more than " +
                        std::to_string(kMaxFramesPerCommand) + " frames");
    return true;
}

// Shared by frames and wait, which differ only in how they compute c.frames.
bool RunFrames(ScriptStage& s, const ScriptCommand& c, std::string*) {
    s.RunFrames(c.frames);
    return true;
}
// Shared by on-foot and leave, so the two commands act the same.
bool GoOnFoot(ScriptStage& s, const ScriptCommand&, std::string*) {
    s.Host().OnFoot();
    return true;
}

// One row per command: its name, its arguments and their kinds, the usage
// text its errors show, how its checked arguments are kept and what it does.
struct CommandRow {
    std::string_view name;
    std::vector<Argument> arguments;
    const char* usage;
    // Called after every argument is checked (or none, for a rest-of-line row); returns false
    // after calling Fail on the line's parser.
    bool (*read)(const Line& line, Values values, ScriptCommand* command);
    ScriptAction action;
};

// FindCommand searches this table in order and takes the first exact name, so each name appears
// once.
const CommandRow kCommands[] = {
    {.name = "screen", .arguments = {Whole(kInt32Min, kInt32Max), Whole(kInt32Min, kInt32Max)}, .usage = "W H",
     .read = [](const Line&, Values v, ScriptCommand* c) {
         // Both values were checked to the int32 range, so the casts lose nothing; negative sizes
         // are passed through.
         c->width = static_cast<std::int32_t>(v[0].whole);
         c->height = static_cast<std::int32_t>(v[1].whole);
         return true;
     },
     .action = [](ScriptStage& s, const ScriptCommand& c, std::string*) {
         s.Host().SetScreen(c.width, c.height);
         return true;
     }},
    {.name = "frame-ms", .arguments = {Whole(0, kUint32Max)}, .usage = "N",
     .read = [](const Line& l, Values v, ScriptCommand* c) {
         // Also updates the parse-time frame-ms, so the waits after this line use it. After
         // "frame-ms 0", "wait 10" fails but "wait 0" is accepted.
         c->value = l.frameMs = v[0].whole;
         return true;
     },
     .action = [](ScriptStage& s, const ScriptCommand& c, std::string*) {
         s.Host().SetFrameMs(static_cast<std::uint32_t>(c.value));
         return true;
     }},
    {.name = "timestep", .arguments = {{.kind = Kind::Number}}, .usage = "F",
     .read = [](const Line&, Values v, ScriptCommand* c) {
         // Any float reaches the host, including infinities and NaN.
         c->timeStep = v[0].number;
         return true;
     },
     .action = [](ScriptStage& s, const ScriptCommand& c, std::string*) {
         s.Host().SetTimeStep(c.timeStep);
         return true;
     }},
    {.name = "clock", .arguments = {Whole(0, kUint32Max)}, .usage = "N", .read = ReadValue,
     .action = [](ScriptStage& s, const ScriptCommand& c, std::string*) {
         s.Host().SetClock(static_cast<std::uint32_t>(c.value));
         return true;
     }},
    {.name = "user-tracks", .arguments = {kFlag}, .usage = "0|1", .read = ReadFlag,
     .action = [](ScriptStage& s, const ScriptCommand& c, std::string*) {
         s.Host().SetUserTracks(c.flag);
         return true;
     }},
    {.name = "on-foot", .arguments = {}, .usage = "", .read = NothingToRead, .action = GoOnFoot},
    {.name = "enter", .arguments = {Choice("car", "bike")}, .usage = "car|bike",
     .read = [](const Line&, Values v, ScriptCommand* c) {
         // Choice("car", "bike") makes isSecond true for "bike".
         c->bike = v[0].isSecond;
         return true;
     },
     .action = [](ScriptStage& s, const ScriptCommand& c, std::string*) {
         s.Host().Enter(c.bike);
         return true;
     }},
    {.name = "leave", .arguments = {}, .usage = "", .read = NothingToRead, .action = GoOnFoot},
    {.name = "no-character", .arguments = {}, .usage = "", .read = NothingToRead,
     .action = [](ScriptStage& s, const ScriptCommand&, std::string*) {
         s.Host().NoCharacter();
         return true;
     }},
    {.name = "character-state", .arguments = {Whole(kInt32Min, kInt32Max)}, .usage = "N", .read = ReadValue,
     .action = [](ScriptStage& s, const ScriptCommand& c, std::string*) {
         s.Host().SetCharacterState(static_cast<std::int32_t>(c.value));
         return true;
     }},
    {.name = "vehicle-field",
     .arguments = {Hex(0, kVehicleRecordSize - 1), Whole(1, 4), {.kind = Kind::Hex, .rangeOf = FieldValueRange}},
     .usage = "OFFSET BYTES VALUE", .read = ReadVehicleField,
     .action = [](ScriptStage& s, const ScriptCommand& c, std::string*) {
         s.Host().SetVehicleField(c.offset, c.bytes, static_cast<std::uint32_t>(c.value));
         return true;
     }},
    {.name = "station", .arguments = {{.kind = Kind::Whole, .rangeOf = StationRange}}, .usage = "N", .read = ReadValue,
     .action = [](ScriptStage& s, const ScriptCommand& c, std::string*) {
         s.Host().SetStation(static_cast<std::int32_t>(c.value));
         return true;
     }},
    {.name = "radio-active", .arguments = {kFlag}, .usage = "0|1", .read = ReadFlag,
     .action = [](ScriptStage& s, const ScriptCommand& c, std::string*) {
         s.Host().SetRadioActive(c.flag);
         return true;
     }},
    {.name = "pending", .arguments = {Whole(kInt32Min, kInt32Max)}, .usage = "N", .read = ReadValue,
     .action = [](ScriptStage& s, const ScriptCommand& c, std::string*) {
         s.Host().SetPendingSteps(static_cast<std::int32_t>(c.value));
         return true;
     }},
    {.name = "freeze", .arguments = {{.kind = Kind::Letter, .first = "abcd"}, kFlag}, .usage = "a|b|c|d 0|1",
     .read = [](const Line&, Values v, ScriptCommand* c) {
         // The letter is one of a, b, c or d, checked by CheckArgument.
         c->freezeFlag = v[0].letter;
         c->flag = v[1].whole != 0;
         return true;
     },
     .action = [](ScriptStage& s, const ScriptCommand& c, std::string*) {
         s.Host().SetFreezeFlag(c.freezeFlag, c.flag);
         return true;
     }},
    {.name = "hide-input", .arguments = {kFlag}, .usage = "0|1", .read = ReadFlag,
     .action = [](ScriptStage& s, const ScriptCommand& c, std::string*) {
         s.Host().SetHideInput(c.flag);
         return true;
     }},
    {.name = "restore-input", .arguments = {kFlag}, .usage = "0|1", .read = ReadFlag,
     .action = [](ScriptStage& s, const ScriptCommand& c, std::string*) {
         s.Host().SetRestoreInput(c.flag);
         return true;
     }},
    {.name = "restore-input-2", .arguments = {kFlag}, .usage = "0|1", .read = ReadFlag,
     .action = [](ScriptStage& s, const ScriptCommand& c, std::string*) {
         s.Host().SetRestoreInput2(c.flag);
         return true;
     }},
    {.name = "radio-output", .arguments = {Whole(0, 255)}, .usage = "N", .read = ReadValue,
     .action = [](ScriptStage& s, const ScriptCommand& c, std::string*) {
         s.Host().SetRadioOutput(static_cast<std::uint8_t>(c.value));
         return true;
     }},
    {.name = "tuner-flag", .arguments = {Whole(0, 255)}, .usage = "N", .read = ReadValue,
     .action = [](ScriptStage& s, const ScriptCommand& c, std::string*) {
         s.Host().SetTunerFlag(static_cast<std::uint8_t>(c.value));
         return true;
     }},
    {.name = "renderer", .arguments = {Choice("start", "stop")}, .usage = "start|stop",
     .read = [](const Line&, Values v, ScriptCommand* c) {
         // "start" is the first word, so start is true when isSecond is false.
         c->start = !v[0].isSecond;
         return true;
     },
     .action = [](ScriptStage& s, const ScriptCommand& c, std::string*) {
         if (c.start) s.StartRenderer();
         else s.StopRenderer();
         return true;
     }},
    {.name = "frames", .arguments = {Whole(0, kMaxFramesPerCommand)}, .usage = "N",
     .read = [](const Line&, Values v, ScriptCommand* c) {
         // Already bounded by Whole(0, kMaxFramesPerCommand), so no further check is needed,
         // unlike wait.
         c->frames = v[0].whole;
         return true;
     },
     .action = RunFrames},
    {.name = "wait", .arguments = {Whole(0, kUint32Max)}, .usage = "MS", .read = ReadWait, .action = RunFrames},
    {.name = "key", .arguments = {Whole(0, 255), Choice("up", "down")}, .usage = "VK down|up",
     .read = [](const Line&, Values v, ScriptCommand* c) {
         c->key = static_cast<std::int32_t>(v[0].whole);
         // The second word of Choice("up", "down") is "down", so down is true for "down".
         c->down = v[1].isSecond;
         return true;
     },
     .action = [](ScriptStage& s, const ScriptCommand& c, std::string*) {
         s.Host().SetKey(c.key, c.down);
         return true;
     }},
    {.name = "key-state-function", .arguments = {Choice("present", "missing")}, .usage = "present|missing",
     .read = [](const Line&, Values v, ScriptCommand* c) {
         // present is true for "present", the first word.
         c->present = !v[0].isSecond;
         return true;
     },
     .action = [](ScriptStage& s, const ScriptCommand& c, std::string*) {
         s.Host().SetKeyStateFunctionPresent(c.present);
         return true;
     }},
    // Irregular: the path, then the rest of the line as the text.
    {.name = "file-write", .arguments = {{.kind = Kind::RestOfLine}}, .usage = "PATH TEXT",
     .read = [](const Line& l, Values, ScriptCommand* c) {
         // There is no arity check for this row; ParsePathAndText starts after tokens[0], the
         // command name, and reports a missing path itself.
         return ParsePathAndText(l.p, l.name, l.raw, l.tokens[0], c);
     },
     .action = [](ScriptStage& s, const ScriptCommand& c, std::string* why) { return s.WriteGameFile(c, why); }},
    // The same, after the count of the module's file uses.
    {.name = "file-write-after-use", .arguments = {{.kind = Kind::RestOfLine}}, .usage = "N PATH TEXT",
     .read = [](const Line& l, Values, ScriptCommand* c) {
         // The count is token 1 and must be 1 … kMaxFramesPerCommand; the path is then searched
         // for after that token. Example: "file-write-after-use 2 a.txt hello".
         if (l.tokens.size() < 2)
             return l.p.Fail("'file-write-after-use' takes a count, a path and a text (N PATH TEXT)");
         return l.p.Int(l.name, l.tokens[1], 1, kMaxFramesPerCommand, &c->value) &&
                ParsePathAndText(l.p, l.name, l.raw, l.tokens[1], c);
     },
     .action = [](ScriptStage& s, const ScriptCommand& c, std::string* why) {
         return s.WriteGameFileAfterUses(c, why);
     }},
    {.name = "file-delete", .arguments = {{.kind = Kind::GamePath}}, .usage = "PATH",
     .read = [](const Line&, Values v, ScriptCommand* c) {
         // Already normalised by GamePath to '/' separators.
         c->path = v[0].path;
         return true;
     },
     .action = [](ScriptStage& s, const ScriptCommand& c, std::string* why) { return s.DeleteGameFile(c, why); }},
    {.name = "snapshot", .arguments = {{.kind = Kind::OutputFile}}, .usage = "FILE",
     .read = [](const Line&, Values v, ScriptCommand* c) {
         // As written in the script, unchecked.
         c->path = v[0].path;
         return true;
     },
     .action = [](ScriptStage& s, const ScriptCommand& c, std::string* why) { return s.WriteSnapshot(c.path, why); }},
    {.name = "free-module", .arguments = {}, .usage = "", .read = NothingToRead,
     .action = [](ScriptStage& s, const ScriptCommand&, std::string*) {
         // Takes no arguments and always reports success.
         s.FreeModule();
         return true;
     }},
};

// The most arguments a row takes.
constexpr std::size_t kMostArguments = 3;

// A linear, exact, case-sensitive match; a name not in the table gives nullptr.
const CommandRow* FindCommand(std::string_view name) {
    for (const CommandRow& row : kCommands)
        if (row.name == name) return &row;
    return nullptr;
}

}  // namespace

// commands is cleared first; on failure it keeps the commands parsed before the bad line, and
// *error holds the message.
bool ParseScript(std::string_view text, const std::string& fileName, Edition edition,
                 std::vector<ScriptCommand>* commands, std::string* error) {
    commands->clear();
    // A script saved with a UTF-8 byte-order mark reads as the same script without it.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // The default frame-ms for waits that come before any frame-ms line.
    std::int64_t frameMs = 20;  // frame-ms in force at each line, for wait
    int lineNumber = 0;
    std::size_t position = 0;
    // Using `<=` reads a last line that has no newline. Text ending in '\n' yields one more empty
    // line, which is skipped, and empty text parses to no commands.
    while (position <= text.size()) {
        std::size_t end = text.find('\n', position);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(position, end - position);
        // Strips the CR of a CRLF line ending, so the same script works with either ending.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        position = end + 1;
        // Every line is counted, blank and comment lines included, so line numbers in errors match
        // the file.
        ++lineNumber;

        const std::vector<std::string_view> tokens = Tokens(line);
        if (tokens.empty()) continue;
        LineParser p(fileName, lineNumber, error);
        const std::string_view name = tokens[0];
        const CommandRow* row = FindCommand(name);
        if (row == nullptr) return p.Fail("unknown command '" + std::string(name) + "'");
        // A rest-of-line row skips both the arity check and the argument loop; its read function
        // parses the raw line.
        const bool restOfLine = !row->arguments.empty() && row->arguments.front().kind == Kind::RestOfLine;
        const int wanted = static_cast<int>(row->arguments.size());
        const int given = static_cast<int>(tokens.size()) - 1;
        // Example: "key 65" fails with "'key' takes 2 arguments (VK down|up), got 1".
        if (!restOfLine && given != wanted) {
            std::string usage = "'";
            usage.append(name).append("' takes " + std::to_string(wanted)).append(wanted == 1 ? " argument" : " arguments");
            if (wanted > 0) usage += " (" + std::string(row->usage) + ")";
            return p.Fail(usage + ", got " + std::to_string(given));
        }

        ScriptCommand command;
        command.line = lineNumber;
        command.name = row->name;
        command.action = row->action;
        // Carries the frameMs reference, so frame-ms's read changes the value the following lines
        // see.
        const Line checked{p, row->name, tokens, line, edition, frameMs};
        Value values[kMostArguments];
        for (std::size_t i = 0; i < row->arguments.size() && !restOfLine; ++i) {
            const Argument& argument = row->arguments[i];
            // Arguments are checked in order, so a rangeOf can rely on the values before it being
            // valid.
            if (!CheckArgument(checked, argument, static_cast<int>(i), values, &values[i])) return false;
            if (argument.kind == Kind::OutputFile) command.writesOutput = true;
        }
        // The row's read may add its own cross-argument checks, as vehicle-field and wait do.
        if (!row->read(checked, values, &command)) return false;
        commands->push_back(std::move(command));
    }
    return true;
}

bool ScriptCommand::Run(ScriptStage& stage, const std::string& fileName, std::string* error) const {
    std::string why;
    // The message is prefixed with the file name and the script line stored at parse time.
    if (action(stage, *this, &why)) return true;
    *error = fileName + ":" + std::to_string(line) + ": " + why;
    return false;
}
