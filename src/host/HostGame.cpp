/*
 * Defines the out-of-line HostGame calls by forwarding them. Dictionary, stream and sprite calls
 * go through the host link's function pointers. Events, build, paths and redirection go to Kit's
 * own services. Nothing is held between calls.
 */
#include "host/HostGame.h"

#include "host/ModuleEdition.h"
#include "kit/Kit.h"

namespace HostGame {
namespace {

// Each forwarding call reads the kit's host link at call time, not once at startup.
const HostLink& Host() { return Kit::Host(); }

}  // namespace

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
// Turns the flag that HostEvent::Before and After pass into the kit's timing: true runs the
// handler ahead of the host's call, false after it.
Kit::EventTiming TimingOf(bool beforeHostCall) {
    return beforeHostCall ? Kit::EventTiming::Before : Kit::EventTiming::After;
}
}  // namespace

// Each lambda captures nothing, so it converts to the plain function pointer that HostEvent holds
// as add.
const HostEvent RendererStartupEvent{[](Handler h, bool before) { Kit::OnRendererStartup(h, TimingOf(before)); }};
const HostEvent FrameProcessEvent{[](Handler h, bool before) { Kit::OnFrameProcess(h, TimingOf(before)); }};
const HostEvent RendererShutdownEvent{[](Handler h, bool before) { Kit::OnRendererShutdown(h, TimingOf(before)); }};

std::int32_t HostBuild() { return Kit::HostBuild(); }
const char* GameDirectoryPath(const char* relative) { return Kit::GameDirectoryPath(relative); }
const char* NarrowGamePath(const char* relative) { return Kit::NarrowGamePath(relative); }
bool RedirectRoutine(std::uint32_t site, void (*routine)()) { return Kit::RedirectRoutine(site, routine); }

}  // namespace HostGame
