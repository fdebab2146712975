// The host executables the kit binds in a player's game, one constant table
// per build: the values that identify the build, the call sites of the three
// host moments, the station-name routine and the call that confirms it, and
// the addresses of every host variable, object and routine the plugin uses.
// Addresses are in the host's preferred address space (image base 0x400000);
// 0 means the build has no such thing. Builds not listed are never bound.
#pragma once

#include <cstdint>

#include "kit/Edition.h"

namespace Kit {

// A 32-bit value the executable holds at an address.
struct ImageValue {
    std::uint32_t address;
    std::uint32_t value;
};

inline constexpr int kMaxCrossChecks = 3;
inline constexpr int kMaxEitherChecks = 2;

struct HostBuildTable {
    Edition edition;
    std::int32_t build;
    const char* version;   // as players know it, for messages: "1.0 US"

    // The value that tells the build, then the values that must all hold as
    // well, then values of which at least one must hold (none listed: no such
    // test). An address of 0 ends a list.
    ImageValue detection;
    ImageValue crossChecks[kMaxCrossChecks];
    ImageValue eitherChecks[kMaxEitherChecks];

    // The station-name routine, and where the host calls it: the call at
    // redirectCaller itself (callerWindow 0), or a call anywhere in the first
    // callerWindow bytes of the routine at redirectCaller.
    std::uint32_t redirectSite;
    std::uint32_t redirectCaller;
    std::uint32_t callerWindow;

    // Relative calls (E8) of the host moments' routines, and the host's own
    // routines they call. The kit calls whatever the call leads to when it
    // hooks it (another module's hook, too); the routines are named for
    // reports of what an executable holds.
    std::uint32_t rendererStartupCall;
    std::uint32_t frameProcessCall;
    std::uint32_t rendererShutdownCall;
    std::uint32_t rendererStartupCallee;
    std::uint32_t frameProcessCallee;
    std::uint32_t rendererShutdownCallee;

    // Variables (32 bits at most) and objects (fields within their first 0x80 bytes).
    std::uint32_t freezeFlagA, freezeFlagB, freezeObjectC, freezeFlagD;
    std::uint32_t gameTimeMs, frameTimeStep, screenWidth, screenHeight;
    std::uint32_t pendingStationSteps;  // 0: none at a known address
    std::uint32_t radioOutputObject, audioObject, radioTuner;

    // Routines. thiscall where the host routine takes an object; the player
    // queries take the player index (and the remote flag) only where
    // playerQueriesTakeIndex says so.
    bool playerQueriesTakeIndex;
    std::uint32_t playerCharacter, playerVehicle, playerControls;
    std::uint32_t isHideInputActive, isRestoreInputActive, isRestoreInputActive2;
    std::uint32_t isUserTrackAvailable, currentRadioStation;
    std::uint32_t setRadioOutputSetting, switchRadioStation, isRadioActive;
    std::uint32_t setRenderState;  // a routine, or 0 where renderEngine holds it
    std::uint32_t renderEngine;    // the variable pointing at the engine block, whose +0x20 holds the setter
    std::uint32_t drawSprite, constructSprite, destroySprite;
    std::uint32_t loadTextureDictionary, openStream, findChunk, readTextureDictionary, closeStream;
    std::uint32_t createTextureDictionary, findTexture;

