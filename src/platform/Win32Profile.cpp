// The Win32 side of the profile services: the system's own INI reader and
// writer, through their wide-character calls.
#include <windows.h>

#include "platform/Platform.h"
#include "platform/Win32WidePath.h"

namespace Platform {

std::int32_t ReadProfileInt(const char* section, const char* key, std::int32_t fallback, const char* path) {
    const WidePath wideSection(section), wideKey(key), widePath(path);
    if (!wideSection || !wideKey || !widePath) return fallback;
    return static_cast<std::int32_t>(
        GetPrivateProfileIntW(wideSection.Text(), wideKey.Text(), fallback, widePath.Text()));
}

bool WriteProfileText(const char* section, const char* key, const char* text, const char* path) {
    const WidePath wideSection(section), wideKey(key), wideText(text), widePath(path);
    if (!wideSection || !wideKey || !wideText || !widePath) return false;
    return WritePrivateProfileStringW(wideSection.Text(), wideKey.Text(), wideText.Text(), widePath.Text()) != 0;
}

}  // namespace Platform
