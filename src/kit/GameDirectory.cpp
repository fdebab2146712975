// The game directory: the host executable's path cut after its last
// separator, found at the first call of GameDirectoryPath, and paths composed
// under it, in UTF-8 and as the host's narrow file calls take them.
#include <cstddef>
#include <cstring>

#include "kit/Kit.h"
#include "kit/KitBinding.h"
#include "platform/Platform.h"
#include "platform/Utf16Text.h"

namespace Kit {
namespace {

static_assert(kMaxPath == Platform::kMaxPathCharacters);

constinit char gameDirectory[Platform::kPathBufferSize] = {};
constinit bool gameDirectoryKnown = false;
constinit bool gameDirectoryTooLong = false;

void FindGameDirectory() {
    gameDirectoryKnown = true;
    // Room for one character more than a path may hold, so that a longer one shows as such.
    char path[Platform::kPathBufferSize + 3] = {};
    const char* hostPath = boundHost != nullptr ? boundHost->mainModulePath : nullptr;
    if (hostPath != nullptr) {
        // A path of more bytes than any path of kMaxPath characters takes is longer than that.
        if (std::strlen(hostPath) >= Platform::kPathBufferSize) {
            gameDirectoryTooLong = true;
            return;
        }
        std::strncpy(path, hostPath, sizeof path - 1);
    } else if (!Platform::MainModulePath(path, sizeof path)) {
        Platform::ShowErrorMessage("plugin-sdk", "FILESYSTEM\nFailed to retrieve game dir path");
        return;
    }
    if (Platform::Utf16Length(path) > kMaxPath) {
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
    static char composed[Platform::kPathBufferSize];
    if (!gameDirectoryKnown) FindGameDirectory();
    if (gameDirectoryTooLong) return nullptr;
    if (Platform::Utf16Length(gameDirectory) + Platform::Utf16Length(relative) > kMaxPath) return nullptr;
    const std::size_t directory = std::strlen(gameDirectory);
    const std::size_t rest = std::strlen(relative);
    std::memcpy(composed, gameDirectory, directory);
    std::memcpy(composed + directory, relative, rest + 1);
    return composed;
}

const char* NarrowGamePath(const char* relative) {
    static char narrow[Platform::kPathBufferSize];
    const char* full = GameDirectoryPath(relative);
    if (full == nullptr) return nullptr;
    bool whole = false;
    // The host names its own files relative to its folder, which is its current one.
    if (Platform::IsCurrentFolder(gameDirectory) && Platform::NarrowPath(relative, narrow, sizeof narrow, &whole) &&
        whole)
        return narrow;
    if (!Platform::NarrowPath(full, narrow, sizeof narrow, &whole)) return nullptr;
    if (whole) return narrow;
    char shortened[Platform::kPathBufferSize];
    char shortNarrow[Platform::kPathBufferSize];
    if (Platform::ShortPath(full, shortened, sizeof shortened) &&
        Platform::NarrowPath(shortened, shortNarrow, sizeof shortNarrow, &whole) && whole) {
        std::memcpy(narrow, shortNarrow, std::strlen(shortNarrow) + 1);
        return narrow;
    }
    // The host's open finds no file by this path, as it finds none that is missing.
    return narrow;
}

void ForgetGameDirectory() {
    gameDirectoryKnown = false;
    gameDirectoryTooLong = false;
    gameDirectory[0] = '\0';
}

}  // namespace Kit
