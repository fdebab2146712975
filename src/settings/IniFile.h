// Access to one INI file, bound to its path. Every operation opens, reads or
// writes and closes the file; nothing of its contents is kept.
#pragma once

#include <cstdint>

#include "platform/Platform.h"

class IniFile {
public:
    // Copies the absolute path (UTF-8).
    explicit IniFile(const char* path);

    // True when the path names an existing file that is not a folder.
    bool Exists() const;

    // The key's integer value, or fallback when the file, section or key is missing.
    std::int32_t GetInt(const char* section, const char* key, std::int32_t fallback) const;

    // Writes the key as "value #comment" (or the value alone without a
    // comment); false when the system reports that the write failed.
    bool WriteInt(const char* section, const char* key, std::int32_t value, const char* comment) const;

    // Rewrites the file with header as its first line: every line whose first
    // character is ";" or "#" goes, every section header but the first gets
    // one blank line before it, all other lines stay as they are. False when
    // the file could not be read or the new text not written whole (a full
    // disk): the file may then be empty or cut short.
    bool RewriteWithHeader(const char* header) const;

    // Deletes the file; false when it is no file or cannot be deleted.
    bool Remove() const;

    // Creates the file empty, only where nothing stands at the path.
    Platform::NewFile CreateNew() const;

    // Gives this file the path of place, only where nothing stands there:
    // what does is never replaced. True when the file has moved.
    bool MoveTo(const IniFile& place) const;

private:
    char path_[Platform::kPathBufferSize];
};
