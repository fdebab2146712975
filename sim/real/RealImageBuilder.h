// The image builder of the real layout: the image of a build of the table
// (RealBuildTable.h) at 0x400000, as the host's own executable lies in
// memory, with the host's routines as jumps to the stubs that do them; the
// emulated process maps it, the game process writes it as its executable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/real/RealBuildTable.h"

namespace real {

// A routine in the image that is no host routine: another module's hook of
// the frame call, laid out on request.
inline constexpr std::uint32_t kForeignHook = 0x00401800;
// Where another module that loads after the module hooks the frame call.
inline constexpr std::uint32_t kLateForeignHook = 0x00401840;

// A host routine of a bound build at its address, as a jump to its stub.
struct RealRoutineStub {
    std::uint32_t address;
    std::uint32_t stub;
};

// Bytes the image holds beyond the table's items, at an address of the image.
struct RealImagePiece {
    std::uint32_t address;
    std::vector<std::uint8_t> bytes;
    const char* what;
};

// A data directory of the image's header: its slot (pe::kImportDirectory and
// the like) and where in the image it lies.
struct RealImageDirectory {
    std::size_t slot;
    std::uint32_t address;
    std::uint32_t size;
};

// What the image's routines reach in the host: the words the host's own code
// writes, and the stub address of each host routine.
struct RealImageLinks {
    std::uint32_t ownDisplayFlag;  // set to 1 by the host's own station-name routine
    std::uint32_t startupResult;   // EAX after the start-up call, stored by its routine
    std::uint32_t controlsRecord = 0;  // player 0's controls record, which the host's own calls pass
    std::function<std::uint32_t(RealEvent)> callee;  // the stub doing each event's host routine
    std::vector<RealRoutineStub> routines;           // the build's host routines (bound builds)
    std::uint32_t foreignStub = 0;  // the stub the foreign hook calls first; 0: no foreign hook
    std::vector<RealImagePiece> pieces;  // code or data of the host's own beyond the table's, placed as given
    std::uint32_t entryPoint = 0;  // where the image starts when not at the build's own entry point
    std::vector<RealImageDirectory> directories;  // the header's data directories that pieces hold
};

// Lays out the image of a build at 0x400000: its header, detection values,
// event calls and their routines, the station-name routine and its caller,
// each routine as a jump to its stub, the places of its variables and objects
// (SA: the engine block holding the host's render-state setter), the code
// part read+execute only and the data part read+write. For a build the table does not hold (build null) the
// image is the header and the station-name routine at site only. False with
// the reason when a table item does not fit.
bool BuildRealImage(const RealBuild* build, Edition edition, std::uint32_t site, const RealImageLinks& links,
                    std::vector<std::uint8_t>* bytes, std::string* error);

}  // namespace real
