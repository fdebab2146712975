/*
 * Writes a whole file by putting the bytes into a hidden temporary file beside the target and
 * renaming it over the target, so the target holds either its old bytes or all the new ones.
 * Before that, OccupiedBy refuses a path that holds a folder, pipe, socket or device. NoFileToRead
 * and NoFolderFor phrase why a path cannot be read as a file or used as a folder. All three give
 * empty text when nothing stands in the way, including when the path does not exist. A replaced
 * file keeps its mode bits; a new one gets 0666 less the umask.
 */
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

// What can stand at a path, as the reasons name it.
struct Kind {
    mode_t kind;
    const char* name;
};

// A kind missing from this list falls through to the plain "it is not ..." wording of NotWanted.
constexpr Kind kKinds[] = {
    {S_IFIFO, "a pipe"},
    {S_IFSOCK, "a socket"},
    {S_IFCHR, "a device"},
    {S_IFBLK, "a device"},
    {S_IFREG, "a regular file"},
};

// "it is a pipe, not a regular file" for wanted "a regular file".
std::string NotWanted(mode_t kind, const char* wanted) {
    for (const Kind& entry : kKinds) {
        if (entry.kind == kind) return std::string("it is ") + entry.name + ", not " + wanted;
    }
    return std::string("it is not ") + wanted;
}

// The reason a file cannot stand where something of that kind does, or empty
// for a regular file.
std::string NoFileIn(mode_t kind) {
    if (kind == S_IFREG) return {};
    if (kind == S_IFDIR) return std::strerror(EISDIR);
    return NotWanted(kind, "a regular file");
}

std::string Failed(const std::string& reason) { return "cannot write the file: " + reason; }

// The umask can only be read by setting it, so it is set to 0 and put back at once; a mask of 022
// gives 0644.
mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// write may take fewer bytes than asked, so it loops until all are in; EINTR retries, and a return
// of 0 counts as failure so the loop cannot spin.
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
    // lstat does not follow a symbolic link, so a link is never refused here; rename later
    // replaces the link itself, not its target.
    if (lstat(path.c_str(), &status) != 0) return {};
    const mode_t kind = status.st_mode & S_IFMT;
    return kind == S_IFLNK ? std::string() : NoFileIn(kind);
}

std::string NoFileToRead(const std::string& path) {
    struct stat status;
    // stat follows links, so the kind is that of the link's target; a missing path gives empty.
    if (stat(path.c_str(), &status) != 0) return {};
    return NoFileIn(status.st_mode & S_IFMT);
}

std::string NoFolderFor(const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return {};
    const mode_t kind = status.st_mode & S_IFMT;
    return kind == S_IFDIR ? std::string() : NotWanted(kind, "a folder");
}

bool WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
    if (const std::string reason = OccupiedBy(path); !reason.empty()) {
        *error = Failed(reason);
        return false;
    }
    struct stat status;
    // The mode is copied from the regular file being replaced, keeping permission, setuid, setgid
    // and sticky bits; a link or a missing path gets the new-file mode.
    const bool replacesFile = lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    const mode_t mode = replacesFile ? (status.st_mode & 07777) : NewFileMode();

    const std::filesystem::path place(path);
    // The temporary sits in the target's own folder so that rename stays on one file system:
    // "out/page.txt" gives "out/.page.txt.XXXXXX", the X's filled in by mkstemp.
    std::string temporary =
        (place.parent_path() / ("." + place.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        *error = Failed(std::strerror(errno));
        return false;
    }
    // mkstemp creates the file as 0600, so fchmod sets the final mode before any byte goes in;
    // errno is saved at once because close may change it.
    bool written = fchmod(fd, mode) == 0 && WriteAll(fd, bytes);
    int reason = errno;
    // close can report a late write error; it decides the reason only if nothing failed before.
    if (close(fd) != 0 && written) {
        written = false;
        reason = errno;
    }
    if (written && rename(temporary.c_str(), path.c_str()) == 0) return true;
    if (written) reason = errno;
    // On any failure the temporary is removed and the target is left as it was.
    unlink(temporary.c_str());
    *error = Failed(std::strerror(reason));
    return false;
}

}  // namespace fileio
