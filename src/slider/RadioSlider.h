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

    // One display frame: the host's gates, the displayed station, the display
    // timer, the scroll's easing, the fade, and the strip drawn while it shows.
    void DrawFrame();

    // The strip is not wanted: leave the vehicle state, clear timer and fade.
    void Hide();

    // Lays out the ring entries within 2.5 places of scrollPos and draws them.
    void DrawStrip(const StationRing& ring, float position, float opacity) const;

    // The routine the host's station-name display is redirected to: one frame
    // of the module's slider.
    static void DrawModuleFrame();

private:
    // The steps of DrawFrame, in its order (RadioSlider.cpp).
    static bool FrozenByHost();
    static bool HiddenByGates(void* vehicle);
    static void KeepTunerBookkeeping();
    static std::int32_t DisplayedIndex(const StationRing& ring, std::int32_t current, std::int32_t pendingSteps);
    void TrackDisplayedStation(std::int32_t displayed);
    void EaseScroll(const StationRing& ring, std::int32_t index, std::int32_t pendingSteps);
    void StepFade();
};

extern RadioSlider theRadioSlider;
