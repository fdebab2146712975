/*
 * Reads the name strings of a Windows program's version resource and tells whether the file is one
 * of the plugin's modules. ReadVersionStrings loads at most 64 MiB of the file into Bytes, reads
 * the PE headers and section table, walks the resource directory from type 16 through its first
 * name and first language to a data entry, then reads the version blocks it points to. None means
 * no PE file or no version resource; Unreadable means a resource that is there but damaged, with
 * why filled in. ReadModuleFile turns the strings into a ModuleFile by matching the internal name.
 */
#include "tools/check/ModuleFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "host/Edition.h"
#include "sim/pe/PeHeaders.h"

namespace check {
namespace {

constexpr std::uint64_t kMaxModuleBytes = 64u << 20;
constexpr std::uint32_t kVersionType = 16;
constexpr int kMaxDepth = 8;

class Bytes {
public:
    explicit Bytes(std::vector<std::uint8_t> data) : data_(std::move(data)) {}
    // Comparing size with what remains after at, rather than adding the two, keeps a huge offset
    // from wrapping around.
    bool Has(std::uint64_t at, std::uint64_t size) const { return at <= data_.size() && size <= data_.size() - at; }
    // Reads out of range give 0 rather than failing, so callers test with Has where 0 would
    // mislead; U16 assembles little-endian bytes, while U32 copies them in the host's order.
    std::uint16_t U16(std::uint64_t at) const { return Has(at, 2) ? std::uint16_t(data_[at] | data_[at + 1] << 8) : 0; }
    std::uint32_t U32(std::uint64_t at) const {
        std::uint32_t value = 0;
        if (Has(at, 4)) std::memcpy(&value, data_.data() + at, 4);
        return value;
    }
    std::size_t Size() const { return data_.size(); }
    const std::uint8_t* Data() const { return data_.data(); }

private:
    std::vector<std::uint8_t> data_;
};

// File offsets of the sections, to find an RVA in the file.
struct Section {
    std::uint32_t rva, size, raw;
};

bool RvaToOffset(const std::vector<Section>& sections, std::uint32_t rva, std::uint64_t* offset) {
    // The first section whose range holds the RVA wins; the size is the larger of virtual and raw
    // size, as the caller builds it.
    for (const Section& s : sections)
        if (rva >= s.rva && rva - s.rva < s.size) {
            *offset = std::uint64_t{s.raw} + (rva - s.rva);
            return true;
        }
    return false;
}

// The UTF-16 text at `at`, up to its NUL or `end`, as ASCII (others as '?').
std::string Utf16(const Bytes& bytes, std::uint64_t at, std::uint64_t end, std::uint64_t* after) {
    std::string text;
    // Stops at a NUL unit, at end or at the data's end; after then points just past the last unit
    // read, the NUL included.
    while (at + 2 <= end && bytes.Has(at, 2)) {
        const std::uint16_t unit = bytes.U16(at);
        at += 2;
        if (unit == 0) break;
        text += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    *after = at;
    return text;
}

// Rounds up to a multiple of 4: 13 gives 16, 16 stays 16.
std::uint64_t Align4(std::uint64_t at) { return (at + 3) & ~std::uint64_t{3}; }

// A block of the version resource at `at` (length, value length, type, key,
// value, children, each aligned to 4 bytes), and its children in turn: the
// string values named InternalName, FileVersion and ProductName.
void ReadBlock(const Bytes& bytes, std::uint64_t at, std::uint64_t end, int depth, VersionStrings* strings) {
    // The depth limit and bounds checks keep a damaged resource from recursing without end or
    // reading past its block.
    if (depth > kMaxDepth || at + 6 > end) return;
    const std::uint16_t length = bytes.U16(at), valueLength = bytes.U16(at + 2), type = bytes.U16(at + 4);
    if (length < 6 || at + length > end) return;
    const std::uint64_t blockEnd = at + length;
    std::uint64_t after = 0;
    const std::string key = Utf16(bytes, at + 6, blockEnd, &after);
    const std::uint64_t value = Align4(after);
    // For text values (type 1) the value length counts 16-bit units, so 5 units mean 10 bytes;
    // otherwise it counts bytes.
    const std::uint64_t valueBytes = type == 1 ? 2ull * valueLength : valueLength;
    if (type == 1 && valueLength > 0) {
        std::uint64_t ignored = 0;
        const std::string text = Utf16(bytes, value, std::min(blockEnd, value + valueBytes), &ignored);
        if (key == "InternalName") strings->internalName = text;
        if (key == "FileVersion") strings->fileVersion = text;
        if (key == "ProductName") strings->productName = text;
    }
    // Children begin at the 4-aligned end of the value; a child length under 6 ends the walk, so a
    // zero length cannot loop forever.
    for (std::uint64_t child = Align4(value + valueBytes); child + 6 <= blockEnd;) {
        const std::uint16_t childLength = bytes.U16(child);
        if (childLength < 6) break;
        ReadBlock(bytes, child, blockEnd, depth + 1, strings);
        child = Align4(child + childLength);
    }
}

// The first entry of a resource directory, or of the one with this id.
bool DirectoryEntry(const Bytes& bytes, std::uint64_t root, std::uint64_t directory, std::uint32_t id, bool any,
                    std::uint32_t* target) {
    // The counts of named and id entries sit at offsets 12 and 14; at most 256 entries of 8 bytes
    // each are looked at.
    const std::uint32_t named = bytes.U16(directory + 12), ids = bytes.U16(directory + 14);
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(named + ids, 256); ++i) {
        const std::uint64_t entry = directory + 16 + 8 * i;
        if (!bytes.Has(entry, 8)) return false;
        if (!any && bytes.U32(entry) != id) continue;
        *target = bytes.U32(entry + 4);
        // The first match decides: its target without the high bit, taken from root, must lie
        // inside the file, or the result is false without trying later entries.
        return root + (*target & 0x7FFFFFFF) < bytes.Size();
    }
    return false;
}

}  // namespace

VersionRead ReadVersionStrings(const std::filesystem::path& path, VersionStrings* strings, std::string* why) {
    std::error_code code;
    if (!std::filesystem::is_regular_file(path, code)) return VersionRead::None;
    const std::uintmax_t fileSize = std::filesystem::file_size(path, code);
    if (code) {
        *why = "its size cannot be read: " + code.message();
        return VersionRead::Unreadable;
    }
    std::ifstream in(path, std::ios::binary);
    // Files over 64 MiB are read only up to that size; offsets past it then fail the Has checks.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(std::min<std::uintmax_t>(fileSize, kMaxModuleBytes)));
    if (!in || !in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()))) {
        *why = "the file cannot be read";
        return VersionRead::Unreadable;
    }
    const Bytes bytes(std::move(data));
    pe::Headers headers;
    if (pe::ReadHeaders(bytes.Data(), bytes.Size(), &headers) != pe::HeadersRead::Read || !headers.hasMagic ||
        (headers.magic != pe::kMagicPe32 && headers.magic != pe::kMagicPe32Plus))
        return VersionRead::None;
    // The resource directory's slot, where the declared optional header holds
    // it (whatever count of directories it declares).
    if (headers.optionalSize < headers.DirectoriesStart() + 8 * (pe::kResourceDirectory + 1)) return VersionRead::None;
    const std::uint32_t resourceRva = bytes.U32(headers.DirectoriesOffset() + 8 * pe::kResourceDirectory);
    if (resourceRva == 0) return VersionRead::None;
    // At most 96 sections are read; a table shorter than that count means the file ends inside it.
    const std::uint32_t count = std::min<std::uint32_t>(headers.sectionCount, 96);
    const std::vector<pe::SectionHeader> table = pe::ReadSectionTable(bytes.Data(), bytes.Size(), headers, count);
    if (table.size() < count) {
        *why = "its section table runs past the end of the file";
        return VersionRead::Unreadable;
    }
    std::vector<Section> sections;
    for (const pe::SectionHeader& entry : table)
        sections.push_back({entry.rva, std::max(entry.virtualSize, entry.rawSize), entry.rawOffset});
    std::uint64_t root = 0;
    if (!RvaToOffset(sections, resourceRva, &root) || !bytes.Has(root, 16)) {
        *why = "its resources lie outside the file (is it cut short?)";
        return VersionRead::Unreadable;
    }
    std::uint32_t type = 0, name = 0, language = 0;
    if (!DirectoryEntry(bytes, root, root, kVersionType, false, &type)) return VersionRead::None;  // no version resource
    // The type and name entries must lead to subdirectories (high bit set), and the language entry
    // to a data entry (high bit clear).
    if ((type & 0x80000000u) == 0 ||
        !DirectoryEntry(bytes, root, root + (type & 0x7FFFFFFF), 0, true, &name) || (name & 0x80000000u) == 0 ||
        !DirectoryEntry(bytes, root, root + (name & 0x7FFFFFFF), 0, true, &language) || (language & 0x80000000u) != 0) {
        *why = "its version resource's directory is broken";
        return VersionRead::Unreadable;
    }
    // The language entry's value is an offset from root to a data entry holding the block's RVA
    // and then its size.
    const std::uint64_t dataEntry = root + language;
    std::uint64_t block = 0;
    if (!bytes.Has(dataEntry, 16) || !RvaToOffset(sections, bytes.U32(dataEntry), &block) ||
        !bytes.Has(block, bytes.U32(dataEntry + 4))) {
        *why = "its version resource lies outside the file (is it cut short?)";
        return VersionRead::Unreadable;
    }
    const std::uint32_t size = bytes.U32(dataEntry + 4);
    ReadBlock(bytes, block, block + size, 0, strings);
    // A version resource with neither InternalName nor ProductName is treated as damaged, not as
    // absent.
    if (strings->internalName.empty() && strings->productName.empty()) {
        *why = "its version resource holds no names";
        return VersionRead::Unreadable;
    }
    return VersionRead::Read;
}

// Only the product name is compared, against kProductName.
bool IsOurs(const VersionStrings& strings) { return strings.productName == kProductName; }

ModuleRead ReadModuleFile(const std::filesystem::path& path, ModuleFile* module, std::string* why) {
    VersionStrings strings;
    const VersionRead read = ReadVersionStrings(path, &strings, why);
    if (read == VersionRead::Unreadable) return ModuleRead::Unreadable;
    if (read == VersionRead::None) return ModuleRead::NotOurs;
    // A module's internal name is "radio_slider_" and its edition's own name.
    for (Edition edition : kEditions) {
        // An internal name of "radio_slider_" plus an edition's name marks that edition's module;
        // any other name gives NotOurs, whatever the product name.
        if (strings.internalName != std::string("radio_slider_") + EditionName(edition)) continue;
        module->path = path;
        module->edition = edition;
        module->version = strings.fileVersion;
        return ModuleRead::Module;
    }
    return ModuleRead::NotOurs;
}

}  // namespace check
