/*
 * Holds the shared edge detector, finds the key-state function in the already loaded user32.dll,
 * and runs the per-frame re-arm and test of the reload key.
 */
#include "settings/KeyEdgeDetector.h"

#include "settings/SliderSettings.h"

constinit KeyEdgeDetector theKeyEdgeDetector;

void* GetLoadedModuleProc(const char* moduleName, const char* functionName) {
    void* module = Platform::FindLoadedModule(moduleName);
    if (module == nullptr) return nullptr;
    return Platform::FindModuleFunction(module, functionName);
}

bool KeyEdgeDetector::LookUpKeyState() {
    getKeyState = reinterpret_cast<Platform::KeyStateFunction>(GetLoadedModuleProc("user32.dll", "GetKeyState"));
    return getKeyState != nullptr;
}

void KeyEdgeDetector::Rearm() {
    const std::int32_t watched[] = {theSettings.ReloadKey};
    for (const std::int32_t key : watched) {
        // Keys outside 1 to 255 have no flag; a reload key of 0 leaves the hotkey off.
        if (key < 1 || key >= kKeyCount) continue;
        // With no key-state function the key counts as up, so its flag clears.
        const bool down = FindKeyState() && IsDown(key);
        if (!down) wasDown[key] = false;
    }
}

void CheckReloadHotkey() {
    theKeyEdgeDetector.Rearm();
    if (theSettings.ReloadKey < 1) return;
    // Holding the key reloads once; another reload needs a release first.
    if (theKeyEdgeDetector.WasPressed(theSettings.ReloadKey)) theSettings.Load();
}
