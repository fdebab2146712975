// A 32-bit Windows module file (PE32, i386) laid out as the system's loader
// maps it: headers and sections at their relative addresses, the base
// relocations to apply when it lands elsewhere than its preferred base, the
// functions and data it imports, and its thread-local storage directory.
// Every field read from the file is checked against the file and the image,
// so a broken or hostile file is refused with the reason, never read past.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace emulated {

struct PeSection {
    std::string name;
    std::uint32_t rva;
    std::uint32_t size;  // in the image, page-rounded by the mapper
    bool readable;
    bool writable;
    bool executable;
};

struct PeImport {
    std::string module;  // as the file spells it, e.g. "KERNEL32.dll"
    std::string name;    // empty when imported by ordinal
    std::uint16_t ordinal;
    std::uint32_t slotRva;  // its entry of the import address table
};

// The thread-local storage directory, as addresses relative to the image.
struct PeTls {
    bool present = false;
    std::uint32_t templateRva = 0;  // initial data of a thread's block
    std::uint32_t templateSize = 0;
    std::uint32_t zeroFill = 0;
    std::uint32_t indexRva = 0;      // where the loader stores the module's slot index
    std::uint32_t callbacksRva = 0;  // zero-ended table of callback addresses, 0 for none
};

struct PeImage {
    std::uint32_t preferredBase = 0;
    std::uint32_t base = 0;  // where the bytes are laid out for now: preferredBase until relocated
    std::uint32_t sizeOfImage = 0;
    std::uint32_t entryRva = 0;  // 0: no entry point
    std::uint16_t characteristics = 0;
    std::vector<std::uint8_t> bytes;  // sizeOfImage bytes, as mapped at base
    std::vector<PeSection> sections;
    std::vector<std::uint32_t> relocations;  // RVAs of 32-bit absolute addresses
    std::vector<PeImport> imports;
    PeTls tls;
};

// Reads a module file. False with the reason in *error for anything that is
// not a PE32 i386 DLL this loader can map.
bool ReadPeImage(const std::vector<std::uint8_t>& file, PeImage* image, std::string* error);

// Whether the file starts like a Windows module ("MZ", then a PE header), and
// its machine type when it does.
bool LooksLikePe(const std::vector<std::uint8_t>& file, std::uint16_t* machine);

// Moves the image to base: adds the distance from its current base to every
// relocated address.
void Relocate(PeImage* image, std::uint32_t base);

// The 32-bit value at an RVA of the image, or false when it is outside.
bool ImageU32(const PeImage& image, std::uint32_t rva, std::uint32_t* value);

}  // namespace emulated
