// The per-edition lists of names beside the edition traits, the one place
// that holds them: the radio dial of each edition (its stations in strip
// order, each with its colour and grey icon, wrapping around after the last
// entry), the texture names of its icons with the label of each station's
// default picture, and the file name of its icon dictionary. The slider, the
// icon atlas, the modders' page, the pack tool and the default-icon painter
// all read these. The rings are constant tables; a frame looks its ring up
// and reads it in place.
#pragma once

#include <cstdint>

#include "host/Edition.h"

struct StationEntry {
    std::int32_t stationId;  // the host's station code
    std::int32_t colorIcon;  // index into the edition's icon table
    std::int32_t grayIcon;   // index into the edition's icon table, -1 for none
};

struct StationRing {
    static constexpr int kCapacity = 13;

    StationEntry entries[kCapacity];
    std::int32_t count;

    // The edition's ring; in III and VC userTracks adds the user-track station.
    static constexpr const StationRing& Of(Edition edition, bool userTracks);

    // Index of the first entry with this station id; the last entry (the
    // fallback) when none has it.
    constexpr std::int32_t IndexOf(std::int32_t stationId) const {
        for (std::int32_t i = 0; i < count; ++i)
            if (entries[i].stationId == stationId) return i;
        return count - 1;
    }

    // Whether no two entries share a station id: then the index of an entry's
    // own station id is that entry's.
    constexpr bool IdsUnique() const {
        for (std::int32_t i = 0; i < count; ++i)
            if (IndexOf(entries[i].stationId) != i) return false;
        return true;
    }

    // Brings any index into 0 .. count - 1, around the ring.
    std::int32_t Wrap(std::int64_t index) const;
};

// The rings, read in place by the frame routine.
namespace StationRings {

// Per edition: the ring without and with the user-track station. SA has one ring.
inline constexpr StationRing kIII[2] = {
    {{{0, 8, 9}, {1, 2, 3}, {2, 10, 11}, {3, 20, 21}, {4, 12, 13}, {5, 6, 7}, {6, 16, 17}, {7, 4, 5},
      {8, 0, 1}, {10, 18, 19}},
     10},
    {{{0, 8, 9}, {1, 2, 3}, {2, 10, 11}, {3, 20, 21}, {4, 12, 13}, {5, 6, 7}, {6, 16, 17}, {7, 4, 5},
      {8, 0, 1}, {9, 14, 15}, {11, 18, 19}},
     11},
};
inline constexpr StationRing kVC[2] = {
    {{{0, 22, 23}, {1, 8, 9}, {2, 10, 11}, {3, 6, 7}, {4, 18, 19}, {5, 16, 17}, {6, 4, 5}, {7, 2, 3},
      {8, 20, 21}, {9, 14, 15}},
     10},
    {{{0, 22, 23}, {1, 8, 9}, {2, 10, 11}, {3, 6, 7}, {4, 18, 19}, {5, 16, 17}, {6, 4, 5}, {7, 2, 3},
      {8, 20, 21}, {9, 12, 13}, {10, 14, 15}},
     11},
};
inline constexpr StationRing kSA = {
    {{13, 0, 1}, {1, 14, 15}, {2, 10, 11}, {3, 6, 7}, {4, 2, 3}, {5, 20, 21}, {6, 18, 19}, {7, 16, 17},
     {8, 4, 5}, {9, 8, 9}, {10, 12, 13}, {11, 24, 25}, {12, 22, 23}},
    13};

}  // namespace StationRings

constexpr const StationRing& StationRing::Of(Edition edition, bool userTracks) {
    switch (edition) {
        case Edition::III: return StationRings::kIII[userTracks ? 1 : 0];
        case Edition::VC: return StationRings::kVC[userTracks ? 1 : 0];
        case Edition::SA: break;
    }
    return StationRings::kSA;
}

static_assert(StationRings::kIII[0].IdsUnique() && StationRings::kIII[1].IdsUnique());
static_assert(StationRings::kVC[0].IdsUnique() && StationRings::kVC[1].IdsUnique());
static_assert(StationRings::kSA.IdsUnique());

// The texture names of an edition's icons, in icon index order: the colour
// icon of pair k at 2k and its grey icon at 2k + 1 (the colour name and
// "_gray"); labels[k] is the short label the default picture of pair k shows.
struct IconTable {
    const char* const* names;
    int count;
    const char* const* labels;
};
IconTable IconTableOf(Edition edition);

// The file name of the edition's icon dictionary ("radio_vc.txd"), the last
// part of its traits' dictionaryFile.
const char* DictionaryFileName(Edition edition);
