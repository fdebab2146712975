// The plugin object: constructed once during the module's static
// initialisation, it puts the slider in place of the host's station-name
// display and attaches the handlers to the host's moments.
#pragma once

struct RadioSliderPlugin {
    RadioSliderPlugin();
};

// The icon slots' life in the host's sprite operations, from module load to
// unload; constructed right after the plugin object, only on a bound host.
struct IconSlotLifetime {
    IconSlotLifetime();
    ~IconSlotLifetime();
};

// Handlers of the host's moments (the per-frame one is CheckReloadHotkey).
void OnRendererStarted();
void OnRendererShutdown();
