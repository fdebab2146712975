// The simulated host on Linux: modules through dlopen, and "user32.dll" as
// the host's own key-state function published under kUser32Symbol.
#include <dlfcn.h>

#include "os/SimProcess.h"
#include "platform/PosixPath.h"
#include "platform/User32Link.h"

extern "C" SIM_EXPORTED User32Link RadioSliderUser32;
User32Link RadioSliderUser32 = {nullptr};

namespace SimProcess {

std::string HostFilePath(const char* path) { return Platform::NativePath(path); }

std::string FromNarrowPath(const char* path) { return path; }

std::filesystem::path ProgramPath() {
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/exe", ignored);
}

const bool kModulesFindProgramPath = false;

const char* const kModuleSuffix = ".so";

const bool kPlaysRealExecutable = false;

// A name without a folder is a file of the current folder: dlopen would
// search the library path for it instead.
void* LoadModule(const std::filesystem::path& path, std::string* error) {
    std::error_code ignored;
    void* module = dlopen(std::filesystem::absolute(path, ignored).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) *error = dlerror();
    return module;
}

bool UnloadModule(void* module, const std::filesystem::path& path) {
    dlclose(module);
    std::error_code ignored;
    void* still = dlopen(std::filesystem::absolute(path, ignored).c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (still == nullptr) return false;
    dlclose(still);
    return true;
}

void PublishKeyStateFunction(std::int16_t (*getKeyState)(std::int32_t key)) {
    RadioSliderUser32.getKeyState = getKeyState;
}

void PublishKeys(const std::array<bool, 256>&) {}  // the published function reads the host's table

}  // namespace SimProcess
