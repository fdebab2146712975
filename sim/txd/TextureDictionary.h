// The host's texture-dictionary files: reading them into decoded images and
// writing them from images. A file from a user is outside input: the reader
// checks every size against the bytes present and never trusts a count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/Edition.h"

namespace txd {

// One texture, its level 0 decoded to 8-bit RGBA (rows top to bottom).
struct Texture {
    std::string name;         // as stored; lookups ignore case
    std::string maskName;
    std::uint32_t platform = 0;      // 8 older PC platform (III, VC), 9 newer (SA)
    std::uint32_t rasterFormat = 0;  // raster format flags as stored
    std::string format;              // "8888", "888", "565", "1555", "4444", "555", "L8", "PAL8", "PAL4", "DXT1", "DXT3", "DXT5"
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t levels = 0;        // mipmap levels stored
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

struct Dictionary {
    std::uint32_t versionStamp = 0;
    std::vector<Texture> textures;  // in file order; a name stored twice keeps its first texture
};

// Reads a whole file held in memory. False with a message for a file that is
// not a texture dictionary or is cut short in its structure; a texture that
// cannot be decoded is skipped with a warning and the others are kept.
bool Read(const std::uint8_t* data, std::size_t size, Dictionary* dictionary, std::string* error,
          std::vector<std::string>* warnings);
bool ReadFile(const std::string& path, Dictionary* dictionary, std::string* error, std::vector<std::string>* warnings);

// A whole file's bytes; false for a missing or unreadable file, a folder, or
// anything else that is no regular file (a pipe, a device), which is never waited on.
bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>* bytes);

// The texture of that name, ignoring case, or null.
const Texture* Find(const Dictionary& dictionary, const std::string& name);

// The format version a chunk's version stamp stands for: 0x30000 +
// ((stamp >> 14) & 0x3FF00) + ((stamp >> 16) & 0x3F) for a stamp with upper
// bits (0x1803FFFF is 0x36003), else the stamp itself (the old-style 0x310).
inline std::uint32_t VersionOf(std::uint32_t stamp) {
    if ((stamp >> 16) == 0) return stamp;
    return 0x30000 + ((stamp >> 14) & 0x3FF00) + ((stamp >> 16) & 0x3F);
}

// Text from a file (a texture name) fit to print: quotes, backslashes and
// bytes outside printable ASCII escaped as in a JSON string, so an escape
// sequence in a name cannot act on a terminal.
std::string Printable(const std::string& text);

enum class Encoding { B8G8R8A8, DXT1, DXT3, DXT5 };

struct Image {
    std::string name;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

// What keeps the image from being written with the encoding (a name that is
// empty or longer than 31 characters, a DXT size that is no multiple of 4...),
// or empty when nothing does.
std::string ImageProblem(const Image& image, Encoding encoding);

// Writes a dictionary of the images with the edition's platform and version
// stamp (III 0x0800FFFF, platform 8; VC 0x1003FFFF, platform 8; SA 0x1803FFFF,
// platform 9), each raster 8888 or DXT-compressed, with the full mipmap chain
// when mipmaps is set. False with a message for images it cannot write.
bool Write(const std::vector<Image>& images, Edition edition, Encoding encoding, bool mipmaps,
           std::vector<std::uint8_t>* file, std::string* error);

// Offset of the first chunk of the type among the top-level chunks of a file,
// or false (used by the host's stream operations).
bool FindChunk(const std::uint8_t* data, std::size_t size, std::uint32_t type, std::size_t* offset);

}  // namespace txd
