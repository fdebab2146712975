#include "tools/check/FolderFiles.h"

#include <algorithm>
#include <cctype>

#if !defined(_WIN32)
#include "platform/PosixPath.h"
#endif

namespace check {

std::filesystem::path FindInFolder(const std::filesystem::path& folder, const std::string& relative) {
#if defined(_WIN32)
    return folder / relative;
#else
    return Platform::NativePath(PluginPath(folder, relative).c_str());
#endif
}

std::string PluginPath(const std::filesystem::path& folder, const std::string& relative) {
    std::string text = folder.string();
    if (!text.empty() && text.back() != '/' && text.back() != '\\') text += std::filesystem::path::preferred_separator;
    return text + relative;
}

std::vector<std::filesystem::path> FolderEntries(const std::filesystem::path& folder, std::size_t limit) {
    std::vector<std::filesystem::path> entries;
    std::error_code code;
    for (std::filesystem::directory_iterator it(folder, code), end; !code && it != end && entries.size() < limit;
         it.increment(code))
        entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::string LowerName(const std::filesystem::path& path) {
    std::string name = path.filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace check
