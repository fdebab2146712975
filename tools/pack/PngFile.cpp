#include "tools/pack/PngFile.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace pack {
namespace {

// Each deflate match copies at most 258 bytes and takes at least 2 bits, so a
// PNG's compressed pixel data is at least 1/1032 of its unpacked size; and
// unpacked, each row is a filter byte and at least 1 bit a pixel.
std::uint64_t LeastFileBytes(std::uint32_t width, std::uint32_t height) {
    const std::uint64_t unpacked = std::uint64_t(height) * (1 + (std::uint64_t(width) + 7) / 8);
    return unpacked / 1032;
}

std::string Size(std::uint32_t width, std::uint32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

bool ReadPng(const std::string& path, txd::Image* image, std::string* error) {
    std::error_code code;
    const std::uintmax_t fileBytes = std::filesystem::file_size(path, code);
    if (code) {
        *error = "cannot read the file: " + code.message();
        return false;
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        *error = png.message;
        return false;
    }
    std::string problem;
    if (png.width == 0 || png.height == 0 || png.width > kMaxPictureSide || png.height > kMaxPictureSide) {
        problem = "the picture claims " + Size(png.width, png.height) + " pixels; width and height must be 1 to " +
                  std::to_string(kMaxPictureSide);
    } else if (fileBytes < LeastFileBytes(png.width, png.height)) {
        problem = "the picture claims " + Size(png.width, png.height) + " pixels, which take at least " +
                  std::to_string(LeastFileBytes(png.width, png.height)) + " bytes; the file holds " +
                  std::to_string(fileBytes);
    }
    if (!problem.empty()) {
        png_image_free(&png);
        *error = problem;
        return false;
    }
    png.format = PNG_FORMAT_RGBA;
    image->width = png.width;
    image->height = png.height;
    image->rgba.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, image->rgba.data(), 0, nullptr)) {
        *error = png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

bool WritePng(const std::string& path, std::uint32_t width, std::uint32_t height,
              const std::vector<std::uint8_t>& rgba, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        *error = std::string("cannot write the file: ") + std::strerror(errno);
        return false;
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = width;
    png.height = height;
    png.format = PNG_FORMAT_RGBA;
    errno = 0;
    const bool written = png_image_write_to_stdio(&png, file, 0, rgba.data(), 0, nullptr);
    const int writeReason = errno;
    if (std::fclose(file) == 0 && written) return true;  // closing flushes the last bytes
    const int reason = written ? errno : writeReason;
    *error = std::string("cannot write the file: ") + (reason != 0 ? std::strerror(reason) : png.message);
    return false;
}

}  // namespace pack
