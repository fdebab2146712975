// A host of edition III that does nothing: static storage for every variable
// and record the plugin reads, routines that answer at once, a keyboard on
// which no key is down unless a test holds one, and a renderer that only
// counts what it is asked to draw. Benchmarks and allocation tests bind the
// plugin core to it in-process. A program that includes this header must
// export the symbol RadioSliderUser32 (see kUser32Symbol), where the plugin
// looks for the host's keyboard.
#pragma once

#include <cstdint>

#include "kit/HostLink.h"
#include "kit/Kit.h"
#include "platform/User32Link.h"

namespace NullHost {

// The host's own record layout (III), written down independently of the plugin.
inline constexpr Edition kEdition = Edition::III;
inline constexpr std::int32_t kBuild = 100;
inline constexpr std::uint32_t kRecordSize = 0x600;
inline constexpr std::uint32_t kObjectSize = 0x80;
inline constexpr std::uint32_t kCharacterStateOffset = 0x224;
inline constexpr std::int32_t kInVehicleState = 44;
inline constexpr std::uint32_t kVehicleStationOffset = 0x229;

struct Storage {
    std::uint8_t character[kRecordSize];
    std::uint8_t vehicle[kRecordSize];
    std::uint8_t controls[kObjectSize];
    std::uint8_t freezeFlagA;
    std::uint8_t freezeFlagB;
    std::uint8_t freezeObjectC[kObjectSize];
    std::uint8_t freezeFlagD;
    std::uint32_t gameTimeMs;
    float frameTimeStep;
    std::int32_t screenWidth;
    std::int32_t screenHeight;
    std::int32_t pendingStationSteps;
    std::uint8_t radioOutputObject[kObjectSize];
    std::uint8_t audioObject[kObjectSize];
    std::uint8_t radioTuner[kObjectSize];
    bool keysDown[256];
    bool restoreInput;
};

// What the host was asked to do since the counters were last cleared.
struct Counters {
    std::uint64_t spriteCalls;
    std::uint64_t renderStateCalls;
    std::uint64_t stationSwitches;
};

inline Storage storage;
inline Counters counters;
inline HostLink link;
inline volatile float drawSink;  // keeps the renderer's work observable

inline void* PlayerCharacter(std::int32_t) { return storage.character; }
inline void* PlayerVehicle(std::int32_t, bool) { return storage.vehicle; }
inline void* PlayerControls(std::int32_t) { return storage.controls; }
inline bool InputInactive(void*) { return false; }
inline bool RestoreInputActive(void*) { return storage.restoreInput; }
inline bool NoUserTracks(void*) { return false; }
inline std::int8_t CurrentRadioStation(void*) {
    return static_cast<std::int8_t>(storage.vehicle[kVehicleStationOffset]);
}
inline void SetRadioOutputSetting(void*, std::uint8_t value) { storage.radioOutputObject[0] = value; }
inline void SwitchRadioStation(void*, std::int32_t) { ++counters.stationSwitches; }
inline bool RadioActive(void*) { return true; }
inline void HostMoment() {}

inline std::int16_t GetKeyState(std::int32_t key) {
    const bool down = key >= 0 && key < 256 && storage.keysDown[key];
    return static_cast<std::int16_t>(down ? 0x8000 : 0);
}

// The host's keyboard where the plugin looks for "user32.dll".
extern "C" {
__attribute__((visibility("default"))) inline User32Link RadioSliderUser32 = {nullptr};
}

inline void SetRenderState(std::int32_t, std::int32_t value) {
    ++counters.renderStateCalls;
    drawSink = drawSink + static_cast<float>(value);
}

inline void DrawSprite(HostLinkSprite*, const float* rect, const std::uint8_t*) {
    ++counters.spriteCalls;
    drawSink = drawSink + rect[0];
}

inline void ClearCounters() { counters = Counters{}; }

// The player sits in a vehicle tuned to the given station byte; the host is
// not frozen, its clock stands at 0 and a frame lasts one time step.
inline void ResetWorld(std::uint8_t stationByte) {
    storage = Storage{};
    const std::int32_t state = kInVehicleState;
    for (std::uint32_t i = 0; i < sizeof state; ++i)
        storage.character[kCharacterStateOffset + i] = static_cast<std::uint8_t>(state >> (8 * i));
    storage.vehicle[kVehicleStationOffset] = stationByte;
    storage.frameTimeStep = 1.0f;
    storage.screenWidth = 1920;
    storage.screenHeight = 1080;
    ClearCounters();
}

inline void FillLink() {
    RadioSliderUser32.getKeyState = &GetKeyState;
    link = HostLink{};
    link.size = sizeof(HostLink);
    link.edition = EditionIndex(kEdition);
    link.build = kBuild;
    link.mainModulePath = "/null-host/game.exe";
    link.freezeFlagA = &storage.freezeFlagA;
    link.freezeFlagB = &storage.freezeFlagB;
    link.freezeObjectC = storage.freezeObjectC;
    link.freezeFlagD = &storage.freezeFlagD;
    link.gameTimeMs = &storage.gameTimeMs;
    link.frameTimeStep = &storage.frameTimeStep;
    link.screenWidth = &storage.screenWidth;
    link.screenHeight = &storage.screenHeight;
    link.pendingStationSteps = &storage.pendingStationSteps;
    link.radioOutputObject = storage.radioOutputObject;
    link.audioObject = storage.audioObject;
    link.radioTuner = storage.radioTuner;
    link.playerCharacter = &PlayerCharacter;
    link.playerVehicle = &PlayerVehicle;
    link.playerControls = &PlayerControls;
    link.isHideInputActive = &InputInactive;
    link.isRestoreInputActive = &RestoreInputActive;
    link.isRestoreInputActive2 = &RestoreInputActive;
    link.isUserTrackAvailable = &NoUserTracks;
    link.currentRadioStation = &CurrentRadioStation;
    link.setRadioOutputSetting = &SetRadioOutputSetting;
    link.switchRadioStation = &SwitchRadioStation;
    link.isRadioActive = &RadioActive;
    link.setRenderState = &SetRenderState;
    link.drawSprite = &DrawSprite;
    link.rendererStartupCall = &HostMoment;
    link.rendererShutdownCall = &HostMoment;
    link.frameProcessCall = &HostMoment;
}

// Lays out a fresh world and binds the kit to this host. Returns whether the
// kit accepted the host.
inline bool Bind(std::uint8_t stationByte = 0) {
    ResetWorld(stationByte);
    FillLink();
    return Kit::Attach(&link, kEdition);
}

}  // namespace NullHost
