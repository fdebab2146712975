#include "sim/script/Script.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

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

class LineParser {
public:
    LineParser(const std::string& file, int line, std::string* error) : file_(file), line_(line), error_(error) {}

    bool Fail(const std::string& message) {
        *error_ = file_ + ":" + std::to_string(line_) + ": " + message;
        return false;
    }

    // A whole number in [low, high]; hex (0x...) only when allowHex.
    bool Int(std::string_view command, std::string_view token, std::int64_t low, std::int64_t high,
             std::int64_t* value, bool allowHex = false) {
        const std::string text(token);
        errno = 0;
        char* end = nullptr;
        const bool hex = allowHex && (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0);
        const long long parsed = std::strtoll(text.c_str(), &end, hex ? 16 : 10);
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
        char* end = nullptr;
        const float parsed = std::strtof(text.c_str(), &end);
        if (text.empty() || end != text.c_str() + text.size())
            return Fail("'" + std::string(command) + "': '" + text + "' is not a number");
        // One rule for every number: it is the float it rounds to, so that a
        // value beyond the float range is the infinity "inf" also gives.
        *value = parsed;
        return true;
    }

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

// A path under the game directory: relative, "\\" or "/" separators, no "..".
bool GamePath(LineParser& p, std::string_view command, std::string_view given, std::string* path) {
    std::string normal(given);
    for (char& c : normal)
        if (c == '\\') c = '/';
    const auto fail = [&](const char* why) {
        return p.Fail("'" + std::string(command) + "': " + std::string(given) + " " + why);
    };
    if (normal.empty() || normal.front() == '/' || (normal.size() > 1 && normal[1] == ':'))
        return fail("is not a path relative to the game directory");
    std::size_t start = 0;
    while (start <= normal.size()) {
        std::size_t end = normal.find('/', start);
        if (end == std::string::npos) end = normal.size();
        const std::string_view part = std::string_view(normal).substr(start, end - start);
        if (part == "..") return fail("leaves the game directory");
        start = end + 1;
    }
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
    std::size_t i = line.find("file-write") + std::string_view("file-write").size();
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t pathStart = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i == pathStart) return p.Fail("'file-write' takes a path and a text (PATH TEXT), got none");
    const std::string_view path = line.substr(pathStart, i - pathStart);
    if (i < line.size()) ++i;  // the blank after the path
    return GamePath(p, "file-write", path, &command->path) && Unescape(p, line.substr(i), &command->text);
}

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
    SimEdition edition;
    std::int64_t& frameMs;

    std::string_view Arg(int i) const { return tokens[static_cast<std::size_t>(i) + 1]; }
    // A whole number argument in [low, high].
    bool Int(int i, std::int64_t low, std::int64_t high, std::int64_t* value, bool allowHex = false) const {
        return p.Int(name, Arg(i), low, high, value, allowHex);
    }
    template <typename T>
    bool IntTo(int i, std::int64_t low, std::int64_t high, T* out) const {
        std::int64_t value = 0;
        if (!Int(i, low, high, &value)) return false;
        *out = static_cast<T>(value);
        return true;
    }
    bool Flag(int i, bool* out) const {
        std::int64_t value = 0;
        if (!Int(i, 0, 1, &value)) return false;
        *out = value != 0;
        return true;
    }
    bool Choice(int i, std::string_view first, std::string_view second, bool* isSecond) const {
        return p.Choice(name, Arg(i), first, second, isSecond);
    }
};

// The kinds of a command's arguments, for its argument count; RestOfLine
// takes the rest of the line as it is, for a command that splits it itself.
enum class Kind { Whole, Number, Flag, Choice, Letter, Path, RestOfLine };

// One row per command: its name, its argument kinds, the usage text its
// errors show, what it becomes and how its arguments are read.
struct CommandRow {
    std::string_view name;
    std::vector<Kind> arguments;
    const char* usage;
    ScriptOp op;
    bool (*read)(const Line& line, ScriptCommand* command);
};

bool NoArguments(const Line&, ScriptCommand*) { return true; }

bool ReadVehicleField(const Line& l, ScriptCommand* c) {
    std::int64_t offset = 0, bytes = 0;
    if (!l.Int(0, 0, kVehicleRecordSize - 1, &offset, true) || !l.Int(1, 1, 4, &bytes)) return false;
    if (bytes != 1 && bytes != 2 && bytes != 4)
        return l.p.Fail("'vehicle-field': BYTES must be 1, 2 or 4, got " + std::to_string(bytes));
    if (offset + bytes > kVehicleRecordSize)
        return l.p.Fail("'vehicle-field': a " + std::to_string(bytes) + "-byte field at " + std::string(l.Arg(0)) +
                        " runs past the vehicle record of " + std::to_string(kVehicleRecordSize) + " bytes");
    c->offset = static_cast<std::uint32_t>(offset);
    c->bytes = static_cast<std::uint32_t>(bytes);
    const std::int64_t bits = bytes * 8;
    const std::int64_t low = -(std::int64_t{1} << (bits - 1));
    const std::int64_t high = (std::int64_t{1} << bits) - 1;
    return l.Int(2, low, high, &c->value, true);
}

