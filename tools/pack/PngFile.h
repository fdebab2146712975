// PNG files as 8-bit RGBA images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/txd/TextureDictionary.h"

namespace pack {

// Any PNG (grey, grey and alpha, palette, RGB, RGBA; 1 to 16 bits a sample;
// interlaced or not) as 8-bit RGBA, the samples as stored: 16-bit samples
// scaled to 8 bits (v × 255 / 65535, rounded), a palette or transparency
// chunk made into RGBA. No gamma is converted unless the file declares one
// other than the 1/2.2 the game's textures carry, by a gAMA chunk without an
// sRGB chunk: then each colour sample s (0 to 1) becomes s^(1 / (2.2 gamma)),
// computed from the 16-bit samples. False with a message for a file that
// is empty, not a PNG, cut short or damaged (its chunks are walked first,
// PngChunks.h), for pixels whose palette index lies past the palette, and
// for pixels whose memory cannot be had; a picture larger than
// kLimits.side, or larger than a file of its size can hold, is refused
// before its pixels are allocated. Warnings about a readable file (a
// damaged ancillary chunk) go to warnings. PngFile.cpp (libpng) on Linux,
// PngFileWic.cpp (Windows' codec) on Windows.
bool ReadPng(const std::string& path, txd::Image* image, std::string* error, std::vector<std::string>* warnings);

// The picture's width and height as its header declares them, no pixel
// decoded; false with ReadPng's message for a file ReadPng would refuse by
// its chunks or its size (PngChunks.cpp, for both readers).
bool ReadPngSize(const std::string& path, std::uint32_t* width, std::uint32_t* height, std::string* error);

// An 8-bit RGBA picture as the bytes of a PNG file. False with a message.
bool EncodePng(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba,
               std::vector<std::uint8_t>* bytes, std::string* error);

}  // namespace pack
