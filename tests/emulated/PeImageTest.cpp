// The module-file reader of the CPU emulator on a real release DLL and on
// broken copies of it: every broken file is refused with its reason, no read
// leaves the file, and a moved image has every relocated address moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sim/emulated/PeImage.h"
#include "sim/pe/PeHeaders.h"

namespace {

using emulated::PeImage;
using Bytes = std::vector<std::uint8_t>;

Bytes ReleaseDll() {
    std::ifstream in(RADIO_SLIDER_RELEASE_BUILD "/modules/radio_slider_sa" RADIO_SLIDER_RELEASE_SUFFIX, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t U32(const Bytes& bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}
void SetU32(Bytes& bytes, std::size_t at, std::uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }
void SetU16(Bytes& bytes, std::size_t at, std::uint16_t value) { std::memcpy(bytes.data() + at, &value, 2); }

// Offsets of the headers in the file.
struct Headers {
    std::size_t pe, optional, sections;
};
Headers Find(const Bytes& file) {
    const std::size_t pe = U32(file, 0x3C);
    std::uint16_t optionalSize = 0;
    std::memcpy(&optionalSize, file.data() + pe + 20, 2);
    return {pe, pe + 24, pe + 24 + optionalSize};
}

TEST(PeImage, ReadsTheReleaseDll) {
    const Bytes file = ReleaseDll();
    ASSERT_FALSE(file.empty());
    PeImage image;
    std::string error;
    ASSERT_TRUE(emulated::ReadPeImage(file, &image, &error)) << error;
    EXPECT_EQ(image.bytes.size(), image.sizeOfImage);
    EXPECT_FALSE(image.relocations.empty());
    EXPECT_TRUE(image.tls.present);
    bool getProcAddress = false, messageBox = false;
    for (const auto& import : image.imports) {
        getProcAddress |= import.name == "GetProcAddress";
        messageBox |= import.name == "MessageBoxA" && import.module == "USER32.dll";
    }
    EXPECT_TRUE(getProcAddress);
    EXPECT_TRUE(messageBox);
}

TEST(PeImage, RelocatingMovesEveryAbsoluteAddressByTheDistance) {
    PeImage image;
    std::string error;
    ASSERT_TRUE(emulated::ReadPeImage(ReleaseDll(), &image, &error)) << error;
    const PeImage before = image;
    emulated::Relocate(&image, 0x10000000);
    EXPECT_EQ(image.base, 0x10000000u);
    for (std::uint32_t at : image.relocations)
        ASSERT_EQ(U32(image.bytes, at) - U32(before.bytes, at), 0x10000000u - before.base) << at;
}

// The file offset of an address relative to the image, through the section table.
std::size_t FileOffset(const Bytes& file, std::uint32_t rva) {
    const Headers headers = Find(file);
    std::uint16_t count = 0;
    std::memcpy(&count, file.data() + headers.pe + 6, 2);
    for (std::size_t at = headers.sections; at < headers.sections + 40u * count; at += 40) {
        const std::uint32_t start = U32(file, at + 12), rawSize = U32(file, at + 16);
        if (rva >= start && rva - start < rawSize) return U32(file, at + 20) + (rva - start);
    }
    ADD_FAILURE() << "no section holds " << rva;
    return 0;
}

// The address relative to the image of the first import's name (past its hint).
std::uint32_t FirstImportName(const Bytes& file) {
    const std::uint32_t descriptor = U32(file, Find(file).optional + 96 + 8);
    const std::uint32_t lookup = U32(file, FileOffset(file, descriptor));
    return U32(file, FileOffset(file, lookup)) + 2;
}

// A name of 400 characters written over the first import's name and what follows it.
std::uint32_t LongName(Bytes& file) {
    const std::uint32_t rva = FirstImportName(file);
    const std::size_t at = FileOffset(file, rva);
    std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(at), 400, 'A');
    file[at + 400] = 0;
    return rva;
}

struct Breakage {
    const char* name;
    void (*apply)(Bytes& file);
    const char* reason;
    const char* alsoSaid = "";  // a second part of the reason, after an address the file decides
};

const Breakage kBreakages[] = {
    {"NoMz", [](Bytes& f) { f[0] = 'X'; }, "not a Windows module"},
    {"HeaderPastTheEnd", [](Bytes& f) { SetU32(f, 0x3C, static_cast<std::uint32_t>(f.size())); }, "not a Windows module"},
    {"OtherMachine", [](Bytes& f) { SetU16(f, Find(f).pe + 4, 0x8664); }, "machine 0x8664, not for i386"},
    {"NotADll", [](Bytes& f) { f[Find(f).pe + 23] &= 0xDF; }, "not a DLL"},
    {"SixtyFourBitHeader", [](Bytes& f) { SetU16(f, Find(f).optional, 0x20B); }, "not that of a 32-bit module"},
    {"NoSections", [](Bytes& f) { SetU16(f, Find(f).pe + 6, 0); }, "has 0 sections"},
    {"HugeImage", [](Bytes& f) { SetU32(f, Find(f).optional + 56, 0xFFFFF000); }, "the image claims"},
    {"SectionPastTheImage", [](Bytes& f) { SetU32(f, Find(f).sections + 12, 0x7FFF0000); }, "lies outside the image"},
    {"SectionDataPastTheFile", [](Bytes& f) { SetU32(f, Find(f).sections + 20, 0x7FFFFFF0); },
     "runs past the end of the file"},
    // The raw size runs past the file while the section's virtual size (what
    // the image takes of it) still fits: refused all the same.
    {"SectionRawSizePastTheFile",
     [](Bytes& f) {
         const std::size_t first = Find(f).sections;
         SetU32(f, first + 16, static_cast<std::uint32_t>(f.size()) - U32(f, first + 20) + 1);
     },
     "runs past the end of the file: its "},
    {"LastSectionCutShort", [](Bytes& f) { f.pop_back(); }, "runs past the end of the file"},
    {"ImportsOutsideTheImage", [](Bytes& f) { SetU32(f, Find(f).optional + 96 + 8, 0x7FFFFFF0); },
     "the import table at 0x7FFFFFF0 runs past the end of the image"},
    {"RelocationsPastTheirTable", [](Bytes& f) { SetU32(f, Find(f).optional + 96 + 5 * 8 + 4, 0x7FFFFFF0); },
     "the relocation table"},
    {"ImportNameTooLong", [](Bytes& f) { LongName(f); }, "an import name of KERNEL32.dll at 0x",
     " is too long (more than 255 characters)"},
    {"ImportedModuleNameTooLong",
     [](Bytes& f) { SetU32(f, FileOffset(f, U32(f, Find(f).optional + 96 + 8)) + 12, LongName(f)); },
     "an imported module's name at 0x", " is too long (more than 255 characters)"},
    {"ImportNameOutsideTheImage",
     [](Bytes& f) { SetU32(f, FileOffset(f, U32(f, FileOffset(f, U32(f, Find(f).optional + 96 + 8)))), 0x7FFFFFF0); },
     "an import name of KERNEL32.dll at 0x7FFFFFF0 lies outside the image"},
    {"EntryOutsideTheImage", [](Bytes& f) { SetU32(f, Find(f).optional + 16, 0x7FFFFFF0); },
     "the entry point lies outside the image"},
};

class BrokenPeImage : public ::testing::TestWithParam<Breakage> {};

TEST_P(BrokenPeImage, IsRefusedWithTheReason) {
    Bytes file = ReleaseDll();
    ASSERT_GT(file.size(), 0x400u);
    GetParam().apply(file);
    PeImage image;
    std::string error;
    EXPECT_FALSE(emulated::ReadPeImage(file, &image, &error));
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().alsoSaid), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenPeImage, ::testing::ValuesIn(kBreakages),
                         [](const auto& info) { return std::string(info.param.name); });

// Cut anywhere, the file is refused or read whole, never read past its end.
TEST(BrokenPeImage, EveryCutOfTheHeadersAndSomeOfTheRestIsSafe) {
    const Bytes file = ReleaseDll();
    for (std::size_t length = 0; length < file.size(); length += length < 0x600 ? 1 : 997) {
        const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
        PeImage image;
        std::string error;
        if (!emulated::ReadPeImage(cut, &image, &error)) {
            EXPECT_FALSE(error.empty()) << length;
        }
    }
}

// The header reader that the loader, the check and the release tests share,
// on every cut of the release DLL's headers: each cut reaches the stage its
// bytes hold, no further, and the section table gives the entries it holds whole.
TEST(PeHeaders, EachCutReachesTheStageItsBytesHold) {
    const Bytes file = ReleaseDll();
    ASSERT_GT(file.size(), 0x400u);
    const Headers at = Find(file);
    std::uint16_t count = 0;
    std::memcpy(&count, file.data() + at.pe + 6, 2);
    ASSERT_GT(count, 0);
    for (std::size_t length = 0; length <= at.sections + 40u * count; ++length) {
        const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
        pe::Headers headers;
        const pe::HeadersRead read = pe::ReadHeaders(cut.data(), cut.size(), &headers);
        const pe::HeadersRead expected = length < 0x40             ? pe::HeadersRead::NoDosHeader
                                         : length < at.pe + 4      ? pe::HeadersRead::NoSignature
                                         : length < at.optional    ? pe::HeadersRead::FileHeaderCut
                                                                   : pe::HeadersRead::Read;
        ASSERT_EQ(read, expected) << length;
        if (read != pe::HeadersRead::Read) continue;
        EXPECT_EQ(headers.hasMagic, length >= at.optional + 2) << length;
        EXPECT_EQ(headers.hasFields, length >= at.optional + 96) << length;
        EXPECT_EQ(headers.optionalWhole, length >= at.sections) << length;
        const std::size_t whole = length < at.sections ? 0 : std::min<std::size_t>(count, (length - at.sections) / 40);
        EXPECT_EQ(pe::ReadSectionTable(cut.data(), cut.size(), headers, count).size(), whole) << length;
    }
}

// Header fields that point or count far past the file: nothing is read
// beyond it, and the counts stay bounded by what the header and file hold.
TEST(PeHeaders, FieldsThatClaimTooMuchAreReadOnlyAsFarAsTheBytesGo) {
    const Bytes good = ReleaseDll();
    ASSERT_GT(good.size(), 0x400u);
    const Headers at = Find(good);
    pe::Headers headers;

    Bytes far = good;
    SetU32(far, 0x3C, 0xFFFFFFFC);
    EXPECT_EQ(pe::ReadHeaders(far.data(), far.size(), &headers), pe::HeadersRead::NoSignature);

    Bytes directories = good;
    SetU32(directories, at.optional + 92, 0xFFFFFFFF);
    ASSERT_EQ(pe::ReadHeaders(directories.data(), directories.size(), &headers), pe::HeadersRead::Read);
    EXPECT_EQ(headers.directoryCount, 0xFFFFFFFFu);
    EXPECT_EQ(headers.directories.size(), std::min<std::size_t>(pe::kMaxDirectories, (at.sections - at.optional - 96) / 8));

    Bytes sections = good;
    SetU16(sections, at.pe + 6, 0xFFFF);
    ASSERT_EQ(pe::ReadHeaders(sections.data(), sections.size(), &headers), pe::HeadersRead::Read);
    EXPECT_EQ(pe::ReadSectionTable(sections.data(), sections.size(), headers, 0xFFFF).size(),
              (sections.size() - at.sections) / 40);

    Bytes optional = good;
    SetU16(optional, at.pe + 20, 0xFFFF);
    const Bytes header(optional.begin(), optional.begin() + 0x400);
    ASSERT_EQ(pe::ReadHeaders(header.data(), header.size(), &headers), pe::HeadersRead::Read);
    EXPECT_TRUE(headers.hasFields);
    EXPECT_FALSE(headers.optionalWhole);
    EXPECT_TRUE(pe::ReadSectionTable(header.data(), header.size(), headers, headers.sectionCount).empty());
}

}  // namespace