bool ReadFreeze(const Line& l, ScriptCommand* c) {
    const std::string_view letter = l.Arg(0);
    if (letter != "a" && letter != "b" && letter != "c" && letter != "d")
        return l.p.Fail("'freeze': expected a, b, c or d, got '" + std::string(letter) + "'");
    c->freezeFlag = letter[0];
    return l.Flag(1, &c->flag);
}

bool ReadWait(const Line& l, ScriptCommand* c) {
    std::int64_t ms = 0;
    if (!l.Int(0, 0, kUint32Max, &ms)) return false;
    if (ms > 0 && l.frameMs == 0) return l.p.Fail("'wait' needs a frame-ms above 0 to end");
    c->frames = ms == 0 ? 0 : (ms + l.frameMs - 1) / l.frameMs;
    if (c->frames > kMaxFramesPerCommand)
        return l.p.Fail("'wait " + std::to_string(ms) + "' at frame-ms " + std::to_string(l.frameMs) + " runs more than " +
                        std::to_string(kMaxFramesPerCommand) + " frames");
    return true;
}

const CommandRow kCommands[] = {
    {"screen", {Kind::Whole, Kind::Whole}, "W H", ScriptOp::Screen,
     [](const Line& l, ScriptCommand* c) {
         return l.IntTo(0, kInt32Min, kInt32Max, &c->width) && l.IntTo(1, kInt32Min, kInt32Max, &c->height);
     }},
    {"frame-ms", {Kind::Whole}, "N", ScriptOp::FrameMs,
     [](const Line& l, ScriptCommand* c) {
         if (!l.Int(0, 0, kUint32Max, &c->value)) return false;
         l.frameMs = c->value;
         return true;
     }},
    {"timestep", {Kind::Number}, "F", ScriptOp::TimeStep,
     [](const Line& l, ScriptCommand* c) { return l.p.Float(l.name, l.Arg(0), &c->timeStep); }},
    {"clock", {Kind::Whole}, "N", ScriptOp::Clock,
     [](const Line& l, ScriptCommand* c) { return l.Int(0, 0, kUint32Max, &c->value); }},
    {"user-tracks", {Kind::Flag}, "0|1", ScriptOp::UserTracks,
     [](const Line& l, ScriptCommand* c) { return l.Flag(0, &c->flag); }},
    {"on-foot", {}, "", ScriptOp::OnFoot, NoArguments},
    {"enter", {Kind::Choice}, "car|bike", ScriptOp::Enter,
     [](const Line& l, ScriptCommand* c) { return l.Choice(0, "car", "bike", &c->bike); }},
    {"leave", {}, "", ScriptOp::OnFoot, NoArguments},
    {"no-character", {}, "", ScriptOp::NoCharacter, NoArguments},
    {"character-state", {Kind::Whole}, "N", ScriptOp::CharacterState,
     [](const Line& l, ScriptCommand* c) { return l.Int(0, kInt32Min, kInt32Max, &c->value); }},
    {"vehicle-field", {Kind::Whole, Kind::Whole, Kind::Whole}, "OFFSET BYTES VALUE", ScriptOp::VehicleField,
     ReadVehicleField},
    {"station", {Kind::Whole}, "N", ScriptOp::Station,
     [](const Line& l, ScriptCommand* c) {
         return l.edition == SimEdition::SA ? l.Int(0, -128, 127, &c->value) : l.Int(0, 0, 255, &c->value);
     }},
    {"radio-active", {Kind::Flag}, "0|1", ScriptOp::RadioActive,
     [](const Line& l, ScriptCommand* c) { return l.Flag(0, &c->flag); }},
    {"pending", {Kind::Whole}, "N", ScriptOp::Pending,
     [](const Line& l, ScriptCommand* c) { return l.Int(0, kInt32Min, kInt32Max, &c->value); }},
    {"freeze", {Kind::Letter, Kind::Flag}, "a|b|c|d 0|1", ScriptOp::Freeze, ReadFreeze},
    {"hide-input", {Kind::Flag}, "0|1", ScriptOp::HideInput,
     [](const Line& l, ScriptCommand* c) { return l.Flag(0, &c->flag); }},
    {"restore-input", {Kind::Flag}, "0|1", ScriptOp::RestoreInput,
     [](const Line& l, ScriptCommand* c) { return l.Flag(0, &c->flag); }},
    {"restore-input-2", {Kind::Flag}, "0|1", ScriptOp::RestoreInput2,
     [](const Line& l, ScriptCommand* c) { return l.Flag(0, &c->flag); }},
    {"radio-output", {Kind::Whole}, "N", ScriptOp::RadioOutput,
     [](const Line& l, ScriptCommand* c) { return l.Int(0, 0, 255, &c->value); }},
    {"tuner-flag", {Kind::Whole}, "N", ScriptOp::TunerFlag,
     [](const Line& l, ScriptCommand* c) { return l.Int(0, 0, 255, &c->value); }},
    {"renderer", {Kind::Choice}, "start|stop", ScriptOp::Renderer,
     [](const Line& l, ScriptCommand* c) {
         bool stop = false;
         if (!l.Choice(0, "start", "stop", &stop)) return false;
         c->start = !stop;
         return true;
     }},
    {"frames", {Kind::Whole}, "N", ScriptOp::Frames,
     [](const Line& l, ScriptCommand* c) { return l.Int(0, 0, kMaxFramesPerCommand, &c->frames); }},
    {"wait", {Kind::Whole}, "MS", ScriptOp::Frames, ReadWait},
    {"key", {Kind::Whole, Kind::Choice}, "VK down|up", ScriptOp::Key,
     [](const Line& l, ScriptCommand* c) { return l.IntTo(0, 0, 255, &c->key) && l.Choice(1, "up", "down", &c->down); }},
    {"key-state-function", {Kind::Choice}, "present|missing", ScriptOp::KeyStateFunction,
     [](const Line& l, ScriptCommand* c) {
         bool missing = false;
         if (!l.Choice(0, "present", "missing", &missing)) return false;
         c->present = !missing;
         return true;
     }},
    // Irregular: the path, then the rest of the line as the text.
    {"file-write", {Kind::RestOfLine}, "PATH TEXT", ScriptOp::FileWrite,
     [](const Line& l, ScriptCommand* c) { return ParseFileWrite(l.p, l.raw, c); }},
    {"file-delete", {Kind::Path}, "PATH", ScriptOp::FileDelete,
     [](const Line& l, ScriptCommand* c) { return GamePath(l.p, l.name, l.Arg(0), &c->path); }},
    {"snapshot", {Kind::Path}, "FILE", ScriptOp::Snapshot,
     [](const Line& l, ScriptCommand* c) {
         c->path = std::string(l.Arg(0));
         return true;
     }},
    {"free-module", {}, "", ScriptOp::FreeModule, NoArguments},
};

