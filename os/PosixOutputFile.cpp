/*
 * Writes output files on Linux, judging what stands at a path with stat or lstat and opening
 * nothing. ReplaceWholeFile checks the path through OccupiedBy, writes a hidden temporary beside
 * it, then renames it over the path, so a failure leaves the old file as it was.
 */
#include "os/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "os/Occupant.h"

namespace fileio {
namespace {

// What stands there by its kind of file.
struct KindOccupant {
    mode_t kind;
    Occupant occupant;
};

// Character and block devices both count as Device; any kind missing here becomes Other.
constexpr KindOccupant kKindOccupants[] = {
    {S_IFREG, Occupant::File},    {S_IFLNK, Occupant::Link},    {S_IFDIR, Occupant::Folder},
    {S_IFIFO, Occupant::Pipe},    {S_IFSOCK, Occupant::Socket}, {S_IFCHR, Occupant::Device},
    {S_IFBLK, Occupant::Device},
};

Occupant OccupantOf(mode_t kind) {
    for (const KindOccupant& entry : kKindOccupants) {
        if (entry.kind == kind) return entry.occupant;
    }
    return Occupant::Other;
}

// What stands at the path; a symbolic link is followed only with follow.
Occupant OccupantAt(const std::string& path, bool follow) {
    struct stat status;
    // A failed stat, as for a missing path or a followed dangling link, counts as Nothing; opening
    // it later says why.
    if ((follow ? stat(path.c_str(), &status) : lstat(path.c_str(), &status)) != 0) return Occupant::Nothing;
    return OccupantOf(status.st_mode & S_IFMT);
}

mode_t NewFileMode() {
    // The umask can only be read by setting it, so it is zeroed and put back; umask 022 gives
    // 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is retried; a zero-byte write counts as failure, so the loop cannot
        // spin.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

std::string OccupiedBy(const std::string& path) { return NoFileIn(OccupantAt(path, false)); }

std::string NoFileToRead(const std::string& path) { return NoFileIn(OccupantAt(path, true)); }

std::string NoFolderFor(const std::string& path) { return NoFolderIn(OccupantAt(path, true)); }

bool ReplaceWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* reason) {
    if (const std::string occupant = OccupiedBy(path); !occupant.empty()) {
        *reason = occupant;
        return false;
    }
    struct stat status;
    const bool replacesFile = lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    const mode_t mode = replacesFile ? (status.st_mode & 07777) : NewFileMode();

    const std::filesystem::path place(path);
    // For /out/a.png this is /out/.a.png.XXXXXX; mkstemp rewrites the Xs in place, and the same
    // folder keeps rename on one file system.
    std::string temporary =
        (place.parent_path() / ("." + place.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        *reason = std::strerror(errno);
        return false;
    }
    bool written = fchmod(fd, mode) == 0 && WriteAll(fd, bytes);
    // errno is kept before close can change it; a failed close becomes the reason only when
    // writing had succeeded.
    int failure = errno;
    if (close(fd) != 0 && written) {
        written = false;
        failure = errno;
    }
    if (written && rename(temporary.c_str(), path.c_str()) == 0) return true;
    if (written) failure = errno;
    unlink(temporary.c_str());
    *reason = std::strerror(failure);
    return false;
}

}  // namespace fileio
