// The plugin object: constructed once during the module's static
// initialisation, it puts the slider in place of the host's station-name
// display and attaches the handlers to the host's moments.
#pragma once

struct RadioSliderPlugin {
    RadioSliderPlugin();
};

// Handlers of the host's moments (the per-frame one is CheckReloadHotkey).
void OnRendererStarted();
void OnRendererShutdown();
