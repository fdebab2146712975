/*
 * Loads a PNG file whole into memory and checks it before any decoder reads it. ReadWholeFile caps
 * and reads the bytes, ReadPngChunks then checks the signature, and WalkChunks follows the
 * length-prefixed chunks to IEND. Along the way it checks bounds and CRCs, gathers the header,
 * palette and colour-space facts into PngFacts, and passes the declared size to SizeProblem.
 * ReadPngSize reuses this path without warnings, and PaletteProblem later checks a decoder's
 * highest palette index against the palette count the walk recorded.
 */
#include "tools/pack/PngChunks.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "os/SystemPath.h"
#include "tools/pack/PngFile.h"
#include "tools/pack/PngLimits.h"

namespace pack {
namespace {

constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kSignatureBytes = sizeof kSignature;
constexpr std::uint32_t kLongestChunk = 0x7FFFFFFF;  // a chunk's length is 31 bits
constexpr const char* kCutShort = "the file ends before the picture does";

std::uint32_t Be32(const std::uint8_t* bytes) {
    // Big-endian, as PNG stores its numbers: the bytes 00 00 01 00 give 256.
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

// The CRC-32 of PNG chunks (the polynomial 0xEDB88320, reflected).
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t count) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is XORed in only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

std::FILE* OpenForReading(const std::string& path) {
#if defined(_WIN32)
    // Windows opens the wide path from fileio::PathOf, since a narrow fopen path cannot carry
    // every file name there.
    return _wfopen(fileio::PathOf(path).c_str(), L"rb");
#else
    return std::fopen(path.c_str(), "rb");
#endif
}

// The open file's size in bytes, or -1.
std::int64_t SizeOf(std::FILE* file) {
#if defined(_WIN32)
    // 64-bit seek and tell avoid long's range on large files; rewinding afterwards lets fread
    // start at byte 0.
    if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
    const std::int64_t size = _ftelli64(file);
    if (_fseeki64(file, 0, SEEK_SET) != 0) return -1;
#else
    if (fseeko(file, 0, SEEK_END) != 0) return -1;
    const std::int64_t size = ftello(file);
    if (fseeko(file, 0, SEEK_SET) != 0) return -1;
#endif
    return size;
}

// The file's bytes, or why not. Only what the tool lists as a regular file
// reaches here; one larger than any picture the tool packs is not read.
std::string ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* bytes) {
    if (const std::string reason = fileio::PathTooLong(path); !reason.empty()) return "cannot read the file: " + reason;
    std::FILE* file = OpenForReading(path);
    if (file == nullptr) return std::string("cannot read the file: ") + std::strerror(errno);
    const std::int64_t size = SizeOf(file);
    std::string problem;
    if (size < 0) {
        problem = "cannot read the file: its size is unknown";
    } else if (std::uint64_t(size) > kMaxPngFileBytes) {
        problem = "cannot read the file: it holds " + std::to_string(size) +
                  " bytes, more than any picture the tool packs";
    } else {
        try {
            bytes->resize(std::size_t(size));
            // Shrinks to the count fread returned, so a file that shrank after it was measured
            // leaves only the bytes actually read.
            bytes->resize(std::fread(bytes->data(), 1, bytes->size(), file));
            if (std::ferror(file)) problem = std::string("cannot read the file: ") + std::strerror(errno);
        } catch (const std::bad_alloc&) {
            problem = "not enough memory to read the file: it holds " + MibText(std::uint64_t(size));
        }
    }
    // The file is closed on every path once it was opened.
    std::fclose(file);
    return problem;
}

// Walks the chunks after the signature up to IEND (see ReadPngChunks). The
// declared size is judged where libpng judges it: when the first IDAT chunk
// starts, before its length is looked at.
std::string WalkChunks(const std::vector<std::uint8_t>& file, PngFacts* facts, std::vector<std::string>* warnings) {
    std::size_t at = kSignatureBytes;
    bool sizeJudged = false;
    for (bool first = true;; first = false) {
        if (file.size() - at < 8) return kCutShort;
        const std::uint32_t length = Be32(&file[at]);
        const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
        // The size is judged before this IDAT's length is checked, so an oversized picture is
        // refused for its size even if the file is cut short.
        if (type == "IDAT" && !sizeJudged) {
            sizeJudged = true;
            if (std::string problem = SizeProblem(facts->width, facts->height, file.size()); !problem.empty())
                return problem;
        }
        // A chunk needs its 8-byte header, its data and a 4-byte CRC; length + 4 is widened to 64
        // bits so it cannot wrap.
        if (length > kLongestChunk || file.size() - at - 8 < std::uint64_t(length) + 4) return kCutShort;
        const std::uint8_t* data = &file[at + 8];
        // The CRC covers the type and the data (length + 4 bytes from the type) and is stored just
        // after the data.
        const bool sound = Crc32(&file[at + 4], length + 4) == Be32(data + length);
        // Bit 5 of the first type letter is clear for an uppercase letter, which marks a critical
        // chunk: the 'I' of IHDR is critical and the 'g' of gAMA is ancillary.
        const bool critical = (type[0] & 0x20) == 0;
        if (!sound && critical) return "the picture is damaged: " + type + ": CRC error";
        if (!sound && warnings != nullptr) warnings->push_back(type + ": CRC error");
        // Checked after the CRC, so a damaged IHDR reports its CRC error first.
        if (first && (type != "IHDR" || length != 13)) return "the picture is damaged: IHDR: missing";
        if (type == "IHDR") {
            facts->width = Be32(data);
            facts->height = Be32(data + 4);
            facts->bitDepth = data[8];
            facts->colourType = data[9];
        } else if (type == "PLTE") {
            // Any leftover bytes are dropped: a 10-byte palette counts 3 entries.
            facts->paletteColours = length / 3;
        } else if (type == "sRGB" && sound) {
            facts->srgb = true;
        } else if (type == "gAMA" && sound && length == 4) {
            facts->gamma = Be32(data);
        } else if (type == "IEND") {
            // A picture that reaches IEND without an IDAT has its size judged here.
            return sizeJudged ? std::string() : SizeProblem(facts->width, facts->height, file.size());
        }
        // 12 is the length, type and CRC fields, 4 bytes each.
        at += 12 + std::size_t(length);
    }
}

}  // namespace

