// The release modules as files: a 32-bit Windows DLL per edition, named .asi
// for the players' plugin loaders, that exports nothing, takes only the system
// libraries the game process already has (kernel32, msvcrt, user32 for its one
// error box), carries its relocation table so that it loads at whatever
// address the game's loader picks, and carries the project's version in its
// version resource, as the shipped check and pack tool do.
//
// The modules' headers are read by the project's reader of PE headers (the
// one the emulator and the check use), their tables by the small reader
// here. Every read is checked against the file's size, so a truncated or
// garbage file fails with a message naming the broken header or table
// instead of reading out of bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/pe/PeHeaders.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct PeFormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string Hex(std::uint64_t value) {
    std::ostringstream text;
    text << "0x" << std::hex << value;
    return text.str();
}

// Little-endian reads at file offsets, each checked against the file's size.
// Offsets are 64-bit so that sums of 32-bit header fields cannot wrap.
class FileBytes {
public:
    explicit FileBytes(const Bytes& bytes) : bytes_(bytes) {}

    void Require(std::uint64_t offset, std::uint64_t count, const std::string& what) const {
        if (offset > bytes_.size() || count > bytes_.size() - offset)
            throw PeFormatError(what + " (" + std::to_string(count) + " bytes at file offset " + Hex(offset) +
                                ") runs past the end of the " + std::to_string(bytes_.size()) + "-byte file");
    }

    std::uint16_t U16(std::uint64_t offset, const std::string& what) const {
        Require(offset, 2, what);
        return static_cast<std::uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
    }

    std::uint32_t U32(std::uint64_t offset, const std::string& what) const {
        Require(offset, 4, what);
        return static_cast<std::uint32_t>(bytes_[offset]) | static_cast<std::uint32_t>(bytes_[offset + 1]) << 8 |
               static_cast<std::uint32_t>(bytes_[offset + 2]) << 16 |
               static_cast<std::uint32_t>(bytes_[offset + 3]) << 24;
    }

    std::uint64_t U64(std::uint64_t offset, const std::string& what) const {
        return U32(offset, what) | static_cast<std::uint64_t>(U32(offset + 4, what)) << 32;
    }

    // The zero-terminated string at offset; its terminator must be inside the file.
    std::string CString(std::uint64_t offset, const std::string& what) const {
        Require(offset, 1, what);
        const auto begin = bytes_.begin() + static_cast<std::ptrdiff_t>(offset);
        const auto end = std::find(begin, bytes_.end(), std::uint8_t{0});
        if (end == bytes_.end()) throw PeFormatError(what + " at file offset " + Hex(offset) + " has no terminator");
        return std::string(begin, end);
    }

    Bytes Slice(std::uint64_t offset, std::uint64_t count, const std::string& what) const {
        Require(offset, count, what);
        const auto begin = bytes_.begin() + static_cast<std::ptrdiff_t>(offset);
        return Bytes(begin, begin + static_cast<std::ptrdiff_t>(count));
    }

private:
    const Bytes& bytes_;
};

struct PeSection {
    std::string name;
    std::uint32_t virtualAddress = 0;
    std::uint32_t virtualSize = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t rawOffset = 0;
};

struct PeDirectory {
    std::uint32_t rva = 0;
    std::uint32_t size = 0;
};

// The data directory slots the checks read.
constexpr std::size_t kExportSlot = pe::kExportDirectory;
constexpr std::size_t kImportSlot = pe::kImportDirectory;
constexpr std::size_t kResourceSlot = pe::kResourceDirectory;
constexpr std::size_t kRelocationSlot = pe::kRelocationDirectory;

struct PeImport {
    std::string library;
    std::vector<std::string> functions;  // by name, or "#N" for an import by ordinal N
};

struct PeImage {
    // Where the headers are in the file.
    std::uint32_t peOffset = 0;
    std::uint64_t optionalHeaderOffset = 0;
    std::uint64_t directoriesOffset = 0;
    std::uint64_t sectionTableOffset = 0;
    std::uint64_t versionEntryOffset = 0;  // the version resource's data entry: RVA and size

    std::uint16_t machine = 0;
    std::uint16_t fileCharacteristics = 0;
    std::uint16_t optionalMagic = 0;
    std::uint16_t dllCharacteristics = 0;
    std::vector<PeDirectory> directories;
    std::vector<PeSection> sections;

