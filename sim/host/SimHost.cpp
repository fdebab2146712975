/*
 * Plays the host for a loaded module: the constructor fills a HostLink with pointers into one
 * HostMemory block and with static routines, and the module reads those fields and calls those
 * routines. The routines take no host object, so they reach it through current_, which each new
 * host claims and only that host clears. Each RunFrame advances the clock, clears the frame's
 * records and runs the frame hook and the station-name routine, while the routines append the
 * states, draws, commands and dictionary calls they see.
 */
#include "sim/host/SimHost.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "os/SimProcess.h"

// Set by every constructor and cleared only by the destructor of the host it still names, so an
// older host's destruction leaves a newer one reachable.
SimHost* SimHost::current_ = nullptr;
SimHost::OpenFailureReport SimHost::openFailureReport_ = nullptr;

SimHost::SimHost(::Edition edition, std::int32_t build, std::string mainModulePath, void (*stationNameRoutine)(),
                 volatile std::int32_t* ownDisplayRan, HostLink* published)
    : edition_(edition),
      records_(RecordsOf(edition)),
      mainModulePath_(std::move(mainModulePath)),
      stationNameRoutine_(stationNameRoutine),
      ownDisplayRan_(ownDisplayRan),
      link_(published != nullptr ? published : &ownLink_),
      memory_(std::make_unique<HostMemory>()) {
    // Claimed first, since GetKeyState, published a few lines down, reads the keys through
    // current_.
    current_ = this;
    // timeStep stays 1.0 only until the first RunFrame derives it from frameMs_, unless
    // SetTimeStep fixes it.
    memory_->timeStep = 1.0f;
    memory_->screenWidth = 1920;
    memory_->screenHeight = 1080;
    frame_.states.reserve(16);
    frame_.draws.reserve(64);
    frame_.commands.reserve(16);

    OnFoot();
    SetKeyStateFunctionPresent(true);
    SimProcess::PublishKeys(keysDown_);
    memory_->radioOutputObject[records_.radioOutput] = 64;
    // SA keeps its station in saStation_, which CurrentRadioStation returns; the other editions
    // keep it as a byte of the vehicle record.
    if (edition_ == Edition::SA) saStation_ = static_cast<std::int8_t>(records_.defaultStation);
    else memory_->vehicle[records_.vehicleStation] = static_cast<std::uint8_t>(records_.defaultStation);

    *link_ = HostLink{};
    // The link is zeroed first, so any field not set below stays null or zero.
    link_->size = sizeof(HostLink);
    link_->edition = EditionIndex(edition);
    link_->build = build;
    // An empty path is published as null; otherwise the pointer holds while this host lives and
    // mainModulePath_ is unchanged.
    link_->mainModulePath = mainModulePath_.empty() ? nullptr : mainModulePath_.c_str();
    link_->freezeFlagA = &memory_->freezeA;
    link_->freezeFlagB = &memory_->freezeB;
    link_->freezeObjectC = memory_->freezeObject;
    link_->freezeFlagD = &memory_->freezeD;
    link_->gameTimeMs = &memory_->clock;
    link_->frameTimeStep = &memory_->timeStep;
    link_->screenWidth = &memory_->screenWidth;
    link_->screenHeight = &memory_->screenHeight;
    // SA keeps its pending steps in the tuner block (see SetPendingSteps), so SA gets null here
    // and the other editions a null tuner.
    link_->pendingStationSteps = edition_ == Edition::SA ? nullptr : &memory_->pendingSteps;
    link_->radioOutputObject = memory_->radioOutputObject;
    link_->audioObject = &memory_->audioObject;
    link_->radioTuner = edition_ == Edition::SA ? memory_->tuner : nullptr;
    link_->playerCharacter = &PlayerCharacter;
    link_->playerVehicle = &PlayerVehicle;
    link_->playerControls = &PlayerControls;
    link_->isHideInputActive = &IsHideInputActive;
    link_->isRestoreInputActive = &IsRestoreInputActive;
    link_->isRestoreInputActive2 = &IsRestoreInputActive2;
    link_->isUserTrackAvailable = &IsUserTrackAvailable;
    link_->currentRadioStation = &CurrentRadioStation;
    link_->setRadioOutputSetting = &SetRadioOutputSetting;
    link_->switchRadioStation = &SwitchRadioStation;
    link_->isRadioActive = &IsRadioActive;
    link_->setRenderState = &SetRenderState;
    link_->drawSprite = &DrawSprite;
    link_->constructSprite = &ConstructSprite;
    link_->destroySprite = &DestroySprite;
    link_->loadTextureDictionary = &LoadTextureDictionary;
    link_->openStream = &OpenStream;
    link_->findChunk = &FindChunk;
    link_->readTextureDictionary = &ReadTextureDictionary;
    link_->closeStream = &CloseStream;
    link_->createTextureDictionary = &CreateTextureDictionary;
    link_->findTexture = &FindTexture;
    link_->rendererStartupCall = &HostRendererStartup;
    link_->frameProcessCall = &HostFrameProcess;
    link_->rendererShutdownCall = &HostRendererShutdown;
}

