/*
 * Binds each IniFile operation to the platform layer by handing it the stored path.
 * RewriteWithHeader is the exception: it reads the whole file in text mode, filters its lines into
 * one string, then reopens the same path for writing and puts the string back.
 */
#include "settings/IniFile.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Platform.h"

namespace {

constexpr int kValueTextSize = 128;
constexpr int kPieceSize = 512;

}  // namespace

IniFile::IniFile(const char* path) {
    // strncpy leaves a path that fills the buffer unterminated, so the next line's NUL cuts it to
    // sizeof path_ - 1 bytes.
    std::strncpy(path_, path, sizeof path_ - 1);
    path_[sizeof path_ - 1] = '\0';
}

bool IniFile::Exists() const {
    const std::uint32_t attributes = Platform::FileAttributes(path_);
    // A folder also gives valid attributes, so its bit must be clear as well.
    return attributes != Platform::kInvalidFileAttributes && (attributes & Platform::kFolderAttribute) == 0;
}

std::int32_t IniFile::GetInt(const char* section, const char* key, std::int32_t fallback) const {
    return Platform::ReadProfileInt(section, key, fallback, path_);
}

bool IniFile::WriteInt(const char* section, const char* key, std::int32_t value, const char* comment) const {
    char text[kValueTextSize];
    // A value of 100 with the comment "Gap" gives "100 #Gap"; snprintf cuts a longer text to 127
    // bytes.
    if (comment != nullptr && comment[0] != '\0') std::snprintf(text, sizeof text, "%d #%s", value, comment);
    else std::snprintf(text, sizeof text, "%d", value);
    return Platform::WriteProfileText(section, key, text, path_);
}

bool IniFile::RewriteWithHeader(const char* header) const {
    Platform::TextFile* in = Platform::OpenTextFile(path_, false);
    if (in == nullptr) return false;

    std::string result;
    const std::size_t headerLength = std::strlen(header);
    if (headerLength != 0) {
        result += header;
        // A newline is added only where the header lacks one, so it always stands on its own line.
        if (header[headerLength - 1] != '\n') result += '\n';
    }
    bool firstSection = true;
    char piece[kPieceSize];
    while (Platform::ReadTextLine(in, piece, kPieceSize) != nullptr) {
        if (piece[0] == ';' || piece[0] == '#') continue;
        if (piece[0] == '[') {
            // A file with two sections gets one blank line before the second header and none
            // before the first.
            if (!firstSection) result += '\n';
            firstSection = false;
        }
        result += piece;
    }
    // The reader is closed before the same path is opened with "wt", which empties it.
    Platform::CloseTextFile(in);

    Platform::TextFile* out = Platform::OpenTextFile(path_, true);
    if (out == nullptr) return false;
    const bool written = Platform::WriteText(out, result.c_str());
    // The close writes out what is still buffered: a full disk often shows only there.
    return Platform::CloseTextFile(out) && written;
}

bool IniFile::Remove() const { return Platform::RemoveFile(path_); }

Platform::NewFile IniFile::CreateNew() const { return Platform::CreateNewFile(path_); }

bool IniFile::MoveTo(const IniFile& place) const { return Platform::MoveToFreeName(path_, place.path_); }
