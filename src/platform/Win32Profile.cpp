// The Win32 side of the profile services: the system's own INI reader and writer.
#include <windows.h>

#include "platform/Platform.h"

namespace Platform {

std::int32_t ReadProfileInt(const char* section, const char* key, std::int32_t fallback, const char* path) {
    return static_cast<std::int32_t>(GetPrivateProfileIntA(section, key, fallback, path));
}

bool WriteProfileText(const char* section, const char* key, const char* text, const char* path) {
    return WritePrivateProfileStringA(section, key, text, path) != 0;
}

}  // namespace Platform
