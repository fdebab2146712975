/*
 * Reads a PE file's headers and section table from a byte range, and writes a 32-bit program's
 * headers into a new buffer. ReadHeaders goes stage by stage (DOS header, signature, file header,
 * optional header) and returns how far the bytes held them. ReadSectionTable takes the Headers it
 * filled, because their declared optional size places the table. Offsets stay 64-bit, so a huge
 * offset from the file cannot wrap. WriteProgramHeaders puts every field at a fixed offset, with
 * the PE header at 0x80.
 */
#include "sim/pe/PeHeaders.h"

#include <algorithm>
#include <cstring>

#include "sim/pe/ByteSpan.h"

namespace pe {
namespace {

// The DOS header field that holds the signature's file offset; the 0x40-byte size check in
// ReadHeaders covers it.
constexpr std::uint32_t kSignatureOffsetField = 0x3C;
constexpr std::uint32_t kSignature = 0x00004550;  // "PE\0\0"
// Where a written program's PE header begins, and the size of its PE32
// optional header with all its data directories.
constexpr std::uint32_t kWrittenSignatureOffset = 0x80;
// 96 fixed bytes plus 16 directories of 8 bytes each: 224.
constexpr std::uint32_t kPe32OptionalSize = 96 + 8 * kMaxDirectories;

using Span = pe::ByteSpan;

// The fixed fields of a PE32 or PE32+ optional header, where the declared
// size and the bytes hold them.
void ReadFields(const Span& span, Headers* h) {
    const bool wide = h->magic == kMagicPe32Plus;
    if (h->magic != kMagicPe32 && !wide) return;
    const std::uint32_t start = h->DirectoriesStart();
    const std::uint64_t optional = h->OptionalOffset();
    // Both the declared size and the bytes must reach the directory count's end, or hasFields
    // stays false: a PE32 header declaring 0x60 passes, one declaring 0x5C does not.
    if (h->optionalSize < start || !span.Has(optional, start)) return;
    span.U32(optional + 16, &h->entryRva);
    if (wide) {
        span.U64(optional + 24, &h->imageBase);
    } else {
        std::uint32_t base = 0;
        span.U32(optional + 28, &base);
        h->imageBase = base;
    }
    span.U32(optional + 56, &h->sizeOfImage);
    span.U32(optional + 60, &h->sizeOfHeaders);
    span.U16(optional + 70, &h->dllCharacteristics);
    // The count fills the last 4 fixed bytes: offset 92 in PE32, 108 in PE32+.
    span.U32(optional + start - 4, &h->directoryCount);
    h->hasFields = true;
    // A PE32 header declaring 0xE0 bytes fits (224 - 96) / 8 = 16 directories; one declaring 0x70
    // fits only 2, even if its count says 16.
    const std::uint32_t held = std::min({h->directoryCount, kMaxDirectories, (h->optionalSize - start) / 8u});
    for (std::uint32_t i = 0; i < held; ++i) {
        Directory directory;
        span.U32(optional + start + 8 * i, &directory.rva);
        span.U32(optional + start + 8 * i + 4, &directory.size);
        h->directories.push_back(directory);
    }
}

}  // namespace

HeadersRead ReadHeaders(const std::uint8_t* bytes, std::size_t size, Headers* headers) {
    *headers = Headers{};
    const Span span(bytes, size);
    if (size < kDosHeaderSize || bytes[0] != 'M' || bytes[1] != 'Z') return HeadersRead::NoDosHeader;
    span.U32(kSignatureOffsetField, &headers->signatureOffset);
    std::uint32_t signature = 0;
    if (!span.U32(headers->signatureOffset, &signature) || signature != kSignature) return HeadersRead::NoSignature;
    const std::uint64_t file = headers->FileHeaderOffset();
    // Read before the whole-header check, so FileHeaderCut still carries the machine when its two
    // bytes are there.
    span.U16(file, &headers->machine);
    if (!span.Has(file, kFileHeaderSize)) return HeadersRead::FileHeaderCut;
    span.U16(file + 2, &headers->sectionCount);
    span.U16(file + 16, &headers->optionalSize);
    span.U16(file + 18, &headers->characteristics);
    // The magic picks the PE32 or PE32+ layout, so the fields wait for it; they need only their
    // own bytes, not the whole declared size.
    headers->hasMagic = span.U16(headers->OptionalOffset(), &headers->magic);
    headers->optionalWhole = span.Has(headers->OptionalOffset(), headers->optionalSize);
    if (headers->hasMagic) ReadFields(span, headers);
    return HeadersRead::Read;
}

std::vector<SectionHeader> ReadSectionTable(const std::uint8_t* bytes, std::size_t size, const Headers& headers,
                                            std::uint32_t count) {
    const Span span(bytes, size);
    std::vector<SectionHeader> sections;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The table follows the declared optional size, not the size the magic implies.
        const std::uint64_t at = headers.SectionTableOffset() + std::uint64_t{kSectionHeaderSize} * i;
        // Stops at the first entry the bytes cut off, so the result is a prefix of the table.
        if (!span.Has(at, kSectionHeaderSize)) break;
        SectionHeader section;
        const char* name = reinterpret_cast<const char*>(bytes + at);
        // A name filling all 8 bytes has no terminating zero.
        section.name.assign(name, strnlen(name, 8));
        span.U32(at + 8, &section.virtualSize);
        span.U32(at + 12, &section.rva);
        span.U32(at + 16, &section.rawSize);
        span.U32(at + 20, &section.rawOffset);
        span.U32(at + 36, &section.flags);
        sections.push_back(std::move(section));
    }
    return sections;
}

