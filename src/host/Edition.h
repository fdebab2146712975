// The three editions of the host and everything in which they differ: one
// table of traits per edition. ModuleEdition.h picks the module's own.
#pragma once

#include <cstdint>

enum class Edition : std::int32_t { III = 0, VC = 1, SA = 2 };

struct RedirectSite {
    std::int32_t build;
    std::uint32_t site;  // in the host's preferred address space (image base 0x400000)
};

struct EditionTraits {
    Edition edition;
    const char* name;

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

inline constexpr EditionTraits kEditionTraits[3] = {
    {Edition::III, "iii",
     {{100, 0x57E6D0}, {110, 0x57EA20}, {120, 0x57E920}}, 3,
     0, 0x224, 44, 0x70,
     0, true, 0x229, 12, 13, 10, false, 0, true, 11,
     false, 0, 0, 0, 0, 0, 0,
     22, "quarnsby_mods\\Tovrala\\radio_iii.txd", false, false, false},
    {Edition::VC, "vc",
     {{100, 0x5F9EE0}, {0, 0}, {0, 0}}, 1,
     0, 0x244, 50, 0x6d,
     0x2a, true, 0x23c, 11, 14, 9, true, 0, true, 10,
     false, 0, 0, 0, 0, 0, 0,
     24, "quarnsby_mods\\Tovrala\\radio_vc.txd", true, true, true},
    {Edition::SA, "sa",
     {{1001, 0x507030}, {1002, 0x507030}, {0, 0}}, 2,
     -1, 0x530, 50, 0x3d,
     0x50, false, 0, 0, 0, 13, false, 1, false, 0,
     true, 0x01, 0x54, 0x6c, 0x1d3, 0x594, 10,
     26, "quarnsby_mods\\Tovrala\\radio_sa.txd", true, true, false},
};

constexpr const EditionTraits& TraitsOf(Edition edition) {
    return kEditionTraits[static_cast<std::int32_t>(edition)];
}

// Site of the station-name routine on the given build, or 0 when unknown.
constexpr std::uint32_t RedirectSiteFor(const EditionTraits& traits, std::int32_t build) {
    for (int i = 0; i < traits.redirectSiteCount; ++i)
        if (traits.redirectSites[i].build == build) return traits.redirectSites[i].site;
    return 0;
}
