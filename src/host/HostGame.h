// Everything the plugin uses of the host game and of the kit, under HostGame
// names. Queries read the host afresh on every call; nothing is cached.
// Records of the host (character, vehicle) are opaque; their fields are read
// at the offsets of the module's edition traits.
#pragma once

#include <cstdint>
#include <cstring>

#include "kit/HostLink.h"

namespace HostGame {

// Drawing types.
using Sprite = HostLinkSprite;  // one texture reference
struct Rect {
    float left, bottom, right, top;  // pixels, y grows downward
};
struct Rgba {
    std::uint8_t red, green, blue, alpha;
};

// Player.
void* PlayerCharacter();
void* PlayerVehicle();
void* PlayerControls(std::int32_t index);
bool IsHideInputActive(void* controls);
bool IsRestoreInputActive(void* controls);
bool IsRestoreInputActive2(void* controls);

// Radio (on the host's audio object and, in SA, its radio tuner).
bool IsUserTrackAvailable();
std::int8_t CurrentRadioStation();
void SetRadioOutputSetting(std::uint8_t value);
void SwitchRadioStation(std::int32_t station);
std::uint8_t RadioOutputSetting();
std::int32_t PendingStationSteps();
bool IsRadioActive();
std::uint8_t TunerFlag();
void SetTunerFlag(std::uint8_t value);
void SetTunerTime(std::uint32_t value);

// Clock, screen and frame.
std::uint32_t GameTimeMs();
float FrameTimeStep();
std::int32_t ScreenWidth();
std::int32_t ScreenHeight();
std::uint8_t FreezeFlagA();
std::uint8_t FreezeFlagB();
std::uint8_t FreezeFlagC();
std::uint8_t FreezeFlagD();

// Renderer.
void SetRenderState(std::int32_t state, std::int32_t value);
void DrawSprite(Sprite& sprite, const Rect& rect, const Rgba& colour);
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

}  // namespace HostGame
