/*
 * Lays a 32-bit Windows program out in memory the way a loader maps it. Lay reads the first
 * kHeaderPage bytes, checks the headers and the section table, allocates a zeroed image of
 * sizeOfImage bytes, copies the headers into it and then copies each section's raw bytes to its
 * rva. Read and ReadBytes hand Lay the same FileSource interface, backed by a file stream or by a
 * memory buffer. ClassifyProgram tells 32-bit and 64-bit programs from anything else.
 * OverlappingSections and CodeRanges work over the sections of a laid-out image.
 */
#include "sim/pe/ExecutableImage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "sim/pe/Hex.h"
#include "sim/pe/PeHeaders.h"

namespace pe {
namespace {

// The headers of a 32-bit program, from the file's first page.
bool ReadHeaders(const std::uint8_t* page, std::size_t size, pe::Headers* headers, std::string* error) {
    const pe::HeadersRead read = pe::ReadHeaders(page, size, headers);
    // A missing MZ signature gets its own message; any other failed read means no usable PE header
    // within the page.
    if (read == pe::HeadersRead::NoDosHeader) {
        *error = "not a Windows program (it does not start with MZ)";
        return false;
    }
    if (read != pe::HeadersRead::Read) {
        *error = "not a Windows program (no PE header in its first page)";
        return false;
    }
    if (headers->machine != pe::kMachineI386) {
        *error = "a Windows program for machine " + Hex(headers->machine) + ", not a 32-bit one (0x14C)";
        return false;
    }
    // The optional header must be at least 96 bytes and must lie wholly inside the first page.
    if (headers->optionalSize < 96 || !headers->optionalWhole) {
        *error = "its optional header does not fit its first page";
        return false;
    }
    if (headers->magic != pe::kMagicPe32) {
        *error = "not a 32-bit program (its optional header is not PE32)";
        return false;
    }
    return true;
}

// Returns the count of bytes read, 0 when the file cannot be opened; with a short file, the rest
// of the caller's zeroed page stays zero.
std::size_t ReadPage(const std::filesystem::path& path, std::uint8_t (&page)[kHeaderPage]) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    in.read(reinterpret_cast<char*>(page), sizeof page);
    return static_cast<std::size_t>(in.gcount());
}

}  // namespace

class ExecutableImage::StreamSource final : public FileSource {
public:
    explicit StreamSource(const std::filesystem::path& path) : in_(path, std::ios::binary) {}
    std::size_t Read(std::uint64_t offset, std::uint8_t* out, std::size_t size) override {
        // clear() drops the eof and fail flags left by an earlier short read; without it, seekg
        // and read after reaching the end would return 0 bytes.
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(offset));
        in_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(size));
        return static_cast<std::size_t>(in_.gcount());
    }

private:
    std::ifstream in_;
};

class ExecutableImage::MemorySource final : public FileSource {
public:
    MemorySource(const std::uint8_t* file, std::size_t size) : file_(file), size_(size) {}
    std::size_t Read(std::uint64_t offset, std::uint8_t* out, std::size_t size) override {
        // Reads stop at the end of the buffer: with size_ 100, offset 90 and size 20, only 10
        // bytes are copied.
        if (offset >= size_) return 0;
        const std::size_t given = static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - offset));
        std::memcpy(out, file_ + offset, given);
        return given;
    }

private:
    const std::uint8_t* file_;
    std::size_t size_;
};

ProgramKind ClassifyProgram(const std::filesystem::path& path) {
    std::uint8_t page[kHeaderPage] = {};
    const std::size_t size = ReadPage(path, page);
    pe::Headers headers;
    std::string ignored;
    // A 32-bit executable is Program32, and a 32-bit DLL is Other.
    if (ReadHeaders(page, size, &headers, &ignored))
        return (headers.characteristics & pe::kCharacteristicDll) == 0 ? ProgramKind::Program32 : ProgramKind::Other;
    // A 64-bit program: PE32+ optional header, for x86-64 or ARM64.
    if (pe::ReadHeaders(page, size, &headers) != pe::HeadersRead::Read || !headers.hasMagic) return ProgramKind::Other;
    const bool wide = headers.magic == pe::kMagicPe32Plus &&
                      (headers.machine == pe::kMachineAmd64 || headers.machine == pe::kMachineArm64);
    return wide && (headers.characteristics & pe::kCharacteristicDll) == 0 ? ProgramKind::Program64 : ProgramKind::Other;
}

