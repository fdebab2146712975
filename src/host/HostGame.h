// Everything the plugin uses of the host game and of the kit, under HostGame
// names. Queries read the host afresh on every call; nothing is cached.
// Records of the host (character, vehicle) are opaque; their fields are read
// at the offsets of the module's edition traits. What the frame routine calls
// (player, radio, clock, screen, renderer) is defined inline below: it runs
// many times in every frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "host/ModuleEdition.h"
#include "kit/HostLink.h"
#include "kit/Kit.h"

namespace HostGame {

// Drawing types.
using Sprite = HostLinkSprite;  // one texture reference
// One sprite as the renderer takes it: the slot of its texture, its corners
// (left, bottom, right, top in pixels, y grows downward) and its colour bytes
// (red, green, blue, alpha).
struct SpriteDraw {
    Sprite* slot;
    float corners[4];
    std::uint8_t rgba[4];
};

// Renderer: the sprite slots' constructor and destructor.
void ConstructSprite(Sprite& sprite);
void DestroySprite(Sprite& sprite);

// Texture dictionaries; the host owns them and every texture in them.
void* LoadTextureDictionary(const char* path);
void* OpenStream(std::int32_t kind, std::int32_t mode, const char* path);
bool FindChunk(void* stream, std::uint32_t type, std::uint32_t* length, std::uint32_t* version);
void* ReadTextureDictionary(void* stream);
void CloseStream(void* stream, void* data);
void* CreateTextureDictionary();
void* FindTexture(void* dictionary, const char* name);

// Kit services.
using Handler = void (*)();
struct HostEvent {
    void (*add)(Handler handler, bool beforeHostCall);
    void Before(Handler handler) const { add(handler, true); }
    void After(Handler handler) const { add(handler, false); }
};
extern const HostEvent RendererStartupEvent;
extern const HostEvent FrameProcessEvent;
extern const HostEvent RendererShutdownEvent;
std::int32_t HostBuild();
// The game directory followed by relative, in a buffer of the kit that the next
// call overwrites (copy it at once); null when the path would be too long.
const char* GameDirectoryPath(const char* relative);
// The same file as a path the host's own narrow file calls open (Kit.h), for
// its dictionary routines; null when the path would be too long.
const char* NarrowGamePath(const char* relative);
bool RedirectRoutine(std::uint32_t site, void (*routine)());

// Fields of host records, by byte offset.
inline std::uint8_t ReadU8(const void* record, std::uint32_t offset) {
    return static_cast<const std::uint8_t*>(record)[offset];
}
inline void WriteU8(void* record, std::uint32_t offset, std::uint8_t value) {
    static_cast<std::uint8_t*>(record)[offset] = value;
}
inline std::int32_t ReadI32(const void* record, std::uint32_t offset) {
    std::int32_t value;
    std::memcpy(&value, static_cast<const std::uint8_t*>(record) + offset, sizeof value);
    return value;
}
inline void WriteU32(void* record, std::uint32_t offset, std::uint32_t value) {
    std::memcpy(static_cast<std::uint8_t*>(record) + offset, &value, sizeof value);
}

// Player.
inline void* PlayerCharacter() { return Kit::Host().playerCharacter(ModuleTraits().playerIndex); }
inline void* PlayerVehicle() { return Kit::Host().playerVehicle(ModuleTraits().playerIndex, false); }
inline void* PlayerControls(std::int32_t index) { return Kit::Host().playerControls(index); }
inline bool IsHideInputActive(void* controls) { return Kit::Host().isHideInputActive(controls); }
inline bool IsRestoreInputActive(void* controls) { return Kit::Host().isRestoreInputActive(controls); }
inline bool IsRestoreInputActive2(void* controls) { return Kit::Host().isRestoreInputActive2(controls); }

// Radio (on the host's audio object and, in SA, its radio tuner).
inline bool IsUserTrackAvailable() {
    const HostLink& host = Kit::Host();
    return host.isUserTrackAvailable(host.audioObject);
}
inline std::int8_t CurrentRadioStation() {
    const HostLink& host = Kit::Host();
    return host.currentRadioStation(host.audioObject);
}
inline void SetRadioOutputSetting(std::uint8_t value) {
    const HostLink& host = Kit::Host();
    host.setRadioOutputSetting(host.audioObject, value);
}
inline void SwitchRadioStation(std::int32_t station) {
    const HostLink& host = Kit::Host();
    host.switchRadioStation(host.audioObject, station);
}
inline std::uint8_t RadioOutputSetting() {
    return ReadU8(Kit::Host().radioOutputObject, ModuleTraits().radioOutputOffset);
}
inline std::int32_t PendingStationSteps() {
    if constexpr (ModuleTraits().hasRadioTuner)
        return ReadI32(Kit::Host().radioTuner, ModuleTraits().tunerPendingStepsOffset);
    return *Kit::Host().pendingStationSteps;
}
inline bool IsRadioActive() {
    const HostLink& host = Kit::Host();
    return host.isRadioActive(host.radioTuner);
}
inline std::uint8_t TunerFlag() { return ReadU8(Kit::Host().radioTuner, ModuleTraits().tunerFlagOffset); }
inline void SetTunerFlag(std::uint8_t value) {
    WriteU8(Kit::Host().radioTuner, ModuleTraits().tunerFlagOffset, value);
}
inline void SetTunerTime(std::uint32_t value) {
    WriteU32(Kit::Host().radioTuner, ModuleTraits().tunerTimeOffset, value);
}

// Clock, screen and frame.
inline std::uint32_t GameTimeMs() { return *Kit::Host().gameTimeMs; }
inline float FrameTimeStep() { return *Kit::Host().frameTimeStep; }
inline std::int32_t ScreenWidth() { return *Kit::Host().screenWidth; }
inline std::int32_t ScreenHeight() { return *Kit::Host().screenHeight; }
inline std::uint8_t FreezeFlagA() { return *Kit::Host().freezeFlagA; }
inline std::uint8_t FreezeFlagB() { return *Kit::Host().freezeFlagB; }
inline std::uint8_t FreezeFlagC() { return ReadU8(Kit::Host().freezeObjectC, ModuleTraits().freezeFlagCOffset); }
inline std::uint8_t FreezeFlagD() { return *Kit::Host().freezeFlagD; }

// Renderer. A batch of calls takes the renderer's routine from the host once:
// the host's routines stay where they are while the plugin is bound.

// Sets each (state, value) of a constant table, in order.
template <std::size_t N, std::size_t... I>
inline void SetRenderStates(const std::int32_t (&states)[N][2], std::index_sequence<I...>) {
    const auto setRenderState = Kit::Host().setRenderState;
    (setRenderState(states[I][0], states[I][1]), ...);
}
template <std::size_t N>
inline void SetRenderStates(const std::int32_t (&states)[N][2]) {
    SetRenderStates(states, std::make_index_sequence<N>{});
}
// Draws the sprites from first up to last, in order.
inline void DrawSprites(const SpriteDraw* first, const SpriteDraw* last) {
    const auto drawSprite = Kit::Host().drawSprite;
    for (const SpriteDraw* sprite = first; sprite != last; ++sprite)
        drawSprite(sprite->slot, sprite->corners, sprite->rgba);
}

}  // namespace HostGame
