/*
 * Moves pixels between straight RGBA8 buffers and cairo's premultiplied ARGB32 image surfaces, and
 * loads PNG files into surfaces after checking the file and its declared size before cairo reads
 * it. LoadPng runs the regular-file check, then CheckPngHeader, then cairo's loader.
 * ModulatedTexture goes from a texture to a surface, and StraightPixels goes back from a surface.
 * ReleaseRenderCaches drops cairo's and fontconfig's process-wide caches.
 */
#include "sim/render/CairoImage.h"

#include <sys/stat.h>

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <fstream>

namespace render {

namespace {

// x × y / 255, rounded to nearest, for bytes.
std::uint32_t MulDiv255(std::uint32_t x, std::uint32_t y) {
    // Adding t >> 8 to t before the final shift stands in for division by 255. For example, 255 ×
    // 255 gives t = 65153, then (65153 + 254) >> 8 = 255; 128 × 255 gives t = 32768, then (32768 +
    // 128) >> 8 = 128.
    const std::uint32_t t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

std::uint32_t PackPremultiplied(const std::uint8_t* texel, const std::uint8_t rgba[4]) {
    // The alpha is the texel's times the colour's. Each colour channel is tinted first and then
    // multiplied by that alpha, so the packed word is premultiplied, with alpha in the top byte as
    // ARGB32 expects.
    const std::uint32_t a = MulDiv255(texel[3], rgba[3]);
    const std::uint32_t r = MulDiv255(MulDiv255(texel[0], rgba[0]), a);
    const std::uint32_t g = MulDiv255(MulDiv255(texel[1], rgba[1]), a);
    const std::uint32_t b = MulDiv255(MulDiv255(texel[2], rgba[2]), a);
    return (a << 24) | (r << 16) | (g << 8) | b;
}

std::uint8_t Unpremultiply(std::uint32_t channel, std::uint32_t alpha) {
    // A fully transparent pixel has no colour to recover, so it gives 0.
    if (alpha == 0) return 0;
    // Adding alpha / 2 rounds to nearest; for example, channel 64 at alpha 128 gives (16320 + 64)
    // / 128 = 128. A channel above its alpha would exceed 255, hence the clamp.
    const std::uint32_t value = (channel * 255 + alpha / 2) / alpha;
    return static_cast<std::uint8_t>(value > 255 ? 255 : value);
}

}  // namespace

namespace {

// Cairo's image surfaces: at most this many pixels a side, and rows of 4 bytes
// a pixel that add up to fewer than 2^31 bytes.
constexpr std::uint32_t kMaxPictureSide = 32767;
constexpr std::uint64_t kMaxPictureBytes = 0x7FFFFFFF;

// What cairo would otherwise report as running out of memory: a file that is
// no PNG, or a picture too large for an image surface. The PNG signature and
// the header's size (IHDR, big-endian width and height) are checked first.
bool CheckPngHeader(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened passes here, so cairo's loader reports why it cannot be read.
    if (!in) return true;  // cairo names the reason it cannot be read
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The first 24 bytes are the 8-byte signature, then the first chunk's 4-byte length, its
    // 4-byte type (which must be IHDR), the width at offset 16 and the height at offset 20.
    if (in.gcount() < static_cast<std::streamsize>(sizeof header) ||
        std::memcmp(header, kSignature, sizeof kSignature) != 0 || std::memcmp(header + 12, "IHDR", 4) != 0) {
        SetError(error, path + ": not a PNG picture");
        return false;
    }
    const auto BigEndian = [&](int at) {
        return (std::uint32_t{header[at]} << 24) | (std::uint32_t{header[at + 1]} << 16) |
               (std::uint32_t{header[at + 2]} << 8) | std::uint32_t{header[at + 3]};
    };
    const std::uint32_t width = BigEndian(16), height = BigEndian(20);
    // The product is taken in 64 bits so that it cannot wrap. For example, 32767 × 16384 needs
    // 2,147,418,112 bytes and passes, while 32767 × 32767 fails.
    if (width > kMaxPictureSide || height > kMaxPictureSide || std::uint64_t{width} * 4 * height > kMaxPictureBytes) {
        SetError(error, path + ": a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                            " pixels is too large to hold (at most " + std::to_string(kMaxPictureSide) +
                            " pixels a side and 2 GiB of pixels)");
        return false;
    }
    return true;
}

}  // namespace

cairo_surface_t* LoadPng(const std::string& path, std::string* error) {
    // Only a regular file is opened: a pipe would be waited on.
    struct stat file;
    // When stat itself fails, loading goes on and the later steps report the reason.
    if (stat(path.c_str(), &file) == 0 && !S_ISREG(file.st_mode)) {
        SetError(error, path + ": cannot read the picture: it is not a regular file");
        return nullptr;
    }
    if (!CheckPngHeader(path, error)) return nullptr;
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    const cairo_status_t status = cairo_surface_status(png);
    // Cairo signals a failure through the surface's status, and that error surface still has to be
    // destroyed.
    if (status != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(png);
        SetError(error, path + ": " + cairo_status_to_string(status));
        return nullptr;
    }
    return png;
}

cairo_surface_t* ModulatedTexture(const CanvasImage& texture, const std::uint8_t rgba[4]) {
    const int width = static_cast<int>(texture.width);
    const int height = static_cast<int>(texture.height);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // The flush comes before writing the pixels directly, and mark_dirty after, so cairo sees the
    // new contents.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        // A surface row is stride bytes long, which can be more than width × 4, whereas the source
        // rows are packed tightly.
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        const std::uint8_t* source = texture.rgba + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) row[x] = PackPremultiplied(source + x * 4, rgba);
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

std::vector<std::uint8_t> StraightPixels(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Any format other than ARGB32 is read as fully opaque.
    const bool hasAlpha = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    // Without pixel data the result is a zeroed buffer of the full size.
    if (data == nullptr) return pixels;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        std::uint8_t* out = pixels.data() + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = row[x];
            const std::uint32_t a = hasAlpha ? p >> 24 : 255;
            out[x * 4 + 0] = Unpremultiply((p >> 16) & 0xff, a);
            out[x * 4 + 1] = Unpremultiply((p >> 8) & 0xff, a);
            out[x * 4 + 2] = Unpremultiply(p & 0xff, a);
            out[x * 4 + 3] = static_cast<std::uint8_t>(a);
        }
    }
    return pixels;
}

}  // namespace render

void ReleaseRenderCaches() {
    // This resets static data held by the libraries themselves, so it is meant for after every
    // cairo object has been destroyed.
    cairo_debug_reset_static_data();
    FcFini();
}
