// Key presses on their press edge: a key counts as pressed once when it goes
// down, and again only after it has been seen up. One table serves every
// hotkey of the plugin, so two hotkeys on the same key share its flag.
#pragma once

#include <cstdint>

#include "platform/Platform.h"

struct KeyEdgeDetector {
    static constexpr std::int32_t kKeyCount = 256;

    bool wasDown[kKeyCount] = {};
    Platform::KeyStateFunction getKeyState = nullptr;  // found by name on first use

    // True when the key is down now and was not down at its last test or re-arm.
    bool WasPressed(std::int32_t key) {
        if (static_cast<std::uint32_t>(key) >= kKeyCount) return false;
        if (!FindKeyState()) {
            wasDown[key] = false;
            return false;
        }
        const bool down = IsDown(key);
        if (down && !wasDown[key]) {
            wasDown[key] = true;
            return true;
        }
        wasDown[key] = down;
        return false;
    }

    // Clears the flag of each watched key (the reload key) that is up now.
    void Rearm();

private:
    // Looks the host's key-state function up once it is needed.
    bool FindKeyState() { return getKeyState != nullptr || LookUpKeyState(); }
    bool LookUpKeyState();
    bool IsDown(std::int32_t key) const { return (static_cast<std::uint16_t>(getKeyState(key)) & 0x8000) != 0; }
};

extern KeyEdgeDetector theKeyEdgeDetector;

// A function of a module that is already loaded, or null.
void* GetLoadedModuleProc(const char* moduleName, const char* functionName);

// Once per frame: re-arms the reload key and reloads the settings on its press.
void CheckReloadHotkey();
