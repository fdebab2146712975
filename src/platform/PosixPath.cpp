// Paths and file opening of the Linux stand-ins (PosixPath.h).
#include "platform/PosixPath.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace Platform {
namespace {

// Letter case folded as Windows does for the ASCII letters.
bool SameNameAnyCase(const char* a, const std::string& b) {
    std::size_t i = 0;
    for (; a[i] != '\0' && i < b.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return a[i] == '\0' && i == b.size();
}

bool Exists(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

// The entry of folder whose name matches name in any case; the first in byte
// order where several do. False when none does or the folder cannot be listed.
bool FindAnyCase(const std::string& folder, const std::string& name, std::string* found) {
    DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
    if (listing == nullptr) return false;
    bool matched = false;
    while (const dirent* entry = readdir(listing)) {
        if (!SameNameAnyCase(entry->d_name, name)) continue;
        if (!matched || std::strcmp(entry->d_name, found->c_str()) < 0) *found = entry->d_name;
        matched = true;
    }
    closedir(listing);
    return matched;
}

}  // namespace

std::string NativePath(const char* path) {
    std::string native(path);
    for (char& c : native)
        if (c == '\\') c = '/';
    if (native.empty() || Exists(native)) return native;

    // Part by part: the spelling found so far, then the next part.
    std::string resolved;
    std::size_t start = 0;
    if (native.front() == '/') {
        resolved = "/";
        start = 1;
    }
    while (start <= native.size()) {
        std::size_t end = native.find('/', start);
        if (end == std::string::npos) end = native.size();
        const std::string part = native.substr(start, end - start);
        const bool last = end == native.size();
        std::string spelt = part;
        if (!part.empty() && part != "." && part != ".." && !Exists(resolved + part)) {
            std::string found;
            if (!FindAnyCase(resolved, part, &found)) return resolved + native.substr(start);
            spelt = found;
        }
        resolved += spelt;
        if (last) break;
        resolved += '/';
        start = end + 1;
    }
    return resolved;
}

std::FILE* OpenRegularFile(const std::string& nativePath, bool forWriting) {
    // Without blocking: a pipe would otherwise wait here for a writer or a reader.
    const int flags = (forWriting ? O_WRONLY | O_CREAT : O_RDONLY) | O_NONBLOCK | O_CLOEXEC;
    const int descriptor = open(nativePath.c_str(), flags, 0666);
    if (descriptor < 0) return nullptr;
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0 ||
        (forWriting && ftruncate(descriptor, 0) != 0)) {
        close(descriptor);
        return nullptr;
    }
    std::FILE* file = fdopen(descriptor, forWriting ? "wb" : "rb");
    if (file == nullptr) close(descriptor);
    return file;
}

void ReportFileUse(const char* windowsPath, bool writing, bool opened) {
    // Looked up once: the process's executable exports it or it does not.
    static const FileUseWatcher watcher = reinterpret_cast<FileUseWatcher>(dlsym(RTLD_DEFAULT, kFileUseSymbol));
    if (watcher != nullptr) watcher(windowsPath, writing ? 1 : 0, opened ? 1 : 0);
}

}  // namespace Platform
