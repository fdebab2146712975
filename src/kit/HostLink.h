// The table through which a host process offers itself to the kit layer.
// The host fills one HostLink before it loads any plugin module and publishes
// it under the symbol name kHostLinkSymbol; the kit of a module finds it during
// the module's static initialisation. Plain C layout: host and module are
// built separately.
#pragma once

#include <cstdint>

extern "C" {

// A host sprite: its only content is a texture reference.
struct HostLinkSprite {
    void* texture;
};

struct HostLink {
    std::uint32_t size;         // sizeof(HostLink) as the host was built
    std::int32_t edition;       // 0 III, 1 VC, 2 SA
    std::int32_t build;         // host build number
    const char* mainModulePath; // full path of the host's executable, or null: the kit asks the process

    // Host variables and records. Fields of records are read at the offsets
    // the plugin knows per edition.
    std::uint8_t* freezeFlagA;
    std::uint8_t* freezeFlagB;
    std::uint8_t* freezeObjectC;        // object holding freeze flag C
    std::uint8_t* freezeFlagD;
    std::uint32_t* gameTimeMs;
    float* frameTimeStep;
    std::int32_t* screenWidth;
    std::int32_t* screenHeight;
    std::int32_t* pendingStationSteps;  // III, VC; SA keeps it in the radio tuner
    std::uint8_t* radioOutputObject;    // III: the setting byte itself; VC, SA: the object holding it
    void* audioObject;
    std::uint8_t* radioTuner;           // SA

    // Host routines.
    void* (*playerCharacter)(std::int32_t index);
    void* (*playerVehicle)(std::int32_t index, bool includeRemote);
    void* (*playerControls)(std::int32_t index);
    bool (*isHideInputActive)(void* controls);
    bool (*isRestoreInputActive)(void* controls);
    bool (*isRestoreInputActive2)(void* controls);
    bool (*isUserTrackAvailable)(void* audio);
    std::int8_t (*currentRadioStation)(void* audio);
    void (*setRadioOutputSetting)(void* audio, std::uint8_t value);
    void (*switchRadioStation)(void* audio, std::int32_t station);
    bool (*isRadioActive)(void* tuner);
    void (*setRenderState)(std::int32_t state, std::int32_t value);
    void (*drawSprite)(HostLinkSprite* sprite, const float* rect, const std::uint8_t* rgba);
    void (*constructSprite)(HostLinkSprite* sprite);
    void (*destroySprite)(HostLinkSprite* sprite);

    // Texture dictionaries: loaded whole from a file (III), or read from a
    // host stream (VC, SA); created empty; searched by name without regard to case.
    void* (*loadTextureDictionary)(const char* path);
    void* (*openStream)(std::int32_t kind, std::int32_t mode, const char* path);
    bool (*findChunk)(void* stream, std::uint32_t type, std::uint32_t* length, std::uint32_t* version);
    void* (*readTextureDictionary)(void* stream);
    void (*closeStream)(void* stream, void* data);
    void* (*createTextureDictionary)();
    void* (*findTexture)(void* dictionary, const char* name);

    // Host call sites of the three host moments. The host calls through these
    // fields; the kit hooks a moment by putting its own routine in the field.
    void (*rendererStartupCall)();
    void (*frameProcessCall)();
    void (*rendererShutdownCall)();
};

}  // extern "C"

inline constexpr const char* kHostLinkSymbol = "RadioSliderHostLink";
