// What the simulated host knows of each edition, written down independently
// of the plugin: the module's files it names, where its records keep the
// fields that plugins read, its default build and station, the sizes of its
// records, and the sites of its station-name routines per build.
#pragma once

#include <cstdint>
#include <iterator>

#include "host/DataFolder.h"
#include "host/Edition.h"

// The module's files the host knows by name (its file-use lines name them),
// relative to the game directory: one settings file for every edition.
inline constexpr auto kSimSettingsFile = InDataFolder("tovrala.ini");
inline constexpr auto kSimDictionaryIII = InDataFolder("radio_iii.txd");
inline constexpr auto kSimDictionaryVC = InDataFolder("radio_vc.txd");
inline constexpr auto kSimDictionarySA = InDataFolder("radio_sa.txd");

struct HostRecords {
    const char* dictionaryFile;     // the edition's texture dictionary, relative to the game directory
    std::int32_t defaultBuild;
    std::uint32_t characterState;   // int32 in the character record
    std::int32_t inVehicleState;    // character state while driving
    std::int32_t onFootState;
    std::uint32_t vehicleStation;   // III, VC: station byte of the vehicle record
    std::uint32_t freezeFlagC;      // byte of the freeze object
    std::uint32_t radioOutput;      // byte of the radio output object (III: the byte itself)
    std::uint32_t vehicleRadioState;  // SA: byte of the vehicle record
    std::uint32_t vehicleType;        // SA: int32 of the vehicle record
    std::int32_t bicycleType;
    std::uint32_t tunerFlag;        // SA radio tuner fields
    std::uint32_t tunerTime;
    std::uint32_t tunerPendingSteps;
    std::int32_t defaultStation;
};

inline constexpr HostRecords kHostRecords[std::size(::kEditions)] = {
    {
        .dictionaryFile = kSimDictionaryIII.text,
        .defaultBuild = 100,
        .characterState = 0x224,
        .inVehicleState = 44,
        .onFootState = 1,
        .vehicleStation = 0x229,
        .freezeFlagC = 0x70,
        .radioOutput = 0,
        .vehicleRadioState = 0,
        .vehicleType = 0,
        .bicycleType = 0,
        .tunerFlag = 0,
        .tunerTime = 0,
        .tunerPendingSteps = 0,
        .defaultStation = 0,
    },
    {
        .dictionaryFile = kSimDictionaryVC.text,
        .defaultBuild = 100,
        .characterState = 0x244,
        .inVehicleState = 50,
        .onFootState = 1,
        .vehicleStation = 0x23c,
        .freezeFlagC = 0x6d,
        .radioOutput = 0x2a,
        .vehicleRadioState = 0,
        .vehicleType = 0,
        .bicycleType = 0,
        .tunerFlag = 0,
        .tunerTime = 0,
        .tunerPendingSteps = 0,
        .defaultStation = 0,
    },
    {
        .dictionaryFile = kSimDictionarySA.text,
        .defaultBuild = 1001,
        .characterState = 0x530,
        .inVehicleState = 50,
        .onFootState = 1,
        .vehicleStation = 0,
        .freezeFlagC = 0x3d,
        .radioOutput = 0x50,
        .vehicleRadioState = 0x1d3,
        .vehicleType = 0x594,
        .bicycleType = 10,
        .tunerFlag = 0x01,
        .tunerTime = 0x54,
        .tunerPendingSteps = 0x6c,
        .defaultStation = 1,
    },
};

constexpr const HostRecords& RecordsOf(Edition edition) { return kHostRecords[EditionIndex(edition)]; }

inline constexpr std::uint32_t kCharacterRecordSize = 0x600;
inline constexpr std::uint32_t kVehicleRecordSize = 0x600;
inline constexpr std::uint32_t kObjectSize = 0x80;

// Where the host keeps its own station-name display routine, per edition and build.
struct StationNameSiteRow {
    Edition edition;
    std::int32_t build;
    std::uint32_t site;
};

inline constexpr StationNameSiteRow kStationNameSites[] = {
#define STATION_NAME_SITE(edition_, build_, site_) {.edition = Edition::edition_, .build = build_, .site = site_},
#include "sim/host/StationNameSites.inc"
#undef STATION_NAME_SITE
};

// The row of the edition's build; a build the host does not know (and SA
// 1002, which shares 1001's layout) keeps the edition's default build's row.
constexpr const StationNameSiteRow& StationNameSiteRowOf(Edition edition, std::int32_t build) {
    const std::int32_t known = RecordsOf(edition).defaultBuild;
    const StationNameSiteRow* fallback = &kStationNameSites[0];
    for (const StationNameSiteRow& row : kStationNameSites) {
        if (row.edition != edition) continue;
        if (row.build == build) return row;
        if (row.build == known) fallback = &row;
    }
    return *fallback;
}

constexpr std::uint32_t StationNameSite(Edition edition, std::int32_t build) {
    return StationNameSiteRowOf(edition, build).site;
}
