// Reading a dictionary: the chunk walk, the texture native header and the
// choice of pixel layout. Every offset is checked against the end of the
// enclosing chunk before it is read, and nothing is allocated from a size
// field until the bytes it claims are known to be present.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>

#if defined(_WIN32)
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "sim/txd/Format.h"
#include "sim/txd/Pixels.h"
#include "sim/txd/TextureDictionary.h"

namespace txd {
namespace {

using pixels::Layout;

// One chunk as NextChunk found it; when NextChunk returns Next::Chunk, payload + size equals end
// and end lies within the parent range it was given, so later reads between payload and end need
// no further bounds check.
struct Chunk {
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    std::uint32_t stamp = 0;
    std::size_t offset = 0;   // of the header, from the start of the file
    std::size_t payload = 0;  // offset of the payload
    std::size_t end = 0;      // offset just past the payload
};

// Outcome of one NextChunk call: Chunk when a whole chunk fits, End when the cursor sits exactly
// at the parent's end, Broken when a header or payload runs past it; the loops below run while
// Chunk and then tell End from Broken.
enum class Next { Chunk, End, Broken };

// Upper-case hex with a 0x prefix, e.g. 22 gives "0x16"; sixteen characters hold the longest,
// "0xFFFFFFFF", with its NUL.
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// The chunk at *cursor inside [*cursor, end); advances the cursor past it.
Next NextChunk(const std::uint8_t* data, std::size_t* cursor, std::size_t end, Chunk* chunk, std::string* error) {
    // Reaching or passing the parent's end is the only way a walk ends cleanly.
    if (*cursor >= end) return Next::End;
    // The subtraction cannot wrap because the line above returned when *cursor >= end; e.g. 5
    // bytes left before end gives Broken with "5 of 12 bytes".
    if (end - *cursor < format::kChunkHeaderBytes) {
        *error = "chunk header at offset " + std::to_string(*cursor) + " is cut short: " +
                 std::to_string(end - *cursor) + " of 12 bytes";
        return Next::Broken;
    }
    chunk->offset = *cursor;
    chunk->type = bytes::U32(data + *cursor);
    chunk->size = bytes::U32(data + *cursor + 4);
    chunk->stamp = bytes::U32(data + *cursor + 8);
    chunk->payload = *cursor + format::kChunkHeaderBytes;
    // Comparing size with the bytes left, not payload + size with end, keeps a size near 2^32 from
    // wrapping the sum; e.g. payload 20, end 100, size 90: 90 > 80, so Broken. payload <= end
    // holds because the header fitted.
    if (chunk->size > end - chunk->payload) {
        *error = "chunk of type " + Hex(chunk->type) + " at offset " + std::to_string(chunk->offset) + " claims " +
                 std::to_string(chunk->size) + " bytes, only " + std::to_string(end - chunk->payload) +
                 " remain in its parent";
        return Next::Broken;
    }
    // The cursor moves only on success; on Broken it still points at the bad header, and *chunk
    // may hold partly filled fields.
    chunk->end = chunk->payload + chunk->size;
    *cursor = chunk->end;
    return Next::Chunk;
}

// Takes bytes up to the first NUL, or all kNameBytes when none is present; it reads that many
// bytes regardless, so the caller must know the field lies inside the data.
std::string FixedString(const std::uint8_t* field) {
    const auto* text = reinterpret_cast<const char*>(field);
    return std::string(text, std::find(text, text + format::kNameBytes, '\0'));
}

// Lengths are compared first so std::equal never reads past b; each char goes through unsigned
// char because std::tolower of a negative value is undefined.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The 88-byte header of a texture native struct.
struct NativeHeader {
    std::uint32_t platform, filter;
    std::string name, mask;
    // Read as an alpha flag on the older platform (HasAlpha) and as a format code on the newer one
    // (LayoutOf).
    std::uint32_t raster, alphaOrCode;
    std::uint32_t width, height;
    // A compression number (0, 1, 3, 5) on the older platform, flag bits on the newer one.
    std::uint8_t depth, levels, type, compressionOrFlags;
};

// Reads fixed offsets 0 to 87: name at 8, mask at 40, raster flags at 72, then 16-bit width and
// height, so both are at most 65535; the caller has checked that kNativeHeaderBytes are present.
NativeHeader ParseHeader(const std::uint8_t* p) {
    NativeHeader h;
    h.platform = bytes::U32(p);
    h.filter = bytes::U32(p + 4);
    h.name = FixedString(p + 8);
    h.mask = FixedString(p + 40);
    h.raster = bytes::U32(p + 72);
    h.alphaOrCode = bytes::U32(p + 76);
    h.width = bytes::U16(p + 80);
    h.height = bytes::U16(p + 82);
    h.depth = p[84];
    h.levels = p[85];
    h.type = p[86];
    h.compressionOrFlags = p[87];
    return h;
}

// Palette bits win over the layout field, and both palette bits together are refused; otherwise
// the masked layout field picks a direct layout, and any value not listed is unknown.
std::optional<Layout> LayoutFromFlags(std::uint32_t raster) {
    const bool pal8 = raster & format::kPalette8;
    const bool pal4 = raster & format::kPalette4;
    if (pal8 && pal4) return std::nullopt;
    if (pal8) return Layout::Pal8;
    if (pal4) return Layout::Pal4;
    switch (raster & format::kLayoutMask) {
        case format::kLayout1555: return Layout::A1R5G5B5;
        case format::kLayout565: return Layout::R5G6B5;
        case format::kLayout4444: return Layout::A4R4G4B4;
        case format::kLayoutLum8: return Layout::L8;
        case format::kLayout8888: return Layout::B8G8R8A8;
        case format::kLayout888: return Layout::B8G8R8X8;
        case format::kLayout555: return Layout::X1R5G5B5;
        default: return std::nullopt;
    }
}

// On the older platform the compression byte decides: 0 means the raster flags tell the layout, 1,
// 3 and 5 mean DXT. On the newer one a DXT format code decides first; a compressed flag with no
// known DXT code is refused rather than read by its flags.
std::optional<Layout> LayoutOf(const NativeHeader& h) {
    if (h.platform == format::kPlatformOlder) {
        switch (h.compressionOrFlags) {
            case 0: return LayoutFromFlags(h.raster);
            case 1: return Layout::Dxt1;
            case 3: return Layout::Dxt3;
            case 5: return Layout::Dxt5;
            default: return std::nullopt;
        }
    }
    if (h.alphaOrCode == format::kCodeDxt1) return Layout::Dxt1;
    if (h.alphaOrCode == format::kCodeDxt3) return Layout::Dxt3;
    if (h.alphaOrCode == format::kCodeDxt5) return Layout::Dxt5;
    if (h.compressionOrFlags & format::kFlagCompressed) return std::nullopt;
    return LayoutFromFlags(h.raster);
}

// The newer platform keeps alpha in a flag bit; the older one keeps it in a whole word, where any
// nonzero value counts.
bool HasAlpha(const NativeHeader& h) {
    if (h.platform == format::kPlatformOlder) return h.alphaOrCode != 0;
    return h.compressionOrFlags & format::kFlagHasAlpha;
}

// Why the raster cannot be decoded, or empty when it can.
std::string CheckRaster(const NativeHeader& h, const std::optional<Layout>& layout) {
    // The order matters: the layout must be known before depth is compared, and ReadNativeStruct
    // dereferences the layout only once this returns empty.
    if (h.name.empty()) return "it has no name";
    if (!layout) {
        return "unknown raster format (flags " + Hex(h.raster) + ", " +
               (h.platform == format::kPlatformOlder ? "compression " + std::to_string(h.compressionOrFlags)
                                                     : "format code " + Hex(h.alphaOrCode)) +
               ")";
    }
    if (h.width == 0 || h.height == 0) {
        return "size " + std::to_string(h.width) + "x" + std::to_string(h.height) + " is empty";
    }
    if (h.levels == 0) return "it has no mipmap levels";
    // Its pixels as RGBA are one block of memory: in a 32-bit process one of
    // 65535 x 65535 would take more bytes than a block can count.
    const std::uint64_t rgbaBytes = std::uint64_t(h.width) * h.height * 4;
    // On a 64-bit build the largest header, 65535 x 65535 x 4, is far below the limit. On a 32-bit
    // one, 32768 x 16384 needs 2^31 bytes, one past the limit, and is refused as 2048 MiB.
    if (rgbaBytes > std::uint64_t(std::numeric_limits<std::ptrdiff_t>::max())) {
        return "its " + std::to_string(h.width) + "x" + std::to_string(h.height) + " pixels take " +
               std::to_string(rgbaBytes >> 20) + " MiB as RGBA, more than this build can hold";
    }
    // A 4-bit raster may state either depth: its level's byte count tells its form.
    if (*layout == Layout::Pal4) {
        if (h.depth != 4 && h.depth != 8)
            return "depth " + std::to_string(h.depth) + " does not match format PAL4 (4 or 8 bits)";
        return {};
    }
    // When DepthBits gives 0 for a layout, the stored depth is not compared.
    const unsigned depth = pixels::DepthBits(*layout);
    if (depth != 0 && h.depth != depth) {
        return "depth " + std::to_string(h.depth) + " does not match format " + pixels::Name(*layout) + " (" +
               std::to_string(depth) + " bits)";
    }
    return {};
}

// The form of a 4-bit raster: one index a byte when level 0 holds a byte for
// every pixel, else two a byte. (A single pixel reads the same either way.)
Layout Pal4Form(const NativeHeader& h, std::uint32_t level0Bytes) {
    // The 64-bit product cannot overflow. E.g. 8x8: a level 0 of 64 bytes gives Pal4Wide, one of
    // 32 gives Pal4; a 1x1 raster stays Pal4 whatever its count.
    const std::uint64_t pixelCount = std::uint64_t(h.width) * h.height;
    return pixelCount > 1 && level0Bytes >= pixelCount ? Layout::Pal4Wide : Layout::Pal4;
}

// File offsets of the palette and level 0 and level 0's byte count, filled by LocateLevels and
// valid only after it returns empty.
struct Raster {
    std::size_t palette = 0;  // offsets into the file
    std::size_t level0 = 0;
    std::uint32_t level0Bytes = 0;
};

// Walks the palette and every level's byte count within [start, end).
std::string LocateLevels(const std::uint8_t* data, std::size_t start, std::size_t end, const NativeHeader& h,
                         Layout layout, Raster* raster) {
    // The caller passes start <= end, so each "end - cursor" below cannot wrap. Every level is
    // checked and stepped over, but only level 0 is recorded; a cut-short later level still
    // refuses the texture.
    std::size_t cursor = start;
    const std::size_t paletteBytes = pixels::PaletteBytes(layout);
    if (end - cursor < paletteBytes) return "palette is cut short";
    raster->palette = cursor;
    cursor += paletteBytes;
    // levels is a byte, so at most 255 levels are walked.
    for (unsigned level = 0; level < h.levels; ++level) {
        if (end - cursor < 4) return "byte count of level " + std::to_string(level) + " is cut short";
        const std::uint32_t count = bytes::U32(data + cursor);
        cursor += 4;
        // As in NextChunk, the count is compared with the bytes left so cursor + count cannot
        // overflow.
        if (count > end - cursor) {
            return "level " + std::to_string(level) + " claims " + std::to_string(count) + " bytes, " +
                   std::to_string(end - cursor) + " remain";
        }
        if (level == 0) {
            raster->level0 = cursor;
            raster->level0Bytes = count;
        }
        cursor += count;
    }
    return {};
}

// Reads one dictionary chunk out of data_; warnings_ may be null, and then Warn drops its
// messages.
class Reader {
public:
    Reader(const std::uint8_t* data, std::vector<std::string>* warnings) : data_(data), warnings_(warnings) {}

