// The host's executable as the 32-bit Windows game process runs it: the real
// layout's image of the build (RealImageBuilder.h), with every host routine a
// native thunk into the host's library, and a small entry part of our own
// that the Windows loader starts. The file is the image, so the loader maps
// it at 0x400000 as it lies in the file; --host-bytes are written into the
// file itself, before the loader reads it.
//
// What the image holds beyond the table's items (our own places):
// - at kThunks, one 32-byte thunk per host routine row, per event routine of
//   the host and for another module's hook: each passes its number, ECX and
//   the caller's stack arguments to RadioSliderHostRoutine and returns as the
//   build's convention says;
// - at kEntry, the process's entry: a call of RadioSliderGameMain;
// - at kGameData (data part), the words the host's own code writes (its
//   station-name routine's flag, the start-up routine's result) and the
//   import table through which the loader brings in the host's library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/host/SimHost.h"
#include "sim/real/HostLayout.h"
#include "sim/real/HostRoutines.h"

namespace game32 {

inline constexpr std::uint32_t kThunks = 0x00402000;
inline constexpr std::uint32_t kThunkSize = 32;
inline constexpr std::uint32_t kEntry = 0x00402C00;
inline constexpr std::uint32_t kGameData = 0x00CFF000;
inline constexpr std::uint32_t kOwnDisplayFlag = kGameData;
inline constexpr std::uint32_t kStartupResult = kGameData + 4;

// Thunk numbers: the host routine rows first (in their order), then the
// event routines of the host, then another module's hook.
inline constexpr std::uint32_t kEventThunks = 64;
inline constexpr std::uint32_t kForeignHookThunk = kEventThunks + real::kRealEvents;
static_assert(real::kHostRoutineCount <= kEventThunks, "the host routine rows' thunks run into the event routines'");
static_assert(kThunks + kThunkSize * (kForeignHookThunk + 1) <= kEntry, "the thunks run into the entry part");

// The host's library the image imports, and what it takes from it.
inline constexpr const char* kHostLibrary = "radio_slider_host.dll";
inline constexpr const char* kGameMainExport = "RadioSliderGameMain";
inline constexpr const char* kRoutineExport = "RadioSliderHostRoutine";

// The environment variable through which the launcher hands the game process
// the event it sets once the script has run, when only the process's end is left.
inline constexpr const wchar_t* kEndingEventVariable = L"RADIO_SLIDER_GAME_ENDING";
// How long the process's end (the modules' DLL_PROCESS_DETACH) may take.
inline constexpr unsigned kEndingBudgetMs = 5000;

// The executable's file name in the game folder while a run goes on: this
// prefix, the launcher's process number and ".exe", a name no other file
// there has (the launcher never writes over a file that stands there).
inline constexpr const char* kGameExecutablePrefix = "radio-slider-game-";

// The executable file of the build, or false with the reason.
bool BuildGameImage(Edition edition, std::int32_t build, const HostLayoutOptions& options,
                    std::vector<std::uint8_t>* file, std::string* error);

}  // namespace game32
