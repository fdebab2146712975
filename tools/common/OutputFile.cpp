#include "tools/common/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace fileio {
namespace {

// What stands at a path that is neither a regular file nor a symbolic link.
struct Occupant {
    mode_t kind;
    const char* reason;
};

constexpr Occupant kOccupants[] = {
    {S_IFIFO, "it is a pipe, not a regular file"},
    {S_IFSOCK, "it is a socket, not a regular file"},
    {S_IFCHR, "it is a device, not a regular file"},
    {S_IFBLK, "it is a device, not a regular file"},
};

std::string Failed(const std::string& reason) { return "cannot write the file: " + reason; }

mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

std::string OccupiedBy(const std::string& path) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) return {};
    const mode_t kind = status.st_mode & S_IFMT;
    if (kind == S_IFREG || kind == S_IFLNK) return {};
    if (kind == S_IFDIR) return std::strerror(EISDIR);
    for (const Occupant& occupant : kOccupants) {
        if (occupant.kind == kind) return occupant.reason;
    }
    return "it is not a regular file";
}

bool WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
    if (const std::string reason = OccupiedBy(path); !reason.empty()) {
        *error = Failed(reason);
        return false;
    }
    struct stat status;
    const bool replacesFile = lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    const mode_t mode = replacesFile ? (status.st_mode & 07777) : NewFileMode();

    const std::filesystem::path place(path);
    std::string temporary =
        (place.parent_path() / ("." + place.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        *error = Failed(std::strerror(errno));
        return false;
    }
    bool written = fchmod(fd, mode) == 0 && WriteAll(fd, bytes);
    int reason = errno;
    if (close(fd) != 0 && written) {
        written = false;
        reason = errno;
    }
    if (written && rename(temporary.c_str(), path.c_str()) == 0) return true;
    if (written) reason = errno;
    unlink(temporary.c_str());
    *error = Failed(std::strerror(reason));
    return false;
}

}  // namespace fileio