    bool hasExportDirectory = false;
    std::uint32_t exportedFunctions = 0;
    std::uint32_t exportedNames = 0;
    std::vector<PeImport> imports;
    std::uint32_t relocationBlocks = 0;
    std::uint32_t absoluteAddressFixups = 0;  // 32-bit "high-low" relocation entries

    // The version resource: the fixed part's numbers and the whole block,
    // whose string table holds UTF-16 text.
    bool hasVersion = false;
    std::uint32_t fileVersionHigh = 0;  // major << 16 | minor
    std::uint32_t fileVersionLow = 0;   // patch << 16 | build
    std::uint32_t productVersionHigh = 0;
    std::uint32_t productVersionLow = 0;
    Bytes versionBlock;

    PeDirectory Directory(std::size_t slot) const {
        return slot < directories.size() ? directories[slot] : PeDirectory{};
    }
};

constexpr std::uint16_t kMagicPe32 = pe::kMagicPe32;
constexpr std::uint16_t kMagicPe32Plus = pe::kMagicPe32Plus;
constexpr std::uint16_t kMachineI386 = pe::kMachineI386;
constexpr std::uint16_t kFileIsDll = pe::kCharacteristicDll;
constexpr std::uint16_t kDllDynamicBase = 0x0040;
constexpr std::size_t kSectionHeaderSize = pe::kSectionHeaderSize;
constexpr std::size_t kImportDescriptorSize = 20;

// The file offset of the bytes at rva: they must lie in a section's file data.
std::uint64_t FileOffsetOf(const std::vector<PeSection>& sections, std::uint64_t rva, const std::string& what) {
    for (const PeSection& section : sections) {
        if (rva >= section.virtualAddress && rva - section.virtualAddress < section.rawSize)
            return section.rawOffset + (rva - section.virtualAddress);
    }
    throw PeFormatError(what + " at RVA " + Hex(rva) + " lies in no section's file data");
}

void ReadExports(const FileBytes& file, PeImage* image) {
    const PeDirectory directory = image->Directory(kExportSlot);
    image->hasExportDirectory = directory.rva != 0 || directory.size != 0;
    if (!image->hasExportDirectory) return;
    const std::uint64_t at = FileOffsetOf(image->sections, directory.rva, "export directory");
    file.Require(at, 40, "export directory");
    image->exportedFunctions = file.U32(at + 20, "export function count");
    image->exportedNames = file.U32(at + 24, "export name count");
}

void ReadImports(const FileBytes& file, PeImage* image) {
    const PeDirectory directory = image->Directory(kImportSlot);
    if (directory.rva == 0) return;
    const bool wide = image->optionalMagic == kMagicPe32Plus;
    const std::uint64_t thunkSize = wide ? 8 : 4;
    const std::uint64_t byOrdinal = wide ? 1ULL << 63 : 1ULL << 31;
    for (std::uint64_t index = 0;; ++index) {
        const std::string what = "import descriptor " + std::to_string(index);
        const std::uint64_t at =
            FileOffsetOf(image->sections, directory.rva + index * kImportDescriptorSize, what);
        file.Require(at, kImportDescriptorSize, what);
        const std::uint32_t lookupRva = file.U32(at, what);
        const std::uint32_t nameRva = file.U32(at + 12, what);
        const std::uint32_t addressRva = file.U32(at + 16, what);
        if (lookupRva == 0 && nameRva == 0 && addressRva == 0) break;

        PeImport import;
        import.library = file.CString(FileOffsetOf(image->sections, nameRva, what + " name"), what + " name");
        const std::uint32_t thunks = lookupRva != 0 ? lookupRva : addressRva;
        for (std::uint64_t slot = 0;; ++slot) {
            const std::string entry = import.library + " lookup entry " + std::to_string(slot);
            const std::uint64_t entryAt = FileOffsetOf(image->sections, thunks + slot * thunkSize, entry);
            const std::uint64_t value = wide ? file.U64(entryAt, entry) : file.U32(entryAt, entry);
            if (value == 0) break;
            if ((value & byOrdinal) != 0) {
                import.functions.push_back("#" + std::to_string(value & 0xffff));
                continue;
            }
            // A hint (two bytes), then the name.
            const std::uint64_t hintAt = FileOffsetOf(image->sections, value & 0x7fffffff, entry + " name");
            import.functions.push_back(file.CString(hintAt + 2, entry + " name"));
        }
        image->imports.push_back(std::move(import));
    }
}

