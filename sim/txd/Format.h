// Numbers of the dictionary format shared by the reader and the writer.
#pragma once

#include <cstdint>

#include "sim/txd/Bytes.h"

namespace txd::format {

constexpr std::uint32_t kStruct = 0x01;
constexpr std::uint32_t kExtension = 0x03;
constexpr std::uint32_t kTextureNative = 0x15;
constexpr std::uint32_t kTextureDictionary = 0x16;

constexpr std::size_t kChunkHeaderBytes = 12;
constexpr std::size_t kNativeHeaderBytes = 88;
constexpr std::size_t kNameBytes = 32;

constexpr std::uint32_t kPlatformOlder = 8;  // III, VC
constexpr std::uint32_t kPlatformNewer = 9;  // SA

// Raster format flags.
constexpr std::uint32_t kLayoutMask = 0x0F00;
constexpr std::uint32_t kLayout1555 = 0x100;
constexpr std::uint32_t kLayout565 = 0x200;
constexpr std::uint32_t kLayout4444 = 0x300;
constexpr std::uint32_t kLayoutLum8 = 0x400;
constexpr std::uint32_t kLayout8888 = 0x500;
constexpr std::uint32_t kLayout888 = 0x600;
constexpr std::uint32_t kLayout555 = 0xA00;
constexpr std::uint32_t kAutoMipmaps = 0x1000;
constexpr std::uint32_t kPalette8 = 0x2000;
constexpr std::uint32_t kPalette4 = 0x4000;
constexpr std::uint32_t kHasMipmaps = 0x8000;

// Pixel format codes of the newer platform.
constexpr std::uint32_t kCodeA8R8G8B8 = 21;
constexpr std::uint32_t kCodeDxt1 = bytes::FourCC('D', 'X', 'T', '1');
constexpr std::uint32_t kCodeDxt3 = bytes::FourCC('D', 'X', 'T', '3');
constexpr std::uint32_t kCodeDxt5 = bytes::FourCC('D', 'X', 'T', '5');

// Flags byte of the newer platform.
constexpr std::uint8_t kFlagHasAlpha = 0x01;
constexpr std::uint8_t kFlagCompressed = 0x08;

constexpr std::uint8_t kRasterTypeTexture = 4;

}  // namespace txd::format
