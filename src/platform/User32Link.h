// What a host process on Linux publishes in place of the Windows module
// "user32.dll": its key-state function, or null where it has none.
#pragma once

#include <cstdint>

extern "C" {
struct User32Link {
    std::int16_t (*getKeyState)(std::int32_t key);
};
}

inline constexpr const char* kUser32Symbol = "RadioSliderUser32";