void ReadRelocations(const FileBytes& file, PeImage* image) {
    const PeDirectory directory = image->Directory(kRelocationSlot);
    std::uint64_t done = 0;
    while (done < directory.size) {
        const std::string what = "relocation block at RVA " + Hex(directory.rva + done);
        const std::uint64_t at = FileOffsetOf(image->sections, directory.rva + done, what);
        const std::uint32_t blockSize = file.U32(at + 4, what);
        if (blockSize < 8 || blockSize % 2 != 0 || blockSize > directory.size - done)
            throw PeFormatError(what + " has size " + std::to_string(blockSize) + " in a directory of " +
                                std::to_string(directory.size) + " bytes");
        file.Require(at, blockSize, what);
        for (std::uint64_t entry = at + 8; entry < at + blockSize; entry += 2) {
            if (file.U16(entry, what) >> 12 == 3) ++image->absoluteAddressFixups;
        }
        ++image->relocationBlocks;
        done += blockSize;
    }
}

// The entry of a resource directory level with the given id, or the first
// one when id is 0; returns its offset field (relative to the resource
// directory), or false when the level has no such entry.
bool ResourceEntry(const FileBytes& file, std::uint64_t level, std::uint32_t id, std::uint32_t* offset) {
    const std::string what = "resource directory at file offset " + Hex(level);
    file.Require(level, 16, what);
    const std::uint32_t count =
        static_cast<std::uint32_t>(file.U16(level + 12, what)) + file.U16(level + 14, what);
    for (std::uint32_t index = 0; index < count; ++index) {
        const std::uint64_t entry = level + 16 + index * 8ULL;
        if (id == 0 || file.U32(entry, what + " entry") == id) {
            *offset = file.U32(entry + 4, what + " entry");
            return true;
        }
    }
    return false;
}

constexpr std::uint32_t kResourceTypeVersion = 16;
constexpr std::uint32_t kResourceSubdirectory = 0x80000000u;
constexpr std::uint32_t kFixedFileInfoSignature = 0xfeef04bd;

// The version block: type 16, its first name, then that name's first language.
void ReadVersion(const FileBytes& file, PeImage* image) {
    const PeDirectory directory = image->Directory(kResourceSlot);
    if (directory.rva == 0) return;
    const std::uint64_t root = FileOffsetOf(image->sections, directory.rva, "resource directory");
    std::uint64_t level = root;
    for (const std::uint32_t id : {kResourceTypeVersion, 0u}) {
        std::uint32_t offset = 0;
        if (!ResourceEntry(file, level, id, &offset)) return;
        if ((offset & kResourceSubdirectory) == 0)
            throw PeFormatError("resource entry at file offset " + Hex(level) + " is data, a directory expected");
        level = root + (offset & ~kResourceSubdirectory);
    }
    // The language level's first entry points at a data entry: RVA and size.
    std::uint32_t offset = 0;
    if (!ResourceEntry(file, level, 0, &offset)) return;
    if ((offset & kResourceSubdirectory) != 0)
        throw PeFormatError("version resource at file offset " + Hex(level) + " is a directory, data expected");
    const std::uint64_t dataEntry = root + offset;
    image->versionEntryOffset = dataEntry;
    const std::uint32_t dataRva = file.U32(dataEntry, "version resource data entry");
    const std::uint32_t dataSize = file.U32(dataEntry + 4, "version resource data entry");
    const std::uint64_t at = FileOffsetOf(image->sections, dataRva, "version resource");
    file.Require(at, dataSize, "version resource");
    // A 6-byte header, the key "VS_VERSION_INFO" in UTF-16 with its terminator,
    // padding to 4 bytes, then the fixed part.
    constexpr std::uint64_t kFixedAt = 40;
    if (dataSize < kFixedAt + 52) throw PeFormatError("version resource of " + std::to_string(dataSize) + " bytes");
    if (file.U32(at + kFixedAt, "version resource") != kFixedFileInfoSignature)
        throw PeFormatError("version resource without the fixed part's signature");
    image->hasVersion = true;
    image->fileVersionHigh = file.U32(at + kFixedAt + 8, "version resource");
    image->fileVersionLow = file.U32(at + kFixedAt + 12, "version resource");
    image->productVersionHigh = file.U32(at + kFixedAt + 16, "version resource");
    image->productVersionLow = file.U32(at + kFixedAt + 20, "version resource");
    image->versionBlock = file.Slice(at, dataSize, "version resource");
}

