// The Win32 side's paths: the plugin's UTF-8 text as the wide-character calls
// take it. Shared by Win32Platform.cpp, Win32Files.cpp and Win32Profile.cpp.
#pragma once

#include <cstddef>

#include "platform/Platform.h"
#include "platform/Utf16Text.h"

namespace Platform {

static_assert(sizeof(wchar_t) == 2, "Windows' wide characters are UTF-16 units");

// A path, or a section or key name, in UTF-16 for one call; a text longer
// than a path may be converts to nothing, and the call is not made.
class WidePath {
public:
    static constexpr std::size_t kUnits = kMaxPathCharacters + 1;

    explicit WidePath(const char* text) : converted_(ToUtf16(text, units_, kUnits)) {}
    explicit operator bool() const { return converted_; }
    const wchar_t* Text() const { return units_; }

private:
    wchar_t units_[kUnits] = {};
    bool converted_;
};

}  // namespace Platform
