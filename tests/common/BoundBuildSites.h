// The builds the kit binds in a player's game, as the tests know them from the
// executables' facts, written here apart from the kit's own table and the
// simulated host's: the values that identify each build, the calls of the
// three host moments, and the station-name routine with the call that
// confirms it. The kit's checks (tests/kit) and the release modules bound to
// the emulated host's real layout (tests/emulated) read them from here.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "host/Edition.h"

namespace testbuilds {

// A 32-bit value the executable holds at an address.
struct Value {
    std::uint32_t address;
    std::uint32_t value;
};

// A relative call (E8) in the host's code and the routine it calls.
struct Call {
    std::uint32_t site;
    std::uint32_t callee;
};

struct BoundBuildSites {
    const char* name;
    Edition edition;
    std::int32_t build;
    // The value that tells the build, then the values that must all hold as well.
    std::vector<Value> identity;
    // SA: the US cross-checks, one of which must hold.
    std::vector<Value> eitherChecks;
    Call startup, frame, shutdown;
    std::uint32_t stationNameSite;
    // The 2D pass's call of the station-name routine, and (VC, SA) the 2D
    // routine whose first 0x400 bytes hold it; III's call is its only caller.
    std::uint32_t stationNameCall;
    std::uint32_t twoDimensional;
};

inline void PrintTo(const BoundBuildSites& build, std::ostream* out) { *out << build.name; }

inline const BoundBuildSites kBoundBuilds[] = {
    {.name = "iii_100",
     .edition = Edition::III,
     .build = 100,
     .identity = {{0x5C1E70, 0x53E58955}, {0x61C11C, 0x00598B80}},
     .eitherChecks = {},
     .startup = {0x48D52F, 0x48BBA0},
     .frame = {0x48E49B, 0x48C850},
     .shutdown = {0x48D540, 0x48BCB0},
     .stationNameSite = 0x57E6D0,
     .stationNameCall = 0x48E400,
     .twoDimensional = 0},
    {.name = "vc_100",
     .edition = Edition::VC,
     .build = 100,
     .identity = {{0x667BF0, 0x53E58955}, {0x667BF5, 0xB85548EC}, {0x6339D0, 0xFFE8874C}, {0x61C11C, 0x74FF5064}},
     .eitherChecks = {},
     .startup = {0x4A5B6B, 0x4A51A0},
     .frame = {0x4A5DA0, 0x4A4410},
     .shutdown = {0x4A5B8E, 0x4A5110},
     .stationNameSite = 0x5F9EE0,
     .stationNameCall = 0x4A64B0,
     .twoDimensional = 0x4A6190},
    // Both US executables hold both cross-checks.
    {.name = "sa_1001",
     .edition = Edition::SA,
     .build = 1001,
     .identity = {{0x401000, 0x53EC8B55}},
     .eitherChecks = {{0x82457C, 0x000094BF}, {0x8A4004, 0x008339CA}},
     .startup = {0x5BF3A1, 0x5BD600},
     .frame = {0x53E981, 0x53BEE0},
     .shutdown = {0x53D910, 0x53BB80},
     .stationNameSite = 0x507030,
     .stationNameCall = 0x53E4FA,
     .twoDimensional = 0x53E230},
    {.name = "sa_1002",
     .edition = Edition::SA,
     .build = 1002,
     .identity = {{0x401000, 0x16197BE9}},
     .eitherChecks = {{0x82457C, 0x000094BF}, {0x8A4004, 0x008339CA}},
     .startup = {0x5BF3A1, 0x5BD600},
     .frame = {0x53E981, 0x53BEE0},
     .shutdown = {0x53D910, 0x53BB80},
     .stationNameSite = 0x507030,
     .stationNameCall = 0x53E4FA,
     .twoDimensional = 0x53E230},
};

inline const BoundBuildSites& kIII100 = kBoundBuilds[0];
inline const BoundBuildSites& kVC100 = kBoundBuilds[1];
inline const BoundBuildSites& kSA1001 = kBoundBuilds[2];
inline const BoundBuildSites& kSA1002 = kBoundBuilds[3];

}  // namespace testbuilds
