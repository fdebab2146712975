// Key presses on their press edge: a key counts as pressed once when it goes
// down, and again only after it has been seen up. One table serves every
// hotkey of the plugin, so two hotkeys on the same key share its flag.
#pragma once

#include <cstdint>

#include "platform/Platform.h"

struct KeyEdgeDetector {
    bool wasDown[256] = {};
    Platform::KeyStateFunction getKeyState = nullptr;  // found by name on first use

    // True when the key is down now and was not down at its last test or re-arm.
    bool WasPressed(std::int32_t key);

    // Clears the flag of each watched key (the reload key) that is up now.
    void Rearm();

private:
    bool FindKeyState();
    bool IsDown(std::int32_t key) const;
};

extern KeyEdgeDetector theKeyEdgeDetector;

// A function of a module that is already loaded, or null.
void* GetLoadedModuleProc(const char* moduleName, const char* functionName);

// Once per frame: re-arms the reload key and reloads the settings on its press.
void CheckReloadHotkey();
