// Files a user might hand the reader that are broken in one way each: every
// one gives a clear error or skips the broken texture with a warning, keeping
// the others, and never reads out of bounds (the asan preset checks that).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "tests/txd/FileBuilder.h"
#include "tests/txd/ReadExact.h"

namespace txdtest {
namespace {

// A 2x2 texture at the default depth of 32 needs 4 * 4 = 16 bytes, so the 16 given are exactly
// enough and any change to size or depth disturbs that.
Native Good(const std::string& name) {
    Native n;
    n.name = name;
    n.width = 2;
    n.height = 2;
    n.levels = {Bytes(16, 0x40)};
    return n;
}

// A dictionary of "alpha" and then "beta", with beta changed by the edit.
Bytes WithBeta(const std::function<void(Native*)>& edit, int count = -1) {
    // The edit runs before the file is built, so the default count still matches the two natives.
    Native beta = Good("beta");
    edit(&beta);
    return DictionaryFile({Good("alpha"), beta}, count);
}

// A dictionary of "alpha" and then the given chunk in place of beta.
Bytes WithChunk(const Bytes& chunk) {
    // The count says 2 and no closing 0x03 extension is added, so the given chunk is the
    // dictionary's last child.
    return Chunk(0x16, Join({Chunk(0x01, DictionaryStruct(2)), NativeChunk(Good("alpha")), chunk}));
}

// Drops the last byte but leaves the chunk's size field as it was, so the chunk claims one byte
// more than it holds; a parent built around it is sized to the shortened bytes.
Bytes Shortened(Bytes bytes) {
    bytes.pop_back();
    return bytes;
}

struct BrokenCase {
    std::string label;
    Bytes file;
    bool ok;                         // false: Read fails with the error part
    std::string part;                // in the error, or in a warning when ok
    std::vector<std::string> kept;   // texture names kept when ok
};

std::vector<BrokenCase> BrokenCases() {
    const Bytes valid = DictionaryFile({Good("alpha"), Good("beta")});
    Bytes pastEnd = valid;
    // The dictionary claims one byte more than the file has left after its header.
    Set32(&pastEnd, 4, Get32(valid, 4) + 1);
    Bytes childPastParent = valid;  // the dictionary shrunk by 13: beta, before the 12-byte extension, overruns it
    Set32(&childPastParent, 4, Get32(valid, 4) - 13);
    // Three bytes after alpha are too few for a 12-byte chunk header, hence the expected "cut
    // short".
    Bytes trailing = Chunk(0x16, Join({Chunk(0x01, DictionaryStruct(1)), NativeChunk(Good("alpha")), {1, 2, 3}}));
    // A level byte count of 0xFFFFFFFF with no bytes after it, stored as raw in place of beta's
    // levels so no real level follows.
    const Bytes hugeLevel = [] {
        Bytes level;
        Put32(&level, 0xFFFFFFFF);
        return level;
    }();
    // Worked numbers for the skips below: 65535 by 65535 at 32 bits needs far more than 16 bytes;
    // as DXT1 it is 16384 by 16384 blocks of 8 bytes, 2147483648 bytes against the 8 present; a
    // 15-byte level falls one short of the 16 needed. A 2x2 4-bit palette needs 2 bytes packed or
    // 4 one a byte, so 1 byte is too short and 3 sits between the two forms. The palette cases
    // leave no levels, so 127 of 128 and 100 of 1024 bytes are all the struct holds.
    return {
        // Errors: the file as a whole is unusable.
        {"empty file", {}, false, "empty", {}},
        {"header cut short", {0x16, 0, 0, 0, 4}, false, "cut short", {}},
        {"dictionary size past the end of the file", pastEnd, false, "claims", {}},
        {"no dictionary chunk", Chunk(0x03, {}), false, "no texture dictionary", {}},
        {"a PNG picture", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'}, false,
         "the file is a PNG picture, not a texture dictionary", {}},
        {"dictionary without its struct", Chunk(0x16, NativeChunk(Good("alpha"))), false, "struct", {}},
        {"dictionary struct too short", Chunk(0x16, Chunk(0x01, {1, 0})), false, "struct", {}},
        {"child chunk past its parent's end", childPastParent, false, "remain in its parent", {}},
        {"stray bytes after the last child", trailing, false, "cut short", {}},
        // Counts that disagree with the chunks present.
        {"count larger than the textures present", WithBeta([](Native*) {}, 5), true, "counts 5", {"alpha", "beta"}},
        {"count smaller than the textures present", WithBeta([](Native*) {}, 1), true, "counts only 1", {"alpha"}},
        {"count of 65535", WithBeta([](Native*) {}, 65535), true, "counts 65535", {"alpha", "beta"}},
        // Textures that are skipped.
        {"zero width", WithBeta([](Native* n) { n->width = 0; }), true, "empty", {"alpha"}},
        {"zero height", WithBeta([](Native* n) { n->height = 0; }), true, "empty", {"alpha"}},
        {"65535 by 65535 with 16 bytes",
         WithBeta([](Native* n) { n->width = n->height = 65535; }), true, "needed", {"alpha"}},
        {"65535 by 65535 DXT1 with one block",
         WithBeta([](Native* n) { n->width = n->height = 65535; n->compressionOrFlags = 1; n->levels = {Bytes(8)}; }),
         true, "needed", {"alpha"}},
        {"65535 by 1 with 16 bytes", WithBeta([](Native* n) { n->width = 65535; n->height = 1; }), true, "needed",
         {"alpha"}},
        {"level 0 shorter than width x height x depth", WithBeta([](Native* n) { n->levels = {Bytes(15)}; }), true,
         "needed", {"alpha"}},
        {"level 0 byte count past the struct's end", WithBeta([&hugeLevel](Native* n) { n->raw = hugeLevel; }), true,
         "claims", {"alpha"}},
        {"level count larger than the levels present", WithBeta([](Native* n) { n->levelCount = 3; }), true,
         "cut short", {"alpha"}},
        {"no mipmap levels", WithBeta([](Native* n) { n->levelCount = 0; }), true, "no mipmap levels", {"alpha"}},
        {"depth disagreeing with the format", WithBeta([](Native* n) { n->depth = 16; }), true, "depth", {"alpha"}},
        {"unknown pixel layout", WithBeta([](Native* n) { n->raster = 0x700; }), true, "unknown raster format",
         {"alpha"}},
        {"no pixel layout", WithBeta([](Native* n) { n->raster = 0; }), true, "unknown raster format", {"alpha"}},
        {"both palette kinds", WithBeta([](Native* n) { n->raster = 0x6500; }), true, "unknown raster format",
         {"alpha"}},
        {"unknown compression on platform 8", WithBeta([](Native* n) { n->compressionOrFlags = 2; }), true,
         "unknown raster format", {"alpha"}},
        {"compressed flag without a DXT code on platform 9",
         WithBeta([](Native* n) { n->platform = 9; n->alphaOrCode = 21; n->compressionOrFlags = 0x08; }), true,
         "unknown raster format", {"alpha"}},
        {"4-bit palette with depth 16",
         WithBeta([](Native* n) {
             // Four bytes for 2x2 pixels under a 4-bit raster; the depth of 16 fits neither form
             // and the expected warning says 4 or 8 bits.
             n->raster = 0x4500;
             n->depth = 16;
             n->palette = Bytes(128);
             n->levels = {Bytes(4)};
         }),
         true, "4 or 8 bits", {"alpha"}},
        {"4-bit palette shorter than two indices a byte",
         WithBeta([](Native* n) { n->raster = 0x4500; n->depth = 8; n->palette = Bytes(128); n->levels = {Bytes(1)}; }),
         true, "2 needed", {"alpha"}},
        {"4-bit palette cut short",
         WithBeta([](Native* n) { n->raster = 0x4500; n->depth = 8; n->palette = Bytes(127); n->levels = {}; }),
         true, "palette", {"alpha"}},
        {"palette cut short",
         WithBeta([](Native* n) { n->raster = 0x2500; n->depth = 8; n->palette = Bytes(100); n->levels = {}; }),
         true, "palette", {"alpha"}},
        {"platform 0", WithBeta([](Native* n) { n->platform = 0; }), true, "platform 0", {"alpha"}},
        {"platform 7", WithBeta([](Native* n) { n->platform = 7; }), true, "platform 7", {"alpha"}},
        {"platform 10", WithBeta([](Native* n) { n->platform = 10; }), true, "platform 10", {"alpha"}},
        {"no name", WithBeta([](Native* n) { n->name = ""; }), true, "no name", {"alpha"}},
        {"duplicate name in other case", WithBeta([](Native* n) { n->name = "ALPHA"; }), true, "already taken",
         {"alpha"}},
        {"native struct shorter than its header", WithChunk(Chunk(0x15, Chunk(0x01, Bytes(50)))), true, "88",
         {"alpha"}},
        {"native without a struct", WithChunk(Chunk(0x15, Chunk(0x03, {}))), true, "does not start with a struct",
         {"alpha"}},
        {"native's struct past the native's end",
         WithChunk(Chunk(0x15, Shortened(Chunk(0x01, NativeStruct(Good("beta")))))),
         true, "remain in its parent", {"alpha"}},
        // Kept with a warning, or quietly.
        {"level 0 longer than needed", WithBeta([](Native* n) { n->levels = {Bytes(20)}; }), true, "ignored",
         {"alpha", "beta"}},
        {"4-bit palette between its two forms",
         WithBeta([](Native* n) { n->raster = 0x4500; n->depth = 8; n->palette = Bytes(128); n->levels = {Bytes(3)}; }),
         true, "ignored", {"alpha", "beta"}},
        {"unknown chunk among the textures",
         Chunk(0x16, Join({Chunk(0x01, DictionaryStruct(2)), NativeChunk(Good("alpha")), Chunk(0x1234, Bytes(10)),
                           NativeChunk(Good("beta"))})),
         true, "", {"alpha", "beta"}},
        {"unknown chunk before the dictionary", Join({Chunk(0x0E, Bytes(7)), valid}), true, "", {"alpha", "beta"}},
    };
}

// Lets gtest print a failing case by its label rather than its file bytes.
void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.label; }

class BrokenFile : public ::testing::TestWithParam<BrokenCase> {};

// A failed read must keep no textures; a successful one must keep exactly the named textures in
// file order, each with width * height * 4 bytes of RGBA, and, when part is set, carry it in a
// warning.
TEST_P(BrokenFile, GivesAnErrorOrSkipsTheTexture) {
    const BrokenCase& c = GetParam();
    const ReadResult result = ReadExact(c.file);
    ASSERT_EQ(result.ok, c.ok) << result.error;
    if (!c.ok) {
        EXPECT_NE(result.error.find(c.part), std::string::npos) << result.error;
        EXPECT_TRUE(result.dictionary.textures.empty());
        return;
    }
    std::vector<std::string> names;
    for (const txd::Texture& t : result.dictionary.textures) {
        names.push_back(t.name);
        EXPECT_EQ(t.rgba.size(), std::size_t(t.width) * t.height * 4);
    }
    EXPECT_EQ(names, c.kept);
    if (c.part.empty()) {
        // An empty part demands no warnings at all; gtest builds the message only on failure, when
        // warnings holds at least one entry.
        EXPECT_TRUE(result.warnings.empty()) << result.warnings[0];
    } else {
        EXPECT_TRUE(AnyContains(result.warnings, c.part)) << (result.warnings.empty() ? "no warning" : result.warnings[0]);
    }
}

// Same mapping as the decode suite: non-alphanumeric characters become '_', the only other
// character gtest allows in a name.
INSTANTIATE_TEST_SUITE_P(Reader, BrokenFile, ::testing::ValuesIn(BrokenCases()),
                         [](const ::testing::TestParamInfo<BrokenCase>& info) {
                             std::string name;
                             for (char c : info.param.label) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// A small file with several formats, so the cuts fall inside every part.
Bytes MixedFile() {
    Native pal4 = Good("pal4");
    pal4.raster = 0x4500;
    pal4.depth = 4;
    pal4.palette = Bytes(128, 0x33);
    pal4.levels = {Bytes{0x21, 0x43}};
    // Copying pal4 keeps its 128-byte palette and raster; only name, depth and level change.
    Native wide = pal4;  // one index a byte, as public PC dictionaries store it
    wide.name = "pal4wide";
    wide.depth = 8;
    wide.levels = {Bytes{1, 2, 3, 4}};
    Native dxt = Good("dxt1");
    dxt.platform = 9;
    dxt.alphaOrCode = FourCC("DXT1");
    dxt.compressionOrFlags = 0x09;
    dxt.levelCount = 2;
    dxt.levels = {Bytes(8, 0x5A), Bytes(8, 0xA5)};
    return DictionaryFile({Good("alpha"), pal4, wide, dxt});
}

// The outer chunk still claims the full length, so every cut, down to the empty file, leaves it
// past the end and must fail with a message.
TEST(TruncatedFile, EveryShorterPrefixIsAnError) {
    const Bytes file = MixedFile();
    ASSERT_TRUE(ReadExact(file).ok);
    for (std::size_t size = 0; size < file.size(); ++size) {
        const ReadResult result = ReadExact(Bytes(file.begin(), file.begin() + size));
        EXPECT_FALSE(result.ok) << "cut at " << size;
        EXPECT_FALSE(result.error.empty()) << "cut at " << size;
    }
}

// The dictionary's own size made to agree with the cut: the cut then falls
// inside a texture or between chunks, and lands in an error or a skip.
TEST(TruncatedFile, EveryCutInsideTheDictionaryKeepsOnlyWholeTextures) {
    const Bytes file = MixedFile();
    // Starts at 12, the length of the outer header that Set32 then patches to cover exactly the
    // remaining size - 12 bytes.
    for (std::size_t size = 12; size < file.size(); ++size) {
        Bytes cut(file.begin(), file.begin() + size);
        Set32(&cut, 4, static_cast<std::uint32_t>(size - 12));
        const ReadResult result = ReadExact(cut);
        if (size == file.size() - 12) {  // only the dictionary's empty extension is cut off
            // A dictionary without its closing extension still reads fully, so this one cut is
            // neither an error nor a skip.
            EXPECT_TRUE(result.ok && result.dictionary.textures.size() == 4 && result.warnings.empty());
            continue;
        }
        // Either outcome passes: an error with text, or fewer than four textures, at least one
        // warning, and whole RGBA for each texture kept.
        if (!result.ok) {
            EXPECT_FALSE(result.error.empty()) << "cut at " << size;
            continue;
        }
        EXPECT_LT(result.dictionary.textures.size(), 4u) << "cut at " << size;
        EXPECT_FALSE(result.warnings.empty()) << "cut at " << size;
        for (const txd::Texture& t : result.dictionary.textures) {
            EXPECT_EQ(t.rgba.size(), std::size_t(t.width) * t.height * 4) << "cut at " << size;
        }
    }
}

TEST(FindChunk, FindsTopLevelChunksAndStopsAtBrokenOnes) {
    const Bytes dictionary = DictionaryFile({Good("alpha")});
    const Bytes file = Join({Chunk(0x0E, Bytes(5)), dictionary});
    std::size_t offset = 99;
    ASSERT_TRUE(txd::FindChunk(file.data(), file.size(), 0x16, &offset));
    // The 0x0E chunk is a 12-byte header plus 5 bytes, so the dictionary starts at 17; offset
    // starts at 99 so a found chunk visibly overwrites it.
    EXPECT_EQ(offset, 17u);
    EXPECT_TRUE(txd::FindChunk(file.data(), file.size(), 0x0E, &offset));
    EXPECT_EQ(offset, 0u);
    EXPECT_FALSE(txd::FindChunk(file.data(), file.size(), 0x15, &offset));  // nested, not top level
    // One byte short, the dictionary overruns the buffer, so the search stops there rather than
    // report it.
    EXPECT_FALSE(txd::FindChunk(file.data(), file.size() - 1, 0x16, &offset));
    EXPECT_FALSE(txd::FindChunk(file.data(), 0, 0x16, &offset));
}

TEST(ReadFile, MissingFileIsAnError) {
    txd::Dictionary dictionary;
    std::string error;
    EXPECT_FALSE(txd::ReadFile("/nonexistent/radio_vc.txd", &dictionary, &error, nullptr));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    // A folder is refused with its own message rather than the open error.
    EXPECT_FALSE(txd::ReadFile("/tmp", &dictionary, &error, nullptr));
    EXPECT_NE(error.find("it is a folder"), std::string::npos) << error;
}

// A pipe with nobody at its other end, a device that reads endlessly: no
// regular file, refused without waiting or reading.
TEST(ReadFile, APipeOrADeviceIsNoRegularFile) {
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array, not a string
    // literal.
    char pattern[] = "/tmp/radio-slider-txd-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    const std::string pipe = folder + "/pipe.txd";
    // A FIFO with no writer would block a reader that opens it, and /dev/zero never ends, so both
    // paths must be refused with nothing read.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    for (const std::string& path : {pipe, std::string("/dev/zero")}) {
        txd::Dictionary dictionary;
        std::string error;
        std::vector<std::uint8_t> bytes;
        EXPECT_FALSE(txd::ReadFileBytes(path, &bytes)) << path;
        EXPECT_TRUE(bytes.empty()) << path;
        EXPECT_FALSE(txd::ReadFile(path, &dictionary, &error, nullptr)) << path;
        EXPECT_NE(error.find("it is no regular file"), std::string::npos) << error;
    }
    // The FIFO is removed first because rmdir only deletes an empty folder.
    std::remove(pipe.c_str());
    rmdir(folder.c_str());
}

}  // namespace
}  // namespace txdtest