SimHost::~SimHost() {
    // A host that was replaced as current_ leaves the newer host's state and its published key
    // function alone.
    if (current_ != this) return;
    current_ = nullptr;
    SimProcess::PublishKeyStateFunction(nullptr);
}

void SimHost::SetKey(std::int32_t key, bool down) {
    // Masking keeps the index in 0..255, so 0x141 lands on 0x41; the whole table is republished
    // after each change.
    keysDown_[static_cast<std::size_t>(key) & 0xFF] = down;
    SimProcess::PublishKeys(keysDown_);
}

void SimHost::SetKeyStateFunctionPresent(bool present) {
    SimProcess::PublishKeyStateFunction(present ? &GetKeyState : nullptr);
    keyStateFunctionPresent_ = present;
}

std::int16_t (*SimHost::KeyStateFunction() const)(std::int32_t key) {
    return keyStateFunctionPresent_ ? &GetKeyState : nullptr;
}

std::int16_t SimHost::GetKeyState(std::int32_t key) {
    // Like the system's GetKeyState, the high bit marks a held key: 0x8000 (as int16, -32768), and
    // 0 for a released key, a key outside 0..255 or no current host.
    if (key < 0 || key > 255 || current_ == nullptr || !current_->keysDown_[static_cast<std::size_t>(key)]) return 0;
    return static_cast<std::int16_t>(0x8000);
}

void SimHost::RunFrame() {
    ++frame_.number;
    memory_->clock += frameMs_;
    frame_.clock = memory_->clock;
    frame_.states.clear();
    frame_.draws.clear();
    frame_.commands.clear();
    // The step is the frame length over 20 ms: 20 ms gives 1.0, 33 ms gives 1.65.
    if (!timeStepSet_) memory_->timeStep = static_cast<float>(frameMs_) / 20.0f;

    link_->frameProcessCall();  // the host's game processing, with what is hooked to it

    *ownDisplayRan_ = 0;
    stationNameRoutine_();     // the host's display of the station name
    // The flag was cleared just before the call, so nonzero now means the host's own display ran
    // in this frame.
    frame_.hostStationName = *ownDisplayRan_ != 0;
}

// Dictionaries made while the renderer runs are released when it stops, after
// the module's shutdown handler has let go of them.
void SimHost::StartRenderer() {
    // Only the first start takes the mark, so a repeated start keeps the earlier one; dictionaries
    // made before it survive StopRenderer.
    if (!rendererRunning_) rendererDictionaries_ = dictionaries_.size();
    rendererRunning_ = true;
    link_->rendererStartupCall();
}

void SimHost::StopRenderer() {
    // The shutdown hook is called even when the renderer never started; only the release below
    // depends on rendererRunning_.
    link_->rendererShutdownCall();
    if (!rendererRunning_) return;
    rendererRunning_ = false;
    // With 2 dictionaries at start and 5 now, the last 3 are freed, and pointers handed out for
    // them must not be used again.
    dictionaries_.erase(dictionaries_.begin() + static_cast<std::ptrdiff_t>(rendererDictionaries_), dictionaries_.end());
}

void SimHost::SetScreen(std::int32_t width, std::int32_t height) {
    memory_->screenWidth = width;
    memory_->screenHeight = height;
}

