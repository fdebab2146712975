// A PNG file read whole and its chunks walked before any decoder sees a byte,
// the same for both readers (libpng's and Windows' codec): the signature,
// every chunk's length against what is left of the file (so that no chunk's
// claim is held in memory), the CRCs, the declared size against the limits,
// and the facts the readers need from the chunks. The words are libpng's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

// What the chunks say.
struct PngFacts {
    std::uint32_t width = 0, height = 0;
    std::uint8_t bitDepth = 0, colourType = 0;
    std::uint32_t paletteColours = 0;  // the entries of the PLTE chunk
    bool srgb = false;
    std::uint32_t gamma = 0;  // of a gAMA chunk, in 1/100000; 0 for none
};

// The PNG colour type of a palette picture.
inline constexpr std::uint8_t kPaletteColourType = 3;

// Reads the file whole and walks its chunks up to IEND: true with its bytes
// and facts, or false with why the tool refuses it: a file that is empty,
// larger than any picture the tool packs (before it is read), no PNG, cut
// short (a chunk the file ends inside of), damaged (a bad CRC of a critical
// chunk, a first chunk other than IHDR), or that declares a size the limits
// refuse (judged where libpng judges it, when the first IDAT chunk starts).
// A bad CRC of an ancillary chunk is a warning (when warnings is given),
// and its facts are not taken.
bool ReadPngChunks(const std::string& path, std::vector<std::uint8_t>* bytes, PngFacts* facts, std::string* error,
                   std::vector<std::string>* warnings);

// Empty when every pixel's palette index lies within the palette; else the
// refusal, in the same words for both readers.
std::string PaletteProblem(const PngFacts& facts, std::uint32_t highestIndex);

}  // namespace pack