    // Where the pending station steps can be found when no address is known:
    // after the one call of stepsCallee at stepsCall the host counts the steps
    // in a variable that the station-name routine also reads.
    std::uint32_t stepsCall, stepsCallee;
};

inline constexpr std::uint32_t kObjectExtent = 0x80;
inline constexpr std::uint32_t kRenderEngineSetter = 0x20;
// How far into the 2D routine the kit looks for its call of the station-name routine.
inline constexpr std::uint32_t kTwoDimensionalRoutineWindow = 0x400;

// SA 1001 and 1002 share one layout; only the value that tells them apart
// differs. Both US executables hold at least one of the two cross-checks,
// which the EU executable (whose routines above about 0x748000 lie elsewhere)
// fails.
constexpr HostBuildTable SaLayout(std::int32_t build, std::uint32_t detection) {
    return {
        .edition = Edition::SA,
        .build = build,
        .version = "1.0 US",
        .detection = {.address = 0x401000, .value = detection},
        .crossChecks = {},
        .eitherChecks = {{.address = 0x82457C, .value = 0x000094BF}, {.address = 0x8A4004, .value = 0x008339CA}},
        .redirectSite = 0x507030,
        .redirectCaller = 0x53E230,
        .callerWindow = kTwoDimensionalRoutineWindow,
        .rendererStartupCall = 0x5BF3A1,
        .frameProcessCall = 0x53E981,
        .rendererShutdownCall = 0x53D910,
        .rendererStartupCallee = 0x5BD600,
        .frameProcessCallee = 0x53BEE0,
        .rendererShutdownCallee = 0x53BB80,
        .freezeFlagA = 0xB7CB49,
        .freezeFlagB = 0xB7CB48,
        .freezeObjectC = 0xB6F028,
        .freezeFlagD = 0xA43088,
        .gameTimeMs = 0xB7CB84,
        .frameTimeStep = 0xB7CB5C,
        .screenWidth = 0xC17044,
        .screenHeight = 0xC17048,
        .pendingStationSteps = 0,
        .radioOutputObject = 0xBA6748,
        .audioObject = 0xB6BC90,
        .radioTuner = 0x8CB6F8,
        .playerQueriesTakeIndex = true,
        .playerCharacter = 0x56E210,
        .playerVehicle = 0x56E0D0,
        .playerControls = 0x53FB70,
        .isHideInputActive = 0x5400D0,
        .isRestoreInputActive = 0x5405B0,
        .isRestoreInputActive2 = 0x5405E0,
        .isUserTrackAvailable = 0,
        .currentRadioStation = 0x507040,
        .setRadioOutputSetting = 0x506DE0,
        .switchRadioStation = 0,
        .isRadioActive = 0x4E9800,
        .setRenderState = 0,
        .renderEngine = 0xC97B24,
        .drawSprite = 0x728350,
        .constructSprite = 0x727230,
        .destroySprite = 0,
        .loadTextureDictionary = 0,
        .openStream = 0x7ECEF0,
        .findChunk = 0x7ED2D0,
        .readTextureDictionary = 0x730FC0,
        .closeStream = 0x7ECE20,
        .createTextureDictionary = 0x7F3600,
        .findTexture = 0x7F39F0,
        .stepsCall = 0,
        .stepsCallee = 0,
    };
}

inline constexpr HostBuildTable kHostBuildTables[] = {
    {
        .edition = Edition::III,
        .build = 100,
        .version = "1.0",
        .detection = {.address = 0x5C1E70, .value = 0x53E58955},
        .crossChecks = {{.address = 0x61C11C, .value = 0x00598B80}},
        .eitherChecks = {},
        .redirectSite = 0x57E6D0,
        .redirectCaller = 0x48E400,
        .callerWindow = 0,
        .rendererStartupCall = 0x48D52F,
        .frameProcessCall = 0x48E49B,
        .rendererShutdownCall = 0x48D540,
        .rendererStartupCallee = 0x48BBA0,
        .frameProcessCallee = 0x48C850,
        .rendererShutdownCallee = 0x48BCB0,
        .freezeFlagA = 0x95CD7C,
        .freezeFlagB = 0x95CDB1,
        .freezeObjectC = 0x6FACF8,
        .freezeFlagD = 0x95CD5B,
        .gameTimeMs = 0x885B48,
        .frameTimeStep = 0x8E2CB4,
        .screenWidth = 0x8F4364,
        .screenHeight = 0x8F4368,
        .pendingStationSteps = 0x650B80,
        .radioOutputObject = 0x5F2E4C,
        .audioObject = 0x95CDBE,
        .radioTuner = 0,
        .playerQueriesTakeIndex = false,
        .playerCharacter = 0x4A1150,
        .playerVehicle = 0x4A10C0,
        .playerControls = 0x492F60,
        .isHideInputActive = 0x4935F0,
        .isRestoreInputActive = 0x493870,
        .isRestoreInputActive2 = 0,
        .isUserTrackAvailable = 0x57C9F0,
        .currentRadioStation = 0,
        .setRadioOutputSetting = 0x57C8C0,
        .switchRadioStation = 0x57CE60,
        .isRadioActive = 0,
        .setRenderState = 0x5A43C0,
        .renderEngine = 0,
        .drawSprite = 0x51ED50,
        .constructSprite = 0,
        .destroySprite = 0,
        .loadTextureDictionary = 0x4765B0,
        .openStream = 0,
        .findChunk = 0,
        .readTextureDictionary = 0,
        .closeStream = 0,
        .createTextureDictionary = 0x5A7160,
        .findTexture = 0x5A74D0,
        .stepsCall = 0,
        .stepsCallee = 0,
    },
    {
        .edition = Edition::VC,
        .build = 100,
        .version = "1.0",
        .detection = {.address = 0x667BF0, .value = 0x53E58955},
        .crossChecks = {{.address = 0x667BF5, .value = 0xB85548EC},
                        {.address = 0x6339D0, .value = 0xFFE8874C},
                        {.address = 0x61C11C, .value = 0x74FF5064}},
        .eitherChecks = {},
        .redirectSite = 0x5F9EE0,
        .redirectCaller = 0x4A6190,
        .callerWindow = kTwoDimensionalRoutineWindow,
        .rendererStartupCall = 0x4A5B6B,
        .frameProcessCall = 0x4A5DA0,
        .rendererShutdownCall = 0x4A5B8E,
        .rendererStartupCallee = 0x4A51A0,
        .frameProcessCallee = 0x4A4410,
        .rendererShutdownCallee = 0x4A5110,
        .freezeFlagA = 0xA10B36,
        .freezeFlagB = 0xA10B76,
        .freezeObjectC = 0x7E4688,
        .freezeFlagD = 0xA10AF6,
        .gameTimeMs = 0x974B2C,
        .frameTimeStep = 0x975424,
        .screenWidth = 0x9B48DC,
        .screenHeight = 0x9B48E0,
        .pendingStationSteps = 0,
        .radioOutputObject = 0x869630,
        .audioObject = 0xA10B8A,
        .radioTuner = 0,
        .playerQueriesTakeIndex = false,
        .playerCharacter = 0x4BC120,
        .playerVehicle = 0x4BC1E0,
        .playerControls = 0x4AB060,
        .isHideInputActive = 0x4AA8F0,
        .isRestoreInputActive = 0x4AA590,
        .isRestoreInputActive2 = 0,
        .isUserTrackAvailable = 0x5F9BB0,
        .currentRadioStation = 0,
        .setRadioOutputSetting = 0x5F9D20,
        .switchRadioStation = 0x5F9730,
        .isRadioActive = 0,
        .setRenderState = 0x649BA0,
        .renderEngine = 0,
        .drawSprite = 0x578710,
        .constructSprite = 0x578A60,
        .destroySprite = 0x578A40,
        .loadTextureDictionary = 0,
        .openStream = 0x6459C0,
        .findChunk = 0x64FAC0,
        .readTextureDictionary = 0x61E710,
        .closeStream = 0x6458F0,
        .createTextureDictionary = 0x64DCF0,
        .findTexture = 0x64E060,
        .stepsCall = 0x5FB7D6,
        .stepsCallee = 0x4AA590,
    },
    SaLayout(1001, 0x53EC8B55),
    SaLayout(1002, 0x16197BE9),
};

// Builds whose identifying value the kit knows but which it never binds
// (several of their addresses are only derived), so that it can say which
// version it found.
struct UnboundBuild {
    Edition edition;
    std::int32_t build;
    const char* version;  // as players know it, for messages
    ImageValue detection;
};

inline constexpr UnboundBuild kUnboundBuilds[] = {
    {.edition = Edition::III, .build = 110, .version = "1.1", .detection = {.address = 0x5C2130, .value = 0x53E58955}},
    {.edition = Edition::III, .build = 120, .version = "download-store version", .detection = {.address = 0x5C6FD0, .value = 0x53E58955}},
    {.edition = Edition::VC, .build = 110, .version = "1.1", .detection = {.address = 0x667C40, .value = 0x53E58955}},
    {.edition = Edition::VC, .build = 120, .version = "download-store version", .detection = {.address = 0x666BA0, .value = 0x53E58955}},
};

// Other executables of an edition that players run, for naming them only:
// nothing is ever bound on them, and no value here is a detection value of
// the binding. A row's value at its address tells that executable.
struct RecognisedExecutable {
    Edition edition;
    const char* version;  // as players know it, for messages
    ImageValue mark;
};

inline constexpr RecognisedExecutable kRecognisedExecutables[] = {
    {.edition = Edition::SA, .version = "1.0 EU", .mark = {.address = 0x8245BC, .value = 0x000094BF}},
    {.edition = Edition::SA, .version = "1.0 EU", .mark = {.address = 0x8A4004, .value = 0x00833A0A}},
    {.edition = Edition::SA, .version = "1.01 US", .mark = {.address = 0x8252FC, .value = 0x000094BF}},
    {.edition = Edition::SA, .version = "1.01 EU", .mark = {.address = 0x82533C, .value = 0x000094BF}},
    {.edition = Edition::SA, .version = "3.0 (download store)", .mark = {.address = 0x858D51, .value = 0x3539F633}},
    {.edition = Edition::SA, .version = "3.0 (download store, second build)", .mark = {.address = 0x858C61, .value = 0x3539F633}},
};

// What a build whose code is still packed (it unpacks itself at start) holds
// while modules load.
struct PackedBuild {
    Edition edition;
    std::int32_t build;
    ImageValue mark;
};

inline constexpr PackedBuild kPackedBuilds[] = {
    {.edition = Edition::III, .build = 120, .mark = {.address = 0x61C11C, .value = 0x00FFFFFF}},
    {.edition = Edition::VC, .build = 120, .mark = {.address = 0x61C11C, .value = 0x24E58287}},
};

// Every address of a build's table that the binding reads, calls or writes,
// by name: what it is and how many bytes of it must lie in the image.
enum class RoleKind : std::uint8_t {
    Variable,  // read or written as 32 bits at most
    Record,    // an object whose fields lie in its first kObjectExtent bytes
    Object,    // an object only passed to the host's routines
    Routine,   // called
    CallSite,  // a relative call the kit rewrites, or the routine it redirects
};

struct TableRole {
    const char* name;
    std::uint32_t HostBuildTable::*field;
    RoleKind kind;
};

inline constexpr TableRole kTableRoles[] = {
    {.name = "freezeFlagA", .field = &HostBuildTable::freezeFlagA, .kind = RoleKind::Variable},
    {.name = "freezeFlagB", .field = &HostBuildTable::freezeFlagB, .kind = RoleKind::Variable},
    {.name = "freezeObjectC", .field = &HostBuildTable::freezeObjectC, .kind = RoleKind::Record},
    {.name = "freezeFlagD", .field = &HostBuildTable::freezeFlagD, .kind = RoleKind::Variable},
    {.name = "gameTimeMs", .field = &HostBuildTable::gameTimeMs, .kind = RoleKind::Variable},
    {.name = "frameTimeStep", .field = &HostBuildTable::frameTimeStep, .kind = RoleKind::Variable},
    {.name = "screenWidth", .field = &HostBuildTable::screenWidth, .kind = RoleKind::Variable},
    {.name = "screenHeight", .field = &HostBuildTable::screenHeight, .kind = RoleKind::Variable},
    {.name = "pendingStationSteps", .field = &HostBuildTable::pendingStationSteps, .kind = RoleKind::Variable},
    {.name = "radioOutputObject", .field = &HostBuildTable::radioOutputObject, .kind = RoleKind::Record},
    {.name = "audioObject", .field = &HostBuildTable::audioObject, .kind = RoleKind::Object},
    {.name = "radioTuner", .field = &HostBuildTable::radioTuner, .kind = RoleKind::Record},
    {.name = "renderEngine", .field = &HostBuildTable::renderEngine, .kind = RoleKind::Variable},
    {.name = "playerCharacter", .field = &HostBuildTable::playerCharacter, .kind = RoleKind::Routine},
    {.name = "playerVehicle", .field = &HostBuildTable::playerVehicle, .kind = RoleKind::Routine},
    {.name = "playerControls", .field = &HostBuildTable::playerControls, .kind = RoleKind::Routine},
    {.name = "isHideInputActive", .field = &HostBuildTable::isHideInputActive, .kind = RoleKind::Routine},
    {.name = "isRestoreInputActive", .field = &HostBuildTable::isRestoreInputActive, .kind = RoleKind::Routine},
    {.name = "isRestoreInputActive2", .field = &HostBuildTable::isRestoreInputActive2, .kind = RoleKind::Routine},
    {.name = "isUserTrackAvailable", .field = &HostBuildTable::isUserTrackAvailable, .kind = RoleKind::Routine},
    {.name = "currentRadioStation", .field = &HostBuildTable::currentRadioStation, .kind = RoleKind::Routine},
    {.name = "setRadioOutputSetting", .field = &HostBuildTable::setRadioOutputSetting, .kind = RoleKind::Routine},
    {.name = "switchRadioStation", .field = &HostBuildTable::switchRadioStation, .kind = RoleKind::Routine},
    {.name = "isRadioActive", .field = &HostBuildTable::isRadioActive, .kind = RoleKind::Routine},
    {.name = "setRenderState", .field = &HostBuildTable::setRenderState, .kind = RoleKind::Routine},
    {.name = "drawSprite", .field = &HostBuildTable::drawSprite, .kind = RoleKind::Routine},
    {.name = "constructSprite", .field = &HostBuildTable::constructSprite, .kind = RoleKind::Routine},
    {.name = "destroySprite", .field = &HostBuildTable::destroySprite, .kind = RoleKind::Routine},
    {.name = "loadTextureDictionary", .field = &HostBuildTable::loadTextureDictionary, .kind = RoleKind::Routine},
    {.name = "openStream", .field = &HostBuildTable::openStream, .kind = RoleKind::Routine},
    {.name = "findChunk", .field = &HostBuildTable::findChunk, .kind = RoleKind::Routine},
    {.name = "readTextureDictionary", .field = &HostBuildTable::readTextureDictionary, .kind = RoleKind::Routine},
    {.name = "closeStream", .field = &HostBuildTable::closeStream, .kind = RoleKind::Routine},
    {.name = "createTextureDictionary", .field = &HostBuildTable::createTextureDictionary, .kind = RoleKind::Routine},
    {.name = "findTexture", .field = &HostBuildTable::findTexture, .kind = RoleKind::Routine},
    {.name = "rendererStartupCallee", .field = &HostBuildTable::rendererStartupCallee, .kind = RoleKind::Routine},
    {.name = "frameProcessCallee", .field = &HostBuildTable::frameProcessCallee, .kind = RoleKind::Routine},
    {.name = "rendererShutdownCallee", .field = &HostBuildTable::rendererShutdownCallee, .kind = RoleKind::Routine},
    {.name = "redirectSite", .field = &HostBuildTable::redirectSite, .kind = RoleKind::CallSite},
    {.name = "rendererStartupCall", .field = &HostBuildTable::rendererStartupCall, .kind = RoleKind::CallSite},
    {.name = "frameProcessCall", .field = &HostBuildTable::frameProcessCall, .kind = RoleKind::CallSite},
    {.name = "rendererShutdownCall", .field = &HostBuildTable::rendererShutdownCall, .kind = RoleKind::CallSite},
};

// How many bytes of a role must lie in the image.
constexpr std::uint32_t RoleExtent(RoleKind kind) {
    switch (kind) {
        case RoleKind::Variable: return 4;
        case RoleKind::Record: return kObjectExtent;
        case RoleKind::Object: return 1;
        case RoleKind::Routine: return 1;
        case RoleKind::CallSite: break;
    }
    return 5;
}

}  // namespace Kit