PeImage ReadPeImage(const Bytes& bytes) {
    const FileBytes file(bytes);
    PeImage image;

    file.Require(0, pe::kDosHeaderSize, "DOS header");
    pe::Headers headers;
    const pe::HeadersRead read = pe::ReadHeaders(bytes.data(), bytes.size(), &headers);
    if (read == pe::HeadersRead::NoDosHeader) throw PeFormatError("the DOS header does not start with MZ");
    image.peOffset = headers.signatureOffset;

    file.Require(image.peOffset, 4, "PE signature");
    if (read == pe::HeadersRead::NoSignature)
        throw PeFormatError("no PE signature at file offset " + Hex(image.peOffset));

    file.Require(headers.FileHeaderOffset(), pe::kFileHeaderSize, "COFF header");
    image.machine = headers.machine;
    const std::uint16_t sectionCount = headers.sectionCount;
    const std::uint16_t optionalSize = headers.optionalSize;
    image.fileCharacteristics = headers.characteristics;

    image.optionalHeaderOffset = headers.OptionalOffset();
    file.Require(image.optionalHeaderOffset, optionalSize, "optional header");
    if (!headers.hasMagic) file.Require(image.optionalHeaderOffset, 2, "optional header");
    image.optionalMagic = headers.magic;
    if (image.optionalMagic != kMagicPe32 && image.optionalMagic != kMagicPe32Plus)
        throw PeFormatError("optional header magic " + Hex(image.optionalMagic) + " is neither PE32 nor PE32+");
    const std::uint64_t directoriesAt = headers.DirectoriesStart();
    if (optionalSize < directoriesAt)
        throw PeFormatError("optional header of " + std::to_string(optionalSize) + " bytes is too short");
    image.dllCharacteristics = headers.dllCharacteristics;
    const std::uint32_t directoryCount = headers.directoryCount;
    if (directoryCount > (optionalSize - directoriesAt) / 8)
        throw PeFormatError(std::to_string(directoryCount) + " data directories do not fit the " +
                            std::to_string(optionalSize) + "-byte optional header");
    image.directoriesOffset = headers.DirectoriesOffset();
    for (const pe::Directory& directory : headers.directories) image.directories.push_back({directory.rva, directory.size});

    image.sectionTableOffset = headers.SectionTableOffset();
    file.Require(image.sectionTableOffset, sectionCount * kSectionHeaderSize, "section table");
    for (const pe::SectionHeader& header : pe::ReadSectionTable(bytes.data(), bytes.size(), headers, sectionCount)) {
        PeSection section;
        section.name = header.name;
        section.virtualSize = header.virtualSize;
        section.virtualAddress = header.rva;
        section.rawSize = header.rawSize;
        section.rawOffset = header.rawOffset;
        if (section.rawSize != 0) file.Require(section.rawOffset, section.rawSize, "data of section " + section.name);
        image.sections.push_back(section);
    }

    ReadExports(file, &image);
    ReadImports(file, &image);
    ReadRelocations(file, &image);
    ReadVersion(file, &image);
    return image;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool ReadWholeFile(const std::string& path, Bytes* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::string ModulePath(const std::string& edition) {
    return std::string(RADIO_SLIDER_RELEASE_BUILD) + "/modules/radio_slider_" + edition + ".asi";
}

constexpr const char* kBuildHint =
    "; build the release modules with: cmake --preset windows-release && cmake --build --preset windows-release";

class ReleaseModule : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        path_ = ModulePath(GetParam());
        ASSERT_TRUE(ReadWholeFile(path_, &bytes_)) << "cannot read " << path_ << kBuildHint;
        try {
            image_ = ReadPeImage(bytes_);
        } catch (const PeFormatError& error) {
            FAIL() << path_ << ": " << error.what();
        }
    }

    const PeImport* FindImport(const std::string& library) const {
        for (const PeImport& import : image_.imports)
            if (Lower(import.library) == library) return &import;
        return nullptr;
    }

    std::string path_;
    Bytes bytes_;
    PeImage image_;
};

TEST_P(ReleaseModule, IsA32BitX86Dll) {
    EXPECT_EQ(Hex(image_.optionalMagic), Hex(kMagicPe32)) << path_ << ": optional header magic, PE32 expected";
    EXPECT_EQ(Hex(image_.machine), Hex(kMachineI386)) << path_ << ": machine, i386 expected";
    EXPECT_NE(image_.fileCharacteristics & kFileIsDll, 0) << path_ << ": characteristics "
                                                          << Hex(image_.fileCharacteristics);
}