bool ReadPngChunks(const std::string& path, std::vector<std::uint8_t>* bytes, PngFacts* facts, std::string* error,
                   std::vector<std::string>* warnings) {
    *error = ReadWholeFile(path, bytes);
    if (error->empty() && bytes->empty()) *error = "the file is empty, not a PNG picture";
    if (!error->empty()) return false;
    if (bytes->size() < kSignatureBytes || std::memcmp(bytes->data(), kSignature, kSignatureBytes) != 0) {
        *error = "the file is not a PNG picture (it does not start with the PNG signature)";
        return false;
    }
    *facts = PngFacts{};
    *error = WalkChunks(*bytes, facts, warnings);
    return error->empty();
}

bool ReadPngSize(const std::string& path, std::uint32_t* width, std::uint32_t* height, std::string* error) {
    std::vector<std::uint8_t> bytes;
    PngFacts facts;
    // No warnings are passed, so a size query stays silent about ancillary CRC errors.
    if (!ReadPngChunks(path, &bytes, &facts, error, nullptr)) return false;
    *width = facts.width;
    *height = facts.height;
    return true;
}

std::string PaletteProblem(const PngFacts& facts, std::uint32_t highestIndex) {
    // Indices run from 0 to paletteColours - 1: a 4-entry palette accepts 3 and refuses 4, and an
    // empty palette refuses every index.
    if (highestIndex < facts.paletteColours) return {};
    return "the picture is damaged: its pixels use palette index " + std::to_string(highestIndex) +
           ", but its palette holds " + std::to_string(facts.paletteColours) +
           (facts.paletteColours == 1 ? " colour" : " colours");
}

}  // namespace pack
