// The radio dial of an edition: its stations in strip order, each with its
// colour and grey icon, wrapping around after the last entry. The rings are
// constant tables; a frame looks its ring up and reads it in place.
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
    static const StationRing& Of(Edition edition, bool userTracks);

    // Index of the first entry with this station id; the last entry (the
    // fallback) when none has it.
    std::int32_t IndexOf(std::int32_t stationId) const;

    // Brings any index into 0 .. count - 1, around the ring.
    std::int32_t Wrap(std::int64_t index) const;
};

// The texture names of an edition's icons, in icon index order: the colour
// icon of pair k at 2k and its grey icon at 2k + 1.
struct IconTable {
    const char* const* names;
    int count;
};
IconTable IconTableOf(Edition edition);
