/*
 * Turns names relative to a game folder into paths and lists of files, converts paths to and from
 * UTF-8, and repairs invalid UTF-8 for reports. On POSIX builds FindInFolder goes through
 * PluginPath, so both compose paths the same way; the listing functions never throw and report
 * read errors through FolderListing.
 */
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
    // The UTF-8 text composed as the plugin does it is handed to Platform::NativePath, which gives
    // the path used on this system.
    return Platform::NativePath(PluginPath(folder, relative).c_str());
#endif
}

std::string PluginPath(const std::filesystem::path& folder, const std::string& relative) {
    // The plugin names its files in UTF-8, whatever the folder is called.
    std::string text;
    // u8string can throw when the path cannot be converted; the empty result then stands for no
    // path at all.
    try {
        const std::u8string utf8 = folder.u8string();
        text.assign(utf8.begin(), utf8.end());
    } catch (const std::exception&) {
        return {};
    }
    // A separator goes only between a non-empty folder and relative: "C:\Game" and "scripts\x.asi"
    // give "C:\Game\scripts\x.asi", while an empty folder gives relative alone.
    if (!text.empty() && text.back() != '/' && text.back() != '\\') text += std::filesystem::path::preferred_separator;
    return text + relative;
}

FolderListing ListFolder(const std::filesystem::path& folder) {
    FolderListing listing;
    std::error_code code;
    // A missing folder, or a path that is not a directory, gives an empty listing still marked
    // complete.
    if (!std::filesystem::is_directory(folder, code)) return listing;
    std::filesystem::directory_iterator it(folder, code);
    // Each step reports failure through code instead of throwing, so the loop stops at the first
    // error and keeps the entries read so far.
    for (const std::filesystem::directory_iterator end; !code && it != end; it.increment(code))
        listing.entries.push_back(it->path());
    if (code) {
        listing.complete = false;
        listing.error = code.message();
    }
    std::sort(listing.entries.begin(), listing.entries.end());
    return listing;
}

FolderListing ListTree(const std::filesystem::path& folder) {
    constexpr int kMaxDepth = 16;
    FolderListing listing;
    std::error_code code;
    if (!std::filesystem::is_directory(folder, code)) return listing;
    std::filesystem::recursive_directory_iterator it(folder, code);
    for (const std::filesystem::recursive_directory_iterator end; !code && it != end; it.increment(code)) {
        // Below 16 levels the iterator stops entering further subfolders; files at that depth are
        // still listed.
        if (it.depth() >= kMaxDepth) it.disable_recursion_pending();
        std::error_code ignored;
        // Only regular files count; an entry whose status cannot be read is passed over without
        // making the listing incomplete.
        if (it->is_regular_file(ignored)) listing.entries.push_back(it->path());
    }
    if (code) {
        listing.complete = false;
        listing.error = code.message();
    }
    std::sort(listing.entries.begin(), listing.entries.end());
    return listing;
}

std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path PathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string ValidUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = byte(i);
        // The lead byte fixes the sequence length; C0, C1, F5 to FF and stray continuation bytes
        // get 0 and count as invalid.
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) valid = (byte(i + k) & 0xC0) == 0x80;
        // No overlong forms, no surrogates, nothing past U+10FFFF.
        if (valid && length >= 3) {
            const unsigned char second = byte(i + 1);
            if (lead == 0xE0 && second < 0xA0) valid = false;
            if (lead == 0xED && second > 0x9F) valid = false;
            if (lead == 0xF0 && second < 0x90) valid = false;
            if (lead == 0xF4 && second > 0x8F) valid = false;
        }
        if (valid) {
            out.append(text, i, length);
            i += length;
        } else {
            // Only the one bad byte is replaced and scanning resumes at the next, so "A\xC3"
            // becomes "A" then U+FFFD, and each byte of a broken sequence gets its own
            // replacement.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

std::FILE* OpenToRead(const std::filesystem::path& path) {
#if defined(_WIN32)
    return _wfopen(path.c_str(), L"rb");
#else
    return std::fopen(path.c_str(), "rb");
#endif
}

std::string LowerName(const std::filesystem::path& path) {
    std::string name = Utf8(path.filename());
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace check
