// Everything in which the three editions of the host differ: one table of
// traits per edition, in the rows of the kit's edition type (kit/Edition.h).
// ModuleEdition.h picks the module's own.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

#include "host/DataFolder.h"
#include "kit/Edition.h"

struct RedirectSite {
    std::int32_t build;
    std::uint32_t site;  // in the host's preferred address space (image base 0x400000)
};

struct EditionTraits {
    Edition edition;
    const char* name;   // the edition's own name: options, file names, logs ("iii")
    const char* title;  // as players know it, in messages ("III")

    // Station-name display routine, per host build on which its site is known.
    RedirectSite redirectSites[3];
    int redirectSiteCount;

    // Player and gates.
    std::int32_t playerIndex;            // index passed to the player queries
    std::uint32_t characterStateOffset;  // 32-bit field of the character record
    std::int32_t inVehicleCode;
    std::uint32_t freezeFlagCOffset;     // byte of the object holding freeze flag C

    // Radio.
    std::uint32_t radioOutputOffset;     // byte of the object holding the radio output setting
    bool hasUserTracks;                  // III, VC: the user-track station may be on the ring
    std::uint32_t vehicleStationOffset;  // III, VC: unsigned byte of the vehicle record
    std::uint8_t offByteFirst;           // III, VC: station bytes that mean "off"
    std::uint8_t offByteLast;
    std::int32_t offStationBase;         // off station id of the ring without the user-track station
    bool stepsSkipMissingUserTracks;     // VC: pending steps of 2 or more shrink by one without user tracks
    std::uint8_t radioOffOutputSetting;  // value the radio-off hotkey sets
    bool radioOffTunesStation;           // III, VC: the hotkey also tunes the off station
    std::uint8_t radioOffCode;           // III, VC: the host's own "off" code, whatever the user tracks

    // SA: radio tuner and vehicle rules.
    bool hasRadioTuner;
    std::uint32_t tunerFlagOffset;
    std::uint32_t tunerTimeOffset;
    std::uint32_t tunerPendingStepsOffset;
    std::uint32_t vehicleRadioStateOffset;  // byte: 3 or 255 mean the vehicle plays no radio
    std::uint32_t vehicleTypeOffset;        // 32-bit vehicle type
    std::int32_t bicycleType;

    // Icons.
    int iconCount;
    const char* dictionaryFile;       // relative to the game directory
    bool readsDictionaryFromStream;   // VC, SA: through the host's stream operations
    bool constructsIconSlots;         // VC, SA: slots built by the host's sprite constructor
    bool destroysIconSlots;           // VC: and passed to its destructor at unload
};

// The editions' texture dictionaries, in the data folder.
inline constexpr auto kDictionaryFileIII = InDataFolder("radio_iii.txd");
inline constexpr auto kDictionaryFileVC = InDataFolder("radio_vc.txd");
inline constexpr auto kDictionaryFileSA = InDataFolder("radio_sa.txd");

