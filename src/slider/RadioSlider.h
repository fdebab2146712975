// The slider: its state kept between frames, the frame routine that runs in
// place of the host's station-name display, and the drawing of the strip.
#pragma once

#include <cstdint>

#include "host/StationTables.h"

class RadioSlider {
public:
    float scrollPos = -1.0f;       // ring position at the centre of the strip; negative before the first stay
    std::int32_t shownStation = -1;  // station id last taken as displayed
    float fade = 0.0f;             // opacity of the whole strip, 0 .. 1
    std::uint32_t showUntil = 0;   // host clock time up to which the strip is wanted
    std::uint32_t enterTime = 0;   // host clock time of the first frame of this stay in a vehicle
    bool inVehicle = false;

    // One display frame: gates, current station, display timer, easing, fade, drawing.
    void DrawFrame();

    // The strip is not wanted: leave the vehicle state, clear timer and fade.
    void Hide();

    // Lays out the ring entries within 2.5 places of scrollPos and draws them.
    void DrawStrip(const StationRing& ring, float position, float opacity) const;

    // The routine the host's station-name display is redirected to: one frame
    // of the module's slider.
    static void DrawModuleFrame();
};

extern RadioSlider theRadioSlider;
