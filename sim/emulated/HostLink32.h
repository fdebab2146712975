// The host link as a 32-bit module sees it: HostLink with every pointer 32
// bits wide, field for field in the same order. The emulated host fills one in
// emulated memory; the module reads and hooks it exactly as it does natively.
#pragma once

#include <cstdint>

namespace emulated {

struct HostLink32 {
    std::uint32_t size;
    std::int32_t edition;
    std::int32_t build;
    std::uint32_t mainModulePath;

    std::uint32_t freezeFlagA;
    std::uint32_t freezeFlagB;
    std::uint32_t freezeObjectC;
    std::uint32_t freezeFlagD;
    std::uint32_t gameTimeMs;
    std::uint32_t frameTimeStep;
    std::uint32_t screenWidth;
    std::uint32_t screenHeight;
    std::uint32_t pendingStationSteps;
    std::uint32_t radioOutputObject;
    std::uint32_t audioObject;
    std::uint32_t radioTuner;

    std::uint32_t playerCharacter;
    std::uint32_t playerVehicle;
    std::uint32_t playerControls;
    std::uint32_t isHideInputActive;
    std::uint32_t isRestoreInputActive;
    std::uint32_t isRestoreInputActive2;
    std::uint32_t isUserTrackAvailable;
    std::uint32_t currentRadioStation;
    std::uint32_t setRadioOutputSetting;
    std::uint32_t switchRadioStation;
    std::uint32_t isRadioActive;
    std::uint32_t setRenderState;
    std::uint32_t drawSprite;
    std::uint32_t constructSprite;
    std::uint32_t destroySprite;

    std::uint32_t loadTextureDictionary;
    std::uint32_t openStream;
    std::uint32_t findChunk;
    std::uint32_t readTextureDictionary;
    std::uint32_t closeStream;
    std::uint32_t createTextureDictionary;
    std::uint32_t findTexture;

    std::uint32_t rendererStartupCall;
    std::uint32_t frameProcessCall;
    std::uint32_t rendererShutdownCall;
};

// Every field of HostLink has its 32-bit twin here.
static_assert(sizeof(HostLink32) == 41 * 4);

}  // namespace emulated
