/*
 * Builds the host executable's file for an edition and build. For a known build, each host routine
 * with a known address gets a thunk that forwards to the routine-entry function the image imports
 * from the host library. Event routines always get thunks, and the foreign hook gets one when
 * asked for. A small entry calls the imported game main, and a data page holds the import table
 * for those two imports. real::BuildRealImage lays the pieces out, after which the options' byte
 * changes are copied into the file.
 */
#include "sim/game32/GameImage.h"

#include <cstring>

#include "sim/pe/PeHeaders.h"
#include "sim/real/HostRoutines.h"
#include "sim/real/RealHostRules.h"
#include "sim/real/RealImageBuilder.h"

namespace game32 {
namespace {

using real::RealBuild;

// Appends value little-endian, lowest byte first.
void Put32(std::vector<std::uint8_t>& code, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) code.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The import table in the data page: one descriptor for the host's library
// (and the zero one ending the list), its lookup and address tables of two
// names each, the names and the library's name. Offsets in the page.
constexpr std::uint32_t kImportDirectory = 0x100;
// Two 20-byte descriptors fill 0x100–0x127. The lookup table holds two entries plus a zero end (12
// bytes). The address table follows at 0x160 and the names at 0x180.
constexpr std::uint32_t kLookupTable = 0x140;
constexpr std::uint32_t kAddressTable = 0x160;  // the loader fills it: [0] game main, [1] routine entry
constexpr std::uint32_t kNames = 0x180;
constexpr std::uint32_t kDataPageSize = 0x400;

// Each name is a hint/name entry: a 2-byte hint left zero, then the zero-ended name, padded to an
// even length. For a 5-letter name starting at 0x180, the name goes at 0x182 and the next entry
// starts at 0x188.
std::vector<std::uint8_t> DataPage() {
    std::vector<std::uint8_t> page(kDataPageSize, 0);
    auto put32 = [&](std::uint32_t at, std::uint32_t v) { std::memcpy(page.data() + at, &v, 4); };
    // Relative to the image base, as import tables require.
    const std::uint32_t rva = kGameData - kHostImageBase;
    std::uint32_t at = kNames;
    std::uint32_t nameRvas[2] = {};
    const char* names[2] = {kGameMainExport, kRoutineExport};
    for (int i = 0; i < 2; ++i) {
        nameRvas[i] = rva + at;
        at += 2;  // the hint
        std::memcpy(page.data() + at, names[i], std::strlen(names[i]) + 1);
        at += static_cast<std::uint32_t>(std::strlen(names[i]) + 2) & ~1u;
    }
    const std::uint32_t libraryName = rva + at;
    std::memcpy(page.data() + at, kHostLibrary, std::strlen(kHostLibrary) + 1);
    for (int i = 0; i < 2; ++i) {
        // Both tables start with the same name references; the loader overwrites the address
        // table's slots with the resolved addresses. The zeroed page supplies each table's zero
        // end.
        put32(kLookupTable + 4 * i, nameRvas[i]);
        put32(kAddressTable + 4 * i, nameRvas[i]);
    }
    // Descriptor fields 4 and 8 stay zero, and the all-zero second descriptor ends the list.
    put32(kImportDirectory + 0, rva + kLookupTable);  // original first thunk
    put32(kImportDirectory + 12, libraryName);
    put32(kImportDirectory + 16, rva + kAddressTable);  // first thunk
    return page;
}

// A thunk: lea eax, [esp+4]; push eax; push ecx; push number; call [routine
// entry]; add esp, 12; ret (popping what a thiscall routine pops).
std::vector<std::uint8_t> Thunk(std::uint32_t number, std::uint16_t popBytes) {
    // Pushes a pointer to the caller's stack arguments, ecx (the this pointer) and the thunk's
    // number, calls the routine entry, then drops those 12 bytes. Thunks sit kThunkSize apart, so
    // one longer than that would overwrite the next.
    std::vector<std::uint8_t> code = {0x8D, 0x44, 0x24, 0x04, 0x50, 0x51, 0x68};
    Put32(code, number);
    code.insert(code.end(), {0xFF, 0x15});
    Put32(code, kGameData + kAddressTable + 4);
    code.insert(code.end(), {0x83, 0xC4, 0x0C});
    if (popBytes == 0) {
        code.push_back(0xC3);
    } else {
        // ret imm16 takes its count little-endian: popBytes 8 gives C2 08 00.
        code.push_back(0xC2);
        code.push_back(static_cast<std::uint8_t>(popBytes));
        code.push_back(static_cast<std::uint8_t>(popBytes >> 8));
    }
    return code;
}

// Thunk 3, for example, lies at kThunks + 3 * kThunkSize.
std::uint32_t ThunkAddress(std::uint32_t number) { return kThunks + kThunkSize * number; }

}  // namespace

bool BuildGameImage(Edition edition, std::int32_t build, const HostLayoutOptions& options,
                    std::vector<std::uint8_t>* file, std::string* error) {
    // Null for a build it does not know; then no routine or foreign-hook thunks are made, and
    // BuildRealImage gets null.
    const RealBuild* realBuild = real::FindRealBuild(edition, build);
    real::RealImageLinks links;
    links.ownDisplayFlag = kOwnDisplayFlag;
    links.startupResult = kStartupResult;
    links.controlsRecord = 0;  // the game process writes the record's address there once it knows it
    // Advances for every row, even a skipped one, so a routine's thunk number is always its row
    // index.
    std::uint32_t number = 0;
    for (const real::HostRoutine& row : real::kHostRoutineRows) {
        if (realBuild != nullptr) {
            const real::RealRoutine& routine = realBuild->routines.*row.realRoutine;
            if (routine.address != 0) {
                links.routines.push_back({routine.address, ThunkAddress(number)});
                links.pieces.push_back(
                    {ThunkAddress(number), Thunk(number, real::PoppedBytes(routine)), "a host routine's thunk"});
            }
        }
        ++number;
    }
    // Event thunks are numbered from kEventThunks, and the callee lambda maps each event to the
    // same address.
    for (std::uint32_t event = 0; event < real::kRealEvents; ++event)
        links.pieces.push_back({ThunkAddress(kEventThunks + event), Thunk(kEventThunks + event, 0),
                                "an event routine's thunk"});
    links.callee = [](real::RealEvent event) { return ThunkAddress(kEventThunks + static_cast<std::uint32_t>(event)); };
    if (options.foreignFrameHook && realBuild != nullptr) {
        links.foreignStub = ThunkAddress(kForeignHookThunk);
        links.pieces.push_back({links.foreignStub, Thunk(kForeignHookThunk, 0), "another module's hook's thunk"});
    }
    // The entry point calls game main through address slot [0].
    std::vector<std::uint8_t> entry = {0xFF, 0x15};  // call [game main]; ret
    Put32(entry, kGameData + kAddressTable);
    entry.push_back(0xC3);
    links.pieces.push_back({kEntry, entry, "the entry part"});
    links.pieces.push_back({kGameData, DataPage(), "the entry part's data"});
    links.entryPoint = kEntry;
    // 40 bytes are the two import descriptors, and 8 bytes are the two 4-byte address slots.
    links.directories = {{.slot = pe::kImportDirectory, .address = kGameData + kImportDirectory, .size = 40},
                         {.slot = pe::kImportAddressDirectory, .address = kGameData + kAddressTable, .size = 8}};
    if (!real::BuildRealImage(realBuild, edition, StationNameSite(edition, build), links, file, error)) return false;
    // Each change is bounds-checked against the image range and then copied to address minus
    // kHostImageBase in the file, treating file offsets as image offsets.
    for (const HostLayoutOptions::Bytes& change : options.hostBytes) {
        if (change.address < kHostImageBase || change.address + change.bytes.size() > kHostImageEnd) {
            *error = "the bytes at a place outside the host's image";
            return false;
        }
        std::memcpy(file->data() + (change.address - kHostImageBase), change.bytes.data(), change.bytes.size());
    }
    return true;
}

}  // namespace game32
