// The simulated host: its memory records, clock, radio, controls and renderer,
// published to plugin modules through a HostLink. One SimHost plays one edition
// and build; it is the process's only host while it lives.
#pragma once

#include <array>
#include <memory>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kit/HostLink.h"
#include "sim/host/HostRecords.h"
#include "sim/txd/TextureDictionary.h"

struct SimDraw {
    const void* sprite;
    const void* texture;
    float rect[4];
    std::uint8_t rgba[4];
};

struct SimCommandRecord {
    const char* op;
    std::int32_t value;
};

struct SimFrame {
    std::uint64_t number = 0;
    std::uint32_t clock = 0;
    bool hostStationName = false;
    std::vector<std::array<std::int32_t, 2>> states;
    std::vector<SimDraw> draws;
    std::vector<SimCommandRecord> commands;
};

// Player 0's control answers; the controls object modules get is this record.
struct SimControls {
    bool hide = false;
    bool restore = false;
    bool restore2 = false;
};

// The host variables and records that modules read and write directly, in one
// page-aligned block of whole pages, so that an emulated process can map the
// very same memory.
struct alignas(4096) HostMemory {
    std::uint8_t character[kCharacterRecordSize];
    std::uint8_t vehicle[kVehicleRecordSize];
    std::uint8_t freezeObject[kObjectSize];
    std::uint8_t radioOutputObject[kObjectSize];
    std::uint8_t tuner[kObjectSize];
    std::uint8_t freezeA, freezeB, freezeD;
    SimControls controls;
    std::int32_t audioObject;
    std::int32_t pendingSteps;
    std::uint32_t clock;
    float timeStep;
    std::int32_t screenWidth;
    std::int32_t screenHeight;
};

class SimHost {
public:
    // stationNameRoutine is the host's display routine, called once per frame;
    // when it is the host's own code it sets *ownDisplayRan to 1. The host fills
    // its link in *published when given (the table modules look up), else in
    // storage of its own. An empty mainModulePath leaves the path out of the
    // link: modules then ask the system for it.
    SimHost(::Edition edition, std::int32_t build, std::string mainModulePath, void (*stationNameRoutine)(),
            volatile std::int32_t* ownDisplayRan, HostLink* published = nullptr);
    ~SimHost();
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    HostLink& Link() { return *link_; }
    ::Edition Edition() const { return edition_; }
    const HostRecords& Records() const { return records_; }

    // Host moments.
    void RunFrame();
    void StartRenderer();
    void StopRenderer();
    const SimFrame& LastFrame() const { return frame_; }

    // Host values, as the script sets them.
    void SetScreen(std::int32_t width, std::int32_t height);
    void SetFrameMs(std::uint32_t ms);
    void SetTimeStep(float step);
    void SetClock(std::uint32_t ms) { memory_->clock = ms; }
    void SetUserTracks(bool on) { userTracks_ = on; }
    void OnFoot();
    void Enter(bool bicycle);
    void NoCharacter();
    void SetCharacterState(std::int32_t state);
    // Writes a raw field of the vehicle record; false when it does not fit.
    bool SetVehicleField(std::uint32_t offset, std::uint32_t bytes, std::uint32_t value);
    void SetStation(std::int32_t station);
    void SetRadioActive(bool on) { radioActive_ = on; }
    void SetPendingSteps(std::int32_t steps);
    void SetFreezeFlag(char which, bool on);
    void SetHideInput(bool on) { memory_->controls.hide = on; }
    void SetRestoreInput(bool on) { memory_->controls.restore = on; }
    void SetRestoreInput2(bool on) { memory_->controls.restore2 = on; }
    void SetRadioOutput(std::uint8_t value);
    void SetTunerFlag(std::uint8_t value);
    void SetKey(std::int32_t key, bool down);
    // Whether the key-state function can be found in the host's "user32.dll".
    void SetKeyStateFunctionPresent(bool present);
    // The host's key-state function while it is present, else null.
    std::int16_t (*KeyStateFunction() const)(std::int32_t key);

    // The block of host variables and records that the link points into.
    HostMemory& Memory() { return *memory_; }