    bool ReadDictionary(const Chunk& dictionary, Dictionary* out, std::string* error);

private:
    void Warn(const std::string& message) {
        if (warnings_) warnings_->push_back(message);
    }
    // One-based for people: index 0 reads "texture 1"; the name is escaped with Printable and left
    // out when empty.
    std::string Label(std::size_t index, const std::string& name) const {
        return "texture " + std::to_string(index + 1) + (name.empty() ? "" : " \"" + Printable(name) + "\"");
    }
    // False with a reason (and the name, when known) for a texture to skip.
    bool ReadNative(const Chunk& native, Texture* texture, std::string* reason);
    bool ReadNativeStruct(const Chunk& body, Texture* texture, std::string* reason);
    void AddTexture(std::size_t index, Texture texture, Dictionary* out);

    const std::uint8_t* data_;
    std::vector<std::string>* warnings_;
};

bool Reader::ReadNativeStruct(const Chunk& body, Texture* texture, std::string* reason) {
    // Checked before ParseHeader reads its 88 fixed bytes, which must all lie within the struct.
    if (body.size < format::kNativeHeaderBytes) {
        *reason = "its struct holds " + std::to_string(body.size) + " bytes, fewer than the 88 of a header";
        return false;
    }
    const NativeHeader h = ParseHeader(data_ + body.payload);
    // Set before any later refusal so that ReadDictionary's skip warning can name the texture.
    texture->name = h.name;
    if (h.platform != format::kPlatformOlder && h.platform != format::kPlatformNewer) {
        *reason = "platform " + std::to_string(h.platform) + " is neither 8 nor 9";
        return false;
    }
    const std::optional<Layout> layout = LayoutOf(h);
    *reason = CheckRaster(h, layout);
    if (!reason->empty()) return false;
    Raster raster;
    *reason = LocateLevels(data_, body.payload + format::kNativeHeaderBytes, body.end, h, *layout, &raster);
    if (!reason->empty()) return false;
    Layout form = *layout;
    // The 4-bit form can only be told once level 0's byte count is known, which is why this
    // follows LocateLevels.
    if (form == Layout::Pal4) form = Pal4Form(h, raster.level0Bytes);
    const std::uint64_t needed = pixels::LevelBytes(form, h.width, h.height);
    // Too few bytes refuse the texture; more than needed only warns, and Decode is still given the
    // full count.
    if (raster.level0Bytes < needed) {
        *reason = "level 0 holds " + std::to_string(raster.level0Bytes) + " bytes, " + std::to_string(needed) +
                  " needed for " + std::to_string(h.width) + "x" + std::to_string(h.height) + " " +
                  pixels::Name(form);
        return false;
    }
    if (raster.level0Bytes > needed) {
        Warn("texture \"" + Printable(texture->name) + "\": level 0 holds " + std::to_string(raster.level0Bytes) +
             " bytes, " + std::to_string(needed) + " expected; the rest is ignored");
    }
    if (form == Layout::Pal4Wide) {
        // needed <= level0Bytes here, so this scans only bytes LocateLevels placed inside the
        // struct.
        const std::size_t high = std::count_if(data_ + raster.level0, data_ + raster.level0 + needed,
                                               [](std::uint8_t index) { return index > 15; });
        if (high > 0) {
            Warn("texture \"" + Printable(texture->name) + "\": " + std::to_string(high) +
                 " pixels have 4-bit palette indices above 15; their low 4 bits are used");
        }
    }
    texture->maskName = h.mask;
    texture->platform = h.platform;
    texture->rasterFormat = h.raster;
    texture->format = pixels::Name(form);
    texture->width = h.width;
    texture->height = h.height;
    texture->levels = h.levels;
    // Only level 0 is decoded; levels records how many the file holds.
    pixels::Decode(form, data_ + raster.level0, raster.level0Bytes, data_ + raster.palette,
                   pixels::PaletteBytes(form), h.width, h.height, HasAlpha(h), &texture->rgba);
    return true;
}

// On Broken, NextChunk has already written reason. A texture whose struct decodes is still refused
// when a later child is broken, with NextChunk's message as the reason.
bool Reader::ReadNative(const Chunk& native, Texture* texture, std::string* reason) {
    std::size_t cursor = native.payload;
    Chunk child;
    const Next next = NextChunk(data_, &cursor, native.end, &child, reason);
    if (next == Next::Broken) return false;
    if (next == Next::End || child.type != format::kStruct) {
        *reason = "it does not start with a struct";
        return false;
    }
    if (!ReadNativeStruct(child, texture, reason)) return false;
    // The rest (the extension, anything unknown) is skipped, but must be well formed.
    Chunk rest;
    Next more;
    while ((more = NextChunk(data_, &cursor, native.end, &rest, reason)) == Next::Chunk) {
    }
    // Empty body: the loop only walks the chunks, checking that each fits.
    return more == Next::End;
}

// index is the native's position among the dictionary's natives, not its place in out->textures.
// The first texture of a name wins, whatever the case of later ones.
void Reader::AddTexture(std::size_t index, Texture texture, Dictionary* out) {
    for (const Texture& earlier : out->textures) {
        if (SameName(earlier.name, texture.name)) {
            Warn(Label(index, texture.name) + ": skipped: the name is already taken by an earlier texture");
            return;
        }
    }
    out->textures.push_back(std::move(texture));
}

bool Reader::ReadDictionary(const Chunk& dictionary, Dictionary* out, std::string* error) {
    std::size_t cursor = dictionary.payload;
    Chunk child;
    const Next first = NextChunk(data_, &cursor, dictionary.end, &child, error);
    if (first == Next::Broken) return false;
    // The struct must hold 4 bytes, though only its first 2 are read, as the count.
    if (first == Next::End || child.type != format::kStruct || child.size < 4) {
        *error = "texture dictionary does not start with its 4-byte struct";
        return false;
    }
    const std::uint32_t count = bytes::U16(data_ + child.payload);
    // Kept as stored; VersionOf turns a stamp into a version.
    out->versionStamp = dictionary.stamp;
    std::size_t natives = 0;
    Next next;
    while ((next = NextChunk(data_, &cursor, dictionary.end, &child, error)) == Next::Chunk) {
        // Other children, such as the extension, are only walked for their structure.
        if (child.type != format::kTextureNative) continue;
        // natives counts every native, even those past count, so natives - 1 is this one's index;
        // e.g. with count 2, the third native is warned as "texture 3: ignored".
        if (natives++ >= count) {
            Warn(Label(natives - 1, "") + ": ignored: the dictionary counts only " + std::to_string(count));
            continue;
        }
        Texture texture;
        std::string reason;
        if (ReadNative(child, &texture, &reason)) {
            AddTexture(natives - 1, std::move(texture), out);
        } else {
            Warn(Label(natives - 1, texture.name) + ": skipped: " + reason);
        }
    }
    // A broken chunk anywhere fails the whole dictionary, even after textures were read; Read then
    // empties it.
    if (next == Next::Broken) return false;
    // Fewer natives than counted is only warned.
    if (natives < count) {
        Warn("the dictionary counts " + std::to_string(count) + " textures but holds " + std::to_string(natives));
    }
    return true;
}

}  // namespace

// Walks top-level chunks only and stops silently at the first broken one, so a chunk of the type
// after it is not found. *offset is the header's offset, not the payload's.
bool FindChunk(const std::uint8_t* data, std::size_t size, std::uint32_t type, std::size_t* offset) {
    std::size_t cursor = 0;
    Chunk chunk;
    std::string ignored;
    while (NextChunk(data, &cursor, size, &chunk, &ignored) == Next::Chunk) {
        if (chunk.type == type) {
            *offset = chunk.offset;
            return true;
        }
    }
    return false;
}

bool Read(const std::uint8_t* data, std::size_t size, Dictionary* dictionary, std::string* error,
          std::vector<std::string>* warnings) {
    *dictionary = Dictionary{};
    if (size == 0) {
        *error = "the file is empty";
        return false;
    }
    static const std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Caught before the chunk walk so that a picture gets this message instead of a chunk error.
    if (size >= sizeof kPngSignature && std::equal(kPngSignature, kPngSignature + 8, data)) {
        *error = "the file is a PNG picture, not a texture dictionary";
        return false;
    }
    std::size_t cursor = 0;
    Chunk chunk;
    Next next;
    // Chunks before the first dictionary chunk are skipped; later ones are never looked at.
    while ((next = NextChunk(data, &cursor, size, &chunk, error)) == Next::Chunk) {
        if (chunk.type == format::kTextureDictionary) {
            Reader reader(data, warnings);
            if (reader.ReadDictionary(chunk, dictionary, error)) return true;
            *dictionary = Dictionary{};
            return false;
        }
    }
    // On Broken, NextChunk has already set error, so only a clean end gets this message.
    if (next == Next::End) *error = "no texture dictionary chunk (type 0x16) in the file";
    return false;
}

namespace {

// The file opened for reading where it is a regular file, else null with errno
// set (EISDIR for a folder, ENODEV for a pipe, a device or the like). A pipe
// never blocks the open.
std::FILE* OpenRegularFile(const std::string& path) {
#if defined(_WIN32)
    // The path is UTF-8; what stands there is judged from a handle that reads
    // nothing, so that a pipe is never waited on.
    const std::wstring wide = std::filesystem::path(std::u8string(path.begin(), path.end())).native();
    // With no access rights the handle only queries what stands at the path;
    // FILE_FLAG_BACKUP_SEMANTICS lets it open a folder too.
    HANDLE probe = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // When the probe fails, as for a missing file, _wfopen below fails in turn and sets errno
    // itself.
    if (probe != INVALID_HANDLE_VALUE) {
        const DWORD type = GetFileType(probe);
        BY_HANDLE_FILE_INFORMATION info{};
        const bool folder = type == FILE_TYPE_DISK && GetFileInformationByHandle(probe, &info) &&
                            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        CloseHandle(probe);
        if (folder || type != FILE_TYPE_DISK) {
            errno = folder ? EISDIR : ENODEV;
            return nullptr;
        }
    }
    return _wfopen(wide.c_str(), L"rb");
#else
    // O_NONBLOCK keeps the open of a pipe with no writer from waiting; it is cleared again only
    // once the descriptor is known to be a regular file.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    struct stat status {};
    int failure = 0;
    // Each check runs only when the one before passed, and failure keeps the first errno.
    if (fstat(descriptor, &status) != 0) failure = errno;
    else if (S_ISDIR(status.st_mode)) failure = EISDIR;
    else if (!S_ISREG(status.st_mode)) failure = ENODEV;
    else if (fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) failure = errno;
    // On success the FILE takes over the descriptor; otherwise it is closed here, and errno is
    // restored after close, which could change it.
    std::FILE* file = failure == 0 ? fdopen(descriptor, "rb") : nullptr;
    if (file == nullptr) {
        // failure is still 0 only when fdopen itself failed, so its errno is taken.
        if (failure == 0) failure = errno;
        close(descriptor);
        errno = failure;
    }
    return file;
#endif
}

}  // namespace

// Appends to *bytes without clearing it; ReadFile passes an empty vector. On false, errno tells
// why the open failed.
bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>* bytes) {
    std::FILE* file = OpenRegularFile(path);
    if (file == nullptr) return false;
    // Read into one block of the file's size: growing it as it fills would
    // hold the bytes twice at each step.
#if defined(_WIN32)
    struct _stat64 status {};
    const bool sized = _fstat64(_fileno(file), &status) == 0;
#else
    struct stat status {};
    const bool sized = fstat(fileno(file), &status) == 0;
#endif
    // Reserves only when the size is known, above zero and fits beside what the vector holds; a
    // size of 0 still reads whatever comes.
    if (sized && status.st_size > 0 && std::uint64_t(status.st_size) <= bytes->max_size() - bytes->size())
        bytes->reserve(bytes->size() + std::size_t(status.st_size));
    std::uint8_t chunk[65536];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes->insert(bytes->end(), chunk, chunk + got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed;
}

bool ReadFile(const std::string& path, Dictionary* dictionary, std::string* error,
              std::vector<std::string>* warnings) {
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(path, &bytes)) {
        *error = errno == EISDIR   ? std::string("cannot read the file: it is a folder")
                 : errno == ENODEV ? std::string("cannot read the file: it is no regular file")
                                   : std::string("cannot open the file: ") + std::strerror(errno);
        return false;
    }
    return Read(bytes.data(), bytes.size(), dictionary, error, warnings);
}

std::string Printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A linear scan; since AddTexture keeps names unique ignoring case, at most one texture can match.
const Texture* Find(const Dictionary& dictionary, const std::string& name) {
    for (const Texture& texture : dictionary.textures) {
        if (SameName(texture.name, name)) return &texture;
    }
    return nullptr;
}

}  // namespace txd