void SimHost::SetFrameMs(std::uint32_t ms) { frameMs_ = ms; }

void SimHost::SetTimeStep(float step) {
    memory_->timeStep = step;
    timeStepSet_ = true;
}

void SimHost::OnFoot() {
    characterPresent_ = true;
    vehicleInUse_ = false;
    SetCharacterState(records_.onFootState);
}

void SimHost::Enter(bool bicycle) {
    characterPresent_ = true;
    vehicleInUse_ = true;
    SetCharacterState(records_.inVehicleState);
    if (edition_ == Edition::SA) {
        // Only SA records a vehicle type: a bicycle writes bicycleType (10), any other vehicle 0.
        const std::int32_t type = bicycle ? records_.bicycleType : 0;
        std::memcpy(memory_->vehicle + records_.vehicleType, &type, sizeof type);
    }
}

void SimHost::NoCharacter() {
    // The character state bytes stay as they were; only PlayerCharacter and PlayerVehicle change,
    // both now returning null.
    characterPresent_ = false;
    vehicleInUse_ = false;
}

void SimHost::SetCharacterState(std::int32_t state) {
    std::memcpy(memory_->character + records_.characterState, &state, sizeof state);
}

bool SimHost::SetVehicleField(std::uint32_t offset, std::uint32_t bytes, std::uint32_t value) {
    if (bytes != 1 && bytes != 2 && bytes != 4) return false;
    // Checked without forming offset + bytes, which could wrap; an offset at the record's end
    // fails, since 0 bytes remain.
    if (offset > sizeof memory_->vehicle || sizeof memory_->vehicle - offset < bytes) return false;
    // Low byte first: 0x1234 in 2 bytes writes 0x34 at offset and 0x12 at offset + 1.
    for (std::uint32_t i = 0; i < bytes; ++i) memory_->vehicle[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return true;
}

void SimHost::SetStation(std::int32_t station) {
    // SA's station is a signed byte, so 255 becomes -1; the other editions keep the low byte
    // unsigned.
    if (edition_ == Edition::SA) saStation_ = static_cast<std::int8_t>(station);
    else memory_->vehicle[records_.vehicleStation] = static_cast<std::uint8_t>(station);
}

void SimHost::SetPendingSteps(std::int32_t steps) {
    if (edition_ == Edition::SA) std::memcpy(memory_->tuner + records_.tunerPendingSteps, &steps, sizeof steps);
    else memory_->pendingSteps = steps;
}

void SimHost::SetFreezeFlag(char which, bool on) {
    const std::uint8_t value = on ? 1 : 0;
    switch (which) {
        case 'a': memory_->freezeA = value; break;
        case 'b': memory_->freezeB = value; break;
        case 'c': memory_->freezeObject[records_.freezeFlagC] = value; break;
        // Any letter other than a, b or c sets flag D.
        default: memory_->freezeD = value; break;
    }
}

void SimHost::SetRadioOutput(std::uint8_t value) { memory_->radioOutputObject[records_.radioOutput] = value; }
void SimHost::SetTunerFlag(std::uint8_t value) { memory_->tuner[records_.tunerFlag] = value; }

std::uint8_t SimHost::VehicleStationByte() const { return memory_->vehicle[records_.vehicleStation]; }
std::uint8_t SimHost::RadioOutput() const { return memory_->radioOutputObject[records_.radioOutput]; }
std::uint8_t SimHost::TunerFlag() const { return memory_->tuner[records_.tunerFlag]; }
std::uint32_t SimHost::TunerTime() const {
    std::uint32_t value;
    std::memcpy(&value, memory_->tuner + records_.tunerTime, sizeof value);
    return value;
}

void* SimHost::PlayerCharacter(std::int32_t) {
    return current_->characterPresent_ ? current_->memory_->character : nullptr;
}
// Both arguments are ignored; a vehicle is returned only after Enter and until OnFoot or
// NoCharacter.
void* SimHost::PlayerVehicle(std::int32_t, bool) {
    return current_->vehicleInUse_ ? current_->memory_->vehicle : nullptr;
}
void* SimHost::PlayerControls(std::int32_t) { return &current_->memory_->controls; }
bool SimHost::IsHideInputActive(void* controls) { return static_cast<SimControls*>(controls)->hide; }
bool SimHost::IsRestoreInputActive(void* controls) { return static_cast<SimControls*>(controls)->restore; }
bool SimHost::IsRestoreInputActive2(void* controls) { return static_cast<SimControls*>(controls)->restore2; }
bool SimHost::IsUserTrackAvailable(void*) { return current_->userTracks_; }
std::int8_t SimHost::CurrentRadioStation(void*) { return current_->saStation_; }

void SimHost::SetRadioOutputSetting(void*, std::uint8_t value) {
    current_->SetRadioOutput(value);
    current_->frame_.commands.push_back({"SetRadioOutputSetting", value});
}

void SimHost::SwitchRadioStation(void*, std::int32_t station) {
    // The station itself is left unchanged; the switch shows only as a recorded command.
    current_->frame_.commands.push_back({"SwitchRadioStation", station});
}

bool SimHost::IsRadioActive(void*) { return current_->radioActive_; }

void SimHost::SetRenderState(std::int32_t state, std::int32_t value) {
    current_->frame_.states.push_back({state, value});
}

void SimHost::DrawSprite(HostLinkSprite* sprite, const float* rect, const std::uint8_t* rgba) {
    // The texture pointer is copied at draw time, so a later change to the sprite leaves the
    // recorded draw as it was.
    SimDraw draw{sprite, sprite->texture, {rect[0], rect[1], rect[2], rect[3]}, {rgba[0], rgba[1], rgba[2], rgba[3]}};
    current_->frame_.draws.push_back(draw);
}

namespace {

// A path from a module as a path of this system: the host's file routines
// take narrow paths, in the system's code page.
std::string NativePath(const char* path) { return SimProcess::HostFilePath(SimProcess::FromNarrowPath(path).c_str()); }

// Why the host's file open could not open the file the module named: '?' is
// the system's stand-in for a character its code page lacks, and no file name
// holds it.
std::string WhyNotOpened(const std::string& path, int error) {
    // A path with a character outside the code page arrives with '?' in its place, where errno
    // would only say the file was not found.
    if (path.find('?') != std::string::npos)
        return "the host's narrow file open finds no file by this path: '?' stands for a character of it that the "
               "system's code page lacks";
    return std::string("the host's file open failed: ") + std::strerror(error);
}

void Report(const std::string& path, const std::string& error, const std::vector<std::string>& warnings) {
    // The error line comes first, then one line per warning, each prefixed by the path.
    if (!error.empty()) std::fprintf(stderr, "radio-slider-sim: %s: %s\n", path.c_str(), error.c_str());
    for (const std::string& warning : warnings) std::fprintf(stderr, "radio-slider-sim: %s: %s\n", path.c_str(), warning.c_str());
}

// A host stream on a file: its bytes and the read position.
struct SimStream {
    std::string path;
    std::vector<std::uint8_t> bytes;
    // Offset of the current chunk header: FindChunk moves it there and ReadTextureDictionary
    // parses from it.
    std::size_t position = 0;
};

}  // namespace

txd::Dictionary* SimHost::Keep(txd::Dictionary dictionary) {
    // Each dictionary has its own heap block, so handed-out pointers stay put when the vector
    // grows; they last until StopRenderer erases them or the host goes.
    dictionaries_.push_back(std::make_unique<txd::Dictionary>(std::move(dictionary)));
    return dictionaries_.back().get();
}

const txd::Texture* SimHost::TextureAt(const void* texture) const {
    // Matched by address, not by name, so a texture of a released dictionary gives null.
    for (const auto& dictionary : dictionaries_)
        for (const txd::Texture& candidate : dictionary->textures)
            if (&candidate == texture) return &candidate;
    return nullptr;
}

// A module stays loaded until the process ends once it has pinned itself, so
// its unload work (VC's slots handed to the destructor) may come when the
// host's state is already gone: the sprite routines then only do their work.
void SimHost::ConstructSprite(HostLinkSprite* sprite) {
    // The record keeps the texture held before construction, which is then cleared, with or
    // without a current host.
    if (current_ != nullptr) current_->spriteOperations_.push_back({true, sprite, sprite->texture});
    sprite->texture = nullptr;
}

void SimHost::DestroySprite(HostLinkSprite* sprite) {
    if (current_ != nullptr) current_->spriteOperations_.push_back({false, sprite, sprite->texture});
}

// A missing or unreadable file gives an empty dictionary, in which every lookup fails.
void* SimHost::LoadTextureDictionary(const char* path) {
    current_->dictionaryCalls_.push_back("load");
    const std::string native = NativePath(path);
    txd::Dictionary dictionary;
    std::string error;
    std::vector<std::string> warnings;
    std::vector<std::uint8_t> bytes;
    // A parse failure leaves an empty dictionary, yet its error and warnings are still reported; a
    // dictionary is kept and returned in every case, never null.
    if (txd::ReadFileBytes(native, &bytes)) {
        if (!txd::Read(bytes.data(), bytes.size(), &dictionary, &error, &warnings)) dictionary = txd::Dictionary{};
        Report(native, error, warnings);
    } else if (openFailureReport_ != nullptr) {
        openFailureReport_(native, WhyNotOpened(native, errno));
    }
    return current_->Keep(std::move(dictionary));
}

void* SimHost::OpenStream(std::int32_t, std::int32_t, const char* path) {
    current_->dictionaryCalls_.push_back("open");
    // Both integer arguments are ignored; the stream lives until CloseStream deletes it, and an
    // unreadable file gives null.
    auto stream = std::make_unique<SimStream>();
    stream->path = NativePath(path);
    if (!txd::ReadFileBytes(stream->path, &stream->bytes)) {
        if (openFailureReport_ != nullptr) openFailureReport_(stream->path, WhyNotOpened(stream->path, errno));
        return nullptr;
    }
    return stream.release();
}

bool SimHost::FindChunk(void* stream, std::uint32_t type, std::uint32_t* length, std::uint32_t* version) {
    current_->dictionaryCalls_.push_back("find");
    auto* s = static_cast<SimStream*>(stream);
    std::size_t offset = 0;
    if (s->position > s->bytes.size() ||
        !txd::FindChunk(s->bytes.data() + s->position, s->bytes.size() - s->position, type, &offset))
        return false;
    // offset counts from the current position, which then rests on the chunk header, so a read
    // after a find starts at the chunk itself.
    s->position += offset;
    // Of the header's three words the second is the length and the third the version: a chunk
    // found at byte 24 gives its length from bytes 28 to 31.
    std::uint32_t header[3] = {};
    std::memcpy(header, s->bytes.data() + s->position, sizeof header);
    if (length != nullptr) *length = header[1];
    if (version != nullptr) *version = header[2];
    return true;
}

void* SimHost::ReadTextureDictionary(void* stream) {
    current_->dictionaryCalls_.push_back("read");
    auto* s = static_cast<SimStream*>(stream);
    txd::Dictionary dictionary;
    std::string error;
    std::vector<std::string> warnings;
    // Errors and warnings are reported whether or not the read succeeds, and the position does not
    // move, so a second read parses the same chunk again.
    const bool read = s->position <= s->bytes.size() &&
                      txd::Read(s->bytes.data() + s->position, s->bytes.size() - s->position, &dictionary, &error, &warnings);
    Report(s->path, error, warnings);
    return read ? current_->Keep(std::move(dictionary)) : nullptr;
}

void SimHost::CloseStream(void* stream, void*) {
    current_->dictionaryCalls_.push_back("close");
    delete static_cast<SimStream*>(stream);
}

void* SimHost::CreateTextureDictionary() {
    current_->dictionaryCalls_.push_back("create");
    return current_->Keep(txd::Dictionary{});
}

void* SimHost::FindTexture(void* dictionary, const char* name) {
    // Lookups are recorded only while a host is current, so the routine still answers after the
    // host is gone.
    const txd::Texture* texture = txd::Find(*static_cast<txd::Dictionary*>(dictionary), name);
    if (current_ != nullptr) current_->textureLookups_.push_back({name, texture != nullptr});
    return const_cast<txd::Texture*>(texture);
}