const CommandRow* FindCommand(std::string_view name) {
    for (const CommandRow& row : kCommands)
        if (row.name == name) return &row;
    return nullptr;
}

}  // namespace

bool ParseScript(std::string_view text, const std::string& fileName, SimEdition edition,
                 std::vector<ScriptCommand>* commands, std::string* error) {
    commands->clear();
    // A script saved with a UTF-8 byte-order mark reads as the same script without it.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::int64_t frameMs = 20;  // frame-ms in force at each line, for wait
    int lineNumber = 0;
    std::size_t position = 0;
    while (position <= text.size()) {
        std::size_t end = text.find('\n', position);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(position, end - position);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        position = end + 1;
        ++lineNumber;

        const std::vector<std::string_view> tokens = Tokens(line);
        if (tokens.empty()) continue;
        LineParser p(fileName, lineNumber, error);
        const std::string_view name = tokens[0];
        const CommandRow* row = FindCommand(name);
        if (row == nullptr) return p.Fail("unknown command '" + std::string(name) + "'");
        const bool restOfLine = !row->arguments.empty() && row->arguments.front() == Kind::RestOfLine;
        const int wanted = static_cast<int>(row->arguments.size());
        const int given = static_cast<int>(tokens.size()) - 1;
        if (!restOfLine && given != wanted) {
            std::string usage = "'" + std::string(name) + "' takes " + std::to_string(wanted) +
                                (wanted == 1 ? " argument" : " arguments");
            if (wanted > 0) usage += " (" + std::string(row->usage) + ")";
            return p.Fail(usage + ", got " + std::to_string(given));
        }

        ScriptCommand command;
        command.line = lineNumber;
        command.op = row->op;
        if (!row->read(Line{p, name, tokens, line, edition, frameMs}, &command)) return false;
        commands->push_back(std::move(command));
    }
    return true;
}
