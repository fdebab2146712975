// Writing a dictionary for one edition.
//
// Choices of this writer:
// - filter and addressing 0x1102 (linear, wrap/wrap), or 0x1106 (linear
//   between linear mipmaps, wrap/wrap) when the mipmap chain is written;
// - 8888 rasters: layout flag 0x500, depth 32;
// - DXT rasters: width and height must be multiples of 4 (an image of another
//   size is refused rather than padded, so the stored size is the image's
//   own); the smaller mipmap levels take whole 4x4 blocks as usual. Layout
//   flag 0x200 (565) for opaque DXT1, 0x100 (1555) for DXT1 with transparent
//   pixels, 0x300 (4444) for DXT3 and DXT5; depth 16;
// - has-alpha: DXT1 when a pixel's alpha is below 128 (the encoder makes such
//   pixels transparent), otherwise when a pixel's alpha is below 255;
// - the dictionary's device id is 1 on platform 8 and 2 on platform 9.
#include <algorithm>
#include <cctype>
#include <limits>
#include <utility>

#include "sim/txd/Format.h"
#include "sim/txd/Pixels.h"
#include "sim/txd/TextureDictionary.h"

namespace txd {
namespace {

using pixels::Layout;

struct Target {
    std::uint32_t stamp;
    std::uint32_t platform;
};

Target TargetOf(Edition edition) {
    switch (edition) {
        case Edition::III: return {0x0800FFFF, format::kPlatformOlder};
        case Edition::VC: return {0x1003FFFF, format::kPlatformOlder};
        case Edition::SA: break;
    }
    return {0x1803FFFF, format::kPlatformNewer};
}

Layout LayoutOf(Encoding encoding) {
    switch (encoding) {
        case Encoding::DXT1: return Layout::Dxt1;
        case Encoding::DXT3: return Layout::Dxt3;
        case Encoding::DXT5: return Layout::Dxt5;
        case Encoding::B8G8R8A8: break;
    }
    return Layout::B8G8R8A8;
}

// The sizes of the levels of an image's chain: the image's own, and with
// mipmaps each half the one before (down to 1) until 1x1.
std::vector<std::pair<std::uint32_t, std::uint32_t>> LevelSizes(const Image& image, bool mipmaps) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes{{image.width, image.height}};
    while (mipmaps && (sizes.back().first > 1 || sizes.back().second > 1))
        sizes.emplace_back(std::max(1u, sizes.back().first / 2), std::max(1u, sizes.back().second / 2));
    return sizes;
}

// Whether a pixel's alpha lies below the limit. The smaller levels' pixels
// are means of these, so none of theirs lies below it when none of these does.
bool AnyAlphaBelow(const std::vector<std::uint8_t>& rgba, std::uint8_t limit) {
    for (std::size_t i = 3; i < rgba.size(); i += 4) {
        if (rgba[i] < limit) return true;
    }
    return false;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string CheckImage(const Image& image, Layout layout) {
    if (image.name.empty() || image.name.size() > 31) return "a name of 1 to 31 characters is needed";
    if (image.name.find('\0') != std::string::npos) return "the name holds a NUL character";
    if (image.width == 0 || image.height == 0 || image.width > 65535 || image.height > 65535) {
        return "width and height must be 1 to 65535";
    }
    if (image.rgba.size() != std::size_t(image.width) * image.height * 4) {
        return "the pixel buffer does not hold width x height x 4 bytes";
    }
    if (pixels::IsDxt(layout) && (image.width % 4 != 0 || image.height % 4 != 0)) {
        return std::string(pixels::Name(layout)) + " needs a width and height that are multiples of 4, not " +
               std::to_string(image.width) + "x" + std::to_string(image.height);
    }
    return {};
}

void PutName(std::vector<std::uint8_t>* out, const std::string& name) {
    for (std::size_t i = 0; i < format::kNameBytes; ++i) {
        bytes::PutU8(out, i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
    }
}

std::uint32_t RasterFlags(Layout layout, bool alpha, bool mipmaps) {
    std::uint32_t flags = format::kLayout8888;
    if (layout == Layout::Dxt1) flags = alpha ? format::kLayout1555 : format::kLayout565;
    if (layout == Layout::Dxt3 || layout == Layout::Dxt5) flags = format::kLayout4444;
    return flags | (mipmaps ? format::kHasMipmaps : 0);
}

std::uint32_t FormatCode(Layout layout) {
    if (layout == Layout::Dxt1) return format::kCodeDxt1;
    if (layout == Layout::Dxt3) return format::kCodeDxt3;
    if (layout == Layout::Dxt5) return format::kCodeDxt5;
    return format::kCodeA8R8G8B8;
}

std::uint8_t CompressionByte(Layout layout) {
    if (layout == Layout::Dxt1) return 1;
    if (layout == Layout::Dxt3) return 3;
    if (layout == Layout::Dxt5) return 5;
    return 0;
}

// Appends the payload of a texture native's struct: header, then each level,
// each smaller level made from the one before as it is written.
void PutNativeStruct(std::vector<std::uint8_t>* out, const Image& image, Layout layout, std::uint32_t platform,
                     bool mipmaps) {
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes = LevelSizes(image, mipmaps);
    const bool alpha = AnyAlphaBelow(image.rgba, layout == Layout::Dxt1 ? 128 : 255);
    const bool dxt = pixels::IsDxt(layout);
    bytes::PutU32(out, platform);
    bytes::PutU32(out, mipmaps ? 0x1106 : 0x1102);
    PutName(out, image.name);
    PutName(out, "");
    bytes::PutU32(out, RasterFlags(layout, alpha, mipmaps));
    if (platform == format::kPlatformOlder) {
        bytes::PutU32(out, alpha ? 1 : 0);
    } else {
        bytes::PutU32(out, FormatCode(layout));
    }
    bytes::PutU16(out, image.width);
    bytes::PutU16(out, image.height);
    bytes::PutU8(out, dxt ? 16 : 32);
    bytes::PutU8(out, static_cast<std::uint32_t>(sizes.size()));
    bytes::PutU8(out, format::kRasterTypeTexture);
    if (platform == format::kPlatformOlder) {
        bytes::PutU8(out, CompressionByte(layout));
    } else {
        bytes::PutU8(out, (alpha ? format::kFlagHasAlpha : 0) | (dxt ? format::kFlagCompressed : 0));
    }
    const std::vector<std::uint8_t>* level = &image.rgba;
    std::vector<std::uint8_t> smaller;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const auto [width, height] = sizes[i];
        if (i > 0) {
            smaller = pixels::HalfSize(*level, sizes[i - 1].first, sizes[i - 1].second);
            level = &smaller;
        }
        const std::size_t levelBytes = pixels::LevelBytes(layout, width, height);
        bytes::PutU32(out, static_cast<std::uint32_t>(levelBytes));
        out->resize(out->size() + levelBytes);
        pixels::Encode(layout, *level, width, height, out->data() + out->size() - levelBytes);
    }
}

// The bytes of the whole file Write makes of the images.
std::uint64_t FileBytes(const std::vector<Image>& images, Layout layout, bool mipmaps) {
    constexpr std::uint64_t kHeader = format::kChunkHeaderBytes;
    std::uint64_t total = kHeader + kHeader + 4 + kHeader;  // the dictionary, its struct and its extension
    for (const Image& image : images) {
        total += kHeader + kHeader + format::kNativeHeaderBytes + kHeader;  // native, struct, header, extension
        for (const auto& [width, height] : LevelSizes(image, mipmaps))
            total += 4 + pixels::LevelBytes(layout, width, height);
    }
    return total;
}

// Starts a chunk; its size is set by EndChunk.
std::size_t BeginChunk(std::vector<std::uint8_t>* out, std::uint32_t type, std::uint32_t stamp) {
    const std::size_t start = out->size();
    bytes::PutU32(out, type);
    bytes::PutU32(out, 0);
    bytes::PutU32(out, stamp);
    return start;
}

void EndChunk(std::vector<std::uint8_t>* out, std::size_t start) {
    bytes::SetU32(out, start + 4, static_cast<std::uint32_t>(out->size() - start - format::kChunkHeaderBytes));
}

void PutChunk(std::vector<std::uint8_t>* out, std::uint32_t type, std::uint32_t stamp,
              const std::vector<std::uint8_t>& payload) {
    const std::size_t start = BeginChunk(out, type, stamp);
    out->insert(out->end(), payload.begin(), payload.end());
    EndChunk(out, start);
}

std::string CheckImages(const std::vector<Image>& images, Layout layout, bool mipmaps) {
    if (images.size() > 65535) return "a dictionary holds at most 65535 textures";
    std::vector<std::string> names;
    for (const Image& image : images) {
        std::string problem = CheckImage(image, layout);
        const std::string label = "image \"" + image.name + "\": ";
        if (!problem.empty()) return label + problem;
        const std::string lower = Lower(image.name);
        if (std::find(names.begin(), names.end(), lower) != names.end()) return label + "the name is used twice";
        names.push_back(lower);
    }
    // Sizes of every chunk are u32: the whole file must stay below 4 GiB.
    if (FileBytes(images, layout, mipmaps) > std::numeric_limits<std::uint32_t>::max())
        return "the images are too large for one dictionary";
    return {};
}

}  // namespace

std::string ImageProblem(const Image& image, Encoding encoding) { return CheckImage(image, LayoutOf(encoding)); }

bool Write(const std::vector<Image>& images, Edition edition, Encoding encoding, bool mipmaps,
           std::vector<std::uint8_t>* file, std::string* error) {
    const Layout layout = LayoutOf(encoding);
    *error = CheckImages(images, layout, mipmaps);
    if (!error->empty()) return false;
    const Target target = TargetOf(edition);
    // One block of the file's size, filled in place.
    const std::uint64_t size = FileBytes(images, layout, mipmaps);
    if (size > file->max_size()) {
        *error = "the images are too large for this build to hold as one dictionary";
        return false;
    }
    file->clear();
    file->shrink_to_fit();
    file->reserve(std::size_t(size));
    const std::size_t dictionary = BeginChunk(file, format::kTextureDictionary, target.stamp);
    std::vector<std::uint8_t> header;
    bytes::PutU16(&header, static_cast<std::uint32_t>(images.size()));
    bytes::PutU16(&header, target.platform == format::kPlatformOlder ? 1 : 2);
    PutChunk(file, format::kStruct, target.stamp, header);
    for (const Image& image : images) {
        const std::size_t native = BeginChunk(file, format::kTextureNative, target.stamp);
        const std::size_t nativeStruct = BeginChunk(file, format::kStruct, target.stamp);
        PutNativeStruct(file, image, layout, target.platform, mipmaps);
        EndChunk(file, nativeStruct);
        PutChunk(file, format::kExtension, target.stamp, {});
        EndChunk(file, native);
    }
    PutChunk(file, format::kExtension, target.stamp, {});
    EndChunk(file, dictionary);
    return true;
}

}  // namespace txd
