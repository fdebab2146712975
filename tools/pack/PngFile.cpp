#include "tools/pack/PngFile.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <new>

#include "tools/pack/PngChunks.h"
#include "tools/pack/PngLimits.h"

namespace pack {
namespace {

constexpr std::size_t kSignatureBytes = 8;

// What libpng's callbacks share with the reader: the file's bytes (walked
// already) and how far libpng has read them, the first error (the reader's
// own message, or libpng's behind "the picture is damaged: "), the
// warnings, and the picture's rows while they are read, and the samples the
// rows hold where they are not the picture's RGBA: 16-bit samples for a
// gamma conversion, or a palette picture's indices.
struct PngInput {
    const std::vector<std::uint8_t>& bytes;
    const PngFacts& facts;
    std::size_t at;
    std::string error;
    std::vector<std::string>* warnings;
    std::vector<png_bytep> rows;
    std::vector<png_byte> samples;
};

// libpng's errors end in a jump back to the reader's setjmp; nothing with a
// destructor lives in the frames it leaves. An allocation of libpng's own
// that fails ("Out of memory", "Insufficient memory") is no damage.
void OnError(png_structp png, png_const_charp message) {
    auto* input = static_cast<PngInput*>(png_get_error_ptr(png));
    if (input->error.empty()) {
        input->error = std::strstr(message, "memory") != nullptr
                           ? OutOfMemory(input->facts.width, input->facts.height)
                           : std::string("the picture is damaged: ") + message;
    }
    png_longjmp(png, 1);
}

void OnWarning(png_structp png, png_const_charp message) {
    auto* input = static_cast<PngInput*>(png_get_error_ptr(png));
    if (input->warnings != nullptr) input->warnings->push_back(message);
}

void ReadBytes(png_structp png, png_bytep data, std::size_t length) {
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    if (input->bytes.size() - input->at < length) {
        input->error = "the file ends before the picture does";
        png_error(png, "short read");
    }
    std::memcpy(data, input->bytes.data() + input->at, length);
    input->at += length;
}

// The exponent that takes the file's samples to the game's gamma of 2.2: 1
// unless the file declares a gamma by a gAMA chunk without an sRGB chunk, and
// that gamma is not 1/2.2 (45455 in the chunk, or 45454).
double GammaExponent(png_structp png, png_infop info) {
    double fileGamma = 0;
    if (png_get_valid(png, info, PNG_INFO_sRGB) != 0 || png_get_gAMA(png, info, &fileGamma) == 0) return 1.0;
    const double product = fileGamma * 2.2;
    if (!(product > 0) || std::fabs(product - 1.0) < 0.0001) return 1.0;
    return 1.0 / product;
}

// libpng's transformations from any colour type and depth to RGBA of 8 bits
// a sample, or of 16 bits for a gamma conversion of our own.
void ToRgba(png_structp png, png_infop info, bool wide) {
    const png_byte colourType = png_get_color_type(png, info);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (transparency) png_set_tRNS_to_alpha(png);
    if (wide) png_set_expand_16(png);
    else if (png_get_bit_depth(png, info) == 16) png_set_scale_16(png);
    if ((colourType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    if ((colourType & PNG_COLOR_MASK_ALPHA) == 0 && !transparency) png_set_filler(png, 0xFFFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

// A 16-bit sample as 8 bits: v × 255 / 65535, rounded.
std::uint8_t Narrow(std::uint32_t v) { return static_cast<std::uint8_t>((v * 255 + 32767) / 65535); }

// 16-bit RGBA rows (big-endian samples) to 8-bit RGBA, each colour sample
// raised to the exponent, alpha only scaled.
void ConvertGamma(const std::vector<png_byte>& wide, double exponent, std::vector<std::uint8_t>* rgba) {
    for (std::size_t i = 0; i < rgba->size(); ++i) {
        const std::uint32_t v = (std::uint32_t(wide[2 * i]) << 8) | wide[2 * i + 1];
        (*rgba)[i] = i % 4 == 3 ? Narrow(v)
                                : static_cast<std::uint8_t>(std::lround(255.0 * std::pow(v / 65535.0, exponent)));
    }
}

// The memory of the picture's pixels and rows (and of its 16-bit samples for
// a gamma conversion); false when it cannot be had.
bool HoldPixels(PngInput& input, std::uint32_t width, std::uint32_t height, bool wide, txd::Image* image) {
    try {
        image->rgba.assign(std::size_t(width) * height * 4, 0);
        png_byte* pixels = image->rgba.data();
        if (wide) {
            input.samples.assign(image->rgba.size() * 2, 0);
            pixels = input.samples.data();
        }
        const std::size_t rowBytes = std::size_t(width) * 4 * (wide ? 2 : 1);
        input.rows.resize(height);
        for (std::uint32_t y = 0; y < height; ++y) input.rows[y] = pixels + y * rowBytes;
        return true;
    } catch (const std::bad_alloc&) {
        image->rgba = {};
        input.samples = {};
        return false;
    }
}

// A libpng reader of the input, past its signature: false with the error when
// its memory cannot be had. Its caller sets the jump back before it reads.
bool OpenReader(PngInput& input, png_structp* png, png_infop* info, std::string* error) {
    *png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &input, OnError, OnWarning);
    *info = *png != nullptr ? png_create_info_struct(*png) : nullptr;
    if (*info == nullptr) {
        png_destroy_read_struct(png, nullptr, nullptr);
        *error = OutOfMemory(input.facts.width, input.facts.height);
        return false;
    }
    png_set_read_fn(*png, &input, ReadBytes);
    png_set_sig_bytes(*png, kSignatureBytes);
    return true;
}

// The highest palette index of a palette picture's pixels, read as they are
// stored (libpng's own check of the indices passes over some pixels, and
// none once the palette is expanded): false with the error for a picture
// libpng cannot read, or whose indices' memory cannot be had.
bool HighestPaletteIndex(PngInput& input, std::uint32_t* highest, std::string* error) {
    png_structp png = nullptr;
    png_infop info = nullptr;
    if (!OpenReader(input, &png, &info, error)) return false;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        *error = input.error;
        return false;
    }
    png_read_info(png, info);
    png_set_packing(png);  // one index a byte
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::uint32_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    try {
        input.samples.assign(std::size_t(width) * height, 0);
        input.rows.resize(height);
    } catch (const std::bad_alloc&) {
        png_destroy_read_struct(&png, &info, nullptr);
        *error = OutOfMemory(width, height);
        return false;
    }
    for (std::uint32_t y = 0; y < height; ++y) input.rows[y] = input.samples.data() + std::size_t(y) * width;
    png_read_image(png, input.rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    *highest = *std::max_element(input.samples.begin(), input.samples.end());
    input.samples = {};
    return true;
}

// Reads the picture past its signature from the file's bytes, whose chunks
// and size are judged already. What changes after the setjmp lives outside
// this function's frame (in input and image), so the jump back finds it as
// it was.
bool ReadCheckedPng(PngInput& input, txd::Image* image, std::string* error) {
    png_structp png = nullptr;
    png_infop info = nullptr;
    if (!OpenReader(input, &png, &info, error)) return false;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        *error = input.error;
        return false;
    }
    png_read_info(png, info);
    const std::uint32_t width = png_get_image_width(png, info);
    const std::uint32_t height = png_get_image_height(png, info);
    image->width = width;
    image->height = height;
    const double exponent = GammaExponent(png, info);
    const bool wide = exponent != 1.0;
    ToRgba(png, info, wide);
    if (!HoldPixels(input, width, height, wide, image)) {
        png_destroy_read_struct(&png, &info, nullptr);
        *error = OutOfMemory(width, height);
        return false;
    }
    png_read_image(png, input.rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    if (wide) ConvertGamma(input.samples, exponent, &image->rgba);
    return true;
}

}  // namespace

bool ReadPng(const std::string& path, txd::Image* image, std::string* error, std::vector<std::string>* warnings) {
    std::vector<std::uint8_t> bytes;
    PngFacts facts;
    // libpng warns of a damaged ancillary chunk itself.
    if (!ReadPngChunks(path, &bytes, &facts, error, nullptr)) return false;
    if (facts.colourType == kPaletteColourType) {
        PngInput indices{bytes, facts, kSignatureBytes, {}, nullptr, {}, {}};
        std::uint32_t highest = 0;
        if (!HighestPaletteIndex(indices, &highest, error)) return false;
        *error = PaletteProblem(facts, highest);
        if (!error->empty()) return false;
    }
    PngInput input{bytes, facts, kSignatureBytes, {}, warnings, {}, {}};
    return ReadCheckedPng(input, image, error);
}

bool EncodePng(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba,
               std::vector<std::uint8_t>* bytes, std::string* error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = width;
    png.height = height;
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr)) {
        bytes->resize(size);
        if (png_image_write_to_memory(&png, bytes->data(), &size, 0, rgba.data(), 0, nullptr)) {
            bytes->resize(size);
            return true;
        }
    }
    *error = std::string("cannot make the picture: ") + png.message;
    png_image_free(&png);
    return false;
}

}  // namespace pack