std::vector<std::uint8_t> WriteProgramHeaders(const ProgramHeaders& headers, std::size_t size) {
    constexpr std::uint32_t file = kWrittenSignatureOffset + 4, optional = file + kFileHeaderSize;
    constexpr std::uint32_t sectionTable = optional + kPe32OptionalSize;
    // The section table starts at 0x178 (376), so three sections need 376 + 3 * 40 = 496 bytes,
    // and a 0x1000 page holds 93.
    if (size < sectionTable + std::uint64_t{kSectionHeaderSize} * headers.sections.size()) return {};
    // Zeros leave unwritten fields empty and pad names shorter than 8 bytes.
    std::vector<std::uint8_t> bytes(size, 0);
    auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(bytes.data() + at, &v, 2); };
    auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); };
    bytes[0] = 'M';
    bytes[1] = 'Z';
    put32(kSignatureOffsetField, kWrittenSignatureOffset);
    put32(kWrittenSignatureOffset, kSignature);
    put16(file, kMachineI386);
    put16(file + 2, static_cast<std::uint16_t>(headers.sections.size()));
    put16(file + 16, kPe32OptionalSize);
    put16(file + 18, headers.characteristics);
    put16(optional, kMagicPe32);
    put32(optional + 16, headers.entryRva);
    put32(optional + 28, headers.imageBase);
    put32(optional + 32, headers.sectionAlignment);
    put32(optional + 36, headers.fileAlignment);
    put32(optional + 56, headers.imageSize);
    put32(optional + 60, headers.headersSize);
    put16(optional + 68, headers.subsystem);
    put32(optional + 92, kMaxDirectories);
    for (std::uint32_t i = 0; i < kMaxDirectories; ++i) {
        put32(optional + 96 + 8 * i, headers.directories[i].rva);
        put32(optional + 96 + 8 * i + 4, headers.directories[i].size);
    }
    for (std::size_t i = 0; i < headers.sections.size(); ++i) {
        const SectionHeader& section = headers.sections[i];
        const std::size_t entry = sectionTable + kSectionHeaderSize * i;
        std::memcpy(bytes.data() + entry, section.name.data(), std::min<std::size_t>(section.name.size(), 8));
        put32(entry + 8, section.virtualSize);
        put32(entry + 12, section.rva);
        put32(entry + 16, section.rawSize);
        put32(entry + 20, section.rawOffset);
        put32(entry + 36, section.flags);
    }
    return bytes;
}

}  // namespace pe