inline constexpr EditionTraits kEditionTraits[std::size(::kEditions)] = {
    {
        .edition = Edition::III,
        .name = "iii",
        .title = "III",
        .redirectSites = {{.build = 100, .site = 0x57E6D0}, {.build = 110, .site = 0x57EA20}, {.build = 120, .site = 0x57E920}},
        .redirectSiteCount = 3,
        .playerIndex = 0,
        .characterStateOffset = 0x224,
        .inVehicleCode = 44,
        .freezeFlagCOffset = 0x70,
        .radioOutputOffset = 0,
        .hasUserTracks = true,
        .vehicleStationOffset = 0x229,
        .offByteFirst = 12,
        .offByteLast = 13,
        .offStationBase = 10,
        .stepsSkipMissingUserTracks = false,
        .radioOffOutputSetting = 0,
        .radioOffTunesStation = true,
        .radioOffCode = 11,
        .hasRadioTuner = false,
        .tunerFlagOffset = 0,
        .tunerTimeOffset = 0,
        .tunerPendingStepsOffset = 0,
        .vehicleRadioStateOffset = 0,
        .vehicleTypeOffset = 0,
        .bicycleType = 0,
        .iconCount = 22,
        .dictionaryFile = kDictionaryFileIII.text,
        .readsDictionaryFromStream = false,
        .constructsIconSlots = false,
        .destroysIconSlots = false,
    },
    {
        .edition = Edition::VC,
        .name = "vc",
        .title = "VC",
        .redirectSites = {{.build = 100, .site = 0x5F9EE0}},
        .redirectSiteCount = 1,
        .playerIndex = 0,
        .characterStateOffset = 0x244,
        .inVehicleCode = 50,
        .freezeFlagCOffset = 0x6d,
        .radioOutputOffset = 0x2a,
        .hasUserTracks = true,
        .vehicleStationOffset = 0x23c,
        .offByteFirst = 11,
        .offByteLast = 14,
        .offStationBase = 9,
        .stepsSkipMissingUserTracks = true,
        .radioOffOutputSetting = 0,
        .radioOffTunesStation = true,
        .radioOffCode = 10,
        .hasRadioTuner = false,
        .tunerFlagOffset = 0,
        .tunerTimeOffset = 0,
        .tunerPendingStepsOffset = 0,
        .vehicleRadioStateOffset = 0,
        .vehicleTypeOffset = 0,
        .bicycleType = 0,
        .iconCount = 24,
        .dictionaryFile = kDictionaryFileVC.text,
        .readsDictionaryFromStream = true,
        .constructsIconSlots = true,
        .destroysIconSlots = true,
    },
    {
        .edition = Edition::SA,
        .name = "sa",
        .title = "SA",
        .redirectSites = {{.build = 1001, .site = 0x507030}, {.build = 1002, .site = 0x507030}},
        .redirectSiteCount = 2,
        .playerIndex = -1,
        .characterStateOffset = 0x530,
        .inVehicleCode = 50,
        .freezeFlagCOffset = 0x3d,
        .radioOutputOffset = 0x50,
        .hasUserTracks = false,
        .vehicleStationOffset = 0,
        .offByteFirst = 0,
        .offByteLast = 0,
        .offStationBase = 13,
        .stepsSkipMissingUserTracks = false,
        .radioOffOutputSetting = 1,
        .radioOffTunesStation = false,
        .radioOffCode = 0,
        .hasRadioTuner = true,
        .tunerFlagOffset = 0x01,
        .tunerTimeOffset = 0x54,
        .tunerPendingStepsOffset = 0x6c,
        .vehicleRadioStateOffset = 0x1d3,
        .vehicleTypeOffset = 0x594,
        .bicycleType = 10,
        .iconCount = 26,
        .dictionaryFile = kDictionaryFileSA.text,
        .readsDictionaryFromStream = true,
        .constructsIconSlots = true,
        .destroysIconSlots = false,
    },
};

constexpr const EditionTraits& TraitsOf(Edition edition) { return kEditionTraits[EditionIndex(edition)]; }

static_assert([] {
    for (Edition edition : ::kEditions)
        if (TraitsOf(edition).edition != edition) return false;
    return true;
}(), "each edition's traits are its row");

// "iii", "vc" or "sa".
constexpr const char* EditionName(Edition edition) { return TraitsOf(edition).name; }

// The edition of that own name; false for a name that is none.
constexpr bool EditionNamed(std::string_view name, Edition* edition) {
    for (const EditionTraits& traits : kEditionTraits) {
        if (name != traits.name) continue;
        *edition = traits.edition;
        return true;
    }
    return false;
}

// Site of the station-name routine on the given build, or 0 when unknown.
constexpr std::uint32_t RedirectSiteFor(const EditionTraits& traits, std::int32_t build) {
    for (int i = 0; i < traits.redirectSiteCount; ++i)
        if (traits.redirectSites[i].build == build) return traits.redirectSites[i].site;
    return 0;
}
