// What the plugin will do with one executable of the game folder: the file
// laid out as the loader would, then the kit's own binding plan for each
// edition (the very checks the module makes), which version of the game it is
// (by the kit's tables of bound, known and recognised executables), why it is
// refused in players' words and with the kit's own values, whose hooks the
// file already holds, and the evidence the file gives for each fact the
// binding rests on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/Edition.h"

namespace check {

// One address the binding uses and how much of the file's code confirms it:
// relative calls (E8, E9) that land on a routine, or 32-bit operands that
// name a variable or object.
struct Evidence {
    const char* role;
    std::uint32_t address;
    bool routine;
    std::uint32_t count;
};

enum class ExecutableKind {
    Game,    // the kit recognises it as some edition's executable
    Ours,    // a program of this project (the check itself)
    Wide,    // a 64-bit program
    Other,   // no executable of the game the kit knows
};

struct ExecutableReport {
    std::filesystem::path path;
    std::uintmax_t size = 0;
    std::string sha256;  // of the file, in hexadecimal; empty when it cannot be read
    ExecutableKind kind = ExecutableKind::Other;
    std::optional<Edition> edition;  // none when no edition is recognised
    std::int32_t build = 0;  // 0 when not known
    std::string version;     // as players say it: "SA 1.01 US"; empty when not known
    bool binds = false;
    std::string summary;  // "SA 1.0 US (build 1001): the plugin binds", or what stops it, with the values read
    std::string said;     // in players' words, no values: "is SA 1.01 US, which the plugin does not support"
    std::string refused;  // the kit's reason, empty when it binds
    std::vector<std::string> notes;  // other modules' hooks found in the file, look-alike versions
    std::vector<Evidence> evidence;
};

ExecutableReport CheckExecutable(const std::filesystem::path& path);

// What the plugin needs of an edition's executable, for players: "the 1.0
// executable", "the 1.0 US executable"; for no edition both.
std::string NeededExecutable(std::optional<Edition> edition);

}  // namespace check
