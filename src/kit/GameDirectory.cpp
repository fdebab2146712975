// The game directory: the host executable's path cut after its last
// separator, found at the first call of GameDirectoryPath, and paths composed
// under it.
#include <cstddef>
#include <cstring>

#include "kit/Kit.h"
#include "kit/KitBinding.h"
#include "platform/Platform.h"

namespace Kit {
namespace {

constinit char gameDirectory[kMaxPath + 1] = {};
constinit bool gameDirectoryKnown = false;
constinit bool gameDirectoryTooLong = false;

void FindGameDirectory() {
    gameDirectoryKnown = true;
    // One byte more than a path may hold, so that a longer one shows as such.
    char path[kMaxPath + 2] = {};
    const char* hostPath = boundHost != nullptr ? boundHost->mainModulePath : nullptr;
    if (hostPath != nullptr) {
        std::strncpy(path, hostPath, sizeof path - 1);
    } else if (!Platform::MainModulePath(path, sizeof path)) {
        Platform::ShowErrorMessage("plugin-sdk", "FILESYSTEM\nFailed to retrieve game dir path");
        return;
    }
    if (std::strlen(path) > kMaxPath) {
        gameDirectoryTooLong = true;
        return;
    }
    // Cut after the later of the last backslash and the last slash.
    std::size_t length = 0;
    for (std::size_t i = 0; path[i] != '\0'; ++i)
        if (path[i] == '\\' || path[i] == '/') length = i + 1;
    if (length == 0) return;
    std::memcpy(gameDirectory, path, length);
    gameDirectory[length] = '\0';
}

}  // namespace

const char* GameDirectoryPath(const char* relative) {
    static char composed[kMaxPath + 1];
    if (!gameDirectoryKnown) FindGameDirectory();
    if (gameDirectoryTooLong) return nullptr;
    const std::size_t directory = std::strlen(gameDirectory);
    const std::size_t rest = std::strlen(relative);
    if (directory + rest > kMaxPath) return nullptr;
    std::memcpy(composed, gameDirectory, directory);
    std::memcpy(composed + directory, relative, rest + 1);
    return composed;
}

void ForgetGameDirectory() {
    gameDirectoryKnown = false;
    gameDirectoryTooLong = false;
    gameDirectory[0] = '\0';
}

}  // namespace Kit
