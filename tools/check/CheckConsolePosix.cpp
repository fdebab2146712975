#include "tools/check/CheckConsole.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace check {

// A terminal outlives the programs started in it.
bool HasConsoleOfItsOwn() { return false; }

void WaitForEnter() {}

const bool kWritesReportFile = false;

std::filesystem::path ProgramFolder() {
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path();
}

bool CanCreateFileIn(const std::filesystem::path& folder) {
    const int file = open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (file >= 0) {
        close(file);
        return true;
    }
    // A file system without unnamed files: ask whether it would let us write.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return access(folder.c_str(), W_OK) == 0;
    return false;
}

std::vector<std::string> Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

}  // namespace check
