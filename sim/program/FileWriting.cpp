/*
 * Writes a whole file for the simulated host after two steps in order. First the missing folders
 * above the path are made. Then the path is refused, with a reason in words, when a folder, pipe,
 * socket or device stands there; only after that does SimProcess write.
 */
#include "sim/program/FileWriting.h"

#include "sim/program/SimProcess.h"

namespace {

// What stands at a path that takes no file, with the reason.
struct Occupant {
    std::filesystem::file_type type;
    const char* reason;
};

// A type not listed here, such as unknown, gets the general reason.
constexpr Occupant kOccupants[] = {
    {std::filesystem::file_type::directory, "it is a folder"},
    {std::filesystem::file_type::fifo, "it is a pipe, not a regular file"},
    {std::filesystem::file_type::socket, "it is a socket, not a regular file"},
    {std::filesystem::file_type::character, "it is a device, not a regular file"},
    {std::filesystem::file_type::block, "it is a device, not a regular file"},
};

}  // namespace

bool MakeParentFolders(const std::filesystem::path& path, std::string* why) {
    const std::filesystem::path parent = path.parent_path();
    if (parent.empty()) return true;
    std::error_code code;
    // When a part of the path is a file, create_directories sets code, and its message becomes the
    // reason.
    if (std::filesystem::is_directory(parent, code)) return true;
    std::filesystem::create_directories(parent, code);
    if (!code) return true;
    *why = code.message();
    return false;
}

std::string OccupiedBy(const std::filesystem::path& path) {
    std::error_code code;
    // A link is not followed, so it passes; when the status cannot be read, the type is none and
    // the write reports the failure.
    const std::filesystem::file_type type = std::filesystem::symlink_status(path, code).type();
    if (type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::regular ||
        type == std::filesystem::file_type::symlink || type == std::filesystem::file_type::none)
        return {};
    for (const Occupant& occupant : kOccupants) {
        if (occupant.type == type) return occupant.reason;
    }
    return "it is not a regular file";
}

bool WriteWholeFile(const std::filesystem::path& path, const std::string& bytes, std::string* why) {
    if (!MakeParentFolders(path, why)) return false;
    if (const std::string occupant = OccupiedBy(path); !occupant.empty()) {
        *why = occupant;
        return false;
    }
    return SimProcess::WriteWholeFile(path, bytes, why);
}
