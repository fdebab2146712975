#include "tools/check/CheckConsole.h"

namespace check {

// A terminal outlives the programs started in it.
bool HasConsoleOfItsOwn() { return false; }

void WaitForEnter() {}

const bool kWritesReportFile = false;

std::filesystem::path ProgramFolder() {
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path();
}

}  // namespace check
