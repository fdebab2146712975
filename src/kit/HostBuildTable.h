// The host executables the kit binds in a player's game, one constant table
// per build: the values that identify the build, the call sites of the three
// host moments, the station-name routine and the call that confirms it, and
// the addresses of every host variable, object and routine the plugin uses.
// Addresses are in the host's preferred address space (image base 0x400000);
// 0 means the build has no such thing. Builds not listed are never bound.
#pragma once

#include <cstdint>

namespace Kit {

// A 32-bit value the executable holds at an address.
struct ImageValue {
    std::uint32_t address;
    std::uint32_t value;
};

struct HostBuildTable {
    std::int32_t edition;  // 0 III, 1 VC, 2 SA
    std::int32_t build;
    ImageValue identity[4];  // every one must match
    int identityCount;

    // The station-name routine, and where the host calls it: the call at
    // redirectCaller itself, or a call anywhere in the first callerWindow
    // bytes of the routine at redirectCaller.
    std::uint32_t redirectSite;
    std::uint32_t redirectCaller;
    std::uint32_t callerWindow;

    // Relative calls (E8) of the host moments' routines.
    std::uint32_t rendererStartupCall;
    std::uint32_t frameProcessCall;
    std::uint32_t rendererShutdownCall;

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

// SA 1001 and 1002 share one layout; only the value that tells them apart differs.
constexpr HostBuildTable SaLayout(std::int32_t build, std::uint32_t identity) {
    return {2, build, {{0x401000, identity}}, 1,
           0x507030, 0x53E230, 512,
           0x5BF3A1, 0x53E981, 0x53D910,
           0xB7CB49, 0xB7CB48, 0xB6F028, 0xA43088,
           0xB7CB84, 0xB7CB5C, 0xC17044, 0xC17048,
           0,
           0xBA6748, 0xB6BC90, 0x8CB6F8,
           true, 0x56E210, 0x56E0D0, 0x53FB70,
           0x5400D0, 0x5405B0, 0x5405E0,
           0, 0x507040,
           0x506DE0, 0, 0x4E9800,
           0, 0xC97B24,
           0x728350, 0x727230, 0,
           0, 0x7ECEF0, 0x7ED2D0, 0x730FC0, 0x7ECE20,
           0x7F3600, 0x7F39F0,
           0, 0};
}

inline constexpr HostBuildTable kHostBuildTables[] = {
    {0, 100, {{0x5C1E70, 0x53E58955}, {0x61C11C, 0x00598B80}}, 2,
     0x57E6D0, 0x48E400, 0,
     0x48D52F, 0x48E49B, 0x48D540,
     0x95CD7C, 0x95CDB1, 0x6FACF8, 0x95CD5B,
     0x885B48, 0x8E2CB4, 0x8F4364, 0x8F4368,
     0x650B80,
     0x5F2E4C, 0x95CDBE, 0,
     false, 0x4A1150, 0x4A10C0, 0x492F60,
     0x4935F0, 0x493870, 0,
     0x57C9F0, 0,
     0x57C8C0, 0x57CE60, 0,
     0x5A43C0, 0,
     0x51ED50, 0, 0,
     0x4765B0, 0, 0, 0, 0,
     0x5A7160, 0x5A74D0,
     0, 0},
    {1, 100, {{0x667BF0, 0x53E58955}, {0x667BF5, 0xB85548EC}, {0x6339D0, 0xFFE8874C}, {0x61C11C, 0x74FF5064}}, 4,
     0x5F9EE0, 0x4A6190, 512,
     0x4A5B6B, 0x4A5DA0, 0x4A5B8E,
     0xA10B36, 0xA10B76, 0x7E4688, 0xA10AF6,
     0x974B2C, 0x975424, 0x9B48DC, 0x9B48E0,
     0,
     0x869630, 0xA10B8A, 0,
     false, 0x4BC120, 0x4BC1E0, 0x4AB060,
     0x4AA8F0, 0x4AA590, 0,
     0x5F9BB0, 0,
     0x5F9D20, 0x5F9730, 0,
     0x649BA0, 0,
     0x578710, 0x578A60, 0x578A40,
     0, 0x6459C0, 0x64FAC0, 0x61E710, 0x6458F0,
     0x64DCF0, 0x64E060,
     0x5FB7D6, 0x4AA590},
    SaLayout(1001, 0x53EC8B55),
    SaLayout(1002, 0x16197BE9),
};

}  // namespace Kit