    // Texture dictionaries the host has made; it owns those made while the
    // renderer runs until the renderer stops, any others until it ends.
    const txd::Texture* TextureAt(const void* texture) const;  // null for a pointer that is no texture of the host
    // Sprite operations on the module's slots, in order, with the texture
    // reference each slot held when the host got it.
    struct SpriteOperation {
        bool construction;
        const void* sprite;
        const void* texture;
    };
    const std::vector<SpriteOperation>& SpriteOperations() const { return spriteOperations_; }
    // The host's dictionary routines the module has called, in order: "load"
    // (a dictionary by path), "open", "find", "read", "close" (of a stream), "create".
    const std::vector<std::string>& DictionaryCalls() const { return dictionaryCalls_; }
    // The texture names the module has looked up in its dictionaries, in
    // order, with whether each was found; handed out once.
    struct TextureLookup {
        std::string name;
        bool found;
    };
    std::vector<TextureLookup> TakeTextureLookups() { return std::exchange(textureLookups_, {}); }
    // Where the host's dictionary routines report a file they could not open
    // by the path the module gave (that path on this system, and why); null
    // reports nothing.
    using OpenFailureReport = void (*)(std::string path, const std::string& why);
    static void ReportOpenFailures(OpenFailureReport report) { openFailureReport_ = report; }

    // Host values after a frame, for the log.
    bool HasVehicle() const { return vehicleInUse_; }
    std::uint8_t VehicleStationByte() const;
    std::uint8_t RadioOutput() const;
    std::uint8_t TunerFlag() const;
    std::uint32_t TunerTime() const;
    std::uint32_t Clock() const { return memory_->clock; }
    std::uint32_t FrameMs() const { return frameMs_; }
    std::int32_t ScreenWidth() const { return memory_->screenWidth; }
    std::int32_t ScreenHeight() const { return memory_->screenHeight; }

private:
    // The host's routines as the link offers them.
    static void* PlayerCharacter(std::int32_t index);
    static void* PlayerVehicle(std::int32_t index, bool includeRemote);
    static void* PlayerControls(std::int32_t index);
    static bool IsHideInputActive(void* controls);
    static bool IsRestoreInputActive(void* controls);
    static bool IsRestoreInputActive2(void* controls);
    static bool IsUserTrackAvailable(void* audio);
    static std::int8_t CurrentRadioStation(void* audio);
    static void SetRadioOutputSetting(void* audio, std::uint8_t value);
    static void SwitchRadioStation(void* audio, std::int32_t station);
    static bool IsRadioActive(void* tuner);
    static void SetRenderState(std::int32_t state, std::int32_t value);
    static void DrawSprite(HostLinkSprite* sprite, const float* rect, const std::uint8_t* rgba);
    static std::int16_t GetKeyState(std::int32_t key);
    static void ConstructSprite(HostLinkSprite* sprite);
    static void DestroySprite(HostLinkSprite* sprite);
    static void* LoadTextureDictionary(const char* path);
    static void* OpenStream(std::int32_t kind, std::int32_t mode, const char* path);
    static bool FindChunk(void* stream, std::uint32_t type, std::uint32_t* length, std::uint32_t* version);
    static void* ReadTextureDictionary(void* stream);
    static void CloseStream(void* stream, void* data);
    static void* CreateTextureDictionary();
    static void* FindTexture(void* dictionary, const char* name);
    txd::Dictionary* Keep(txd::Dictionary dictionary);
    static void HostRendererStartup() {}
    static void HostFrameProcess() {}
    static void HostRendererShutdown() {}

    static SimHost* current_;
    static OpenFailureReport openFailureReport_;

    ::Edition edition_;
    HostRecords records_;
    std::string mainModulePath_;
    void (*stationNameRoutine_)();
    volatile std::int32_t* ownDisplayRan_;
    HostLink ownLink_{};
    HostLink* link_;

    std::unique_ptr<HostMemory> memory_;
    std::array<bool, 256> keysDown_{};
    bool keyStateFunctionPresent_ = false;
    bool characterPresent_ = true;
    bool vehicleInUse_ = false;
    bool userTracks_ = false;
    bool radioActive_ = true;
    std::int8_t saStation_ = 1;
    std::uint32_t frameMs_ = 20;
    bool timeStepSet_ = false;
    SimFrame frame_;
    std::vector<std::unique_ptr<txd::Dictionary>> dictionaries_;
    bool rendererRunning_ = false;
    std::size_t rendererDictionaries_ = 0;  // dictionaries_ made before the renderer started
    std::vector<SpriteOperation> spriteOperations_;
    std::vector<std::string> dictionaryCalls_;
    std::vector<TextureLookup> textureLookups_;
};
