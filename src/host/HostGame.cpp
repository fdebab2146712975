#include "host/HostGame.h"

#include "host/ModuleEdition.h"
#include "kit/Kit.h"

namespace HostGame {
namespace {

const HostLink& Host() { return Kit::Host(); }
constexpr const EditionTraits& kTraits = ModuleTraits();

}  // namespace

void* PlayerCharacter() { return Host().playerCharacter(kTraits.playerIndex); }
void* PlayerVehicle() { return Host().playerVehicle(kTraits.playerIndex, false); }
void* PlayerControls(std::int32_t index) { return Host().playerControls(index); }
bool IsHideInputActive(void* controls) { return Host().isHideInputActive(controls); }
bool IsRestoreInputActive(void* controls) { return Host().isRestoreInputActive(controls); }
bool IsRestoreInputActive2(void* controls) { return Host().isRestoreInputActive2(controls); }

bool IsUserTrackAvailable() { return Host().isUserTrackAvailable(Host().audioObject); }
std::int8_t CurrentRadioStation() { return Host().currentRadioStation(Host().audioObject); }
void SetRadioOutputSetting(std::uint8_t value) { Host().setRadioOutputSetting(Host().audioObject, value); }
void SwitchRadioStation(std::int32_t station) { Host().switchRadioStation(Host().audioObject, station); }
std::uint8_t RadioOutputSetting() { return ReadU8(Host().radioOutputObject, kTraits.radioOutputOffset); }

std::int32_t PendingStationSteps() {
    if constexpr (kTraits.hasRadioTuner) return ReadI32(Host().radioTuner, kTraits.tunerPendingStepsOffset);
    return *Host().pendingStationSteps;
}
bool IsRadioActive() { return Host().isRadioActive(Host().radioTuner); }
std::uint8_t TunerFlag() { return ReadU8(Host().radioTuner, kTraits.tunerFlagOffset); }
void SetTunerFlag(std::uint8_t value) { WriteU8(Host().radioTuner, kTraits.tunerFlagOffset, value); }
void SetTunerTime(std::uint32_t value) { WriteU32(Host().radioTuner, kTraits.tunerTimeOffset, value); }

std::uint32_t GameTimeMs() { return *Host().gameTimeMs; }
float FrameTimeStep() { return *Host().frameTimeStep; }
std::int32_t ScreenWidth() { return *Host().screenWidth; }
std::int32_t ScreenHeight() { return *Host().screenHeight; }
std::uint8_t FreezeFlagA() { return *Host().freezeFlagA; }
std::uint8_t FreezeFlagB() { return *Host().freezeFlagB; }
std::uint8_t FreezeFlagC() { return ReadU8(Host().freezeObjectC, kTraits.freezeFlagCOffset); }
std::uint8_t FreezeFlagD() { return *Host().freezeFlagD; }

void SetRenderState(std::int32_t state, std::int32_t value) { Host().setRenderState(state, value); }
void DrawSprite(Sprite& sprite, const Rect& rect, const Rgba& colour) {
    const float corners[4] = {rect.left, rect.bottom, rect.right, rect.top};
    const std::uint8_t bytes[4] = {colour.red, colour.green, colour.blue, colour.alpha};
    Host().drawSprite(&sprite, corners, bytes);
}

void ConstructSprite(Sprite& sprite) { Host().constructSprite(&sprite); }
void DestroySprite(Sprite& sprite) { Host().destroySprite(&sprite); }

void* LoadTextureDictionary(const char* path) { return Host().loadTextureDictionary(path); }
void* OpenStream(std::int32_t kind, std::int32_t mode, const char* path) { return Host().openStream(kind, mode, path); }
bool FindChunk(void* stream, std::uint32_t type, std::uint32_t* length, std::uint32_t* version) {
    return Host().findChunk(stream, type, length, version);
}
void* ReadTextureDictionary(void* stream) { return Host().readTextureDictionary(stream); }
void CloseStream(void* stream, void* data) { Host().closeStream(stream, data); }
void* CreateTextureDictionary() { return Host().createTextureDictionary(); }
void* FindTexture(void* dictionary, const char* name) { return Host().findTexture(dictionary, name); }

namespace {
Kit::EventTiming TimingOf(bool beforeHostCall) {
    return beforeHostCall ? Kit::EventTiming::Before : Kit::EventTiming::After;
}
}  // namespace

const HostEvent RendererStartupEvent{[](Handler h, bool before) { Kit::OnRendererStartup(h, TimingOf(before)); }};
const HostEvent FrameProcessEvent{[](Handler h, bool before) { Kit::OnFrameProcess(h, TimingOf(before)); }};
const HostEvent RendererShutdownEvent{[](Handler h, bool before) { Kit::OnRendererShutdown(h, TimingOf(before)); }};

std::int32_t HostBuild() { return Kit::HostBuild(); }
const char* GameDirectoryPath(const char* relative) { return Kit::GameDirectoryPath(relative); }
bool RedirectRoutine(std::uint32_t site, void (*routine)()) { return Kit::RedirectRoutine(site, routine); }

}  // namespace HostGame
