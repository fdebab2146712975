#include "settings/KeyEdgeDetector.h"

#include "settings/SliderSettings.h"

constinit KeyEdgeDetector theKeyEdgeDetector;

namespace {

constexpr std::int32_t kKeyCount = 256;

}  // namespace

void* GetLoadedModuleProc(const char* moduleName, const char* functionName) {
    void* module = Platform::FindLoadedModule(moduleName);
    if (module == nullptr) return nullptr;
    return Platform::FindModuleFunction(module, functionName);
}

bool KeyEdgeDetector::FindKeyState() {
    if (getKeyState == nullptr)
        getKeyState = reinterpret_cast<Platform::KeyStateFunction>(GetLoadedModuleProc("user32.dll", "GetKeyState"));
    return getKeyState != nullptr;
}

bool KeyEdgeDetector::IsDown(std::int32_t key) const {
    return (static_cast<std::uint16_t>(getKeyState(key)) & 0x8000) != 0;
}

bool KeyEdgeDetector::WasPressed(std::int32_t key) {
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

void KeyEdgeDetector::Rearm() {
    const std::int32_t watched[] = {theSettings.ReloadKey};
    for (const std::int32_t key : watched) {
        if (key < 1 || key >= kKeyCount) continue;
        const bool down = FindKeyState() && IsDown(key);
        if (!down) wasDown[key] = false;
    }
}

void CheckReloadHotkey() {
    theKeyEdgeDetector.Rearm();
    if (theSettings.ReloadKey < 1) return;
    if (theKeyEdgeDetector.WasPressed(theSettings.ReloadKey)) theSettings.Load();
}
