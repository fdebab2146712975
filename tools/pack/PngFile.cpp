#include "tools/pack/PngFile.h"
#include "tools/pack/PngLimits.h"

#include <png.h>

#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace pack {
namespace {

constexpr std::size_t kSignatureBytes = 8;

// What libpng's callbacks share with the reader: the open file, the first
// error (the reader's own message, or libpng's behind "the picture is
// damaged: "), the warnings, and the picture's rows while they are read
// and what a gamma conversion needs.
struct PngInput {
    std::FILE* file;
    std::string error;
    std::vector<std::string>* warnings;
    std::vector<png_bytep> rows;
    std::vector<png_byte> wide;  // 16-bit samples, for a gamma conversion
};

// libpng's errors end in a jump back to the reader's setjmp; nothing with a
// destructor lives in the frames it leaves.
void OnError(png_structp png, png_const_charp message) {
    auto* input = static_cast<PngInput*>(png_get_error_ptr(png));
    if (input->error.empty()) input->error = std::string("the picture is damaged: ") + message;
    png_longjmp(png, 1);
}

void OnWarning(png_structp png, png_const_charp message) {
    auto* input = static_cast<PngInput*>(png_get_error_ptr(png));
    if (input->warnings != nullptr) input->warnings->push_back(message);
}

void ReadBytes(png_structp png, png_bytep data, std::size_t length) {
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    if (std::fread(data, 1, length, input->file) == length) return;
    input->error = std::ferror(input->file) ? std::string("cannot read the file: ") + std::strerror(errno)
                                            : std::string("the file ends before the picture does");
    png_error(png, "short read");
}

// The signature's check: empty when the file starts as a PNG does.
std::string SignatureProblem(std::FILE* file) {
    png_byte signature[kSignatureBytes];
    const std::size_t got = std::fread(signature, 1, kSignatureBytes, file);
    if (got == 0 && std::ferror(file)) return std::string("cannot read the file: ") + std::strerror(errno);
    if (got == 0) return "the file is empty, not a PNG picture";
    if (got < kSignatureBytes || png_sig_cmp(signature, 0, kSignatureBytes) != 0)
        return "the file is not a PNG picture (it does not start with the PNG signature)";
    return {};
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

// Reads the open file past its signature: the whole picture, or with
// headerOnly its size alone (image's width and height, no pixels). What
// changes after the setjmp lives outside this function's frame (in input and
// image), so the jump back finds it as it was.
bool ReadOpenPng(PngInput& input, std::uintmax_t fileBytes, bool headerOnly, txd::Image* image, std::string* error) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &input, OnError, OnWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        *error = "cannot read the picture: out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        *error = input.error;
        return false;
    }
    png_set_read_fn(png, &input, ReadBytes);
    png_set_sig_bytes(png, kSignatureBytes);
    png_read_info(png, info);
    const std::uint32_t width = png_get_image_width(png, info);
    const std::uint32_t height = png_get_image_height(png, info);
    if (const std::string problem = SizeProblem(width, height, fileBytes); !problem.empty()) {
        png_destroy_read_struct(&png, &info, nullptr);
        *error = problem;
        return false;
    }
    image->width = width;
    image->height = height;
    if (headerOnly) {
        png_destroy_read_struct(&png, &info, nullptr);
        return true;
    }
    const double exponent = GammaExponent(png, info);
    const bool wide = exponent != 1.0;
    ToRgba(png, info, wide);
    image->rgba.assign(std::size_t(width) * height * 4, 0);
    png_byte* pixels = image->rgba.data();
    if (wide) {
        input.wide.assign(image->rgba.size() * 2, 0);
        pixels = input.wide.data();
    }
    const std::size_t rowBytes = std::size_t(width) * 4 * (wide ? 2 : 1);
    input.rows.resize(height);
    for (std::uint32_t y = 0; y < height; ++y) input.rows[y] = pixels + y * rowBytes;
    png_read_image(png, input.rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    if (wide) ConvertGamma(input.wide, exponent, &image->rgba);
    return true;
}

}  // namespace

namespace {

bool ReadPngFile(const std::string& path, bool headerOnly, txd::Image* image, std::string* error,
                 std::vector<std::string>* warnings) {
    std::error_code code;
    const std::uintmax_t fileBytes = std::filesystem::file_size(path, code);
    if (code) {
        *error = "cannot read the file: " + code.message();
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = std::string("cannot read the file: ") + std::strerror(errno);
        return false;
    }
    PngInput input{file, {}, warnings, {}, {}};
    *error = SignatureProblem(file);
    const bool read = error->empty() && ReadOpenPng(input, fileBytes, headerOnly, image, error);
    std::fclose(file);
    return read;
}

}  // namespace

bool ReadPng(const std::string& path, txd::Image* image, std::string* error, std::vector<std::string>* warnings) {
    return ReadPngFile(path, false, image, error, warnings);
}

bool ReadPngSize(const std::string& path, std::uint32_t* width, std::uint32_t* height, std::string* error) {
    txd::Image image;
    if (!ReadPngFile(path, true, &image, error, nullptr)) return false;
    *width = image.width;
    *height = image.height;
    return true;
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