// The plugin loader needs only the entry point; anything exported would be
// visible to every other module in the game process.
TEST_P(ReleaseModule, ExportsNothing) {
    // No export directory (the counts stay 0), or one without entries: the
    // linker writes an empty one.
    EXPECT_EQ(image_.exportedFunctions, 0u) << path_;
    EXPECT_EQ(image_.exportedNames, 0u) << path_;
}

// The C++ runtime and libgcc are linked in; what remains are libraries every
// Windows process has.
TEST_P(ReleaseModule, ImportsOnlySystemLibraries) {
    std::vector<std::string> libraries;
    for (const PeImport& import : image_.imports) libraries.push_back(Lower(import.library));
    std::sort(libraries.begin(), libraries.end());
    EXPECT_EQ(libraries, (std::vector<std::string>{"kernel32.dll", "msvcrt.dll", "user32.dll"})) << path_;
}

// user32 serves the error box only. The key-state function is looked up by
// name at run time, so that a host without it still loads the module.
TEST_P(ReleaseModule, TakesOnlyTheMessageBoxFromUser32) {
    const PeImport* user32 = FindImport("user32.dll");
    ASSERT_NE(user32, nullptr) << path_ << " does not import user32.dll";
    EXPECT_EQ(user32->functions, std::vector<std::string>{"MessageBoxA"}) << path_;

    for (const PeImport& import : image_.imports) {
        for (const std::string& function : import.functions)
            EXPECT_NE(function, "GetKeyState") << path_ << " imports it from " << import.library;
    }
    const PeImport* kernel32 = FindImport("kernel32.dll");
    ASSERT_NE(kernel32, nullptr) << path_ << " does not import kernel32.dll";
    EXPECT_NE(std::find(kernel32->functions.begin(), kernel32->functions.end(), "GetProcAddress"),
              kernel32->functions.end())
        << path_ << ": the run-time look-up needs GetProcAddress";
    const std::string name = "GetKeyState";
    EXPECT_NE(std::search(bytes_.begin(), bytes_.end(), name.begin(), name.end() + 1), bytes_.end())
        << path_ << " does not hold the name it looks up";
}

// The loader may place the module anywhere: the jump redirect and every
// absolute address in the code are fixed up from the relocation table.
TEST_P(ReleaseModule, IsRelocatable) {
    EXPECT_NE(image_.Directory(kRelocationSlot).size, 0u) << path_;
    EXPECT_GT(image_.absoluteAddressFixups, 0u) << path_;
    EXPECT_NE(image_.dllCharacteristics & kDllDynamicBase, 0) << path_ << ": DLL characteristics "
                                                              << Hex(image_.dllCharacteristics);
}

