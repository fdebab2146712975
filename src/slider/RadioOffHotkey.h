// The radio-off hotkey (X): turns the radio off from within the slider's frame
// and gives the radio its kept output setting back on the host's restore input.
#pragma once

#include <cstdint>

#include "settings/KeyEdgeDetector.h"

struct RadioOffHotkey {
    static constexpr std::int32_t kKey = 88;  // X

    bool radioOff = false;
    std::uint8_t savedOutputSetting = 64;  // the output setting kept at the press

    // Restore first, then the press; vehicle is the frame's player vehicle (may be null).
    // Runs in every frame: the key test is inline, the host's side out of line.
    void Run(void* vehicle) {
        if (radioOff) RestoreOnInput();
        if (theKeyEdgeDetector.WasPressed(kKey)) TurnOff(vehicle);
    }

private:
    void RestoreOnInput();
    void TurnOff(void* vehicle);
};

extern RadioOffHotkey theRadioOffHotkey;
