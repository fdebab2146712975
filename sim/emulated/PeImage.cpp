/*
 * Reads a PE32 i386 DLL file into a PeImage laid out by relative address, checking header fields
 * against the file and directory contents against the laid-out bytes before any use. ReadPeImage
 * validates the headers through ReadModuleHeaders, copies the headers and each section's raw bytes
 * into a zero-filled buffer of sizeOfImage bytes, then walks the import, relocation and TLS
 * directories over that buffer rather than over the file. Relocate later adds the base difference
 * to each fixup ReadRelocations recorded, and ImageU32 reads from the same buffer. ReadPeImage
 * reports each refusal as false with a reason in *error.
 */
#include "sim/emulated/PeImage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sim/pe/Hex.h"
#include "sim/pe/ByteSpan.h"
#include "sim/pe/PeHeaders.h"

namespace emulated {
namespace {

// 64 MiB; it bounds sizeOfImage before the image buffer is allocated, and the TLS zero-fill size.
constexpr std::uint32_t kMaxImageSize = 64u << 20;  // far beyond any plugin module
constexpr std::uint32_t kMaxImports = 4096;
constexpr std::size_t kMaxNameLength = 255;  // of an imported module or function

using Span = pe::ByteSpan;

using Directory = pe::Directory;

// Always false, so callers can return it directly; error must not be null.
bool Fail(std::string* error, const std::string& reason) {
    *error = reason;
    return false;
}

// What is wrong with a name of the import table that cannot be read.
std::string NameFault(Span::Text status) {
    return status == Span::Text::kTooLong
               ? " is too long (more than " + std::to_string(kMaxNameLength) + " characters)"
               : " lies outside the image";
}

// Each import descriptor is 20 bytes: the lookup table RVA at offset 0, the module name RVA at 12,
// the address table RVA at 16. The walk ends only at a descriptor whose three fields are all zero,
// or at a failure.
bool ReadImports(const Span& image, Directory directory, std::vector<PeImport>* imports, std::string* error) {
    if (directory.rva == 0) return true;
    for (std::uint64_t descriptor = directory.rva;; descriptor += 20) {
        std::uint32_t lookup = 0, nameRva = 0, slots = 0;
        if (!image.U32(descriptor, &lookup) || !image.U32(descriptor + 12, &nameRva) ||
            !image.U32(descriptor + 16, &slots))
            return Fail(error, "the import table at " + pe::Hex(directory.rva) + " runs past the end of the image");
        if (lookup == 0 && nameRva == 0 && slots == 0) return true;
        std::string module;
        const Span::Text moduleName = image.ReadText(nameRva, kMaxNameLength, &module);
        if (moduleName != Span::Text::kRead)
            return Fail(error, "an imported module's name at " + pe::Hex(nameRva) + NameFault(moduleName));
        // With no lookup table, the names are read from the address table itself.
        const std::uint32_t names = lookup != 0 ? lookup : slots;
        for (std::uint64_t i = 0;; ++i) {
            std::uint32_t entry = 0;
            // Both the name entry and its address-table slot must lie in the image, even when the
            // names come from a separate lookup table.
            if (!image.U32(names + 4 * i, &entry) || !image.Has(slots + 4 * i, 4))
                return Fail(error, "the imports of " + module + " run past the end of the image");
            if (entry == 0) break;
            // The limit counts every entry in the vector, across all modules, not per module.
            if (imports->size() >= kMaxImports) return Fail(error, "the module imports more than 4096 functions");
            // The slot is the address table's start plus 4 per entry, e.g. a table at 0x2000 gives
            // entry 3 the slot 0x200C.
            PeImport import{module, "", 0, static_cast<std::uint32_t>(slots + 4 * i)};
            // Top bit set means import by ordinal: the low 16 bits are the ordinal and the name
            // stays empty, e.g. 0x80000010 gives ordinal 16.
            if ((entry & 0x80000000u) != 0) {
                import.ordinal = static_cast<std::uint16_t>(entry);
            } else {
                // Otherwise entry is the RVA of a 16-bit hint, kept in ordinal, followed by the
                // zero-ended name.
                const Span::Text name = image.U16(entry, &import.ordinal)
                                            ? image.ReadText(std::uint64_t{entry} + 2, kMaxNameLength, &import.name)
                                            : Span::Text::kOutside;
                if (name != Span::Text::kRead)
                    return Fail(error, "an import name of " + module + " at " + pe::Hex(entry) + NameFault(name));
            }
            imports->push_back(import);
        }
    }
}

// The table is a run of blocks, each an 8-byte header (page RVA, block size) followed by 16-bit
// entries whose top 4 bits are the type and low 12 bits the offset within the page.
bool ReadRelocations(const Span& image, Directory directory, std::vector<std::uint32_t>* relocations,
                     std::string* error) {
    if (directory.rva == 0 || directory.size == 0) return true;
    // The whole table is checked once here, which is why the U32 and U16 reads below ignore their
    // results.
    if (!image.Has(directory.rva, directory.size))
        return Fail(error, "the relocation table at " + pe::Hex(directory.rva) + " runs past the end of the image");
    std::uint64_t block = directory.rva;
    const std::uint64_t end = std::uint64_t{directory.rva} + directory.size;
    while (block + 8 <= end) {
        std::uint32_t page = 0, size = 0;
        image.U32(block, &page);
        image.U32(block + 4, &size);
        // Requiring at least 8 bytes keeps block advancing; a size of 0 would loop forever.
        if (size < 8 || block + size > end)
            return Fail(error, "a relocation block at " + pe::Hex(block) + " claims " + std::to_string(size) +
                                   " bytes, past the end of its table");
        for (std::uint64_t entry = block + 8; entry + 2 <= block + size; entry += 2) {
            std::uint16_t fixup = 0;
            image.U16(entry, &fixup);
            const unsigned type = fixup >> 12;
            if (type == 0) continue;  // padding
            // Type 3 is a 32-bit absolute address, e.g. page 0x1000 with fixup 0x3A24 gives a
            // fixup at 0x1A24.
            if (type != 3) return Fail(error, "a relocation of type " + std::to_string(type) + " is not one of i386");
            const std::uint64_t at = std::uint64_t{page} + (fixup & 0xFFF);
            if (!image.Has(at, 4)) return Fail(error, "a relocation at " + pe::Hex(at) + " lies outside the image");
            relocations->push_back(static_cast<std::uint32_t>(at));
        }
        block += size;
    }
    return true;
}

// The TLS directory holds addresses (not RVAs) as the image was linked.
bool ReadTls(const Span& image, Directory directory, std::uint32_t base, PeTls* tls, std::string* error) {
    // Directory fields: start of template at offset 0, its end at 4, index address at 8, callbacks
    // address at 12, zero-fill size at 16.
    if (directory.rva == 0) return true;
    std::uint32_t start = 0, end = 0, index = 0, callbacks = 0, zeroFill = 0;
    if (!image.U32(directory.rva, &start) || !image.U32(directory.rva + 4, &end) ||
        !image.U32(directory.rva + 8, &index) || !image.U32(directory.rva + 12, &callbacks) ||
        !image.U32(directory.rva + 16, &zeroFill))
        return Fail(error, "the thread-local storage directory lies outside the image");
    // Turns a linked address into an RVA by subtracting base, e.g. base 0x10000000 and address
    // 0x10003000 give 0x3000; 0 stays 0 for absent.
    auto rva = [&](std::uint32_t address, std::uint32_t* out) {
        if (address == 0) {
            *out = 0;
            return true;
        }
        *out = address - base;
        return address >= base && image.Has(*out, 1);
    };
    // Set before the checks, so on failure tls is left partly filled along with the false result.
    tls->present = true;
    tls->zeroFill = zeroFill;
    if (!rva(start, &tls->templateRva) || !rva(index, &tls->indexRva) || !rva(callbacks, &tls->callbacksRva) ||
        end < start || !image.Has(tls->templateRva, end - start) || zeroFill > kMaxImageSize)
        return Fail(error, "the thread-local storage directory points outside the image");
    tls->templateSize = end - start;
    return true;
}

// The headers of a file that starts like a Windows module: its DOS header,
// the signature it points at, and the machine of its file header.
bool ReadModuleHeaders(const std::vector<std::uint8_t>& file, pe::Headers* headers, pe::HeadersRead* read) {
    *read = pe::ReadHeaders(file.data(), file.size(), headers);
    // The read must have got at least as far as FileHeaderCut, and the two-byte machine field must
    // lie inside the file.
    return *read >= pe::HeadersRead::FileHeaderCut && headers->FileHeaderOffset() + 2 <= file.size();
}

}  // namespace

// On false, *machine is left as it was.
bool LooksLikePe(const std::vector<std::uint8_t>& file, std::uint16_t* machine) {
    pe::Headers headers;
    pe::HeadersRead read;
    if (!ReadModuleHeaders(file, &headers, &read)) return false;
    *machine = headers.machine;
    return true;
}

bool ReadPeImage(const std::vector<std::uint8_t>& file, PeImage* image, std::string* error) {
    *image = PeImage{};
    pe::Headers headers;
    pe::HeadersRead read;
    if (!ReadModuleHeaders(file, &headers, &read)) return Fail(error, "not a Windows module (no MZ and PE headers)");
    // The machine is checked before the complete-read check, so a non-i386 module is named as such
    // even when its file header is cut short.
    if (headers.machine != pe::kMachineI386)
        return Fail(error, "a Windows module for machine " + pe::Hex(headers.machine) + ", not for i386 (0x14C)");
    if (read != pe::HeadersRead::Read) return Fail(error, "the file header is cut short");
    image->characteristics = headers.characteristics;
    if (!headers.hasMagic || headers.magic != pe::kMagicPe32)
        return Fail(error, "the optional header is not that of a 32-bit module");
    if ((image->characteristics & pe::kCharacteristicDll) == 0) return Fail(error, "the module is not a DLL");
    if (!headers.hasFields) return Fail(error, "the optional header is cut short");
    image->entryRva = headers.entryRva;
    image->preferredBase = static_cast<std::uint32_t>(headers.imageBase);
    image->sizeOfImage = headers.sizeOfImage;
    const std::uint32_t headersSize = headers.sizeOfHeaders;
    const Span span(file.data(), file.size());
    // Refused before the bytes.assign below, so a hostile size never allocates.
    if (image->sizeOfImage == 0 || image->sizeOfImage > kMaxImageSize)
        return Fail(error, "the image claims " + std::to_string(image->sizeOfImage) + " bytes");
    // The low 16 bits must be zero: 0x10000000 passes, 0x10001000 fails.
    if ((image->preferredBase & 0xFFFF) != 0) return Fail(error, "the preferred base is not 64 KB aligned");
    image->base = image->preferredBase;

    image->bytes.assign(image->sizeOfImage, 0);
    // Headers larger than the image are cut to the image size.
    const std::uint32_t headersCopied = std::min<std::uint32_t>(headersSize, image->sizeOfImage);
    if (!span.Has(0, headersCopied)) return Fail(error, "the headers run past the end of the file");
    std::memcpy(image->bytes.data(), file.data(), headersCopied);

    const std::uint32_t sectionCount = headers.sectionCount;
    if (sectionCount == 0 || sectionCount > pe::kMaxSections)
        return Fail(error, "the module has " + std::to_string(sectionCount) + " sections");
    const std::vector<pe::SectionHeader> table = pe::ReadSectionTable(file.data(), file.size(), headers, sectionCount);
    for (std::uint32_t i = 0; i < sectionCount; ++i) {
        if (i >= table.size()) return Fail(error, "the section table runs past the end of the file");
        const std::string& name = table[i].name;
        const std::uint32_t virtualSize = table[i].virtualSize, rva = table[i].rva, rawSize = table[i].rawSize,
                            rawOffset = table[i].rawOffset, flags = table[i].flags;
        // A virtual size of 0 falls back to the raw size.
        const std::uint32_t size = virtualSize != 0 ? virtualSize : rawSize;
        // The section must start after the copied headers; comparing size against sizeOfImage -
        // rva avoids overflowing rva + size.
        if (rva < headersCopied || rva > image->sizeOfImage || size > image->sizeOfImage - rva)
            return Fail(error, "section " + name + " lies outside the image");
        // The section's raw data lies whole in the file, even where the image
        // takes less of it: a file cut short, or one whose sizes lie, is
        // refused rather than read in part.
        if (rawSize > 0 && !span.Has(rawOffset, rawSize))
            return Fail(error, "section " + name + " runs past the end of the file: its " +
                                   std::to_string(rawSize) + " bytes at offset " + pe::Hex(rawOffset) + " end at " +
                                   pe::Hex(std::uint64_t{rawOffset} + rawSize) + ", the file has " +
                                   std::to_string(file.size()) + " bytes");
        // Only the smaller of raw and virtual size is copied; the rest of the section stays zero
        // from the assign above.
        const std::uint32_t copied = std::min(rawSize, size);
        if (copied > 0) std::memcpy(image->bytes.data() + rva, file.data() + rawOffset, copied);
        image->sections.push_back({name, rva, size, (flags & pe::kSectionRead) != 0, (flags & pe::kSectionWrite) != 0,
                                   (flags & pe::kSectionExecute) != 0});
    }
    if (image->entryRva >= image->sizeOfImage) return Fail(error, "the entry point lies outside the image");

    // Directories are read from the laid-out bytes, so their RVAs index them directly.
    const Span mapped(image->bytes.data(), image->bytes.size());
    return ReadImports(mapped, headers.DirectoryAt(pe::kImportDirectory), &image->imports, error) &&
           ReadRelocations(mapped, headers.DirectoryAt(pe::kRelocationDirectory), &image->relocations, error) &&
           ReadTls(mapped, headers.DirectoryAt(pe::kTlsDirectory), image->base, &image->tls, error);
}

void Relocate(PeImage* image, std::uint32_t base) {
    // Unsigned wrap-around handles a move to a lower base, e.g. 0x10000000 to 0x00400000 gives
    // delta 0xF0400000, and each addition wraps to the right address.
    const std::uint32_t delta = base - image->base;
    for (std::uint32_t at : image->relocations) {
        std::uint32_t value = 0;
        // Each offset was checked by ReadRelocations to have 4 bytes in the image; memcpy avoids
        // any alignment requirement.
        std::memcpy(&value, image->bytes.data() + at, 4);
        value += delta;
        std::memcpy(image->bytes.data() + at, &value, 4);
    }
    image->base = base;
}

bool ImageU32(const PeImage& image, std::uint32_t rva, std::uint32_t* value) {
    // A span over the laid-out bytes, so an RVA outside sizeOfImage returns false.
    return Span(image.bytes.data(), image.bytes.size()).U32(rva, value);
}

}  // namespace emulated
