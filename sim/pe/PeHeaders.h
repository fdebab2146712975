// The headers of a Windows program or module file (PE): the DOS header, the
// file header, the optional header with its data directories, and the section
// table, read from the file's first bytes, and a 32-bit program's written. Every field is read only where the
// bytes hold it, so a cut, oversized or hostile file is told apart by how far
// its headers go, never read past. What a header's values mean for a program
// (a loader's limits, its words for a refusal) is the caller's: the
// emulator's module loader, the check's layout of a program, the check's
// reading of version resources and the tests of the release modules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pe {

inline constexpr std::uint32_t kDosHeaderSize = 0x40;
inline constexpr std::uint32_t kFileHeaderSize = 20;
inline constexpr std::uint32_t kSectionHeaderSize = 40;
inline constexpr std::uint32_t kMaxDirectories = 16;

inline constexpr std::uint16_t kMachineI386 = 0x14C;
inline constexpr std::uint16_t kMachineAmd64 = 0x8664;
inline constexpr std::uint16_t kMachineArm64 = 0xAA64;
inline constexpr std::uint16_t kMagicPe32 = 0x10B;
inline constexpr std::uint16_t kMagicPe32Plus = 0x20B;
inline constexpr std::uint16_t kCharacteristicDll = 0x2000;
// A program for a 32-bit machine without relocations, line numbers or symbols.
inline constexpr std::uint16_t kCharacteristicsFixedProgram32 = 0x010F;
inline constexpr std::uint16_t kSubsystemWindows = 2;

// A program's or module's headers and section table lie in its first page.
inline constexpr std::uint32_t kHeaderPage = 0x1000;
// The most sections a program or module has: the Windows loader's limit.
inline constexpr std::uint32_t kMaxSections = 96;

// Section flags.
inline constexpr std::uint32_t kSectionCode = 0x00000020;
inline constexpr std::uint32_t kSectionInitialisedData = 0x00000040;
inline constexpr std::uint32_t kSectionExecute = 0x20000000;
inline constexpr std::uint32_t kSectionRead = 0x40000000;
inline constexpr std::uint32_t kSectionWrite = 0x80000000;

// Data directory slots.
inline constexpr std::size_t kExportDirectory = 0;
inline constexpr std::size_t kImportDirectory = 1;
inline constexpr std::size_t kResourceDirectory = 2;
inline constexpr std::size_t kRelocationDirectory = 5;
inline constexpr std::size_t kTlsDirectory = 9;
inline constexpr std::size_t kImportAddressDirectory = 12;

struct Directory {
    std::uint32_t rva = 0;
    std::uint32_t size = 0;
};

struct SectionHeader {
    std::string name;  // its 8 bytes up to the first zero
    std::uint32_t virtualSize = 0;
    std::uint32_t rva = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t rawOffset = 0;
    std::uint32_t flags = 0;
};

// How far the headers go; each stage holds all before it.
enum class HeadersRead {
    NoDosHeader,    // fewer bytes than a DOS header, or no "MZ"
    NoSignature,    // no "PE\0\0" where the DOS header points (outside the bytes, or other bytes)
    FileHeaderCut,  // the bytes end within the file header (the machine is read where they hold it)
    Read,           // the file header is whole; the optional header is read as far as the bytes hold it
};

struct Headers {
    std::uint32_t signatureOffset = 0;  // where the DOS header points
    std::uint16_t machine = 0;
    std::uint16_t sectionCount = 0;
    std::uint16_t optionalSize = 0;  // as the file header declares it
    std::uint16_t characteristics = 0;

    bool hasMagic = false;       // the bytes hold the optional header's magic
    std::uint16_t magic = 0;
    bool optionalWhole = false;  // the bytes hold the whole optional header its declared size says
    // A PE32 or PE32+ optional header whose declared size and the bytes both
    // hold its fixed fields (up to its count of data directories).
    bool hasFields = false;
    std::uint32_t entryRva = 0;
    std::uint64_t imageBase = 0;
    std::uint32_t sizeOfImage = 0;
    std::uint32_t sizeOfHeaders = 0;
    std::uint16_t dllCharacteristics = 0;
    std::uint32_t directoryCount = 0;  // as declared
    // The declared directories that the declared size holds, at most
    // kMaxDirectories; those past the end of the bytes read as empty.
    std::vector<Directory> directories;

    std::uint64_t FileHeaderOffset() const { return std::uint64_t{signatureOffset} + 4; }
    std::uint64_t OptionalOffset() const { return FileHeaderOffset() + kFileHeaderSize; }
    // Where the fixed fields end and the directories begin: 96 bytes into a PE32 header, 112 into a PE32+ one.
    std::uint32_t DirectoriesStart() const { return magic == kMagicPe32Plus ? 112 : 96; }
    std::uint64_t DirectoriesOffset() const { return OptionalOffset() + DirectoriesStart(); }
    std::uint64_t SectionTableOffset() const { return OptionalOffset() + optionalSize; }
    Directory DirectoryAt(std::size_t slot) const { return slot < directories.size() ? directories[slot] : Directory{}; }
};

// Reads the headers from the size bytes at bytes (a whole file, or its first page).
HeadersRead ReadHeaders(const std::uint8_t* bytes, std::size_t size, Headers* headers);

// The entries of the section table that the bytes hold whole, in order, at
// most count of them (the table's own count, or fewer): fewer than count
// when the bytes end within the table.
std::vector<SectionHeader> ReadSectionTable(const std::uint8_t* bytes, std::size_t size, const Headers& headers,
                                            std::uint32_t count);

// A 32-bit program's headers as they are written: where it is mapped, how
// large its image is, where it starts, and its sections and data directories.
struct ProgramHeaders {
    std::uint32_t imageBase = 0;
    std::uint32_t imageSize = 0;
    std::uint32_t entryRva = 0;  // 0: no entry point
    std::uint32_t headersSize = kHeaderPage;
    std::uint32_t sectionAlignment = 0x1000;
    std::uint32_t fileAlignment = 0x200;
    std::uint16_t characteristics = kCharacteristicsFixedProgram32;
    std::uint16_t subsystem = kSubsystemWindows;
    std::vector<SectionHeader> sections;
    Directory directories[kMaxDirectories] = {};
};

// The headers as size bytes of a program file (i386, PE32): the DOS header
// pointing at the PE header, the file header, the optional header with all
// its data directories and the section table; empty when size cannot hold
// them.
std::vector<std::uint8_t> WriteProgramHeaders(const ProgramHeaders& headers, std::size_t size);

}  // namespace pe