// Text as the UTF-16 bytes a version resource's string table holds, with the terminator.
Bytes Utf16(const std::string& text) {
    Bytes bytes;
    for (const char c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(0);
    }
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

bool Holds(const Bytes& bytes, const Bytes& part) {
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

// The file's properties show the project's version and the file's own name.
TEST_P(ReleaseModule, CarriesTheProjectVersion) {
    ASSERT_TRUE(image_.hasVersion) << path_ << " has no version resource";
    const std::uint32_t high = RADIO_SLIDER_VERSION_MAJOR << 16 | RADIO_SLIDER_VERSION_MINOR;
    const std::uint32_t low = RADIO_SLIDER_VERSION_PATCH << 16;
    EXPECT_EQ(Hex(image_.fileVersionHigh), Hex(high)) << path_;
    EXPECT_EQ(Hex(image_.fileVersionLow), Hex(low)) << path_;
    EXPECT_EQ(Hex(image_.productVersionHigh), Hex(high)) << path_;
    EXPECT_EQ(Hex(image_.productVersionLow), Hex(low)) << path_;
    EXPECT_TRUE(Holds(image_.versionBlock, Utf16(RADIO_SLIDER_VERSION)))
        << path_ << ": no version text " << RADIO_SLIDER_VERSION;
    const std::string file = "radio_slider_" + GetParam() + ".asi";
    EXPECT_TRUE(Holds(image_.versionBlock, Utf16(file))) << path_ << ": the original file name is not " << file;
}

INSTANTIATE_TEST_SUITE_P(Editions, ReleaseModule, ::testing::Values("iii", "vc", "sa"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// The programs shipped beside the modules carry the project's version and
// product name, by which the check knows them as the project's own in a game
// folder, and their own names.
TEST(ShippedProgram, CarriesTheProjectVersionAndItsOwnName) {
    for (const std::string name : {"radio-slider-check", "radio-slider-pack"}) {
        const std::string path = std::string(RADIO_SLIDER_RELEASE_BUILD) + "/bin/" + name + ".exe";
        Bytes bytes;
        ASSERT_TRUE(ReadWholeFile(path, &bytes)) << "cannot read " << path << kBuildHint;
        PeImage image;
        ASSERT_NO_THROW(image = ReadPeImage(bytes)) << path;
        ASSERT_TRUE(image.hasVersion) << path << " has no version resource";
        const std::uint32_t high = RADIO_SLIDER_VERSION_MAJOR << 16 | RADIO_SLIDER_VERSION_MINOR;
        EXPECT_EQ(Hex(image.fileVersionHigh), Hex(high)) << path;
        EXPECT_EQ(Hex(image.fileVersionLow), Hex(RADIO_SLIDER_VERSION_PATCH << 16)) << path;
        const std::string texts[] = {"Radio slider", RADIO_SLIDER_VERSION, name, name + ".exe"};
        for (const std::string& text : texts) {
            EXPECT_TRUE(Holds(image.versionBlock, Utf16(text)))
                << path << ": its version resource lacks \"" << text << "\"";
        }
    }
}

void Put32(Bytes* bytes, std::uint64_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes->at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

// A release module broken in one way each: the reader names what is broken
// and reads nothing outside the file (the asan preset checks that).
TEST(PeReader, RejectsCorruptFiles) {
    Bytes good;
    ASSERT_TRUE(ReadWholeFile(ModulePath("sa"), &good)) << "cannot read " << ModulePath("sa") << kBuildHint;
    PeImage layout;
    ASSERT_NO_THROW(layout = ReadPeImage(good));
    const auto idata = std::find_if(layout.sections.begin(), layout.sections.end(),
                                    [](const PeSection& s) { return s.name == ".idata"; });
    ASSERT_NE(idata, layout.sections.end());
    const std::uint64_t relocations =
        FileOffsetOf(layout.sections, layout.Directory(kRelocationSlot).rva, "relocations");

    struct Corruption {
        const char* name;
        std::function<void(Bytes*)> apply;
        const char* message;  // words of the error that name what is broken
    };
    const Corruption corruptions[] = {
        {"empty file", [](Bytes* b) { b->clear(); }, "DOS header"},
        {"no MZ", [](Bytes* b) { (*b)[0] = 'Z'; }, "MZ"},
        {"DOS header only", [](Bytes* b) { b->resize(64); }, "PE signature"},
        {"PE header offset far past the end", [](Bytes* b) { Put32(b, 0x3c, 0xfffffffe); }, "PE signature"},
        {"bad PE signature", [&](Bytes* b) { (*b)[layout.peOffset + 1] = 'X'; }, "no PE signature"},
        {"cut in the COFF header", [&](Bytes* b) { b->resize(layout.peOffset + 4 + 10); }, "COFF header"},
        {"cut in the optional header", [&](Bytes* b) { b->resize(layout.optionalHeaderOffset + 50); },
         "optional header"},
        {"unknown optional header magic", [&](Bytes* b) { Put32(b, layout.optionalHeaderOffset, 0x107); },
         "neither PE32"},
        {"cut in the section table", [&](Bytes* b) { b->resize(layout.sectionTableOffset + 2 * kSectionHeaderSize); },
         "section table"},
        {"cut in the import section", [&](Bytes* b) { b->resize(idata->rawOffset + 16); }, "data of section .idata"},
        {"import directory outside every section",
         [&](Bytes* b) { Put32(b, layout.directoriesOffset + kImportSlot * 8, 0x7ffffff0); }, "no section"},
        {"relocation block of size zero", [&](Bytes* b) { Put32(b, relocations + 4, 0); }, "relocation block"},
        {"resource directory outside every section",
         [&](Bytes* b) { Put32(b, layout.directoriesOffset + kResourceSlot * 8, 0x7ffffff0); },
         "resource directory at RVA"},
        {"version resource past the end of the file", [&](Bytes* b) { Put32(b, layout.versionEntryOffset + 4, 0x7ffffff0); },
         "version resource"},
    };
    for (const Corruption& corruption : corruptions) {
        SCOPED_TRACE(corruption.name);
        Bytes bytes = good;
        corruption.apply(&bytes);
        try {
            ReadPeImage(bytes);
            ADD_FAILURE() << "the reader accepted the file";
        } catch (const PeFormatError& error) {
            EXPECT_NE(std::string(error.what()).find(corruption.message), std::string::npos) << error.what();
        }
    }
}

}  // namespace
