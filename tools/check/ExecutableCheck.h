// What the plugin will do with one executable of the game folder: the file
// laid out as the loader would, then the kit's own binding plan for each
// edition (the very checks the module makes), which build it is, why it is
// refused, whose hooks the file already holds, and the evidence the file
// gives for each fact the binding rests on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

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

struct ExecutableReport {
    std::filesystem::path path;
    int edition = -1;  // 0 III, 1 VC, 2 SA; -1 none recognised
    std::int32_t build = 0;  // 0 when not known
    bool binds = false;
    std::string summary;  // "SA 1.0 US (build 1001): the plugin binds", or what stops it
    std::string refused;  // the kit's reason, empty when it binds
    std::vector<std::string> notes;  // other modules' hooks found in the file, look-alike versions
    std::vector<Evidence> evidence;
};

ExecutableReport CheckExecutable(const std::filesystem::path& path);

}  // namespace check