std::vector<std::string> OverlappingSections(const ExecutableImage& image) {
    std::vector<std::string> overlaps;
    const std::vector<ExecutableSection>& sections = image.Sections();
    for (std::size_t i = 0; i < sections.size(); ++i)
        for (std::size_t j = i + 1; j < sections.size(); ++j) {
            const ExecutableSection& a = sections[i];
            const ExecutableSection& b = sections[j];
            // Empty sections take no space and are never reported.
            if (a.size == 0 || b.size == 0) continue;
            // The ranges are half-open and summed in 64 bits so that nothing wraps near 4 GiB:
            // [0x1000,0x3000) and [0x2000,0x2800) overlap, while [0x1000,0x2000) and
            // [0x2000,0x2100) do not.
            if (a.rva < b.rva + std::uint64_t{b.size} && b.rva < a.rva + std::uint64_t{a.size})
                overlaps.push_back(std::to_string(i + 1) + " (" + a.name + ") and " + std::to_string(j + 1) + " (" +
                                   b.name + ")");
        }
    return overlaps;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> CodeRanges(const ExecutableImage& image) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;  // [begin, end)
    for (const ExecutableSection& section : image.Sections())
        if (section.executable && section.size > 0) ranges.push_back({section.rva, section.rva + section.size});
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> merged;
    for (const auto& range : ranges) {
        // After sorting, touching or overlapping ranges merge: [0x1000,0x2000) and [0x2000,0x3000)
        // become [0x1000,0x3000). std::max keeps a range lying inside the last one from shortening
        // it.
        if (!merged.empty() && range.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    }
    return merged;
}

bool ExecutableImage::Read(const std::filesystem::path& path, std::string* error) {
    std::error_code code;
    // With an error_code, a missing path yields false here and is reported as not a regular file,
    // without throwing.
    if (!std::filesystem::is_regular_file(path, code)) {
        *error = "not a regular file";
        return false;
    }
    const std::uintmax_t fileSize = std::filesystem::file_size(path, code);
    if (code) {
        *error = "its size cannot be read: " + code.message();
        return false;
    }
    // A stream that fails to open shows up in Lay as a short read of the header page.
    StreamSource source(path);
    return Lay(source, fileSize, error);
}

bool ExecutableImage::ReadBytes(const std::uint8_t* file, std::size_t size, std::string* error) {
    MemorySource source(file, size);
    return Lay(source, size, error);
}

bool ExecutableImage::Lay(FileSource& source, std::uint64_t fileSize, std::string* error) {
    std::uint8_t page[kHeaderPage] = {};
    // For a file shorter than a page, pageSize is smaller; the rest of page stays zero, but only
    // pageSize bytes are handed to the header readers.
    const std::size_t pageSize = source.Read(0, page, sizeof page);
    pe::Headers headers;
    if (!ReadHeaders(page, pageSize, &headers, error)) return false;
    if ((headers.characteristics & pe::kCharacteristicDll) != 0) {
        *error = "a DLL, not a program";
        return false;
    }
    if (headers.sizeOfImage < kHeaderPage) {
        *error = "its header declares an image of " + Hex(headers.sizeOfImage) + " bytes, smaller than its headers";
        return false;
    }
    if (headers.sizeOfImage > kMaxImageSize) {
        *error = "its header declares an image of " + Hex(headers.sizeOfImage) +
                 " bytes, more than a 32-bit process can hold (" + Hex(kMaxImageSize) + "): it is not laid out";
        return false;
    }
    if (headers.sectionCount > kMaxSections) {
        *error = "it claims " + std::to_string(headers.sectionCount) + " sections, more than a program has (96)";
        return false;
    }
    // ReadSectionTable returns fewer entries than asked for when the table runs past the bytes
    // read.
    const std::vector<pe::SectionHeader> table = pe::ReadSectionTable(page, pageSize, headers, headers.sectionCount);
    if (table.size() < headers.sectionCount) {
        *error = "its section table runs past its first page";
        return false;
    }

    // calloc zero-fills, so any part of a section beyond its raw data, and any gap between
    // sections, reads as zero. A failure after this point leaves the new image partly filled, with
    // sections_ holding only the sections laid so far.
    std::uint8_t* bytes = static_cast<std::uint8_t*>(std::calloc(headers.sizeOfImage, 1));
    if (bytes == nullptr) {
        *error = "its image of " + Hex(headers.sizeOfImage) + " bytes does not fit this process's memory";
        return false;
    }
    bytes_.reset(bytes);
    size_ = headers.sizeOfImage;
    preferredBase_ = static_cast<std::uint32_t>(headers.imageBase);
    // Copies the smallest of the bytes read, the image size and the declared header size.
    std::memcpy(bytes, page, std::min<std::size_t>({pageSize, headers.sizeOfImage, headers.sizeOfHeaders}));

    sections_.clear();
    for (std::uint32_t i = 0; i < headers.sectionCount; ++i) {
        const pe::SectionHeader& entry = table[i];
        ExecutableSection section;
        section.name = entry.name;
        const std::uint32_t virtualSize = entry.virtualSize;
        section.rva = entry.rva;
        const std::uint32_t rawSize = entry.rawSize;
        const std::uint32_t rawOffset = entry.rawOffset;
        const std::uint32_t flags = entry.flags;
        // A virtual size of 0 falls back to the raw size: virtualSize 0 with rawSize 0x200 gives a
        // 0x200-byte section.
        section.size = virtualSize != 0 ? virtualSize : rawSize;
        section.executable = (flags & (kSectionExecute | kSectionCode)) != 0;
        const std::string which = "section " + std::to_string(i + 1) + " (" + section.name + ")";
        // This is written as a subtraction so that rva plus size cannot wrap: with size_ 0x10000,
        // rva 0xF000 and size 0x2000, 0x2000 exceeds 0x1000 and the section is refused.
        if (section.rva > size_ || section.size > size_ - section.rva) {
            *error = which + " at " + Hex(section.rva) + " of " + Hex(section.size) +
                     " bytes runs past the image its header declares (" + Hex(size_) + " bytes)";
            return false;
        }
        // Raw data longer than the section is cut to the section's size, so virtual 0x1800 with
        // raw 0x2000 copies 0x1800 bytes; shorter raw data leaves a zero tail.
        const std::uint32_t copied = std::min(rawSize, section.size);
        // With nothing to copy, the section's raw offset is never checked against the file.
        if (copied == 0) {
            sections_.push_back(section);
            continue;
        }
        // The same wrap-free form checks that the copied bytes end within the file.
        if (rawOffset > fileSize || copied > fileSize - rawOffset) {
            *error = which + " holds " + Hex(copied) + " bytes from file offset " + Hex(rawOffset) +
                     ", past the end of the file (" + Hex(fileSize) + " bytes): the file is cut short";
            return false;
        }
        if (source.Read(rawOffset, bytes + section.rva, copied) != copied) {
            *error = which + " cannot be read from the file";
            return false;
        }
        sections_.push_back(section);
    }
    return true;
}

}  // namespace pe
