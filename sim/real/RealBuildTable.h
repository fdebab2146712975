// The table of the host's real executables as they lie in memory, per
// edition and build: where the build's identifying bytes are, where its three
// event calls and its station-name routine sit, where its variables and
// objects live and where each of its routines starts. One constant row per
// build (RealBuildTable.cpp); the image builder (RealImageBuilder.h) lays out
// an image at 0x400000 from it that looks, to a module that binds by
// address, like the host's own executable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/host/HostRecords.h"
#include "sim/real/HostLayout.h"

struct HostMemory;

namespace real {

// A 32-bit value the build holds at a fixed address of its image.
struct RealValue {
    std::uint32_t address;
    std::uint32_t value;
};

// One of the host's event calls: the call instruction (E8 rel32) at site,
// inside the routine at routine, to the host's own routine at callee.
struct RealCall {
    std::uint32_t site;
    std::uint32_t callee;
    std::uint32_t routine;
};

enum class RealEvent : int { RendererStartup = 0, FrameProcess = 1, RendererShutdown = 2 };
inline constexpr int kRealEvents = 3;

// How a routine of the host is called.
enum class RealConvention : std::uint8_t {
    Cdecl,             // stack arguments, the caller pops them
    ThisControls,      // ECX = player 0's controls record; the callee pops its stack arguments
    ThisAudio,         // ECX = the audio object
    ThisTuner,         // ECX = the radio tuner
    ThisSprite,        // ECX = a sprite slot
};

struct RealRoutine {
    std::uint32_t address;  // 0: the build has no such routine
    RealConvention convention;
    std::uint8_t stackArguments;  // 32-bit slots the routine reads
};

// A bound build's routines, by name; the host's one row per host routine
// (HostRoutines.cpp) names its field here.
struct RealRoutines {
    RealRoutine playerCharacter, playerVehicle, playerControls;
    RealRoutine isHideInputActive, isRestoreInputActive, isRestoreInputActive2;
    RealRoutine isUserTrackAvailable, currentRadioStation, setRadioOutputSetting, switchRadioStation, isRadioActive;
    RealRoutine setRenderState, drawSprite, constructSprite, destroySprite;
    RealRoutine loadTextureDictionary, openStream, findChunk, readTextureDictionary, closeStream;
    RealRoutine createTextureDictionary, findTexture;
};

// A host build's layout. An address of 0 means the build has no such item.
struct RealBuild {
    Edition edition;
    std::int32_t build;
    bool bound;  // whether its routines are laid out (the builds a module binds by address)
    std::uint32_t codeEnd;  // the image's code part is [0x400000, codeEnd), its data part above
    std::uint32_t entryPoint;
    RealValue detection[4];  // the identifying values and their cross-checks; address 0 ends the list
    RealCall rendererStartup, frameProcess, rendererShutdown;
    std::uint32_t stationNameSite;  // the host's one table's (StationNameSite)
    // The host's 2D pass: the routine at twoDimensionalPass calls the
    // station-name routine at stationNameCall (after loading ECX with
    // stationNameObject where that is not 0) and, where hudCall is not 0,
    // the HUD routine right after it.
    std::uint32_t twoDimensionalPass;
    std::uint32_t stationNameCall;
    std::uint32_t stationNameObject;
    std::uint32_t hudCall;
    // Variables and objects.
    std::uint32_t freezeFlagA, freezeFlagB, freezeObjectC, freezeFlagD;
    std::uint32_t clock, timeStep, screenWidth, screenHeight;
    std::uint32_t pendingSteps;  // III, VC; SA keeps them in the tuner
    std::uint32_t radioOutputObject;
    std::uint32_t radioOutputBytes;  // how much of it the host keeps there
    std::uint32_t audioObject;
    std::uint32_t radioTuner;
    // VC: the host's one call of its restore-input routine (in a routine that
    // starts 16 bytes before it and loads the controls record into ECX),
    // followed by the pending-steps counter's update.
    std::uint32_t restoreInputCall;
    // SA: the engine pointer whose block holds the render-state setter at +0x20.
    std::uint32_t enginePointer;
    std::uint32_t engineBlock;
    RealRoutines routines;
};

// A host value kept at a fixed address of the image: the host's own copy
// (in its HostMemory) and how many bytes of it lie there. Whoever runs the
// image's code copies these to the image before and back after.
struct RealMirror {
    std::uint32_t address;
    void* native;
    std::uint32_t size;
};
// The build's values that lie at fixed addresses, each with its copy in memory.
std::vector<RealMirror> MirrorsOf(const RealBuild& build, HostMemory& memory);

// The build's event call.
const RealCall& EventOf(const RealBuild& build, RealEvent event);

// The build's layout, or null for a build the table does not hold.
const RealBuild* FindRealBuild(Edition edition, std::int32_t build);
// Every build of the table, for tests.
const RealBuild* RealBuilds(std::size_t* count);

inline constexpr std::uint32_t kRealImageBase = kHostImageBase;
inline constexpr std::uint32_t kRealImageEnd = kHostImageEnd;
// The byte of the SA engine block that holds the render-state setter.
inline constexpr std::uint32_t kEngineSetter = 0x20;
// The host's own routine that sets the render state through the SA engine block.
inline constexpr std::uint32_t kSaEngineSetter = 0x7FE000;

}  // namespace real

// The builds of the edition whose real executable the host lays out
// (--host-layout real), ascending.
std::vector<std::int32_t> RealLayoutBuilds(Edition edition);
